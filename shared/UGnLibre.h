#pragma once

#include "platform/data/ClientDataSet.h"
#include "platform/values/DateTime.h"
#include "platform/values/Variant.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/SDatabase.h"
#include "suite/components/SProvider.h"
#include "suite/components/SQuery.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class TDCOMConnection;
class TDataSet;
class TZumbekDBgrid;
namespace report {
class DataSetAdapter;
class Report;
}

// Rounding modes of RedondearValor.
enum TTipoRedondeo { trNormal, trPorArriba, trPorAbajo };

// Result of IntersecRangNum: left and right ends.
using TArrayVar = std::array<Variant, 2>;
// Result of SepararPalabras.
using TArrayPalabras = QStringList;

// A text file written line by line in the ANSI code page, lines ended by CR LF. The caller
// assigns and opens it; writing to a file that is not open raises EInOutError.
class TTextFile
{
public:
    void AssignFile(const QString& fileName) { m_fileName = fileName; }
    const QString& FileName() const { return m_fileName; }
    void Rewrite();   // creates or empties the file
    void Append();    // opens for appending, creating it when missing
    void WriteLn(const QString& line);
    void CloseFile();
    bool IsOpen() const { return m_file.isOpen(); }

private:
    void OpenMode(QIODevice::OpenMode mode);

    QString m_fileName;
    QFile m_file;
};

// The general library data module: re-query, rounding and date arithmetic, plus the
// catalogue and log datasets of the shared units.
class TDtmGnLibre : public QObject
{
    Q_OBJECT

public:
    explicit TDtmGnLibre(QObject* owner = nullptr);
    ~TDtmGnLibre() override;

    // Re-query: reopens the dataset unless it is open and every value is non-empty,
    // non-null and equal to its parameter at the same position; then goes to the first record.
    void ReConsultar(SClientDataSet& pDataSet, const QList<Variant>& pValores);
    void ReConsultar(SQuery& pQuery, const QList<Variant>& pValores);
    void ReConsultar(SClientDataSet& pDataSet, const QList<Variant>& pValores, bool pBoForzar);
    void ReConsultar(SQuery& pQuery, const QList<Variant>& pValores, bool pBoForzar);

    // Rounds to a power of ten, half up; negative numbers are cut toward zero.
    long double RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez);
    // Rounds to a multiple of the step; a zero or negative fraction leaves the number as it is.
    long double RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                               TTipoRedondeo pTipoRedondeo);

    // Date from parts: the month carries into the year, the day is clamped to the month.
    TDateTime EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia);
    bool EsBisiesto(uint16_t Year);
    // Adds years ('A'/'Y'), months ('M'), days ('D') or weeks ('S').
    TDateTime SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia);
    TDateTime PrimerDiaDelMes(TDateTime pDTFecha);
    TDateTime UltimoDiaDelMes(TDateTime pDTFecha);
    TDateTime EneroPrimero(TDateTime pDTFecha);
    TDateTime DiciembreUltimo(TDateTime pDTFecha);

    // --- Error log on GN_DLOGE through the caller's connection.
    void InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID, SDatabase& pDataBase,
                 const QString& pStCodUsua, TDateTime pDtFecProc, const QString& pStSqlQbe, int32_t pInThreadID);
    void InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                      SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                      const QString& pStSqlQbe, int32_t pInThreadID);
    // Resets the flags and empties the local list.
    void InicLog();
    void GrabarLog(const Variant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2(const QString& pStMenErro);
    // The local list only.
    void GrabarLogCli(const Variant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2Cli(const QString& pStMenErro);
    void AplicarLogCache();
    void GrabarTitulo(const QString& pStMenErro);
    void CerrarLog(TDateTime pDtHorInic, TDateTime& pDtHorFina);
    bool CacheLogErrores() const { return gBoCacheLogErrores; }

    // --- Flag log: text file gTxArcBand and rows of GN_DLOGF on DBGnLibre.
    void InicBanderas(const QString& pStArchivoBanderas, SDatabase& pDataBase, const QString& pStCodUsua,
                      TDateTime pDtFecProc);
    void GenerarBandera(const QString& pStMenBand);
    void CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina);

    // Next number of a table: [company code, table name, key column], on DBGnLibre. Safe
    // against concurrent callers; table and column must exist in the database.
    int32_t GenerarRMT(const Variant& pDataIn);

    // --- Error report: the local list and the rows of one session.
    void GenerarRptError(int32_t pInSessionID, SClientDataSet& pQryGnEmpre, bool pBoCliente);
    // Everything GenerarRptError does short of showing the preview; the pages are then in
    // RptErrores() for printing or export.
    void PrepararRptError(int32_t pInSessionID, SClientDataSet& pQryGnEmpre);
    void RptErroresGetValue(const QString& VarName, Variant& Value);
    report::Report& RptErrores();

    // --- Remote clean-up through "EjecutarSQL".
    void LimpiarLogErrores(TDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                           const QString& pStCodUsua, const QString& pStCodProg);
    void LimpiarRegistroProc(TDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                             const QString& pStCodUsua, const QString& pStCodProg);

    // --- Political-division names through "DtsPTemporal"; "NO EXISTE" when not found.
    void LocalQuerys(TDCOMConnection& DComConnection, const Variant& Pais, const Variant& Dpto,
                     const Variant& Mpio, const Variant& Loca, QString& NomPais, QString& NomDpto,
                     QString& NomMpio, QString& NomLoca);

    // Session settings of DBGnLibre, by driver.
    void DBGnLibreAfterConnect(SDatabase& Sender);

    // --- File names: name_001.ext, name_002.ext, ... and name + 000..099 + "." + ext.
    QString GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist);
    void GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt, QString& pStArchivoError);

    // --- Commercial calendar (30-day months, 360-day years).
    void ValidarLimFecCalComInic(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
    void ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay);
    // Calendar "A" (actual days) or "C" (commercial); any other gives 0.
    int16_t DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
    int16_t DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
    TDateTime SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia,
                               QChar pChTipoCalen);

    // --- Ranges, settings, files, datasets and grids.
    TArrayVar IntersecRangNum(const Variant& pVrRango1Izq, const Variant& pVrRango1Der,
                              const Variant& pVrRango2Izq, const Variant& pVrRango2Der);
    // The date in the pattern "Formato" of the server date format settings.
    QString FechaServidor(TDateTime pDTFecha);
    bool ArchivoenUso(const QString& pStFileName);
    int32_t NumeroColumna(TZumbekDBgrid& Grilla, const QString& NomCampo);
    // A dataset of a numbered instance ("Frm_2"): the dataset of the same name of the application's
    // component with that owner's name, nullptr when there is none; any other dataset is itself.
    TDataSet* BuscarDataset(TDataSet* pDataset);
    void CopiarErrores(const QString& pStErrores);
    QString SentenciaWhere(SClientDataSet& pQry);
    void VerOrden(SQuery& pQuery, const QString& pStFiltro);
    void DiviPol(TDCOMConnection& pConexion, TDataSet& pDataSet, const QList<Variant>& pCodigos,
                 const QStringList& pCampos);
    int16_t VersionMSSQL();

    // --- Numbers, dates and text.
    long double FormatearFloat(const QString& pStFormato, long double pExNumero);
    bool EsFecha(const Variant& pVrFecha);
    bool EsNumero(const Variant& pVrNumero);
    QString FormatFloatDef(const QString& Format, const Variant& Value, long double Default);
    QString FStFormatearFlotante(long double PExValFlot);
    QString CorregirLongitud(int16_t pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                             QChar pChRelleno, QChar pChJustificacion);
    QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato);
    QString FormatearNumero(long double pExNumero, const QString& pStSeparador, int16_t pSmDecimales);
    long double RedondearVenez(long double pExNumero);
    uint16_t Year(TDateTime pTDFecha);
    uint16_t Month(TDateTime pTDFecha);
    uint16_t Day(TDateTime pTDFecha);
    QString NombreMes(int16_t pSmMes, QChar pChTipo);
    TArrayPalabras SepararPalabras(const QString& pStFrase);

    // --- Stopwatches 1 to 5 and time sums.
    TDateTime Cronometro(uint8_t pByCronometro, QChar pChAccion);
    void IniciarCronometro(uint8_t pByCronometro);
    TDateTime GetTiempoCronometro(uint8_t pByCronometro);
    TDateTime SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo);
    QString TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina);

    // Components.
    SClientDataSet QryPais{QStringLiteral("QryPais")};
    SClientDataSet QryDpto{QStringLiteral("QryDpto")};
    SClientDataSet QryMpio{QStringLiteral("QryMpio")};
    SClientDataSet QryLoca{QStringLiteral("QryLoca")};
    TClientDataSet CdsRptErrores;   // local error list
    TClientDataSet CdsRptErrorAux;
    SClientDataSet QryGnDloge{QStringLiteral("QryGnDloge")};
    SQuery QryGnProgr{QStringLiteral("QryGnProgr")};
    SQuery QryGnDlogeCount{QStringLiteral("QryGnDlogeCount")};
    SQuery QryInsGnDloge{QStringLiteral("QryInsGnDloge")};
    SQuery QryUpdGnDloge{QStringLiteral("QryUpdGnDloge")};
    SQuery QryGnDlogeIns{QStringLiteral("QryGnDlogeIns")};
    SQuery QryInsGnDlogeCache{QStringLiteral("QryInsGnDlogeCache")};
    SQuery QryTemporal{QStringLiteral("QryTemporal")};
    // Direct connection definition; server, database and user come from the section
    // [DBGnLibre] of the platform settings file, the password only when connecting.
    SDatabase DBGnLibre{QStringLiteral("DBGnLibre")};

    // Fields of the logs.
    int16_t gSmCodigoEmpresa = 0;
    TTextFile gTxArcErro;
    TTextFile gTxArcBand;
    bool gBoBanderasAbierto = false;
    bool gBoIndErro = false;
    bool gBoArchivoAbierto = false;
    SQuery* gQrTemporalB = nullptr;
    SProvider* gDtsProvider = nullptr;
    QString gStCodUsua;
    QString gStCodProg;
    QString gStRptDefinicion;
    QString gStTituloRpt;
    TDateTime gDtFecProc = 0;
    int32_t gInRmtLogP = 0;
    int32_t gInRmtThrd = 0;
    Variant gDataIB;

private:
    void ReConsultarDataSet(TClientDataSet& pDataSet, const QList<Variant>& pValores, bool pBoForzar);
    void PrepararListaLocal();
    void BindQueries(SDatabase* pDataBase);
    void GrabarEntrada(const QString& pStEntrada, bool pBoCortar);
    void AgregarListaLocal(const QString& pStTexto);
    void CrearRptErrores();

    bool gBoCacheLogErrores = false;
    std::unique_ptr<SQuery> m_qrTemporalB;
    std::unique_ptr<report::Report> m_rptErrores;
    std::unique_ptr<report::DataSetAdapter> m_frxDtsErrorres;
    std::unique_ptr<report::DataSetAdapter> m_frxDtsGnDloge;
    std::unique_ptr<report::DataSetAdapter> m_frxDtsGnEmpre;
};

// The module's one instance, created first at load and freed last.
extern TDtmGnLibre* DtmGnLibre;

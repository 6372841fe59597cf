#pragma once

#include "suite/base/FrmFormaProcesos.h"

#include "platform/values/DateTime.h"

#include <QString>

#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class TRadioGroup;
class TZbFecha;
class TZPField;
class TZumbekDBgrid;
namespace documentos { class TArchivoDatos; }

// The save dialog settings of the mail merge's target.
struct TSaveDialogSettings
{
    QString DefaultExt;
    QString FileName;
    QString Filter;
};

// "PELM - Nómina - Reportes Hoja de Trabajo": the module's main process form.
class TFrmTalvorn : public TFrmFormaProcesos
{
    Q_OBJECT

public:
    explicit TFrmTalvorn(QWidget* parent = nullptr);
    ~TFrmTalvorn() override;

    void FormCreate() override;
    void FormClose() override;

    // The per-user settings file that holds the signatories while the form is open.
    QString GetRutaIniLocal() const;
    // The database driver name of the connection.
    QString getDriver() const;
    // The per-user work folder (with its trailing delimiter), worked out once.
    QString RutaTrabajoLocal();

    // File transfer with the application server; failures raise with the server's message.
    // Fetches a server file into the work folder and answers the local path.
    QString RecibeArchivo(const QString& gStNomArchivo);
    // Fetches a server file into the fixed retroactive folder and answers the local path.
    QString RecibeArchivo2(const QString& gStNomArchivo);
    // Sends a work-folder file to the server under the name in gStArchivoRemoto.
    void EnciaArchivo(const QString& gStNomArchivo);

    // Mail merge of a data file into a document template; the result is saved where the user
    // chooses and opened when asked.
    void GenerarCombinacion(const QString& pStPlantilla, const QString& pStCsv, bool pBoAbrir);
    // Opens a file with its associated program and returns when that program has ended.
    void AbrirDocumentoYEsperar(const QString& pStArchivo, const QString& pStParametros, int pModo);
    // True while a finished document is open and awaited.
    bool EsperandoDocumento() const { return FEsperandoDocumento; }
    // Service time between two dates as "years;months;days"; " ; ; " when the end precedes.
    static QString CalcularTiempoServicio(int pD1, int pM1, int pY1, int pD2, int pM2, int pY2);
    // Service time of a day count under 365.25-day years: "1 Año(s) 0 mes(es) 0 día(s)".
    static QString TiempoServicioRetroactivo(double pDias);

    // Handlers.
    void BitBtnAceptaClick() override;
    void cmbEmpresaChange() override;
    void RgpTipoReporteClick();
    void ZbFecElaClick();
    void ZbFecHaber1Click();
    void ZbFecHaber2Click();
    void ZPFCiudadClick();
    void BtnFormatoFechaServidorClick() override;

    // Producers of the document kinds.
    void GenerarHojaTrabajoRural();        // 0
    void ImprimirHojaTrabajoPlanta();      // 1
    void GenerarHaberes();                 // 2
    void GenerarFunciones();               // 3
    void GenerarResolucionRural();         // 4
    void GenerarResolucionPlanta();        // 5
    void GenerarResolucionRetroRural();    // 6
    void ImprimirResolucionRetroPlanta();  // 7

    // Components.
    QLabel* LblFecEla;
    QLineEdit* EdtFecEla;
    TZbFecha* ZbFecEla;
    TRadioGroup* RgpTipoReporte;
    QGroupBox* GrpRangoHaberes;
    QLineEdit* EdtFecHaber1;
    TZbFecha* ZbFecHaber1;
    QLineEdit* EdtFecHaber2;
    TZbFecha* ZbFecHaber2;
    QTabWidget* PageControl1;
    QWidget* tabFirmas;
    QWidget* tabResidencia;
    QWidget* tabAFC;
    QWidget* tabAdicional;
    QWidget* tabObservaciones;
    QLineEdit* edtNombrePrincipal;
    QLineEdit* edtCargoPrincipal;
    QLineEdit* edtNombreVoBo;
    QLineEdit* edtCargoVoBo;
    QLineEdit* edtNombreElaboro;
    QLineEdit* edtCargoElaboro;
    QLineEdit* edtDireccion;
    QLineEdit* edtTelefono;
    QLineEdit* edtDepartamento;
    QLineEdit* edtCiudad;
    TZPField* ZPFCiudad;
    QLineEdit* edtAFC;
    QLineEdit* edtFundamentoLegal;
    QLineEdit* edtTipoReconocimiento;
    QLineEdit* edtCausalRetiro;
    QLineEdit* edtGrado;
    QPlainTextEdit* mmNotas1;
    QPlainTextEdit* mmNotas2;
    QPlainTextEdit* mmNotas3;
    TZumbekDBgrid* DBGrid1;
    QLabel* LblRegistros;
    QTextEdit* EdtFunciones;
    QLabel* pnlInfo;
    TSaveDialogSettings SvdCombinacion;
    QPushButton* BitBtnErrores;

    // Retroactive range and prototype.
    TDateTime gDtFecDesd = kNoDate;
    TDateTime gDtFecHast = kNoDate;
    int16_t gSmCodProt = 0;
    TDateTime FecDesd() const { return gDtFecDesd; }
    TDateTime FecHast() const { return gDtFecHast; }
    int16_t CodProt() const { return gSmCodProt; }

    static const QString kSeccionFirmas;         // "FIRMAS"
    static const QString kCarpetaRetroactivo;    // "C:\Zumbek\Pelm\Nm\Wrk\ZTalvorn\"

private:
    void CopiarFecha(TZbFecha* picker, QLineEdit* edit);
    // The date in the edit; when it is none, focus on the edit and raise pStMensaje with the
    // conversion error's text after a carriage return.
    TDateTime FechaValida(QLineEdit* pEdit, const QString& pStMensaje);
    // Dates, prototype picker and template of the two retroactive resolutions.
    void PasosRetroactivo(int pTipo);
    // Writes the data file pStRuta: the header of pColumnas columns, then the rows that pFilas
    // writes for each contract of QryNmContr, with pnlInfo shown when asked.
    void EscribirArchivoDatos(const QString& pStRuta, int pColumnas, bool pBoPanel,
                              const std::function<void(documentos::TArchivoDatos&)>& pFilas);
    // Raises while a finished document is awaited: it may still read the data file.
    void ComprobarSinDocumentoAbierto() const;
    // Kinds 4 and 5.
    void GenerarResolucion(int pTipo);
    // Kinds 2 and 3: the rows written, then the fetched document opened.
    void GenerarDocumentoAbierto(const QString& pStDocumento, int pColumnas,
                                 const std::function<void(documentos::TArchivoDatos&)>& pFila);

    QString FRutaTrabajoLocal;
    bool FEsperandoDocumento = false;
};

extern TFrmTalvorn* FrmTalvorn;
extern QString gStArchivoRemoto;
extern QString gStNomArchivoRemoto;

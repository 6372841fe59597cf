#pragma once

#include "platform/values/DateTime.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

#include <memory>
#include <optional>

class SClientDataSet;
class TClientDataSet;
class TDataSet;
class TDCOMConnection;
class TbxConsultasZBO;
class Variant;
namespace report { class Report; }

// What the data module needs of the main form: the record count label, the four contract tabs
// and the edits and memos of those tabs.
class TDtmTalvornVista
{
public:
    enum TEdit {
        edtAFC,
        edtFundamentoLegal,
        edtTipoReconocimiento,
        edtDireccion,
        edtTelefono,
        edtCiudad,
        edtDepartamento,
        edtCausalRetiro,
    };

    virtual ~TDtmTalvornVista() = default;
    virtual void SetRegistros(const QString& pStTexto) = 0;        // LblRegistros
    virtual QString TextoEdit(TEdit pEdit) const = 0;
    virtual void SetTextoEdit(TEdit pEdit, const QString& pStTexto) = 0;
    virtual void LimpiarNotas() = 0;                               // mmNotas1 to mmNotas3
    virtual void SetPestanasContrato(bool pBoVisibles) = 0;        // tabAFC, tabResidencia, tabAdicional, tabObservaciones
};

// The module's main data module: the contract and prototype datasets and the state shared by
// the main form, the report data module and the worksheet routines.
class TDtmTalvorn : public QObject
{
    Q_OBJECT

public:
    explicit TDtmTalvorn(QObject* parent = nullptr);
    ~TDtmTalvorn() override;

    void DoCreate() { DataModuleCreate(); }
    void DataModuleCreate();
    void DataModuleDestroy();

    // Binds every remote dataset to the application server of the connection.
    void SetRemoteConnection(TDCOMConnection* pDCOM);
    // The main form as the data module sees it; without one set, the module's main form
    // FrmTalvorn when it exists.
    void SetVista(TDtmTalvornVista* pVista) { FVista = pVista; }
    TDtmTalvornVista* Vista();

    // Remote datasets ("DtsP" + name without "Qry").
    std::unique_ptr<SClientDataSet> QryNmContr;
    std::unique_ptr<SClientDataSet> QryNmtprot;
    std::unique_ptr<SClientDataSet> QryBiEmple;
    std::unique_ptr<SClientDataSet> QryBiCargo;
    std::unique_ptr<SClientDataSet> QryNmMdeja;
    std::unique_ptr<SClientDataSet> QryGnNivel;
    std::unique_ptr<SClientDataSet> QryNmAcumu;
    std::unique_ptr<SClientDataSet> QryNmConce;
    std::unique_ptr<SClientDataSet> QryNmCesan;
    std::unique_ptr<SClientDataSet> QryNmHsuel;
    std::unique_ptr<SClientDataSet> QryNmNoved;
    std::unique_ptr<SClientDataSet> QryBiTexcr;
    std::unique_ptr<SClientDataSet> QryNmAcumuRes;
    std::unique_ptr<SClientDataSet> QryNmAcumuResRetro;
    std::unique_ptr<SClientDataSet> QryEntSalu;
    std::unique_ptr<SClientDataSet> QryEntPens;
    std::unique_ptr<SClientDataSet> QryNmConceReaj;
    std::unique_ptr<SClientDataSet> QryNmParco;
    std::unique_ptr<SClientDataSet> QryNmAutol;
    std::unique_ptr<SClientDataSet> QryNmEntid;
    std::unique_ptr<SClientDataSet> QryNmCuent;
    // Every remote dataset, QryNmContr first.
    QList<SClientDataSet*> DataSetsRemotos() const;

    // In-memory datasets of the staff worksheet.
    std::unique_ptr<TClientDataSet> cdsPartidasComputables;
    std::unique_ptr<TClientDataSet> cdsIngresos;
    std::unique_ptr<TClientDataSet> cdsEgresos;
    std::unique_ptr<TClientDataSet> cdsDetalleRSP;

    // Event handlers.
    void QryNmContrAfterOpen(TDataSet& DataSet);
    void QryNmContrAfterClose(TDataSet& DataSet);
    void QryNmContrAfterScroll(TDataSet& DataSet);
    void QryNmContrCalcFields(TDataSet& DataSet);
    void QryNmAcumuResRetroCalcFields(TDataSet& DataSet);
    void cdsPartidasComputablesNewRecord(TDataSet& DataSet);
    void cdsIngresosNewRecord(TDataSet& DataSet);
    void cdsEgresosNewRecord(TDataSet& DataSet);

    // Pre-fill look-ups: the main form's edit when not forced and it holds text, else the
    // database (current rows of QryNmContr and QryBiEmple).
    QString GetDepartamento(bool pBoForzar);
    QString GetCiudad(bool pBoForzar);
    QString GetCausalRetiro(bool pBoForzar);
    QString GetDireccion(bool pBoForzar);
    QString GetTelefono(bool pBoForzar);
    QString GetFundamentoLegal(bool pBoForzar);

    // Dates of the current contract, whole days; 0 = none.
    TDateTime GetFechaRetiro();
    TDateTime GetFechaInicial(TDateTime pFecha);
    TDateTime GetFechaFinal();

    // Raises when the staff worksheet cannot be printed.
    void ValidarImpresion();

    TbxConsultasZBO* gConsultasDB = nullptr;  // owned by the data module
    TDateTime gFechaElabora = kNoDate;
    TDateTime gFECHA_TRANSICION = kNoDate;
    bool gImprimiendo = false;

    // Per-contract worksheet data, identification and service record
    TDateTime gInicioMes = kNoDate;           // first day of the month of gFechaElabora
    TDateTime gFinMes = kNoDate;              // last moment of that month
    uint16_t gTotalAgnios = 0;                // whole-service settlement time
    uint16_t gTotalMeses = 0;
    uint16_t gTotalDias = 0;
    uint16_t gAniosRSP = 0;                   // first row of the relation of services
    uint16_t gMesesRSP = 0;
    uint16_t gDiasRSP = 0;
    uint16_t gTotalCdsDetalleRSP = 0;         // absence days of cdsDetalleRSP

    // Rebuilds the four in-memory datasets for the current contract of QryNmContr.
    void PrepararContrato();
    void CrearPartidasComputables();
    void LimpiarPartidasComputables();
    void CalcularPartidasComputables();
    bool IngresoDesdeTransicion();
    void CargarIngresos();
    void CargarEgresos();
    void CargarDetalleRSP();
    // The unpaid-absence statement: one row per absence (true) or the sum of days (false).
    // Its parameters come from AgregarParametrosAusencias.
    QString GetSQLAusencias(bool pBoDetalle);
    static int DiasDiferenciaPorMeses(uint16_t pSmMeses);
    static void CalcularDiferenciaAnoLaboral(int pTotalDias, uint16_t& pAgnios, uint16_t& pMeses, uint16_t& pDias);

    // The staff worksheet's memos, written by name into the given report.
    void LlenarHojaTrabajoPlanta(report::Report& pReporte);
    void LimpiarMemos(report::Report& pReporte);
    static void AsignarMemo(report::Report& pReporte, const QString& pNombre, const Variant& pValor);
    QString GetCargo(bool pBoConCodigo);
    struct TCargo
    {
        QString codigo;
        QString nombre;
    };
    std::optional<TCargo> ConsultarCargo();
    static QString TextoCargo(const std::optional<TCargo>& pCargo, bool pBoConCodigo);
    QString GetEstadoCivil();
    QString GetDisposicionRetiro();
    static QString FormatearFechaLarga(TDateTime pFecha);
    bool EstaActivoEn(TDateTime pFecha);
    QString GetNombreNivelAnive(int pNumero);
    void LlenarTiempoServicio(report::Report& pReporte);
    void LlenarRelacionServicios(report::Report& pReporte);
    void LlenarTotalesServicio(report::Report& pReporte);
    // Not active on gFechaElabora and started on or before it.
    bool EstaRetirado();
    // The query object's parameters of the absence statement for the current contract.
    void AgregarParametrosAusencias(TDateTime pInicio, TDateTime pFin);

private:
    void DefinirDataSets();
    void DefinirContratos();
    // The query object for a new look-up: company of the application object, clean context.
    TbxConsultasZBO& ConsultaNueva();
    // Reopens QryBiEmple for the employee of the current contract.
    void AbrirEmpleado(const Variant& pCodEmpl);
    QString TextoDeEdit(TDtmTalvornVista::TEdit pEdit, bool pBoForzar, bool& pBoTomado);
    QString TextoDeEditOEmpleado(TDtmTalvornVista::TEdit pEdit, bool pBoForzar, const QString& pStCampo);

    TDtmTalvornVista* FVista = nullptr;
    std::unique_ptr<TDtmTalvornVista> FVistaForma;
};

extern TDtmTalvorn* DtmTalvorn;

#pragma once

#include "platform/DateTime.h"

#include <QObject>
#include <QString>

#include <cstdint>

#include <memory>

class SClientDataSet;
class TbxConsultasZBO;
class Variant;
namespace report { class Report; }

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

    std::unique_ptr<SClientDataSet> QryNmContr;
    std::unique_ptr<SClientDataSet> QryNmtprot;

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
};

extern TDtmTalvorn* DtmTalvorn;

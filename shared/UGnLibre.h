#pragma once

#include "platform/DateTime.h"
#include "platform/Variant.h"
#include "platform/data/ClientDataSet.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/SDatabase.h"
#include "suite/components/SProvider.h"
#include "suite/components/SQuery.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

// Rounding modes of RedondearValor.
enum TTipoRedondeo { trNormal, trPorArriba, trPorAbajo };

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

    // Components.
    SClientDataSet QryPais{QStringLiteral("QryPais")};
    SClientDataSet QryDpto{QStringLiteral("QryDpto")};
    SClientDataSet QryMpio{QStringLiteral("QryMpio")};
    SClientDataSet QryLoca{QStringLiteral("QryLoca")};
    TClientDataSet CdsRptErrores;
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

    bool gBoCacheLogErrores = false;
};

// The module's one instance, created first at load and freed last.
extern TDtmGnLibre* DtmGnLibre;

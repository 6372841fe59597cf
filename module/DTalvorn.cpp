#include "module/DTalvorn.h"

#include "shared/uTbxConsultasZBO.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

TDtmTalvorn* DtmTalvorn = nullptr;

TDtmTalvorn::TDtmTalvorn(QObject* parent)
    : QObject(parent),
      QryNmContr(std::make_unique<SClientDataSet>(QStringLiteral("QryNmContr"))),
      QryNmtprot(std::make_unique<SClientDataSet>(QStringLiteral("QryNmtprot")))
{
    setObjectName(QStringLiteral("DtmTalvorn"));
    QryNmContr->SetProviderName(QStringLiteral("DtsPNmContr"));
    QryNmContr->SetCommandText(QStringLiteral(
        "SELECT C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL || ' ' || E.APE_EMPL AS EMPLEADO, C.COD_CARG,\r\n"
        "       G.NOM_CARG AS CARGO\r\n"
        "FROM NM_CONTR C\r\n"
        "INNER JOIN BI_EMPLE E ON E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL\r\n"
        "LEFT JOIN BI_CARGO G ON G.COD_EMPR = C.COD_EMPR AND G.COD_CARG = C.COD_CARG\r\n"
        "WHERE C.COD_EMPR = :P_COD_EMPR"));
    // The contracts of the company in the application object.
    QryNmContr->BeforeOpen = [](TDataSet& ds) {
        static_cast<SClientDataSet&>(ds).ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(int16_t(Application().Tag));
    };
    QryNmtprot->SetProviderName(QStringLiteral("DtsPNmtprot"));
    QryNmtprot->SetCommandText(QStringLiteral(
        "SELECT COD_PROT, NOM_PROT FROM NM_TPROT WHERE COD_EMPR = :P_COD_EMPR ORDER BY COD_PROT"));
}

TDtmTalvorn::~TDtmTalvorn() = default;

void TDtmTalvorn::DataModuleCreate()
{
    gConsultasDB = new TbxConsultasZBO(this);
    gFECHA_TRANSICION = EncodeDate(1997, 1, 1);
    gImprimiendo = false;
}

/*
 * Sets up and tears down the main data module in two stages. The constructor defines the datasets;
 * DataModuleCreate runs later, hooks the scroll event on QryNmContr, which must exist by then, and
 * creates the query object shared by the look-ups. The destructor goes through DataModuleDestroy
 * to release that object.
 */
#include "module/DTalvorn.h"

#include "shared/uTbxConsultasZBO.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

TDtmTalvorn* DtmTalvorn = nullptr;

TDtmTalvorn::TDtmTalvorn(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DtmTalvorn"));
    DefinirDataSets();
}

TDtmTalvorn::~TDtmTalvorn()
{
    DataModuleDestroy();
    if (DtmTalvorn == this)
        DtmTalvorn = nullptr;
}

void TDtmTalvorn::DataModuleCreate()
{
    gFECHA_TRANSICION = EncodeDate(1997, 1, 1);
    gImprimiendo = false;
    QryNmContr->AfterScroll = [this](TDataSet& ds) { QryNmContrAfterScroll(ds); };
    if (!gConsultasDB)
        gConsultasDB = new TbxConsultasZBO(this);
}

void TDtmTalvorn::DataModuleDestroy()
{
    // Clearing the pointer makes a repeated call harmless, since the destructor calls this again
    // after any direct call.
    delete gConsultasDB;
    gConsultasDB = nullptr;
}

QList<SClientDataSet*> TDtmTalvorn::DataSetsRemotos() const
{
    // SetRemoteConnection walks this list, so a remote dataset left out of it gets no connection
    // there. The pointers stay owned by the members.
    return {QryNmContr.get(),     QryNmtprot.get(),     QryBiEmple.get(),         QryBiCargo.get(),
            QryNmMdeja.get(),     QryGnNivel.get(),     QryNmAcumu.get(),         QryNmConce.get(),
            QryNmCesan.get(),     QryNmHsuel.get(),     QryNmNoved.get(),         QryBiTexcr.get(),
            QryNmAcumuRes.get(),  QryNmAcumuResRetro.get(), QryEntSalu.get(),     QryEntPens.get(),
            QryNmConceReaj.get(), QryNmParco.get(),     QryNmAutol.get(),         QryNmEntid.get(),
            QryNmCuent.get()};
}

void TDtmTalvorn::SetRemoteConnection(TDCOMConnection* pDCOM)
{
    for (SClientDataSet* ds : DataSetsRemotos())
        ds->SetRemoteConnection(pDCOM);
}

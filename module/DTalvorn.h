#pragma once

#include "platform/DateTime.h"

#include <QObject>

#include <memory>

class SClientDataSet;
class TbxConsultasZBO;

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
};

extern TDtmTalvorn* DtmTalvorn;

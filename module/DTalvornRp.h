#pragma once

#include <QObject>

// The module's report data module: the report templates and their datasets.
class TDtmTalvornRp : public QObject
{
    Q_OBJECT

public:
    explicit TDtmTalvornRp(QObject* parent = nullptr);
    ~TDtmTalvornRp() override;

    void DoCreate() {}
};

extern TDtmTalvornRp* DtmTalvornRp;

#include "module/DTalvornRp.h"

TDtmTalvornRp* DtmTalvornRp = nullptr;

TDtmTalvornRp::TDtmTalvornRp(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DtmTalvornRp"));
}

TDtmTalvornRp::~TDtmTalvornRp() = default;

#include "module/UNmSlPro.h"

TFrmNmSlPro* FrmNmSlPro = nullptr;

TFrmNmSlPro::TFrmNmSlPro(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNmSlPro"));
}

TFrmNmSlPro::~TFrmNmSlPro() = default;

#pragma once

#include <QDialog>

// The retroactive-prototype picker.
class TFrmNmSlPro : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmNmSlPro(QWidget* parent = nullptr);
    ~TFrmNmSlPro() override;

    void DoCreate() {}
};

extern TFrmNmSlPro* FrmNmSlPro;

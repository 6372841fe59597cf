#pragma once

#include <QChar>
#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class TFrmTalvorn;
class TZInfoAyuda;
class TZPField;

// "Prototipo Resolución de Retroactivo": asks for the retroactive payroll prototype of the two
// retroactive resolutions; for the rural one it also keeps a dated server copy of the rural
// template, lets the user edit it and sends the edited template back to the server.
class TFrmNmSlPro : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmNmSlPro(QWidget* parent = nullptr);
    ~TFrmNmSlPro() override;

    void DoCreate() { FormCreate(); }

    // Modal show: mrOk when a prototype was accepted, mrCancel otherwise.
    int ShowModal();

    // Handlers.
    void FormCreate();
    // Digits and the control characters 7, 8, 9 and 13 pass; any other key becomes 0 (swallowed).
    void EdtCodProtKeyPress(QChar& Key);
    void EdtCodProtChange();
    void ZPFieldCodProtClick();
    void Button1Click();
    void Button2Click();
    void BitBtn1Click();

    // Components.
    QLabel* LblCodProt;
    QLineEdit* EdtCodProt;
    QLineEdit* EdtNomProt;
    TZPField* ZPFieldCodProt;
    QPushButton* BitBtn1;
    QPushButton* Button1;
    QPushButton* Button2;
    TZInfoAyuda* ZInfoAyuda;

    int16_t gSmCodProt = 0;  // the accepted prototype

    static const QString kPlantilla;         // "PlantRetrrural.txt"
    static const QString kCarpetaServidor;   // "C:\Zumbek\Pelm\nm\wrk\"

    // Whether the template was opened for editing since the last picker was created.
    static bool PlantillaModificada();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The main form whose connection, work folder and upload the picker uses: the owner, else
    // the module's main form.
    TFrmTalvorn* PrincipalSiHay() const;
    TFrmTalvorn& Principal() const;  // raises when there is none
    // Moves QryNmtprot to the code; false when no prototype of the company has it.
    bool UbicarPrototipo(int pCodigo);
};

extern TFrmNmSlPro* FrmNmSlPro;

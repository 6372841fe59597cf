/*
 * Keeps the parts of a date pattern in one class and the modal dialog that edits them in another.
 * The dialog owns a single settings object, which its handlers change and ArmarFormato turns into
 * the finished pattern. Loading has to come before showing, since the controls are set from that
 * object.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

// The choices of the server-side date pattern and its composition.
class TFormatoFecha
{
public:
    // False only while the dialog loads its controls; ArmarFormato then leaves Formato untouched.
    bool SePuedeArmar = true;
    bool ImprimirDia = true;
    bool ImprimirMes = true;
    bool ImprimirAno = true;
    // One letter per part in printing order: D day, M month, A year.
    QString Orden = QStringLiteral("DMA");
    QString FormatoDia = QStringLiteral("d");
    QString FormatoMes = QStringLiteral("m");
    QString FormatoAno = QStringLiteral("yy");
    // Goes between the first two parts actually printed, whichever they are; the next field serves
    // a third part.
    QString PrimerSeparador = QStringLiteral("/");
    QString SegundoSeparador = QStringLiteral("/");
    QString Formato;

    // Composes Formato from the other fields (nothing while SePuedeArmar is false).
    void ArmarFormato();
};

// "Generador de Formatos de Fecha": composes the pattern and stores it in section
// "FormatoFechaServidor" of "C:\Zumbek\Version\Textos.ini".
class TFrmFmtFecha : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmFmtFecha(QWidget* parent = nullptr);
    ~TFrmFmtFecha() override;

    // Resets the settings object to its defaults through FormCreate, so call it before taking a
    // reference from FormatoFecha().
    void DoCreate() { FormCreate(); }

    void LeerFormatoFecha();
    void MostrarFormatoFecha();
    void GrabarFormatoFecha();
    // The dialog keeps ownership; the reference ends with the dialog or with the next DoCreate().
    TFormatoFecha& FormatoFecha() { return *m_formato; }

    QLineEdit* EdtEjemplo;
    TRadioGroup* RadGrpOrden;
    QCheckBox* ChkBoxDia;
    QCheckBox* ChkBoxMes;
    QCheckBox* ChkBoxYear;
    TRadioGroup* RadGrpDias;
    TRadioGroup* RadGrpMeses;
    TRadioGroup* RadGrpAno;
    TRadioGroup* RadGrpPrimerSeparador;
    QLineEdit* EdtPrimerSeparador;
    TRadioGroup* RadGrpSegundoSeparador;
    QLineEdit* EdtSegundoSeparador;
    QPushButton* BitBtnOk;
    QPushButton* BitBtnCancel;

    static const QString kArchivo;
    static const QString kSeccion;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void ChkBoxDiaClick();
    void ChkBoxMesClick();
    void ChkBoxYearClick();
    void RadGrpOrdenClick();
    void RadGrpDiasClick();
    void RadGrpMesesClick();
    void RadGrpAnoClick();
    void RadGrpPrimerSeparadorClick();
    void RadGrpSegundoSeparadorClick();
    void EdtPrimerSeparadorChange();
    void EdtSegundoSeparadorChange();
    void BitBtnOkClick();

    void Componer();
    void ElegirSeparador(TRadioGroup* grupo, QLineEdit* edit, QString& separador);
    void MostrarSeparador(const QString& separador, TRadioGroup* grupo, QLineEdit* edit);

    std::unique_ptr<TFormatoFecha> m_formato;
};

extern TFrmFmtFecha* FrmFmtFecha;

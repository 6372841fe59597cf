#pragma once

#include "suite/base/FrmFormaProcesos.h"

#include "platform/DateTime.h"

#include <QString>

#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class TRadioGroup;
class TZbFecha;
class TZPField;
class TZumbekDBgrid;

// The save dialog settings of the mail merge's target.
struct TSaveDialogSettings
{
    QString DefaultExt;
    QString FileName;
    QString Filter;
};

// "PELM - Nómina - Reportes Hoja de Trabajo": the module's main process form.
class TFrmTalvorn : public TFrmFormaProcesos
{
    Q_OBJECT

public:
    explicit TFrmTalvorn(QWidget* parent = nullptr);
    ~TFrmTalvorn() override;

    void FormCreate() override;
    void FormClose() override;

    // The per-user settings file that holds the signatories while the form is open.
    QString GetRutaIniLocal() const;
    QString getDriver() const;

    void RgpTipoReporteClick();
    void ZbFecElaClick();
    void ZbFecHaber1Click();
    void ZbFecHaber2Click();

    // Components.
    QLabel* LblFecEla;
    QLineEdit* EdtFecEla;
    TZbFecha* ZbFecEla;
    TRadioGroup* RgpTipoReporte;
    QGroupBox* GrpRangoHaberes;
    QLineEdit* EdtFecHaber1;
    TZbFecha* ZbFecHaber1;
    QLineEdit* EdtFecHaber2;
    TZbFecha* ZbFecHaber2;
    QTabWidget* PageControl1;
    QWidget* tabFirmas;
    QWidget* tabResidencia;
    QWidget* tabAFC;
    QWidget* tabAdicional;
    QWidget* tabObservaciones;
    QLineEdit* edtNombrePrincipal;
    QLineEdit* edtCargoPrincipal;
    QLineEdit* edtNombreVoBo;
    QLineEdit* edtCargoVoBo;
    QLineEdit* edtNombreElaboro;
    QLineEdit* edtCargoElaboro;
    QLineEdit* edtDireccion;
    QLineEdit* edtTelefono;
    QLineEdit* edtDepartamento;
    QLineEdit* edtCiudad;
    TZPField* ZPFCiudad;
    QLineEdit* edtAFC;
    QLineEdit* edtFundamentoLegal;
    QLineEdit* edtTipoReconocimiento;
    QLineEdit* edtCausalRetiro;
    QLineEdit* edtGrado;
    QPlainTextEdit* mmNotas1;
    QPlainTextEdit* mmNotas2;
    QPlainTextEdit* mmNotas3;
    TZumbekDBgrid* DBGrid1;
    QLabel* LblRegistros;
    QTextEdit* EdtFunciones;
    QLabel* pnlInfo;
    TSaveDialogSettings SvdCombinacion;
    QPushButton* BitBtnErrores;

    // Retroactive range and prototype.
    TDateTime gDtFecDesd = kNoDate;
    TDateTime gDtFecHast = kNoDate;
    int16_t gSmCodProt = 0;
    TDateTime FecDesd() const { return gDtFecDesd; }
    TDateTime FecHast() const { return gDtFecHast; }
    int16_t CodProt() const { return gSmCodProt; }

    static const QString kSeccionFirmas;  // "FIRMAS"

private:
    void CopiarFecha(TZbFecha* picker, QLineEdit* edit);

    QString FRutaTrabajoLocal;
};

extern TFrmTalvorn* FrmTalvorn;
extern QString gStArchivoRemoto;
extern QString gStNomArchivoRemoto;

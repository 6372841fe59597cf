#pragma once

#include "platform/values/StringList.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SClientDataSet;
class TDataSet;
class TDataSource;
class TDCOMConnection;
class TZBDBQbe;
class TZbCmbCodigo;
class TZNavegador;
class TZPField;
class TZumbekDBgrid;

// The generic look-up dialog: runs a look-up button's statement on the application server,
// lets the user narrow and search the rows and returns the chosen row's values.
class TCaptura : public QDialog
{
    Q_OBJECT

public:
    explicit TCaptura(QWidget* parent = nullptr);
    ~TCaptura() override;

    void DoCreate() {}

    bool FBoAbrir = true;
    TStringList FVariables;
    TStringList FValores;
    TStringList FDestino;
    TDataSet* FDataSet = nullptr;

    bool MostrarCaptura(TDCOMConnection* pServidor, TDataSet* pDataSet, const TStringList& pSQL,
                        const QString& pTitulo, const TStringList& pTitulos, TStringList& pValores,
                        const TStringList& pDestino, const TStringList& pVariables);

    // Components.
    TZbCmbCodigo* CmbCampos;
    QLineEdit* edtBusqueda;
    QLineEdit* edtValor;
    QToolButton* SpeedButton1;
    TZumbekDBgrid* DBGrid1;
    TZNavegador* ZNavegador1;
    TZBDBQbe* ZBDBQbe1;
    QPushButton* BitBtnAceptar;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QLabel* ImgZumbek;
    QLabel* LblVersion;
    TDataSource* Datos1;
    std::unique_ptr<SClientDataSet> CdsTmp;

    // Handlers.
    void FormShow();
    void CdsTmpAfterOpen();
    void Datos1DataChange();
    void BitBtnAceptarClick();
    void DBGrid1DblClick();
    void edtBusquedaChange();
    void CmbCamposClick();
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TCaptura* Captura;

// Runs the look-up dialog for a look-up button; true when the user accepted a row. Value i of
// the button's Valores then belongs to line i of its Variables.
bool EjecutarCaptura(TZPField* pZPField);

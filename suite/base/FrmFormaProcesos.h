#pragma once

#include "platform/values/Variant.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class SClientDataSet;
class SQuery;
class TDataSource;
class TDCOMConnection;
class TZBDBQbe;
class TZbCmbCodigo;
class TZNotas;

// The base process form of the suite's modules: the company box, the connection to the
// application server, the data source of the module's grid, the query-by-example button and
// the accept button. Derived forms place their controls in pnlCliente and replace the
// handlers, calling the base ones.
class TFrmFormaProcesos : public QWidget
{
    Q_OBJECT

public:
    explicit TFrmFormaProcesos(QWidget* parent = nullptr);
    ~TFrmFormaProcesos() override;

    // Runs the creation handler (the application object calls it once the form exists).
    void DoCreate() { FormCreate(); }
    // Runs the closing handler and hides the form; an error of the handler reaches the caller.
    void Close();

    virtual void FormCreate();
    virtual void FormClose();
    virtual void cmbEmpresaChange();
    virtual void BitBtnAceptaClick() {}
    // The date-format button: the derived form shows its dialog.
    virtual void BtnFormatoFechaServidorClick() {}

    // Calls the server's generic function by name with the given arguments. 0 is success and
    // pOut holds the results (an array from 0); otherwise pError holds the server's message.
    int ExecRemoteFunction(const QString& pStNombre, const QList<Variant>& pIn, Variant& pOut, QString& pError);
    int ExecRemoteFunction(const QString& pStNombre, const QList<Variant>& pIn);

    // Registers the report module whose reports the base preview serves.
    void BxAsignarRptPreview(QObject* pReporte, int pTipo);
    QObject* RptPreview() const { return m_rptPreview.data(); }
    int RptPreviewTipo() const { return m_rptPreviewTipo; }

    void CambiarAltura(int pAlto);
    void CambiarTamano(int pAncho, int pAlto);

    // Inherited components.
    QLabel* LblEmpresa;
    TZbCmbCodigo* cmbEmpresa;
    TDCOMConnection* DCOMCnction;
    TDataSource* DtsFrm;
    TZBDBQbe* ZBDBQbe1;
    QPushButton* BitBtnAcepta;
    QPushButton* BtnFormatoFechaServidor;             // "Formato de &Fecha"
    TZNotas* NotasZumbek;
    std::unique_ptr<SClientDataSet> CdsGnEmpre;       // the companies
    std::unique_ptr<SQuery> QryHsuel;                 // salary history
    std::unique_ptr<SClientDataSet> CdsMontoLetras;   // the company's currency words
    QWidget* pnlCliente;                              // the derived form's area

protected:
    void LlenarEmpresas();

private:
    QPointer<QObject> m_rptPreview;
    int m_rptPreviewTipo = 0;
};

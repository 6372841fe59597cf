/*
 * Builds the common process form and ties its company box, datasets and server connection
 * together. The constructor only creates and names the parts; FormCreate then logs in, hands the
 * connection to the three datasets and fills the company box, so no dataset is opened before that.
 * The selected company lives in three places that are kept in step: the box, Application().Tag and
 * the current record of CdsGnEmpre. FormClose undoes the opening, datasets first.
 * ExecRemoteFunction uses the same connection for calls by name and needs the login done.
 */
#include "suite/base/FrmFormaProcesos.h"

#include "platform/data/DataSource.h"
#include "suite/base/Application.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/base/Ugnproce.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/SQuery.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZNotas.h"
#include "suite/components/TZbCmbCodigo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Widgets and components get this form as parent and go with it, while the three datasets have no
// parent and belong to their unique_ptr members.
TFrmFormaProcesos::TFrmFormaProcesos(QWidget* parent)
    : QWidget(parent),
      CdsGnEmpre(std::make_unique<SClientDataSet>(QStringLiteral("CdsGnEmpre"))),
      QryHsuel(std::make_unique<SQuery>(QStringLiteral("QryHsuel"))),
      CdsMontoLetras(std::make_unique<SClientDataSet>(QStringLiteral("CdsMontoLetras")))
{
    setObjectName(QStringLiteral("FrmFormaProcesos"));

    DCOMCnction = new TDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));
    DtsFrm = new TDataSource(this);
    DtsFrm->setObjectName(QStringLiteral("DtsFrm"));
    NotasZumbek = new TZNotas(this);
    NotasZumbek->setObjectName(QStringLiteral("NotasZumbek"));

    CdsGnEmpre->SetProviderName(QStringLiteral("DtsPGnEmpre"));
    CdsGnEmpre->SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE ORDER BY COD_EMPR"));
    CdsMontoLetras->SetProviderName(QStringLiteral("DtsPTemporal"));

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(6, 6, 6, 6);
    auto* superior = new QHBoxLayout;
    LblEmpresa = new QLabel(QStringLiteral("Empresa"), this);
    LblEmpresa->setObjectName(QStringLiteral("LblEmpresa"));
    cmbEmpresa = new TZbCmbCodigo(this);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setMinimumWidth(320);
    superior->addWidget(LblEmpresa);
    superior->addWidget(cmbEmpresa);
    superior->addStretch(1);
    raiz->addLayout(superior);

    pnlCliente = new QWidget(this);
    pnlCliente->setObjectName(QStringLiteral("pnlCliente"));
    raiz->addWidget(pnlCliente, 1);

    auto* inferior = new QHBoxLayout;
    ZBDBQbe1 = new TZBDBQbe(this);
    ZBDBQbe1->setObjectName(QStringLiteral("ZBDBQbe1"));
    ZBDBQbe1->Tag = 1;
    ZBDBQbe1->SQLUpperCase = true;
    BitBtnAcepta = new QPushButton(QStringLiteral("&Aceptar"), this);
    BitBtnAcepta->setObjectName(QStringLiteral("BitBtnAcepta"));
    BtnFormatoFechaServidor = new QPushButton(QStringLiteral("Formato de &Fecha"), this);
    BtnFormatoFechaServidor->setObjectName(QStringLiteral("BtnFormatoFechaServidor"));
    inferior->addWidget(BtnFormatoFechaServidor);
    inferior->addStretch(1);
    inferior->addWidget(ZBDBQbe1);
    inferior->addWidget(BitBtnAcepta);
    raiz->addLayout(inferior);

    // The activated signal comes from a choice by the user, not from setCurrentIndex, so filling
    // the box does not run the handler. The lambdas call virtual methods, so the override of a
    // derived form runs, and RunHandler keeps an exception from travelling through Qt's event
    // loop.
    connect(cmbEmpresa, &QComboBox::activated, this,
            [this] { Application().RunHandler([this] { cmbEmpresaChange(); }); });
    connect(BitBtnAcepta, &QPushButton::clicked, this,
            [this] { Application().RunHandler([this] { BitBtnAceptaClick(); }); });
    connect(BtnFormatoFechaServidor, &QPushButton::clicked, this,
            [this] { Application().RunHandler([this] { BtnFormatoFechaServidorClick(); }); });
}

TFrmFormaProcesos::~TFrmFormaProcesos()
{
    // The datasets go before the connection they use.
    CdsGnEmpre.reset();
    QryHsuel.reset();
    CdsMontoLetras.reset();
}

// Protocol and server must be set before Login, and the datasets need the connection before
// LlenarEmpresas opens one. An exception at any step skips the rest; when CreateForm made the
// form, it stays alive with an empty company box.
void TFrmFormaProcesos::FormCreate()
{
    DCOMCnction->SetProtocol(gStProtocolo);
    DCOMCnction->SetServer(gStParSrv);
    DCOMCnction->Login(gStParUsu, gStParPas);
    gStDriver = DCOMCnction->DriverName();

    CdsGnEmpre->SetRemoteConnection(DCOMCnction);
    QryHsuel->SetRemoteConnection(DCOMCnction);
    CdsMontoLetras->SetRemoteConnection(DCOMCnction);
    LlenarEmpresas();
}

// Closes and reopens the dataset, so a second call reads the companies afresh and replaces the
// items. A record with code 3 and name Norte is added under code "3" with the text "3 - Norte".
void TFrmFormaProcesos::LlenarEmpresas()
{
    CdsGnEmpre->Close();
    CdsGnEmpre->Open();
    cmbEmpresa->Limpiar();
    for (CdsGnEmpre->First(); !CdsGnEmpre->Eof(); CdsGnEmpre->Next()) {
        const QString codigo = CdsGnEmpre->FieldByName(QStringLiteral("COD_EMPR")).AsString();
        cmbEmpresa->AddItem(codigo, codigo + QStringLiteral(" - ")
                                        + CdsGnEmpre->FieldByName(QStringLiteral("NOM_EMPR")).AsString());
    }
    CdsGnEmpre->First();
    // Starts on the company given in gStParEmp; when the box does not accept that code, the first
    // company is taken, and with no companies nothing is selected.
    if (!cmbEmpresa->SetCodigo(gStParEmp.trimmed()) && cmbEmpresa->count() > 0)
        cmbEmpresa->setCurrentIndex(0);
    // Set here by hand because the change handler does not run for a selection made in code. A
    // code that is not a number gives 0, and "007" gives 7.
    Application().Tag = cmbEmpresa->Codigo().toInt();
    CdsGnEmpre->Locate(QStringLiteral("COD_EMPR"), Variant(Application().Tag));
}

// Repeats the last two steps of LlenarEmpresas for the user's choice. The Active test is needed
// because FormClose may already have closed the dataset; the tag is updated even then.
void TFrmFormaProcesos::cmbEmpresaChange()
{
    Application().Tag = cmbEmpresa->Codigo().toInt();
    if (CdsGnEmpre->Active())
        CdsGnEmpre->Locate(QStringLiteral("COD_EMPR"), Variant(Application().Tag));
}

// The connection is closed last, after the datasets that work through it. An override should
// release its own datasets before calling this one.
void TFrmFormaProcesos::FormClose()
{
    CdsGnEmpre->Close();
    QryHsuel->Close();
    CdsMontoLetras->Close();
    DCOMCnction->Close();
}

void TFrmFormaProcesos::Close()
{
    // A virtual call, so the derived handler runs. If it throws, hide is not reached and the form
    // stays visible.
    FormClose();
    hide();
}

// Packs the name and the arguments into one array and passes a second, empty argument for the
// reply. Calling "F" with 5 and "A" sends ["F", 5, "A"]; a reply of ["", 10, 20] leaves pError
// empty and pOut as [10, 20]. The returned number is the server's own and is not derived from
// pError.
int TFrmFormaProcesos::ExecRemoteFunction(const QString& pStNombre, const QList<Variant>& pIn, Variant& pOut,
                                          QString& pError)
{
    QList<Variant> entrada{Variant(pStNombre)};
    entrada.append(pIn);
    QList<Variant> args{Variant::arrayOf(entrada), Variant()};
    const int respuesta = DCOMCnction->AppServerCall(QStringLiteral("Generic"), args).toInt();
    // A reply that is not an array counts as an empty list, which gives an empty pError and an
    // empty array in pOut.
    const QList<Variant> salida = args[1].IsArray() ? args[1].items() : QList<Variant>();
    pError = salida.isEmpty() ? QString() : salida.first().toString();
    pOut = Variant::arrayOf(salida.mid(1));
    return respuesta;
}

// For callers that need just the result code: the results and the error text are dropped.
int TFrmFormaProcesos::ExecRemoteFunction(const QString& pStNombre, const QList<Variant>& pIn)
{
    Variant out;
    QString error;
    return ExecRemoteFunction(pStNombre, pIn, out, error);
}

// The report object is not owned. It is held by a guarded pointer, so RptPreview returns null once
// the object is destroyed, while the type keeps its last value.
void TFrmFormaProcesos::BxAsignarRptPreview(QObject* pReporte, int pTipo)
{
    m_rptPreview = pReporte;
    m_rptPreviewTipo = pTipo;
}

// Keeps the current width; a negative height is taken as 0.
void TFrmFormaProcesos::CambiarAltura(int pAlto)
{
    resize(width(), qMax(0, pAlto));
}

void TFrmFormaProcesos::CambiarTamano(int pAncho, int pAlto)
{
    resize(qMax(0, pAncho), qMax(0, pAlto));
}

/*
 * Drives the worksheet, earnings and resolution reports of the payroll module. The constructor
 * builds the widgets, FormCreate connects them to the data module and loads the signature texts
 * from the server, and FormClose sends those texts back. On accept, the chosen report index
 * decides which dates are checked and which generator or printer runs; the two retroactive kinds
 * first go through PasosRetroactivo, which collects a date range and a prototype from a
 * TFrmNmSlPro dialog. Contracts come from the data module's QryNmContr, which the grid and the
 * printed reports share, so the printing code puts its cursor back afterwards.
 */
#include "module/UTalvorn.h"

#include "module/DTalvorn.h"
#include "module/DTalvornRp.h"
#include "module/UNmSlPro.h"
#include "platform/data/DataSource.h"
#include "platform/report/Report.h"
#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "platform/values/StringList.h"
#include "shared/DLLUFORM.h"
#include "shared/UFmtFech.h"
#include "shared/uTbxConsultasZBO.h"
#include "shared/uTbxDCOMFileTransfer.h"
#include "shared/uTbxUtils.h"
#include "suite/base/Application.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/base/Ugnproce.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZNotas.h"
#include "suite/components/TZPField.h"
#include "suite/components/TZbFecha.h"
#include "suite/components/TZumbekDBgrid.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

TFrmTalvorn* FrmTalvorn = nullptr;
// Full server path that EnciaArchivo writes to. The picker sets it before each upload, once for
// the dated copy and once for the edited template.
QString gStArchivoRemoto;
QString gStNomArchivoRemoto;

const QString TFrmTalvorn::kSeccionFirmas = QStringLiteral("FIRMAS");
const QString TFrmTalvorn::kCarpetaRetroactivo = QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\ZTalvorn\\");

namespace {

// Ties an INI key to the edit that holds its value. The edit is a pointer to member, so the table
// can exist before any form does and is resolved with this->* at the time of use.
struct Firma
{
    const char16_t* clave;
    QLineEdit* TFrmTalvorn::*edit;
};

// FormCreate reads through this table and FormClose writes through it, so a row added here is both
// loaded and saved. The keys are names in the stored INI text: renaming one makes the value saved
// under the old name unreachable.
const Firma kFirmas[] = {
    {u"NOMBRE_PRINCIPAL", &TFrmTalvorn::edtNombrePrincipal},
    {u"NOMBRE_ELABORO", &TFrmTalvorn::edtNombreElaboro},
    {u"NOMBRE_VOBO", &TFrmTalvorn::edtNombreVoBo},
    {u"CARGO_PRINCIPAL", &TFrmTalvorn::edtCargoPrincipal},
    {u"CARGO_ELABORO", &TFrmTalvorn::edtCargoElaboro},
    {u"CARGO_VOBO", &TFrmTalvorn::edtCargoVoBo},
};

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QLabel* Etiqueta(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

void FondoInfo(QWidget* w)
{
    QPalette p = w->palette();
    // The colour comes from the tooltip palette, so the information background follows the desktop
    // theme instead of a fixed value.
    const QColor info = QToolTip::palette().color(QPalette::ToolTipBase);
    p.setColor(QPalette::Base, info);
    p.setColor(QPalette::Window, info);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Gives a read-only edit the button colour as its background, so it looks different from the boxes
// that can be typed in.
void Gris(QLineEdit* e)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    e->setPalette(p);
}

}  // namespace

TFrmTalvorn::TFrmTalvorn(QWidget* parent)
    : TFrmFormaProcesos(parent)
{
    setObjectName(QStringLiteral("FrmTalvorn"));
    setWindowTitle(QStringLiteral("PELM - Nómina - Reportes Hoja de Trabajo"));
    // The server identity is set here, ahead of FormCreate, whose remote call for the signature
    // texts goes through this connection.
    DCOMCnction->SetServerGUID(QStringLiteral("{335D3170-6164-4B5C-876C-8CE307CAC092}"));
    DCOMCnction->SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
    NotasZumbek->TituloForma = QStringLiteral("Reportes Hoja de Trabajo");
    NotasZumbek->Forma = QStringLiteral("FrmTalvorn");

    QWidget* c = pnlCliente;
    auto* raiz = new QVBoxLayout(c);
    raiz->setContentsMargins(0, 0, 0, 0);

    // Dates on the left, the document kinds on the right.
    auto* arriba = new QHBoxLayout;
    auto* fechas = new QVBoxLayout;
    auto* filaEla = new QHBoxLayout;
    LblFecEla = Etiqueta(QStringLiteral("Fecha Elaboración"), c);
    LblFecEla->setObjectName(QStringLiteral("LblFecEla"));
    EdtFecEla = Edit(c, "EdtFecEla");
    EdtFecEla->setMaximumWidth(110);
    ZbFecEla = new TZbFecha(c);
    ZbFecEla->setObjectName(QStringLiteral("ZbFecEla"));
    ZbFecEla->setToolTip(QStringLiteral("Fecha Elaboración"));
    filaEla->addWidget(LblFecEla);
    filaEla->addWidget(EdtFecEla);
    filaEla->addWidget(ZbFecEla);
    filaEla->addStretch(1);
    fechas->addLayout(filaEla);

    GrpRangoHaberes = new QGroupBox(QStringLiteral(" Rango de Fechas Haberes "), c);
    GrpRangoHaberes->setObjectName(QStringLiteral("GrpRangoHaberes"));
    auto* rango = new QHBoxLayout(GrpRangoHaberes);
    EdtFecHaber1 = Edit(GrpRangoHaberes, "EdtFecHaber1");
    EdtFecHaber1->setMaximumWidth(110);
    ZbFecHaber1 = new TZbFecha(GrpRangoHaberes);
    ZbFecHaber1->setObjectName(QStringLiteral("ZbFecHaber1"));
    ZbFecHaber1->setToolTip(QStringLiteral("Fecha Elaboración"));
    EdtFecHaber2 = Edit(GrpRangoHaberes, "EdtFecHaber2");
    EdtFecHaber2->setMaximumWidth(110);
    ZbFecHaber2 = new TZbFecha(GrpRangoHaberes);
    ZbFecHaber2->setObjectName(QStringLiteral("ZbFecHaber2"));
    ZbFecHaber2->setToolTip(QStringLiteral("Fecha Elaboración"));
    rango->addWidget(Etiqueta(QStringLiteral("Desde"), GrpRangoHaberes));
    rango->addWidget(EdtFecHaber1);
    rango->addWidget(ZbFecHaber1);
    rango->addSpacing(12);
    rango->addWidget(Etiqueta(QStringLiteral("Hasta"), GrpRangoHaberes));
    rango->addWidget(EdtFecHaber2);
    rango->addWidget(ZbFecHaber2);
    rango->addStretch(1);
    fechas->addWidget(GrpRangoHaberes);
    fechas->addStretch(1);
    arriba->addLayout(fechas, 2);

    RgpTipoReporte = new TRadioGroup(QStringLiteral("  Tipo de Reporte  "), c);
    RgpTipoReporte->setObjectName(QStringLiteral("RgpTipoReporte"));
    RgpTipoReporte->SetColumns(2);
    // The position of each caption is its report number, from 0 for the rural worksheet to 7 for
    // the Planta retroactive resolution. BitBtnAceptaClick, RgpTipoReporteClick and
    // PasosRetroactivo compare against these numbers, so reordering or inserting a caption means
    // changing all three.
    RgpTipoReporte->SetItems({QStringLiteral("Hoja Trabajo (Rural)"), QStringLiteral("Hoja Trabajo (Planta)"),
                              QStringLiteral("Haberes"), QStringLiteral("Funciones"),
                              QStringLiteral("Resolución (Rural)"), QStringLiteral("Resolución (Planta)"),
                              QStringLiteral("Resolución Retroactivo (Rural)"),
                              QStringLiteral("Resolución Retroactivo (Planta)")});
    // The initial choice is made before Click is connected further down, so RgpTipoReporteClick
    // does not run during construction.
    RgpTipoReporte->SetItemIndex(0);
    arriba->addWidget(RgpTipoReporte, 3);
    raiz->addLayout(arriba);

    // The tabs.
    PageControl1 = new QTabWidget(c);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    tabFirmas = new QWidget(PageControl1);
    tabFirmas->setObjectName(QStringLiteral("tabFirmas"));
    {
        auto* g = new QGridLayout(tabFirmas);
        g->addWidget(Etiqueta(QStringLiteral("Nombre"), tabFirmas), 0, 1);
        g->addWidget(Etiqueta(QStringLiteral("Cargo"), tabFirmas), 0, 2);
        edtNombrePrincipal = Edit(tabFirmas, "edtNombrePrincipal");
        edtCargoPrincipal = Edit(tabFirmas, "edtCargoPrincipal");
        edtNombreVoBo = Edit(tabFirmas, "edtNombreVoBo");
        edtCargoVoBo = Edit(tabFirmas, "edtCargoVoBo");
        edtNombreElaboro = Edit(tabFirmas, "edtNombreElaboro");
        edtCargoElaboro = Edit(tabFirmas, "edtCargoElaboro");
        g->addWidget(Etiqueta(QStringLiteral("Principal"), tabFirmas), 1, 0);
        g->addWidget(edtNombrePrincipal, 1, 1);
        g->addWidget(edtCargoPrincipal, 1, 2);
        g->addWidget(Etiqueta(QStringLiteral("Visto Bueno"), tabFirmas), 2, 0);
        g->addWidget(edtNombreVoBo, 2, 1);
        g->addWidget(edtCargoVoBo, 2, 2);
        g->addWidget(Etiqueta(QStringLiteral("Elaboró"), tabFirmas), 3, 0);
        g->addWidget(edtNombreElaboro, 3, 1);
        g->addWidget(edtCargoElaboro, 3, 2);
        g->setColumnStretch(1, 1);
        g->setColumnStretch(2, 1);
    }
    PageControl1->addTab(tabFirmas, QStringLiteral("Firmas"));

    tabResidencia = new QWidget(PageControl1);
    tabResidencia->setObjectName(QStringLiteral("tabResidencia"));
    {
        auto* g = new QGridLayout(tabResidencia);
        edtDireccion = Edit(tabResidencia, "edtDireccion");
        edtTelefono = Edit(tabResidencia, "edtTelefono");
        edtDepartamento = Edit(tabResidencia, "edtDepartamento");
        edtCiudad = Edit(tabResidencia, "edtCiudad");
        // Department and city are filled together from the list in ZPFCiudadClick; keeping them
        // read-only prevents a pair that does not exist in the table.
        edtDepartamento->setReadOnly(true);
        edtCiudad->setReadOnly(true);
        Gris(edtDepartamento);
        Gris(edtCiudad);
        ZPFCiudad = new TZPField(tabResidencia);
        ZPFCiudad->setObjectName(QStringLiteral("ZPFCiudad"));
        ZPFCiudad->setToolTip(QStringLiteral("Lupa"));
        ZPFCiudad->Titulo = QStringLiteral(" Lista de Valores");
        ZPFCiudad->Servidor = DCOMCnction;
        g->addWidget(Etiqueta(QStringLiteral("Dirección"), tabResidencia), 0, 0);
        g->addWidget(edtDireccion, 0, 1, 1, 3);
        g->addWidget(Etiqueta(QStringLiteral("Teléfono"), tabResidencia), 1, 0);
        g->addWidget(edtTelefono, 1, 1);
        g->addWidget(Etiqueta(QStringLiteral("Departamento"), tabResidencia), 2, 0);
        g->addWidget(edtDepartamento, 2, 1);
        g->addWidget(Etiqueta(QStringLiteral("Ciudad"), tabResidencia), 2, 2);
        g->addWidget(edtCiudad, 2, 3);
        g->addWidget(ZPFCiudad, 2, 4);
        g->setColumnStretch(1, 1);
        g->setColumnStretch(3, 1);
    }
    PageControl1->addTab(tabResidencia, QStringLiteral("Datos de Residencia"));

    tabAFC = new QWidget(PageControl1);
    tabAFC->setObjectName(QStringLiteral("tabAFC"));
    {
        auto* g = new QGridLayout(tabAFC);
        edtAFC = Edit(tabAFC, "edtAFC");
        edtFundamentoLegal = Edit(tabAFC, "edtFundamentoLegal");
        edtTipoReconocimiento = Edit(tabAFC, "edtTipoReconocimiento");
        g->addWidget(Etiqueta(QStringLiteral("A.F.C."), tabAFC), 0, 0);
        g->addWidget(edtAFC, 0, 1);
        g->addWidget(Etiqueta(QStringLiteral("Fundamento Legal"), tabAFC), 1, 0);
        g->addWidget(edtFundamentoLegal, 1, 1);
        g->addWidget(Etiqueta(QStringLiteral("Tipo Reconocimiento"), tabAFC), 2, 0);
        g->addWidget(edtTipoReconocimiento, 2, 1);
        g->setColumnStretch(1, 1);
    }
    PageControl1->addTab(tabAFC, QStringLiteral("Datos A.F.C."));

    tabAdicional = new QWidget(PageControl1);
    tabAdicional->setObjectName(QStringLiteral("tabAdicional"));
    {
        auto* g = new QGridLayout(tabAdicional);
        edtCausalRetiro = Edit(tabAdicional, "edtCausalRetiro");
        edtGrado = Edit(tabAdicional, "edtGrado");
        edtGrado->setPlaceholderText(QStringLiteral("<Ejemplo: TASD, TS, SMSM>"));
        g->addWidget(Etiqueta(QStringLiteral("Causal del Retiro"), tabAdicional), 0, 0);
        g->addWidget(edtCausalRetiro, 0, 1);
        g->addWidget(Etiqueta(QStringLiteral("Grado"), tabAdicional), 1, 0);
        g->addWidget(edtGrado, 1, 1);
        g->setColumnStretch(1, 1);
        g->setRowStretch(2, 1);
    }
    PageControl1->addTab(tabAdicional, QStringLiteral("Datos Adicionales"));

    tabObservaciones = new QWidget(PageControl1);
    tabObservaciones->setObjectName(QStringLiteral("tabObservaciones"));
    {
        auto* g = new QGridLayout(tabObservaciones);
        // Addresses of the member pointers, so the loop can assign them: i = 1 creates "mmNotas2",
        // labels it "Nota 2", puts it in column 1 and stores it in mmNotas2.
        QPlainTextEdit** memos[] = {&mmNotas1, &mmNotas2, &mmNotas3};
        for (int i = 0; i < 3; ++i) {
            auto* m = new QPlainTextEdit(tabObservaciones);
            m->setObjectName(QStringLiteral("mmNotas%1").arg(i + 1));
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            *memos[i] = m;
            g->addWidget(Etiqueta(QStringLiteral("Nota %1").arg(i + 1), tabObservaciones), 0, i);
            g->addWidget(m, 1, i);
        }
    }
    PageControl1->addTab(tabObservaciones, QStringLiteral("Observaciones"));
    PageControl1->setCurrentWidget(tabFirmas);
    raiz->addWidget(PageControl1);

    // The contracts.
    DBGrid1 = new TZumbekDBgrid(c);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    FondoInfo(DBGrid1);
    // These are field names of the contracts dataset, which FormCreate attaches to DtsFrm; until
    // then the grid has a source without data.
    DBGrid1->SetColumnas({QStringLiteral("cod_empl"), QStringLiteral("nro_cont"), QStringLiteral("Empleado"),
                          QStringLiteral("cod_carg"), QStringLiteral("Cargo")});
    DBGrid1->SetDataSource(DtsFrm);
    raiz->addWidget(DBGrid1, 1);

    auto* abajo = new QHBoxLayout;
    LblRegistros = Etiqueta(QStringLiteral("Registros: 0"), c);
    LblRegistros->setObjectName(QStringLiteral("LblRegistros"));
    BitBtnErrores = new QPushButton(QStringLiteral("&Errores"), c);
    BitBtnErrores->setObjectName(QStringLiteral("BitBtnErrores"));
    BitBtnErrores->setEnabled(false);
    abajo->addWidget(LblRegistros);
    abajo->addStretch(1);
    abajo->addWidget(BitBtnErrores);
    raiz->addLayout(abajo);

    // No layout holds this editor and it starts hidden, so it takes no room on the form.
    EdtFunciones = new QTextEdit(c);
    EdtFunciones->setObjectName(QStringLiteral("EdtFunciones"));
    EdtFunciones->setLineWrapMode(QTextEdit::NoWrap);
    EdtFunciones->setAcceptRichText(true);
    EdtFunciones->hide();

    // Child of the form itself rather than of the client panel, and outside its layout, so showing
    // it does not push the other controls around.
    pnlInfo = new QLabel(QStringLiteral("Cargando Información, por favor espere..."), this);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlInfo->setAlignment(Qt::AlignCenter);
    pnlInfo->setFrameShape(QFrame::Panel);
    FondoInfo(pnlInfo);
    pnlInfo->hide();

    SvdCombinacion.DefaultExt = QStringLiteral("Doc");
    SvdCombinacion.FileName = QStringLiteral("ZTalvorn");
    SvdCombinacion.Filter = QStringLiteral("Documento de Word|*.docx|Documento de Word 97-2003|*.doc");

    // As in the picker, the handlers go through RunHandler, since input checks and file transfers
    // report their failures by throwing.
    connect(RgpTipoReporte, &TRadioGroup::Click, this,
            [this] { Application().RunHandler([this] { RgpTipoReporteClick(); }); });
    connect(ZbFecEla, &TZbFecha::Click, this, [this] { Application().RunHandler([this] { ZbFecElaClick(); }); });
    connect(ZbFecHaber1, &TZbFecha::Click, this,
            [this] { Application().RunHandler([this] { ZbFecHaber1Click(); }); });
    connect(ZbFecHaber2, &TZbFecha::Click, this,
            [this] { Application().RunHandler([this] { ZbFecHaber2Click(); }); });
    connect(ZPFCiudad, &TZPField::Click, this, [this] { Application().RunHandler([this] { ZPFCiudadClick(); }); });

    resize(1000, 700);
}

TFrmTalvorn::~TFrmTalvorn()
{
    // The data source holds a plain pointer to a dataset owned by DtmTalvorn. Unhooking first the
    // grid and then the dataset leaves no link between this form's controls and that data while
    // the form is torn down.
    DBGrid1->SetDataSource(nullptr);
    DtsFrm->SetDataSet(nullptr);
}

QString TFrmTalvorn::getDriver() const
{
    return gStDriver;
}

// Prefers the local application data folder and falls back to the documents folder when the first
// does not exist. The file name is built from gStNombProg, so with "ZTalvorn" it is
// "ZTalvorn.ini"; calling this before FormCreate sets that name would give a different file.
QString TFrmTalvorn::GetRutaIniLocal() const
{
    const QString carpeta = TbxUtils::getZumbekLocalAppDataFolder(QStringLiteral("Tmp\\"), true);
    if (DirectoryExists(carpeta))
        return carpeta + gStNombProg + QStringLiteral(".ini");
    return TbxUtils::getZumbekMyDocumentsFolder(QStringLiteral("Tmp\\"), true) + gStNombProg + QStringLiteral(".ini");
}

void TFrmTalvorn::FormCreate()
{
    if (DtmTalvorn) {
        // The data module gets its connection and the grid its dataset before the base FormCreate
        // runs, so both are in place when the base form selects the company.
        DtmTalvorn->SetRemoteConnection(DCOMCnction);
        DtsFrm->SetDataSet(DtmTalvorn->QryNmContr.get());
        ZBDBQbe1->SetDataset(DtmTalvorn->QryNmContr.get());
    }
    gStNombProg = QStringLiteral("ZTalvorn");
    ZbFecEla->SetFecha(DateToStr(Date()));
    // Forgets the cached work folder, so RutaTrabajoLocal asks for it again on its next call.
    FRutaTrabajoLocal.clear();

    TFrmFormaProcesos::FormCreate();

    // The query object works for the company the base form selected, until the box changes.
    if (DtmTalvorn && DtmTalvorn->gConsultasDB)
        DtmTalvorn->gConsultasDB->SetDCOM(DCOMCnction).SetCodEmpr(Application().Tag);

    // Hiding a tab keeps its page and its edits alive, so code may still read and fill them. The
    // page is looked up with indexOf, which keeps this independent of the order in which the tabs
    // were added.
    for (QWidget* tab : {tabAFC, tabResidencia, tabAdicional, tabObservaciones})
        PageControl1->setTabVisible(PageControl1->indexOf(tab), false);

    const QString rutaIni = GetRutaIniLocal();

    Variant salida;
    QString error;
    // A result of 0 means the call worked. On failure, or when the server returns blank text, the
    // local file is left as it is and the signatures are read from whatever it holds.
    if (ExecRemoteFunction(QStringLiteral("IniServidor"), {Variant(QStringLiteral("L"))}, salida, error) == 0) {
        // The text is taken from the first element by its lower bound, because the returned array
        // need not start at 0; an empty array counts as blank text.
        const QString texto = salida.Count() > 0 ? salida.at(salida.LowBound()).toString() : QString();
        if (!texto.trimmed().isEmpty()) {
            TStringList lineas;
            lineas.SetText(texto);
            lineas.SaveToFile(rutaIni, TTextEncoding::Ansi);
        }
    }

    const TIniFile ini(rutaIni);
    // This must follow the save above, since it reads the same file. A missing key gives an empty
    // edit.
    for (const Firma& f : kFirmas)
        (this->*f.edit)->setText(ini.ReadString(kSeccionFirmas, QString::fromUtf16(f.clave), QString()));

    BxAsignarRptPreview(DtmTalvornRp, 0);
}

void TFrmTalvorn::FormClose()
{
    const QString rutaIni = GetRutaIniLocal();
    {
        // The inner block ends the life of the TIniFile before LoadFromFile opens the same path
        // below, so the text sent to the server includes the values just written.
        TIniFile ini(rutaIni);
        for (const Firma& f : kFirmas)
            ini.WriteString(kSeccionFirmas, QString::fromUtf16(f.clave), (this->*f.edit)->text());
    }
    TStringList lineas;
    lineas.LoadFromFile(rutaIni);
    Variant salida;
    QString error;
    ExecRemoteFunction(QStringLiteral("IniServidor"), {Variant(QStringLiteral("G")), Variant(lineas.Text())}, salida,
                       error);
    // A file that cannot be deleted must not stop the form from closing, so every exception is
    // dropped here and the base FormClose still runs.
    try {
        if (FileExists(rutaIni))
            DeleteFile(rutaIni);
    } catch (...) {
        // The local copy is only a cache of the server's text.
    }
    TFrmFormaProcesos::FormClose();
}

void TFrmTalvorn::RgpTipoReporteClick()
{
    const int k = RgpTipoReporte->ItemIndex();
    // The retroactive resolutions, 6 and 7, do not require an elaboration date, so its box and
    // picker are disabled; choosing another kind enables them again. BitBtnAceptaClick makes the
    // same distinction when it validates.
    const bool conFecha = k != 6 && k != 7;
    EdtFecEla->setEnabled(conFecha);
    ZbFecEla->setEnabled(conFecha);
}

void TFrmTalvorn::CopiarFecha(TZbFecha* picker, QLineEdit* edit)
{
    // A picker without a date leaves the edit alone, so a date typed by hand is not wiped.
    if (picker->Fecha() != TZbFecha::kSinFecha)
        edit->setText(picker->Fecha());
}

void TFrmTalvorn::ZbFecElaClick() { CopiarFecha(ZbFecEla, EdtFecEla); }
void TFrmTalvorn::ZbFecHaber1Click() { CopiarFecha(ZbFecHaber1, EdtFecHaber1); }
void TFrmTalvorn::ZbFecHaber2Click() { CopiarFecha(ZbFecHaber2, EdtFecHaber2); }

// Asks for the folder on first use and remembers it. RecibeArchivo, EnciaArchivo and the picker's
// editor button all build their paths from here, which is why the template that was downloaded is
// the one edited and sent back.
QString TFrmTalvorn::RutaTrabajoLocal()
{
    if (FRutaTrabajoLocal.isEmpty())
        FRutaTrabajoLocal = TbxUtils::getZumbekMyDocumentsFolder(QStringLiteral("\\ZTalvorn\\"), true);
    return FRutaTrabajoLocal;
}

// Fetches a server file into the work folder under the same name and returns its full local path;
// a failed transfer throws with the server call's message.
QString TFrmTalvorn::RecibeArchivo(const QString& gStNomArchivo)
{
    const QString local = RutaTrabajoLocal() + gStNomArchivo;
    QString mensaje;
    if (!DCOMGetFile(gStNomArchivo, local, DCOMCnction, mensaje))
        throw Exception(QStringLiteral("Error al recuperar el archivo: ") + mensaje);
    return local;
}

// Works like RecibeArchivo but stores the file in the fixed folder kCarpetaRetroactivo instead of
// the user's work folder.
QString TFrmTalvorn::RecibeArchivo2(const QString& gStNomArchivo)
{
    if (!DirectoryExists(kCarpetaRetroactivo)) {
        try {
            CreateDir(kCarpetaRetroactivo);
        } catch (...) {
            // The fetch below reports the missing folder.
        }
    }
    const QString local = kCarpetaRetroactivo + gStNomArchivo;
    QString mensaje;
    if (!DCOMGetFile(gStNomArchivo, local, DCOMCnction, mensaje))
        throw Exception(QStringLiteral("Error al recuperar el archivo: ") + mensaje);
    return local;
}

// Only the local side comes from the argument; the destination is the global gStArchivoRemoto.
// That allows one local template to be uploaded under two names: the dated copy first, and its own
// name after editing.
void TFrmTalvorn::EnciaArchivo(const QString& gStNomArchivo)
{
    QString mensaje;
    if (!DCOMPutFile(RutaTrabajoLocal() + gStNomArchivo, gStArchivoRemoto, DCOMCnction, mensaje))
        throw Exception(QStringLiteral("Error al subir el archivo: ") + mensaje);
}

// Returns the date or throws with the caller's text on the first line and the parser's reason on
// the next. Focus moves to the faulty box before the throw, so the user lands where the correction
// is needed.
TDateTime TFrmTalvorn::FechaValida(QLineEdit* pEdit, const QString& pStMensaje)
{
    try {
        return StrToDate(pEdit->text());
    } catch (const Exception& e) {
        pEdit->setFocus();
        throw Exception(pStMensaje + QChar(u'\r') + e.Message());
    }
}

void TFrmTalvorn::BitBtnAceptaClick()
{
    const int k = RgpTipoReporte->ItemIndex();
    const QString kFechaNoValida = QStringLiteral("Fecha no válida");
    // The data-file kinds wait until an open document no longer reads the data file.
    if (k != 1 && k != 7)
        ComprobarSinDocumentoAbierto();

    // Writing the parsed date back shows it in the standard format, whatever accepted form was
    // typed.
    if (k != 6 && k != 7)
        EdtFecEla->setText(DateToStr(FechaValida(EdtFecEla, kFechaNoValida)));
    TDateTime fecha = kNoDate;
    // For kinds 6 and 7 the box was not validated above, so it may be empty or unreadable; the
    // elaboration date then becomes kNoDate instead of raising an error.
    DtmTalvorn->gFechaElabora = TryStrToDate(EdtFecEla->text(), fecha) ? fecha : kNoDate;

    switch (k) {
    case 0:
        GenerarHojaTrabajoRural();
        break;
    case 1:
        ImprimirHojaTrabajoPlanta();
        break;
    case 2:
        // Of the kinds below 6, only Haberes checks the date range; the two retroactive kinds
        // check it inside PasosRetroactivo.
        EdtFecHaber1->setText(DateToStr(FechaValida(EdtFecHaber1, kFechaNoValida)));
        EdtFecHaber2->setText(DateToStr(FechaValida(EdtFecHaber2, kFechaNoValida)));
        GenerarHaberes();
        break;
    case 3:
        GenerarFunciones();
        break;
    case 4:
        GenerarResolucionRural();
        break;
    case 5:
        GenerarResolucionPlanta();
        break;
    case 6:
        // This has to come first: it sets the date range and prototype code for the run, and it
        // throws when the user cancels, so no document is generated without them.
        PasosRetroactivo(k);
        GenerarResolucionRetroRural();
        break;
    case 7:
        PasosRetroactivo(k);
        ImprimirResolucionRetroPlanta();
        break;
    default:
        break;
    }
}

void TFrmTalvorn::PasosRetroactivo(int pTipo)
{
    // Both dates are checked before the dialog is built, so a bad range is reported before the
    // user has picked a prototype or waited for a download.
    gDtFecDesd = FechaValida(EdtFecHaber1, QStringLiteral("Fecha inicial no válida"));
    gDtFecHast = FechaValida(EdtFecHaber2, QStringLiteral("Fecha final no válida"));

    // A picker of its own for this run, freed whatever happens.
    std::unique_ptr<TFrmNmSlPro> selector(new TFrmNmSlPro(this));
    // The constructor does not call this; it resets the edited-template flag and hands over the
    // connection.
    selector->FormCreate();
    if (pTipo == 6) {
        // The template must be on the local disk before the dialog opens, since "Copiar plantilla"
        // uploads that file and "Modificar Plantilla" opens it.
        RecibeArchivo(TFrmNmSlPro::kPlantilla);
        selector->Button1->setVisible(true);
        selector->Button2->setVisible(true);
        // Editing stays locked until Button1Click has stored a copy on the server.
        selector->Button2->setEnabled(false);
    } else {
        selector->Button1->setVisible(false);
        selector->Button2->setVisible(false);
        selector->Button2->setEnabled(false);
    }
    if (selector->ShowModal() != mrOk)
        throw Exception(QStringLiteral("No ha seleccionado un prototipo de retroactivo válido..."));
    // Copied into the form now, because the picker and its value disappear at the end of this
    // method.
    gSmCodProt = selector->gSmCodProt;
}

void TFrmTalvorn::cmbEmpresaChange()
{
    // The base handler goes first; everything after it reads the company from Application().Tag.
    TFrmFormaProcesos::cmbEmpresaChange();
    SClientDataSet& prototipos = *DtmTalvorn->QryNmtprot;
    // The prototype query is reopened so that it returns the new company's rows. UbicarPrototipo
    // relies on this: it sets the company itself only when it finds the dataset closed.
    prototipos.Close();
    prototipos.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(int16_t(Application().Tag));
    prototipos.Open();
    DtmTalvorn->gConsultasDB->SetCodEmpr(Application().Tag);

    // The grid shows the new company's contracts: the last query runs again for it.
    SClientDataSet& contratos = *DtmTalvorn->QryNmContr;
    // A contracts query that was never opened stays closed; changing company does not start one.
    if (contratos.Active()) {
        contratos.Close();
        contratos.Open();
    }
}

void TFrmTalvorn::ZPFCiudadClick()
{
    // The order here matches the SELECT below and fixes the positions in Valores: index 3 is
    // NOM_DPTO and index 5 is NOM_MPIO, the two values read at the end.
    ZPFCiudad->Variables = TStringList({QStringLiteral("COD_PAIS"), QStringLiteral("NOM_PAIS"),
                                        QStringLiteral("COD_DPTO"), QStringLiteral("NOM_DPTO"),
                                        QStringLiteral("COD_MPIO"), QStringLiteral("NOM_MPIO")});
    ZPFCiudad->Titulos = TStringList({QStringLiteral("País"), QStringLiteral("Nombre País"),
                                      QStringLiteral("Departamento"), QStringLiteral("Nombre Departamento"),
                                      QStringLiteral("Municipio"), QStringLiteral("Nombre Municipio")});
    // GN_DIVIP is joined to itself because departments and municipalities share the table. A row
    // with COD_MPIO 0 names the department, so department 5 supplies its name from row (5, 0) and
    // is paired with (5, 1), (5, 2) and so on. COD_LOCA 0 leaves out the finer subdivisions.
    ZPFCiudad->SQL = TStringList({
        QStringLiteral(" SELECT DEPS.COD_PAIS, PAI.NOM_PAIS, DEPS.COD_DPTO, DEPS.NOM_MPIO AS NOM_DPTO, "),
        QStringLiteral("        MPIO.COD_MPIO, MPIO.NOM_MPIO "),
        QStringLiteral("   FROM GN_DIVIP DEPS, GN_DIVIP MPIO, GN_PAISE PAI "),
        QStringLiteral("  WHERE PAI.COD_PAIS = DEPS.COD_PAIS "),
        QStringLiteral("    AND DEPS.COD_PAIS = MPIO.COD_PAIS "),
        QStringLiteral("    AND DEPS.COD_DPTO = MPIO.COD_DPTO "),
        QStringLiteral("    AND DEPS.COD_MPIO = 0 "),
        QStringLiteral("    AND DEPS.COD_LOCA = 0 "),
        QStringLiteral("    AND MPIO.COD_MPIO <> 0 "),
        QStringLiteral("    AND MPIO.COD_LOCA = 0 "),
    });

    // Sorts the capture list by country, department and municipality while it is open, as the
    // query has no ORDER BY. The destructor removes the index even when EjecutarCaptura throws, so
    // the order does not carry over to the next list that uses the same dataset.
    struct Orden
    {
        Orden()
        {
            if (Captura)
                Captura->CdsTmp->SetIndexFieldNames(QStringLiteral("COD_PAIS;COD_DPTO;COD_MPIO"));
        }
        ~Orden()
        {
            // Captura is tested again rather than assumed, since the pointer may have changed
            // while the list was open.
            if (Captura)
                Captura->CdsTmp->SetIndexFieldNames(QString());
        }
    } orden;

    // Cancelling the list keeps the department and city already shown.
    if (EjecutarCaptura(ZPFCiudad)) {
        edtDepartamento->setText(ZPFCiudad->Valores[3]);
        edtCiudad->setText(ZPFCiudad->Valores[5]);
    }
}

void TFrmTalvorn::BtnFormatoFechaServidorClick()
{
    if (!FrmFmtFecha)
        throw Exception(QStringLiteral("El diálogo de formato de fecha no está creado"));
    FrmFmtFecha->exec();
}

// Reports ----------------------------------------------------------------------------------------

namespace {

// A report walks the contracts; afterwards the grid stands again on the contract it stood on.
class VolverAlContrato
{
public:
    // The position is saved only when there is a current row; with a closed or empty dataset
    // m_donde stays empty and the destructor does nothing.
    VolverAlContrato() : m_contratos(*DtmTalvorn->QryNmContr)
    {
        if (m_contratos.Active() && !m_contratos.IsEmpty())
            m_donde = m_contratos.GetBookmark();
    }
    ~VolverAlContrato()
    {
        // The dataset may have been closed or reloaded during the report, so the bookmark is
        // checked before jumping; otherwise the cursor stays where the report left it.
        if (m_donde && m_contratos.Active() && m_contratos.BookmarkValid(*m_donde))
            m_contratos.GotoBookmark(*m_donde);
    }

private:
    // A reference to the data module's dataset, not a copy, so this object must not outlive
    // DtmTalvorn.
    SClientDataSet& m_contratos;
    std::optional<TBookmark> m_donde;
};

}  // namespace

void TFrmTalvorn::ImprimirHojaTrabajoPlanta()
{
    DtmTalvorn->ValidarImpresion();
    report::Report& reporte = DtmTalvornRp->frxHojaTrabajoPlanta;
    // Declared outside the block because the cancellation message needs them after the guards
    // inside have been undone.
    int hechos = 0, total = 0;
    bool mostrado = false;
    {
        // Locals are destroyed in reverse order: first the progress handler is restored, then the
        // printing flag is cleared, and last the cursor returns to its contract. Moving this
        // declaration below the flag's guard would move the cursor with gImprimiendo still true.
        const VolverAlContrato volver;  // after the printing flag is cleared: no rebuilding
        struct Imprimiendo
        {
            // Held in a guard so that an exception from the report cannot leave the data module in
            // printing mode.
            Imprimiendo() { DtmTalvorn->gImprimiendo = true; }
            ~Imprimiendo() { DtmTalvorn->gImprimiendo = false; }
        } imprimiendo;
        struct Contar
        {
            report::Report& r;
            std::function<void(int, int, int)> previo;
            ~Contar() { r.OnProgress = previo; }
        } contar{reporte, reporte.OnProgress};
        // Remembers the latest counts and then passes the call on, so a progress handler installed
        // earlier keeps working during this run.
        reporte.OnProgress = [&](int paginas, int registro, int registros) {
            hechos = registro;
            total = registros;
            if (contar.previo)
                contar.previo(paginas, registro, registros);
        };
        mostrado = reporte.ShowReport(this);
    }
    // If the user stops at the twelfth of 40 contracts, the message reads "12 de 40"; when no
    // progress was reported, both numbers are 0.
    if (!mostrado)
        ShowMessage(QStringLiteral("Preparación cancelada: %1 de %2 contratos").arg(hechos).arg(total));
}

void TFrmTalvorn::ImprimirResolucionRetroPlanta()
{
    report::Report& reporte = DtmTalvornRp->frxRptRetrPlant;
    // Stays alive until the preview call returns, so the grid goes back to its contract after both
    // preparing and showing.
    const VolverAlContrato volver;
    // Preparing walks the data and builds the pages; the next call only displays them, so the two
    // cannot be swapped.
    reporte.PrepareReport(true);
    reporte.ShowPreparedReport(this);
}

/*
 * Asks, in a modal dialog, which retroactive prototype to use. A typed code and one chosen from
 * the list both land in EdtCodProt, whose change handler looks the code up in the shared
 * QryNmtprot dataset and shows its name; Aceptar repeats the lookup before it stores the code. The
 * template buttons borrow the main form's work folder and upload, and pass the server target
 * through the globals gStArchivoRemoto and gStNomArchivoRemoto. A caller constructs the dialog,
 * calls FormCreate, then ShowModal, and reads gSmCodProt after mrOk.
 */
#include "module/UNmSlPro.h"

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "platform/system/Shell.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/DLLUFORM.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZInfoAyuda.h"
#include "suite/components/TZPField.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmNmSlPro* FrmNmSlPro = nullptr;

const QString TFrmNmSlPro::kPlantilla = QStringLiteral("PlantRetrrural.txt");
// File names are appended directly to this folder, so the trailing backslash has to stay.
const QString TFrmNmSlPro::kCarpetaServidor = QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\");

namespace {

// Set by "Modificar Plantilla"; the accept button then sends the template back.
bool gBoPlantillaModificada = false;

}  // namespace

// The flag belongs to the file, not to one dialog. FormCreate and an accepted upload both clear
// it, while a cancelled dialog leaves it set until the next FormCreate.
bool TFrmNmSlPro::PlantillaModificada()
{
    return gBoPlantillaModificada;
}

TFrmNmSlPro::TFrmNmSlPro(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNmSlPro"));
    setWindowTitle(QStringLiteral("Prototipo Resolución de Retroactivo"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    LblCodProt = new QLabel(QStringLiteral("Prototipo Retroactivo"), this);
    LblCodProt->setObjectName(QStringLiteral("LblCodProt"));
    EdtCodProt = new QLineEdit(this);
    EdtCodProt->setObjectName(QStringLiteral("EdtCodProt"));
    EdtCodProt->setMaximumWidth(80);
    // Without this filter EdtCodProtKeyPress would never see a key, because the line edit itself
    // has no link to it.
    EdtCodProt->installEventFilter(this);
    ZPFieldCodProt = new TZPField(this);
    ZPFieldCodProt->setObjectName(QStringLiteral("ZPFieldCodProt"));
    ZPFieldCodProt->Variables = TStringList({QStringLiteral("COD_PROT")});
    ZPFieldCodProt->Valores = TStringList({QStringLiteral("COD_PROT")});
    ZPFieldCodProt->Titulo = QStringLiteral(" Lista de Prototipos");
    ZPFieldCodProt->Titulos = TStringList({QStringLiteral("Código"), QStringLiteral("Nombre")});
    EdtNomProt = new QLineEdit(this);
    EdtNomProt->setObjectName(QStringLiteral("EdtNomProt"));
    EdtNomProt->setReadOnly(true);
    EdtNomProt->setFocusPolicy(Qt::NoFocus);
    EdtNomProt->setMinimumWidth(320);
    {
        QPalette p = EdtNomProt->palette();
        p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
        EdtNomProt->setPalette(p);
    }

    BitBtn1 = new QPushButton(QStringLiteral("&Aceptar"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Enter in the code box triggers this button; that is why character 13 is among the keys let
    // through.
    BitBtn1->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Copiar plantilla"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->hide();
    Button2 = new QPushButton(QStringLiteral("Modificar Plantilla"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setEnabled(false);
    Button2->hide();
    ZInfoAyuda = new TZInfoAyuda(this);
    ZInfoAyuda->setObjectName(QStringLiteral("ZInfoAyuda"));

    auto* raiz = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(LblCodProt);
    fila->addWidget(EdtCodProt);
    fila->addWidget(ZPFieldCodProt);
    fila->addWidget(EdtNomProt, 1);
    raiz->addLayout(fila);
    auto* botones = new QHBoxLayout;
    botones->addWidget(Button1);
    botones->addWidget(Button2);
    botones->addStretch(1);
    botones->addWidget(BitBtn1);
    raiz->addLayout(botones);
    // The dialog keeps the size its layout asks for, so it grows by itself when a caller shows the
    // two hidden template buttons.
    raiz->setSizeConstraint(QLayout::SetFixedSize);

    // Handlers run inside RunHandler rather than directly in the slot. Several of them throw to
    // refuse input, and Qt does not support exceptions that leave a slot, so new connections
    // should use the same wrapper.
    auto run = [](auto handler) { return [handler] { Application().RunHandler(handler); }; };
    connect(EdtCodProt, &QLineEdit::textChanged, this, run([this] { EdtCodProtChange(); }));
    connect(ZPFieldCodProt, &TZPField::Click, this, run([this] { ZPFieldCodProtClick(); }));
    connect(Button1, &QPushButton::clicked, this, run([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, run([this] { Button2Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, run([this] { BitBtn1Click(); }));
}

TFrmNmSlPro::~TFrmNmSlPro()
{
    // PasosRetroactivo builds pickers without assigning them to the global, so the pointer is
    // cleared only when it really refers to this object.
    if (FrmNmSlPro == this)
        FrmNmSlPro = nullptr;
}

void TFrmNmSlPro::FormCreate()
{
    gBoPlantillaModificada = false;
    // The list button needs the main form's connection to run its query; with no main form around,
    // Servidor is left untouched.
    if (TFrmTalvorn* principal = PrincipalSiHay())
        ZPFieldCodProt->Servidor = principal->DCOMCnction;
}

int TFrmNmSlPro::ShowModal()
{
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

TFrmTalvorn* TFrmNmSlPro::PrincipalSiHay() const
{
    // The search starts at the parent and climbs, so a picker owned by a child widget of the main
    // form still finds that form.
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* f = qobject_cast<TFrmTalvorn*>(o))
            return f;
    return FrmTalvorn;
}

TFrmTalvorn& TFrmNmSlPro::Principal() const
{
    TFrmTalvorn* f = PrincipalSiHay();
    if (!f)
        throw Exception(QStringLiteral("La forma principal del módulo no está creada"));
    return *f;
}

void TFrmNmSlPro::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the owner.
    if (!event->spontaneous())
        if (QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
}

bool TFrmNmSlPro::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdtCodProt && event->type() == QEvent::KeyPress) {
        const QString texto = static_cast<QKeyEvent*>(event)->text();
        // Keys that produce no text, such as the arrows, go straight on to the line edit.
        if (!texto.isEmpty()) {
            QChar key = texto.front();
            EdtCodProtKeyPress(key);
            // A nulled character means the key was refused, and returning true stops the event
            // here. Typing "a" ends this way, while "5" continues to the edit.
            if (key.isNull())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmNmSlPro::EdtCodProtKeyPress(QChar& Key)
{
    const char16_t c = Key.unicode();
    const bool pasa = (c >= u'0' && c <= u'9') || c == 7 || c == 8 || c == 9 || c == 13;
    if (!pasa)
        Key = QChar();
}

bool TFrmNmSlPro::UbicarPrototipo(int pCodigo)
{
    SClientDataSet& prototipos = *DtmTalvorn->QryNmtprot;
    if (!prototipos.Active()) {
        // Not opened by a company change yet: the prototypes of the company in use.
        prototipos.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(int16_t(Application().Tag));
        prototipos.Open();
    }
    // Locate also leaves the dataset on the row it found, which is what lets EdtCodProtChange read
    // NOM_PROT straight afterwards.
    return prototipos.Locate(QStringLiteral("COD_PROT"), Variant(pCodigo));
}

void TFrmNmSlPro::EdtCodProtChange()
{
    // An empty box is an ordinary state while typing and has to be handled before StrToInt, which
    // needs a number.
    if (EdtCodProt->text().isEmpty()) {
        EdtNomProt->clear();
        return;
    }
    if (UbicarPrototipo(StrToInt(EdtCodProt->text())))
        EdtNomProt->setText(DtmTalvorn->QryNmtprot->FieldByName(QStringLiteral("NOM_PROT")).AsString());
    else
        EdtNomProt->clear();
}

void TFrmNmSlPro::ZPFieldCodProtClick()
{
    ZPFieldCodProt->SQL.Clear();
    ZPFieldCodProt->SQL.Add(QStringLiteral(" SELECT COD_PROT, NOM_PROT "));
    ZPFieldCodProt->SQL.Add(QStringLiteral(" FROM NM_TPROT "));
    ZPFieldCodProt->SQL.Add(QStringLiteral(" WHERE (COD_EMPR = ") + QString::number(Application().Tag)
                            + QStringLiteral(") "));
    // Setting the text fires textChanged, so the name is filled in by EdtCodProtChange and not
    // here.
    if (EjecutarCaptura(ZPFieldCodProt))
        EdtCodProt->setText(ZPFieldCodProt->Valores[0]);
}

void TFrmNmSlPro::Button1Click()
{
    TFrmTalvorn& principal = Principal();
    // Hour and minute are not padded: a copy made at 9:05 has "9_5" before the template's name.
    gStNomArchivoRemoto =
        QStringLiteral("Copia_") + FormatDateTime(QStringLiteral("dd_mm_yyyy_h_n"), Now()) + QStringLiteral("_")
        + kPlantilla;
    // EnciaArchivo takes its destination from this global, so it must be set before the call.
    gStArchivoRemoto = kCarpetaServidor + gStNomArchivoRemoto;
    principal.EnciaArchivo(kPlantilla);
    // EnciaArchivo throws on failure, so editing is unlocked only once the backup copy has reached
    // the server.
    Button2->setEnabled(true);
    ShowMessage(QStringLiteral("Se creó una copia de la plantilla en el servidor en: ") + QChar(u'\r')
                + kCarpetaServidor + QChar(u'\r') + QStringLiteral("Con el nombre: ") + gStNomArchivoRemoto);
}

void TFrmNmSlPro::Button2Click()
{
    // The editor runs on its own; the picker does not wait for it.
    ShellOpen(Principal().RutaTrabajoLocal() + kPlantilla);
    gBoPlantillaModificada = true;
}

void TFrmNmSlPro::BitBtn1Click()
{
    if (EdtCodProt->text().isEmpty()) {
        EdtCodProt->setFocus();
        throw Exception(QStringLiteral("Debe ingresar un Prototipo de Retroactivo válido..."));
    }
    const int codigo = StrToInt(EdtCodProt->text());
    // The code is looked up again because the box may hold a number that matched nothing;
    // EdtCodProtChange merely blanks the name in that case.
    if (!UbicarPrototipo(codigo)) {
        EdtCodProt->setFocus();
        throw Exception(QStringLiteral("El Prototipo de Retroactivo seleccionado no existe o no es válido..."));
    }
    gSmCodProt = int16_t(codigo);
    // This sets the result and hides the dialog but does not leave the method: the upload below
    // still finishes before ShowModal returns to its caller.
    done(QDialog::Accepted);

    if (gBoPlantillaModificada) {
        // The edited template replaces the server's master copy.
        gBoPlantillaModificada = false;
        gStNomArchivoRemoto = kPlantilla;
        gStArchivoRemoto = kCarpetaServidor + kPlantilla;
        // What goes up is the local file as it is on disk at this moment, so edits count only if
        // the editor has saved them.
        Principal().EnciaArchivo(kPlantilla);
    }
}

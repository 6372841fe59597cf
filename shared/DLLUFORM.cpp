/*
 * Runs a look-up query in a modal dialog and hands the chosen row's values back to the caller.
 * EjecutarCaptura passes a button's settings to MostrarCaptura, which copies them, prepares the
 * statement and blocks in exec until the dialog closes. Showing the dialog triggers FormShow,
 * which runs the real query and fills the column list used by the search box. Accepting collects
 * one value per line of FVariables into FValores and, when a target dataset is in edit or insert
 * state, writes it to the matching FDestino field. The button, the titles and the double-click
 * flag are file-level variables, so one look-up can be served at a time.
 */
#include "shared/DLLUFORM.h"

#include "platform/data/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZNavegador.h"
#include "suite/components/TZPField.h"
#include "suite/components/TZbCmbCodigo.h"
#include "suite/components/TZumbekDBgrid.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

TCaptura* Captura = nullptr;

namespace {

// The button being served, its column titles, and acceptance by double click.
TZPField* gZPField = nullptr;
TStringList gTitulos;
bool gBoDobleClick = false;

// Puts names into one form so that they compare regardless of case and outer blanks: " cod_cli "
// becomes "COD_CLI".
QString Limpio(const QString& s)
{
    return s.trimmed().toUpper();
}

}  // namespace

// Builds the controls in code. The widgets and Datos1 belong to the dialog through their Qt
// parent, while CdsTmp is held by the unique_ptr; the destructor has to allow for that difference.
TCaptura::TCaptura(QWidget* parent)
    : QDialog(parent), CdsTmp(std::make_unique<SClientDataSet>(QStringLiteral("CdsTmp")))
{
    setObjectName(QStringLiteral("Captura"));
    setModal(true);

    CdsTmp->SetProviderName(QStringLiteral("DtsPTemporal"));
    // Runs on each opening of the query, so the column titles are put back whenever the statement
    // is run again.
    CdsTmp->AfterOpen = [this](TDataSet&) { CdsTmpAfterOpen(); };
    Datos1 = new TDataSource(this);
    Datos1->setObjectName(QStringLiteral("Datos1"));
    Datos1->SetDataSet(CdsTmp.get());
    Datos1->OnDataChange = [this](TDataSource&, TField*) { Datos1DataChange(); };

    auto* raiz = new QHBoxLayout(this);
    auto* centro = new QVBoxLayout;
    auto* busqueda = new QGridLayout;
    auto* lblCampo = new QLabel(QStringLiteral("Campo"), this);
    auto* lblIncremental = new QLabel(QStringLiteral("Busqueda Incremental"), this);
    auto* lblValor = new QLabel(QStringLiteral("Busqueda por Valor"), this);
    CmbCampos = new TZbCmbCodigo(this);
    CmbCampos->setObjectName(QStringLiteral("CmbCampos"));
    CmbCampos->SetDropDownCount(15);
    edtBusqueda = new QLineEdit(this);
    edtBusqueda->setObjectName(QStringLiteral("edtBusqueda"));
    edtValor = new QLineEdit(this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral(">"));
    busqueda->addWidget(lblCampo, 0, 0);
    busqueda->addWidget(lblIncremental, 0, 1);
    // The label spans two columns because the value box and its button share the space below it.
    busqueda->addWidget(lblValor, 0, 2, 1, 2);
    busqueda->addWidget(CmbCampos, 1, 0);
    busqueda->addWidget(edtBusqueda, 1, 1);
    busqueda->addWidget(edtValor, 1, 2);
    busqueda->addWidget(SpeedButton1, 1, 3);
    centro->addLayout(busqueda);

    DBGrid1 = new TZumbekDBgrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetDataSource(Datos1);
    centro->addWidget(DBGrid1, 1);
    ZNavegador1 = new TZNavegador(this);
    ZNavegador1->setObjectName(QStringLiteral("ZNavegador1"));
    ZNavegador1->SetDataSource(Datos1);
    centro->addWidget(ZNavegador1);
    raiz->addLayout(centro, 1);

    auto* lateral = new QVBoxLayout;
    ZBDBQbe1 = new TZBDBQbe(this);
    ZBDBQbe1->setObjectName(QStringLiteral("ZBDBQbe1"));
    ZBDBQbe1->setText(QStringLiteral("Query     "));
    ZBDBQbe1->setToolTip(QStringLiteral("Query By Example"));
    ZBDBQbe1->PermiteFiltro = false;
    ZBDBQbe1->Refrescar = true;
    ZBDBQbe1->SQLUpperCase = true;
    BitBtnAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    BitBtnAceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
    BitBtnAceptar->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Cancelar"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("Ayuda"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    lateral->addWidget(ZBDBQbe1);
    lateral->addWidget(BitBtnAceptar);
    lateral->addWidget(BitBtn2);
    lateral->addWidget(BitBtn3);
    lateral->addStretch(1);
    auto* creditos = new QFrame(this);
    creditos->setObjectName(QStringLiteral("PnlCreditos"));
    creditos->setFrameShape(QFrame::StyledPanel);
    auto* creditosLayout = new QVBoxLayout(creditos);
    ImgZumbek = new QLabel(QStringLiteral("Zumbek"), creditos);
    ImgZumbek->setObjectName(QStringLiteral("ImgZumbek"));
    ImgZumbek->setToolTip(QStringLiteral("Acerca de Zumbek"));
    ImgZumbek->setAlignment(Qt::AlignCenter);
    QFont logo = ImgZumbek->font();
    logo.setBold(true);
    logo.setPointSizeF(logo.pointSizeF() * 1.4);
    ImgZumbek->setFont(logo);
    LblVersion = new QLabel(creditos);
    LblVersion->setObjectName(QStringLiteral("LblVersion"));
    LblVersion->setAlignment(Qt::AlignCenter);
    creditosLayout->addWidget(ImgZumbek);
    creditosLayout->addWidget(LblVersion);
    lateral->addWidget(creditos);
    raiz->addLayout(lateral);

    // Wraps a handler body so that it runs inside RunHandler. The body is copied into the slot,
    // which therefore does not depend on this local lambda after the constructor ends.
    auto run = [](auto body) { return [body] { Application().RunHandler(body); }; };
    // The accept button carries the OK result: the dialog closes with it after the handler,
    // also when the handler reported a fault.
    connect(BitBtnAceptar, &QPushButton::clicked, this, [this] {
        Application().RunHandler([this] { BitBtnAceptarClick(); });
        accept();
    });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &TZumbekDBgrid::DblClick, this, run([this] { DBGrid1DblClick(); }));
    connect(edtBusqueda, &QLineEdit::textChanged, this, run([this] { edtBusquedaChange(); }));
    connect(CmbCampos, &QComboBox::activated, this, run([this] { CmbCamposClick(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, run([this] { SpeedButton1Click(); }));

    resize(760, 480);
    setFixedSize(size());
}

// CdsTmp is a member and is destroyed before the QDialog base deletes its children, Datos1 among
// them. Detaching the dataset here keeps Datos1 from holding a pointer to a destroyed object, and
// dropping AfterOpen removes a callback that captures this dialog.
TCaptura::~TCaptura()
{
    CdsTmp->AfterOpen = nullptr;
    Datos1->SetDataSet(nullptr);
}

// Returns true when the dialog was accepted by button or by double click. The lists are copied
// into members, so the upper-casing done on acceptance does not touch the caller's variables and
// destinations.
bool TCaptura::MostrarCaptura(TDCOMConnection* pServidor, TDataSet* pDataSet, const TStringList& pSQL,
                              const QString& pTitulo, const TStringList& pTitulos, TStringList& pValores,
                              const TStringList& pDestino, const TStringList& pVariables)
{
    // The dialog object is reused between calls, so the flag and the lists of the previous look-up
    // must be emptied first.
    gBoDobleClick = false;
    FVariables.Clear();
    FValores.Clear();
    FDestino.Clear();
    FVariables.AddStrings(pVariables.Items());
    FDestino.AddStrings(pDestino.Items());
    FDataSet = pDataSet;

    setWindowTitle(pTitulo);

    CdsTmp->Close();
    CdsTmp->SetRemoteConnection(pServidor);
    CdsTmp->SetCommandText(QString());
    CdsTmp->SetCommandText(pSQL.Items().join(QStringLiteral("\r\n")));
    ZBDBQbe1->SetDataset(CdsTmp.get());

    // Must be set before the Zquery call below, because opening the dataset runs CdsTmpAfterOpen,
    // which reads these titles.
    gTitulos = pTitulos;

    // Tag records whether a line of the statement contains WHERE in any letter case. It decides
    // how a further condition is joined: "select a from t where b=2" takes " AND 1=0", while
    // "select a from t" takes " WHERE 1=0".
    ZBDBQbe1->Tag = 0;
    for (const QString& linea : pSQL) {
        if (linea.toUpper().contains(QStringLiteral("WHERE"))) {
            ZBDBQbe1->Tag = 1;
            break;
        }
    }

    // A blank short date format is replaced in the application's settings themselves, so the new
    // value stays in force after this dialog.
    if (FormatSettings().ShortDateFormat.trimmed().isEmpty())
        FormatSettings().ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    ZBDBQbe1->DateFormat = FormatSettings().ShortDateFormat;

    ZBDBQbe1->Inicializar(false);
    // The condition 1=0 holds for no row, so this first run asks for the columns without fetching
    // data. FormShow runs the query the user sees.
    ZBDBQbe1->Zquery(ZBDBQbe1->Tag == 1 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));

    DBGrid1->setEnabled(true);
    const bool aceptado = exec() == QDialog::Accepted;
    // A double click closes the dialog with the Rejected code, so its flag has to be counted as
    // acceptance here.
    const bool resultado = aceptado || gBoDobleClick;

    // With no value gathered, the caller's list keeps what it had.
    if (FValores.Count() > 0) {
        pValores.Clear();
        pValores.AddStrings(FValores.Items());
    }
    CdsTmp->Close();
    return resultado;
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They are skipped, since running FormShow again would repeat the query and wipe the
// search text.
void TCaptura::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // On a 1920 x 1080 available area the centre is (959, 539); less the dialog's own centre (379,
    // 239), its corner goes to (580, 300).
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    Application().RunHandler([this] { FormShow(); });
}

void TCaptura::FormShow()
{
    ZBDBQbe1->setFlat(false);
    const QDate hoy = QDate::currentDate();
    // The label follows the system clock: the two-digit year, ".0 " and then the four-digit year.
    LblVersion->setText(QStringLiteral("Versión ") + hoy.toString(QStringLiteral("yy")) + QStringLiteral(".0 ")
                        + hoy.toString(QStringLiteral("yyyy")));
    // FBoAbrir chooses between running the statement with no added condition and going through
    // Ejecutar. Either way this comes before the column list, which is built from the dataset's
    // fields.
    if (FBoAbrir)
        ZBDBQbe1->Zquery(QString());
    else
        ZBDBQbe1->Ejecutar();

    CmbCampos->Limpiar();
    // The field name is stored as the code, which edtBusquedaChange uses to find the column; the
    // title is only what the user reads. A column beyond the last title shows its field name, so
    // with two titles and three columns the third is listed by name.
    for (const auto& f : CdsTmp->Fields()) {
        const int i = f->Index();
        const QString texto = gTitulos.Count() > 0 && i < gTitulos.Count() ? gTitulos[i] : f->FieldName();
        CmbCampos->AddItem(f->FieldName(), texto);
    }
    if (CmbCampos->count() > 0)
        CmbCampos->setCurrentIndex(0);
    edtBusqueda->clear();
    edtValor->clear();
}

// Gives the grid its column titles. Without titles the fields keep their own labels; when the
// count differs from the number of fields a message is shown and no label is changed, as titles
// are matched by position.
void TCaptura::CdsTmpAfterOpen()
{
    if (gTitulos.Count() == 0)
        return;
    if (gTitulos.Count() != CdsTmp->FieldCount()) {
        ShowMessage(QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
        return;
    }
    for (const auto& f : CdsTmp->Fields())
        f->SetDisplayLabel(gTitulos[f->Index()]);
}

// Keeps the accept button disabled while there is no row to take.
void TCaptura::Datos1DataChange()
{
    BitBtnAceptar->setEnabled(CdsTmp->Active() && CdsTmp->RecordCount() >= 1);
}

// Handles the lines of FVariables in order and stops at the first empty or unknown name. Values
// already collected or written before that point stay in place.
void TCaptura::BitBtnAceptarClick()
{
    for (int i = 0; i < FVariables.Count(); ++i) {
        const QString v = Limpio(FVariables[i]);
        FVariables.SetStrings(i, v);
        if (v.isEmpty()) {
            ShowMessage(QStringLiteral("[Error en VARIABLES][Linea (%1) vacia ]").arg(i + 1));
            return;
        }
        if (FDataSet) {
            bool existe = false;
            for (const auto& f : CdsTmp->Fields())
                existe = existe || Limpio(f->FieldName()) == v;
            if (!existe) {
                ShowMessage(QStringLiteral("[Error en VARIABLES][no existe variable <%1> en Query ]").arg(v));
                return;
            }
        }
        const QString valor = CdsTmp->FieldByName(v).AsString();
        // Collected before the destination is looked at, so the caller receives the value even
        // when no dataset is given or it is not being edited.
        FValores.Add(valor);

        if (!FDataSet)
            continue;
        // A destination list shorter than the variables counts as having empty lines, which the
        // check below reports.
        const QString d = i < FDestino.Count() ? Limpio(FDestino[i]) : QString();
        if (i < FDestino.Count())
            FDestino.SetStrings(i, d);
        if (d.isEmpty()) {
            ShowMessage(QStringLiteral("[Error en DESTINO][Linea (%1) vacia ]").arg(i + 1));
            return;
        }
        // Fields are written only in edit or insert state; otherwise the loop goes on just
        // collecting values.
        if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
            continue;
        if (gZPField) {
            // Besides the listed values, the button can receive one more column of the chosen row.
            // A missing column is reported but does not stop the copy, and with no LookUpField the
            // former value is cleared so that it cannot be taken for the new row's.
            if (!gZPField->LookUpField.isEmpty()) {
                if (TField* lf = CdsTmp->FindField(gZPField->LookUpField))
                    gZPField->LookUpValue = lf->AsString();
                else
                    MessageDlg(QStringLiteral(" Error de parametrización de componente [%1] campo LookUpField [%2] "
                                              "no encontrado en query de consulta ")
                                   .arg(gZPField->objectName(), gZPField->LookUpField),
                               mtError, {mbOK});
            } else {
                gZPField->LookUpValue.clear();
            }
        }
        TField& destino = FDataSet->FieldByName(d);
        // The tag is raised only while the text is being set. Adding and subtracting, rather than
        // assigning, preserves the field's own tag: 7 becomes 1007 and then 7 again.
        destino.SetTag(destino.Tag() + 1000);
        try {
            destino.SetText(valor);
        } catch (...) {
            // Restores the tag before passing the exception on; otherwise the field would keep the
            // raised value.
            destino.SetTag(destino.Tag() - 1000);
            throw;
        }
        destino.SetTag(destino.Tag() - 1000);
    }
}

void TCaptura::DBGrid1DblClick()
{
    if (!CdsTmp->Active() || CdsTmp->RecordCount() == 0)
        return;
    BitBtnAceptarClick();
    // Closing does not return from exec at once: its loop ends after this handler finishes, so
    // MostrarCaptura still sees the flag set on the next line.
    done(QDialog::Rejected);
    gBoDobleClick = true;
}

// Moves to the first row whose displayed text in the chosen column starts with what was typed,
// ignoring case. When no row matches, the current row stays.
void TCaptura::edtBusquedaChange()
{
    const QString texto = edtBusqueda->text();
    if (texto.isEmpty() || !CdsTmp->Active())
        return;
    TField* campo = CdsTmp->FindField(CmbCampos->Codigo());
    if (!campo)
        return;
    // Text that cannot be converted to the column's type ends the search early. The test is made
    // only when the current row has a value in that column.
    if (!campo->IsNull()) {
        try {
            campo->Coerce(Variant(texto));
        } catch (const Exception&) {
            // Not convertible (wrong kind or out of the column's range).
            edtValor->clear();
            return;
        }
    }
    const QString buscado = texto.toUpper();
    for (int fila = 0; fila < CdsTmp->RecordCount(); ++fila) {
        if (CdsTmp->DisplayTextAt(fila, *campo).toUpper().startsWith(buscado)) {
            // Rows are counted from 0 here but record numbers from 1, so a match in row 0 selects
            // record 1.
            CdsTmp->SetRecNo(fila + 1);
            return;
        }
    }
}

// The typed text belonged to the previous column. Clearing it fires textChanged, and
// edtBusquedaChange returns at once on empty text.
void TCaptura::CmbCamposClick()
{
    edtBusqueda->clear();
    edtValor->clear();
}

// Has no search of its own: the copied text fires textChanged on edtBusqueda, and that handler
// does the work.
void TCaptura::SpeedButton1Click()
{
    edtBusqueda->setText(edtValor->text());
}

// Needs the dialog in Captura to exist and pZPField to be non-null. A button whose Tag is 0 has
// its query opened as soon as the dialog shows.
bool EjecutarCaptura(TZPField* pZPField)
{
    if (!Captura)
        throw Exception(QStringLiteral("El diálogo de consulta no está creado"));
    Captura->FBoAbrir = pZPField->Tag == 0;
    // Set before the dialog runs, because BitBtnAceptarClick reads the look-up settings from it.
    gZPField = pZPField;
    return Captura->MostrarCaptura(pZPField->Servidor, pZPField->DataSet, pZPField->SQL, pZPField->Titulo,
                                   pZPField->Titulos, pZPField->Valores, pZPField->Destino, pZPField->Variables);
}

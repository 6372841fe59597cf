/*
 * Lets the user compose a date format from order, styles and separators, shows today's date in it
 * and stores the result in a settings file. TFormatoFecha holds the choices and joins them into
 * Formato; the dialog's controls only edit that object. On showing, the choices are read from the
 * file and copied into the controls with composing switched off, since setting a control runs its
 * handler. After that each handler copies one control into the object and calls Componer, which
 * rebuilds the format and the example. OK writes the choices and the composed format back, while
 * Cancel leaves the file untouched.
 */
#include "shared/UFmtFech.h"

#include "platform/system/IniFile.h"
#include "platform/values/FormatSettings.h"
#include "suite/base/Application.h"
#include "suite/components/RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmFmtFecha* FrmFmtFecha = nullptr;

// File and section are shared by LeerFormatoFecha and GrabarFormatoFecha, so what one writes the
// other finds.
const QString TFrmFmtFecha::kArchivo = QStringLiteral("C:\\Zumbek\\Version\\Textos.ini");
const QString TFrmFmtFecha::kSeccion = QStringLiteral("FormatoFechaServidor");

// Joins the printed parts in the order given by Orden. With DMA, styles d, m and yy and "/" twice,
// the result is d"/"m"/"yy. While SePuedeArmar is false the previous Formato is kept.
void TFormatoFecha::ArmarFormato()
{
    if (!SePuedeArmar)
        return;
    int usos = 0;
    // Separators are handed out by use, not by position in Orden: the first request gets the first
    // one, the next gets the second. They are quoted so that they stand as literal text in the
    // format.
    auto siguienteSeparador = [&]() -> QString {
        ++usos;
        if (usos == 1)
            return u'"' + PrimerSeparador + u'"';
        if (usos == 2)
            return u'"' + SegundoSeparador + u'"';
        return QString();
    };
    Formato.clear();
    // Letters after the third are ignored, and a shorter Orden simply gives fewer parts.
    for (int i = 0; i < 3 && i < Orden.size(); ++i) {
        // A part that is printed takes its separator even when its style is empty.
        QString parte;
        // D, M and A stand for day, month and year. An unticked part or another letter is skipped
        // before a separator is requested, so DMA without the month becomes d"/"yy with the first
        // separator.
        const QChar letra = Orden.at(i);
        if (letra == u'D' && ImprimirDia)
            parte = FormatoDia;
        else if (letra == u'M' && ImprimirMes)
            parte = FormatoMes;
        else if (letra == u'A' && ImprimirAno)
            parte = FormatoAno;
        else
            continue;
        // Nothing composed yet means no separator, so the format does not begin with one.
        if (!Formato.isEmpty())
            Formato += siguienteSeparador();
        Formato += parte;
    }
}

namespace {

// The window colour for an edit that takes input, the button-face colour otherwise.
void ColorBoton(QLineEdit* edit, bool ventana)
{
    QPalette p = edit->palette();
    const QPalette base = QApplication::palette();
    // Colours come from the application palette, not the edit's own, so switching back and forth
    // restores the normal look.
    p.setColor(QPalette::Base, ventana ? base.color(QPalette::Base) : base.color(QPalette::Button));
    edit->setPalette(p);
}

}  // namespace

// Builds the controls, connects their handlers and creates the settings object. No value is read
// here; that happens each time the dialog is shown.
TFrmFmtFecha::TFrmFmtFecha(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmFmtFecha"));
    setWindowTitle(QStringLiteral("Generador de Formatos de Fecha"));
    setModal(true);

    auto* raiz = new QVBoxLayout(this);

    auto* filaEjemplo = new QHBoxLayout;
    auto* lblEjemplo = new QLabel(QStringLiteral("Ejemplo:"), this);
    lblEjemplo->setObjectName(QStringLiteral("LblEjemplo"));
    EdtEjemplo = new QLineEdit(this);
    EdtEjemplo->setObjectName(QStringLiteral("EdtEjemplo"));
    // The example is output only, and it gets the button colour to show that it takes no typing.
    EdtEjemplo->setReadOnly(true);
    ColorBoton(EdtEjemplo, false);
    filaEjemplo->addWidget(lblEjemplo);
    filaEjemplo->addWidget(EdtEjemplo, 1);
    raiz->addLayout(filaEjemplo);

    auto* rejilla = new QGridLayout;
    RadGrpOrden = new TRadioGroup(QStringLiteral(" Orden "), this);
    RadGrpOrden->setObjectName(QStringLiteral("RadGrpOrden"));
    RadGrpOrden->SetColumns(3);
    // The captions are data as well: RadGrpOrdenClick stores the chosen text as Orden, and
    // ArmarFormato reads its letters. A translated or reworded caption would break the format.
    RadGrpOrden->SetItems({QStringLiteral("DMA"), QStringLiteral("DAM"), QStringLiteral("MDA"),
                           QStringLiteral("MAD"), QStringLiteral("AMD"), QStringLiteral("ADM")});

    auto* grpBoxImprimir = new QGroupBox(QStringLiteral(" Imprimir "), this);
    grpBoxImprimir->setObjectName(QStringLiteral("GrpBoxImprimir"));
    auto* imprimir = new QHBoxLayout(grpBoxImprimir);
    ChkBoxDia = new QCheckBox(QStringLiteral("Dia"), grpBoxImprimir);
    ChkBoxDia->setObjectName(QStringLiteral("ChkBoxDia"));
    ChkBoxMes = new QCheckBox(QStringLiteral("Mes"), grpBoxImprimir);
    ChkBoxMes->setObjectName(QStringLiteral("ChkBoxMes"));
    ChkBoxYear = new QCheckBox(QStringLiteral("Año"), grpBoxImprimir);
    ChkBoxYear->setObjectName(QStringLiteral("ChkBoxYear"));
    imprimir->addWidget(ChkBoxDia);
    imprimir->addWidget(ChkBoxMes);
    imprimir->addWidget(ChkBoxYear);

    RadGrpDias = new TRadioGroup(QStringLiteral(" Días "), this);
    RadGrpDias->setObjectName(QStringLiteral("RadGrpDias"));
    // The position is what counts: item i stands for the style with i + 1 letters, both in
    // RadGrpDiasClick and when a stored style is shown. The months group below follows the same
    // rule.
    RadGrpDias->SetItems({QStringLiteral("Sin cero (1 - 31)"), QStringLiteral("Con Cero (01 - 31)"),
                          QStringLiteral("Abreviado (Lun - Dom)"),
                          QStringLiteral("Nombre Completo (Lunes - Domingo)")});
    RadGrpMeses = new TRadioGroup(QStringLiteral(" Meses "), this);
    RadGrpMeses->setObjectName(QStringLiteral("RadGrpMeses"));
    RadGrpMeses->SetItems({QStringLiteral("Sin cero (1 - 12)"), QStringLiteral("Con Cero (01 - 12)"),
                           QStringLiteral("Abreviado (Ene - Dic)"),
                           QStringLiteral("Nombre Completo (Enero - Diciembre)")});
    RadGrpAno = new TRadioGroup(QStringLiteral(" Años "), this);
    RadGrpAno->setObjectName(QStringLiteral("RadGrpAno"));
    RadGrpAno->SetItems({QStringLiteral("Dos cifras (01 - 99)"), QStringLiteral("Cuatro Cifras (1901- 1999)")});

    // Both separator groups share this list. MostrarSeparador and ElegirSeparador rely on its
    // order, with position 3 as the free text entry.
    const QStringList separadores = {QStringLiteral("Ninguno"), QStringLiteral("Slash"), QStringLiteral("Guión"),
                                     QStringLiteral("Otro")};
    RadGrpPrimerSeparador = new TRadioGroup(QStringLiteral(" Primer Separador "), this);
    RadGrpPrimerSeparador->setObjectName(QStringLiteral("RadGrpPrimerSeparador"));
    RadGrpPrimerSeparador->SetItems(separadores);
    EdtPrimerSeparador = new QLineEdit(this);
    EdtPrimerSeparador->setObjectName(QStringLiteral("EdtPrimerSeparador"));
    EdtPrimerSeparador->setMaxLength(5);
    RadGrpSegundoSeparador = new TRadioGroup(QStringLiteral(" Segundo Separador "), this);
    RadGrpSegundoSeparador->setObjectName(QStringLiteral("RadGrpSegundoSeparador"));
    RadGrpSegundoSeparador->SetItems(separadores);
    EdtSegundoSeparador = new QLineEdit(this);
    EdtSegundoSeparador->setObjectName(QStringLiteral("EdtSegundoSeparador"));
    EdtSegundoSeparador->setMaxLength(5);

    auto* sep1 = new QVBoxLayout;
    sep1->addWidget(RadGrpPrimerSeparador);
    sep1->addWidget(EdtPrimerSeparador);
    auto* sep2 = new QVBoxLayout;
    sep2->addWidget(RadGrpSegundoSeparador);
    sep2->addWidget(EdtSegundoSeparador);

    rejilla->addWidget(RadGrpOrden, 0, 0, 1, 2);
    rejilla->addWidget(grpBoxImprimir, 0, 2);
    rejilla->addWidget(RadGrpDias, 1, 0);
    rejilla->addWidget(RadGrpMeses, 1, 1);
    rejilla->addWidget(RadGrpAno, 1, 2);
    rejilla->addLayout(sep1, 2, 0);
    rejilla->addLayout(sep2, 2, 1);
    raiz->addLayout(rejilla);

    auto* botones = new QHBoxLayout;
    BitBtnOk = new QPushButton(QStringLiteral("&OK"), this);
    BitBtnOk->setObjectName(QStringLiteral("BitBtnOk"));
    BitBtnOk->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    botones->addStretch(1);
    botones->addWidget(BitBtnOk);
    botones->addWidget(BitBtnCancel);
    raiz->addLayout(botones);

    // Turns a member function into a slot that runs inside RunHandler, so that the connections
    // below need no lambda each.
    auto handler = [](TFrmFmtFecha* self, void (TFrmFmtFecha::*h)()) {
        return [self, h] { Application().RunHandler([self, h] { (self->*h)(); }); };
    };
    connect(ChkBoxDia, &QCheckBox::toggled, this, handler(this, &TFrmFmtFecha::ChkBoxDiaClick));
    connect(ChkBoxMes, &QCheckBox::toggled, this, handler(this, &TFrmFmtFecha::ChkBoxMesClick));
    connect(ChkBoxYear, &QCheckBox::toggled, this, handler(this, &TFrmFmtFecha::ChkBoxYearClick));
    connect(RadGrpOrden, &TRadioGroup::Click, this, handler(this, &TFrmFmtFecha::RadGrpOrdenClick));
    connect(RadGrpDias, &TRadioGroup::Click, this, handler(this, &TFrmFmtFecha::RadGrpDiasClick));
    connect(RadGrpMeses, &TRadioGroup::Click, this, handler(this, &TFrmFmtFecha::RadGrpMesesClick));
    connect(RadGrpAno, &TRadioGroup::Click, this, handler(this, &TFrmFmtFecha::RadGrpAnoClick));
    connect(RadGrpPrimerSeparador, &TRadioGroup::Click, this,
            handler(this, &TFrmFmtFecha::RadGrpPrimerSeparadorClick));
    connect(RadGrpSegundoSeparador, &TRadioGroup::Click, this,
            handler(this, &TFrmFmtFecha::RadGrpSegundoSeparadorClick));
    connect(EdtPrimerSeparador, &QLineEdit::textChanged, this,
            handler(this, &TFrmFmtFecha::EdtPrimerSeparadorChange));
    connect(EdtSegundoSeparador, &QLineEdit::textChanged, this,
            handler(this, &TFrmFmtFecha::EdtSegundoSeparadorChange));
    connect(BitBtnOk, &QPushButton::clicked, this, handler(this, &TFrmFmtFecha::BitBtnOkClick));
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The unit's settings object exists from here on, so that the handlers always have it.
    m_formato = std::make_unique<TFormatoFecha>();
    // Taken after the layout is complete, so that the fixed size has room for the controls.
    setFixedSize(sizeHint());
}

TFrmFmtFecha::~TFrmFmtFecha() = default;

// Replaces the settings object with a new one, dropping earlier choices; FormShow then fills it
// from the file.
void TFrmFmtFecha::FormCreate()
{
    m_formato = std::make_unique<TFormatoFecha>();
}

void TFrmFmtFecha::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program loads the settings. Reacting to one from the window
    // system, such as a restore, would reread the file and discard choices not yet stored.
    if (!event->spontaneous()) {
        if (QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
        Application().RunHandler([this] { FormShow(); });
    }
}

// Reading has to come first, since the controls are filled from the settings object.
void TFrmFmtFecha::FormShow()
{
    LeerFormatoFecha();
    MostrarFormatoFecha();
    m_formato->ArmarFormato();
    Componer();
}

// Each missing key has its own default; with none stored the result is day, month and two-digit
// year parted by slashes. The stored Formato is not read, because it is composed again from the
// parts.
void TFrmFmtFecha::LeerFormatoFecha()
{
    TIniFile ini(kArchivo);
    TFormatoFecha& f = *m_formato;
    f.ImprimirDia = ini.ReadInteger(kSeccion, QStringLiteral("ImprimirDia"), 1) != 0;
    f.ImprimirMes = ini.ReadInteger(kSeccion, QStringLiteral("ImprimirMes"), 1) != 0;
    f.ImprimirAno = ini.ReadInteger(kSeccion, QStringLiteral("ImprimirAno"), 1) != 0;
    f.Orden = ini.ReadString(kSeccion, QStringLiteral("Orden"), QStringLiteral("DMA"));
    f.FormatoDia = ini.ReadString(kSeccion, QStringLiteral("FormatoDia"), QStringLiteral("d"));
    f.FormatoMes = ini.ReadString(kSeccion, QStringLiteral("FormatoMes"), QStringLiteral("m"));
    f.FormatoAno = ini.ReadString(kSeccion, QStringLiteral("FormatoAno"), QStringLiteral("yy"));
    f.PrimerSeparador = ini.ReadString(kSeccion, QStringLiteral("PrimerSeparador"), QStringLiteral("/"));
    f.SegundoSeparador = ini.ReadString(kSeccion, QStringLiteral("SegundoSeparador"), QStringLiteral("/"));
}

// Finds the group item for a stored separator: empty is 0, "/" is 1, "-" is 2 and other text is 3.
// A separator such as "." therefore selects the free entry and appears in the edit.
void TFrmFmtFecha::MostrarSeparador(const QString& separador, TRadioGroup* grupo, QLineEdit* edit)
{
    int item = 3;
    if (separador.isEmpty())
        item = 0;
    else if (separador == QStringLiteral("/"))
        item = 1;
    else if (separador == QStringLiteral("-"))
        item = 2;
    grupo->SetItemIndex(item);
    if (item == 3)
        edit->setText(separador);
}

void TFrmFmtFecha::MostrarFormatoFecha()
{
    TFormatoFecha& f = *m_formato;
    // Keeps the handlers from composing a format, and refreshing the example, from a mix of old
    // and new values while the controls are being filled.
    f.SePuedeArmar = false;
    // The controls' handlers copy into f while they are set; keep what was read.
    const TFormatoFecha leido = f;
    ChkBoxDia->setChecked(leido.ImprimirDia);
    ChkBoxMes->setChecked(leido.ImprimirMes);
    ChkBoxYear->setChecked(leido.ImprimirAno);
    // An order that is not in the list gives -1, so no item is selected; the text that was read is
    // put back further down.
    RadGrpOrden->SetItemIndex(int(RadGrpOrden->Items().indexOf(leido.Orden)));
    // The length of the style gives the item: "d" is 0 and "ddd" is 2. An empty style gives -1, no
    // selection.
    RadGrpDias->SetItemIndex(int(leido.FormatoDia.size()) - 1);
    RadGrpMeses->SetItemIndex(int(leido.FormatoMes.size()) - 1);
    // Other year styles leave the group as it stands; FormatoAno is restored below, so the stored
    // style still counts.
    if (leido.FormatoAno == QStringLiteral("yy"))
        RadGrpAno->SetItemIndex(0);
    else if (leido.FormatoAno == QStringLiteral("yyyy"))
        RadGrpAno->SetItemIndex(1);
    MostrarSeparador(leido.PrimerSeparador, RadGrpPrimerSeparador, EdtPrimerSeparador);
    MostrarSeparador(leido.SegundoSeparador, RadGrpSegundoSeparador, EdtSegundoSeparador);
    // A control already showing the value ran no handler; the enabling follows the group.
    ElegirSeparador(RadGrpPrimerSeparador, EdtPrimerSeparador, f.PrimerSeparador);
    ElegirSeparador(RadGrpSegundoSeparador, EdtSegundoSeparador, f.SegundoSeparador);
    // Puts back what was read where a handler may have written something else. For example, the
    // separator edits hold at most five characters, so a longer stored separator would otherwise
    // be replaced by its cut form.
    f.Orden = leido.Orden;
    f.FormatoAno = leido.FormatoAno;
    f.PrimerSeparador = leido.PrimerSeparador;
    f.SegundoSeparador = leido.SegundoSeparador;
    // Composing is allowed again only now that the object is complete, and one call brings format
    // and example up to date.
    f.SePuedeArmar = true;
    Componer();
}

// Writes the object, not the controls, so it depends on the handlers having copied each change.
// The ticks are stored as 1 or 0, which LeerFormatoFecha turns back into booleans.
void TFrmFmtFecha::GrabarFormatoFecha()
{
    TIniFile ini(kArchivo);
    const TFormatoFecha& f = *m_formato;
    ini.WriteInteger(kSeccion, QStringLiteral("ImprimirDia"), f.ImprimirDia ? 1 : 0);
    ini.WriteInteger(kSeccion, QStringLiteral("ImprimirMes"), f.ImprimirMes ? 1 : 0);
    ini.WriteInteger(kSeccion, QStringLiteral("ImprimirAno"), f.ImprimirAno ? 1 : 0);
    ini.WriteString(kSeccion, QStringLiteral("Orden"), f.Orden);
    ini.WriteString(kSeccion, QStringLiteral("FormatoDia"), f.FormatoDia);
    ini.WriteString(kSeccion, QStringLiteral("FormatoMes"), f.FormatoMes);
    ini.WriteString(kSeccion, QStringLiteral("FormatoAno"), f.FormatoAno);
    ini.WriteString(kSeccion, QStringLiteral("PrimerSeparador"), f.PrimerSeparador);
    ini.WriteString(kSeccion, QStringLiteral("SegundoSeparador"), f.SegundoSeparador);
    // The finished format goes next to its parts, so a reader of the file can use it without
    // composing it again.
    ini.WriteString(kSeccion, QStringLiteral("Formato"), f.Formato);
    ini.UpdateFile();
}

// The common last step of the change handlers. While composing is off, neither the format nor the
// example changes.
void TFrmFmtFecha::Componer()
{
    m_formato->ArmarFormato();
    if (m_formato->SePuedeArmar)
        EdtEjemplo->setText(FormatDateTime(m_formato->Formato, Date()));
}

// Like the other two tick boxes, this runs on each change of state, including one made by
// setChecked in MostrarFormatoFecha.
void TFrmFmtFecha::ChkBoxDiaClick()
{
    m_formato->ImprimirDia = ChkBoxDia->isChecked();
    Componer();
}

void TFrmFmtFecha::ChkBoxMesClick()
{
    m_formato->ImprimirMes = ChkBoxMes->isChecked();
    Componer();
}

void TFrmFmtFecha::ChkBoxYearClick()
{
    m_formato->ImprimirAno = ChkBoxYear->isChecked();
    Componer();
}

// The caption itself becomes the order, for example "MDA" for month, day, year.
void TFrmFmtFecha::RadGrpOrdenClick()
{
    m_formato->Orden = RadGrpOrden->ItemText();
    Componer();
}

void TFrmFmtFecha::RadGrpDiasClick()
{
    static const QString formatos[] = {QStringLiteral("d"), QStringLiteral("dd"), QStringLiteral("ddd"),
                                       QStringLiteral("dddd")};
    const int i = RadGrpDias->ItemIndex();
    // With no item selected the style already held is kept.
    if (i >= 0 && i < 4)
        m_formato->FormatoDia = formatos[i];
    Componer();
}

void TFrmFmtFecha::RadGrpMesesClick()
{
    static const QString formatos[] = {QStringLiteral("m"), QStringLiteral("mm"), QStringLiteral("mmm"),
                                       QStringLiteral("mmmm")};
    const int i = RadGrpMeses->ItemIndex();
    if (i >= 0 && i < 4)
        m_formato->FormatoMes = formatos[i];
    Componer();
}

void TFrmFmtFecha::RadGrpAnoClick()
{
    // Item 0 is the two-digit year and item 1 the four-digit one; without a selection the current
    // style stays.
    const int i = RadGrpAno->ItemIndex();
    if (i == 0)
        m_formato->FormatoAno = QStringLiteral("yy");
    else if (i == 1)
        m_formato->FormatoAno = QStringLiteral("yyyy");
    Componer();
}

// Applies a group's choice to its edit and to the separator passed by reference, a member of the
// settings object.
void TFrmFmtFecha::ElegirSeparador(TRadioGroup* grupo, QLineEdit* edit, QString& separador)
{
    const int i = grupo->ItemIndex();
    if (i == 3) {
        // The free entry only opens the edit. The separator keeps its former value until something
        // is typed: after "/" the format still uses "/" until the edit changes.
        edit->setEnabled(true);
        ColorBoton(edit, true);
        return;
    }
    // No selection: the edit and the separator stay as they are, and the table below is not
    // indexed with a negative number.
    if (i < 0)
        return;
    // Clearing fires textChanged, whose handler writes an empty text into this same separator.
    // That is why the chosen value is assigned at the end; set earlier, it would be lost.
    if (!edit->text().isEmpty())
        edit->clear();
    ColorBoton(edit, false);
    edit->setEnabled(false);
    static const QString valores[] = {QString(), QStringLiteral("/"), QStringLiteral("-")};
    // Only 0, 1 or 2 can arrive here, giving no separator, "/" or "-".
    separador = valores[i];
}

void TFrmFmtFecha::RadGrpPrimerSeparadorClick()
{
    ElegirSeparador(RadGrpPrimerSeparador, EdtPrimerSeparador, m_formato->PrimerSeparador);
    Componer();
}

void TFrmFmtFecha::RadGrpSegundoSeparadorClick()
{
    ElegirSeparador(RadGrpSegundoSeparador, EdtSegundoSeparador, m_formato->SegundoSeparador);
    Componer();
}

// Runs for typed text and also for changes made in code, such as the clearing in ElegirSeparador.
// An emptied edit leaves an empty separator.
void TFrmFmtFecha::EdtPrimerSeparadorChange()
{
    m_formato->PrimerSeparador = EdtPrimerSeparador->text();
    Componer();
}

void TFrmFmtFecha::EdtSegundoSeparadorChange()
{
    m_formato->SegundoSeparador = EdtSegundoSeparador->text();
    Componer();
}

// Stores first and closes afterwards, so an exception while writing skips accept and the dialog is
// not closed as if the choices had been stored.
void TFrmFmtFecha::BitBtnOkClick()
{
    GrabarFormatoFecha();
    accept();
}

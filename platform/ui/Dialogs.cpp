/*
 * Turns message, error and file-name requests into an answer from one of three sources, tried in
 * this order: the installed handler, the unattended path that writes to standard error, and a real
 * Qt window. The message functions fill a TDialogRequest, offer it to the handler and otherwise
 * reduce their buttons to Choice rows for showBox. The file prompts share AskHandler but build
 * their own QFileDialog. The handler, the unattended switch and the message counter are
 * process-wide and have no locking.
 */
#include "platform/ui/Dialogs.h"

#include "platform/values/Exception.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <typeinfo>

namespace {

// A function-local static is constructed on first use, so a SetDialogHandler call from another
// file's static initialiser still finds it ready. The reference lets SetDialogHandler assign
// through it.
TDialogHandler& handler()
{
    static TDialogHandler h;
    return h;
}

bool g_unattended = false;
// Only ever goes up; to count the messages of one operation, compare UnattendedMessages before and
// after it. Requests answered by a handler are not counted.
int g_unattendedMessages = 0;

// No one to answer: without a widget application, or unattended.
bool NoUser()
{
    // The cast gives null for a missing instance and also for a plain QCoreApplication, under
    // which no widget can be created.
    return g_unattended || !qobject_cast<QApplication*>(QCoreApplication::instance());
}

// What a box would show, on standard error.
void ToStandardError(const QString& caption, const QString& text)
{
    ++g_unattendedMessages;
    std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    std::fflush(stderr);
}

QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Zumbek") : name;
}

QString typeCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Advertencia");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Información");
    case mtConfirmation: return QStringLiteral("Confirmación");
    case mtCustom: break;
    }
    return applicationTitle();
}

QMessageBox::Icon typeIcon(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::Icon flagIcon(int flags)
{
    // The icon is one number in bits 4 to 7, not a set of separate flags: 0x30 contains the bits
    // of 0x10 and 0x20, so the whole masked value is compared.
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// One button of showBox. The answer is in the caller's own numbering, mr values from MessageDlg
// and ID values from MessageBox, so showBox only compares it with escapeAnswer and hands it back.
struct Choice
{
    QString caption;
    int answer;
};

// Shows a real box with the given buttons; the first is the default unless 'defIndex' says otherwise.
int showBox(QMessageBox::Icon icon, const QString& caption, const QString& text, const QList<Choice>& choices,
            int defIndex, int escapeAnswer)
{
    // The two cases answer differently. For a Yes/No question with the first button as default,
    // unattended mode takes the escape answer, No, while a program that merely lacks a
    // QApplication takes the default button, Yes.
    if (NoUser()) {
        ToStandardError(caption, text);
        if (g_unattended)
            return escapeAnswer;
        // An index past the end falls to the last button: MB_DEFBUTTON3 (index 2) on a Yes/No box
        // selects No. The empty test comes first because qBound needs a maximum not below its
        // minimum.
        return choices.isEmpty() ? 0 : choices.at(qBound(0, defIndex, int(choices.size()) - 1)).answer;
    }
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    QList<QPushButton*> buttons;
    for (const Choice& c : choices)
        buttons.append(box.addButton(c.caption, QMessageBox::AcceptRole));
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.at(qBound(0, defIndex, int(buttons.size()) - 1)));
    for (int i = 0; i < choices.size(); ++i) {
        // escapeAnswer may belong to no button, as with mbAbortRetryIgnore in MessageDlg
        // (mrCancel); then none is set here and the choice is left to Qt.
        if (choices.at(i).answer == escapeAnswer)
            box.setEscapeButton(buttons.at(i));
    }
    box.exec();
    // With custom buttons the value of exec is opaque, so the clicked button is looked up by
    // pointer; buttons and choices share their indexes.
    for (int i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons.at(i))
            return choices.at(i).answer;
    }
    return escapeAnswer;
}

} // namespace

// The ampersand marks the shortcut letter and is part of the returned text, so code that compares
// or prints captions must allow for it.
QString MsgDlgButtonCaption(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QStringLiteral("&Sí");
    case mbNo: return QStringLiteral("&No");
    case mbOK: return QStringLiteral("Aceptar");
    case mbCancel: return QStringLiteral("Cancelar");
    case mbAbort: return QStringLiteral("&Anular");
    case mbRetry: return QStringLiteral("&Reintentar");
    case mbIgnore: return QStringLiteral("&Ignorar");
    case mbAll: return QStringLiteral("&Todos");
    case mbNoToAll: return QStringLiteral("N&o a todos");
    case mbYesToAll: return QStringLiteral("Sí a &todos");
    case mbHelp: return QStringLiteral("&Ayuda");
    case mbClose: return QStringLiteral("&Cerrar");
    }
    return QString();
}

int MsgDlgButtonResult(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    }
    return mrNone;
}

int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Replaced before the request is filled, so a handler sees the OK button too.
    if (buttons.Empty())
        buttons = TMsgDlgButtons{mbOK};
    TDialogRequest r;
    r.kind = TDialogRequest::KindMessageDlg;
    r.text = msg;
    r.caption = typeCaption(type);
    r.type = type;
    r.buttons = buttons;
    // Asked before NoUser is consulted, so a handler also answers in unattended mode and without a
    // widget application.
    if (handler())
        return handler()(r);
    QList<Choice> choices;
    int escape = mrCancel;
    bool hasCancel = false;
    // Walks the enum, not the order the caller wrote: {mbCancel, mbOK} still shows Aceptar first
    // and makes it the default. The bounds rely on mbYes and mbClose being the first and last
    // enumerators.
    for (int b = mbYes; b <= mbClose; ++b) {
        if (!buttons.Contains(TMsgDlgBtn(b)))
            continue;
        choices.append({MsgDlgButtonCaption(TMsgDlgBtn(b)), MsgDlgButtonResult(TMsgDlgBtn(b))});
        hasCancel = hasCancel || b == mbCancel;
    }
    // Without a Cancel button, mbYesNo escapes to mrNo and a lone mbOK to mrOk; a set with neither
    // keeps mrCancel.
    if (!hasCancel)
        escape = buttons.Contains(mbNo) ? mrNo : (buttons.Contains(mbOK) ? mrOk : mrCancel);
    return showBox(typeIcon(type), r.caption, msg, choices, 0, escape);
}

void ShowMessage(const QString& msg)
{
    TDialogRequest r;
    r.kind = TDialogRequest::KindShowMessage;
    r.text = msg;
    r.caption = applicationTitle();
    r.buttons = TMsgDlgButtons{mbOK};
    if (handler()) {
        handler()(r);
        return;
    }
    showBox(QMessageBox::NoIcon, r.caption, msg, {{MsgDlgButtonCaption(mbOK), mrOk}}, 0, mrOk);
}

int MessageBox(const QString& text, const QString& caption, int flags)
{
    TDialogRequest r;
    r.kind = TDialogRequest::KindMessageBox;
    r.text = text;
    r.caption = caption.isEmpty() ? QStringLiteral("Error") : caption;
    r.flags = flags;
    if (handler())
        return handler()(r);
    QList<Choice> choices;
    // Holds for the types with a Cancel button; the other cases override it with an answer their
    // box offers.
    int escape = IDCANCEL;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        choices = {{MsgDlgButtonCaption(mbOK), IDOK}, {MsgDlgButtonCaption(mbCancel), IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        choices = {{MsgDlgButtonCaption(mbAbort), IDABORT}, {MsgDlgButtonCaption(mbRetry), IDRETRY},
                   {MsgDlgButtonCaption(mbIgnore), IDIGNORE}};
        escape = IDABORT;
        break;
    case MB_YESNOCANCEL:
        choices = {{MsgDlgButtonCaption(mbYes), IDYES}, {MsgDlgButtonCaption(mbNo), IDNO},
                   {MsgDlgButtonCaption(mbCancel), IDCANCEL}};
        break;
    case MB_YESNO:
        choices = {{MsgDlgButtonCaption(mbYes), IDYES}, {MsgDlgButtonCaption(mbNo), IDNO}};
        escape = IDNO;
        break;
    case MB_RETRYCANCEL:
        choices = {{MsgDlgButtonCaption(mbRetry), IDRETRY}, {MsgDlgButtonCaption(mbCancel), IDCANCEL}};
        break;
    // Besides MB_OK, this takes the type values 6 to 15.
    default:
        choices = {{MsgDlgButtonCaption(mbOK), IDOK}};
        escape = IDOK;
        break;
    }
    // Turns the default-button bits into an index: MB_DEFBUTTON2 is 0x100, which gives 1, the
    // second button.
    const int def = (flags & MB_DEFMASK) >> 8;
    return showBox(flagIcon(flags), r.caption, text, choices, def, escape);
}

void ShowException(const std::exception& e)
{
    // Returns before the handler is asked, so a handler gets no request for an EAbort.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    TDialogRequest r;
    r.kind = TDialogRequest::KindException;
    r.type = mtError;
    r.flags = MB_OK | MB_ICONSTOP;
    r.caption = applicationTitle();
    if (const auto* ex = dynamic_cast<const Exception*>(&e)) {
        r.message = ex->Message();
        // Dereferencing gives the object's own class rather than Exception: EConvertError arrives
        // as "13EConvertError", and dropping the leading digits leaves the name.
        const char* name = typeid(*ex).name();
        // Itanium names are "<length><name>" for classes at namespace scope.
        QString cls = QString::fromLatin1(name);
        qsizetype i = 0;
        while (i < cls.size() && cls.at(i).isDigit())
            ++i;
        r.exceptionClass = cls.mid(i);
    } else {
        r.message = QString::fromUtf8(e.what());
        r.exceptionClass = QStringLiteral("std::exception");
    }
    r.text = r.message;
    // Compares character codes: letters, digits and a question mark (0x3F) get the stop, while a
    // text ending in '.', ')' or '!' stays as it is. r.message keeps the text without the
    // addition.
    if (!r.text.isEmpty() && r.text.back().unicode() > '.')
        r.text += QLatin1Char('.');
    if (handler()) {
        handler()(r);
        return;
    }
    showBox(QMessageBox::Critical, r.caption, r.text, {{MsgDlgButtonCaption(mbOK), IDOK}}, 0, IDOK);
}

namespace {

// "Caption|*.ext|..." pairs as Qt filters, with each pattern's first extension.
QStringList NameFilters(const QString& filter, QStringList* extensions = nullptr)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // A trailing caption without a pattern is dropped, and an empty filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = parts[i + 1].trimmed();
        // "Textos|*.ini;*.txt" becomes "Textos (*.ini *.txt)", the form QFileDialog parses. The
        // replacement works on a copy because the semicolons are still needed to find the first
        // pattern.
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' ')));
        const QString first = pattern.section(QLatin1Char(';'), 0, 0);
        const QString ext = first.startsWith(QStringLiteral("*.")) ? first.mid(2) : QString();
        // An entry is added even when there is no usable extension, as for "*.*", so extensions
        // and filters keep the same indexes; PromptForFileName relies on that.
        if (extensions)
            *extensions << (ext.contains(QLatin1Char('*')) ? QString() : ext);
    }
    return filters;
}

// Asks the installed handler for a file name; false when none is installed.
bool AskHandler(TDialogRequest::Kind kind, const TSaveDialogOptions& options, QString& chosen, int& answer)
{
    if (!handler())
        return false;
    TDialogRequest r;
    r.kind = kind;
    r.text = options.FileName;
    r.caption = options.Title;
    r.defaultExt = options.DefaultExt;
    r.filter = options.Filter;
    // Points at the caller's variable, so a handler must write the path before it returns and must
    // not keep the pointer.
    r.answer = &chosen;
    answer = handler()(r);
    return true;
}

}  // namespace

QString PromptForFileName(const TSaveDialogOptions& options)
{
    QStringList extensions;
    const QStringList filters = NameFilters(options.Filter, &extensions);

    QString chosen;
    int filterIndex = 0;
    int answer = mrNone;
    if (AskHandler(TDialogRequest::KindSaveFile, options, chosen, answer)) {
        // Any answer but mrOk counts as cancelled, even if the handler wrote a path.
        if (answer != mrOk)
            return QString();
        // A handler names the file it wants, extension included when it matters.
        filterIndex = -1;
    } else if (g_unattended) {
        ToStandardError(options.Title, options.FileName);
        return QString();
    } else {
        QFileDialog dialog(QApplication::activeWindow(), options.Title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        dialog.selectFile(options.FileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        chosen = dialog.selectedFiles().constFirst();
        // The dialog reports the filter's text, so its position is looked up to find the matching
        // extension; -1 when it is not in the list.
        filterIndex = int(filters.indexOf(dialog.selectedNameFilter()));
    }
    if (chosen.isEmpty())
        return QString();
    // "Informe" under "Textos|*.txt" becomes "Informe.txt", while "Informe.v2" already has a
    // suffix and stays. A handler's answer has index -1 and so can only take DefaultExt.
    if (QFileInfo(chosen).suffix().isEmpty()) {
        QString ext = filterIndex >= 0 ? extensions.value(filterIndex) : QString();
        if (ext.isEmpty())
            ext = options.DefaultExt;
        if (!ext.isEmpty())
            chosen += QLatin1Char('.') + ext;
    }
    return chosen;
}

void SetDialogHandler(TDialogHandler h)
{
    // An empty function counts as no handler, since callers test it before calling.
    handler() = std::move(h);
}

bool HasDialogHandler()
{
    return bool(handler());
}

// Adds no extension, unlike PromptForFileName; DefaultExt only reaches the handler.
QString PromptForOpenFileName(const TSaveDialogOptions& options)
{
    const QStringList filters = NameFilters(options.Filter);
    QString chosen;
    int answer = mrNone;
    if (AskHandler(TDialogRequest::KindOpenFile, options, chosen, answer))
        return answer == mrOk ? chosen : QString();
    if (g_unattended) {
        ToStandardError(options.Title, options.FileName);
        return QString();
    }
    QFileDialog dialog(QApplication::activeWindow(), options.Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.selectFile(options.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void SetUnattended(bool on)
{
    // Read when a dialog is requested, so a box already open keeps waiting.
    g_unattended = on;
}

bool Unattended()
{
    return g_unattended;
}

int UnattendedMessages()
{
    return g_unattendedMessages;
}

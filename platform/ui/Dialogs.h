#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <initializer_list>

// Message boxes and the standard error box. With a handler installed
// (SetDialogHandler) no window is shown: the handler receives each request and
// its answer is returned, so tests can answer and record the dialogs.
// Unattended (SetUnattended: nobody sees the screen) no box waits either: each message
// goes to standard error as "caption: text", as the box would show it, and takes the
// box's escape answer (Cancel, No or OK); a file dialog answers no file.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};

class TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (TMsgDlgBtn b : buttons)
            m_bits |= 1u << b;
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (m_bits >> b) & 1u; }
    constexpr unsigned Bits() const { return m_bits; }
    constexpr bool Empty() const { return m_bits == 0; }

private:
    unsigned m_bits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClose = 8;
inline constexpr int mrHelp = 9;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// MessageBox flags and answers, Windows style.
inline constexpr int MB_OK = 0x0;
inline constexpr int MB_OKCANCEL = 0x1;
inline constexpr int MB_ABORTRETRYIGNORE = 0x2;
inline constexpr int MB_YESNOCANCEL = 0x3;
inline constexpr int MB_YESNO = 0x4;
inline constexpr int MB_RETRYCANCEL = 0x5;
inline constexpr int MB_TYPEMASK = 0xF;
inline constexpr int MB_ICONHAND = 0x10;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONSTOP = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONEXCLAMATION = 0x30;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONASTERISK = 0x40;
inline constexpr int MB_ICONINFORMATION = 0x40;
inline constexpr int MB_ICONMASK = 0xF0;
inline constexpr int MB_DEFBUTTON1 = 0x000;
inline constexpr int MB_DEFBUTTON2 = 0x100;
inline constexpr int MB_DEFBUTTON3 = 0x200;
inline constexpr int MB_DEFMASK = 0xF00;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct TDialogRequest
{
    enum Kind { KindMessageDlg, KindShowMessage, KindMessageBox, KindException, KindSaveFile, KindOpenFile };
    Kind kind = KindShowMessage;
    QString text;        // as the box shows it
    QString caption;
    TMsgDlgType type = mtCustom;     // KindMessageDlg; KindException uses mtError
    TMsgDlgButtons buttons;          // KindMessageDlg
    int flags = 0;                   // KindMessageBox (KindException: MB_OK | MB_ICONSTOP)
    QString exceptionClass;          // KindException: "EConvertError", "Exception", ...
    QString message;                 // KindException: the exception's own message
    QString defaultExt;              // KindSaveFile: appended when the name has no extension
    QString filter;                  // KindSaveFile: "Caption|*.ext|Caption|*.ext"
    QString* answer = nullptr;       // KindSaveFile: the handler writes the chosen path here
};

// Buttons as shown for a request ("Sí", "No", "Aceptar", ...), in display order.
QString MsgDlgButtonCaption(TMsgDlgBtn button);
int MsgDlgButtonResult(TMsgDlgBtn button);   // mbYes -> mrYes, ...

// Answers: MessageDlg a modal result (mrYes...), MessageBox an ID (IDYES...).
int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons);
void ShowMessage(const QString& msg);
int MessageBox(const QString& text, const QString& caption, int flags);
// The standard error box: the message, a full stop added when it ends in a
// character above '.', captioned with the application's name. EAbort shows nothing.
void ShowException(const std::exception& e);

// A save-file dialog. fileName is the name offered (text of the request), filter pairs of
// caption and pattern separated by '|'. Answers the chosen path, the extension of the chosen
// filter (else defaultExt) added when the typed name has none; empty when cancelled.
// A handler answers by writing the path into *answer and returning mrOk.
struct TSaveDialogOptions
{
    QString Title;
    QString DefaultExt;
    QString FileName;
    QString Filter;
};
QString PromptForFileName(const TSaveDialogOptions& options);
// An open-file dialog for an existing file (the same options; KindOpenFile for a handler).
// Answers the chosen path, empty when cancelled.
QString PromptForOpenFileName(const TSaveDialogOptions& options);

using TDialogHandler = std::function<int(const TDialogRequest&)>;
void SetDialogHandler(TDialogHandler handler);  // empty: real message boxes again
bool HasDialogHandler();
void SetUnattended(bool on);
bool Unattended();
// How many messages and file dialogs went to standard error so far.
int UnattendedMessages();

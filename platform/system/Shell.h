#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Shell services. Paths may be Windows or native paths; they go through LocalPath.
// Programs are started directly with their arguments, never through a command shell.

// The command that opens a file or folder with its associated program: the setting
// OpenCommand of platform.ini (split into program and arguments), else "xdg-open".
// The path is always passed as one more, separate argument.
QStringList ShellOpenCommand();
void SetShellOpenCommand(const QStringList& command);  // tests; empty: back to the setting

// Opens a file or folder with its associated program without waiting.
// False when the path does not exist or the program cannot be started.
bool ShellOpen(const QString& path);

// Starts a program with arguments without waiting; false when it cannot be started.
// A Windows program name ("notepad.exe") is looked up on PATH without its ".exe".
bool ShellRun(const QString& program, const QStringList& arguments = {});

enum class TShellWaitResult { NotStarted, Finished, TimedOut };

// Opens the document as ShellOpen does (extra arguments after it) and waits for
// the launched process in steps of stepMs milliseconds, calling keepAlive after
// every step (for instance to process pending window messages). Returns when the
// process ends, or after timeoutMs (negative: no limit).
TShellWaitResult ShellOpenAndWait(const QString& path, const QStringList& extraArguments, int stepMs,
                                  const std::function<void()>& keepAlive, int timeoutMs = -1);
// The same for a program with its arguments.
TShellWaitResult ShellRunAndWait(const QString& program, const QStringList& arguments, int stepMs,
                                 const std::function<void()>& keepAlive, int timeoutMs = -1);

// True when the file exists and cannot be opened for reading and writing with an
// exclusive lock (another holder of an advisory lock, or no write access).
// False for a missing file.
bool FileIsInUse(const QString& path);

// Extended shell execution of a document, kept waiting on: the program associated with the
// file's type is started (the setting Associations of platform.ini, else the desktop's
// association), the call waits in steps of stepMs milliseconds calling keepAlive after each step,
// and returns when that program ends. A launcher that ends within a few seconds may have handed
// the file to an office suite already running: the wait then goes on while the suite's lock file
// ".~lock.NAME#" beside the file is there (for a launcher of the suite, the lock is first awaited
// for up to five seconds from the launch) and a process of the suite runs (OfficeProcessAlive with
// OfficeProcessNames: a suite that crashed leaves its lock behind). ShellExecuteAndWait
// (platform/word/ShellExecute.h) first shows a word-processing document merged with its linked
// data file.
//
// The setting: section [Associations] of $XDG_CONFIG_HOME/Zumbek/platform.ini, one key per file
// extension without its dot, the value a command line (program and arguments, double quotes
// around one with blanks; run directly, not through a shell); the file is passed as one more argument, then the parameters:
//     [Associations]
//     docx=libreoffice --writer
// Without a key for the extension, the desktop's association is used: the file's type from
// "xdg-mime query filetype" (else the type database), its default application from
// "xdg-mime query default" (else the mimeapps.list files, else the first application whose
// desktop file lists the type), and that desktop file's Exec line without its field codes.
// showMode is accepted for the caller's sake; the program chooses its own window.
struct TShellExecuteOutcome
{
    TShellWaitResult Result = TShellWaitResult::NotStarted;
    QString OpenedPath;  // the file handed to the program (the merged copy for a linked document)
    QString Message;     // why nothing was started, in the user's words; empty otherwise
};
// The command line (program first) that opens the file by its type; empty when none is known.
QStringList ShellAssociatedCommand(const QString& path);
// Opens an existing file (a native path) as it is, by its type, and waits as said above.
TShellExecuteOutcome ShellExecuteFileAndWait(const QString& localPath, const QString& parameters, int stepMs,
                                             const std::function<void()>& keepAlive);

/*
 * Opens documents and runs programs through QProcess, and tells whether a file is locked. Opening
 * a document means running the configured open command with the local path as an argument, so both
 * open functions check the path and build on ShellOpenCommand. The waiting variants meet in
 * ShellRunAndWait, which waits in short steps so that the caller's callback can run meanwhile.
 */
#include "platform/Shell.h"

#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Command set by the program itself; while it is empty, the platform setting or xdg-open applies.
QStringList g_openCommand;

// An existing file wins. Otherwise ".exe" is dropped and the bare name is searched in the
// executable path, so "C:\Tools\Visor.exe" can resolve to an installed "Visor". When nothing is
// found the path is returned as it is, and the start then fails.
QString programPath(const QString& program)
{
    QString p = program.contains(QLatin1Char('\\')) || program.contains(QLatin1Char(':')) ? LocalPath(program) : program;
    if (QFileInfo(p).isFile())
        return p;
    QString bare = p;
    if (bare.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        bare.chop(4);
    const QString found = QStandardPaths::findExecutable(bare.contains(QLatin1Char('/')) ? QFileInfo(bare).fileName() : bare);
    return found.isEmpty() ? p : found;
}

TShellWaitResult waitFor(QProcess& proc, int stepMs, const std::function<void()>& keepAlive, int timeoutMs)
{
    if (!proc.waitForStarted())
        return TShellWaitResult::NotStarted;
    QElapsedTimer clock;
    clock.start();
    // Zero would make the loop spin, and a negative value would make waitForFinished wait without
    // limit, so keepAlive would not run.
    const int step = stepMs > 0 ? stepMs : 1;
    while (!proc.waitForFinished(step)) {
        // waitForFinished also returns false for a process that has already ended; without this
        // test the loop would not notice it.
        if (proc.state() == QProcess::NotRunning)
            break;
        if (keepAlive)
            keepAlive();
        // A negative limit means none. The time is checked after a step and the callback, so the
        // wait can exceed the limit by that much.
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return TShellWaitResult::TimedOut;
    }
    return TShellWaitResult::Finished;
}

} // namespace

// The result has at least one element, which the callers rely on when they take the first as the
// program.
QStringList ShellOpenCommand()
{
    if (!g_openCommand.isEmpty())
        return g_openCommand;
    const QString setting = PlatformSetting(QStringLiteral("OpenCommand"));
    QStringList cmd = QProcess::splitCommand(setting);
    if (cmd.isEmpty())
        cmd = {QStringLiteral("xdg-open")};
    return cmd;
}

void SetShellOpenCommand(const QStringList& command)
{
    g_openCommand = command;
}

bool ShellOpen(const QString& path)
{
    const QString local = LocalPath(path);
    if (local.isEmpty() || !QFileInfo::exists(local))
        return false;
    QStringList cmd = ShellOpenCommand();
    const QString program = cmd.takeFirst();
    cmd.append(local);
    // True means that the command was started, not that the document was opened.
    return QProcess::startDetached(programPath(program), cmd);
}

bool ShellRun(const QString& program, const QStringList& arguments)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(programPath(program), arguments);
}

TShellWaitResult ShellOpenAndWait(const QString& path, const QStringList& extraArguments, int stepMs,
                                  const std::function<void()>& keepAlive, int timeoutMs)
{
    const QString local = LocalPath(path);
    if (local.isEmpty() || !QFileInfo::exists(local))
        return TShellWaitResult::NotStarted;
    QStringList cmd = ShellOpenCommand();
    const QString program = cmd.takeFirst();
    cmd.append(local);
    cmd.append(extraArguments);
    return ShellRunAndWait(program, cmd, stepMs, keepAlive, timeoutMs);
}

TShellWaitResult ShellRunAndWait(const QString& program, const QStringList& arguments, int stepMs,
                                 const std::function<void()>& keepAlive, int timeoutMs)
{
    if (program.isEmpty())
        return TShellWaitResult::NotStarted;
    auto* proc = new QProcess(QCoreApplication::instance());
    proc->setProcessChannelMode(QProcess::ForwardedChannels);
    proc->start(programPath(program), arguments);
    const TShellWaitResult r = waitFor(*proc, stepMs, keepAlive, timeoutMs);
    // Destroying a QProcess kills a program that is still running, so after a timeout the object
    // must outlive this call.
    if (r == TShellWaitResult::TimedOut) {
        // The program goes on running; the process object goes when it ends.
        QObject::connect(proc, &QProcess::finished, proc, &QObject::deleteLater);
    } else {
        delete proc;
    }
    return r;
}

bool FileIsInUse(const QString& path)
{
    const QString local = LocalPath(path);
    const QFileInfo fi(local);
    if (!fi.exists() || fi.isDir())
        return false;
    // A file that cannot be opened for reading and writing counts as in use, also when the cause
    // is a missing permission.
    const int fd = ::open(QFile::encodeName(local).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // Tries the lock without waiting. flock locks are advisory, so only holders that use flock
    // themselves are noticed.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
}

/*
 * Starts programs directly, without a shell, and either leaves them alone or waits for them in
 * short steps. The plain open calls take their command from ShellOpenCommand, while
 * ShellExecuteFileAndWait asks ShellAssociatedCommand for the program that fits the file's type.
 * All waiting calls meet in ShellRunAndWait, which hands the stepping to waitFor. After a program
 * that ended quickly, ShellExecuteFileAndWait goes on to waitWhileLocked, which watches the
 * suite's lock file and its processes. The keepAlive callback runs on the calling thread between
 * steps, so it must return for the wait to advance.
 */
#include "platform/system/Shell.h"

#include "platform/system/IniFile.h"
#include "platform/system/OfficeProcesses.h"
#include "platform/system/WinPath.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// While this is empty, ShellOpenCommand reads the setting afresh at each call.
QStringList g_openCommand;

// Turns a program name into something that can be started. A Windows path is mapped first and used
// if that file exists; otherwise its bare name is looked up on PATH, so "C:\Apps\tool.exe" without
// such a file becomes a search for "tool". When the search finds nothing the mapped name is
// returned, and the start itself then reports the failure.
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

// Finished means that the process ended, whatever its exit code, even after a crash. A step of
// zero or less becomes 1 ms, because a negative value would make waitForFinished block without
// limit and keepAlive would not run.
TShellWaitResult waitFor(QProcess& proc, int stepMs, const std::function<void()>& keepAlive, int timeoutMs)
{
    if (!proc.waitForStarted())
        return TShellWaitResult::NotStarted;
    QElapsedTimer clock;
    clock.start();
    const int step = stepMs > 0 ? stepMs : 1;
    while (!proc.waitForFinished(step)) {
        // waitForFinished also answers false when the process is no longer running, so without
        // this check the loop could go on after its end.
        if (proc.state() == QProcess::NotRunning)
            break;
        if (keepAlive)
            keepAlive();
        // The limit is checked after a whole step: with stepMs 200 and timeoutMs 500 the call
        // gives up at about 600 ms. A limit of 0 still waits one step.
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return TShellWaitResult::TimedOut;
    }
    return TShellWaitResult::Finished;
}

// The office suite hands a document to its running instance and its launcher ends at once; the
// instance keeps ".~lock.NAME#" beside the document while the document is open.
constexpr qint64 kLockAppearsWithinMs = 5000;

QString lockFileOf(const QString& document)
{
    // For "/docs/a.docx" this gives "/docs/.~lock.a.docx#".
    const QFileInfo fi(document);
    return fi.dir().filePath(QStringLiteral(".~lock.") + fi.fileName() + QLatin1Char('#'));
}

bool isOfficeLauncher(const QString& program)
{
    // Comparing the start of the name also accepts names that carry a version after it, such as
    // "libreoffice7.6".
    const QString name = QFileInfo(program).fileName().toLower();
    return name.startsWith(QLatin1String("soffice")) || name.startsWith(QLatin1String("libreoffice"))
           || name.startsWith(QLatin1String("lowriter")) || name == QLatin1String("loffice");
}

// A lock made since the launch: an older one may be left from a session that ended badly.
bool lockedSince(const QString& lock, const QDateTime& launch)
{
    const QFileInfo fi(lock);
    // The second of tolerance covers file systems that store coarse times: a launch at 5.7 s and a
    // lock stamped 5.0 s still belong together, as 5.0 is not before 4.7.
    return fi.exists() && fi.lastModified() >= launch.addSecs(-1);
}

void pause(int stepMs, const std::function<void()>& keepAlive)
{
    QThread::msleep(stepMs > 0 ? stepMs : 1);
    if (keepAlive)
        keepAlive();
}

// After the launcher ended: while the document is still open in the office suite.
void waitWhileLocked(const QString& document, const QString& program, const QDateTime& launch,
                     const QElapsedTimer& sinceLaunch, int stepMs, const std::function<void()>& keepAlive)
{
    const QString lock = lockFileOf(document);
    // The lock appears some time after the launcher has ended, so for a known launcher its absence
    // proves nothing until the grace period is over. For another program the lock must already be
    // there, or the wait ends at once.
    if (isOfficeLauncher(program))
        while (!lockedSince(lock, launch) && sinceLaunch.elapsed() < kLockAppearsWithinMs)
            pause(stepMs, keepAlive);
    if (!lockedSince(lock, launch))
        return;
    // A suite that crashed or was killed leaves its lock behind: the wait ends once no process
    // of the suite has been seen at two checks in a row.
    const QStringList holders = OfficeProcessNames();
    int checksWithoutHolder = 0;
    // From here the lock's existence is enough, and its time no longer matters.
    while (QFileInfo::exists(lock)) {
        // One miss is forgiven, since the suite may be between two processes: the results alive,
        // none, alive count 0, 1, 0, while two misses in a row end the wait with the lock still
        // present.
        checksWithoutHolder = OfficeProcessAlive(holders) ? 0 : checksWithoutHolder + 1;
        if (checksWithoutHolder >= 2)
            return;
        pause(stepMs, keepAlive);
    }
}

// The trimmed output of a short helper program; empty when it is missing or fails.
QString toolOutput(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QString();
    QProcess proc;
    proc.start(program, arguments);
    if (!proc.waitForFinished(10000)) {
        proc.kill();
        // Collects the killed process before its QProcess is destroyed at the return.
        proc.waitForFinished();
        return QString();
    }
    // Output of a failed run may be an error text, so it is dropped and the caller takes its next
    // source.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(proc.readAllStandardOutput()).trimmed();
}

// The values of one group of a desktop-entry style file (desktop files, mimeapps.list).
QHash<QString, QString> desktopGroup(const QString& file, const QString& group)
{
    QHash<QString, QString> values;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return values;
    QTextStream in(&f);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches reading off again, so equal keys of other groups are
            // not mixed in.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The line is split at its first "=", so "Exec=env A=1 prog" keeps "env A=1 prog" as its
        // value. The first of several equal keys wins, and a line without a key is ignored.
        if (eq > 0 && !values.contains(line.left(eq).trimmed()))
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

QStringList applicationFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QString desktopFile(const QString& id)
{
    // The folders come in order of priority with the user's own first, so a user's copy of a
    // desktop file hides the system's.
    for (const QString& dir : applicationFolders()) {
        const QString path = QDir(dir).filePath(id);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// The desktop file of the default application for a file type.
QString defaultApplication(const QString& mime)
{
    // Three sources are tried in turn: the tool's answer, the mimeapps.list files, and a scan of
    // the installed desktop files. An answer that names a desktop file not found on disk does not
    // end the search, so a default left by a removed program falls through to the next source.
    const QString answer = toolOutput(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mime});
    if (!answer.isEmpty()) {
        const QString file = desktopFile(answer.section(QLatin1Char('\n'), 0, 0).trimmed());
        if (!file.isEmpty())
            return file;
    }
    QStringList lists;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists.append(QDir(dir).filePath(QStringLiteral("mimeapps.list")));
    for (const QString& dir : applicationFolders())
        lists.append(QDir(dir).filePath(QStringLiteral("mimeapps.list")));
    for (const QString& list : std::as_const(lists)) {
        const QString ids = desktopGroup(list, QStringLiteral("Default Applications")).value(mime);
        // One type may list several applications, as in "a.desktop;b.desktop;", and the first one
        // installed is taken.
        for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString file = desktopFile(id.trimmed());
            if (!file.isEmpty())
                return file;
        }
    }
    // Nobody chose a default here, so sorting the entries by name keeps the pick the same from run
    // to run.
    for (const QString& dir : applicationFolders()) {
        const QStringList entries = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& entry : entries) {
            const QString file = QDir(dir).filePath(entry);
            const QStringList types = desktopGroup(file, QStringLiteral("Desktop Entry"))
                                          .value(QStringLiteral("MimeType"))
                                          .split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (types.contains(mime))
                return file;
        }
    }
    return QString();
}

// A desktop file's Exec line as program and arguments, without its field codes.
QStringList execCommand(const QString& desktop)
{
    const QString exec = desktopGroup(desktop, QStringLiteral("Desktop Entry")).value(QStringLiteral("Exec"));
    static const QRegularExpression code(QStringLiteral("%[fFuUdDnNickvm]"));
    QStringList command;
    for (QString arg : QProcess::splitCommand(exec)) {
        // An argument that is nothing but a field code is dropped whole; removing just its text
        // would pass an empty argument to the program. "prog --new %U" becomes "prog" and "--new".
        if (code.match(arg).hasMatch() && code.match(arg).capturedLength() == arg.size())
            continue;
        // The escaped percent is parked as a control character while the codes are removed.
        // Otherwise "%%f" would lose its "%f" and end as "%"; this way it becomes "%f".
        arg.replace(QStringLiteral("%%"), QStringLiteral("\x01"));
        arg.remove(code);
        arg.replace(QStringLiteral("\x01"), QStringLiteral("%"));
        command.append(arg);
    }
    return command;
}

} // namespace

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
    // takeFirst needs a list that is not empty, which ShellOpenCommand ensures through its
    // xdg-open fallback.
    const QString program = cmd.takeFirst();
    cmd.append(local);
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
    // The document comes before the extra arguments, so the program sees it directly after its
    // configured options.
    cmd.append(extraArguments);
    return ShellRunAndWait(program, cmd, stepMs, keepAlive, timeoutMs);
}

TShellWaitResult ShellRunAndWait(const QString& program, const QStringList& arguments, int stepMs,
                                 const std::function<void()>& keepAlive, int timeoutMs)
{
    if (program.isEmpty())
        return TShellWaitResult::NotStarted;
    // Allocated on the heap because the object must outlive this call after a timeout: destroying
    // a QProcess kills a program that is still running.
    auto* proc = new QProcess(QCoreApplication::instance());
    proc->setProcessChannelMode(QProcess::ForwardedChannels);
    proc->start(programPath(program), arguments);
    const TShellWaitResult r = waitFor(*proc, stepMs, keepAlive, timeoutMs);
    if (r == TShellWaitResult::TimedOut) {
        // The program goes on running; the process object goes when it ends.
        QObject::connect(proc, &QProcess::finished, proc, &QObject::deleteLater);
    } else {
        // Nothing is running here, either because the program ended or because it did not start,
        // so the object can go at once.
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
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor. A failed open,
    // for instance for lack of write permission, counts as in use.
    const int fd = ::open(QFile::encodeName(local).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB makes the test return at once instead of waiting for the holder. The lock is given
    // back straight away, so the answer holds for the moment of the call and reserves nothing.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
}

QStringList ShellAssociatedCommand(const QString& path)
{
    const QString local = LocalPath(path);
    const QString settings = PlatformSettingsFile();
    const QString extension = QFileInfo(local).suffix();
    // The user's own association outranks the desktop's. Only the last suffix counts: "a.tar.gz"
    // is looked up under "gz".
    if (!extension.isEmpty() && QFileInfo::exists(settings)) {
        const QString line = TIniFile(settings).ReadString(QStringLiteral("Associations"), extension, QString());
        const QStringList command = QProcess::splitCommand(line);
        if (!command.isEmpty())
            return command;
    }
    QString mime = toolOutput(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), local});
    // A type name holds no blanks, so text with one is a message and the type database is asked
    // instead.
    if (mime.isEmpty() || mime.contains(QLatin1Char(' ')))
        mime = QMimeDatabase().mimeTypeForFile(local).name();
    QString desktop = defaultApplication(mime);
    if (desktop.isEmpty()) {
        // Desktop files may list a type under an older or alternative name, so the aliases are
        // tried before giving up.
        for (const QString& alias : QMimeDatabase().mimeTypeForName(mime).aliases()) {
            desktop = defaultApplication(alias);
            if (!desktop.isEmpty())
                break;
        }
    }
    // A desktop file without an Exec line gives an empty list too, which the caller treats like a
    // missing association.
    return desktop.isEmpty() ? QStringList() : execCommand(desktop);
}

TShellExecuteOutcome ShellExecuteFileAndWait(const QString& opened, const QString& parameters, int stepMs,
                                             const std::function<void()>& keepAlive)
{
    TShellExecuteOutcome outcome;
    outcome.OpenedPath = opened;
    QStringList command = ShellAssociatedCommand(opened);
    if (command.isEmpty()) {
        outcome.Message = QStringLiteral("No hay un programa asociado para abrir el documento %1").arg(opened);
        return outcome;
    }
    const QString program = command.takeFirst();
    command.append(opened);
    // The parameters are split with double quotes respected, so a quoted one with blanks stays a
    // single argument.
    command.append(QProcess::splitCommand(parameters));
    // Two clocks are taken before the start: the wall time is compared with the lock file's date,
    // and the monotonic timer measures the grace period unaffected by clock changes.
    const QDateTime launch = QDateTime::currentDateTime();
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    // No limit is passed, so the result is either Finished or NotStarted.
    outcome.Result = ShellRunAndWait(program, command, stepMs, keepAlive);
    // A launcher that kept running until the document closed leaves nothing to wait for.
    if (outcome.Result == TShellWaitResult::Finished && sinceLaunch.elapsed() < kLockAppearsWithinMs)
        waitWhileLocked(opened, program, launch, sinceLaunch, stepMs, keepAlive);
    if (outcome.Result == TShellWaitResult::NotStarted) {
        outcome.Message =
            QStringLiteral("No se pudo iniciar el programa %1 para abrir el documento %2").arg(program, opened);
    }
    return outcome;
}

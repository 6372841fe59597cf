/*
 * Decides whether a program of the office suite is running by walking the numbered folders of
 * /proc. OfficeProcessNames supplies wildcard names, and OfficeProcessAlive compiles them once per
 * call, then drops processes of other users and ended ones before it compares names. Two names are
 * tried for a process, the command name from its stat file and the file name behind its exe link,
 * since either may be the one that matches. No process data is kept between calls, so a caller may
 * poll.
 */
#include "platform/system/OfficeProcesses.h"

#include "platform/system/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel keeps a command name of at most 15 characters.
constexpr int kCommandNameLength = 15;

// A process can end between the listing and this read, so a failed open is an ordinary case: its
// empty text makes commandName answer with an empty name.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.read(4096)) : QString();
}

// A process's command name, empty for one that has ended (a zombie included).
QString commandName(const QString& proc)
{
    // "PID (NAME) STATE ...": the name may hold blanks and parentheses.
    const QString stat = readText(proc + QStringLiteral("/stat"));
    const qsizetype open = stat.indexOf(QLatin1Char('('));
    // The last parenthesis closes the name: in "7 (a) b) S 1" open is 2 and close is 7, which
    // gives the name "a) b" and the state S.
    const qsizetype close = stat.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return QString();
    const QString state = stat.mid(close + 1).trimmed().left(1);
    if (state.isEmpty() || state == QLatin1String("Z") || state == QLatin1String("X"))
        return QString();
    return stat.mid(open + 1, close - open - 1);
}

QString executableName(const QString& proc)
{
    // An unreadable link ends as an empty file name, which matches passes over.
    QString target = QFile::symLinkTarget(proc + QStringLiteral("/exe"));
    // The program file was replaced (an update) while the process runs.
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return QFileInfo(target).fileName();
}

struct Pattern
{
    QRegularExpression full;
    QRegularExpression shortened;  // against a command name cut at its length limit
};

QList<Pattern> patterns(const QStringList& names)
{
    QList<Pattern> list;
    for (const QString& name : names) {
        const auto options = QRegularExpression::UnanchoredWildcardConversion;
        // Both expressions are anchored, so "soffice" does not match "soffice.bin". For
        // "libreoffice-writer" the shortened one is made from "libreoffice-wri".
        list.append({QRegularExpression(QRegularExpression::anchoredPattern(
                         QRegularExpression::wildcardToRegularExpression(name, options))),
                     QRegularExpression(QRegularExpression::anchoredPattern(
                         QRegularExpression::wildcardToRegularExpression(name.left(kCommandNameLength), options)))});
    }
    return list;
}

bool matches(const QList<Pattern>& list, const QString& command, const QString& executable)
{
    for (const Pattern& p : list) {
        if (!command.isEmpty() && p.full.match(command).hasMatch())
            return true;
        // A command below the limit was not cut, so it has to match the full pattern.
        if (command.size() == kCommandNameLength && p.shortened.match(command).hasMatch())
            return true;
        if (!executable.isEmpty() && p.full.match(executable).hasMatch())
            return true;
    }
    return false;
}

bool ownProcess(const QString& proc)
{
    struct stat st;
    // A folder that has vanished fails the stat call and is skipped like one of another user.
    return ::stat(QFile::encodeName(proc).constData(), &st) == 0 && st.st_uid == ::geteuid();
}

} // namespace

QStringList OfficeProcessNames()
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList names = PlatformSetting(QStringLiteral("OfficeProcesses")).split(separators, Qt::SkipEmptyParts);
    if (!names.isEmpty())
        return names;
    return {QStringLiteral("soffice.bin"), QStringLiteral("soffice"), QStringLiteral("oosplash"),
            QStringLiteral("libreoffice*")};
}

bool OfficeProcessAlive(const QStringList& names)
{
    const QDir procs(QStringLiteral("/proc"));
    if (!QFileInfo::exists(QStringLiteral("/proc/self/stat")))
        return true;
    const QList<Pattern> list = patterns(names);
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    for (const QString& pid : procs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!number.match(pid).hasMatch())
            continue;
        const QString proc = procs.filePath(pid);
        if (!ownProcess(proc))
            continue;
        const QString command = commandName(proc);
        // Ended, or ended while being read.
        if (command.isEmpty())
            continue;
        if (matches(list, command, executableName(proc)))
            return true;
    }
    return false;
}

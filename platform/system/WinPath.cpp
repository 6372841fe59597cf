/*
 * Maps Windows paths onto a native folder tree and offers file operations and path splitting that
 * accept either style. LocalPath sorts a path by its beginning and lets resolve clean up its
 * components and match their case against the disk. Drive paths land under the root in a folder
 * named by the letter, and network paths under "unc". The file operations call LocalPath
 * themselves and let its EInOutError through, whereas ShownPath catches it. The Extract and Change
 * functions work on the text alone and never touch the disk.
 */
#include "platform/system/WinPath.h"

#include "platform/system/IniFile.h"
#include "platform/values/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

QString g_rootOverride;

QString envPath(const char* name, const QString& homeRelative)
{
    // A variable that is set but empty counts as unset.
    const QString v = qEnvironmentVariable(name);
    if (!v.isEmpty())
        return v;
    return QDir::homePath() + homeRelative;
}

bool isDelimiter(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Appends the components of 'rest' to 'base', resolving "." and ".." by name and
// matching each one against the disk. 'floor' components of 'base' may not be climbed.
QString resolve(const QString& base, const QStringList& parts, bool guarded, const QString& original)
{
    // A stack of names: ".." removes the last one, and when none is left the outcome depends on
    // the kind of path. "C:\a\..\..\b" throws because it is guarded, "/a/../../b" becomes "/b",
    // and the relative "a/../../b" becomes "../b".
    QStringList kept;
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (base.isEmpty() && (kept.isEmpty() || kept.last() == QLatin1String(".."))) {
                kept.append(p);  // relative path above the current folder
                continue;
            }
            if (kept.isEmpty()) {
                if (guarded)
                    throw EInOutError(QStringLiteral("La ruta \"%1\" sale de la carpeta permitida").arg(original));
                continue;  // "/.." is "/"
            }
            kept.removeLast();
            continue;
        }
        kept.append(p);
    }
    QString out = base;
    for (const QString& p : kept) {
        // Matching goes from left to right, because a component can be looked up only in a parent
        // whose real spelling is already known. An empty start means the current folder.
        const QString name = MatchEntryName(out.isEmpty() ? QStringLiteral(".") : out, p);
        if (out.isEmpty())
            out = name;
        else if (out.endsWith(QLatin1Char('/')))
            out += name;
        else
            out += QLatin1Char('/') + name;
    }
    return out;
}

QStringList splitParts(QStringView s)
{
    QString t = s.toString();
    t.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return t.split(QLatin1Char('/'));
}

QString rootFolder()
{
    QString r = ZumbekRoot();
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

} // namespace

QString MatchEntryName(const QString& dir, const QString& name)
{
    const QString exact = dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
    // An exact match wins without listing the folder, so of "a.txt" and "A.txt" the one asked for
    // is found.
    if (QFileInfo::exists(exact))
        return name;
    QDir d(dir);
    if (!d.exists())
        return name;
    const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    for (const QString& e : entries) {
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    // A name not on disk keeps the caller's spelling, which is what lets new files be created
    // through LocalPath.
    return name;
}

QString PlatformSettingsFile()
{
    // Built from the environment and not from ZumbekRoot, which itself reads a setting from this
    // file.
    return envPath("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/Zumbek/platform.ini");
}

QString PlatformSetting(const QString& key, const QString& defaultValue)
{
    const QString file = PlatformSettingsFile();
    if (!QFileInfo::exists(file))
        return defaultValue;
    return TIniFile(file).ReadString(QStringLiteral("Platform"), key, defaultValue);
}

QString ZumbekRoot()
{
    // The order is the override, the environment variable, the setting, then the default. Relative
    // values of the variable and the setting count from the current folder.
    if (!g_rootOverride.isEmpty())
        return g_rootOverride;
    const QString env = qEnvironmentVariable("ZUMBEK_ROOT");
    if (!env.isEmpty())
        return QDir::cleanPath(QDir(env).absolutePath());
    const QString setting = PlatformSetting(QStringLiteral("Root"));
    if (!setting.isEmpty())
        return QDir::cleanPath(QDir(setting).absolutePath());
    return envPath("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/Zumbek/root");
}

void SetZumbekRoot(const QString& root)
{
    // An empty root removes the override, so the lookup in ZumbekRoot applies again.
    g_rootOverride = root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath());
}

QString LocalPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    // Native absolute path.
    if (path.startsWith(QLatin1Char('/')))
        return resolve(QStringLiteral("/"), splitParts(QStringView(path).mid(1)), false, path);
    // Drive path "C:..." (a path after "C:" without a delimiter counts from the drive's root).
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128) {
        const QString root = rootFolder();
        // "C:\Docs" looks for the folder "c", and takes an existing "C" when there is no "c".
        const QString drive = MatchEntryName(root, path.left(1).toLower());
        return resolve(root + QLatin1Char('/') + drive, splitParts(QStringView(path).mid(2)), true, path);
    }
    // Network path "\\server\share\...".
    if (path.size() >= 2 && isDelimiter(path.at(0)) && isDelimiter(path.at(1))) {
        // Paths starting with "/" were answered above, so "//server/share" is native and does not
        // arrive here.
        const QStringList parts = splitParts(QStringView(path).mid(2));
        QStringList head;
        QStringList rest;
        for (const QString& p : parts) {
            if (head.size() < 2 && !p.isEmpty())
                head.append(p);
            else if (head.size() >= 2)
                rest.append(p);
        }
        // Dots are refused in the server and share names, since resolve would act on them:
        // "\\..\c" would cancel "unc" and end in the folder of drive C.
        if (head.size() < 2 || head.contains(QLatin1String("..")) || head.contains(QLatin1String(".")))
            throw EInOutError(QStringLiteral("La ruta de red \"%1\" no es válida").arg(path));
        const QString root = rootFolder();
        QString base = resolve(root, {QStringLiteral("unc"), head.at(0), head.at(1)}, true, path);
        // The share is the base here, so a ".." in the rest cannot climb out of it.
        return resolve(base, rest, true, path);
    }
    // "\dir\file": the root of the current drive.
    if (path.startsWith(QLatin1Char('\\')))
        return LocalPath(QStringLiteral("C:") + path);
    // Relative path.
    return resolve(QString(), splitParts(path), false, path);
}

QString ShownPath(const QString& path)
{
    QString local;
    try {
        local = LocalPath(path);
    } catch (const std::exception&) {
        // A path that LocalPath rejects is still returned, with its slashes turned.
        local = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return QDir::toNativeSeparators(local);
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(LocalPath(path));
    return fi.exists() && !fi.isDir();
}

bool DirectoryExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(LocalPath(path)).isDir();
}

bool ForceDirectories(const QString& path)
{
    // A lone delimiter counts as empty too, since removing it leaves nothing.
    if (ExcludeTrailingPathDelimiter(path).isEmpty())
        throw EInOutError(QStringLiteral("No se puede crear la carpeta: la ruta está vacía"));
    return QDir().mkpath(LocalPath(path));
}

bool CreateDir(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString local = LocalPath(path);
    if (QFileInfo::exists(local))
        return false;
    // Makes one level and fails when the parent is missing, unlike ForceDirectories.
    return QDir().mkdir(local);
}

bool RemoveDir(const QString& path)
{
    return !path.isEmpty() && QDir().rmdir(LocalPath(path));
}

bool DeleteFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString local = LocalPath(path);
    // Folders are refused here; RemoveDir handles them, and only when they are empty.
    if (QFileInfo(local).isDir())
        return false;
    return QFile::remove(local);
}

bool RenameFile(const QString& oldPath, const QString& newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty())
        return false;
    // QFile::rename does not overwrite, so an existing target gives false.
    return QFile::rename(LocalPath(oldPath), LocalPath(newPath));
}

bool CopyFile(const QString& source, const QString& dest, bool failIfExists)
{
    if (source.isEmpty() || dest.isEmpty())
        return false;
    const QString from = LocalPath(source);
    const QString to = LocalPath(dest);
    const QFileInfo src(from);
    if (!src.exists() || src.isDir())
        return false;
    const QFileInfo dst(to);
    if (dst.isDir())
        return false;
    if (dst.exists()) {
        if (failIfExists)
            return false;
        // Two spellings or a link can lead to the same file, which then already holds the wanted
        // content.
        if (src.canonicalFilePath() == dst.canonicalFilePath())
            return true;
        // Copy beside the target first so that a failed copy keeps the old file.
        const QString tmp = to + QStringLiteral(".zbcopy");
        // QFile::copy refuses an existing target, so a leftover of an earlier copy must go first.
        QFile::remove(tmp);
        if (!QFile::copy(from, tmp))
            return false;
        QFile::remove(to);
        if (!QFile::rename(tmp, to)) {
            QFile::remove(tmp);
            return false;
        }
        return true;
    }
    return QFile::copy(from, to);
}

namespace {
// The colon counts as a delimiter as well, so "C:a.txt" splits into "C:" and "a.txt". The -1 for
// none suits the callers, whose +1 then yields an empty path and the whole name.
qsizetype lastDelimiter(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (isDelimiter(c) || c == QLatin1Char(':'))
            return i;
    }
    return -1;
}
} // namespace

QString ExtractFilePath(const QString& path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString ExtractFileDir(const QString& path)
{
    QString dir = ExtractFilePath(path);
    // Keep "C:\" and "\" whole, as the platform does.
    if (dir.size() > 1 && isDelimiter(dir.back()) && dir.at(dir.size() - 2) != QLatin1Char(':')
        && !isDelimiter(dir.at(dir.size() - 2)))
        dir.chop(1);
    return dir;
}

QString ExtractFileName(const QString& path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString ExtractFileExt(const QString& path)
{
    const qsizetype delim = lastDelimiter(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last delimiter belongs to a folder: "C:\a.b\c" has no extension. The result
    // includes the dot.
    if (dot > delim)
        return path.mid(dot);
    return QString();
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype delim = lastDelimiter(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The new extension must bring its own dot, and an empty one strips the old: "a.txt" becomes
    // "a".
    if (dot > delim)
        return path.left(dot) + ext;
    return path + ext;
}

QString IncludeTrailingPathDelimiter(const QString& path)
{
    if (!path.isEmpty() && isDelimiter(path.back()))
        return path;
    // A backslash is added even to a native path; LocalPath reads "/tmp\" as "/tmp".
    return path + QLatin1Char('\\');
}

QString ExcludeTrailingPathDelimiter(const QString& path)
{
    // Takes off a single delimiter, so "\" becomes empty and "C:\" becomes "C:".
    if (!path.isEmpty() && isDelimiter(path.back()))
        return path.left(path.size() - 1);
    return path;
}

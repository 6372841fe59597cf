/*
 * Answers folder numbers with paths, from a table of overrides first and from the platform's
 * standard locations otherwise. Both sources go through the same trimming and optional creation,
 * so an override behaves like a real folder.
 */
#include "platform/system/ShellFolders.h"

#include "platform/system/WinPath.h"

#include <QDir>
#include <QMap>
#include <QStandardPaths>

namespace {

QMap<int, QString>& overrides()
{
    // A local static is built at the first call, so it is ready even for code that runs during
    // start-up.
    static QMap<int, QString> m;
    return m;
}

QString withoutTrailingSeparator(QString p)
{
    // Stopping at one character keeps the root "/" from becoming empty.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

} // namespace

QString SpecialFolderPath(int folder, bool canCreate)
{
    QString path;
    const auto it = overrides().constFind(folder);
    if (it != overrides().constEnd()) {
        path = it.value();
    } else {
        switch (folder) {
        case CSIDL_LOCAL_APPDATA:
            path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            break;
        case CSIDL_PERSONAL:
            path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            break;
        case CSIDL_COMMON_DOCUMENTS:
            path = LocalPath(QStringLiteral("C:\\Users\\Public\\Documents"));
            break;
        default:
            return QString();
        }
    }
    path = withoutTrailingSeparator(path);
    // The path is returned whether or not the folder could be made.
    if (canCreate && !path.isEmpty())
        QDir().mkpath(LocalPath(path));
    return path;
}

void SetSpecialFolderOverride(int folder, const QString& path)
{
    if (path.isEmpty())
        overrides().remove(folder);
    else
        overrides().insert(folder, path);
}

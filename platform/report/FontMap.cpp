/*
 * Translates the font family a template names into the family to print with, through one hash
 * keyed by lower-case name. The constructor seeds the hash, load() lays ini entries over the seeds
 * and map() reads the result, so loading must come before the lookups it should affect.
 */
#include "platform/report/FontMap.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace report {

FontMap::FontMap()
{
    set(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    set(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"));
}

QString FontMap::settingsPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Zumbek/platform.ini");
}

FontMap FontMap::fromSettings()
{
    FontMap map;
    map.load(settingsPath());
    return map;
}

void FontMap::load(const QString& iniPath)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inSection = line.compare(u"[FontMap]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf(u'=');
        // Only the first '=' splits the line. No '=' gives -1 and an empty name gives 0, so both
        // are skipped.
        if (inSection && eq > 0)
            set(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
}

void FontMap::set(const QString& family, const QString& installed)
{
    // insert() replaces an equal key, so "arial" in the ini overrides the built-in "Arial".
    m_map.insert(family.toLower(), installed);
}

QString FontMap::map(const QString& family) const
{
    return m_map.value(family.toLower(), family);
}

}  // namespace report

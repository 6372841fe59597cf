#pragma once

#include <QHash>
#include <QString>

namespace report {

// Font families the templates name and the installed families that print them. Arial and
// Arial Narrow map to their metric-compatible Liberation families unless the setting says
// otherwise: section [FontMap] of $XDG_CONFIG_HOME/Zumbek/platform.ini, lines "Family=Installed".
class FontMap
{
public:
    FontMap();  // the built-in mapping only
    static FontMap fromSettings();
    static QString settingsPath();
    // Reads the [FontMap] section of an ini file over the current mapping; a missing file is no error.
    void load(const QString& iniPath);

    void set(const QString& family, const QString& installed);
    QString map(const QString& family) const;  // unmapped families pass through

private:
    QHash<QString, QString> m_map;  // lower-case family -> installed family
};

}  // namespace report

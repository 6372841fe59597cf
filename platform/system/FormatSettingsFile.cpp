#include "platform/system/FormatSettingsFile.h"

#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/values/FormatSettings.h"

void LoadFormatSettings(const QString& localIniPath)
{
    if (!FileExists(localIniPath))
        return;
    const TIniFile ini(localIniPath);
    const QString section = QStringLiteral("FormatSettings");
    TFormatSettings& fs = FormatSettings();
    auto text = [&](const char* key, QString& target) {
        target = ini.ReadString(section, QLatin1String(key), target);
    };
    auto character = [&](const char* key, QChar& target) {
        const QString v = ini.ReadString(section, QLatin1String(key), QString());
        if (!v.isEmpty())
            target = v.at(0);
    };
    auto names = [&](const char* key, QStringList& target, int count) {
        const QStringList parts = ini.ReadString(section, QLatin1String(key), QString()).split(u',');
        if (parts.size() != count)
            return;
        target.clear();
        for (const QString& p : parts)
            target << p.trimmed();
    };
    character("DateSeparator", fs.DateSeparator);
    character("TimeSeparator", fs.TimeSeparator);
    text("ShortDateFormat", fs.ShortDateFormat);
    text("LongDateFormat", fs.LongDateFormat);
    text("ShortTimeFormat", fs.ShortTimeFormat);
    text("LongTimeFormat", fs.LongTimeFormat);
    text("TimeAMString", fs.TimeAMString);
    text("TimePMString", fs.TimePMString);
    character("DecimalSeparator", fs.DecimalSeparator);
    character("ThousandSeparator", fs.ThousandSeparator);
    text("CurrencyString", fs.CurrencyString);
    const int decimals = ini.ReadInteger(section, QStringLiteral("CurrencyDecimals"), fs.CurrencyDecimals);
    if (decimals >= 0 && decimals <= 4)
        fs.CurrencyDecimals = uint8_t(decimals);
    names("ShortMonthNames", fs.ShortMonthNames, 12);
    names("LongMonthNames", fs.LongMonthNames, 12);
    names("ShortDayNames", fs.ShortDayNames, 7);
    names("LongDayNames", fs.LongDayNames, 7);
}

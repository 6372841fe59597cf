// The settings; numbers are in FormatSettingsNumbers.cpp, dates in FormatSettingsDates.cpp.
#include "platform/values/FormatSettings.h"

// Each name list must keep its full length and order, because FormatDateTime picks names by
// position only.
TFormatSettings::TFormatSettings()
{
    LongMonthNames = {QStringLiteral("enero"), QStringLiteral("febrero"), QStringLiteral("marzo"),
                      QStringLiteral("abril"), QStringLiteral("mayo"), QStringLiteral("junio"),
                      QStringLiteral("julio"), QStringLiteral("agosto"), QStringLiteral("septiembre"),
                      QStringLiteral("octubre"), QStringLiteral("noviembre"), QStringLiteral("diciembre")};
    ShortMonthNames = {QStringLiteral("ene"), QStringLiteral("feb"), QStringLiteral("mar"),
                       QStringLiteral("abr"), QStringLiteral("may"), QStringLiteral("jun"),
                       QStringLiteral("jul"), QStringLiteral("ago"), QStringLiteral("sep"),
                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dic")};
    // Sunday comes first to match DayOfWeek, whose result 1 to 7 is lowered by one to index these
    // lists.
    LongDayNames = {QStringLiteral("domingo"), QStringLiteral("lunes"), QStringLiteral("martes"),
                    QStringLiteral("miércoles"), QStringLiteral("jueves"), QStringLiteral("viernes"),
                    QStringLiteral("sábado")};
    ShortDayNames = {QStringLiteral("dom"), QStringLiteral("lun"), QStringLiteral("mar"),
                     QStringLiteral("mié"), QStringLiteral("jue"), QStringLiteral("vie"),
                     QStringLiteral("sáb")};
}

// The object is built on the first call and then shared. Changing it through the reference affects
// every later conversion that leaves its fs argument out.
TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

// Builds a fresh object, so it does not carry changes made through FormatSettings().
TFormatSettings DefaultFormatSettings()
{
    return TFormatSettings();
}

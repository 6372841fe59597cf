#pragma once

#include "platform/values/DateTime.h"
#include "platform/values/Variant.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>

// Regional settings used by the text/number/date conversions below.
// Defaults are those of a Spanish (Colombia) office.
struct TFormatSettings
{
    QChar DateSeparator{u'/'};
    QChar TimeSeparator{u':'};
    QString ShortDateFormat{QStringLiteral("dd/mm/yyyy")};
    QString LongDateFormat{QStringLiteral("dddd, d' de 'mmmm' de 'yyyy")};
    QString ShortTimeFormat{QStringLiteral("hh:nn")};
    QString LongTimeFormat{QStringLiteral("hh:nn:ss")};
    QString TimeAMString{QStringLiteral("a.m.")};
    QString TimePMString{QStringLiteral("p.m.")};
    QChar DecimalSeparator{u','};
    QChar ThousandSeparator{u'.'};
    QString CurrencyString{QStringLiteral("$")};
    uint8_t CurrencyDecimals = 2;
    // Index 0 = January / Sunday.
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames;
    QStringList LongDayNames;

    TFormatSettings();  // fills the Spanish names
};

// The process-wide settings (starts as DefaultFormatSettings()).
TFormatSettings& FormatSettings();
TFormatSettings DefaultFormatSettings();
// LoadFormatSettings (platform/system/FormatSettingsFile.h) reads them from a settings file.

// Dates. Conversion failures raise EConvertError("'<text>' is not a valid date") and the like.
TDateTime StrToDate(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const QString& text, TDateTime& out, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateDef(const QString& text, TDateTime def, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(const QString& text, TDateTime& out, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(const QString& text, TDateTime& out, const TFormatSettings& fs = FormatSettings());
QString DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
// Letters: d dd ddd dddd ddddd(short date) dddddd(long date) m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt c am/pm a/p ampm; '/' and ':' take the separators;
// '...' and "..." are literals; m right after h/hh is minutes.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs = FormatSettings());

// Numbers.
// Mask sections "positive;negative;zero" with 0 # . , E+ E- e+ e-, quoted literals and plain
// literal characters; rounding half away from zero on the decimal digits.
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs = FormatSettings());
// General form with up to 15 significant digits.
QString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
double StrToFloat(const QString& text, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const QString& text, double& out, const TFormatSettings& fs = FormatSettings());
double StrToFloatDef(const QString& text, double def, const TFormatSettings& fs = FormatSettings());
int StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int& out);
int StrToIntDef(const QString& text, int def);
int64_t StrToInt64(const QString& text);
bool TryStrToInt64(const QString& text, int64_t& out);
QString IntToStr(int64_t value);

// Fixed-point text of |value| rounded half away from zero on its 15 significant digits, with
// '.' as the point and a leading '-' for negatives that do not round to zero ("1.01" for 1.005, 2).
QString RoundToDecimalText(double value, int decimals);

// Money: CurrToStr is the general form (up to four decimals); FormatCurr takes a FormatFloat mask.
QString CurrToStr(double value, const TFormatSettings& fs = FormatSettings());
QString CurrToStr(Currency value, const TFormatSettings& fs = FormatSettings());
QString FormatCurr(const QString& format, double value, const TFormatSettings& fs = FormatSettings());
QString FormatCurr(const QString& format, Currency value, const TFormatSettings& fs = FormatSettings());

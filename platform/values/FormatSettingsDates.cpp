// Dates and times as text, FormatSettings.h.
#include "platform/values/FormatSettings.h"

#include "platform/values/FormatSettingsInternal.h"

#include <QDate>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Dates and times

using formatsettings::notValid;

namespace {

int currentYear()
{
    return QDate::currentDate().year();
}

// Order of day, month and year in a date format, e.g. "DMY".
QString dateOrder(const QString& format)
{
    // Collects the first D, M and Y met outside quotes, so "mm/dd/yyyy" gives "MDY" and the d of a
    // quoted ' de ' is not counted.
    QString order;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        const QChar u = c.toUpper();
        if ((u == u'D' || u == u'M' || u == u'Y') && !order.contains(u))
            order += u;
    }
    // A format lacking one of the three letters falls back to day first; scanDate indexes the
    // result and needs exactly three letters.
    if (order.size() != 3)
        order = QStringLiteral("DMY");
    return order;
}

// Reads at most maxDigits ASCII digits and leaves pos on the first character not taken, so "12345"
// yields 1234 with the 5 still to come. The digit count goes back to the caller because scanDate
// treats "24" and "0024" as different years.
bool scanNumber(const QString& s, int& pos, int& value, int& digits, int maxDigits = 4)
{
    digits = 0;
    value = 0;
    while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9' && digits < maxDigits) {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++digits;
        ++pos;
    }
    return digits > 0;
}

void skipSpaces(const QString& s, int& pos)
{
    while (pos < s.size() && s[pos] == u' ')
        ++pos;
}

// Reads two or three numbers parted by the date separator and leaves pos after the last one; what
// follows is for the caller to judge. A separator must be followed by a number, so "12/05/" fails.
bool scanDate(const QString& s, int& pos, TDateTime& out, const TFormatSettings& fs)
{
    int values[3] = {0, 0, 0};
    int digitsOf[3] = {0, 0, 0};
    int count = 0;
    skipSpaces(s, pos);
    for (; count < 3; ++count) {
        if (count > 0) {
            if (pos < s.size() && s[pos] == fs.DateSeparator)
                ++pos;
            else
                break;
            skipSpaces(s, pos);
        }
        if (!scanNumber(s, pos, values[count], digitsOf[count]))
            return false;
    }
    // A single number is not a date; this is how "10:30" falls through to the time reading in
    // TryStrToDateTime.
    if (count < 2)
        return false;
    const QString order = dateOrder(fs.ShortDateFormat);
    int y = 0, m = 0, d = 0, yDigits = 0;
    if (count == 3) {
        for (int i = 0; i < 3; ++i) {
            if (order[i] == u'D') d = values[i];
            else if (order[i] == u'M') m = values[i];
            else { y = values[i]; yDigits = digitsOf[i]; }
        }
    } else {
        // Two numbers: day and month in the order of the format, current year.
        const QString dm = QString(order).remove(u'Y');
        // With the year removed, the order is "DM" or "MD", and its first letter tells which
        // number is the day.
        d = dm[0] == u'D' ? values[0] : values[1];
        m = dm[0] == u'D' ? values[1] : values[0];
        y = currentYear();
        yDigits = 4;
    }
    // Years of one or two digits land in the hundred years that start 50 years before the current
    // one. In 2024 the base is 1974: 80 becomes 1980, while 24 becomes 1924, lies under the base
    // and moves to 2024. Three or four digits are taken literally.
    if (yDigits <= 2) {
        const int base = currentYear() - 50;
        y += base / 100 * 100;
        if (y < base)
            y += 100;
    }
    // The scanner yields at most four digits per number, so the casts below cannot wrap; a day
    // beyond the month's end is refused by TryEncodeDate.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    return TryEncodeDate(uint16_t(y), uint16_t(m), uint16_t(d), out);
}

// The mark must be the whole rest of the text, in either letter case, and which becomes 1 for am
// and 2 for pm. The fixed English forms work beside the ones in the settings, and an empty setting
// is skipped so that it cannot match an empty rest.
bool matchAmPm(const QString& s, int& pos, const TFormatSettings& fs, int& which)
{
    const QString rest = s.mid(pos);
    const QStringList pm = {fs.TimePMString, QStringLiteral("PM"), QStringLiteral("P.M."), QStringLiteral("P. M.")};
    const QStringList am = {fs.TimeAMString, QStringLiteral("AM"), QStringLiteral("A.M."), QStringLiteral("A. M.")};
    for (const QString& p : pm)
        if (!p.isEmpty() && rest.compare(p, Qt::CaseInsensitive) == 0) {
            which = 2;
            pos = int(s.size());
            return true;
        }
    for (const QString& a : am)
        if (!a.isEmpty() && rest.compare(a, Qt::CaseInsensitive) == 0) {
            which = 1;
            pos = int(s.size());
            return true;
        }
    return false;
}

// Accepts hours with minutes, optional seconds and fraction and an optional am/pm mark, or an hour
// alone with a mark. On success pos stands at the end of the text, since anything left over must
// match the mark.
bool scanTime(const QString& s, int& pos, TDateTime& out, const TFormatSettings& fs)
{
    int h = 0, m = 0, sec = 0, ms = 0, digits = 0;
    skipSpaces(s, pos);
    if (!scanNumber(s, pos, h, digits, 2))
        return false;
    if (pos < s.size() && s[pos] == fs.TimeSeparator) {
        ++pos;
        if (!scanNumber(s, pos, m, digits, 2))
            return false;
        if (pos < s.size() && s[pos] == fs.TimeSeparator) {
            ++pos;
            if (!scanNumber(s, pos, sec, digits, 2))
                return false;
            if (pos < s.size() && (s[pos] == u'.' || s[pos] == fs.DecimalSeparator)) {
                ++pos;
                if (!scanNumber(s, pos, ms, digits, 3))
                    return false;
                // The digits are decimals of a second, so they are scaled to three places: ".5"
                // reads 5 and becomes 500 ms, ".05" becomes 50 ms.
                while (digits++ < 3)
                    ms *= 10;
            }
        }
    } else {
        // An hour alone needs an am/pm mark.
        skipSpaces(s, pos);
        int which = 0;
        if (!matchAmPm(s, pos, fs, which))
            return false;
        // The twelve-hour clock has no 0 or 13, so "13 pm" fails.
        if (h < 1 || h > 12)
            return false;
        // The remainder turns 12 into 0 first: 12 am is 0, 12 pm is 12 and 7 pm is 19.
        h = (h % 12) + (which == 2 ? 12 : 0);
        return TryEncodeTime(uint16_t(h), 0, 0, 0, out);
    }
    skipSpaces(s, pos);
    if (pos < s.size()) {
        int which = 0;
        if (!matchAmPm(s, pos, fs, which))
            return false;
        if (h < 1 || h > 12)
            return false;
        h = (h % 12) + (which == 2 ? 12 : 0);
    }
    // Without a mark the hour counts on the 24-hour clock, and TryEncodeTime refuses 24 and above.
    return TryEncodeTime(uint16_t(h), uint16_t(m), uint16_t(sec), uint16_t(ms), out);
}

TDateTime combine(TDateTime date, TDateTime time)
{
    // For a serial below zero the time must lead away from zero, as DecodeTime takes the absolute
    // fraction: day -2 at 06:00 is -2.25.
    return date < 0 ? date - time : date + time;
}

}  // namespace

bool TryStrToDate(const QString& text, TDateTime& out, const TFormatSettings& fs)
{
    const QString s = text.trimmed();
    int pos = 0;
    // The scan fills a local value because text after a good date can still make the call fail,
    // and out must then stay as it was.
    TDateTime v = 0;
    if (!scanDate(s, pos, v, fs))
        return false;
    skipSpaces(s, pos);
    if (pos != s.size())
        return false;
    out = v;
    return true;
}

TDateTime StrToDate(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDate(text, v, fs))
        notValid(text, "date");
    return v;
}

TDateTime StrToDateDef(const QString& text, TDateTime def, const TFormatSettings& fs)
{
    TDateTime v = 0;
    return TryStrToDate(text, v, fs) ? v : def;
}

bool TryStrToTime(const QString& text, TDateTime& out, const TFormatSettings& fs)
{
    const QString s = text.trimmed();
    int pos = 0;
    TDateTime v = 0;
    // No skipping of spaces is needed here, as scanTime has already done it.
    if (!scanTime(s, pos, v, fs) || pos != s.size())
        return false;
    out = v;
    return true;
}

TDateTime StrToTime(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToTime(text, v, fs))
        notValid(text, "time");
    return v;
}

bool TryStrToDateTime(const QString& text, TDateTime& out, const TFormatSettings& fs)
{
    const QString s = text.trimmed();
    int pos = 0;
    TDateTime date = 0;
    // The date is tried first. Once one is read, the rest must be a time, and a bad rest fails the
    // call without trying the whole text as a time. "05/03 14:30" works too and takes the current
    // year.
    if (scanDate(s, pos, date, fs)) {
        skipSpaces(s, pos);
        if (pos == s.size()) {
            out = date;
            return true;
        }
        TDateTime time = 0;
        const QString rest = s.mid(pos);
        int tpos = 0;
        if (!scanTime(rest, tpos, time, fs) || tpos != rest.size())
            return false;
        out = combine(date, time);
        return true;
    }
    // Text that does not start with a date may still be a time alone, which gives a serial between
    // 0 and 1.
    return TryStrToTime(s, out, fs);
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, fs))
        notValid(text, "date and time");
    return v;
}

namespace {

void appendFormatted(QString& out, const QString& format, TDateTime value, const TFormatSettings& fs,
                     int depth);

QString pad(int v, int width)
{
    // Pads but never cuts: a four-digit year at width 2 would come out whole, so the caller
    // reduces it to year % 100 first.
    return QString::number(v).rightJustified(width, u'0');
}

bool startsWithCI(const QString& s, int pos, const char* what)
{
    // Near the end of the text the slice is shorter than what and so does not match.
    return s.mid(pos, int(qstrlen(what))).compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

// An am/pm specifier further on in the format switches hours to 12-hour clock.
bool hasAmPmAfter(const QString& f, int pos)
{
    // Quoted text is skipped, and only the part from pos on is searched, so a mark standing before
    // the hour does not change it.
    QChar quote;
    for (int i = pos; i < f.size(); ++i) {
        const QChar c = f[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c == u'a' || c == u'A') {
            if (startsWithCI(f, i, "am/pm") || startsWithCI(f, i, "a/p") || startsWithCI(f, i, "ampm"))
                return true;
        }
    }
    return false;
}

void appendFormatted(QString& out, const QString& f, TDateTime value, const TFormatSettings& fs, int depth)
{
    // Date and time formats from the settings are expanded by recursion. The limit ends it when
    // such a format refers to itself, for instance a ShortDateFormat containing "ddddd" or "c".
    if (depth > 2)
        return;
    uint16_t year, month, day, hour, minute, second, msec;
    DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    // Turns 1 to 7 into the 0-based index of the day name lists.
    const int dow = DayOfWeek(value) - 1;
    QChar lastToken = u' ';
    const int n = int(f.size());
    int i = 0;
    // Counts how often the letter c repeats from i on, in either case, without moving i.
    auto runOf = [&](QChar c) {
        int j = i;
        while (j < n && f[j].toUpper() == c)
            ++j;
        return j - i;
    };
    while (i < n) {
        const QChar c = f[i];
        QChar token = c.toUpper();
        if (token >= u'A' && token <= u'Z') {
            // Only letters update lastToken, so the colon in "hh:mm" does not hide the hour and mm
            // means minutes; in "hh:mm dd/mm" the second mm follows a D and is the month.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        if (c == u'\'' || c == u'"') {
            // The text between the quotes is copied without them; if the closing quote is absent,
            // the rest of the format is literal.
            int j = i + 1;
            while (j < n && f[j] != c)
                ++j;
            out += f.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        switch (token.unicode()) {
        case u'Y': {
            const int k = runOf(u'Y');
            out += k <= 2 ? pad(year % 100, 2) : pad(year, 4);
            i += k;
            break;
        }
        case u'M':
        case u'N': {
            const bool minutes = token == u'N';
            // Minutes may be written with m, so the run is counted for the letter that really
            // stands in the format.
            const int k = f[i].toUpper() == u'N' ? runOf(u'N') : runOf(u'M');
            if (minutes) {
                out += k >= 2 ? pad(minute, 2) : QString::number(minute);
                i += std::min(k, 2);
            } else {
                // An undecodable date has month 0, and value() gives an empty string for the index
                // -1 instead of failing.
                if (k == 1) out += QString::number(month);
                else if (k == 2) out += pad(month, 2);
                else if (k == 3) out += fs.ShortMonthNames.value(month - 1);
                else out += fs.LongMonthNames.value(month - 1);
                // At most four letters are used up; a fifth m starts a new specifier and adds the
                // month number after the long name.
                i += std::min(k, 4);
            }
            break;
        }
        case u'D': {
            const int k = runOf(u'D');
            if (k == 1) out += QString::number(day);
            else if (k == 2) out += pad(day, 2);
            else if (k == 3) out += fs.ShortDayNames.value(dow);
            else if (k == 4) out += fs.LongDayNames.value(dow);
            else if (k == 5) appendFormatted(out, fs.ShortDateFormat, value, fs, depth + 1);
            else appendFormatted(out, fs.LongDateFormat, value, fs, depth + 1);
            i += std::min(k, 6);
            break;
        }
        case u'H': {
            const int k = runOf(u'H');
            int h = hour;
            // On the 12-hour clock 15 becomes 3, and both 0 and 12 show as 12.
            if (hasAmPmAfter(f, i + k)) {
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += k >= 2 ? pad(h, 2) : QString::number(h);
            i += std::min(k, 2);
            break;
        }
        case u'S': {
            const int k = runOf(u'S');
            out += k >= 2 ? pad(second, 2) : QString::number(second);
            i += std::min(k, 2);
            break;
        }
        case u'Z': {
            const int k = runOf(u'Z');
            // Only three letters pad: 7 ms is "007" with zzz but "7" with z or zz.
            out += k >= 3 ? pad(msec, 3) : QString::number(msec);
            i += std::min(k, 3);
            break;
        }
        case u'T': {
            const int k = runOf(u'T');
            appendFormatted(out, k >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, value, fs, depth + 1);
            i += std::min(k, 2);
            break;
        }
        case u'C': {
            appendFormatted(out, fs.ShortDateFormat, value, fs, depth + 1);
            // Midnight counts as no time of day, so "c" prints the date alone.
            if (TimeOf(value) != 0.0) {
                out += u' ';
                appendFormatted(out, fs.LongTimeFormat, value, fs, depth + 1);
            }
            ++i;
            break;
        }
        case u'A': {
            const bool pm = hour >= 12;
            if (startsWithCI(f, i, "am/pm")) {
                // The letters are copied from the format, which keeps their case: "AM/PM" gives
                // "PM" and "am/pm" gives "pm". Only "ampm" takes the strings of the settings.
                const QString part = f.mid(i, 5);
                out += pm ? part.mid(3, 2) : part.left(2);
                i += 5;
            } else if (startsWithCI(f, i, "a/p")) {
                const QString part = f.mid(i, 3);
                out += pm ? part.mid(2, 1) : part.left(1);
                i += 3;
            } else if (startsWithCI(f, i, "ampm")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        }
        case u'/':
            out += fs.DateSeparator;
            ++i;
            break;
        case u':':
            out += fs.TimeSeparator;
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
    }
}

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    QString out;
    // An empty format stands for "c", the short date followed by the time.
    appendFormatted(out, format.isEmpty() ? QStringLiteral("c") : format, value, fs, 0);
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

/*
 * Converts between calendar fields, Qt dates and a serial day count held in a double. Reading goes
 * through splitSerial, which parts a serial into whole days and milliseconds of the day; writing
 * encodes date and time separately and joins them with combine. Below zero the days count
 * downwards while the fraction still runs forwards through the day, so the two parts must not
 * simply be added. DecodeDate leaves the year at 0 for a serial without a calendar date, and
 * IncMonth and the Qt bridges test for that.
 */
#include "platform/values/DateTime.h"

#include "platform/values/Exception.h"

#include <QString>
#include <QTime>

#include <cmath>

namespace {

constexpr qint64 kJulianDayOfZero = 2415019;  // 1899-12-30
constexpr qint64 kMSecsPerDayInt = 86400000;
constexpr double kMinSerial = -693593.0;       // 0001-01-01
constexpr double kMaxSerial = 2958466.0;       // 10000-01-01 (exclusive)

// Splits a serial into whole days and milliseconds of the day. For negative serials the
// fraction's absolute value is the time of day.
void splitSerial(TDateTime value, qint64& days, qint64& msecs)
{
    const double whole = std::trunc(value);
    days = static_cast<qint64>(whole);
    msecs = std::llround(std::fabs(value - whole) * kMSecsPerDay);
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which becomes day 2 at 00:00,
    // so msecs stays below one day.
    if (msecs >= kMSecsPerDayInt) {
        msecs -= kMSecsPerDayInt;
        days += (value < 0) ? -1 : 1;
    }
}

TDateTime combine(TDateTime date, TDateTime time)
{
    // Day -2 with 0.25 gives -2.25, which splitSerial reads back as day -2 at 06:00; a plain sum
    // would give -1.75, day -1 at 18:00.
    return date < 0 ? date - time : date + time;
}

[[noreturn]] void invalidDate()
{
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
}

[[noreturn]] void invalidTime()
{
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
}

}  // namespace

bool IsLeapYear(uint16_t year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

uint16_t DaysInAMonth(uint16_t year, uint16_t month)
{
    static const uint16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1 to 12 has 0 days, which also keeps the table index in range.
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return kDays[month - 1];
}

bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& out)
{
    // The month is tested before DaysInAMonth is asked, and out keeps its old value on failure.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    const QDate date(year, month, day);
    out = static_cast<double>(date.toJulianDay() - kJulianDayOfZero);
    return true;
}

bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& out)
{
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000)
        return false;
    // Noon gives 43200000 ms, hence 0.5; the largest time, 23:59:59.999, stays below 1 and cannot
    // spill into the date.
    const qint64 total = ((qint64(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    out = static_cast<double>(total) / kMSecsPerDay;
    return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        invalidDate();
    return result;
}

TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        invalidTime();
    return result;
}

TDateTime EncodeDateTime(uint16_t year, uint16_t month, uint16_t day,
                         uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec)
{
    return combine(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

void DecodeDate(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day)
{
    // Zeros come first because callers such as YearOf pass uninitialised variables and rely on
    // them after an early return.
    year = month = day = 0;
    // The lower limit lies a day under kMinSerial because -693593.25 is still 0001-01-01, at
    // 06:00. Testing for a finite value must precede the cast to an integer in splitSerial.
    if (!std::isfinite(value) || value <= kMinSerial - 1 || value >= kMaxSerial)
        return;
    qint64 days = 0, msecs = 0;
    splitSerial(value, days, msecs);
    const QDate date = QDate::fromJulianDay(days + kJulianDayOfZero);
    // A serial a hair under kMaxSerial can be rounded up to 10000-01-01 by splitSerial, so the
    // year is tested again here.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return;
    year = static_cast<uint16_t>(date.year());
    month = static_cast<uint16_t>(date.month());
    day = static_cast<uint16_t>(date.day());
}

void DecodeTime(TDateTime value, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec)
{
    hour = min = sec = msec = 0;
    if (!std::isfinite(value))
        return;
    qint64 days = 0, msecs = 0;
    splitSerial(value, days, msecs);
    hour = static_cast<uint16_t>(msecs / 3600000);
    min = static_cast<uint16_t>((msecs / 60000) % 60);
    sec = static_cast<uint16_t>((msecs / 1000) % 60);
    msec = static_cast<uint16_t>(msecs % 1000);
}

void DecodeDateTime(TDateTime value, uint16_t& year, uint16_t& month, uint16_t& day,
                    uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

uint16_t YearOf(TDateTime value)
{
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

uint16_t MonthOf(TDateTime value)
{
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

uint16_t DayOf(TDateTime value)
{
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

int DayOfWeek(TDateTime value)
{
    qint64 days = 0, msecs = 0;
    splitSerial(value, days, msecs);
    // 1899-12-30 was a Saturday (7).
    qint64 r = (days + 6) % 7;
    // The remainder keeps the sign of the dividend: day -10 gives -4, then 3, and the result 4, a
    // Wednesday.
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

TDateTime DateOf(TDateTime value)
{
    qint64 days = 0, msecs = 0;
    splitSerial(value, days, msecs);
    return static_cast<double>(days);
}

TDateTime TimeOf(TDateTime value)
{
    qint64 days = 0, msecs = 0;
    splitSerial(value, days, msecs);
    // The result is never negative, even for a negative serial, and is rounded to whole
    // milliseconds.
    return static_cast<double>(msecs) / kMSecsPerDay;
}

TDateTime IncMonth(TDateTime value, int months)
{
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    if (y == 0)
        invalidDate();
    // Months are counted through from year 0, so steps across a year end need no special case:
    // 2023-01-31 plus 1 gives 24277, that is 2023 and month 2, and the day drops to 28.
    int total = int(y) * 12 + (m - 1) + months;
    int year = total / 12;
    int month = total % 12 + 1;
    // A negative total gives a year below 1 and throws here, before its remainder is used as a
    // month.
    if (year < 1 || year > 9999)
        invalidDate();
    const uint16_t maxDay = DaysInAMonth(uint16_t(year), uint16_t(month));
    const TDateTime date = EncodeDate(uint16_t(year), uint16_t(month), d > maxDay ? maxDay : d);
    return combine(date, TimeOf(value));
}

TDateTime Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return FromQDate(QDate::currentDate());
}

TDateTime Time()
{
    return TimeOf(Now());
}

QDate ToQDate(TDateTime value)
{
    // Only exactly 0 means no date; 0.5 still gives 1899-12-30.
    if (value == 0.0)
        return QDate();
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    if (y == 0)
        return QDate();
    return QDate(y, m, d);
}

QDateTime ToQDateTime(TDateTime value)
{
    return value == 0.0 ? QDateTime() : SerialToQDateTime(value);
}

QDateTime SerialToQDateTime(TDateTime value)
{
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    if (y == 0)
        return QDateTime();
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TDateTime FromQDate(const QDate& date)
{
    if (!date.isValid())
        return 0.0;
    return static_cast<double>(date.toJulianDay() - kJulianDayOfZero);
}

TDateTime FromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const TDateTime date = FromQDate(dateTime.date());
    // The clock fields are taken as dateTime holds them, without a time zone conversion.
    const TDateTime time = static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / kMSecsPerDay;
    return combine(date, time);
}

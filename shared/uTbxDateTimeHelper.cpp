#include "shared/uTbxDateTimeHelper.h"

TDateTime TbxDateTimeHelper::StartOfTheMonth(TDateTime value)
{
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime TbxDateTimeHelper::EndOfTheMonth(TDateTime value)
{
    uint16_t y, m, d;
    DecodeDate(value, y, m, d);
    return EncodeDateTime(y, m, DaysInAMonth(y, m), 23, 59, 59, 999);
}

TDateTime TbxDateTimeHelper::StartOfTheYear(TDateTime value)
{
    return EncodeDate(::YearOf(value), 1, 1);
}

uint16_t TbxDateTimeHelper::MonthOf(TDateTime value)
{
    return ::MonthOf(value);
}

uint16_t TbxDateTimeHelper::YearOf(TDateTime value)
{
    return ::YearOf(value);
}

void TbxDateTimeHelper::YearsMonthsDaysTo(TDateTime start, TDateTime end,
                                          uint16_t& years, uint16_t& months, uint16_t& days)
{
    years = months = days = 0;
    if (end < start)
        return;
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(start, y1, m1, d1);
    DecodeDate(end, y2, m2, d2);

    int y = int(y2) - int(y1);
    int m = 0;
    int d = 0;
    if (m1 > m2) {
        m = int(m2) + 12 - int(m1);
        --y;
    } else {
        m = int(m2) - int(m1);
    }
    if (d1 > d2) {
        // Borrow the length of the end month. When that month is shorter than the start day
        // (31 January to 1 February), the borrow would go negative; then the month before the
        // end month is borrowed instead, which counts the days actually passed (31 Jan -> 1 Feb
        // is 1 day).
        d = int(DaysInAMonth(y2, m2)) + int(d2) - int(d1);
        if (d < 0) {
            const uint16_t prevMonth = m2 == 1 ? 12 : uint16_t(m2 - 1);
            const uint16_t prevYear = m2 == 1 ? uint16_t(y2 - 1) : y2;
            d = int(DaysInAMonth(prevYear, prevMonth)) + int(d2) - int(d1);
        }
        --m;
    } else {
        d = int(d2) - int(d1);
    }
    if (m < 0) {
        m += 12;
        --y;
    }
    years = uint16_t(y < 0 ? 0 : y);
    months = uint16_t(m);
    days = uint16_t(d < 0 ? 0 : d);
}

#pragma once

#include "platform/values/DateTime.h"

#include <cstdint>

// Month and year bounds, parts and calendar differences of date-time values.
class TbxDateTimeHelper
{
public:
    static TDateTime StartOfTheMonth(TDateTime value);  // day 1, 00:00:00.000
    static TDateTime EndOfTheMonth(TDateTime value);    // last day, 23:59:59.999
    static TDateTime StartOfTheYear(TDateTime value);   // 1 January, 00:00:00.000
    static uint16_t MonthOf(TDateTime value);
    static uint16_t YearOf(TDateTime value);
    // Calendar years, months and days from `start` to the later `end`; 0, 0, 0 when end < start.
    static void YearsMonthsDaysTo(TDateTime start, TDateTime end,
                                  uint16_t& years, uint16_t& months, uint16_t& days);
};

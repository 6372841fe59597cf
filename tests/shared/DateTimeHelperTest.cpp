/*
 * Checks calendar arithmetic: the years, months and days between two dates, and the first and last
 * moments of a month or year. The span cases run from a table through a small wrapper that gathers
 * the three output parameters into one comparable array.
 */
#include <gtest/gtest.h>

#include "shared/uTbxDateTimeHelper.h"

#include <array>

namespace {

struct SpanCase
{
    TDateTime start, end;
    std::array<int, 3> ymd;
};

std::array<int, 3> span(TDateTime start, TDateTime end)
{
    // The outputs start at 99, so one that the call leaves unwritten shows up as a mismatch, even
    // where zero is expected.
    uint16_t y = 99, m = 99, d = 99;
    TbxDateTimeHelper::YearsMonthsDaysTo(start, end, y, m, d);
    return {y, m, d};
}

}  // namespace

TEST(DateHelperSpan, CalendarDifferences)
{
    // Times of day are ignored and a reversed span gives zeros. Negative days borrow the length of
    // the end month: 29 February 2024 to 28 February 2025 gives 28 - 29 + 28 = 27 days and 11
    // months. From 31 January to 1 February 2023, 1 - 31 + 28 is still negative, so January's 31
    // days are used and the result is 1 day.
    const SpanCase cases[] = {
        {EncodeDate(2024, 5, 10), EncodeDate(2024, 5, 10), {0, 0, 0}},
        {EncodeDateTime(2024, 5, 10, 18, 0, 0, 0), EncodeDateTime(2024, 5, 10, 8, 0, 0, 0), {0, 0, 0}},
        {EncodeDate(2024, 5, 10), EncodeDate(2023, 1, 1), {0, 0, 0}},
        {EncodeDateTime(1850, 1, 10, 6, 0, 0, 0), EncodeDateTime(1852, 3, 10, 18, 0, 0, 0), {2, 2, 0}},
        {EncodeDate(2024, 1, 31), EncodeDate(2024, 3, 1), {0, 1, 1}},
        {EncodeDate(2023, 3, 15), EncodeDate(2024, 3, 14), {0, 11, 30}},
        {EncodeDate(2024, 2, 29), EncodeDate(2025, 2, 28), {0, 11, 27}},
        {EncodeDate(2021, 5, 10), EncodeDate(2024, 5, 10), {3, 0, 0}},
        {EncodeDate(1899, 11, 20), EncodeDate(1900, 3, 1), {0, 3, 12}},
        {EncodeDate(2020, 12, 31), EncodeDate(2021, 1, 1), {0, 0, 1}},
        {EncodeDateTime(2024, 6, 1, 23, 0, 0, 0), EncodeDateTime(2024, 7, 1, 1, 0, 0, 0), {0, 1, 0}},
        // End month shorter than the start day: the month before the end month is borrowed.
        {EncodeDate(2023, 1, 31), EncodeDate(2023, 2, 1), {0, 0, 1}},
        {EncodeDate(2023, 1, 30), EncodeDate(2023, 2, 1), {0, 0, 2}},
        {EncodeDate(2022, 12, 30), EncodeDate(2023, 2, 1), {0, 1, 2}},
        {EncodeDate(2022, 1, 31), EncodeDate(2023, 2, 1), {1, 0, 1}},
    };
    for (const SpanCase& c : cases)
        EXPECT_EQ(span(c.start, c.end), c.ymd) << c.start << " -> " << c.end;
}

TEST(DateHelperBounds, MonthAndYearBounds)
{
    const TDateTime feb = EncodeDateTime(2024, 2, 10, 15, 30, 0, 0);
    EXPECT_DOUBLE_EQ(TbxDateTimeHelper::StartOfTheMonth(feb), EncodeDate(2024, 2, 1));
    EXPECT_DOUBLE_EQ(TbxDateTimeHelper::EndOfTheMonth(feb), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_DOUBLE_EQ(TbxDateTimeHelper::EndOfTheMonth(EncodeDate(2023, 2, 1)),
                     EncodeDateTime(2023, 2, 28, 23, 59, 59, 999));
    // 1900 is divisible by 100 but not by 400, so it is no leap year and February ends on the
    // 28th.
    EXPECT_DOUBLE_EQ(TbxDateTimeHelper::EndOfTheMonth(EncodeDate(1900, 2, 1)),
                     EncodeDateTime(1900, 2, 28, 23, 59, 59, 999));
    EXPECT_DOUBLE_EQ(TbxDateTimeHelper::StartOfTheYear(feb), EncodeDate(2024, 1, 1));
    EXPECT_DOUBLE_EQ(TbxDateTimeHelper::StartOfTheYear(EncodeDateTime(1850, 7, 4, 6, 0, 0, 0)), EncodeDate(1850, 1, 1));
    EXPECT_EQ(TbxDateTimeHelper::MonthOf(feb), 2);
    EXPECT_EQ(TbxDateTimeHelper::YearOf(feb), 2024);
    uint16_t y, m, d;
    // The last millisecond of 31 December must still decode as that day and not round up into the
    // next year.
    DecodeDate(TbxDateTimeHelper::EndOfTheMonth(EncodeDate(2024, 12, 31)), y, m, d);
    EXPECT_EQ((std::array<int, 3>{y, m, d}), (std::array<int, 3>{2024, 12, 31}));
}

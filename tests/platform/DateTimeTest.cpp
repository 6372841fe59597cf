/*
 * Pins down the serial form of TDateTime: whole days counted from 30 December 1899, with the time
 * of day as the fraction. One table of known dates drives both encoding and decoding, and the
 * other tests cover rejected input, leap years, splitting into parts, month arithmetic and
 * conversion to and from Qt dates. Serials below zero get cases of their own, because there the
 * time moves the number away from zero instead of upward.
 */
#include <gtest/gtest.h>

#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

namespace {

struct SerialCase
{
    uint16_t y, m, d;
    double serial;
};

class DateSerial : public ::testing::TestWithParam<SerialCase>
{
};

TEST_P(DateSerial, EncodeAndDecodeAgree)
{
    const SerialCase c = GetParam();
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    uint16_t y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
}

// The count near the epoch can be followed by hand: 1 January 1900 is 2, so 31 January is 32, 28
// February is 60 and 1 March is 61.
INSTANTIATE_TEST_SUITE_P(DateKnown, DateSerial, ::testing::Values(
    SerialCase{1899, 12, 30, 0},
    SerialCase{1899, 12, 31, 1},
    SerialCase{1899, 12, 29, -1},
    SerialCase{1900, 1, 1, 2},
    SerialCase{1900, 2, 28, 60},
    SerialCase{1900, 3, 1, 61},          // 1900 has no 29 February
    SerialCase{1800, 1, 1, -36522},
    SerialCase{1, 1, 1, -693593},
    SerialCase{2000, 2, 29, 36585},
    SerialCase{2024, 2, 29, 45351},
    SerialCase{9999, 12, 31, 2958465}));

}  // namespace

TEST(DateEncode, RejectsImpossibleDates)
{
    struct Bad { uint16_t y, m, d; } bad[] = {
        {1900, 2, 29}, {2023, 2, 29}, {2100, 2, 29}, {2024, 2, 30}, {2024, 4, 31},
        {2024, 0, 1}, {2024, 13, 1}, {2024, 1, 0}, {0, 1, 1}, {10000, 1, 1}};
    for (const Bad& b : bad) {
        // A marker value: a failed try must leave the output as it was.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, out)) << b.y << "-" << b.m << "-" << b.d;
        EXPECT_EQ(out, 123);
        EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(10, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(10, 0, 0, 1000), EConvertError);
}

TEST(DateEncode, LeapYearsAreGregorian)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2024, 4), 30);
    EXPECT_EQ(DaysInAMonth(2024, 13), 0);
}

TEST(DateTimeParts, TimeOfDayRoundTrips)
{
    const TDateTime v = EncodeDateTime(2024, 3, 15, 13, 45, 30, 250);
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(v, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::array<int, 7>{y, mo, d, h, mi, s, ms}), (std::array<int, 7>{2024, 3, 15, 13, 45, 30, 250}));
    EXPECT_DOUBLE_EQ(DateOf(v), EncodeDate(2024, 3, 15));
    // Compared with a tolerance because the fraction is taken out of a much larger serial; a
    // millisecond is about 1.16e-8 of a day, so 1e-12 still catches a wrong one.
    EXPECT_NEAR(TimeOf(v), EncodeTime(13, 45, 30, 250), 1e-12);
    // The last millisecond of a day stays in that day.
    DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::array<int, 7>{y, mo, d, h, mi, s, ms}), (std::array<int, 7>{2024, 2, 29, 23, 59, 59, 999}));
}

TEST(DateTimeParts, NegativeSerialsKeepTimeAsAbsoluteFraction)
{
    // 29 December 1899 at 06:00 is -1.25: the date is the whole part, the time |fraction|.
    const TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // Adding the quarter day to -1 would give -0.75, which reads back as 30 December at 18:00, so
    // the time is subtracted from a negative date.
    EXPECT_DOUBLE_EQ(v, -1.25);
    uint16_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::array<int, 5>{y, mo, d, h, mi}), (std::array<int, 5>{1899, 12, 29, 6, 0}));
    // The date part is cut toward zero; rounding down would give -2, which is 28 December.
    EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
    // Half a day after 30 December 1899 still falls on that day, either sign.
    DecodeDate(-0.5, y, mo, d);
    EXPECT_EQ((std::array<int, 3>{y, mo, d}), (std::array<int, 3>{1899, 12, 30}));
}

TEST(DateTimeParts, DayOfWeekAndIncMonth)
{
    EXPECT_EQ(DayOfWeek(0), 7);                          // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 17)), 1);    // Sunday
    // This date is serial -5, and five days back from Saturday (7) is 2.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 25)), 2);   // Monday, before the epoch
    // A day the target month lacks becomes that month's last day, so 31 January goes to 29
    // February in 2024 and to 28 February in 2023.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2023, 1, 31)), EncodeDate(2023, 2, 28));
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 15), -13), EncodeDate(2022, 12, 15));
    // The year rolls over, day 30 is cut to 28, and the noon time is carried along.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDateTime(2024, 11, 30, 12, 0, 0, 0), 3),
                     EncodeDateTime(2025, 2, 28, 12, 0, 0, 0));
    EXPECT_EQ(YearOf(EncodeDate(1850, 6, 1)), 1850);
    EXPECT_EQ(MonthOf(EncodeDate(1850, 6, 1)), 6);
    EXPECT_EQ(DayOf(EncodeDate(1850, 6, 1)), 1);
}

TEST(DateQtBridge, ZeroIsNoDate)
{
    // Serial 0 stands for "no date" here, so 30 December 1899 at midnight cannot cross to Qt as a
    // real date.
    EXPECT_FALSE(ToQDate(0).isValid());
    EXPECT_FALSE(ToQDateTime(0).isValid());
    EXPECT_EQ(FromQDate(QDate()), 0.0);
    EXPECT_EQ(FromQDateTime(QDateTime()), 0.0);
    EXPECT_EQ(ToQDate(EncodeDate(1850, 6, 1)), QDate(1850, 6, 1));
    EXPECT_DOUBLE_EQ(FromQDate(QDate(2024, 2, 29)), EncodeDate(2024, 2, 29));
    const QDateTime qdt(QDate(1899, 12, 29), QTime(18, 0));
    EXPECT_DOUBLE_EQ(FromQDateTime(qdt), -1.75);
    EXPECT_EQ(ToQDateTime(-1.75), qdt);
}

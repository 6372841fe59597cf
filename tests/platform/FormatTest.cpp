/*
 * Checks the conversion between text and numbers, currency, dates and times, and the loading of
 * format settings from a file. Most tests pass a settings object explicitly, so their results
 * don't depend on the shared one that FormatSettings() returns. The parsing tests pair each
 * throwing function with its Try form, which reports false and leaves the output alone. The last
 * test changes the shared settings, and therefore saves them first and puts them back.
 */
#include <gtest/gtest.h>

#include "platform/system/FormatSettingsFile.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <limits>

namespace {

struct MaskCase
{
    const char* mask;
    double value;
    const char16_t* expected;
};

class FormatFloatMask : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(FormatFloatMask, FormatsWithDefaultSettings)
{
    const MaskCase c = GetParam();
    const TFormatSettings fs = DefaultFormatSettings();
    // In a mask "." and "," are fixed placeholders for the decimal and thousands separators; the
    // settings decide which characters are printed, here "," and "." the other way round.
    EXPECT_EQ(FormatFloat(QString::fromLatin1(c.mask), c.value, fs), QString::fromUtf16(c.expected))
        << c.mask << " " << c.value;
}

// Halves round away from zero by the decimal digits as written: 2.675 gives 2,68 although the
// stored double lies slightly below it, and -0.125 gives -0,13. Rounding comes before the sign and
// section are chosen, so -0.004 prints without a minus and -0.4 under "#,##0" takes the zero
// section. A negative section replaces the minus sign, and its leading blank is printed. Surplus
// integer digits are never cut, as 123 under "00" shows, and literals sit between digits filled
// from the right.
INSTANTIATE_TEST_SUITE_P(FormatMasks, FormatFloatMask, ::testing::Values(
    MaskCase{"$ #,##0.00", 1234567.891, u"$ 1.234.567,89"},
    MaskCase{"$ #,##0.00", 0, u"$ 0,00"},
    MaskCase{"$ #,##0.00", 999.995, u"$ 1.000,00"},
    MaskCase{"$ #,##0.00", -1234.5, u"-$ 1.234,50"},
    MaskCase{"$ #,###,###.#", 1234567.25, u"$ 1.234.567,3"},
    MaskCase{"$ #,###,###.#", 1234567, u"$ 1.234.567"},
    MaskCase{"$ #,##0.00; ($ #,##0.00)", -1234.5, u" ($ 1.234,50)"},
    MaskCase{"$ #,##0.00; ($ #,##0.00)", 1234.5, u"$ 1.234,50"},
    MaskCase{"#,##0;(#,##0);cero", 0, u"cero"},
    MaskCase{"#,##0;(#,##0);cero", -0.4, u"cero"},
    MaskCase{"#,##0", 1234567, u"1.234.567"},
    MaskCase{"#,##0", 999, u"999"},
    MaskCase{"#,##0", -1000, u"-1.000"},
    MaskCase{"0.00", 2.675, u"2,68"},
    MaskCase{"0.00", 1.005, u"1,01"},
    MaskCase{"0.00", 0.125, u"0,13"},
    MaskCase{"0.00", -0.125, u"-0,13"},
    MaskCase{"0.00", -0.004, u"0,00"},
    MaskCase{"0.00", 1e-10, u"0,00"},
    MaskCase{"0.00", 12345678.5, u"12345678,50"},
    MaskCase{"00", 5, u"05"},
    MaskCase{"00", 123, u"123"},
    MaskCase{"00", 4.5, u"05"},
    MaskCase{"0", 2.5, u"3"},
    MaskCase{"0", -2.5, u"-3"},
    MaskCase{"#.##", 3.1, u"3,1"},
    MaskCase{"#.##", 3, u"3"},
    MaskCase{".00", 12.5, u"12,50"},
    MaskCase{"#.00", 0.5, u",50"},
    MaskCase{"0.0#", 3, u"3,0"},
    MaskCase{"'Total: '0", 7, u"Total: 7"},
    MaskCase{"\"x\"0\"y\"", 7, u"x7y"},
    MaskCase{"000-000", 123456, u"123-456"},
    MaskCase{"0.00E+00", 12345, u"1,23E+04"},
    MaskCase{"0.00E+00", 0.00012345, u"1,23E-04"},
    MaskCase{"0.0E-0", 12345, u"1,2E4"}));

}  // namespace

TEST(FormatFloatStr, GeneralFormKeepsFifteenDigits)
{
    const TFormatSettings fs = DefaultFormatSettings();
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints 0,3. The exponent form
    // starts where 1e15 would need a sixteenth digit, and on the small side 0.0001 is still
    // written out while 0.00001 is not.
    struct Case { double v; const char16_t* s; } cases[] = {
        {0, u"0"}, {1.5, u"1,5"}, {-2.25, u"-2,25"}, {0.1 + 0.2, u"0,3"}, {100, u"100"},
        {123456789012345.0, u"123456789012345"}, {1e15, u"1E15"}, {0.0001, u"0,0001"},
        {0.00001, u"1E-5"}, {1.0 / 3.0, u"0,333333333333333"}, {2.675, u"2,675"}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.v, fs), QString::fromUtf16(c.s)) << c.v;
}

TEST(FormatNumberParse, FloatsUseTheDecimalSeparator)
{
    const TFormatSettings fs = DefaultFormatSettings();
    EXPECT_DOUBLE_EQ(StrToFloat(u"12,5"_qs, fs), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloat(u" -3 "_qs, fs), -3);
    EXPECT_DOUBLE_EQ(StrToFloat(u"1,5E3"_qs, fs), 1500);
    double out = 7;
    // Thousands separators are not accepted on input, so "1.234,5" fails; "E5" lacks the digits
    // before the exponent and "1E" those after it.
    for (const char16_t* bad : {u"abc", u"", u"1.234,5", u"12,5x", u"1,2,3", u"E5", u"1E"}) {
        EXPECT_FALSE(TryStrToFloat(QString::fromUtf16(bad), out, fs)) << QString::fromUtf16(bad).toStdString();
    }
    EXPECT_EQ(out, 7);
    try {
        StrToFloat(u"abc"_qs, fs);
        // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'abc' is not a valid floating point value"_qs);
    }
    TFormatSettings dot = fs;
    dot.DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(StrToFloat(u"12.5"_qs, dot), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloatDef(u"x"_qs, 4.5, fs), 4.5);
}

TEST(FormatNumberParse, IntegersAndTheirErrors)
{
    EXPECT_EQ(StrToInt(u"42"_qs), 42);
    EXPECT_EQ(StrToInt(u"-17"_qs), -17);
    EXPECT_EQ(StrToInt(u" 8"_qs), 8);
    // A leading "$" marks hexadecimal: 1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(StrToInt(u"$1F"_qs), 31);
    EXPECT_EQ(StrToInt64(u"9000000000"_qs), 9000000000LL);
    EXPECT_EQ(IntToStr(-9000000000LL), u"-9000000000"_qs);
    int out = 5;
    // 2147483648 is one more than a 32-bit int can hold, and must fail rather than wrap around.
    for (const char16_t* bad : {u"x", u"", u"12a", u"1,5", u"2147483648", u"-"})
        EXPECT_FALSE(TryStrToInt(QString::fromUtf16(bad), out)) << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(out, 5);
    EXPECT_EQ(StrToIntDef(u"zz"_qs, -1), -1);
    try {
        StrToInt(u"x"_qs);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'x' is not a valid integer value"_qs);
    }
}

TEST(FormatCurrency, CurrencyTexts)
{
    const TFormatSettings fs = DefaultFormatSettings();
    EXPECT_EQ(CurrToStr(1234.5, fs), u"1234,5"_qs);
    // Currency keeps four decimals, so 0.00005 is a half in the last place and rounds up to
    // 0,0001.
    EXPECT_EQ(CurrToStr(0.00005, fs), u"0,0001"_qs);
    EXPECT_EQ(CurrToStr(-2.0, fs), u"-2"_qs);
    // The braces take the raw count of ten-thousandths, not an amount: -12345 means -1,2345.
    EXPECT_EQ(CurrToStr(Currency{-12345}, fs), u"-1,2345"_qs);
    EXPECT_EQ(FormatCurr(u"$ #,##0.00"_qs, 1234.565, fs), u"$ 1.234,57"_qs);
    // This function takes no settings, and its decimal separator is a point.
    EXPECT_EQ(RoundToDecimalText(1.005, 2), u"1.01"_qs);
    // A negative value that rounds to zero loses its sign.
    EXPECT_EQ(RoundToDecimalText(-0.001, 2), u"0.00"_qs);
    EXPECT_EQ(RoundToDecimalText(-9.995, 2), u"-10.00"_qs);
    EXPECT_EQ(RoundToDecimalText(12.5, 0), u"13"_qs);
    // Places past any digit a double holds are zeros; an absurd count stays bounded.
    const QString many = RoundToDecimalText(12.3456, std::numeric_limits<int>::max());
    EXPECT_TRUE(many.startsWith(u"12.34560000"_qs)) << many.left(40).toStdString();
    // "12." is three characters, followed by at most 400 decimals however many are asked for.
    EXPECT_EQ(many.size(), 3 + 400);
}

TEST(FormatDate, StrToDateFollowsTheShortFormat)
{
    const TFormatSettings fs = DefaultFormatSettings();
    EXPECT_DOUBLE_EQ(StrToDate(u"29/02/2024"_qs, fs), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(StrToDate(u"1/3/2024"_qs, fs), EncodeDate(2024, 3, 1));
    EXPECT_DOUBLE_EQ(StrToDate(u"15/06/1850"_qs, fs), EncodeDate(1850, 6, 15));
    // A two-digit year is completed to a full one, here 24 to 2024.
    EXPECT_DOUBLE_EQ(StrToDate(u"05/01/24"_qs, fs), EncodeDate(2024, 1, 5));
    TFormatSettings us = fs;
    // The order of day, month and year is read from this format, so "02-29-2024" has the month
    // first. The separator has to be changed with it.
    us.ShortDateFormat = u"mm-dd-yyyy"_qs;
    us.DateSeparator = u'-';
    EXPECT_DOUBLE_EQ(StrToDate(u"02-29-2024"_qs, us), EncodeDate(2024, 2, 29));

    // Besides impossible days and months, the wrong order or separator and trailing characters are
    // refused; nothing is parsed in part.
    for (const char16_t* bad : {u"31/02/2024", u"29/02/1900", u"2024-01-05", u"", u"32/01/2024",
                                u"01/13/2024", u"1/1/2024x", u"abc"}) {
        TDateTime out = 9;
        EXPECT_FALSE(TryStrToDate(QString::fromUtf16(bad), out, fs)) << QString::fromUtf16(bad).toStdString();
        EXPECT_EQ(out, 9);
    }
    try {
        StrToDate(u"31/02/2024"_qs, fs);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'31/02/2024' is not a valid date"_qs);
    }
}

TEST(FormatDate, DateTimeParsing)
{
    const TFormatSettings fs = DefaultFormatSettings();
    EXPECT_DOUBLE_EQ(StrToDateTime(u"15/03/2024 13:45:30"_qs, fs), EncodeDateTime(2024, 3, 15, 13, 45, 30, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime(u"15/03/2024"_qs, fs), EncodeDate(2024, 3, 15));
    // The time is taken away from a negative date: -1 and a quarter day make -1.25.
    EXPECT_DOUBLE_EQ(StrToDateTime(u"29/12/1899 06:00"_qs, fs), -1.25);
    // Without a date the day part is zero, so only the fraction remains.
    EXPECT_NEAR(StrToDateTime(u"10:30"_qs, fs), EncodeTime(10, 30, 0, 0), 1e-12);
    EXPECT_NEAR(StrToTime(u"1:15 p.m."_qs, fs), EncodeTime(13, 15, 0, 0), 1e-12);
    EXPECT_NEAR(StrToTime(u"12:00 AM"_qs, fs), 0.0, 1e-12);
    TDateTime out = 0;
    // A bad time fails the whole text, even though its date is valid.
    EXPECT_FALSE(TryStrToDateTime(u"15/03/2024 25:00"_qs, out, fs));
    EXPECT_THROW(StrToDateTime(u"x"_qs, fs), EConvertError);
    try {
        StrToDateTime(u"31/02/2024 10:00"_qs, fs);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), u"'31/02/2024 10:00' is not a valid date and time"_qs);
    }
}

TEST(FormatDate, FormatDateTimeLetters)
{
    const TFormatSettings fs = DefaultFormatSettings();
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
    // "m" depends on its neighbours: right after an hour it means minutes, otherwise the month, so
    // "hh:mm dd/mm" uses both. Any am/pm marker switches the hours to the 12-hour clock; "am/pm"
    // and "a/p" print in the case written in the mask, while "ampm" prints the text "p.m.". Quoted
    // parts are copied literally, which keeps the letters of 'de' from being read as a day.
    struct Case { const char16_t* fmt; const char16_t* out; } cases[] = {
        {u"dd/mm/yyyy", u"05/03/2024"},
        {u"d/m/yy", u"5/3/24"},
        {u"dddd d 'de' mmmm 'de' yyyy", u"martes 5 de marzo de 2024"},
        {u"ddd mmm", u"mar mar"},
        {u"hh:nn:ss.zzz", u"14:07:09.045"},
        {u"h:m", u"14:7"},
        {u"hh:mm", u"14:07"},
        {u"hh:mm dd/mm", u"14:07 05/03"},
        {u"h:nn am/pm", u"2:07 pm"},
        {u"h:nn AM/PM", u"2:07 PM"},
        {u"hh a/p", u"02 p"},
        {u"hh ampm", u"02 p.m."},
        {u"yyyymmdd\"T\"hhnnss", u"20240305T140709"},
        {u"ddddd", u"05/03/2024"},
        {u"c", u"05/03/2024 14:07:09"},
        {u"s z", u"9 45"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(c.fmt), v, fs), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.fmt).toStdString();

    // "/" and ":" in a mask are placeholders too, and print as the separators set here.
    TFormatSettings dash = fs;
    dash.DateSeparator = u'-';
    dash.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn"_qs, v, dash), u"05-03-2024 14.07"_qs);
    EXPECT_EQ(DateToStr(v, fs), u"05/03/2024"_qs);
    EXPECT_EQ(TimeToStr(v, fs), u"14:07:09"_qs);
    // At midnight the time is left out.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), fs), u"05/03/2024"_qs);
    EXPECT_EQ(DateToStr(EncodeDate(1850, 6, 1), fs), u"01/06/1850"_qs);
    // Serial -1.75 is 29 December plus the absolute fraction 0.75, hence 18:00 and not 06:00.
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn"_qs, -1.75, fs), u"29/12/1899 18:00"_qs);
}

TEST(FormatSettingsFile, OverridesFromSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"local.ini"_qs);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The separator under [Otra] is a decoy: only keys in the [FormatSettings] section may count.
    f.write("[Otra]\r\nDecimalSeparator=;\r\n[FormatSettings]\r\nDecimalSeparator=.\r\nThousandSeparator=,\r\n"
            "ShortDateFormat=yyyy-mm-dd\r\nDateSeparator=-\r\nLongMonthNames=a,b\r\n"
            "ShortDayNames=D,L,M,X,J,V,S\r\n");
    f.close();
    // Loading overwrites the shared settings, so they are copied first and restored before the
    // checks; a failing check then cannot leave them changed for later tests.
    const TFormatSettings saved = FormatSettings();
    LoadFormatSettings(path);
    const TFormatSettings loaded = FormatSettings();
    FormatSettings() = saved;
    EXPECT_EQ(loaded.DecimalSeparator, u'.');
    EXPECT_EQ(loaded.ThousandSeparator, u',');
    EXPECT_EQ(loaded.ShortDateFormat, u"yyyy-mm-dd"_qs);
    EXPECT_EQ(loaded.LongMonthNames, saved.LongMonthNames);  // a list of the wrong length is ignored
    EXPECT_DOUBLE_EQ(StrToDate(u"2024-02-29"_qs, loaded), EncodeDate(2024, 2, 29));
    EXPECT_EQ(FormatFloat(u"#,##0.00"_qs, 1234.5, loaded), u"1,234.50"_qs);
    // Day names start with Sunday, so Wednesday 6 March 2024 takes the fourth entry, X.
    EXPECT_EQ(FormatDateTime(u"ddd"_qs, EncodeDate(2024, 3, 6), loaded), u"X"_qs);

    // A blank separator is kept when written quoted.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[FormatSettings]\r\nThousandSeparator=\" \"\r\n");
    f.close();
    LoadFormatSettings(path);
    EXPECT_EQ(FormatSettings().ThousandSeparator, u' ');
    FormatSettings() = saved;
    // A file that does not exist changes nothing and raises no error.
    LoadFormatSettings(dir.filePath(u"missing.ini"_qs));
    EXPECT_EQ(FormatSettings().DecimalSeparator, saved.DecimalSeparator);
}

/*
 * Checks Variant: the type code of each kind, conversions between kinds, equality after
 * conversion, and arrays with free lower bounds that are separated when a copy is written to.
 * Currency is covered through its scaled integer, which counts ten-thousandths. Most tests are
 * tables of cases, and failures are expected as EVariantError. Texts use a decimal comma and
 * day/month/year dates, so the expectations depend on the regional settings in force.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "platform/values/Variant.h"

#include <limits>

TEST(ValueKinds, TypeCodesAndTests)
{
    // Booleans and dates count as neither numeric nor text, though both convert to numbers.
    // Currency{15000} is 1.5.
    struct Case { Variant v; uint16_t code; bool numeric; bool text; } cases[] = {
        {Variant(), varEmpty, false, false},
        {Variant::Null(), varNull, false, false},
        {Variant(true), varBoolean, false, false},
        {Variant(5), varInteger, true, false},
        {Variant(int64_t(5)), varInt64, true, false},
        {Variant(qint64(5)), varInt64, true, false},
        {Variant(2.5), varDouble, true, false},
        {Variant::fromSmallint(-3), varSmallint, true, false},
        {Variant::fromByte(200), varByte, true, false},
        {Variant::fromSingle(1.5f), varSingle, true, false},
        {Variant::fromCurrency(Currency{15000}), varCurrency, true, false},
        {Variant::fromDate(45000), varDate, false, false},
        {Variant(u"a"_qs), varUString, false, true},
        {Variant::fromOleStr(u"a"_qs), varOleStr, false, true},
        {Variant::fromAnsiString(u"a"_qs), varString, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.VarType(), c.code) << c.v.typeName().toStdString();
        EXPECT_EQ(c.v.IsNumeric(), c.numeric) << c.v.typeName().toStdString();
        EXPECT_EQ(c.v.IsString(), c.text) << c.v.typeName().toStdString();
    }
    EXPECT_TRUE(Variant::Null().IsEmptyOrNull());
    // An array's type code joins the array flag with the element type; BaseType leaves the flag
    // out.
    EXPECT_EQ(Variant(QByteArray("ab")).VarType(), varArray | varByte);
    EXPECT_EQ(Variant(QByteArray("ab")).BaseType(), varByte);
}

TEST(ValueConvert, NumbersTextsAndDates)
{
    EXPECT_EQ(Variant(u"42"_qs).toInt(), 42);
    EXPECT_EQ(Variant(u"2,5"_qs).toDouble(), 2.5);          // regional decimal separator
    EXPECT_EQ(Variant(2.5).toInt(), 2);                     // ties go to even
    EXPECT_EQ(Variant(3.5).toInt(), 4);
    // Rounds to the nearest whole number and does not cut off the decimals, which would give -2.
    EXPECT_EQ(Variant(-2.7).toInt(), -3);
    // True converts to -1, not 1.
    EXPECT_EQ(Variant(true).toInt(), -1);
    EXPECT_EQ(Variant().toInt(), 0);
    EXPECT_EQ(Variant().toString(), QString());
    EXPECT_EQ(Variant::Null().toString(), QString());
    EXPECT_EQ(Variant(2.5).toString(), u"2,5"_qs);
    EXPECT_EQ(Variant(-7).toString(), u"-7"_qs);
    EXPECT_EQ(Variant(true).toString(), u"True"_qs);
    EXPECT_EQ(Variant::fromCurrency(Currency{125000}).toString(), u"12,5"_qs);
    EXPECT_EQ(Variant::fromDate(EncodeDate(2024, 2, 29)).toString(), u"29/02/2024"_qs);
    EXPECT_DOUBLE_EQ(Variant(u"29/02/2024"_qs).toDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_TRUE(Variant(u"true"_qs).toBool());
    EXPECT_FALSE(Variant(0).toBool());
    EXPECT_TRUE(Variant(0.1).toBool());
    // Scaled by 10000 this is about 10000.5 and is expected to end as 10001, not as the even
    // 10000.
    EXPECT_EQ(Variant(1.00005).toCurrency().scaled, 10001);
    EXPECT_EQ(Variant::fromCurrency(Currency{25000}).toInt(), 2);  // 2.5 to even
    EXPECT_EQ(Variant::fromCurrency(Currency{35000}).toInt(), 4);
    // The largest unsigned 64-bit number; passing through a signed type would print -1.
    EXPECT_EQ(Variant::fromUInt64(18446744073709551615ULL).toString(), u"18446744073709551615"_qs);
}

TEST(ValueConvert, FailuresRaiseVariantErrors)
{
    // Null refuses to become a number or date, while an empty Variant converts to 0 and both give
    // an empty text.
    EXPECT_THROW(Variant::Null().toInt(), EVariantError);
    EXPECT_THROW(Variant::Null().toDouble(), EVariantError);
    EXPECT_THROW(Variant::Null().toDateTime(), EVariantError);
    EXPECT_THROW(Variant(u"abc"_qs).toInt(), EVariantError);
    EXPECT_THROW(Variant(u"abc"_qs).toDouble(), EVariantError);
    // The text has the form of a date, but February has no day 31.
    EXPECT_THROW(Variant(u"31/02/2024"_qs).toDateTime(), EVariantError);
    EXPECT_THROW(Variant(u"maybe"_qs).toBool(), EVariantError);
    // The value fits 64 bits but not an int, whose limit is 2147483647; it must raise and not wrap
    // around.
    EXPECT_THROW(Variant(int64_t(5000000000LL)).toInt(), EVariantError);
    EXPECT_THROW(Variant::createArray(0, 1).toString(), EVariantError);
    // Caught by hand because EXPECT_THROW does not give access to the message. FAIL is reached
    // only if nothing was thrown.
    try {
        Variant(u"abc"_qs).toInt();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), u"Could not convert variant of type (UnicodeString) into type (Int64)"_qs);
    }
}

TEST(ValueConvert, CurrencyFromDoubleHoldsOnlyItsRange)
{
    // 92233720368547.5 is held as 922337203685475000 ten-thousandths. Converting a double that is
    // too large, infinite or NaN to an integer is undefined in C++, so the range has to be checked
    // before the conversion.
    struct Case { double value; bool fits; int64_t scaled; } cases[] = {
        {92233720368547.5, true, 922337203685475000LL},
        {-92233720368547.5, true, -922337203685475000LL},
        {922337203685477.0, false, 0},
        {-922337203685477.0, false, 0},
        {1e18, false, 0},
        {-1e300, false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.fits) {
            EXPECT_EQ(Currency::fromDouble(c.value).scaled, c.scaled);
            continue;
        }
        try {
            Currency::fromDouble(c.value);
            ADD_FAILURE() << "no error";
        } catch (const EVariantError& e) {
            EXPECT_EQ(e.Message(), u"Could not convert variant of type (Double) into type (Currency)"_qs);
        }
        // The same limits must hold when the conversion goes through a Variant.
        EXPECT_THROW(Variant(c.value).toCurrency(), EVariantError);
    }
}

TEST(ValueEquality, ComparesAfterConversion)
{
    // A number and a text compare as numbers, so 5 equals "05", and a text that is no number makes
    // them unequal without raising. Two texts compare by case. An empty Variant equals an empty
    // text but not 0 or Null. The largest unsigned value and -1 share the same 64 bits and must
    // still differ. Arrays compare item by item under the same rules.
    struct Case { Variant a, b; bool equal; } cases[] = {
        {Variant(5), Variant(u"5"_qs), true},
        {Variant(5), Variant(5.0), true},
        {Variant::fromSmallint(5), Variant(int64_t(5)), true},
        {Variant(u"12,5"_qs), Variant(12.5), true},
        {Variant(5), Variant(u"05"_qs), true},
        {Variant(5), Variant(u"abc"_qs), false},
        {Variant(u"abc"_qs), Variant(u"ABC"_qs), false},
        {Variant(u"abc"_qs), Variant::fromOleStr(u"abc"_qs), true},
        {Variant::Null(), Variant::Null(), true},
        {Variant::Null(), Variant(), false},
        {Variant::Null(), Variant(0), false},
        {Variant(), Variant(), true},
        {Variant(), Variant(u""_qs), true},
        {Variant(), Variant(0), false},
        {Variant(true), Variant(false), false},
        {Variant(true), Variant(true), true},
        {Variant::fromDate(EncodeDate(2024, 1, 5)), Variant(u"05/01/2024"_qs), true},
        {Variant::fromDate(45000), Variant(45000), true},
        {Variant::fromCurrency(Currency{15000}), Variant(1.5), true},
        {Variant::fromUInt64(18446744073709551615ULL), Variant(-1), false},
        {Variant::arrayOf({Variant(1), Variant(u"a"_qs)}), Variant::arrayOf({Variant(u"1"_qs), Variant(u"a"_qs)}), true},
        {Variant::arrayOf({Variant(1)}), Variant::arrayOf({Variant(2)}), false}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.typeName().toStdString() << " vs " << c.b.typeName().toStdString();
        // Swapping the sides must not change the answer, whichever operand gets converted.
        EXPECT_EQ(c.b == c.a, c.equal) << "reversed";
    }
}

TEST(ValueArray, BoundsAndCopyOnWrite)
{
    // Both bounds are included, so 1 to 3 holds three items, all empty at first.
    Variant a = VarArrayCreate(1, 3);
    EXPECT_TRUE(VarIsArray(a));
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayDimCount(a), 1);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_TRUE(a.at(1).IsEmpty());
    a[3] = Variant(u"x"_qs);
    EXPECT_THROW(a.at(0), EVariantError);
    EXPECT_THROW(a.at(4), EVariantError);
    // Writing through an index outside the bounds raises; it does not make the array longer.
    EXPECT_THROW(a[0], EVariantError);
    EXPECT_THROW(a.HighBound(2), EVariantError);

    Variant copy = a;
    // The copy may share its items with a until this write, which must separate the two and leave
    // "x" in a.
    copy[3] = Variant(7);
    EXPECT_EQ(a.at(3).toString(), u"x"_qs);
    EXPECT_EQ(copy.at(3).toInt(), 7);

    // A high bound one below the low bound is the way to ask for an empty array; anything lower is
    // refused.
    const Variant empty = VarArrayCreate(0, -1);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.HighBound(), -1);
    EXPECT_THROW(VarArrayCreate(0, -2), EVariantError);
    EXPECT_THROW(Variant(5).at(0), EVariantError);
    EXPECT_THROW(Variant(5).LowBound(), EVariantError);
    // Asking for dimensions is allowed on a plain value and gives 0, while asking for its bounds
    // raises.
    EXPECT_EQ(Variant(5).DimCount(), 0);
}

// Sizes and offsets near these limits do not fit an int, so the bounds arithmetic needs a wider
// type.
TEST(ValueArray, BoundsAtTheEndsOfTheIntRange)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case { int low, high; };
    for (const Case& c : {Case{kMax, kMax}, Case{kMax - 1, kMax}, Case{kMin, kMin}, Case{kMin, kMin + 1}}) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        Variant a = VarArrayCreate(c.low, c.high);
        EXPECT_EQ(a.LowBound(), c.low);
        EXPECT_EQ(a.HighBound(), c.high);
        a[c.high] = Variant(1);
        EXPECT_EQ(a.at(c.high).toInt(), 1);
        // The guards here and below keep the test itself from overflowing an int when it steps
        // past a bound.
        if (c.high < kMax)
            EXPECT_THROW(a.at(c.high + 1), EVariantError);
        if (c.low > kMin)
            EXPECT_THROW(a[c.low - 1], EVariantError);
        // Takes an index from the far end of the range, where index minus low bound can reach
        // 4294967295 in size.
        EXPECT_THROW(a.at(c.low == kMin ? kMax : kMin), EVariantError);
    }
    // The size would be -4294967294, which wraps to 2 in 32 bits and would pass for a valid array.
    EXPECT_THROW(VarArrayCreate(kMax, kMin), EVariantError);
}

TEST(ValueArray, ByteArraysRoundTrip)
{
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    const QByteArray data("\x00\x01\xff\x7f", 4);
    Variant v(data);
    EXPECT_EQ(v.LowBound(), 0);
    EXPECT_EQ(v.HighBound(), 3);
    EXPECT_EQ(v.toBytes(), data);
    // Bytes are unsigned: FF reads as 255, not -1.
    EXPECT_EQ(v.at(2).toInt(), 255);
    EXPECT_EQ(v.at(2).VarType(), varByte);
    Variant copy = v;
    copy[0] = Variant::fromByte(9);
    // Byte arrays keep the same rule as item arrays: writing to the copy leaves the original
    // alone.
    EXPECT_EQ(v.toBytes(), data);
    EXPECT_EQ(copy.toBytes().at(0), '\x09');
    Variant bad = Variant::arrayOf({Variant(300)});
    // Each item must fit a byte, and 300 is above 255.
    EXPECT_THROW(bad.toBytes(), EVariantError);
    // A text gives its UTF-8 bytes, so ñ takes two.
    EXPECT_EQ(Variant(u"añ"_qs).toBytes(), QByteArray("a\xc3\xb1"));
}

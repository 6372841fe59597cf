/*
 * Checks the timestamp text, the string list helpers and the variant tests with small tables of
 * inputs and expected answers. The cases concentrate on borders: parts left out of a stamp,
 * indexes just outside a list, quoted or empty items, and variant types that are close to each
 * other but must be told apart.
 */
#include "TestSupport.h"

#include "shared/uTbxHelpers.System.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

// The separator flag governs the dashes, the colons and the blank between the parts. That blank
// appears when both parts are asked for, and a stamp with neither part is empty.
TEST(HelpersSysTimeStamp, PartsAndSeparators)
{
    struct Case { bool sep, date, time; const char* pattern; };
    const Case cases[] = {
        {true, true, true, "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"},
        {false, true, true, "^\\d{14}$"},
        {true, true, false, "^\\d{4}-\\d{2}-\\d{2}$"},
        {true, false, true, "^\\d{2}:\\d{2}:\\d{2}$"},
        {false, false, true, "^\\d{6}$"},
        {false, true, false, "^\\d{8}$"},
        {true, false, false, "^$"},
    };
    for (const Case& c : cases) {
        const QString s = TimeStampText(c.sep, c.date, c.time);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.pattern)).match(s).hasMatch())
            << c.pattern << " got " << s.toStdString();
    }
}

// The date is read on both sides of the call, so the test still passes if midnight falls in
// between.
TEST(HelpersSysTimeStamp, ReadsTheClock)
{
    const QString before = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString stamp = TimeStampText(false, true, false);
    const QString after = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(stamp == before || stamp == after) << stamp.toStdString();
}

TEST(HelpersSysStringList, ItemDefault)
{
    // Index 0 of an empty list is already out of range and gives the default.
    TStringList l;
    EXPECT_EQ(StringListItemDef(l, 0, QStringLiteral("d")), QStringLiteral("d"));
    l.AddStrings({QStringLiteral("a"), QStringLiteral("b")});
    struct Case { int index; const char* expected; };
    // The valid range is 0 to 1 here. Both -1 and 2, which equals the count, give the default.
    for (const Case& c : {Case{-1, "d"}, Case{0, "a"}, Case{1, "b"}, Case{2, "d"}})
        EXPECT_EQ(StringListItemDef(l, c.index, QStringLiteral("d")), QString::fromUtf8(c.expected)) << c.index;
}

// An empty separator splits at blanks, while with ";" a blank is ordinary text. Double quotes
// protect a separator, and a doubled quote inside them stands for one. A separator at the end adds
// an empty last item, but an empty text gives no items at all.
TEST(HelpersSysStringList, SplitItems)
{
    struct Case { const char* text; const char* sep; QStringList expected; };
    const Case cases[] = {
        {"a;;b", ";", {"a", "", "b"}},
        {"a;b;", ";", {"a", "b", ""}},
        {"uno dos;tres", ";", {"uno dos", "tres"}},
        {"uno dos", "", {"uno", "dos"}},
        {"\"x;y\";z", ";", {"x;y", "z"}},
        {"\"di \"\"no\"\"\"|z", "|=", {"di \"no\"", "z"}},
        {"", ";", {}},
    };
    for (const Case& c : cases) {
        TStringList l;
        // This old item must be gone afterwards: splitting replaces the content and does not
        // append to it.
        l.Add(QStringLiteral("viejo"));
        TStringList& back = StringListSplit(l, QString::fromUtf8(c.text), QString::fromUtf8(c.sep));
        // The helper returns the very list it was given, so calls can be chained.
        EXPECT_EQ(&back, &l);
        EXPECT_EQ(l.Items(), c.expected) << c.text;
    }
}

// The five kinds do not overlap: no case expects more than one true answer. Dates and booleans do
// not count as numeric, unset and null share one answer, and an OLE string belongs to no kind, not
// even text.
TEST(HelpersSysVariant, KindTests)
{
    struct Case { Variant v; bool boolean, date, nullOrEmpty, numeric, text; };
    const Case cases[] = {
        {Variant(), false, false, true, false, false},
        {Variant::Null(), false, false, true, false, false},
        {Variant(true), true, false, false, false, false},
        {Variant::fromDate(45000.5), false, true, false, false, false},
        {Variant(3), false, false, false, true, false},
        {Variant::fromSmallint(2), false, false, false, true, false},
        {Variant::fromByte(7), false, false, false, true, false},
        {Variant::fromUInt64(9), false, false, false, true, false},
        {Variant(2.5), false, false, false, true, false},
        {Variant::fromCurrency(Currency::fromDouble(1.25)), false, false, false, true, false},
        {Variant(QStringLiteral("x")), false, false, false, false, true},
        {Variant::fromAnsiString(QStringLiteral("x")), false, false, false, false, true},
        {Variant::fromOleStr(QStringLiteral("x")), false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Names the variant type in the message, since the table rows have no other label.
        const std::string name = c.v.typeName().toStdString();
        EXPECT_EQ(TbxVariantHelper::IsBoolean(c.v), c.boolean) << name;
        EXPECT_EQ(TbxVariantHelper::IsDate(c.v), c.date) << name;
        EXPECT_EQ(TbxVariantHelper::IsNullOrEmpty(c.v), c.nullOrEmpty) << name;
        EXPECT_EQ(TbxVariantHelper::IsNumeric(c.v), c.numeric) << name;
        EXPECT_EQ(TbxVariantHelper::IsText(c.v), c.text) << name;
    }
}

TEST(HelpersSysVariant, TextAndArrayCount)
{
    // Qt compares a null and an empty string as equal, so this checks just that the text is empty.
    EXPECT_EQ(TbxVariantHelper::ToText(Variant::Null()), QString());
    EXPECT_EQ(TbxVariantHelper::ToText(Variant(QStringLiteral("hola"))), QStringLiteral("hola"));
    EXPECT_EQ(TbxVariantHelper::ToText(Variant(12)), QStringLiteral("12"));
    EXPECT_EQ(TbxVariantHelper::VarArrayCount(Variant()), 0);
    EXPECT_EQ(TbxVariantHelper::VarArrayCount(Variant(5)), 0);
    // Bounds are inclusive: 0 to 4 makes 4 - 0 + 1 = 5 elements. A value that is not an array
    // counts 0 and raises no error.
    EXPECT_EQ(TbxVariantHelper::VarArrayCount(VarArrayCreate(0, 4)), 5);
    EXPECT_EQ(TbxVariantHelper::VarArrayCount(VarArrayOf({Variant(1), Variant(2)})), 2);
}

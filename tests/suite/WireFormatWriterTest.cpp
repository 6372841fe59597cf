// The streaming JSON writer and the wire format's writer forms write the very text the
// nlohmann trees dump.
#include "platform/values/Exception.h"
#include "suite/server/wire/JsonWriter.h"
#include "suite/server/wire/WireFormat.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using nlohmann::json;

// Produces the reference text that the tests compare against. The dump is compact and leaves
// non-ASCII characters as raw UTF-8. The replace handler turns malformed bytes into U+FFFD, where
// the default strict handler would throw and leave nothing to compare.
std::string dumped(const json& j)
{
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned. With a signed char, byte 0xff would shift to a negative
    // index into digits, while here it gives 15 and 15, printed as "ff ".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
        out += ' ';
    }
    return out;
}

// Runs the writer's UTF-16 path into a fresh string. The writer is a temporary that holds no text
// of its own for the caller, so out is read as soon as the single call ends.
std::string writtenString(QStringView s)
{
    std::string out;
    JsonWriter(out).String(s);
    return out;
}

std::string writtenUtf8(std::string_view s)
{
    std::string out;
    JsonWriter(out).Utf8(s);
    return out;
}

// Builds a string from raw UTF-16 units, so a test can place half of a surrogate pair anywhere.
// Decoding UTF-8 could not produce such a string.
QString units(std::initializer_list<char16_t> u)
{
    QString s;
    for (char16_t c : u)
        s.append(QChar(c));
    return s;
}

TEST(JsonWriter, TextIsEscapedAsTheTreeDumpsIt)
{
    // Holds U+0000 to U+001F, the range JSON requires to be escaped. The first unit is zero, so a
    // writer that stopped at a terminator would lose the rest.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    // The surrogate cases cover a lone half of each kind, a high half at the end of the text, a
    // reversed pair, a stray high half before a valid pair, and stray halves around a plain
    // letter. U+007F is in the list because the reference dump leaves it unescaped, unlike the
    // controls below U+0020.
    const QString cases[] = {
        QString(), QStringLiteral("plain"), controls + QStringLiteral("\x7f"),
        QStringLiteral("\"comillas\" \\barra\\ /"), QStringLiteral("ñandú £ € 中文 ελληνικά"),
        QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"), QStringLiteral("\uFFFE\uFFFF\uFEFF"),
        units({0xD800}), units({0xDC00}), units({u'a', 0xD83D}), units({0xDE00, 0xD83D}),
        units({0xD800, 0xD800, 0xDC00}), units({0xDBFF, u'x', 0xDFFF, 0xDFFF}),
    };
    for (const QString& s : cases) {
        // The tree receives UTF-8 that Qt has already converted, so an unpaired surrogate has been
        // replaced before nlohmann sees it. The writer therefore has to match Qt's substitute
        // here, not the U+FFFD that the dump uses for malformed bytes.
        const std::string expected = dumped(json(s.toStdString()));
        EXPECT_EQ(writtenString(s), expected) << hex(expected);
    }
}

TEST(JsonWriter, RandomUtf16MatchesTheTreeDump)
{
    // The seed is fixed and values are reduced with % instead of a standard distribution, so each
    // run draws the same strings and a failure can be repeated.
    std::mt19937 rng(17);
    // Units from every class: controls, ASCII, two- and three-byte, both surrogate halves.
    const std::pair<char16_t, char16_t> ranges[] = {
        {0x00, 0x1F}, {0x20, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xD800, 0xDBFF}, {0xDC00, 0xDFFF}, {0xE000, 0xFFFF},
    };
    for (int round = 0; round < 3000; ++round) {
        QString s;
        const int n = int(rng() % 12);
        for (int k = 0; k < n; ++k) {
            // Picks a class first and then a unit inside it. Surrogates are 2 of the 7 classes,
            // against 1 in 32 if units were drawn evenly from all 65536, so broken and valid pairs
            // both turn up often.
            const auto& [lo, hi] = ranges[rng() % std::size(ranges)];
            s.append(QChar(char16_t(lo + rng() % (hi - lo + 1))));
        }
        const std::string expected = dumped(json(s.toStdString()));
        ASSERT_EQ(writtenString(s), expected) << hex(expected);
    }
}

TEST(JsonWriter, InvalidUtf8IsReplacedAsTheTreeDumpReplacesIt)
{
    // Some literals are split, as in "\xff" "b", because a hex escape takes every hex digit that
    // follows and would swallow the letter. The last case passes its length, 4, because it starts
    // with a zero byte.
    const std::string cases[] = {
        "", "a\xff" "b", "\xc3(", "\xc3\xb1", "\xe2\x82", "\xe2\x82\xac", "\xc0\xaf", "\xe0\x80\xaf", "\xe0\xa0\x80",
        "\xed\xa0\x80", "\xed\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80",
        "\xf5\x80", "\x80\x80", "\xf0\x9f\x98", "\xf0\x9f\x98" "a", std::string("\0\x1f\"\\", 4),
    };
    for (const std::string& s : cases) {
        // The number of replacements matters as well as their place. A truncated "\xf0\x9f\x98"
        // followed by "a" dumps as one U+FFFD and then the "a", whereas "\xc0\xaf" gives two,
        // since neither byte can begin a sequence.
        const std::string expected = dumped(json(s));
        EXPECT_EQ(writtenUtf8(s), expected) << hex(s);
    }
    std::mt19937 rng(1);
    const unsigned char bytes[] = {0x00, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1,
                                   0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xff};
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        const int n = int(rng() % 8);
        // About two bytes in three come from the list and the rest from the full range 0 to 255.
        // Lengths run from 0 to 7, so sequences are often cut off by the end of the string.
        for (int k = 0; k < n; ++k)
            s += char(rng() % 3 ? bytes[rng() % std::size(bytes)] : rng() % 256);
        ASSERT_EQ(writtenUtf8(s), dumped(json(s))) << hex(s);
    }
}

TEST(JsonWriter, NumbersAreWrittenAsTheTreeDumpsThemAndReadBackExactly)
{
    const double doubles[] = {
        0.0, -0.0, 1.0, 2.0, -0.125, 0.1, 1.0 / 3, 45000.75, 1e300, -1e300, 1e15, 1e16, 1e-5, 1.5e-7,
        123456789012345678.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), double(1.1f),
    };
    // Checks the text first and then the value read back from it. An ASSERT inside a lambda leaves
    // only the lambda, so the loops that call it carry on with the next number after a failure.
    auto check = [](double d) {
        std::string out;
        JsonWriter(out).Double(d);
        ASSERT_EQ(out, json(d).dump());
        const double back = json::parse(out).get<double>();
        // Compares bits because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(d)) << out;
    };
    for (double d : doubles)
        check(d);
    std::mt19937_64 rng(5);
    for (int round = 0; round < 20000; ++round) {
        // Reinterprets random bits as a double, which spreads the samples over all exponents,
        // subnormals included. Patterns that come out as infinity or NaN are skipped, as JSON has
        // no number to read back for them.
        const double d = std::bit_cast<double>(rng());
        if (std::isfinite(d))
            check(d);
    }
    // Whole numbers, the common case of amounts and day counts, around where the form changes.
    for (double d : {999999999999999.0, -999999999999999.0, 1e15, -1e15, 1e15 + 2, 9007199254740993.0, 45000.0})
        check(d);
    for (int round = 0; round < 20000; ++round) {
        // The value lies between -2000000000000000 and 1999999999999999, below 2^53 in magnitude,
        // so the conversion to double is exact. The shift by 0 to 49 bits varies the size: the
        // largest shift leaves only small numbers from -4 to 3.
        const int64_t i = int64_t(rng() % 4000000000000000) - 2000000000000000;
        check(double(i >> (rng() % 50)));
    }
    // These dump as null, which cannot be read back as a double, so they are compared as text only
    // and do not go through check.
    for (double d : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        std::string out;
        JsonWriter(out).Double(d);
        EXPECT_EQ(out, json(d).dump());
    }
    // INT64_MIN has no positive counterpart in int64_t, so a writer that negated the value before
    // printing its digits would overflow on it.
    for (int64_t i : {int64_t(0), int64_t(-1), int64_t(INT32_MIN), int64_t(INT32_MAX), INT64_MIN, INT64_MAX}) {
        std::string out;
        JsonWriter(out).Int(i);
        EXPECT_EQ(out, json(i).dump());
    }
    std::string out;
    // 18446744073709551615 does not fit in int64_t; sent through the signed path it would come out
    // as -1.
    JsonWriter(out).UInt(UINT64_MAX);
    EXPECT_EQ(out, json(UINT64_MAX).dump());
}

// The expected text is spelled out by hand here instead of coming from a tree. The calls give only
// keys, values and brackets, so each comma and colon in the result is the writer's own work.
TEST(JsonWriter, NestedMembersAreSeparated)
{
    std::string out;
    JsonWriter w(out);
    w.BeginObject();
    w.Key("a");
    w.BeginArray();
    w.EndArray();
    // The array just closed was empty, yet a comma is due before this key: closing a container has
    // to restore the state of the one around it, which already has a member.
    w.Key("b");
    w.BeginArray();
    w.Null();
    w.BeginObject();
    w.EndObject();
    w.BeginArray();
    w.Bool(true);
    w.Bool(false);
    w.EndArray();
    w.PlainAscii("x");
    w.EndArray();
    // Keys need the same escaping as values: this one must appear as "c\"" in the text.
    w.Key("c\"");
    w.Int(1);
    w.EndObject();
    EXPECT_EQ(out, R"({"a":[],"b":[null,{},[true,false],"x"],"c\"":1})");
}

// Every kind of value the wire carries, at its limits.
std::vector<Variant> everyKindOfValue()
{
    // An array whose lower bound is negative, with four elements indexed -2 to 1. It shows that
    // bounds are carried over, not just the elements in order.
    Variant nested = Variant::createArray(-2, 1);
    nested[-2] = Variant(QStringLiteral("uno"));
    nested[-1] = Variant::arrayOf({Variant(), Variant::Null(), Variant(QByteArray("\x01", 1))});
    // The upper bound is one below the lower, which gives an empty array that still has a lower
    // bound of 5.
    nested[0] = Variant::createArray(5, 4);
    nested[1] = Variant::fromCurrency(Currency{-1});
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls.append(QChar(c));
    // The list keeps apart values that are equal as numbers but differ in kind, such as 0, a byte
    // 0 and 0.0, and it includes both empty and null forms. Other tests reuse it for parameters
    // and arguments, so a kind added here is checked there too.
    return {
        Variant(), Variant::Null(), Variant(true), Variant(false), Variant(0), Variant(INT32_MIN), Variant(INT32_MAX),
        Variant(INT64_MIN), Variant(INT64_MAX), Variant(int64_t(1) << 40),
        Variant::fromSmallint(INT16_MIN), Variant::fromSmallint(INT16_MAX), Variant::fromShortInt(INT8_MIN),
        Variant::fromShortInt(INT8_MAX), Variant::fromByte(0), Variant::fromByte(255), Variant::fromWord(65535),
        Variant::fromLongWord(UINT32_MAX), Variant::fromUInt64(uint64_t(INT64_MAX)), Variant::fromUInt64(0),
        Variant::fromCurrency(Currency{INT64_MIN}), Variant::fromCurrency(Currency{INT64_MAX}),
        Variant::fromCurrency(Currency{123456}),
        Variant(0.0), Variant(-0.0), Variant(2.0), Variant(-0.125), Variant(0.1), Variant(1e300), Variant(-1e-300),
        Variant(std::numeric_limits<double>::denorm_min()), Variant(std::nan("")), Variant(HUGE_VAL), Variant(-HUGE_VAL),
        Variant::fromSingle(1.5f), Variant::fromSingle(0.1f), Variant::fromSingle(-0.0f),
        Variant::fromSingle(std::numeric_limits<float>::infinity()), Variant::fromSingle(std::nanf("")),
        Variant::fromDate(45000.75), Variant::fromDate(-693593.0), Variant::fromDate(0.0),
        Variant(QString()), Variant(QStringLiteral("\"comillas\" \\ / ñandú € 中文")), Variant(controls),
        Variant(QString::fromUtf8("\xF0\x9F\x98\x80")), Variant(units({u'a', 0xD800, u'b', 0xDC00})),
        Variant::fromOleStr(QStringLiteral("olé\n")), Variant::fromAnsiString(QStringLiteral("año\t")),
        Variant::fromOleStr(QString()), Variant(QByteArray()), Variant(QByteArray("\0\1\xff", 3)),
        Variant(QByteArray(100, '\xfe')), Variant::arrayOf({}), nested,
    };
}

std::string appendedVariant(const Variant& v)
{
    std::string out;
    WireFormat::AppendVariant(out, v);
    return out;
}

TEST(WireFormatWriter, ValuesAreWrittenAsTheirTrees)
{
    for (const Variant& v : everyKindOfValue()) {
        SCOPED_TRACE(v.typeName().toStdString());
        const json tree = WireFormat::FromVariant(v);
        const std::string text = appendedVariant(v);
        // Comparing parsed trees shows that the text is valid JSON with the right meaning, but
        // nlohmann finds 1 equal to 1.0 and 0.0 equal to -0.0. The exact text comparison after it
        // catches those differences.
        EXPECT_EQ(json::parse(text), tree) << text;
        EXPECT_EQ(text, dumped(tree));
    }
}

// Wraps the number 7 in the given count of arrays, one per turn, always as the first element. With
// 2 levels the result is [[7, 0], 1].
Variant nestedArrays(int levels)
{
    Variant v(7);
    for (int k = 0; k < levels; ++k)
        v = Variant::arrayOf({v, Variant(k)});
    return v;
}

TEST(WireFormatWriter, NestingIsBoundedAsInTheTree)
{
    const Variant deepest = nestedArrays(WireFormat::kMaxEncodeDepth);
    EXPECT_EQ(appendedVariant(deepest), dumped(WireFormat::FromVariant(deepest)));

    // One level more fails with the tree's message and leaves the text as it was.
    const Variant tooDeep = nestedArrays(WireFormat::kMaxEncodeDepth + 1);
    // The expected message is taken from the tree form, so both forms must fail with the same
    // words; the prefix check below guards against both being empty or unrelated.
    const QString expected = zbtest::messageOf([&] { WireFormat::FromVariant(tooDeep); });
    EXPECT_TRUE(expected.startsWith(QStringLiteral("Error: arreglos anidados"))) << expected.toStdString();
    std::string out = "{\"prefix\":";
    EXPECT_EQ(zbtest::messageOf([&] { WireFormat::AppendVariant(out, tooDeep); }), expected);
    // The first argument can be encoded and only the second is too deep, so text may already have
    // been added when the failure comes. The shared out string is compared once at the end and
    // must hold nothing beyond its prefix after both failed calls.
    EXPECT_EQ(zbtest::messageOf([&] { WireFormat::AppendArgs(out, {Variant(1), tooDeep}); }), expected);
    EXPECT_EQ(zbtest::messageOf([&] { WireFormat::RecordsReply(TDataPacket{{}, {{Variant(1), tooDeep}}}); }), expected);
    EXPECT_EQ(out, "{\"prefix\":");
}

// A packet with a field of every type, a row of values and a row of nulls.
TDataPacket everyFieldType()
{
    // The order of the columns matters: the round trip at the end of the last test reads column
    // 13, which is the ftDateTime one. Inserting a column before it would make that check look at
    // another type.
    const std::pair<TFieldType, Variant> columns[] = {
        {TFieldType::ftUnknown, Variant()},
        {TFieldType::ftString, Variant(QStringLiteral("ANA \"LA\" ÑOÑA"))},
        {TFieldType::ftWideString, Variant(QStringLiteral("中文"))},
        {TFieldType::ftSmallint, Variant::fromSmallint(-3)},
        {TFieldType::ftInteger, Variant(INT32_MAX)},
        {TFieldType::ftLargeint, Variant(INT64_MIN)},
        {TFieldType::ftWord, Variant::fromWord(65535)},
        {TFieldType::ftBoolean, Variant(true)},
        {TFieldType::ftFloat, Variant(-0.0)},
        {TFieldType::ftCurrency, Variant::fromCurrency(Currency{-123456})},
        {TFieldType::ftBCD, Variant(12.345)},
        {TFieldType::ftDate, Variant::fromDate(45000.0)},
        {TFieldType::ftTime, Variant::fromDate(0.75)},
        {TFieldType::ftDateTime, Variant::fromDate(45000.123456789)},
        {TFieldType::ftMemo, Variant(QString(300, QChar(u'x')) + QStringLiteral("\r\n"))},
        {TFieldType::ftBlob, Variant(QByteArray("\x89PNG\r\n\x1a\n", 8))},
    };
    TDataPacket p;
    QList<Variant> values, nulls;
    int k = 0;
    for (const auto& [type, value] : columns) {
        // Sizes run 0, 7, 14 and so on and the flag alternates, so neighbouring fields differ in
        // both. The ñ in the name makes field names go through the non-ASCII path as well.
        p.fields.append(TPacketField{QStringLiteral("CAMPO_%1_ñ").arg(k), type, k * 7, k % 2 == 0});
        values.append(value);
        nulls.append(Variant::Null());
        ++k;
    }
    p.rows = {values, nulls};
    return p;
}

TEST(WireFormatWriter, PacketsParamsAndArgsAreWrittenAsTheirTrees)
{
    const TDataPacket packets[] = {TDataPacket{}, everyFieldType()};
    for (const TDataPacket& p : packets) {
        const json tree = WireFormat::FromPacket(p);
        std::string text;
        WireFormat::AppendPacket(text, p);
        EXPECT_EQ(json::parse(text), tree);
        EXPECT_EQ(text, dumped(tree));
    }

    const std::vector<Variant> values = everyKindOfValue();
    QList<TParamValue> params;
    // The size is read before the append, so it is the index of the new entry. Types cycle through
    // the numbers 0 to 15 regardless of the value, which pairs many values with a type that does
    // not describe them.
    for (const Variant& v : values)
        params.append(TParamValue{QStringLiteral("P%1").arg(params.size()), TFieldType(params.size() % 16), v});
    const QList<TParamValue> paramCases[] = {{}, params};
    for (const auto& ps : paramCases) {
        std::string text;
        WireFormat::AppendParams(text, ps);
        EXPECT_EQ(text, dumped(WireFormat::FromParams(ps)));
    }

    const QList<Variant> args = QList<Variant>(values.begin(), values.end());
    // The third case puts the whole list inside one array argument, followed by an empty array, so
    // each kind of value is also written one level deeper.
    const QList<Variant> argCases[] = {{}, args, {Variant::arrayOf(args), Variant::arrayOf({})}};
    for (const auto& as : argCases) {
        std::string text;
        WireFormat::AppendArgs(text, as);
        EXPECT_EQ(text, dumped(WireFormat::FromArgs(as)));
    }
}

TEST(WireFormatWriter, WholeBodiesMeanWhatTheTreesMeant)
{
    const TDataPacket packet = everyFieldType();
    const QList<Variant> args = {Variant::arrayOf({Variant(QStringLiteral("GetFile")), Variant(QStringLiteral("a.txt"))}),
                                 Variant::arrayOf({Variant(QString()), Variant(QByteArray("abc"))}), Variant(-0.0)};
    QList<TParamValue> params = {
        {QStringLiteral("FEC_ACU1"), TFieldType::ftDateTime, Variant::fromDate(45412.0)},
        {QStringLiteral("COD"), TFieldType::ftInteger, Variant::Null()},
    };
    // Joins the characters that need escaping with a non-ASCII letter and an unpaired surrogate.
    // The trees below get it through WireFormat::Utf8, since they store UTF-8.
    const QString odd = QStringLiteral("\"ñ\"\\\n") + units({0xD800});
    // Pairs each finished body with a tree built by hand. The order of members in these trees does
    // not matter, because nlohmann's default object sorts its keys.
    const struct
    {
        std::string written;
        json tree;
    } cases[] = {
        {WireFormat::RecordsReply(packet),
         json{{"packet", WireFormat::FromPacket(packet)}, {"protocol", WireFormat::kVersion}, {"ok", true}}},
        {WireFormat::RecordsReply(TDataPacket{}),
         json{{"packet", WireFormat::FromPacket(TDataPacket{})}, {"protocol", WireFormat::kVersion}, {"ok", true}}},
        {WireFormat::CallReply(Variant(0), args),
         json{{"result", WireFormat::FromVariant(Variant(0))}, {"args", WireFormat::FromArgs(args)},
              {"protocol", WireFormat::kVersion}, {"ok", true}}},
        {WireFormat::CallReply(Variant(), {}),
         json{{"result", WireFormat::FromVariant(Variant())}, {"args", json::array()},
              {"protocol", WireFormat::kVersion}, {"ok", true}}},
        {WireFormat::LoginReply(QStringLiteral("ab01"), QStringLiteral("QSQLITE")),
         json{{"session", "ab01"}, {"driver", "QSQLITE"}, {"protocol", WireFormat::kVersion}, {"ok", true}}},
        {WireFormat::OkReply(), json{{"protocol", WireFormat::kVersion}, {"ok", true}}},
        {WireFormat::ErrorReply(odd),
         json{{"protocol", WireFormat::kVersion}, {"ok", false}, {"error", WireFormat::Utf8(odd)}}},
        {WireFormat::ErrorReply(QString()), json{{"protocol", WireFormat::kVersion}, {"ok", false}, {"error", ""}}},
        {WireFormat::LoginRequest(QStringLiteral("demo"), odd, QStringLiteral("ZTalvorn.ZTalvornDmr")),
         json{{"user", "demo"}, {"password", WireFormat::Utf8(odd)}, {"server", "ZTalvorn.ZTalvornDmr"}}},
        {WireFormat::LogoutRequest(QStringLiteral("ab01")), json{{"session", "ab01"}}},
        {WireFormat::RecordsRequest(QStringLiteral("ab01"), QStringLiteral("DtsPTemporal"), odd, params),
         json{{"session", "ab01"}, {"provider", "DtsPTemporal"}, {"command", WireFormat::Utf8(odd)},
              {"params", WireFormat::FromParams(params)}}},
        {WireFormat::CallRequest(QStringLiteral("ab01"), QStringLiteral("Generic"), args),
         json{{"session", "ab01"}, {"method", "Generic"}, {"args", WireFormat::FromArgs(args)}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::parse(c.written), c.tree) << c.written;
        // As the dump lists keys in sorted order, the writer has to emit them in that order too:
        // "ok" comes before "protocol" in a reply, and "args" before "method" in a call.
        EXPECT_EQ(c.written, dumped(c.tree));
    }
    // The readers take the written bodies back.
    const json records = WireFormat::Parse(WireFormat::RecordsReply(packet));
    const TDataPacket back = WireFormat::ToPacket(records.at("packet"));
    // Stops the test if the row count is wrong, because the next line indexes the first row.
    ASSERT_EQ(back.rows.size(), 2);
    EXPECT_TRUE(back.rows[0][13] == packet.rows[0][13]);
    // The quote, backslash and newline come back unchanged, but the unpaired surrogate returns as
    // a question mark: the conversion to UTF-8 loses it, so this text does not survive the round
    // trip exactly.
    EXPECT_EQ(WireFormat::Text(WireFormat::Parse(WireFormat::ErrorReply(odd)).at("error")),
              QStringLiteral("\"ñ\"\\\n?"));
}

} // namespace

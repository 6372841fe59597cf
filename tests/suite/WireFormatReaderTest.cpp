// The tree-free reader and the decoders on it accept, refuse and mean what the tree parser and
// the tree decoders do; the trees serve as the oracle.
#include "platform/values/Exception.h"
#include "suite/server/wire/JsonReader.h"
#include "suite/server/wire/WireFormat.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Gives messages as std::string, so that they can be joined to the decoded text and compared with
// it.
std::string messageText(const Exception& e)
{
    return e.Message().toStdString();
}

// Each member decoded by what its name says it holds, written back as replies write it; a
// refused member shows as "!message", a refused body as "#message".
template <typename Decode>
std::string decodeMember(const std::string& key, Decode&& decode)
{
    // The exception stops here and not in the caller, so one refused member leaves the next ones
    // to be decoded and a single body can check many refusals. The callers decode in the arguments
    // of the Append calls, so a refusal by a decoder comes before any of the member is written:
    // member "a" then gives "a:!message".
    std::string out = key + ":";
    try {
        decode(out);
    } catch (const Exception& e) {
        out += "!" + messageText(e);
    }
    return out + "\n";
}

// The oracle's side. The whole body is parsed first, under the JSON depth that belongs to
// maxDepth, and then each member goes to the decoder its name selects. A refusal by the parser
// ends in "#message", while one by a decoder stays within its member's line.
std::string viaTree(const std::string& body, int maxDepth)
{
    try {
        const json b = WireFormat::Parse(body, WireFormat::JsonDepthFor(maxDepth));
        std::string out;
        for (const auto& [key, value] : b.items()) {
            // The two structured bindings get names of their own in the capture, since not every
            // compiler lets a lambda capture them directly.
            out += decodeMember(key, [&, &value = value, &key = key](std::string& o) {
                if (key == "args")
                    WireFormat::AppendArgs(o, WireFormat::ToArgs(value, maxDepth));
                else if (key == "params")
                    WireFormat::AppendParams(o, WireFormat::ToParams(value, maxDepth));
                else if (key == "packet")
                    WireFormat::AppendPacket(o, WireFormat::ToPacket(value, maxDepth));
                else if (key == "text")
                    o += WireFormat::Text(value).toStdString();
                else
                    WireFormat::AppendVariant(o, WireFormat::ToVariant(value, maxDepth));
            });
        }
        return out;
    } catch (const Exception& e) {
        return "#" + messageText(e);
    }
}

// The reader's side, for the member names the tree found (it sorts them).
std::string viaReader(const std::string& body, int maxDepth, const std::vector<std::string>& keys)
{
    // Has to mirror viaTree branch by branch: a name sent to another decoder here would make the
    // two texts differ for a reason that is not the reader's. The Body constructor refuses
    // malformed text before any key is looked at, so such a body gives "#message" even with an
    // empty list of keys.
    try {
        const WireFormat::Body b(body, WireFormat::JsonDepthFor(maxDepth));
        std::string out;
        for (const std::string& key : keys) {
            // The text has neither the "#" nor the "name:" that open viaTree's results, so a
            // member the reader lost shows up as a mismatch.
            if (!b.Has(key))
                return "member missing: " + key;
            out += decodeMember(key, [&](std::string& o) {
                if (key == "args")
                    WireFormat::AppendArgs(o, b.Args(key, maxDepth));
                else if (key == "params")
                    WireFormat::AppendParams(o, b.Params(key, maxDepth));
                else if (key == "packet")
                    WireFormat::AppendPacket(o, b.Packet(key, maxDepth));
                else if (key == "text")
                    o += b.Text(key).toStdString();
                else
                    WireFormat::AppendVariant(o, b.Value(key, maxDepth));
            });
        }
        return out;
    } catch (const Exception& e) {
        return "#" + messageText(e);
    }
}

// Names come once each, as the tree keeps one member per name. The very high depth limit lets
// names be found in bodies that viaTree refuses for their nesting. If the parser refuses, the list
// is empty; a reader that wrongly took such a body would then return an empty text, which lacks
// the "#" expected of it.
std::vector<std::string> treeKeys(const std::string& body)
{
    std::vector<std::string> keys;
    try {
        const json b = WireFormat::Parse(body, 1 << 20);
        for (const auto& [key, value] : b.items())
            keys.push_back(key);
    } catch (const Exception&) {
    }
    return keys;
}

// The JSON library opens its own exception texts with this mark. Refusals without it are compared
// word for word.
bool isParserMessage(const std::string& s)
{
    return s.find("[json.exception.") != std::string::npos;
}

// Both refuse, or both give the same text. Where the tree's parser refuses, its message is
// its own: only the reader's prefix is checked then.
void expectSameMeaning(const std::string& body, int maxDepth = WireFormat::kDefaultMaxDepth)
{
    // Acceptance by one side alone fails in either branch, since just the refusing side's text
    // starts with "#". In the first branch the reader must also name a byte, whatever reason it
    // gives.
    const std::string tree = viaTree(body, maxDepth);
    const std::string reader = viaReader(body, maxDepth, treeKeys(body));
    if (tree.starts_with("#") && isParserMessage(tree)) {
        EXPECT_TRUE(reader.starts_with("#Solicitud mal formada: ")) << body << "\nreader: " << reader;
        EXPECT_NE(reader.find(" en el byte "), std::string::npos) << body << "\nreader: " << reader;
    } else {
        EXPECT_EQ(reader, tree) << body;
    }
}

// Building the Body is the whole check: the grammar, the default depth limit and the demand for an
// object. No member is decoded, so a value with an unknown "t" does not matter here.
std::string accepted(const std::string& body)
{
    try {
        WireFormat::Body b(body);
        return "ok";
    } catch (const Exception& e) {
        return messageText(e);
    }
}

// The counterpart of accepted() for the tree, reduced to yes or no because the two word their
// syntax errors differently.
bool treeAccepts(const std::string& body)
{
    try {
        WireFormat::Parse(body);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

TEST(WireFormatReader, BodiesMeanWhatTheirTreesMean)
{
    // A member's name picks its decoder: "args", "params", "packet" and "text" have their own, and
    // the rest are read as variants. Several numbers sit at a limit. An array from 2147483647 with
    // two items would end at 2147483648, past a 32-bit int, while with one item it still fits.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, and the field size 4294967297
    // would become 1 if cut to 32 bits.
    const std::string bodies[] = {
        R"({"user":"ana","password":"clave ñ","server":"ZTalvorn.ZTalvornDmr"})",
        R"({"session":"ab12","provider":"DtsPTemporal","command":"SELECT 1","params":[
            {"name":"A","type":"ftInteger","value":7},{"name":"B","value":{"t":"date","v":45000.5}},
            {"name":"C","type":"ftString"},{"name":"D","type":"ftBlob","value":{"t":"bytes","v":"AAH/"}}]})",
        R"({"args":[1,-1,2147483648,-2147483649,1.5,-0.0,true,false,null,"x",{"t":"empty"},
            {"t":"smallint","v":-32768},{"t":"shortint","v":127},{"t":"byte","v":255},{"t":"word","v":65535},
            {"t":"longword","v":4294967295},{"t":"int64","v":-9223372036854775808},
            {"t":"uint64","v":18446744073709551615},{"t":"uint64","v":-1},{"t":"single","v":0.1},
            {"t":"double","v":"nan"},{"t":"double","v":"-inf"},{"t":"single","v":"inf"},{"t":"currency","v":-5},
            {"t":"olestr","v":"olé"},{"t":"string","v":"año"},{"t":"date","v":3},
            {"t":"array","lo":-2,"v":[1,{"t":"array","v":[]},"a"]}]})",
        // Refusals of single members, each with the tree's message.
        R"({"a":{"t":"smallint","v":32768},"b":{"t":"byte","v":-1},"c":{"t":"int64","v":9223372036854775808},
            "d":{"t":"int64","v":1.0},"e":{"t":"date","v":"inf"},"f":{"t":"bytes","v":"**"},"g":{"t":"bytes","v":1},
            "h":{"t":"nuevo","v":1},"i":{"v":1},"j":{"t":1},"k":{"t":"double"},"l":[1],"m":{"t":"array","v":{}},
            "n":{"t":"array","lo":2147483647,"v":[1,2]},"o":{"t":"array","lo":2147483647,"v":[1]},
            "p":{"t":"array","lo":-2147483649,"v":[]},"q":{"t":"array","lo":1.5,"v":[]},"r":"a\u0000b",
            "s":{"t":"double","v":"NaN"},"t":{"t":"double","v":null},"u":{"t":"uint64","v":1e3},
            "v":{"t":"currency","v":"1"},"w":18446744073709551615,"x":{"t":"n\u0000","v":1}})",
        R"({"params":{"name":"A"}})", R"({"params":[{"value":1}]})", R"({"params":[3]})",
        R"({"params":[{"name":"A","type":"ftNuevo"}]})", R"({"params":[{"name":1}]})",
        R"({"args":{}})", R"({"args":[[1]]})", R"({"text":5})", R"({"text":"a\u0000"})",
        // A packet with every field type, and the ways a packet can be wrong.
        R"({"packet":{"fields":[{"name":"S","type":"ftString","size":20,"required":true},
            {"name":"W","type":"ftWideString"},{"name":"I","type":"ftSmallint"},{"name":"N","type":"ftInteger"},
            {"name":"L","type":"ftLargeint"},{"name":"O","type":"ftWord"},{"name":"B","type":"ftBoolean","required":1},
            {"name":"F","type":"ftFloat"},{"name":"C","type":"ftCurrency"},{"name":"D","type":"ftBCD","size":4},
            {"name":"E","type":"ftDate"},{"name":"T","type":"ftTime"},{"name":"X","type":"ftDateTime"},
            {"name":"M","type":"ftMemo"},{"name":"G","type":"ftBlob"},{"name":"U","type":"ftUnknown"}],
            "rows":[["a","ñ",{"t":"smallint","v":1},2,9007199254740993,{"t":"word","v":3},true,0.5,
                     {"t":"currency","v":15000},{"t":"double","v":1.25},{"t":"date","v":45000},{"t":"date","v":0.5},
                     {"t":"date","v":45000.25},"memo",{"t":"bytes","v":""},null],
                    [null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]]}})",
        R"({"packet":{"fields":[{"name":"A","type":"ftInteger"}],"rows":[[1],[1,2]]}})",
        R"({"packet":{"fields":[{"name":"A","type":"ftInteger"}],"rows":[[1],[]]}})",
        R"({"packet":{"fields":[{"name":"A","type":"ftInteger"}],"rows":[[{"t":"x"},2]]}})",
        R"({"packet":{"fields":[{"name":"A","type":"ftInteger"}],"rows":[[{"t":"x"}]]}})",
        R"({"packet":{"fields":[{"name":"A","type":"ftInteger"}],"rows":[1]}})",
        R"({"packet":{"fields":[],"rows":[[]]}})", R"({"packet":{"rows":[]}})", R"({"packet":{"fields":[]}})",
        R"({"packet":[]})", R"({"packet":{"fields":{},"rows":[]}})", R"({"packet":{"fields":[1],"rows":[]}})",
        R"({"packet":{"fields":[{"name":"A"}],"rows":[]}})",
        R"({"packet":{"fields":[{"name":"A","type":"ftInteger","size":4294967297}],"rows":[]}})",
        R"({"packet":{"fields":[{"name":"A","type":"ftInteger","size":"4"}],"rows":[]}})",
        // Duplicate names: the last one counts, at every level.
        R"({"session":"a","session":"b","args":[{"t":"int64","v":1,"v":2,"t":"smallint"}],"args":[{"t":"byte","v":3}]})",
        R"({"packet":{"rows":[[1,2]],"fields":[{"name":"A","type":"ftString","name":"B"}],"rows":[["x"]]}})",
        // Escaped names are the names they spell.
        R"({"\u0073ession":"s","\u0061rgs":[{"\u0074":"\u0062yte","v":1}],"packet\u0000":1})",
        R"({})",
    };
    for (const std::string& body : bodies)
        expectSameMeaning(body);
}

TEST(WireFormatReader, TheGrammarIsTheTreeParsers)
{
    // Each text as the value of a member of a body, and as a whole body.
    const std::string values[] = {
        "0", "-0", "1.5", "-1.5e-3", "1E+2", "01", "1.", ".5", "-", "1e", "1e+", "+1", "--1", "0x10", "1.5.2",
        "Infinity", "NaN", "true", "false", "null", "tru", "nul", "nulls", "True", "[]", "[1,]", "[,1]", "[1 2]",
        "{}", "{,}", R"({"a"})", R"({"a" 1})", R"({"a":1,})", R"({1:1})", "[[]]", "[", "]", "{", "\"",
        R"("\"\\\/\b\f\n\r\t")", R"("\u00e9\u00E9")", R"("\ud83d\ude00")", R"("\uD800")", R"("\uDC00")",
        R"("\ud83d\u0041")", R"("\ude00\ud83d")", R"("\ud83d")", R"("\ud83d\")", R"("\u12")", R"("\u12G4")",
        R"("\x41")", R"("\'")", R"("\u0000")", "\"a\tb\"", "\"a\nb\"", std::string("\"a\0b\"", 5), "\"\x7f\"",
        "\"\xc3\xb1\"", "\"\xc3\"", "\"\xc0\x80\"", "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xed\x9f\xbf\"",
        "\"\xef\xbf\xbf\"", "\"\xf0\x90\x80\x80\"", "\"\xf0\x8f\xbf\xbf\"", "\"\xf4\x8f\xbf\xbf\"",
        "\"\xf4\x90\x80\x80\"", "\"\xf5\x80\x80\x80\"", "\"\x80\"", "\"\xff\"", "\"\xe2\x82\"", "\xc3\xb1",
        std::string("1\0x", 3), std::string("{}\0x", 4), std::string("11\0\0/", 5), std::string("\0", 1),
        std::string("[1\0]", 4), " \t\r\n1 \t\r\n", "\f1", "\v1", "1 1", "\"a\"\"b\"", "[1]x", "1/", "/*c*/1",
    };
    // Texts holding a NUL are built with an explicit length, as the literal would otherwise end at
    // the NUL. The raw bytes probe the edges of UTF-8: overlong forms such as C0 80, the encoded
    // surrogate ED A0 80 beside its valid neighbour ED 9F BF, and F4 90 80 80, just above the last
    // code point, beside F4 8F BF BF, which is that last one.
    for (const std::string& v : values) {
        // Valid JSON can still be refused as a whole body: 1 is fine as the value of "v", but
        // alone it is not an object.
        for (const std::string& body : {"{\"v\":" + v + "}", v}) {
            const bool tree = treeAccepts(body);
            const std::string reader = accepted(body);
            if (tree)
                EXPECT_EQ(reader, "ok") << body;
            else
                EXPECT_NE(reader, "ok") << body;
            // Goes beyond yes or no: where both accept, the decoded values have to agree too, for
            // instance what an escape or a surrogate pair turns into.
            expectSameMeaning(body);
        }
    }
}

TEST(WireFormatReader, AByteOrderMarkMayOpenTheBodyOnly)
{
    // The three bytes of the UTF-8 mark. The cases put it before the body, after a space, twice,
    // cut short, inside and at the end.
    const std::string bom = "\xEF\xBB\xBF";
    const std::string cases[] = {
        bom + "{}", bom + " {}", " " + bom + "{}", bom + bom + "{}", "\xEF\xBB{}", "\xEF{}", "\xEF",
        "{\"v\":" + bom + "1}", "{}" + bom,
    };
    for (const std::string& body : cases)
        EXPECT_EQ(accepted(body) == "ok", treeAccepts(body)) << body;
    // The loop would also pass if both sides refused every case; this pins down that a leading
    // mark is really accepted.
    EXPECT_EQ(accepted(bom + "{}"), "ok");
}

TEST(WireFormatReader, ErrorsSayWhatAndWhere)
{
    // Offsets count bytes from zero and point at the first byte that cannot follow. In {"a":1,}
    // the comma is byte 6, so the brace at byte 7 stands where a name should. In {"a":01} the 0 is
    // a complete number, so the 1 at byte 6 is what surprises. A lone surrogate is reported at its
    // backslash, and a text that ends early at its length. A body that is no object has no offset
    // in its message.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a":1,})", "Solicitud mal formada: se esperaba el nombre de un miembro en el byte 7"},
        {R"({"a" 1})", "Solicitud mal formada: se esperaba ':' en el byte 5"},
        {"{\"a\":\"x\xff\"}", "Solicitud mal formada: UTF-8 no válido en un texto en el byte 7"},
        {R"({"a":"\ud800x"})", "Solicitud mal formada: suplente UTF-16 alto sin pareja en el byte 6"},
        {R"({"a":[1 2]})", "Solicitud mal formada: se esperaba ',' o ']' en el byte 8"},
        {R"({"a":01})", "Solicitud mal formada: se esperaba ',' o '}' en el byte 6"},
        {R"({"a":1} x)", "Solicitud mal formada: hay texto después del valor en el byte 8"},
        {R"({"a":1)", "Solicitud mal formada: el texto termina antes de tiempo en el byte 6"},
        {"", "Solicitud mal formada: el texto termina antes de tiempo en el byte 0"},
        {"[1]", "Solicitud mal formada: el cuerpo no es un objeto JSON"},
        {R"("x")", "Solicitud mal formada: el cuerpo no es un objeto JSON"},
    };
    for (const auto& [body, message] : cases)
        EXPECT_EQ(accepted(body), message) << body;
    // This body is well formed, so the refusals below come from the accessors, when a member is
    // asked for.
    const WireFormat::Body b(R"({"a":1,"s":"x"})");
    EXPECT_EQ(zbtest::messageOf([&] { b.Text("session"); }), QStringLiteral("Solicitud mal formada: falta \"session\""));
    EXPECT_EQ(zbtest::messageOf([&] { b.Text("a"); }), QStringLiteral("Solicitud mal formada: se esperaba un texto"));
    EXPECT_EQ(zbtest::messageOf([&] { b.Packet("packet"); }), QStringLiteral("Solicitud mal formada: falta \"packet\""));
    EXPECT_EQ(b.Text("s"), QStringLiteral("x"));
    EXPECT_TRUE(b.IsText("s"));
    EXPECT_FALSE(b.IsText("a"));
    // An absent member is simply not a text here, whereas Text() refuses it with a message.
    EXPECT_FALSE(b.IsText("z"));
}

// Wraps the number 1 in the given count of arrays, or of objects for any other opening character:
// nested(2, '{') gives {"k":{"k":1}}, and zero levels give a bare 1.
std::string nested(int levels, char open = '[')
{
    std::string s;
    for (int k = 0; k < levels; ++k)
        s += open == '[' ? "[" : "{\"k\":";
    s += "1";
    for (int k = 0; k < levels; ++k)
        s += open == '[' ? "]" : "}";
    return s;
}

TEST(WireFormatReader, JsonNestingIsLimitedWhereTheTreeParserLimitsIt)
{
    // The smallest limits matter because there the body's own level uses up much or all of the
    // allowance.
    for (const int limit : {1, 2, 3, 9, WireFormat::JsonDepthFor(WireFormat::kDefaultMaxDepth)}) {
        bool sawAccepted = false;
        bool sawRefused = false;
        // With the body's own level added, the nesting runs from limit - 2 to limit + 2, so both
        // sides of the border are tried. For limit 3 that is one to five levels, the first three
        // allowed. Small limits would start below zero, and those rounds are skipped.
        for (int levels = limit - 3; levels <= limit + 1; ++levels) {
            if (levels < 0)
                continue;
            for (const char open : {'[', '{'}) {
                // The body itself is one level.
                const std::string body = "{\"v\":" + nested(levels, open) + ",\"w\":}";
                std::string tree = "ok";
                // The same body and limit go to both sides separately, each refusal being caught,
                // so that the two messages can be set side by side.
                try {
                    WireFormat::Parse(body, limit);
                } catch (const Exception& e) {
                    tree = messageText(e);
                }
                std::string reader = "ok";
                try {
                    WireFormat::Body b(body, limit);
                } catch (const Exception& e) {
                    reader = messageText(e);
                }
                // The body is malformed after the nesting: whoever gets that far refuses it
                // with a parser message; a refusal for depth is the same from both.
                if (tree.find("anidamiento") != std::string::npos) {
                    EXPECT_EQ(reader, tree) << body << " limit " << limit;
                    sawRefused = true;
                } else {
                    // The tree got past the nesting, so the reader must as well. It may refuse the
                    // missing value of "w" in its own words, but not for depth.
                    EXPECT_EQ(reader.find("anidamiento"), std::string::npos) << body << " limit " << limit;
                    sawAccepted = true;
                }
            }
        }
        // Guards the loop itself: if every body fell on one side of the limit, the comparisons
        // would pass without having tested the border.
        EXPECT_TRUE(sawAccepted && sawRefused) << limit;
    }
    // Skipping a very deep value costs no stack.
    const std::string deep = "{\"v\":" + nested(200000) + "}";
    // The limit lies above the 200001 levels of this body, so the reader has to walk through all
    // of them rather than stop with a depth refusal.
    EXPECT_EQ(WireFormat::Body(deep, 300000).Has("v"), true);
}

TEST(WireFormatReader, ValuesNestAsDeepAsTheTreeDecodersAllow)
{
    // The depth counted here is that of wire values, not of JSON brackets: one array value takes
    // two JSON levels, its object and the list in "v".
    for (const int maxDepth : {1, 2, 5, WireFormat::kDefaultMaxDepth}) {
        for (int arrays = maxDepth - 2; arrays <= maxDepth + 1; ++arrays) {
            if (arrays < 0)
                continue;
            std::string v = "1";
            // Builds from the inside out, so two rounds give an array value whose single item is
            // an array value holding 1.
            for (int k = 0; k < arrays; ++k)
                v = R"({"t":"array","v":[)" + v + "]}";
            // The same value is decoded as an argument and as a variant, so both ways into the
            // decoders meet the limit.
            expectSameMeaning("{\"args\":[" + v + "],\"v\":" + v + "}", maxDepth);
        }
    }
}

TEST(WireFormatReader, NumbersAreClassifiedAndReadAsTheTreeParserReadsThem)
{
    // Covers the ends of the signed and unsigned 64-bit ranges with their next neighbours, numbers
    // that underflow or overflow a double, the smallest subnormals, and a decimal halfway between
    // two doubles, where rounding is decided. The two texts of 400 digits are also longer than a
    // small fixed buffer would take.
    const std::string numbers[] = {
        "0", "-0", "7", "-7", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "18446744073709551615", "18446744073709551616", "-18446744073709551616",
        "99999999999999999999999", "1e400", "-1e400", "1e-400", "-1e-400", "4.9e-324", "2e-324", "1e-310",
        "2.2250738585072011e-308", "1.7976931348623157e308", "1.7976931348623159e308", "0.1", "-0.0", "1E5",
        "0e0", "123456789012345678901234567890e-10", "1.00000000000000011102230246251565404236316680908203125",
        "0." + std::string(400, '0') + "1", std::string(400, '9'),
    };
    for (const std::string& text : numbers) {
        json j;
        try {
            // The JSON library is called directly, as the type it gives the number is needed and
            // not just its value.
            j = json::parse(text);
        } catch (const json::exception&) {
            // Out of the range of a double: refused, in a body too.
            JsonReader r(text, 4);
            EXPECT_EQ(zbtest::messageOf([&] { r.ReadNumber(); }),
                      QStringLiteral("Solicitud mal formada: número fuera de rango en el byte 0")) << text;
            expectSameMeaning("{\"v\":" + text + "}");
            continue;
        }
        JsonReader r(text, 4);
        const JsonReader::Number n = r.ReadNumber();
        // Makes sure the number took the whole text; a reader that stopped halfway could otherwise
        // still return a plausible value.
        r.End();
        switch (n.type) {
        // Signed means written with a minus sign: -7 and -0 come here, 7 is unsigned. The
        // library's is_number_integer() is true for unsigned numbers too, hence the second
        // condition. An integer that fits neither 64-bit type, such as 18446744073709551616, is a
        // float.
        case JsonReader::Number::Integer:
            ASSERT_TRUE(j.is_number_integer() && !j.is_number_unsigned()) << text;
            EXPECT_EQ(n.integer, j.get<int64_t>()) << text;
            break;
        case JsonReader::Number::Unsigned:
            ASSERT_TRUE(j.is_number_unsigned()) << text;
            EXPECT_EQ(n.unsignedValue, j.get<uint64_t>()) << text;
            break;
        case JsonReader::Number::Float: {
            ASSERT_TRUE(j.is_number_float()) << text;
            const double expected = j.get<double>();
            // Compares the bits, because == would take -0.0 for 0.0 and so miss a lost sign.
            EXPECT_EQ(std::memcmp(&n.real, &expected, sizeof expected), 0) << text << " " << n.real << " " << expected;
            break;
        }
        }
    }
}

// The process's locale may write decimals with a comma (QCoreApplication takes it from the
// environment); numbers read the same.
TEST(WireFormatReader, NumbersReadTheSameInALocaleWithADecimalComma)
{
    const std::string numbers[] = {"1.5", "-0.125", "2.5e-3", "1.5e-310", "4.9e-324", "1.5e-400", "-2.5e-330",
                                   "0." + std::string(300, '0') + "15"};
    // The expected values are parsed before the locale changes, so a comma cannot have influenced
    // them.
    std::vector<double> inC;
    for (const std::string& text : numbers)
        inC.push_back(json::parse(text).get<double>());

    // Holds the locale compiled below, so it has to live until the test is done with it.
    QTemporaryDir dir;
    const QByteArray oldPath = qgetenv("LOCPATH");
    // Copied into a string at once, since the pointer setlocale returns may be overwritten by the
    // next call.
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "es_CO.UTF-8")) {
        // Where the system lacks the locale, one is compiled into the temporary directory. The
        // result of the command is not looked at: the setlocale after it tells whether the locale
        // can be used.
        QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("es_CO"), QStringLiteral("-f"),
                                                        QStringLiteral("UTF-8"), dir.filePath(QStringLiteral("es_CO.UTF-8"))});
        // The C library looks for locales in LOCPATH, so this has to be set before setlocale is
        // tried again.
        qputenv("LOCPATH", dir.path().toLocal8Bit());
        if (!std::setlocale(LC_ALL, "es_CO.UTF-8")) {
            qputenv("LOCPATH", oldPath);
            GTEST_SKIP() << "no locale with a decimal comma";
        }
    }
    // Copied while the locale is in force; the check at the end proves that the numbers were
    // really read under a comma.
    const std::string point = std::localeconv()->decimal_point;
    for (size_t k = 0; k < std::size(numbers); ++k) {
        JsonReader r(numbers[k], 4);
        // The type needs no check, as each text has a fraction and is therefore a float, even
        // 1.5e-400, which is too small for a double.
        const double d = r.ReadNumber().real;
        EXPECT_EQ(std::memcmp(&d, &inC[k], sizeof d), 0) << numbers[k] << " " << d;
        std::string out;
        WireFormat::AppendVariant(out, WireFormat::Body("{\"v\":" + numbers[k] + "}").Value("v"));
        // viaTree returns "v:", the value and a line break; dropping two characters and taking the
        // length of out leaves the value.
        EXPECT_EQ(out, viaTree("{\"v\":" + numbers[k] + "}", 4).substr(2, out.size())) << numbers[k];
    }
    std::setlocale(LC_ALL, oldLocale.c_str());
    // Null means the variable was not set at all, which differs from set but empty, so it is
    // removed instead of written back.
    if (oldPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldPath);
    EXPECT_EQ(point, ",");
}

TEST(WireFormatReader, SkippedValuesAreReadAgainWhereTheyWere)
{
    // The leading space, the spaces around the colon and commas, the escaped name and the repeated
    // "a" each matter to a check below.
    const std::string text = R"( {"a" : [1, {"b":"\u00f1"}] , "a\u0062": "x", "a":null} )";
    JsonReader r(text, 3);
    const JsonReader::Members members = r.Object();
    r.End();
    // Object() keeps duplicates in the order of the text; choosing among them is left to Find.
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members[0].key, "a");
    EXPECT_EQ(members[0].value, R"([1, {"b":"\u00f1"}])");
    EXPECT_EQ(members[0].depth, 1);
    EXPECT_EQ(members[1].key, "ab");
    // The last duplicate wins, so "a" is the third member, the null, and not the array.
    EXPECT_EQ(JsonReader::Find(members, "a"), &members[2]);
    EXPECT_EQ(JsonReader::Find(members, "b"), nullptr);

    // Read again, the array is still one level inside the object; offsets count from the
    // start of the whole text.
    JsonReader a = r.At(members[0]);
    ASSERT_TRUE(a.BeginArray());
    EXPECT_EQ(a.ReadNumber().unsignedValue, 1u);
    // NextItem steps over the comma and says whether an item follows; at the closing bracket it
    // returns false.
    ASSERT_TRUE(a.NextItem());
    EXPECT_EQ(a.Object().size(), 1);
    EXPECT_FALSE(a.NextItem());
    // The same slice is now entered as if two levels were already open. The array becomes the
    // third, which the limit of 3 allows, and the object inside it would be the fourth, so Skip
    // refuses it.
    JsonReader deeper = r.At(members[0].value, 2);
    ASSERT_TRUE(deeper.BeginArray());
    deeper.Skip();
    ASSERT_TRUE(deeper.NextItem());
    EXPECT_EQ(zbtest::messageOf([&] { deeper.Skip(); }),
              QStringLiteral("Solicitud mal formada: anidamiento de más de 3 niveles"));
    JsonReader x = r.At(members[1]);
    EXPECT_EQ(x.String(), "x");
    // After reading, the offset stands just behind the closing quote, three bytes past the opening
    // one, counted in the whole text although this reader was given a slice.
    EXPECT_EQ(x.Offset(), text.find("\"x\"") + 3);
}

TEST(WireFormatReader, RepliesAreReadForTheClient)
{
    // The packet mixes a required and an optional field and has a null in its second row, so
    // flags, sizes and nulls all make the round trip.
    TDataPacket p;
    p.fields = {{QStringLiteral("ID"), TFieldType::ftInteger, 0, true}, {QStringLiteral("NOMBRE"), TFieldType::ftString, 40, false}};
    p.rows = {{Variant(1), Variant(QStringLiteral("Ana"))}, {Variant(2), Variant::Null()}};
    const WireFormat::Body records(WireFormat::RecordsReply(p));
    EXPECT_TRUE(records.Bool("ok"));
    EXPECT_EQ(records.Value("protocol").toInt(), WireFormat::kVersion);
    std::string expected;
    // Both packets are compared in their written form, which saves a comparison field by field and
    // cell by cell.
    WireFormat::AppendPacket(expected, p);
    std::string got;
    WireFormat::AppendPacket(got, records.Packet("packet"));
    EXPECT_EQ(got, expected);

    const WireFormat::Body login(WireFormat::LoginReply(QStringLiteral("ab"), QStringLiteral("QSQLITE")));
    EXPECT_EQ(login.Text("session"), QStringLiteral("ab"));
    EXPECT_EQ(login.Text("driver"), QStringLiteral("QSQLITE"));

    const WireFormat::Body call(WireFormat::CallReply(Variant(5), {Variant(QStringLiteral("a")), Variant::Null()}));
    EXPECT_EQ(call.Value("result").toInt(), 5);
    // The null counts as an argument: positions are kept, so the list has two items.
    EXPECT_EQ(call.Args("args").size(), 2);

    const WireFormat::Body error(WireFormat::ErrorReply(QStringLiteral("Error: ñ")));
    EXPECT_FALSE(error.Bool("ok"));
    EXPECT_EQ(error.Text("error"), QStringLiteral("Error: ñ"));
    // The member exists but holds a text, so Bool refuses it; the check covers just the common
    // start of the message.
    EXPECT_EQ(zbtest::messageOf([&] { error.Bool("error"); }).startsWith(QStringLiteral("Solicitud mal formada: ")), true);
}

} // namespace

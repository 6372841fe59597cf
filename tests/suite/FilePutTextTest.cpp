// A file put read from its call's body without decoding the file: it is found only where the
// general decoders would read the same arguments, and its pieces make the same bytes.
#include "platform/values/Exception.h"
#include "suite/server/wire/FilePutText.h"
#include "suite/server/wire/WireFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The file's bytes as the general decoders read the call's arguments; "!message" when refused.
std::string generalBytes(const WireFormat::Body& body)
{
    try {
        const QList<Variant> args = body.Args("args");
        // Item 0 is the function name and items 1 and 2 are the two file names, so the file's
        // bytes are item 3.
        const QByteArray bytes = args[0].items()[3].toBytes();
        return bytes.toStdString();
    } catch (const Exception& e) {
        // A refusal becomes a text, so it shows up as a failed comparison with the decoded bytes
        // and not as an exception that ends the test.
        return "!" + e.Message().toStdString();
    }
}

std::string decoded(std::string_view base64, qsizetype pieceSize)
{
    std::string out;
    // The writer returns true to ask for the next piece. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(FilePutText::Decode(base64, [&](const char* data, qsizetype n) {
        out.append(data, size_t(n));
        return true;
    }, pieceSize));
    return out;
}

TEST(FilePutText, FoundOnlyWhereTheGeneralDecodersReadTheSame)
{
    struct Case
    {
        const char* what;
        std::string in;   // the in array's items after "PutFile"
        std::string out;  // the out argument
        bool found;
    };
    const Case cases[] = {
        {"as the client sends it", R"("a.bin","C:\\Zumbek\\b.bin",{"t":"bytes","v":"YWJjZA=="})", R"({"t":"empty"})", true},
        {"out null", R"("a","b",{"t":"bytes","v":"YWI="})", "null", true},
        {"an empty file", R"("a","b",{"t":"bytes","v":""})", "null", true},
        {"an escaped slash in the base64", R"("a","b",{"t":"bytes","v":"Pz8\/"})", "null", false},
        {"base64 without padding", R"("a","b",{"t":"bytes","v":"YQ"})", "null", false},
        {"base64 with a space", R"("a","b",{"t":"bytes","v":"YW Jj"})", "null", false},
        {"padding inside", R"("a","b",{"t":"bytes","v":"YQ==YWJj"})", "null", false},
        {"a NUL in the name", R"("a","b\u0000c",{"t":"bytes","v":"YWJj"})", "null", false},
        {"a number for a name", R"("a",7,{"t":"bytes","v":"YWJj"})", "null", false},
        {"an out argument with a value", R"("a","b",{"t":"bytes","v":"YWJj"})", "3", false},
        {"a fifth item", R"("a","b",{"t":"bytes","v":"YWJj"},1)", "null", false},
        {"bytes with another member", R"("a","b",{"t":"bytes","v":"YWJj","x":1})", "null", false},
        {"bytes as an array", R"("a","b",{"t":"array","v":[1]})", "null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With out "null" the text ends in ...]},null]}, so the array with the call is args[0] and
        // the out argument is args[1].
        const std::string text = R"({"method":"Generic","args":[{"t":"array","lo":0,"v":["PutFile",)" + c.in + "]},"
                                 + c.out + "]}";
        const WireFormat::Body body(text);
        const std::optional<FilePutText::Put> put = FilePutText::Find(body, "args");
        // An ASSERT leaves the whole test at the first wrong case, and the trace above names that
        // case.
        ASSERT_EQ(put.has_value(), c.found);
        if (!put)
            continue;
        // The first case writes the name with JSON escapes, so the name found must be the
        // unescaped one, C:\Zumbek\b.bin.
        EXPECT_EQ(put->remoteName, body.Args("args")[0].items()[2].toString());
        // A piece of 1 MiB is larger than any of these files. The longest, YWJjZA==, is 8
        // characters and gives 8 / 4 * 3 - 2 = 4 bytes.
        const std::string bytes = decoded(put->base64, 1 << 20);
        EXPECT_EQ(bytes, generalBytes(body));
        EXPECT_EQ(FilePutText::DecodedSize(put->base64), qint64(bytes.size()));
    }
    // A call of another function, or a bound other than 0, goes the general way.
    EXPECT_FALSE(FilePutText::Find(WireFormat::Body(R"({"args":[{"t":"array","lo":0,"v":["GetFile","a","b",{"t":"bytes","v":""}]},null]})"), "args"));
    EXPECT_FALSE(FilePutText::Find(WireFormat::Body(R"({"args":[{"t":"array","lo":1,"v":["PutFile","a","b",{"t":"bytes","v":""}]},null]})"), "args"));
    // A body without the argument gives no put, and no exception either.
    EXPECT_FALSE(FilePutText::Find(WireFormat::Body(R"({"method":"Generic"})"), "args"));
}

TEST(FilePutText, PiecesMakeTheWholeFile)
{
    std::string file;
    // Steps of 7 pass through all 256 byte values before repeating, so NUL and bytes over 127 are
    // covered.
    for (int k = 0; k < 1000; ++k)
        file += char(k * 7);
    const QByteArray base64 = QByteArray::fromStdString(file).toBase64();
    const std::string_view text(base64.constData(), size_t(base64.size()));
    // The sizes include ones that are not multiples of 3 or 4, where a piece could split a base64
    // group, and one larger than the file.
    for (const qsizetype piece : {1, 2, 3, 4, 299, 300, 1 << 20}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(decoded(text, piece), file);
    }
    // 1000 bytes are 333 groups of three and one byte more: 334 * 4 = 1336 characters with two
    // padding signs, and 334 * 3 - 2 = 1000.
    EXPECT_EQ(FilePutText::DecodedSize(text), 1000);
    // Writing stops when the writer says so.
    int pieces = 0;
    // The writer accepts the first piece (1 < 2) and refuses the second (2 < 2 is false). Decode
    // must then return false without a third call.
    EXPECT_FALSE(FilePutText::Decode(text, [&](const char*, qsizetype) { return ++pieces < 2; }, 300));
    EXPECT_EQ(pieces, 2);
}

} // namespace

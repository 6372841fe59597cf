// Engine-free parts of the application server: statement markers, the file store, the wire format.
#include "platform/values/Exception.h"
#include "suite/server/db/SqlStatement.h"
#include "suite/server/store/FileStore.h"
#include "suite/server/wire/WireFormat.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One statement text with what the parser must make of it.
struct MarkerCase
{
    const char* text;
    const char* sql;
    // One entry per placeholder, in order and as written, repeats included: the values are bound
    // along this list.
    QStringList markers;
    // The distinct names, compared without case and kept in their first spelling: :pNro_Cont and
    // :PNRO_CONT give two markers but one name.
    QStringList names;
};

TEST(ServerStatement, MarkersBecomePlaceholders)
{
    const MarkerCase cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b", "SELECT * FROM T WHERE A = ? AND B = ?", {"A", "b"}, {"A", "b"}},
        {"WHERE a = :pNro_Cont OR b = :PNRO_CONT", "WHERE a = ? OR b = ?", {"pNro_Cont", "PNRO_CONT"}, {"pNro_Cont"}},
        {"SELECT ':A', 'it''s :B', \":C\" FROM T", "SELECT ':A', 'it''s :B', \":C\" FROM T", {}, {}},
        {"SELECT x::integer, :P_1 FROM T", "SELECT x::integer, ? FROM T", {"P_1"}, {"P_1"}},
        {"SELECT 1 -- :A\nFROM T /* :B */ WHERE c = :C", "SELECT 1 -- :A\nFROM T /* :B */ WHERE c = ?", {"C"}, {"C"}},
        {"SELECT $$ :A $$, :B", "SELECT $$ :A $$, ?", {"B"}, {"B"}},
        {"SELECT '12:30', a[1:2] FROM T;  ", "SELECT '12:30', a[1:2] FROM T", {}, {}},
        {"SELECT :FEC_ACU1,:FEC_ACU2", "SELECT ?,?", {"FEC_ACU1", "FEC_ACU2"}, {"FEC_ACU1", "FEC_ACU2"}},
        {"SELECT E'\\' :A', :B", "SELECT E'\\' :A', ?", {"B"}, {"B"}},
        {"SELECT /* a /* b */ :A */ :B", "SELECT /* a /* b */ :A */ ?", {"B"}, {"B"}},
        {"SELECT NOMBRE':A'", "SELECT NOMBRE':A'", {}, {}},
    };
    // Parsed, then twice through the kept answers: once parsed there, once found kept.
    for (int round = 0; round < 3; ++round) {
        for (const MarkerCase& c : cases) {
            SCOPED_TRACE(c.text);
            const QString text = QString::fromUtf8(c.text);
            const SqlStatement st = round == 0 ? SqlStatement::Parse(text) : SqlStatement::Parsed(text);
            EXPECT_EQ(st.sql, QString::fromUtf8(c.sql));
            EXPECT_EQ(st.markers, c.markers);
            EXPECT_EQ(st.names, c.names);
        }
    }
}

TEST(ServerStatement, RefusesASecondStatementAndBareQuestionMarks)
{
    // In E'\'' the second quote is escaped and the third closes the literal, so the COMMIT after
    // it is real SQL. A parser that took the backslash as plain text would see one long literal
    // there and let it all through. In e'x\\' the two backslashes are one character and the quote
    // does close. A bare "?" could not be told from the placeholders the parser writes.
    for (const char* text : {"SELECT 1; DELETE FROM T", "SELECT 1;;SELECT 2", "SELECT * FROM T WHERE A = ?",
                             "SELECT E'\\''; COMMIT; BEGIN READ WRITE; DELETE FROM nm_mdeja; COMMIT; SELECT 1 --'",
                             "SELECT e'x\\\\'; DELETE FROM T"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SqlStatement::Parse(QString::fromUtf8(text)), EServerError);
        // A refused text is refused every time, never kept.
        EXPECT_THROW(SqlStatement::Parsed(QString::fromUtf8(text)), EServerError);
        EXPECT_THROW(SqlStatement::Parsed(QString::fromUtf8(text)), EServerError);
    }
    // A semicolon inside a literal is text, and one followed only by a comment ends the single
    // statement.
    EXPECT_NO_THROW(SqlStatement::Parse(QStringLiteral("SELECT ';' FROM T; -- fin")));
}

TEST(ServerFileStore, MapsClientNamesIntoTheStore)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/files");
    // These folders exist with this spelling before the store is used, which is what the names in
    // another case are matched against.
    QDir().mkpath(root + QStringLiteral("/c/Zumbek/Pelm/nm/wrk"));
    const FileStore store(root, 100);
    struct Case { const char* name; const char* expected; };
    // Folders that exist lend their spelling, so "ZUMBEK\pelm\NM\Wrk" becomes
    // "Zumbek/Pelm/nm/wrk"; parts not found on disk, such as "ZTalvorn", stay as the client wrote
    // them. The drive becomes a lower-case folder and "." disappears.
    const Case cases[] = {
        {"RHaberes.doc", "RHaberes.doc"},
        {"C:\\Zumbek\\Pelm\\nm\\wrk\\PlantRetrrural.txt", "c/Zumbek/Pelm/nm/wrk/PlantRetrrural.txt"},
        {"c:\\ZUMBEK\\pelm\\NM\\Wrk\\ZTalvorn\\Talvorn.csv", "c/Zumbek/Pelm/nm/wrk/ZTalvorn/Talvorn.csv"},
        {"D:/Otros/./a.txt", "d/Otros/a.txt"},
        {"plantillas\\Resr.doc", "plantillas/Resr.doc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.Resolve(QString::fromUtf8(c.name)), root + u'/' + QString::fromUtf8(c.expected));
    }
    const QString inside = root + QStringLiteral("/a.txt");
    // A full path already under the root is taken as it is, while "/tmp/x" below is refused.
    EXPECT_EQ(store.Resolve(inside), inside);
    // Besides the ways out of the store, this covers a colon inside a name, a folder without a
    // file, a control character and a name of blanks.
    for (const char* bad : {"..", "a/../../b", "..\\b", "/tmp/x", "C:x", "\\\\host\\share\\x", "a:b", "dir/", "x\ty", "  "}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(store.Resolve(QString::fromUtf8(bad)), EServerError);
    }
}

TEST(ServerFileStore, BareNamesLiveInTheBareFolder)
{
    // The picker edits "C:\Zumbek\Pelm\nm\wrk\PlantRetrrural.txt" while the main form fetches the
    // bare name: both must reach the same file.
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/files");
    QDir().mkpath(root + QStringLiteral("/c/Zumbek/Pelm/nm/wrk"));
    // The third argument is the folder for bare names, written as a client would write it and so
    // mapped like any other name.
    const FileStore store(root, 100, QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\"));
    store.Put(QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\PlantRetrrural.txt"), "v1");
    EXPECT_EQ(store.Get(QStringLiteral("PlantRetrrural.txt")), QByteArray("v1"));
    // A name with a folder in it is not bare and still starts at the root.
    EXPECT_EQ(store.Resolve(QStringLiteral("plantillas\\Resr.doc")), root + QStringLiteral("/plantillas/Resr.doc"));
    // ".." has no separator either, but must not pass for a bare name.
    EXPECT_THROW(store.Resolve(QStringLiteral("..")), EServerError);
}

TEST(ServerFileStore, LinksOutOfTheStoreAreRefused)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/files");
    QDir().mkpath(root);
    QDir().mkpath(dir.path() + QStringLiteral("/secret"));
    // The link lies inside the store and points to a folder beside it. "salida/x.txt" looks fine
    // as text, so the refusal depends on where the path really leads.
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/secret"), root + QStringLiteral("/salida")));
    const FileStore store(root, 100);
    EXPECT_THROW(store.Put(QStringLiteral("salida/x.txt"), "x"), EServerError);
    // The exception alone would not show that nothing had been written first.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/secret/x.txt")));
}

TEST(ServerWireFormat, ValuesKeepTheirTypes)
{
    // Bounds 1 to 2 instead of starting at 0, so the lower bound has to travel too. The second
    // element holds an Empty and a Null, which must stay apart.
    Variant nested = Variant::createArray(1, 2);
    nested[1] = Variant(QStringLiteral("uno"));
    nested[2] = Variant::arrayOf({Variant(), Variant::Null()});
    const Variant cases[] = {
        Variant(), Variant::Null(), Variant(true), Variant(0), Variant(-7), Variant(int64_t(1) << 40),
        Variant(2.0), Variant(-0.125), Variant::fromCurrency(Currency{123456}), Variant::fromDate(45000.75),
        Variant(QString()), Variant(QStringLiteral("ñandú \"x\" ;")), Variant::fromOleStr(QStringLiteral("ole")),
        Variant::fromAnsiString(QStringLiteral("ansi")), Variant::fromSmallint(-3), Variant::fromByte(200),
        Variant::fromWord(65000), Variant::fromLongWord(4000000000u), Variant::fromSingle(1.5f),
        Variant(QByteArray()), Variant(QByteArray("\0\1\xff", 3)), nested,
    };
    for (const Variant& v : cases) {
        SCOPED_TRACE(v.typeName().toStdString());
        // Goes through real text and back, as on the wire, so losses in writing or parsing the
        // JSON show up too.
        const std::string text = WireFormat::FromVariant(v).dump();
        const Variant back = WireFormat::ToVariant(nlohmann::json::parse(text));
        // The exact type, not just an equal value: a smallint -3 may not come back as an integer.
        EXPECT_EQ(back.VarType(), v.VarType()) << text;
        if (v.IsArray()) {
            EXPECT_EQ(back.LowBound(1), v.LowBound(1));
            EXPECT_EQ(back.Count(), v.Count());
            // Byte arrays are compared whole. The other branch knows the shape of nested, so
            // another array added to the cases needs a check of its own.
            if (v.BaseType() == varByte)
                EXPECT_TRUE(back.toBytes() == v.toBytes());
            else
                EXPECT_EQ(back.at(2).at(1).VarType(), uint16_t(varNull));
        } else if (!v.IsEmptyOrNull()) {
            EXPECT_TRUE(back == v) << text;
        }
    }
    // Apart from the list because NaN is not equal to itself. JSON has no number for it, so it
    // needs a special form on the wire.
    const Variant nan = WireFormat::ToVariant(nlohmann::json::parse(WireFormat::FromVariant(Variant(std::nan(""))).dump()));
    EXPECT_TRUE(std::isnan(nan.toDouble()));
}

TEST(ServerWireFormat, MalformedInputIsRefused)
{
    // The last two are valid JSON, but a message has to be an object.
    for (const char* text : {"{not json", "[1,2]", "\"text\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(WireFormat::Parse(text), EServerError);
    }
    // Mostly values just outside their type: 65536 for a word, 4294967296 for a longword. An array
    // from 2147483647 with two elements would end at 2147483648, past a 32-bit index. Unknown or
    // absent types, bad base64 and a text with a zero character are refused too.
    for (const char* value : {R"({"t":"nada","v":1})", R"({"v":1})", R"({"t":"bytes","v":"***"})",
                              R"({"t":"int64","v":"7"})", R"({"t":"array","v":5})",
                              R"({"t":"smallint","v":99999999})", R"({"t":"byte","v":-1})", R"({"t":"word","v":65536})",
                              R"({"t":"longword","v":4294967296})", R"({"t":"int64","v":18446744073709551615})",
                              R"({"t":"date","v":"inf"})", R"({"t":"array","lo":2147483647,"v":[1,2]})",
                              R"({"t":"array","lo":-2147483649,"v":[]})", "\"a\\u0000b\""}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(WireFormat::ToVariant(nlohmann::json::parse(value)), EServerError);
    }
    // Nesting: bounded in the parser (which never recurses) and in the value reader.
    std::string deep;
    for (int k = 0; k < 30000; ++k)
        deep += R"({"t":"array","v":[)";
    deep += "1";
    for (int k = 0; k < 30000; ++k)
        deep += "]}";
    EXPECT_THROW(WireFormat::Parse(R"({"args":[)" + deep + "]}"), EServerError);
    // Parsed by the library directly, without the limit of WireFormat::Parse, so that the limit of
    // the value reader is tested by itself.
    EXPECT_THROW(WireFormat::ToVariant(nlohmann::json::parse(deep)), EServerError);
    std::string fine = "1";
    // Starts at 1 because the number in the middle counts as a level: with a limit of 3 this would
    // wrap it in two arrays. The deepest value allowed must pass both the parser and the reader.
    for (int k = 1; k < WireFormat::kDefaultMaxDepth; ++k)
        fine = R"({"t":"array","v":[)" + fine + "]}";
    EXPECT_NO_THROW(WireFormat::ToArgs(WireFormat::Parse(R"({"args":[)" + fine + "]}")["args"]));
    // One field but two values in the row: the lengths must agree, or values would have no column.
    EXPECT_THROW(WireFormat::ToPacket(nlohmann::json::parse(R"({"fields":[{"name":"A","type":"ftInteger"}],"rows":[[1,2]]})")),
                 EServerError);
}

} // namespace

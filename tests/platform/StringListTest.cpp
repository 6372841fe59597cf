/*
 * Pins down how TStringList splits and joins delimited text, lines and name=value pairs, how it
 * edits and sorts, and how it loads and saves files. The in-memory tests feed literal text and
 * compare the items or the text written back. The file tests use a fixture that reads and writes
 * raw bytes with QFile, so an encoding is checked without relying on the class under test for both
 * directions.
 */
#include "TestSupport.h"

#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/values/StringList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {
// Sets the delimiter and strictness before the text, since they decide how the text is cut, and
// uses a new list for each case.
QStringList split(const QString& text, QChar delimiter, bool strict)
{
    TStringList l;
    l.SetDelimiter(delimiter);
    l.SetStrictDelimiter(strict);
    l.SetDelimitedText(text);
    return l.Items();
}
} // namespace

TEST(StrListDelimited, ReadingItems)
{
    struct Case { const char* text; char delim; bool strict; QStringList expected; };
    // With strict set, only the delimiter separates items; otherwise blanks separate too and those
    // around items are dropped. A trailing delimiter adds an empty item, yet an empty text gives
    // no items. A doubled quote stands for one, an unclosed quote runs to the end, and text right
    // after a closing quote starts a new item when not strict.
    const Case cases[] = {
        {"a;;b", ';', true, {"a", "", "b"}},
        {"a;b;", ';', true, {"a", "b", ""}},
        {";b", ';', true, {"", "b"}},
        {"", ';', true, {}},
        {"a b;c", ';', true, {"a b", "c"}},
        {"a b;c", ';', false, {"a", "b", "c"}},
        {"\"x;y\";z", ';', true, {"x;y", "z"}},
        {"\"say \"\"hi\"\"\";z", ';', true, {"say \"hi\"", "z"}},
        {"\"open", ';', true, {"open"}},
        {"\"\"", ',', false, {""}},
        {"  a , b  ", ',', false, {"a", "b"}},
        {"a b c", ' ', false, {"a", "b", "c"}},
        {"\"ab\"cd,e", ',', false, {"ab", "cd", "e"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(QString::fromUtf8(c.text), QLatin1Char(c.delim), c.strict), c.expected) << c.text;
}

TEST(StrListDelimited, WritingQuotesOnlyWhatNeedsIt)
{
    TStringList l;
    l.SetDelimiter(QLatin1Char(';'));
    l.SetStrictDelimiter(true);
    l.AddStrings({QStringLiteral("a b"), QString(), QStringLiteral("x;y"), QStringLiteral("q\"t")});
    // In strict mode a blank needs no quotes. The delimiter and the quote do, and a quote inside
    // an item is doubled.
    EXPECT_EQ(l.DelimitedText(), QStringLiteral("a b;;\"x;y\";\"q\"\"t\""));
    l.SetStrictDelimiter(false);
    // Blanks now separate items on reading, so "a b" has to be quoted to stay whole.
    EXPECT_EQ(l.DelimitedText(), QStringLiteral("\"a b\";;\"x;y\";\"q\"\"t\""));

    TStringList back;
    back.SetDelimiter(QLatin1Char(';'));
    back.SetDelimitedText(l.DelimitedText());
    EXPECT_EQ(back.Items(), l.Items());

    TStringList one;
    one.Add(QString());
    // A single empty item is written as a pair of quotes, because an empty text would read back as
    // a list with no items.
    EXPECT_EQ(one.DelimitedText(), QStringLiteral("\"\""));
}

TEST(StrListDelimited, CommaTextIgnoresDelimiterSettings)
{
    TStringList l;
    l.SetDelimiter(QLatin1Char(';'));
    l.SetStrictDelimiter(true);
    // Comma text uses the comma and splits at blanks whatever is set, so "a b" becomes two items,
    // and the list's own settings must be unchanged afterwards.
    l.SetCommaText(QStringLiteral("a b,\"c,d\""));
    EXPECT_EQ(l.Items(), (QStringList{"a", "b", "c,d"}));
    EXPECT_EQ(l.CommaText(), QStringLiteral("a,b,\"c,d\""));
    EXPECT_EQ(l.Delimiter(), QLatin1Char(';'));
    EXPECT_TRUE(l.StrictDelimiter());
}

TEST(StrListText, LineBreaks)
{
    TStringList l;
    l.SetText(QStringLiteral("a\r\nb\nc\rd\r\n"));
    // CRLF, LF and CR each end a line, and a break at the very end does not add an empty item.
    EXPECT_EQ(l.Items(), (QStringList{"a", "b", "c", "d"}));
    // Text writes CRLF after every item, the last included, whichever breaks were read.
    EXPECT_EQ(l.Text(), QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
    l.SetText(QStringLiteral("x\r\n\r\ny"));
    EXPECT_EQ(l.Items(), (QStringList{"x", "", "y"}));
}

TEST(StrListNames, NameValueAccess)
{
    TStringList l;
    l.SetText(QStringLiteral("Uno=1\nDOS=2=b\nsolo\nvacio="));
    // Names are matched without regard to case.
    EXPECT_EQ(l.IndexOfName(QStringLiteral("dos")), 1);
    // The first = ends the name, so "DOS=2=b" has the value "2=b".
    EXPECT_EQ(l.Values(QStringLiteral("dos")), QStringLiteral("2=b"));
    EXPECT_EQ(l.Names(1), QStringLiteral("DOS"));
    // A line without = has neither name nor value, so searching for the name "solo" finds nothing.
    EXPECT_EQ(l.Names(2), QString());
    EXPECT_EQ(l.ValueFromIndex(2), QString());
    EXPECT_EQ(l.ValueFromIndex(3), QString());
    EXPECT_EQ(l.IndexOfName(QStringLiteral("solo")), -1);

    l.SetValues(QStringLiteral("uno"), QStringLiteral("uno!"));
    // The entry is found as "Uno" but rewritten with the name as passed in.
    EXPECT_EQ(l[0], QStringLiteral("uno=uno!"));
    l.SetValues(QStringLiteral("tres"), QStringLiteral("3"));
    EXPECT_EQ(l[l.Count() - 1], QStringLiteral("tres=3"));
    // Setting an empty value removes the entry instead of leaving "DOS=".
    l.SetValues(QStringLiteral("DOS"), QString());
    EXPECT_EQ(l.IndexOfName(QStringLiteral("dos")), -1);
}

TEST(StrListItems, EditingAndSearch)
{
    TStringList l;
    l.AddStrings({QStringLiteral("b"), QStringLiteral("A")});
    l.Insert(0, QStringLiteral("c"));
    // The list is now c, b, A, and the search ignores case.
    EXPECT_EQ(l.IndexOf(QStringLiteral("a")), 2);
    l.Delete(1);
    EXPECT_EQ(l.Items(), (QStringList{"c", "A"}));
    // Two items are left, so index 2 is past the end for Delete, and inserting at 3 would leave a
    // gap.
    EXPECT_THROW(l.Delete(2), EConvertError);
    EXPECT_THROW(static_cast<void>(l[-1]), EConvertError);
    EXPECT_THROW(l.Insert(3, QStringLiteral("x")), EConvertError);
}

TEST(StrListSorted, KeepsOrderAndHandlesDuplicates)
{
    TStringList l;
    l.SetSorted(true);
    for (const char* s : {"pera", "Banano", "mango", "banano"})
        l.Add(QString::fromUtf8(s));
    // Sorting ignores case, and so does the duplicate test: "banano" is dropped because "Banano"
    // is already there.
    EXPECT_EQ(l.Items(), (QStringList{"Banano", "mango", "pera"}));
    EXPECT_EQ(l.IndexOf(QStringLiteral("PERA")), 2);
    // A sorted list chooses the position itself, so inserting at a given index is refused.
    EXPECT_THROW(l.Insert(0, QStringLiteral("x")), EConvertError);
    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add(QStringLiteral("MANGO")), EConvertError);
    l.SetDuplicates(TDuplicates::dupAccept);
    l.Add(QStringLiteral("MANGO"));
    EXPECT_EQ(l.Count(), 4);
}

class StrListFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Uses EXPECT because ASSERT can only be used in functions that return void.
    QByteArray bytes(const QString& name) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void write(const QString& name, const QByteArray& b) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
};

TEST_F(StrListFiles, SavesInEachEncoding)
{
    TStringList l;
    l.AddStrings({QStringLiteral("Año"), QStringLiteral("€")});
    l.SaveToFile(path(QStringLiteral("a.txt")), TTextEncoding::Ansi);
    // In Windows-1252 ñ is F1 and € is 80, one byte each.
    EXPECT_EQ(bytes(QStringLiteral("a.txt")), QByteArray("A\xF1o\r\n\x80\r\n"));
    l.SaveToFile(path(QStringLiteral("u.txt")), TTextEncoding::UTF8);
    EXPECT_EQ(bytes(QStringLiteral("u.txt")), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Año\r\n€\r\n").toUtf8());
    l.SaveToFile(path(QStringLiteral("n.txt")), TTextEncoding::UTF8NoBOM);
    EXPECT_EQ(bytes(QStringLiteral("n.txt")), QStringLiteral("Año\r\n€\r\n").toUtf8());
}

TEST_F(StrListFiles, LoadDetectsByteOrderMark)
{
    struct Case { QByteArray content; TTextEncoding found; };
    // The second case has no mark and is taken as Ansi. The third is UTF-16, low byte first, and
    // needs its length of 12 given, since the constructor would otherwise stop at the first zero
    // byte.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF") + QStringLiteral("Año\n€").toUtf8(), TTextEncoding::UTF8},
        {QByteArray("A\xF1o\r\n\x80"), TTextEncoding::Ansi},
        {QByteArray("\xFF\xFE" "A\0\xF1\0o\0\n\0\xAC\x20", 12), TTextEncoding::Unicode},
    };
    for (const Case& c : cases) {
        write(QStringLiteral("in.txt"), c.content);
        TStringList l;
        l.LoadFromFile(path(QStringLiteral("in.txt")));
        EXPECT_EQ(l.Items(), (QStringList{QStringLiteral("Año"), QStringLiteral("€")}));
        EXPECT_EQ(l.Encoding(), c.found);
    }
}

TEST_F(StrListFiles, SaveKeepsTheEncodingLoadedAndMapsWindowsPaths)
{
    // The file on disk is Datos.TXT. Loading and saving use backslashes and other letter cases,
    // and both must reach this same file instead of creating a second one.
    write(QStringLiteral("Datos.TXT"), QByteArray("\xEF\xBB\xBF") + QByteArray("x"));
    TStringList l;
    // Native path with backslashes and a different letter case.
    l.LoadFromFile(dir.path() + QStringLiteral("\\datos.txt"));
    l.Add(QStringLiteral("ñ"));
    l.SaveToFile(dir.path() + QStringLiteral("\\DATOS.txt"));
    // No encoding is passed to the save, so the one found on loading is used: the mark is kept and
    // ñ is written as UTF-8.
    EXPECT_EQ(bytes(QStringLiteral("Datos.TXT")), QByteArray("\xEF\xBB\xBFx\r\n") + QStringLiteral("ñ\r\n").toUtf8());
}

TEST_F(StrListFiles, MissingFileRaisesInOutError)
{
    TStringList l;
    EXPECT_THROW(l.LoadFromFile(path(QStringLiteral("none.txt"))), EInOutError);
    // Saving does not create missing folders.
    EXPECT_THROW(l.SaveToFile(path(QStringLiteral("no/such/dir/x.txt"))), EInOutError);
}

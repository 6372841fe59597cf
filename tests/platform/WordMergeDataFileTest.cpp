/*
 * Pins the exact bytes of the merge data file and checks that the reader turns them back into the
 * same values. Rows go through EncodeHeader and EncodeRow, then back through DecodeMergeData or,
 * from disk, ReadMergeDataFile. The header row comes back as an ordinary first row.
 */
#include "platform/word/MergeDataFile.h"

#include "TestSupport.h"

#include <QTemporaryDir>

using namespace word;

// Two digits are a minimum width: column 3 is C03, while column 100 becomes C100. The semicolon
// follows each name, the last one too.
TEST(WordMergeDataFile, HeaderNamesEveryColumnWithTwoDigitsAndASemicolon)
{
    EXPECT_EQ(EncodeHeader(3), QByteArray("C01;C02;C03;\r\n"));
    const QByteArray h30 = EncodeHeader(30);
    EXPECT_TRUE(h30.startsWith("C01;C02;C03;C04;C05;C06;C07;C08;C09;C10;C11;"));
    EXPECT_TRUE(h30.endsWith("C29;C30;\r\n"));
    EXPECT_EQ(MergeHeaderNames(100).last(), QStringLiteral("C100"));
}

TEST(WordMergeDataFile, ValuesAreWrittenByteExactUnlessTheyMustBeQuoted)
{
    struct Case
    {
        QStringList values;
        QByteArray bytes;
    };
    // The bytes are Windows-1252, where "ñ" is F1 and "€" is 80. The literal is split before "ez"
    // because a hex escape would otherwise swallow the "e" as a further digit. Quotes appear only
    // around values with a semicolon, a double quote or a line break, and inner double quotes are
    // doubled; spaces and single quotes need none.
    const Case cases[] = {
        {{QStringLiteral("Pérez Núñez"), QString(), QStringLiteral("$ 1.234,50")},
         QByteArray("P\xE9rez N\xFA\xF1" "ez;;$ 1.234,50;\r\n")},
        {{QStringLiteral("  dos  blancos "), QStringLiteral("'simple'")}, QByteArray("  dos  blancos ;'simple';\r\n")},
        {{QStringLiteral("a;b")}, QByteArray("\"a;b\";\r\n")},
        {{QStringLiteral("dijo \"sí\"")}, QByteArray("\"dijo \"\"s\xED\"\"\";\r\n")},
        {{QStringLiteral("línea 1\r\nlínea 2"), QStringLiteral("x\ny")},
         QByteArray("\"l\xEDnea 1\r\nl\xEDnea 2\";\"x\ny\";\r\n")},
        {{QString()}, QByteArray(";\r\n")},
        {{QStringLiteral("€ ¿?")}, QByteArray("\x80 \xBF?;\r\n")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeRow(c.values), c.bytes) << c.values.join(QLatin1Char('|')).toStdString();
        const QList<QStringList> back = DecodeMergeData(c.bytes);
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back.first(), c.values);
    }
}

TEST(WordMergeDataFile, ReaderTakesHeaderAndRowsWhateverTheLineEnds)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const QList<QStringList> expected = {
        {QStringLiteral("C01"), QStringLiteral("C02")},
        {QStringLiteral("Año"), QString()},
        {QStringLiteral("a;b"), QStringLiteral("z")},
    };
    // All three inputs must give the same rows. Blank lines add no row, the final semicolon adds
    // no column, and "Año;;" still has two columns, the second empty.
    const Case cases[] = {
        {"crlf", QByteArray("C01;C02;\r\nA\xF1o;;\r\n\"a;b\";z;\r\n")},
        {"lf and blank lines", QByteArray("C01;C02;\n\nA\xF1o;;\n\"a;b\";z;\n\n")},
        {"cr alone, no final semicolon, no final end", QByteArray("C01;C02\rA\xF1o;;\r\"a;b\";z")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMergeData(c.bytes), expected) << c.name;
}

TEST(WordMergeDataFile, ReadsAFileAndNamesAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Talvorn.csv"));
    zbtest::touch(path, EncodeHeader(2) + EncodeRow({QStringLiteral("1"), QStringLiteral("Ñandú")}));
    const QList<QStringList> rows = ReadMergeDataFile(path);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1), (QStringList{QStringLiteral("1"), QStringLiteral("Ñandú")}));
    // The message must hold the full path, so that a user can tell which file was not found.
    const QString missing = dir.filePath(QStringLiteral("no.csv"));
    EXPECT_TRUE(zbtest::messageOf([&] { ReadMergeDataFile(missing); }).contains(missing));
}

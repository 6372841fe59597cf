/*
 * Exercises OoxmlPackage by writing a package to disk, reading it back and comparing parts, order
 * and raw bytes, then by feeding it files it must reject. Parts go in through SetPart and come out
 * through Write or ToBytes; Read and FromBytes rebuild a package from those bytes. The failure
 * cases check that the error text carries the name of the file concerned.
 */
#include "platform/word/OoxmlPackage.h"

#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace word;

TEST(WordPackage, RoundTripKeepsPartsAndOrderWithContentTypesFirst)
{
    OoxmlPackage p;
    p.SetPart(QStringLiteral("word/document.xml"), QByteArray("<w:document/>"));
    p.SetPart(QStringLiteral("_rels/.rels"), QByteArray("<Relationships/>"));
    p.SetPart(QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>"));
    QByteArray big(3 << 20, 'x');  // a large part goes through the fast compression level
    // Every 97th byte gets a letter (index 97 gives 97 % 26 = 19, so 't'), which breaks up the
    // single run of 'x' and lets the comparison after reading notice shifted data.
    for (int i = 0; i < big.size(); i += 97)
        big[i] = char('a' + i % 26);
    p.SetPart(QStringLiteral("word/media/imagen ñ.bin"), big);
    p.SetPart(QStringLiteral("word/document.xml"), QByteArray("<w:document>2</w:document>"));  // replaces in place

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Resp.doc"));
    p.Write(path);
    const QByteArray bytes = zbtest::readFile(path);
    EXPECT_TRUE(OoxmlPackage::LooksLikeZip(bytes));
    // A local header has 30 fixed bytes before the name, and this name is 19 characters long.
    EXPECT_EQ(bytes.mid(30, 19), QByteArray("[Content_Types].xml"));  // name of the first local header

    const OoxmlPackage back = OoxmlPackage::Read(path);
    // The content types were set third yet come first; the rest keep the order of their first
    // SetPart.
    EXPECT_EQ(back.PartNames(), (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("word/document.xml"),
                                             QStringLiteral("_rels/.rels"), QStringLiteral("word/media/imagen ñ.bin")}));
    EXPECT_EQ(back.Part(QStringLiteral("word/document.xml")), QByteArray("<w:document>2</w:document>"));
    EXPECT_EQ(back.Part(QStringLiteral("word/media/imagen ñ.bin")), big);
    EXPECT_LT(bytes.size(), big.size() / 4);

    OoxmlPackage changed = back;
    changed.RemovePart(QStringLiteral("_rels/.rels"));
    EXPECT_FALSE(changed.HasPart(QStringLiteral("_rels/.rels")));
    EXPECT_TRUE(changed.Part(QStringLiteral("_rels/.rels")).isEmpty());
    EXPECT_EQ(OoxmlPackage::FromBytes(changed.ToBytes(), path).PartNames().size(), 3);

    // Other zip tools read what we write.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (!unzip.isEmpty()) {
        QProcess proc;
        proc.start(unzip, {QStringLiteral("-tq"), path});
        ASSERT_TRUE(proc.waitForFinished());
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardOutput().toStdString();
    }
}

TEST(WordPackage, UnreadablePackagesNameTheFile)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // The explicit lengths (4 + 7 = 11, and 8) take the literals as raw bytes.
    const Case cases[] = {
        {"text", QByteArray("C01;C02;\r\n")},
        {"truncated zip", QByteArray("PK\x03\x04garbage", 11)},
        {"old binary", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0')},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".doc"));
        zbtest::touch(path, c.bytes);
        EXPECT_TRUE(zbtest::messageOf([&] { OoxmlPackage::Read(path); }).contains(path)) << c.name;
    }
    // A zip without content types is no Open XML package.
    OoxmlPackage p;
    p.SetPart(QStringLiteral("a.txt"), "a");
    // The name x.docx is given to FromBytes alone, so finding it in the message shows that the
    // reading was refused.
    EXPECT_TRUE(zbtest::messageOf([&] { OoxmlPackage::FromBytes(p.ToBytes(), QStringLiteral("x.docx")); })
                    .contains(QStringLiteral("x.docx")));
    const QString missing = dir.filePath(QStringLiteral("no.docx"));
    EXPECT_TRUE(zbtest::messageOf([&] { OoxmlPackage::Read(missing); }).contains(missing));
    // Writing into a folder that does not exist fails loudly.
    const QString bad = dir.filePath(QStringLiteral("no/such/dir/x.docx"));
    // Adds the part whose absence failed above, leaving the folder as the reason for the next
    // error.
    p.SetPart(QStringLiteral("[Content_Types].xml"), "<Types/>");
    EXPECT_TRUE(zbtest::messageOf([&] { p.Write(bad); }).contains(bad));
}

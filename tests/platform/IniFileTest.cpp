/*
 * Writes small INI files byte by byte into a temporary folder, runs TIniFile over them, and checks
 * either the values it returns or the exact bytes it leaves on disk. The read tests fix the lookup
 * rules: case, quotes, defaults, number formats, encodings and duplicates. The write tests compare
 * the whole file after a change, so a line touched by accident shows up as well as a wrong value.
 * Within a test the order matters, because later expectations are built from the bytes the earlier
 * calls left behind.
 */
#include "TestSupport.h"

#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Each test gets its own folder, and Textos.ini does not exist in it until write() is called. A
// test that skips write() therefore starts from a missing file.
class IniFileFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("Textos.ini")); }
    // Opening with WriteOnly truncates, so a second call replaces the content. Without the Text
    // flag, \n and \r\n reach the disk as given. The file is closed on return, so a TIniFile made
    // afterwards sees all of it.
    void write(const QByteArray& b) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    QByteArray read() const
    {
        QFile f(file());
        // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

using IniRead = IniFileFixture;
using IniWrite = IniFileFixture;

// IniRead and IniWrite are aliases of the same fixture; they only sort the tests into two named
// suites.
TEST_F(IniRead, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed)
{
    // Covers a space before \r\n, double quotes and single quotes around values, and the key
    // "unidad" in two sections, so that a lookup ignoring the section would fail.
    write("; comentario\n[MONTO0]\nunidad = PESO \r\nUnidades=\"PESOS\"\nCentavos='CVS'\n[Otra]\nunidad=X\n");
    TIniFile ini(file());
    struct Case { const char* section; const char* key; const char* expected; };
    // The last two rows miss on purpose: an unknown key in a known section and an unknown section
    // both give the caller's default.
    const Case cases[] = {
        {"monto0", "UNIDAD", "PESO"},
        {"MONTO0", "unidades", "PESOS"},
        {"Monto0", "centavos", "CVS"},
        {"OTRA", "Unidad", "X"},
        {"MONTO0", "terminal", "def"},
        {"Nada", "unidad", "def"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("def")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
}

TEST_F(IniRead, IntegersAndBooleans)
{
    // Both 0x1F and $10 are hexadecimal, giving 31 and 16. "7a" is not read as 7: a value that is
    // not wholly a number gives the default, 65.
    write("[VERSION]\nMSSQL=70\nHex=0x1F\nDollar=$10\nMalo=7a\nSi=1\nNo=0\n");
    TIniFile ini(file());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("version"), QStringLiteral("mssql"), 65), 70);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VERSION"), QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VERSION"), QStringLiteral("Dollar"), 0), 16);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VERSION"), QStringLiteral("Malo"), 65), 65);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VERSION"), QStringLiteral("Falta"), 65), 65);
    // For the two keys that exist, the default is the opposite of the stored value, so falling
    // back to it would fail the test.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("VERSION"), QStringLiteral("Si"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("VERSION"), QStringLiteral("No"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("VERSION"), QStringLiteral("Falta"), true));
}

TEST_F(IniRead, Windows1252AndUtf8ByteOrderMark)
{
    // Without a byte order mark the single byte F1 is read as Windows-1252 ñ.
    write("[FIRMAS]\nNombre=Mu\xF1oz\n");
    EXPECT_EQ(TIniFile(file()).ReadString(QStringLiteral("FIRMAS"), QStringLiteral("Nombre"), QString()),
              QStringLiteral("Muñoz"));
    // With the mark the same name is read as UTF-8. The mark must not stick to the first header,
    // or the section FIRMAS would not be found.
    write(QByteArray("\xEF\xBB\xBF[FIRMAS]\nNombre=") + QStringLiteral("Muñoz").toUtf8() + "\n");
    EXPECT_EQ(TIniFile(file()).ReadString(QStringLiteral("firmas"), QStringLiteral("nombre"), QString()),
              QStringLiteral("Muñoz"));
}

TEST_F(IniRead, SectionListsAndExistence)
{
    // Holds a key repeated in other case, a commented key, an empty value, a section without keys,
    // and the section A again as [a].
    write("[A]\nk1=1\n;k0=0\nK1=dup\nk2=\n[Vacia]\n[a]\nk3=3\n");
    TIniFile ini(file());
    TStringList keys;
    ini.ReadSection(QStringLiteral("a"), keys);
    // The first k1 wins and its repeat is dropped. k3 is absent because the second [a] is not
    // merged into the first.
    EXPECT_EQ(keys.Items(), (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    TStringList values;
    ini.ReadSectionValues(QStringLiteral("A"), values);
    EXPECT_EQ(values.Items(), (QStringList{QStringLiteral("k1=1"), QStringLiteral("k2=")}));
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Items(), (QStringList{QStringLiteral("A"), QStringLiteral("Vacia")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("a")));
    // A section without keys is listed by ReadSections, yet SectionExists says no.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Vacia")));
    // An empty value still counts as existing; a commented-out key does not.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("K2")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k0")));
}

TEST_F(IniWrite, OtherContentIsKeptByteForByte)
{
    // Mixed line ends, trailing spaces, a remark after a value and no line break at the end:
    // everything a rewrite from parsed values would lose.
    const QByteArray before("; encabezado  \n"
                            "[FormatoFechaServidor]\n"
                            "Orden = DMA   ; sin tocar\r\n"
                            "Formato=dd/mm/yyyy\n"
                            "\n"
                            "[FIRMAS]\r\n"
                            "Firma1=Ana\r\n"
                            "; nota\r\n"
                            "[MONTO0]\n"
                            "unidad=PESO");
    write(before);
    TIniFile ini(file());
    ini.WriteString(QStringLiteral("firmas"), QStringLiteral("FIRMA1"), QStringLiteral("Beatriz Núñez"));
    // Only the value changes: the key keeps the file's spelling, Firma1, not the caller's FIRMA1.
    // The literal is split after \xF1 because the following "e" would be taken as another hex
    // digit.
    const QByteArray expected1 = QByteArray(before).replace("Firma1=Ana\r\n", "Firma1=Beatriz N\xFA\xF1" "ez\r\n");
    EXPECT_EQ(read(), expected1);

    ini.WriteString(QStringLiteral("FIRMAS"), QStringLiteral("Cargo1"), QStringLiteral("Jefe"));
    // A new key goes after the section's last key, ahead of the comment "; nota" that follows it.
    const QByteArray expected2 = QByteArray(expected1).replace("ez\r\n", "ez\r\nCargo1=Jefe\r\n");
    EXPECT_EQ(read(), expected2);

    ini.WriteInteger(QStringLiteral("Nueva"), QStringLiteral("N"), 5);
    // The last line had no line break, so one is added first; otherwise the new header would be
    // glued to unidad=PESO.
    const QByteArray expected3 = expected2 + "\r\n[Nueva]\r\nN=5\r\n";
    EXPECT_EQ(read(), expected3);

    ini.WriteBool(QStringLiteral("MONTO0"), QStringLiteral("flag"), true);
    // MONTO0 is no longer the last section, so the key must land before [Nueva]. True is stored as
    // 1.
    EXPECT_EQ(read(), QByteArray(expected3).replace("unidad=PESO\r\n", "unidad=PESO\r\nflag=1\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("FIRMAS"), QStringLiteral("firma1"), QString()),
              QStringLiteral("Beatriz Núñez"));
}

TEST_F(IniWrite, EraseSectionAndDeleteKeyLeaveTheRest)
{
    write("[A]\r\nx=1\r\ny=2\r\n; de A\r\n[B]\r\nz=3\r\n");
    TIniFile ini(file());
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("X"));
    EXPECT_EQ(read(), QByteArray("[A]\r\ny=2\r\n; de A\r\n[B]\r\nz=3\r\n"));
    // Erasing takes the header and everything up to the next header, including the comment that
    // DeleteKey left in place.
    ini.EraseSection(QStringLiteral("a"));
    EXPECT_EQ(read(), QByteArray("[B]\r\nz=3\r\n"));
    // The key z does exist in B, but a missing section is no reason to look elsewhere: both calls
    // leave the file unchanged and raise nothing.
    ini.DeleteKey(QStringLiteral("Nada"), QStringLiteral("z"));
    ini.EraseSection(QStringLiteral("Nada"));
    EXPECT_EQ(read(), QByteArray("[B]\r\nz=3\r\n"));
}

TEST_F(IniWrite, NewFileIsWindows1252WithCrLf)
{
    // No write() here: the file is created by the first WriteString, with CRLF and one byte for ñ.
    TIniFile ini(file());
    ini.WriteString(QStringLiteral("FIRMAS"), QStringLiteral("Nombre"), QStringLiteral("Peña"));
    EXPECT_EQ(read(), QByteArray("[FIRMAS]\r\nNombre=Pe\xF1" "a\r\n"));
}

TEST_F(IniWrite, Utf8FileStaysUtf8)
{
    // The mark at the start decides the encoding for writing too: ñ becomes two bytes, and the
    // mark and the bare \n stay.
    write("\xEF\xBB\xBF[S]\nk=v\n");
    TIniFile ini(file());
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("ñ"));
    EXPECT_EQ(read(), QByteArray("\xEF\xBB\xBF[S]\nk=") + QStringLiteral("ñ").toUtf8() + "\n");
}

TEST_F(IniWrite, WindowsPathGoesThroughTheMapping)
{
    zbtest::MappedRoot root;
    QDir().mkpath(root.path() + QStringLiteral("/c/Zumbek/Version"));
    {
        // The inner block closes the file, and so flushes it, before TIniFile opens it.
        QFile f(root.path() + QStringLiteral("/c/Zumbek/Version/Textos.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[VERSION]\nMSSQL=80\n");
    }
    // The drive letter maps to the folder c under the root, and the rest of the path is matched
    // regardless of case.
    TIniFile ini(QStringLiteral("C:\\ZUMBEK\\version\\textos.INI"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), 65), 80);
    ini.WriteInteger(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), 90);
    EXPECT_EQ(TIniFile(root.path() + QStringLiteral("/c/Zumbek/Version/Textos.ini"))
                  .ReadInteger(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), 0),
              90);
    // The write must reach the existing file; a second one spelled textos.INI beside it would fail
    // here.
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/c/Zumbek/Version")).entryList(QDir::Files),
              QStringList{QStringLiteral("Textos.ini")});
}

TEST_F(IniWrite, UnwritableFolderRaisesInOutError)
{
    // A missing folder is no error for the constructor or for reading, which gives the default;
    // only writing raises.
    TIniFile ini(dir.filePath(QStringLiteral("no/existe/x.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_THROW(ini.WriteString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")), EInOutError);
}

/*
 * Pins down the exact answers of the general helpers: day counts, paths and folders, text files,
 * file search, strings, colours, date ranges, field types and a modal option dialog. The plain
 * helpers run through tables of input and expected output. Those that touch the disk, the shell or
 * message boxes use a fixture that points the special folders into a temporary directory and
 * clears its global overrides afterwards. The dialog tests queue an inspector before the blocking
 * call, and it reads the dialog and then presses a button.
 */
#include "TestSupport.h"

#include "platform/data/DataSet.h"
#include "platform/system/Shell.h"
#include "platform/system/ShellFolders.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/uTbxUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <vector>

using zbtest::readFile;
using zbtest::touch;

TEST(UtilsDayCount, SplitsUnderEachBase)
{
    struct Case { int total, base; uint16_t y, m, d; };
    // Months have 30 days and the base sets only the length of the year. With base 365, 364 days
    // are 12 months and 4 days, as the months never carry into a year. A base other than 360, 365
    // or 366 counts as 360, so 395 over 400 is 1 year, 1 month and 5 days. A negative total gives
    // zeros.
    const Case cases[] = {
        {0, 360, 0, 0, 0},    {359, 360, 0, 11, 29}, {360, 360, 1, 0, 0},  {395, 360, 1, 1, 5},
        {364, 365, 0, 12, 4}, {365, 365, 1, 0, 0},   {366, 366, 1, 0, 0},  {365, 366, 0, 12, 5},
        {395, 400, 1, 1, 5},  {395, 0, 1, 1, 5},     {730, 365, 2, 0, 0},  {10799, 360, 29, 11, 29},
        {-5, 360, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // 99 is an impossible answer, so the zero and negative totals also prove that the outputs
        // are written.
        uint16_t y = 99, m = 99, d = 99;
        TbxUtils::GetAgniosMesesDias(c.total, y, m, d, c.base);
        EXPECT_EQ(y, c.y) << c.total << "/" << c.base;
        EXPECT_EQ(m, c.m) << c.total << "/" << c.base;
        EXPECT_EQ(d, c.d) << c.total << "/" << c.base;
    }
}

TEST(UtilsDayCount, TotalsAddBack)
{
    // 360 + 30 + 5 is 395, and base 7 is treated as 360 too. With 365 the same parts make 400.
    EXPECT_EQ(TbxUtils::GetTotalDias(1, 1, 5, 360), 395);
    EXPECT_EQ(TbxUtils::GetTotalDias(1, 1, 5, 7), 395);
    EXPECT_EQ(TbxUtils::GetTotalDias(1, 1, 5, 365), 400);
    EXPECT_EQ(TbxUtils::GetTotalDias(2, 0, 0, 366), 732);
    // Splitting and adding back must agree under the default base: 4017 is 11 years, 1 month and
    // 27 days, and 3960 + 30 + 27 is 4017 again.
    for (int total : {0, 29, 359, 360, 4017}) {
        uint16_t y = 0, m = 0, d = 0;
        TbxUtils::GetAgniosMesesDias(total, y, m, d);
        EXPECT_EQ(TbxUtils::GetTotalDias(y, m, d), total);
    }
}

TEST(UtilsMonths, NamesAndDefault)
{
    EXPECT_EQ(TbxUtils::getNombreMes(1, QStringLiteral("?")), QStringLiteral("Enero"));
    EXPECT_EQ(TbxUtils::getNombreMes(9, QStringLiteral("?")), QStringLiteral("Septiembre"));
    EXPECT_EQ(TbxUtils::getNombreMes(12, QStringLiteral("?")), QStringLiteral("Diciembre"));
    // Months run from 1 to 12; the numbers just outside answer the given default.
    EXPECT_EQ(TbxUtils::getNombreMes(0, QStringLiteral("Ninguno")), QStringLiteral("Ninguno"));
    EXPECT_EQ(TbxUtils::getNombreMes(13, QStringLiteral("Ninguno")), QStringLiteral("Ninguno"));
}

TEST(UtilsPaths, AjustarTrailingPath)
{
    struct Case { const char* in; const char* out; };
    // The double backslash that opens a network path is kept, while later pairs shrink to one; a
    // run of three comes out as two. Leading blanks go, and forward slashes are left as they are.
    // A missing separator is put after the drive, or in front of a bare file name, but none is
    // added at the end: "C:\dir" stays as it is.
    const Case cases[] = {
        {"\\\\srv\\share\\\\dir\\f.txt", "\\\\srv\\share\\dir\\f.txt"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\"},
        {"C:\\a\\\\b\\\\\\c\\f", "C:\\a\\b\\\\c\\f"},
        {"C:\\Zumbek\\\\Tmp\\\\", "C:\\Zumbek\\Tmp\\"},
        {"  C:\\x\\file", "C:\\x\\file"},
        {"C:\\dir", "C:\\dir"},
        {"C:dir", "C:\\dir"},
        {"file.txt", "\\file.txt"},
        {"/home/u/.local/share\\\\Brixlane\\Zumbek\\Tmp\\", "/home/u/.local/share\\Brixlane\\Zumbek\\Tmp\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbxUtils::AjustarTrailingPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

class UtilsFolders : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    // Stands in for the drives: a path on C: ends up below the folder "c" of this root.
    zbtest::MappedRoot root;
    QString docs, lad, common;
    void SetUp() override
    {
        docs = tmp.path() + QStringLiteral("/Documentos");
        lad = tmp.path() + QStringLiteral("/local");
        common = tmp.path() + QStringLiteral("/publico");
        // Overrides are global to the process, so they are set for each test and cleared in
        // TearDown.
        SetSpecialFolderOverride(CSIDL_PERSONAL, docs);
        SetSpecialFolderOverride(CSIDL_LOCAL_APPDATA, lad);
        SetSpecialFolderOverride(CSIDL_COMMON_DOCUMENTS, common);
    }
    // Also resets the shell command and the dialog handler, which only some tests set. The handler
    // may hold references to locals of the test that has just ended.
    void TearDown() override
    {
        SetSpecialFolderOverride(CSIDL_PERSONAL, QString());
        SetSpecialFolderOverride(CSIDL_LOCAL_APPDATA, QString());
        SetSpecialFolderOverride(CSIDL_COMMON_DOCUMENTS, QString());
        SetShellOpenCommand({});
        SetDialogHandler({});
    }
};

TEST_F(UtilsFolders, ZumbekFoldersAreComposedAndCreated)
{
    // The backslashes around the sub folder do not double up in the answer. It mixes the host's
    // prefix with Windows separators, so the disk check below spells the same folder with forward
    // slashes.
    EXPECT_EQ(TbxUtils::getZumbekMyDocumentsFolder(QStringLiteral("\\ZTalvorn\\"), true),
              docs + QStringLiteral("\\Brixlane\\Zumbek\\ZTalvorn\\"));
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/Brixlane/Zumbek/ZTalvorn")).isDir());

    // With false the path is only composed and nothing is created, as the next check confirms.
    EXPECT_EQ(TbxUtils::getZumbekLocalAppDataFolder(QStringLiteral("Tmp\\"), false),
              lad + QStringLiteral("\\Brixlane\\Zumbek\\Tmp\\"));
    EXPECT_FALSE(QFileInfo::exists(lad + QStringLiteral("/Brixlane")));
    // What follows the last backslash is taken as a file name: its folder is made, the file itself
    // is not.
    EXPECT_EQ(TbxUtils::getZumbekLocalAppDataFolder(QStringLiteral("Tmp\\ZTalvorn.ini"), true),
              lad + QStringLiteral("\\Brixlane\\Zumbek\\Tmp\\ZTalvorn.ini"));
    EXPECT_TRUE(QFileInfo(lad + QStringLiteral("/Brixlane/Zumbek/Tmp")).isDir());
    EXPECT_FALSE(QFileInfo::exists(lad + QStringLiteral("/Brixlane/Zumbek/Tmp/ZTalvorn.ini")));

    EXPECT_EQ(TbxUtils::getZumbekCommonDocsFolder(QString(), false), common + QStringLiteral("\\Brixlane\\Zumbek\\"));
    // Unlike the composed folders above, this answer has no trailing backslash.
    EXPECT_EQ(TbxUtils::getMyDocumentsFolder(QString(), false), docs);
    EXPECT_EQ(TbxUtils::GetSpecialFolderPath(CSIDL_PERSONAL, false), docs);
    // An unknown folder number answers an empty string instead of throwing.
    EXPECT_EQ(TbxUtils::GetSpecialFolderPath(999, false), QString());
}

TEST_F(UtilsFolders, UnmadeFolderIsStillAnswered)
{
    // A plain file blocks the folder, so it cannot be created. The path is answered all the same,
    // which means a caller cannot take the answer as proof that the folder exists.
    touch(lad + QStringLiteral("/Brixlane"), "a file where a folder should be");
    EXPECT_EQ(TbxUtils::getZumbekLocalAppDataFolder(QStringLiteral("Tmp\\"), true),
              lad + QStringLiteral("\\Brixlane\\Zumbek\\Tmp\\"));
    EXPECT_FALSE(DirectoryExists(lad + QStringLiteral("\\Brixlane\\Zumbek\\Tmp\\")));
}

TEST_F(UtilsFolders, VerificarDirectorioCreatesTheFolderPart)
{
    TbxUtils::VerificarDirectorio(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\ZTalvorn\\Talvorn.csv"));
    EXPECT_TRUE(QFileInfo(root.path() + QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/c/Zumbek/Pelm/Nm/Wrk/ZTalvorn/Talvorn.csv")));
    // Climbing above the drive root is refused with an exception, in contrast to the silent
    // failure in the previous test.
    EXPECT_THROW(TbxUtils::VerificarDirectorio(QStringLiteral("C:\\..\\fuera\\x.txt")), EInOutError);
}

TEST_F(UtilsFolders, TextToFileWritesAppendsAndKeepsEncoding)
{
    // The same folder as in the answers below, written with forward slashes for reading the bytes
    // back.
    const QString tmpDir = lad + QStringLiteral("/Brixlane/Zumbek/Tmp/");
    EXPECT_EQ(TbxUtils::TextToFile(QStringLiteral("uno\ndós"), QStringLiteral("log.txt"), false, false, false),
              lad + QStringLiteral("\\Brixlane\\Zumbek\\Tmp\\log.txt"));
    // Line feeds become CR LF and one more ends the text. Without the UTF-8 flag "ó" is the single
    // byte F3.
    EXPECT_EQ(readFile(tmpDir + QStringLiteral("log.txt")), QByteArray("uno\r\nd\xF3s\r\n"));

    // Appending first writes a line break, so a blank line separates the new text from the old.
    TbxUtils::TextToFile(QStringLiteral("tres"), QStringLiteral("log.txt"), true, false, false);
    EXPECT_EQ(readFile(tmpDir + QStringLiteral("log.txt")), QByteArray("uno\r\nd\xF3s\r\n\r\ntres\r\n"));

    TbxUtils::TextToFile(QStringLiteral("ñ"), QStringLiteral("u.txt"), false, true, false);
    EXPECT_EQ(readFile(tmpDir + QStringLiteral("u.txt")), QByteArray("\xEF\xBB\xBF\xC3\xB1\r\n"));
    // The flag asks for single bytes, but the file already starts with a UTF-8 mark, and that
    // decides: "é" is written as C3 A9, with no second mark.
    TbxUtils::TextToFile(QStringLiteral("é"), QStringLiteral("u.txt"), true, false, false);
    EXPECT_EQ(readFile(tmpDir + QStringLiteral("u.txt")), QByteArray("\xEF\xBB\xBF\xC3\xB1\r\n\r\n\xC3\xA9\r\n"));

    // This relative name brings its own folder and, with the last flag true, lands beside Tmp and
    // not inside it.
    EXPECT_EQ(TbxUtils::TextToFile(QStringLiteral("x"), QStringLiteral("Sub\\f.txt"), false, false, true),
              lad + QStringLiteral("\\Brixlane\\Zumbek\\Sub\\f.txt"));
    EXPECT_EQ(readFile(lad + QStringLiteral("/Brixlane/Zumbek/Sub/f.txt")), QByteArray("x\r\n"));

    // A full path is used where it points, after its doubled backslash has been reduced; missing
    // folders are made.
    EXPECT_EQ(TbxUtils::TextToFile(QStringLiteral("y"), QStringLiteral("C:\\Zumbek\\Logs\\\\a.log"), false, false, false),
              QStringLiteral("C:\\Zumbek\\Logs\\a.log"));
    EXPECT_EQ(readFile(root.path() + QStringLiteral("/c/Zumbek/Logs/a.log")), QByteArray("y\r\n"));
}

TEST_F(UtilsFolders, FindFilesMatchesMaskAndSkipsDotFolders)
{
    const QString base = tmp.path() + QStringLiteral("/buscar");
    // Holds a dot file and two dot folders: the file must be found, while the contents of ".git"
    // and "sub/.cache" must not.
    for (const char* f : {"a.txt", "B.TXT", "c.doc", "noext", ".oculto.txt", "sub/d.txt", "sub/deeper/f.txt",
                          ".git/e.txt", "sub/.cache/g.txt"})
        touch(base + QLatin1Char('/') + QString::fromUtf8(f));

    TStringList found;
    TbxUtils::FindFiles(base + QStringLiteral("\\"), QStringLiteral("*.txt"), true, found);
    const QString s = base + QStringLiteral("\\");
    // The files of a folder come before those of its sub folders. Case is ignored both by the mask
    // and in the order, so "B.TXT" matches and follows "a.txt".
    EXPECT_EQ(found.Items(), (QStringList{s + QStringLiteral(".oculto.txt"), s + QStringLiteral("a.txt"),
                                          s + QStringLiteral("B.TXT"), s + QStringLiteral("sub\\d.txt"),
                                          s + QStringLiteral("sub\\deeper\\f.txt")}));

    TStringList top;
    top.Add(QStringLiteral("previo"));
    // The base lacks its final backslash here, yet the found paths still have one. The search adds
    // to the list without clearing it, and "*.*" also takes names without a dot.
    TbxUtils::FindFiles(base, QStringLiteral("*.*"), false, top);
    EXPECT_EQ(top.Count(), 6);  // the earlier item and five files, "noext" included
    EXPECT_EQ(top[0], QStringLiteral("previo"));
    EXPECT_GE(top.IndexOf(s + QStringLiteral("noext")), 0);
}

TEST_F(UtilsFolders, AbrirCarpetaReportsAFailedOpen)
{
    std::vector<TDialogRequest> seen;
    // Answers OK in place of a real message box, which would otherwise block the test.
    SetDialogHandler([&](const TDialogRequest& r) {
        seen.push_back(r);
        return IDOK;
    });
    touch(tmp.path() + QStringLiteral("/carpeta/doc.txt"));
    // A program that does not exist makes the open fail and so brings up the warning.
    SetShellOpenCommand({tmp.path() + QStringLiteral("/no-such-program")});
    TbxUtils::AbrirCarpeta(tmp.path() + QStringLiteral("/carpeta\\doc.txt"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, TDialogRequest::KindMessageBox);
    EXPECT_EQ(seen[0].text, QStringLiteral("No se pudo abrir la carpeta"));
    EXPECT_EQ(seen[0].caption, QStringLiteral("Error"));
    // The flags can carry other bits besides the icon, so only the icon part is compared.
    EXPECT_EQ(seen[0].flags & MB_ICONMASK, MB_ICONWARNING);

    seen.clear();
    // "true" is a Unix command that just ends with success, so no folder window opens and no
    // message may appear.
    SetShellOpenCommand({QStringLiteral("true")});
    TbxUtils::AbrirCarpeta(tmp.path() + QStringLiteral("/carpeta\\doc.txt"));
    EXPECT_TRUE(seen.empty());
}

TEST(UtilsText, IncStrWorkedExamples)
{
    struct Case { const char* in; const char* out; };
    // A letter wraps and carries to the left: "Az" gives "Ba", and "zz" grows to "aaa". The carry
    // also passes into digits, so "9z" gives "10a". Each letter keeps its case, as "Zz" to "AAa"
    // shows. Zeros in front of a number stay, so "A009" becomes "A0010", but a run of zeros alone
    // collapses: "X00" gives "X1". Outer blanks are trimmed, and a number that reaches sixteen
    // digits comes out in exponent form.
    const Case cases[] = {
        {"A009", "A0010"}, {"ABC19", "ABC20"}, {"Az", "Ba"},   {"zz", "aaa"}, {"ZZ", "AAA"},
        {"9z", "10a"},     {"X00", "X1"},      {"A-B", "A-C"}, {"", ""},      {"  7 ", "8"},
        {"0", "1"},        {"a9", "a10"},      {"10z", "11a"}, {"A99", "A100"}, {"Zz", "AAa"},
        {"999999999999999", "1E15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbxUtils::IncStr(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(UtilsText, SepararNombresKeepsParticlesWithTheNextWord)
{
    struct Case { const char* in; char sep; const char* out; };
    // Particles such as "de la" or "San" join the word after them, whatever their case, and keep
    // their spelling. A particle with no word after it stands alone. Tabs split like blanks, and
    // two blanks in a row give an empty item. Text with a single name, or only blanks, comes back
    // untouched, outer blanks included.
    const Case cases[] = {
        {"A de la B C", ';', "A;de la B;C"},
        {"María DEL Carmen San Juan", ';', "María;DEL Carmen;San Juan"},
        {"Ana\tLucía Pérez", '|', "Ana|Lucía|Pérez"},
        {"Ana  Lucía", ';', "Ana;;Lucía"},
        {" Pedro de ", ';', "Pedro;de"},
        {"  Juan  ", ';', "  Juan  "},
        {"   ", ';', "   "},
        {"Los Ángeles Ruiz", ';', "Los Ángeles;Ruiz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbxUtils::SepararNombres(QString::fromUtf8(c.in), QLatin1Char(c.sep)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(UtilsText, PaddingItemsAndDefaults)
{
    EXPECT_EQ(TbxUtils::LeftPad(QStringLiteral("7"), 3, QLatin1Char('0')), QStringLiteral("007"));
    // Text that is too long loses characters on the left, so the result has the asked width either
    // way.
    EXPECT_EQ(TbxUtils::LeftPad(QStringLiteral("12345"), 3, QLatin1Char('0')), QStringLiteral("345"));
    // The sign is treated as an ordinary character, so the zeros go in front of it.
    EXPECT_EQ(TbxUtils::LeftPad(-5, 4, QLatin1Char('0')), QStringLiteral("00-5"));
    EXPECT_EQ(TbxUtils::LeftPad(42, 2, QLatin1Char(' ')), QStringLiteral("42"));

    EXPECT_EQ(TbxUtils::getItemFromStr(QStringLiteral("a;b;c"), 1, QLatin1Char(';'), QStringLiteral("d")), QStringLiteral("b"));
    // Items count from 0. An empty item is a valid answer; the default is given only past the end,
    // as with index 3 below. A blank does not split an item.
    EXPECT_EQ(TbxUtils::getItemFromStr(QStringLiteral("a;;c"), 1, QLatin1Char(';'), QStringLiteral("d")), QString());
    EXPECT_EQ(TbxUtils::getItemFromStr(QStringLiteral("a;b;c"), 3, QLatin1Char(';'), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(TbxUtils::getItemFromStr(QStringLiteral("a b;c"), 0, QLatin1Char(';'), QStringLiteral("d")), QStringLiteral("a b"));

    // Case is ignored but blanks are not: " b" is not found and answers -1.
    EXPECT_EQ(TbxUtils::IndiceDe(QStringLiteral("b"), {QStringLiteral("A"), QStringLiteral("B")}), 1);
    EXPECT_EQ(TbxUtils::IndiceDe(QStringLiteral(" b"), {QStringLiteral("A"), QStringLiteral("B")}), -1);

    EXPECT_EQ(TbxUtils::StrDefault(QString(), QStringLiteral("x")), QStringLiteral("x"));
    // Only empty text is replaced; a single blank counts as content.
    EXPECT_EQ(TbxUtils::StrDefault(QStringLiteral(" "), QStringLiteral("x")), QStringLiteral(" "));

    // The limit includes the dots: 6 leaves room for three letters and "...". Text of exactly that
    // length is not cut.
    EXPECT_EQ(TbxUtils::StrMaxLen(QStringLiteral("abcdefghij"), 6), QStringLiteral("abc..."));
    EXPECT_EQ(TbxUtils::StrMaxLen(QStringLiteral("abcdef"), 6), QStringLiteral("abcdef"));

    // The value follows the clock, so only its shape is checked: 8 digits for the date, 14 with
    // the time.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}$")).match(TbxUtils::getFechaHoraStr(false)).hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(TbxUtils::getFechaHoraStr(true)).hasMatch());
}

TEST(UtilsText, StrToColorDef)
{
    // None of the valid entries gives this colour, so getting it back can only mean the default
    // was used.
    const QColor def(1, 2, 3);
    struct Case { const char* text; QColor expected; };
    // Plain and "$" numbers hold red in the lowest byte: "$FF0000" is blue and "255" is red. The
    // "#" form has the usual web order, with red first. Names work with or without "cl" and in
    // either case, and "clNone" answers the default like an unknown name.
    const Case cases[] = {
        {"clRed", QColor(255, 0, 0)}, {"CLNAVY", QColor(0, 0, 128)}, {"red", QColor(255, 0, 0)},
        {"$FF0000", QColor(0, 0, 255)}, {"255", QColor(255, 0, 0)}, {"#00ff00", QColor(0, 255, 0)},
        {"clNone", def}, {"536870911", def}, {"clNoExiste", def}, {"", def}, {"-1", def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbxUtils::StrToColorDef(QString::fromUtf8(c.text), def), c.expected) << c.text;
}

TEST(UtilsDates, ValidarRangoFechas)
{
    const TDateTime a = EncodeDate(2024, 2, 1);
    const TDateTime b = EncodeDate(2024, 2, 29);
    // A date of 0 counts as not set. The answer is the message to show, and empty text means the
    // range is valid; equal dates are allowed.
    EXPECT_EQ(TbxUtils::ValidarRangoFechas(0, b), QStringLiteral("La fecha Inicial no es válida o no ha sido definida"));
    EXPECT_EQ(TbxUtils::ValidarRangoFechas(a, 0), QStringLiteral("La fecha final no es válida o no ha sido definida"));
    EXPECT_EQ(TbxUtils::ValidarRangoFechas(b, a), QStringLiteral("La fecha inicial no puede ser mayor que la fecha final"));
    EXPECT_EQ(TbxUtils::ValidarRangoFechas(a, a), QString());

    // -1 is never a result here, so it shows that a rejected range leaves both outputs alone, even
    // when both texts were readable and only their order was wrong.
    TDateTime outA = -1, outB = -1;
    struct Case { const char* start; const char* end; const char* answer; };
    // Texts are read day first by default. "30/02/2024" has the right form but is no real day, so
    // it fails just like "xx".
    const Case cases[] = {
        {"xx", "29/02/2024", "La Fecha inicial no es válida"},
        {"30/02/2024", "29/02/2024", "La Fecha inicial no es válida"},
        {"01/02/2024", "", "La Fecha final no es válida"},
        {"29/02/2024", "01/02/2024", "La fecha inicial no puede ser mayor que la fecha final"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TbxUtils::ValidarRangoFechas(QString::fromUtf8(c.start), QString::fromUtf8(c.end), outA, outB),
                  QString::fromUtf8(c.answer))
            << c.start << " " << c.end;
        EXPECT_EQ(outA, -1);
        EXPECT_EQ(outB, -1);
    }
    EXPECT_EQ(TbxUtils::ValidarRangoFechas(QStringLiteral("01/02/2024"), QStringLiteral("29/02/2024"), outA, outB),
              QString());
    EXPECT_EQ(outA, a);
    EXPECT_EQ(outB, b);

    TFormatSettings us;
    // With the month first, "02/29/2024" is valid; read day first it would be rejected, so this
    // shows that the passed settings are used.
    us.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    EXPECT_EQ(TbxUtils::ValidarRangoFechas(QStringLiteral("02/01/2024"), QStringLiteral("02/29/2024"), outA, outB, us),
              QString());
    EXPECT_EQ(outA, a);
}

TEST(UtilsDataSet, ChangeFieldTypeKeepsTheLabel)
{
    TDataSet ds;
    ds.AddField(TFieldType::ftString, QStringLiteral("COD_EMPL"), 10, QStringLiteral("Código"));
    ds.AddField(TFieldType::ftString, QStringLiteral("VALOR"), 20, QStringLiteral("Valor pagado"));

    // With the fourth argument false the existing field is not replaced: the answer is null and
    // its type stays as it was.
    EXPECT_EQ(TbxUtils::ChangeFieldType(ds, QStringLiteral("VALOR"), TFieldType::ftFloat, false, 0), nullptr);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("VALOR")).DataType(), TFieldType::ftString);

    // The field is swapped for a new one of the same name, and the count stays at 2. The label is
    // carried over to it.
    TField* f = TbxUtils::ChangeFieldType(ds, QStringLiteral("VALOR"), TFieldType::ftFloat, true, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, ds.FindField(QStringLiteral("VALOR")));
    EXPECT_EQ(f->DataType(), TFieldType::ftFloat);
    EXPECT_EQ(f->DisplayLabel(), QStringLiteral("Valor pagado"));
    EXPECT_EQ(f->FieldKind(), TFieldKind::fkData);
    EXPECT_EQ(ds.FieldCount(), 2);

    // A name that is not there yet is added, with the given size and its own name as the label.
    TField* n = TbxUtils::ChangeFieldType(ds, QStringLiteral("NUEVO"), TFieldType::ftString, true, 15);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Size(), 15);
    EXPECT_EQ(n->DisplayLabel(), QStringLiteral("NUEVO"));
    EXPECT_EQ(ds.FieldCount(), 3);
}

namespace {
// What the inspector read before the dialog closed. In checked, -2 means the dialog was never
// inspected and -1 that no option was marked.
struct DialogSeen
{
    bool found = false;
    QString title, groupTitle, okText, cancelText;
    QRect group, ok, cancel;
    int checked = -2;
    int radios = 0;
};

// Inspects the modal option dialog, then runs 'act' on it.
void onOptionDialog(DialogSeen& seen, std::function<void(QDialog&)> act)
{
    // The call under test blocks while its dialog is open, so this is queued beforehand and runs
    // once the dialog's event loop starts. seen is held by reference and must outlive that call;
    // act is copied, because this function has returned by then.
    QTimer::singleShot(0, [&seen, act] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Another modal dialog is turned down so the test fails on found instead of hanging.
        if (!dlg || dlg->objectName() != QStringLiteral("dlgInputSelect")) {
            if (dlg)
                dlg->reject();
            return;
        }
        seen.found = true;
        seen.title = dlg->windowTitle();
        auto* group = dlg->findChild<QGroupBox*>(QStringLiteral("rdgTipSele"));
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("btnOk"));
        auto* cancel = dlg->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        if (!group || !ok || !cancel) {
            // Without these widgets act could not close the dialog, so it is rejected here and the
            // blocked call can return.
            dlg->reject();
            return;
        }
        seen.groupTitle = group->title();
        seen.okText = ok->text();
        seen.cancelText = cancel->text();
        seen.group = group->geometry();
        seen.ok = ok->geometry();
        seen.cancel = cancel->geometry();
        const auto radios = group->findChildren<QRadioButton*>();
        seen.radios = int(radios.size());
        seen.checked = -1;
        for (int i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked())
                seen.checked = i;
        // Goes last because act closes the dialog; everything above has to be read while it is
        // still open.
        act(*dlg);
    });
}

// Assumes the button exists; onOptionDialog checks for both before it runs act.
void click(QDialog& dlg, const char* name)
{
    dlg.findChild<QPushButton*>(QString::fromLatin1(name))->click();
}
} // namespace

TEST(UtilsInputSelect, ShowsTheOptionsAndAnswersTheChoice)
{
    DialogSeen seen;
    onOptionDialog(seen, [](QDialog& dlg) {
        const auto radios = dlg.findChild<QGroupBox*>(QStringLiteral("rdgTipSele"))->findChildren<QRadioButton*>();
        // Option 2 is picked while 1 was the preset, so the answer must come from the click.
        radios[2]->click();
        click(dlg, "btnOk");
    });
    // Blanks around the caption are trimmed, and the empty group title is replaced by a standard
    // text.
    const int r = TbxUtils::InputOptionSelect(QStringLiteral("  Tipo de documento "),
                                              {QStringLiteral(" Rural "), QStringLiteral("Planta"), QStringLiteral("Otro")},
                                              1, QString());
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(seen.title, QStringLiteral("Tipo de documento"));
    EXPECT_EQ(seen.groupTitle, QStringLiteral("Seleccione una opción"));
    EXPECT_EQ(seen.okText, QStringLiteral("Aceptar"));
    EXPECT_EQ(seen.cancelText, QStringLiteral("Cancelar"));
    EXPECT_EQ(seen.radios, 3);
    EXPECT_EQ(seen.checked, 1);
    EXPECT_EQ(seen.group.topLeft(), QPoint(8, 8));
    // Each option takes 28 pixels of height, so three make 84.
    EXPECT_EQ(seen.group.height(), 3 * 28);
    EXPECT_GE(seen.group.width(), 185);
    // QRect::right() is the last column inside the rectangle, hence the extra 1 before the gap of
    // 8. Cancel sits below OK with the same gap, at 8 + 25 + 8 = 41.
    EXPECT_EQ(seen.ok, QRect(seen.group.right() + 1 + 8, 8, 75, 25));
    EXPECT_EQ(seen.cancel, QRect(seen.ok.x(), 8 + 25 + 8, 75, 25));
}

TEST(UtilsInputSelect, CancelAndEmptyOptionsAnswerMinusOne)
{
    DialogSeen seen;
    onOptionDialog(seen, [](QDialog& dlg) { click(dlg, "btnCancel"); });
    EXPECT_EQ(TbxUtils::InputOptionSelect(QStringLiteral("T"), {QStringLiteral("a")}, 0, QStringLiteral(" Grupo ")), -1);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.groupTitle, QStringLiteral("Grupo"));
    EXPECT_EQ(seen.checked, 0);

    // With no options even OK has nothing to answer, so both buttons must give -1.
    for (const char* button : {"btnOk", "btnCancel"}) {
        DialogSeen empty;
        onOptionDialog(empty, [button](QDialog& dlg) { click(dlg, button); });
        EXPECT_EQ(TbxUtils::InputOptionSelect(QStringLiteral("T"), {}, 0, QString()), -1) << button;
        ASSERT_TRUE(empty.found);
        // No options would mean a height of 0 by the 28 pixel rule; the group keeps 24 instead.
        EXPECT_EQ(empty.group.height(), 24);
        EXPECT_EQ(empty.radios, 0);
    }

    DialogSeen outOfRange;
    onOptionDialog(outOfRange, [](QDialog& dlg) { click(dlg, "btnOk"); });
    // Index 2 is one past the two options, so nothing is marked, and pressing OK without a choice
    // answers -1.
    EXPECT_EQ(TbxUtils::InputOptionSelect(QStringLiteral("T"), {QStringLiteral("a"), QStringLiteral("b")}, 2, QString()), -1);
    EXPECT_EQ(outOfRange.checked, -1);
}

/*
 * Fills workbooks through spreadsheet objects modelled on Excel's, saves them and checks the
 * result from several sides: the layer's own reader, openpyxl, LibreOffice Calc and the raw
 * package parts. The fixture tests share one layout that SetUp builds step by step, so the
 * expected values, filter area, freeze position and CSV lines all follow from the cells set there.
 * The remaining tests build a small workbook of their own for day numbers, formulas, array
 * assignment and refused calls. Where openpyxl or LibreOffice Calc is absent, the checks that need
 * it are skipped and the others still run.
 */
#include "SpreadsheetTestSupport.h"
#include "TestSupport.h"

#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/system/Shell.h"
#include "platform/values/CodePage.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "platform/word/OoxmlPackage.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <limits>

using namespace spreadsheet;

namespace {

// A workbook with one sheet of every kind of content this layer keeps.
class SpreadsheetFile : public ::testing::Test
{
protected:
    // Runs before each fixture test, so each one gets a fresh workbook. Row 1 holds headings,
    // A2:A6 awkward texts, B2:B6 one value of each kind, row 7 a formula and a styled number, and
    // A8:A9 an empty merge. Moving or adding a cell here shifts the filter area, the CSV lines and
    // the addresses the tests expect.
    void SetUp() override
    {
        app = CreateExcelApplication();
        app->Workbooks().Add();
        TWorksheet& s = app->ActiveSheet();
        s.Cells(1, 1).SetValue2(Variant(u"Nombre"));
        s.Cells(1, 1).Font().SetBold(true);
        s.Cells(1, 2).SetValue2(Variant(u"Valor"));
        // These land in A2:A6. The first four start with =, +, - or @ and must stay texts instead
        // of becoming formulas. The last mixes XML markup characters, an accented letter, a
        // literal _x0041_ that looks like an OOXML character escape, and U+0001, which XML 1.0
        // cannot hold directly.
        const QStringList texts{QStringLiteral("=1+2"), QStringLiteral("+57 300"), QStringLiteral("-x"),
                                QStringLiteral("@SUM(A1)"), QStringLiteral("Peña <&> \"ñ\" _x0041_ \x01")};
        for (int i = 0; i < texts.size(); ++i)
            s.Cells(2 + i, 1).SetValue2(Variant(texts[i]));
        s.Cells(2, 2).SetValue2(Variant(1.5));
        s.Cells(3, 2).SetValue2(Variant(2));
        s.Cells(4, 2).SetValue2(Variant(true));
        s.Cells(5, 2).SetValue2(Variant::fromDate(EncodeDate(2024, 3, 15)));
        s.Cells(5, 2).SetNumberFormat(QStringLiteral("dd/mm/yyyy"));
        s.Cells(6, 2).SetStyle(QStringLiteral("Currency"));
        s.Cells(6, 2).SetValue2(Variant(1234.5));
        // B2 and B3 hold 1.5 and 2, so the result is 3.5; the reader, CSV and LibreOffice tests
        // each look for that number.
        s.Cells(7, 2).SetFormula(QStringLiteral("=SUM(B2:B3)"));
        s.Cells(7, 3).SetStyle(QStringLiteral("Comma"));
        s.Cells(7, 3).SetValue2(Variant(10.0));
        // These two cells have no values. The merge lies below the last filled row, and the filter
        // area is still expected to end at row 7.
        s.Range(s.Cells(8, 1), s.Cells(9, 1)).SetMergeCells(true);
        s.Cells(2, 2).SetHorizontalAlignment(xlCenter);
        // The low byte is red and the high one blue, the reverse of the usual RGB order; openpyxl
        // reports the same fill as FFFF0000, which is alpha, red, green, blue.
        s.Cells(1, 2).Interior().SetColor(0x0000FF);  // red
        s.Cells(1, 2).AddComment(QStringLiteral("nota"));
        s.Range(s.Cells(2, 1), s.Cells(3, 2)).BorderAround(xlContinuous, xlMedium, 3);
        s.Columns(1).SetColumnWidth(30);
        // Called on one cell, the filter spreads over the block around it: from A1 it is expected
        // to cover A1:C7.
        s.Cells(1, 1).AutoFilter(1);
        // The selection has to come before the freeze, because the panes split at the active cell.
        // With B2 selected, row 1 and column A stay in place.
        s.Cells(2, 2).Select();
        app->ActiveWindow().SetFreezePanes(true);
        app->ActiveWindow().SetZoom(120);
    }

    // Saves into the test's own directory and returns the full path. Only the name is passed on,
    // so its extension decides between a workbook and a CSV file. The workbook stays open, which
    // lets a test compare it with the copy read back.
    QString save(const QString& name)
    {
        const QString path = dir.filePath(name);
        app->ActiveWorkbook().SaveAs(path);
        return path;
    }

    // Declared before app, so it is destroyed after it: the application is gone before the
    // directory and the saved files are removed.
    QTemporaryDir dir;
    std::unique_ptr<TApplication> app;
};

// Takes its expectations from the sheet still in memory and compares it with the copy that a
// second application reads from disk.
TEST_F(SpreadsheetFile, OwnReaderGetsBackValuesFormatsAndLayout)
{
    const QString path = save(QStringLiteral("libro.xlsx"));
    auto other = CreateExcelApplication();
    TWorksheet& a = app->ActiveSheet();
    TWorksheet& b = other->Workbooks().Open(path).ActiveSheet();
    // Nine rows by three columns take in the merge in rows 8 and 9 and column C, where only C7 has
    // a value, so cells that should stay empty are compared too.
    for (int r = 1; r <= 9; ++r)
        for (int c = 1; c <= 3; ++c) {
            SCOPED_TRACE(a.Cells(r, c).Address().toStdString());
            EXPECT_EQ(a.Cells(r, c).Value2(), b.Cells(r, c).Value2());
            // Variant equality converts before it compares, so the number 2 would equal the text
            // "2". Comparing the type codes catches a value that came back as another kind.
            EXPECT_EQ(a.Cells(r, c).Value2().VarType(), b.Cells(r, c).Value2().VarType());
            EXPECT_EQ(a.Cells(r, c).Formula(), b.Cells(r, c).Formula());
            const TCell* ca = a.Find(r, c);
            const TCell* cb = b.Find(r, c);
            // Find gives null for a cell the sheet does not store. Both sides must agree, and the
            // assertion has to stop the test here, since cb is dereferenced below whenever ca is
            // set.
            ASSERT_EQ(ca == nullptr, cb == nullptr);
            if (ca) {
                EXPECT_TRUE(ca->Format == cb->Format);
                EXPECT_EQ(ca->Comment, cb->Comment);
            }
        }
    EXPECT_EQ(b.Cells(5, 2).Value().BaseType(), varDate);
    EXPECT_EQ(b.Cells(7, 2).Value2().toDouble(), 3.5);
    EXPECT_EQ(b.Merges(), a.Merges());
    EXPECT_EQ(b.Cells(1, 1).ColumnWidth(), 30);
    ASSERT_TRUE(b.AutoFilterArea.has_value());
    // The order is first row, first column, last row, last column, so this is A1:C7.
    EXPECT_EQ(*b.AutoFilterArea, (TWorksheet::TArea{1, 1, 7, 3}));
    // Row and column name the first cell that scrolls, B2, and not the number of frozen rows and
    // columns.
    EXPECT_EQ(b.FreezeRow, 2);
    EXPECT_EQ(b.FreezeColumn, 2);
    EXPECT_EQ(b.Zoom, 120);
}

TEST_F(SpreadsheetFile, OpenpyxlSeesTextsAsTextsAndTheFormatsWritten)
{
    if (zbtest::openpyxlPython().isEmpty())
        GTEST_SKIP() << "python3-openpyxl not installed";
    const QJsonObject book = zbtest::readWithOpenpyxl(save(QStringLiteral("libro.xlsx")));
    // A failed read is reported under "error". Stopping here shows that message instead of a run
    // of mismatches against empty objects.
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
    // An address that is not in the result gives an empty object, so a lost cell shows up as a
    // failed comparison and not as a crash.
    auto cell = [&](const char* ref) { return cells.value(QString::fromLatin1(ref)).toObject(); };
    struct Case { const char* ref; const char* type; QString value; };
    // The type is the one openpyxl reports for the cell. B7 is a "str" because the formula's text
    // is read and not its result 3.5. The text for A6 stops just before the control character.
    const Case cases[] = {
        {"A2", "str", QStringLiteral("=1+2")},
        {"A3", "str", QStringLiteral("+57 300")},
        {"A4", "str", QStringLiteral("-x")},
        {"A5", "str", QStringLiteral("@SUM(A1)")},
        {"A6", "str", QStringLiteral("Peña <&> \"ñ\" _x0041_ ")},
        {"B2", "float", QStringLiteral("1.5")},
        {"B3", "int", QStringLiteral("2")},
        {"B4", "bool", QStringLiteral("true")},
        {"B5", "datetime", QStringLiteral("2024-03-15T00:00:00")},
        {"B7", "str", QStringLiteral("=SUM(B2:B3)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const QJsonObject o = cell(c.ref);
        EXPECT_EQ(o.value(QStringLiteral("t")).toString(), QString::fromLatin1(c.type));
        const QJsonValue v = o.value(QStringLiteral("v"));
        // Brings each JSON value to text so one table can hold them all. QString::number ignores
        // the locale, so 1.5 prints with a point and 2 without decimals.
        const QString text = v.isString() ? v.toString() : v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                                      : QString::number(v.toDouble());
        // Compares only as many characters as the expected text has, so whatever openpyxl shows
        // for U+0001 at the end of A6 does not matter.
        EXPECT_EQ(text.left(c.value.size()), c.value);
    }
    EXPECT_TRUE(cell("A1").value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(cell("B5").value(QStringLiteral("fmt")).toString(), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(cell("B6").value(QStringLiteral("style")).toString(), QStringLiteral("Currency"));
    EXPECT_EQ(cell("C7").value(QStringLiteral("style")).toString(), QStringLiteral("Comma"));
    EXPECT_EQ(cell("B1").value(QStringLiteral("fill")).toString(), QStringLiteral("FFFF0000"));
    EXPECT_EQ(cell("B1").value(QStringLiteral("comment")).toString(), QStringLiteral("nota"));
    EXPECT_EQ(cell("B2").value(QStringLiteral("halign")).toString(), QStringLiteral("center"));
    EXPECT_EQ(book.value(QStringLiteral("merged")).toArray(), QJsonArray{QStringLiteral("A8:A9")});
    EXPECT_EQ(book.value(QStringLiteral("widths")).toObject().value(QStringLiteral("A")).toDouble(), 30);
    EXPECT_EQ(book.value(QStringLiteral("filter")).toString(), QStringLiteral("A1:C7"));
    EXPECT_EQ(book.value(QStringLiteral("freeze")).toString(), QStringLiteral("B2"));
}

// The CSV is expected with semicolons, decimal commas, CRLF line ends and Windows-1252 bytes.
// Texts that a spreadsheet would take for formulas get a leading apostrophe, which the layer's own
// reader removes again.
TEST_F(SpreadsheetFile, CsvKeepsFormulaLikeTextsFromBeingRead)
{
    const QString path = save(QStringLiteral("libro.csv"));
    const QString text = FromAnsi(zbtest::readFile(path));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Every row is written out to column C, the last one used, so a row with nothing there ends in
    // a semicolon.
    EXPECT_EQ(lines[0], QStringLiteral("Nombre;Valor;"));
    EXPECT_EQ(lines[1], QStringLiteral("'=1+2;1,5;"));
    EXPECT_EQ(lines[2], QStringLiteral("'+57 300;2;"));
    EXPECT_EQ(lines[3], QStringLiteral("'-x;TRUE;"));
    // The date is written as its cell format shows it, not as a day number.
    EXPECT_EQ(lines[4], QStringLiteral("'@SUM(A1);15/03/2024;"));
    // Row 7: A7 is empty, B7 gives its computed result and C7 shows the two decimals of the Comma
    // style.
    EXPECT_EQ(lines[6], QStringLiteral(";3,5;10,00"));
    // The literal is split because a hex escape takes in all the hex digits that follow, and the
    // letter a is one of them.
    EXPECT_TRUE(zbtest::readFile(path).contains("Pe\xf1""a"));  // Windows-1252

    auto other = CreateExcelApplication();
    TWorksheet& b = other->Workbooks().Open(path).ActiveSheet();
    // The apostrophe is gone and the cell still holds a text: a formula here would give 3.
    EXPECT_EQ(b.Cells(2, 1).Value2(), Variant(u"=1+2"));
    EXPECT_EQ(b.Cells(4, 1).Value2(), Variant(u"-x"));
    EXPECT_EQ(b.Cells(2, 2).Value2(), Variant(1.5));
    EXPECT_EQ(b.Cells(6, 1).Value2(), Variant(u"Peña <&> \"ñ\" _x0041_ \x01"));
}

TEST_F(SpreadsheetFile, LibreOfficeCalcReadsTheWorkbook)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Resolves links first, because soffice on the search path is often a link and the Calc
    // library sits beside the real program.
    const QString program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).absolutePath();
    // soffice can be installed without Calc, so finding the program alone is not enough.
    if (soffice.isEmpty() || !QFileInfo::exists(program + QStringLiteral("/libsclo.so")))
        GTEST_SKIP() << "LibreOffice Calc not installed";
    const QString path = save(QStringLiteral("libro.xlsx"));
    QProcess lo;
    // A profile inside the temporary directory keeps the run apart from the user's own settings
    // and from a LibreOffice that is already open.
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("lo")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                       QStringLiteral("--outdir"), dir.filePath(QStringLiteral("csv")), path});
    // Allows two minutes, as a new profile has to be set up first. The result is also false if the
    // program could not be started.
    ASSERT_TRUE(lo.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(zbtest::readFile(dir.filePath(QStringLiteral("csv/libro.csv")))).split(u'\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Nombre,Valor"))) << lines[0].toStdString();
    // A formula would have been converted to its result 3, so seeing =1+2 proves the cell is a
    // text in the file.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("=1+2,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral(",3.5"))) << lines[6].toStdString();
}

// 28 February 1900 is number 59 and 1 March is 61, which leaves 60 for the day that never was. The
// cases sit on both sides of that gap, with one recent date to show that later numbers need no
// shift.
TEST(Spreadsheet, EarlyNineteenHundredDatesTakeTheWorkbooksDayNumbers)
{
    // The workbook counts a 29 February 1900, so its numbers before March 1900 are one less.
    struct Case { int year, month, day; double serial; const char* iso; } cases[] = {
        {1900, 1, 1, 1, "1900-01-01T00:00:00"},
        {1900, 1, 2, 2, "1900-01-02T00:00:00"},
        {1900, 2, 28, 59, "1900-02-28T00:00:00"},
        {1900, 3, 1, 61, "1900-03-01T00:00:00"},
        {2024, 3, 15, 45366, "2024-03-15T00:00:00"},
    };
    auto app = CreateExcelApplication();
    app->Workbooks().Add();
    TWorksheet& s = app->ActiveSheet();
    int row = 0;
    for (const Case& c : cases) {
        TRange cell = s.Cells(++row, 1);
        cell.SetValue(Variant::fromDate(EncodeDate(c.year, c.month, c.day)));
        SCOPED_TRACE(c.iso);
        // Value2 gives the workbook's number, while Value has to shift it back to the date that
        // was put in.
        EXPECT_EQ(cell.Value2().toDouble(), c.serial);
        EXPECT_EQ(cell.Value().toDateTime(), EncodeDate(c.year, c.month, c.day));
        // FormatCellText starts from the workbook's number and FormatDateTime from the date
        // itself, so equal texts show that the shift is also applied when formatting.
        EXPECT_EQ(FormatCellText(cell.Value2(), QStringLiteral("dd/mm/yyyy")),
                  FormatDateTime(QStringLiteral("dd/mm/yyyy"), EncodeDate(c.year, c.month, c.day)));
    }
    s.Cells(1, 2).SetValue2(Variant(60.0));  // the workbook's own 29 February 1900
    s.Cells(1, 2).SetNumberFormat(QStringLiteral("dd/mm/yyyy"));
    // No real date matches 60, so it is read as the day before, the same date that 59 gives.
    EXPECT_EQ(s.Cells(1, 2).Value().toDateTime(), EncodeDate(1900, 2, 28));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fechas.xlsx"));
    app->ActiveWorkbook().SaveAs(path);
    auto other = CreateExcelApplication();
    TWorksheet& back = other->Workbooks().Open(path).ActiveSheet();
    row = 0;
    for (const Case& c : cases)
        EXPECT_EQ(back.Cells(++row, 1).Value().toDateTime(), EncodeDate(c.year, c.month, c.day)) << c.iso;
    // Placed after the checks with the layer's own reader, so those run even without openpyxl.
    if (zbtest::openpyxlPython().isEmpty())
        GTEST_SKIP() << "python3-openpyxl not installed";
    const QJsonObject book = zbtest::readWithOpenpyxl(path);
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
    // openpyxl turns the stored numbers into dates by its own rules, so a shift that was wrong in
    // both the writer and the reader here would still show.
    row = 0;
    for (const Case& c : cases)
        EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(++row)).toObject().value(QStringLiteral("v")).toString(),
                  QString::fromLatin1(c.iso));
}

TEST(Spreadsheet, PackageIsWellFormedAndNamesItsParts)
{
    QTemporaryDir dir;
    auto app = CreateExcelApplication();
    TWorksheet& s = app->Workbooks().Add().ActiveSheet();
    s.Cells(1, 1).SetValue2(Variant(u"x"));
    s.Cells(1, 2).SetValue2(Variant(std::numeric_limits<double>::infinity()));  // no such number in the file
    s.Cells(1, 3).SetFormula(QStringLiteral("=B1*0"));
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    app->ActiveWorkbook().SaveAs(path);
    auto other = CreateExcelApplication();
    TWorksheet& back = other->Workbooks().Open(path).ActiveSheet();
    // The infinite value is saved as the error #NUM!, which the reader hands back as its text.
    EXPECT_EQ(back.Cells(1, 2).Value2(), Variant(u"#NUM!"));
    if (!zbtest::openpyxlPython().isEmpty()) {
        const QJsonObject cells = zbtest::readWithOpenpyxl(path).value(QStringLiteral("cells")).toObject();
        EXPECT_EQ(cells.value(QStringLiteral("B1")).toObject().value(QStringLiteral("v")).toString(), QStringLiteral("#NUM!"));
    }
    // Opens the saved file as a bare package, without the spreadsheet reader, to look at its part
    // names.
    const word::OoxmlPackage pkg = word::OoxmlPackage::Read(path);
    EXPECT_EQ(pkg.PartNames().first(), QStringLiteral("[Content_Types].xml"));
    for (const char* part : {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                             "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"})
        EXPECT_TRUE(pkg.HasPart(QString::fromLatin1(part))) << part;
    // SaveAs also gives the workbook its name; until then FullName is empty, as the next test
    // checks.
    EXPECT_EQ(app->ActiveWorkbook().FullName(), path);
}

TEST(Spreadsheet, ShowingAnUnsavedWorkbookHandsOverATemporaryCopy)
{
    // The program "true" exits at once without doing anything, so it stands in for a viewer and no
    // window opens.
    SetShellOpenCommand({QStandardPaths::findExecutable(QStringLiteral("true"))});
    auto app = CreateExcelApplication();
    app->Workbooks().Add().ActiveSheet().Cells(1, 1).SetValue2(Variant(u"sin guardar"));
    app->SetVisible(true);
    // The command is not tied to app and would carry over into later tests. It is reset before the
    // first assertion that could leave this test early.
    SetShellOpenCommand({});
    ASSERT_EQ(app->ShownFiles().size(), 1);
    const QString shown = app->ShownFiles().first();
    // An xlsx file is a zip archive, so its first four bytes are enough to recognise the copy.
    EXPECT_TRUE(word::OoxmlPackage::LooksLikeZip(zbtest::readFile(shown).left(4)));
    // Showing the copy must not count as saving: the workbook still has no name.
    EXPECT_TRUE(app->ActiveWorkbook().FullName().isEmpty());
    // The copy was not written to a directory this test owns, so the test deletes it.
    QFile::remove(shown);
}

TEST(Spreadsheet, FormulasComputeAndFollowInsertedRowsAndColumns)
{
    auto app = CreateExcelApplication();
    TWorksheet& s = app->Workbooks().Add().ActiveSheet();
    for (int r = 1; r <= 3; ++r)
        s.Cells(r, 1).SetValue2(Variant(r * 10));
    s.Cells(2, 2).SetValue2(Variant(u"texto"));
    s.Cells(4, 1).SetFormula(QStringLiteral("=SUM(A1:A3)"));
    // Column 28 is 26 + 2, hence AB, and the last argument 4 asks for a relative address without
    // dollar signs: AB2.
    s.Cells(5, 1).SetFormula(QStringLiteral("=ADDRESS(2,28,4)"));
    s.Cells(6, 1).SetFormula(QStringLiteral("=ADDRESS(0,1,4)"));
    s.Cells(7, 1).SetFormula(QStringLiteral("=A4*2-B2"));
    EXPECT_EQ(s.Cells(4, 1).Value2(), Variant(60.0));
    EXPECT_EQ(s.Cells(5, 1).Value2(), Variant(u"AB2"));
    bool isError = false;
    // The flag tells a real error from a cell whose text happens to read #VALUE!. Row 0 does not
    // exist, hence the error.
    EXPECT_EQ(s.Evaluate(6, 1, &isError), Variant(u"#VALUE!"));
    EXPECT_TRUE(isError);
    // B2 holds "texto", which cannot be subtracted, so the whole formula gives an error.
    EXPECT_EQ(s.Evaluate(7, 1, &isError), Variant(u"#VALUE!"));
    // A formula is checked when it is set: a missing bracket, a missing operand and an unclosed
    // string are refused at once and not at evaluation.
    for (const char* bad : {"=SUM(A1:A3", "=1+", "=\"abierto"})
        EXPECT_THROW(s.Cells(8, 1).SetFormula(QString::fromLatin1(bad)), Exception) << bad;

    // Nothing is merged here, so this call must leave no entry behind; front() below is then the
    // merge of C2:C3.
    s.Range(s.Cells(1, 1), s.Cells(2, 1)).SetMergeCells(false);
    s.Range(s.Cells(2, 3), s.Cells(3, 3)).SetMergeCells(true);
    // Row 2 lies inside A1:A3, so the range grows to A1:A4. The sum moves to A5 and stays 60
    // because the new row is empty, and the merge moves from rows 2-3 to 3-4.
    s.Rows(2).Insert();
    EXPECT_EQ(s.Cells(5, 1).Formula(), QStringLiteral("=SUM(A1:A4)"));
    EXPECT_EQ(s.Cells(5, 1).Value2(), Variant(60.0));
    EXPECT_EQ(s.Merges().front(), (TWorksheet::TArea{3, 3, 4, 3}));
    s.Columns(1).Insert();
    EXPECT_EQ(s.Cells(5, 2).Formula(), QStringLiteral("=SUM(B1:B4)"));
    // The formula from A7 is now in B8, one row down and one column right; its references A4 and
    // B2 moved the same way to B5 and C3.
    EXPECT_EQ(s.Cells(8, 2).Formula(), QStringLiteral("=B5*2-C3"));
}

TEST(Spreadsheet, ArraysFillRowsColumnsAndRectangles)
{
    auto app = CreateExcelApplication();
    TWorksheet& s = app->Workbooks().Add().ActiveSheet();
    // A block is an array of rows, each row an array of its cells. The empty Variant in the second
    // row must not create a cell, which Find(3, 3) checks below.
    Variant rows = Variant::createArray(1, 2);
    rows[1] = Variant::arrayOf({Variant(1), Variant(u"a")});
    rows[2] = Variant::arrayOf({Variant(2), Variant()});
    s.Range(s.Cells(2, 2), s.Cells(3, 3)).SetValue(rows);
    // A flat array runs across a single row, filling A5:C5.
    s.Range(s.Cells(5, 1), s.Cells(5, 3)).SetValue(Variant::arrayOf({Variant(7), Variant(8), Variant(9)}));
    // To run downwards, each value needs a row array of its own.
    Variant column = Variant::createArray(1, 2);
    column[1] = Variant::arrayOf({Variant(u"x")});
    column[2] = Variant::arrayOf({Variant(u"y")});
    s.Range(s.Cells(7, 1), s.Cells(8, 1)).SetValue(column);

    EXPECT_EQ(s.Cells(2, 3).Value2(), Variant(u"a"));
    EXPECT_EQ(s.Cells(3, 2).Value2(), Variant(2.0));
    EXPECT_EQ(s.Find(3, 3), nullptr);
    EXPECT_EQ(s.Cells(5, 3).Value2(), Variant(9.0));
    EXPECT_EQ(s.Cells(8, 1).Value2(), Variant(u"y"));
    const TRange used = s.UsedRange();
    // The first filled row is 2, yet the used range is expected to start at A1.
    EXPECT_EQ(used.Address(), QStringLiteral("A1:C8"));
    const Variant back = s.Range(s.Cells(2, 2), s.Cells(3, 3)).Value2();
    // Arrays read from a range count from 1 in both directions, so at(1).at(2) is C2.
    EXPECT_EQ(back.at(1).at(2), Variant(u"a"));
}

TEST(Spreadsheet, EmptyHandleAndRefusedCallsRaise)
{
    // A default handle refers to no cell, and using it raises the same error class as a bad
    // Variant conversion.
    TRange empty;
    EXPECT_THROW(empty.Font().SetBold(true), EVariantError);
    EXPECT_THROW(empty.SetValue2(Variant(1)), EVariantError);
    auto app = CreateExcelApplication();
    EXPECT_THROW(app->ActiveSheet(), Exception);  // no workbook yet
    TWorksheet& s = app->Workbooks().Add().ActiveSheet();
    // Rows and columns count from 1.
    EXPECT_THROW(s.Cells(0, 1), Exception);
    EXPECT_THROW(s.Cells(1, 1).SetHorizontalAlignment(12345), Exception);
    // Only a known style name is accepted, as Currency and Comma are in the fixture; an unknown
    // one is not created on the fly.
    EXPECT_THROW(s.Cells(1, 1).SetStyle(QStringLiteral("Sin estilo")), Exception);
    EXPECT_THROW(app->ActiveWindow().SetZoom(5), Exception);
    QTemporaryDir dir;
    // A missing folder is not created, and the failure surfaces as a file error, as does opening a
    // missing workbook.
    EXPECT_THROW(app->ActiveWorkbook().SaveAs(dir.filePath(QStringLiteral("no/existe.xlsx"))), EInOutError);
    EXPECT_THROW(app->Workbooks().Open(dir.filePath(QStringLiteral("falta.xlsx"))), EInOutError);
}

} // namespace

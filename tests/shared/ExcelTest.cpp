/*
 * Drives TbxExcel through its public calls and then checks both what it answers and what the
 * worksheet beneath it holds. Tests of the fixture start with a new xl, a temporary folder and an
 * empty list of dialog requests; they write cells, run an operation and read the result back
 * through xl or sheet(). The dialog handler, the shell command and the installed flag are set
 * through free functions and outlive xl, so TearDown puts them back. Tests that save a file check
 * it on disk, by loading it into a second TbxExcel or by reading it with openpyxl.
 */
#include "SpreadsheetTestSupport.h"
#include "TestSupport.h"

#include "platform/data/DataSet.h"
#include "platform/system/Shell.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/uTbxExcel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

using spreadsheet::TWorksheet;

namespace {

class Excel : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The installed handler captures this and writes to requests, so it has to go before the
        // fixture's members are destroyed.
        SetDialogHandler({});
        SetShellOpenCommand({});
        // A flag left at false would make the next fixture fail while building xl, as the first
        // test shows for a second TbxExcel.
        spreadsheet::SetExcelInstalled(true);
    }
    // Looks the sheet up at each call, so it still answers the current one after xl.New(true).
    TWorksheet& sheet() { return xl.ActiveSheet(); }
    // Writes a column of values from row 1.
    void column(int col, const QList<Variant>& values)
    {
        // The list counts from 0 and the rows from 1: six values fill rows 1 to 6.
        for (int i = 0; i < values.size(); ++i)
            xl.Cells(i + 1, col).SetValue(values[i]);
    }
    // Answers every file dialog with the given path (empty: cancel) and records the requests.
    void answerDialogs(const QString& path)
    {
        // Starts the count afresh, so requests.size() covers just the dialogs since the last
        // answerDialogs call.
        requests.clear();
        // The path is captured by value because the handler is called long after this function has
        // returned.
        SetDialogHandler([this, path](const TDialogRequest& r) {
            // Recorded before the answer is chosen, so cancelled dialogs are counted too.
            requests.push_back(r);
            if (path.isEmpty() || !r.answer)
                return mrCancel;
            *r.answer = path;
            return mrOk;
        });
    }

    // Declared before xl and therefore destroyed after it: the folder is still there while xl
    // shuts down.
    QTemporaryDir dir;
    TbxExcel xl;
    std::vector<TDialogRequest> requests;
};

TEST_F(Excel, CreationHoldsAHiddenApplicationWithOneWorkbook)
{
    ASSERT_TRUE(xl.IsInstancied());
    EXPECT_EQ(xl.ObjExcel()->Workbooks().Count(), 1);
    EXPECT_FALSE(xl.ObjExcel()->Visible());
    EXPECT_EQ(xl.ValorSiVerdadero(), QStringLiteral("True"));
    EXPECT_EQ(xl.ValorSiFalso(), QStringLiteral("False"));
    EXPECT_TRUE(xl.FileName().isEmpty());
    EXPECT_EQ(xl.DataSets->Count(), 0);

    // Switched off only once xl exists, to tell two failures apart: a new object fails in its
    // constructor, while the existing one fails in New with another message.
    spreadsheet::SetExcelInstalled(false);
    EXPECT_EQ(zbtest::messageOf([] { TbxExcel other; }), QStringLiteral("Error instanciando Excel"));
    EXPECT_EQ(zbtest::messageOf([this] { xl.New(true); }), QStringLiteral("Excel no está instalado"));
}

TEST_F(Excel, RangeHandlesFollowTheirCoordinates)
{
    // An end of -1 repeats the start, so (2, 3, -1, -1) is the single cell 2, 3, 2, 3.
    const TbxRegRango one = xl.Range(2, 3, -1, -1);
    EXPECT_EQ((std::array{one.FFilaIni, one.FColumnaIni, one.FFilaFin, one.FColumnaFin}), (std::array{2, 3, 2, 3}));
    EXPECT_EQ(xl.LastRange().FColumnaFin, 3);

    // Unlike -1, an end row of 0 gives a handle without a range.
    TbxRegRango bad = xl.Range(1, 1, 0, 5);
    EXPECT_FALSE(bad.HayRango());
    EXPECT_TRUE(bad.Current().IsEmpty());
    // On such a handle the chained setters do nothing but pass it on. Cells and column widths are
    // checked separately below because the sheet exposes them as separate collections.
    bad.setBold(true).setAsCurrency().setColor(255).setColumnWidth(40).setMergeCells(true).setFormula(QStringLiteral("=1"));
    EXPECT_TRUE(sheet().CellMap().empty());
    EXPECT_TRUE(sheet().ColumnWidths().empty());
    EXPECT_THROW(bad.SetBold(true), EVariantError);  // the property does not test the handle

    // Only the four coordinates go to zero; the link to xl stays.
    const TbxRegRango cleared = xl.Range(1, 1, 2, 2).setNoRange();
    EXPECT_EQ(cleared.FbxExcel, &xl);
    EXPECT_EQ((std::array{cleared.FFilaIni, cleared.FColumnaIni, cleared.FFilaFin, cleared.FColumnaFin}), (std::array{0, 0, 0, 0}));
    const TbxRegRango set = TbxRegRango{&xl}.setRange(1, 1, 3, 2);
    EXPECT_EQ((std::array{set.FFilaIni, set.FColumnaIni, set.FFilaFin, set.FColumnaFin}), (std::array{1, 1, 3, 2}));
    EXPECT_EQ(xl.CoulmnRange(2).FFilaFin, 1);  // an empty sheet has one used row
    EXPECT_EQ(xl.RowRange(4).FColumnaFin, 1);
}

TEST_F(Excel, TypedWritesPickTheCellForm)
{
    struct Case { Variant value; Variant stored; QString format; QString style; };
    const TDateTime day = EncodeDate(2024, 2, 29);
    const QString shortDate = FormatSettings().ShortDateFormat;
    // Null leaves the cell empty, a text starting with = reads back as that same text, and a
    // boolean is stored as a word. The dates 0 and 1900-01-01 leave the cell empty too, yet it
    // still receives the short date format.
    const std::vector<Case> cases{
        {Variant::Null(), Variant(), QStringLiteral("General"), QStringLiteral("Normal")},
        {Variant(u"=A1+1"), Variant(u"=A1+1"), QStringLiteral("General"), QStringLiteral("Normal")},
        {Variant(true), Variant(u"True"), QStringLiteral("General"), QStringLiteral("Normal")},
        {Variant::fromDate(day), Variant(double(day)), shortDate, QStringLiteral("Normal")},
        {Variant::fromDate(0), Variant(), shortDate, QStringLiteral("Normal")},
        {Variant::fromDate(EncodeDate(1900, 1, 1)), Variant(), shortDate, QStringLiteral("Normal")},
        {Variant(42), Variant(42.0), QStringLiteral("General"), QStringLiteral("Normal")},
        {Variant::fromCurrency(Currency::fromDouble(9.5)), Variant(9.5), QStringLiteral("General"), QStringLiteral("Normal")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const TbxRegCelda cell = xl.Cells(int(i) + 1, 1);
        cell.SetValue(cases[i].value);
        EXPECT_EQ(cell.Value(), cases[i].stored);
        // The type is compared as well as the value: 42 goes in as an integer and has to come back
        // as a double.
        EXPECT_EQ(cell.Value().VarType(), cases[i].stored.VarType());
        EXPECT_EQ(sheet().Cells(int(i) + 1, 1).NumberFormat(), cases[i].format);
        EXPECT_EQ(sheet().Cells(int(i) + 1, 1).Style(), cases[i].style);
    }
    // Replaces the words for booleans written from here on; the default for false was "False".
    xl.setTrueFalse(QStringLiteral("Sí"), QStringLiteral("No"));
    xl.Cells(1, 2).SetValue(Variant(false));
    EXPECT_EQ(xl.Cells(1, 2).AsString(), QStringLiteral("No"));
    // SetAsCurrency and SetAsFloat choose a style themselves, whereas SetValue with a currency
    // value left the style at Normal in the table above.
    xl.Cells(2, 2).SetAsCurrency(12.5);
    xl.Cells(3, 2).SetAsFloat(1.25);
    EXPECT_EQ(sheet().Cells(2, 2).Style(), QStringLiteral("Currency"));
    EXPECT_EQ(sheet().Cells(3, 2).Style(), QStringLiteral("Comma"));
    EXPECT_EQ(xl.Cells(3, 2).AsString(), QStringLiteral("1,25"));
}

TEST_F(Excel, ZoomAddressAndSumFormula)
{
    // A negative zoom is ignored, so the 150 set just before it remains.
    xl.setZoom(150).setZoom(-1);
    EXPECT_EQ(xl.Zoom(), 150);

    xl.Cells(1, 1).SetValue(Variant(u"titulo"));
    // Column letters count in base 26: 28 is 1 * 26 + 2, hence A then B, followed by row 3.
    EXPECT_EQ(xl.getAddress(3, 28), QStringLiteral("AB3"));
    // Asking for an address must leave the text in A1 as it was, also when the answer is an error
    // as in the next call. A formula in A1 fares differently: "=2*3" ends up as its result, 6.
    EXPECT_EQ(xl.Cells(1, 1).AsString(), QStringLiteral("titulo"));
    EXPECT_EQ(xl.getAddress(0, 1), QString());  // the sheet answers an error value
    EXPECT_EQ(xl.Cells(1, 1).AsString(), QStringLiteral("titulo"));
    xl.Range(1, 1, 1, 1).setFormula(QStringLiteral("=2*3"));
    EXPECT_EQ(xl.getAddress(1, 1), QStringLiteral("A1"));
    EXPECT_EQ(sheet().Cells(1, 1).Formula(), QStringLiteral("6"));  // the former formula leaves its value

    column(2, {Variant(u"x"), Variant(1), Variant(2), Variant(3)});
    // Adds rows 2 to 4 of column 2, 1 + 2 + 3 = 6, and leaves out the text in row 1. The returned
    // handle is the cell that received the formula, not the summed range.
    const TbxRegRango sum = xl.Range(2, 2, 4, 2).SumAtPos(6, 2);
    EXPECT_EQ((std::array{sum.FFilaIni, sum.FColumnaIni, sum.FFilaFin, sum.FColumnaFin}), (std::array{6, 2, 6, 2}));
    EXPECT_EQ(sheet().Cells(6, 2).Formula(), QStringLiteral("=SUM(B2:B4)"));
    EXPECT_EQ(xl.Cells(6, 2).Value(), Variant(6.0));
    // A start row of 0 has no range to add up: the handle comes back empty and no cell is created
    // at the target.
    EXPECT_FALSE(xl.Range(0, 1, 1, 1).SumAtPos(7, 2).HayRango());
    EXPECT_EQ(sheet().Find(7, 2), nullptr);
}

TEST_F(Excel, MergeSimilarRowsMergesTheLastRunOnlyWhenTheNextCellDiffers)
{
    struct Case { QString row5; std::vector<TWorksheet::TArea> merged; };
    // The call covers rows 1 to 4 (a, a, b, b), but row 5 decides about the last run. With "c"
    // there, rows 3 and 4 are merged; with "b" the run continues past the requested rows and stays
    // unmerged. Areas read first row, first column, last row, last column.
    const std::vector<Case> cases{
        {QStringLiteral("c"), {{1, 1, 2, 1}, {3, 1, 4, 1}}},
        {QStringLiteral("b"), {{1, 1, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row5.toStdString());
        // Each case needs a new workbook, otherwise the merges of the previous one would still be
        // in the list.
        xl.New(true);
        column(1, {Variant(u"a"), Variant(u"a"), Variant(u"b"), Variant(u"b"), Variant(c.row5)});
        xl.MergeSimilarRows(1, 1, 4);
        EXPECT_EQ(sheet().Merges(), c.merged);
        EXPECT_TRUE(xl.DisplayAlerts());
    }
    xl.New(true);
    for (int col = 1; col <= 4; ++col)
        xl.Cells(1, col).SetValue(Variant(col <= 2 ? u"x" : u"y"));
    // The -1 stands for the last used column, here 4, so the row x, x, y, y gives two merged
    // pairs.
    xl.MergeSimilarCols(1, 1, -1);
    EXPECT_EQ(sheet().Merges(), (std::vector<TWorksheet::TArea>{{1, 1, 1, 2}, {1, 3, 1, 4}}));
    EXPECT_EQ(sheet().Cells(1, 1).HorizontalAlignment(), spreadsheet::xlCenter);  // closed inside the loop
    EXPECT_EQ(sheet().Cells(1, 3).HorizontalAlignment(), spreadsheet::xlGeneral);  // the last run
}

TEST_F(Excel, SumsSkipTextsAndLandBelowTheData)
{
    column(3, {Variant(u"Total"), Variant(10), Variant(u"n/a"), Variant(2.5), Variant(), Variant(100)});
    // The result goes into row 5, the first empty one: 10 + 2.5 = 12.5. The 100 in row 6 lies
    // beyond the gap and is not added.
    xl.SumColumn(3, false);
    EXPECT_EQ(xl.Cells(5, 3).Value(), Variant(12.5));
    EXPECT_EQ(sheet().Cells(5, 3).Style(), QStringLiteral("Comma"));

    // Row 99 is cut back to row 6. The total written to row 5 now counts as data as well: 10 + 2.5
    // + 12.5 + 100 = 125.
    xl.SumColumn(3, 2, 99, 1, 4);  // stops at the last used row
    EXPECT_EQ(xl.Cells(1, 4).Value(), Variant(125.0));
    xl.SumColumn(9, 1, 3, 1, 5);   // beyond the used columns: nothing
    EXPECT_EQ(sheet().Find(1, 5), nullptr);
}

TEST_F(Excel, AutoFilterFromOneCellOrNothing)
{
    for (int c = 1; c <= 3; ++c)
        column(c, {Variant(QStringLiteral("T%1").arg(c)), Variant(c), Variant(c * 2)});
    // The arguments are header row, first column and last column; a last column before the first
    // sets no filter.
    xl.setAutoFilter(1, 5, 3);
    EXPECT_FALSE(sheet().AutoFilterArea.has_value());
    // With -1 the filter takes in the whole used block, three rows by three columns.
    xl.setAutoFilter(1, 1, -1);
    ASSERT_TRUE(sheet().AutoFilterArea.has_value());
    EXPECT_EQ(*sheet().AutoFilterArea, (TWorksheet::TArea{1, 1, 3, 3}));
}

TEST(ExcelAutoFilter, HeaderRowSpreadsOverTheDataBelowIt)
{
    // Header in C2:K2; data rows as listed (columns filled), then nothing.
    struct Case { const char* name; std::vector<std::pair<int, int>> dataRows; int lastRow; } cases[] = {
        {"three full rows", {{3, 3}, {4, 11}, {5, 7}}, 5},
        {"header alone", {}, 2},
        {"stops at the first empty row", {{3, 3}, {4, 4}, {6, 3}}, 4},
        {"cells right of the header do not count", {{3, 12}}, 2},
    };
    // One filled cell between columns 3 and 11 is enough for a row to count, as {4, 11} shows.
    // With rows 3, 4 and 6 filled, the empty row 5 ends the area at 4. A cell in column 12 lies
    // outside the header, so row 3 counts as empty and the area stays at row 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TbxExcel xl;
        for (int col = 3; col <= 11; ++col)
            xl.Cells(2, col).SetValue(Variant(QStringLiteral("T%1").arg(col)));
        for (const auto& [row, col] : c.dataRows)
            xl.Cells(row, col).SetValue(Variant(row));
        xl.setAutoFilter(2, 3, 11);
        ASSERT_TRUE(xl.ActiveSheet().AutoFilterArea.has_value());
        EXPECT_EQ(*xl.ActiveSheet().AutoFilterArea, (TWorksheet::TArea{2, 3, c.lastRow, 11}));
    }
}

TEST_F(Excel, SaveAsksWhenNoNameIsKnownAndCreatesTheFolder)
{
    // An empty path makes the handler cancel, which must leave xl without a file name.
    answerDialogs(QString());
    xl.Save(QString(), false);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, TDialogRequest::KindSaveFile);
    EXPECT_EQ(requests[0].defaultExt, QStringLiteral("xlsx"));
    EXPECT_EQ(requests[0].filter,
              QStringLiteral("Archivos Excel|*.xlsx|Archivos Excel 97|*.xls|Archivos csv|*.csv|Todos los Archivos|*.*"));
    EXPECT_TRUE(xl.FileName().isEmpty());

    // Neither nueva nor sub exists yet; Save has to create both levels.
    const QString target = dir.filePath(QStringLiteral("nueva/sub/libro.xlsx"));
    xl.Cells(1, 1).SetValue(Variant(u"hola"));
    xl.Save(target, false);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(xl.FileName(), target);
    // Still the one request from before: a given name is saved without asking.
    EXPECT_EQ(requests.size(), 1u);

    answerDialogs(dir.filePath(QStringLiteral("otro.xlsx")));
    // With true the dialog appears even though a name is already known.
    xl.Save(QString(), true);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, target);  // starts at the known name
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("otro.xlsx"))));

    EXPECT_THROW(xl.Save(QStringLiteral("sin_carpeta.xlsx"), false), EInOutError);
}

TEST_F(Excel, LoadFromFileOpensInANewApplication)
{
    const QString path = dir.filePath(QStringLiteral("datos.xlsx"));
    xl.Cells(2, 2).SetValue(Variant(u"dato"));
    xl.Save(path, false);

    TbxExcel other;
    TDataSet unused;
    // Registered only to show that loading empties the dataset list.
    other.DataSets->AddDataset(&unused, 1, 1);
    ASSERT_TRUE(other.LoadFromFile(path));
    EXPECT_EQ(other.FileName(), path);
    EXPECT_EQ(other.Cells(2, 2).AsString(), QStringLiteral("dato"));
    EXPECT_EQ(other.DataSets->Count(), 0);

    // A failed load doesn't keep the earlier contents: "dato" and the file name are gone, and one
    // empty workbook is left.
    const QString missing = dir.filePath(QStringLiteral("falta.xlsx"));
    EXPECT_EQ(zbtest::messageOf([&] { other.LoadFromFile(missing); }),
              QStringLiteral("El archivo no existe en la ruta especificada: ") + missing);
    EXPECT_EQ(other.ObjExcel()->Workbooks().Count(), 1);
    EXPECT_TRUE(other.FileName().isEmpty());
    EXPECT_TRUE(other.ActiveSheet().CellMap().empty());

    answerDialogs(QString());
    // Cancelling the dialog, by contrast, keeps the name held before.
    other.SetFileName(QStringLiteral("antes.xlsx"));
    EXPECT_FALSE(other.LoadFromFile(QString()));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, TDialogRequest::KindOpenFile);
    EXPECT_EQ(other.FileName(), QStringLiteral("antes.xlsx"));
}

TEST_F(Excel, GivingUpAVisibleApplicationLeavesItWithTheUser)
{
    const QString out = dir.filePath(QStringLiteral("abierto.txt"));
    const QString script = dir.filePath(QStringLiteral("open.sh"));
    // The script stores its first argument without a line end, so the file can be compared byte
    // for byte with the path.
    zbtest::touch(script, QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") + out.toLocal8Bit() + "'\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    SetShellOpenCommand({script});

    // The inner block destroys shown before the wait begins, so the check covers an application
    // object that is already gone.
    const QString path = dir.filePath(QStringLiteral("visible.xlsx"));
    {
        TbxExcel shown;
        shown.Cells(1, 1).SetValue(Variant(u"x"));
        shown.Save(path, false);
        shown.Open(true);
        EXPECT_TRUE(shown.IsInstancied());
        EXPECT_FALSE(shown.ObjExcel()->Visible());  // a new hidden one is held
        EXPECT_EQ(shown.ObjExcel()->Workbooks().Count(), 0);
    }
    QElapsedTimer t;
    t.start();
    // The script runs as a process of its own, so its output is polled for, every 20 ms for at
    // most five seconds.
    while (!QFileInfo::exists(out) && t.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_EQ(zbtest::readFile(out), path.toLocal8Bit());
}

TEST_F(Excel, FitColumnsQuitAndStyles)
{
    xl.Cells(2, 1).SetValue(Variant(u"un texto bastante largo"));
    xl.Cells(3, 2).SetValue(Variant(0.25));
    xl.FitColumns(1, 2);
    EXPECT_GT(sheet().Cells(1, 1).ColumnWidth(), 20);
    EXPECT_LT(sheet().Cells(1, 2).ColumnWidth(), 8);
    xl.Range(3, 2, 3, 2).setAsPercent();
    EXPECT_EQ(spreadsheet::FormatCellText(xl.Cells(3, 2).Value(), sheet().Cells(3, 2).NumberFormat()), QStringLiteral("25%"));
    xl.Range(3, 2, 3, 2).setAsDate();
    EXPECT_TRUE(spreadsheet::IsDateFormat(sheet().Cells(3, 2).NumberFormat()));
    EXPECT_EQ(xl.CurrentSelection().Address(), QStringLiteral("B3"));

    // The application object survives but has no workbook left, which is why reaching for a cell
    // raises.
    xl.QuitWithOutSave();
    EXPECT_TRUE(xl.IsInstancied());
    EXPECT_EQ(xl.ObjExcel()->Workbooks().Count(), 0);
    EXPECT_TRUE(xl.DisplayAlerts());
    EXPECT_THROW(xl.Cells(1, 1), Exception);
}

TEST_F(Excel, InsertingRowsOrColumnsShiftsTheSheetAndThePlacedDatasets)
{
    TDataSet a;
    xl.DataSets->AddDataset(&a, 2, 2);
    xl.Cells(2, 2).SetValue(Variant(u"x"));
    // Counts of zero or less insert nothing, so the dataset stays at row 2.
    xl.InsertRows(4, 0);
    xl.InsertColumns(1, -1);
    EXPECT_EQ(xl.DataSets->DataSets(0)->FilaIni(), 2);
    // Two rows before row 2 move it to 4. The single column goes in at the dataset's own column,
    // 2, and pushes it to 3.
    xl.InsertRows(1, 2);
    xl.InsertColumns(2, 1);
    EXPECT_EQ(xl.Cells(4, 3).AsString(), QStringLiteral("x"));
    EXPECT_EQ(xl.DataSets->DataSets(0)->FilaIni(), 4);
    EXPECT_EQ(xl.DataSets->DataSets(0)->ColumnaIni(), 3);
}

TEST_F(Excel, BordersCopiesWidthsAndCommentsReachTheFile)
{
    column(1, {Variant(u"a"), Variant(1), Variant(2)});
    // Copies A1:A3 onto C1:C3, borders included, so C2 has the line above it that separated A1
    // from A2.
    xl.Range(1, 1, 3, 1).setInnerBorders(spreadsheet::xlContinuous, spreadsheet::xlThin, 0).CopyTo(1, 3, 3, 3);
    xl.Range(1, 3, 1, 3).AddComment(QStringLiteral("copia")).setColor(10, 20, 30).setWrapText(true);
    xl.setColumnWidth(3, 25).FreezePanes(1, 2, true);
    EXPECT_EQ(xl.Cells(3, 3).Value(), Variant(2.0));
    EXPECT_EQ(sheet().Find(2, 3)->Format.Top.LineStyle, spreadsheet::xlContinuous);
    // Red is the lowest byte of the colour number, whereas the file checked below writes alpha
    // first and then red, green and blue: 10, 20, 30 become 0A, 14, 1E.
    EXPECT_EQ(sheet().Cells(1, 3).Interior().Color(), 10u + 20u * 256u + 30u * 65536u);

    const QString path = dir.filePath(QStringLiteral("bordes.xlsx"));
    xl.Save(path, false);
    // Skips just the file checks; those on the sheet have already run.
    if (zbtest::openpyxlPython().isEmpty())
        GTEST_SKIP() << "python3-openpyxl not installed";
    const QJsonObject book = zbtest::readWithOpenpyxl(path);
    const QJsonObject c1 = book.value(QStringLiteral("cells")).toObject().value(QStringLiteral("C1")).toObject();
    EXPECT_EQ(c1.value(QStringLiteral("comment")).toString(), QStringLiteral("copia"));
    EXPECT_EQ(c1.value(QStringLiteral("fill")).toString(), QStringLiteral("FF0A141E"));
    EXPECT_EQ(book.value(QStringLiteral("widths")).toObject().value(QStringLiteral("C")).toDouble(), 25);
    // A2 is the first cell that scrolls: row 1 stays fixed and no column does.
    EXPECT_EQ(book.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
}

} // namespace

/*
 * Checks how datasets travel into worksheets and back. A shared dataset with nearly every field
 * type is placed on a sheet, either cell by cell or through a buffer, and the result is inspected
 * in memory, through the project's own reader and, where Python's openpyxl is installed, through
 * that as well. Other tests follow the block that each placement leaves behind: its corners,
 * titles, sums and shifts when rows or columns are inserted. The last ones load a sheet into a
 * dataset and check the messages raised when that is refused.
 */
#include "SpreadsheetTestSupport.h"
#include "TestSupport.h"

#include "platform/data/ClientDataSet.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "shared/uTbxExcel.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <tuple>

using spreadsheet::TWorksheet;

namespace {

// One field of every type but blobs, two records with values and one of nulls.
class ExcelDataset : public ::testing::Test
{
protected:
    // Sixteen fields are defined and the last is hidden, so a full export takes 15 columns and,
    // with its title row, four rows.
    void SetUp() override
    {
        cds.AddField(TFieldType::ftString, QStringLiteral("TEXTO"), 40, QStringLiteral("Texto"));
        cds.AddField(TFieldType::ftWideString, QStringLiteral("FORMULA"), 40);
        cds.AddField(TFieldType::ftSmallint, QStringLiteral("CHICO"));
        cds.AddField(TFieldType::ftInteger, QStringLiteral("ENTERO"));
        cds.AddField(TFieldType::ftLargeint, QStringLiteral("GRANDE"));
        cds.AddField(TFieldType::ftWord, QStringLiteral("PALABRA"));
        cds.AddField(TFieldType::ftBoolean, QStringLiteral("ACTIVO"));
        cds.AddField(TFieldType::ftFloat, QStringLiteral("REAL"));
        // A float marked as currency is exported with the Currency style, whereas the `ftCurrency`
        // field after it keeps Normal.
        cds.AddField(TFieldType::ftFloat, QStringLiteral("SUELDO")).SetIsCurrency(true);
        cds.AddField(TFieldType::ftCurrency, QStringLiteral("MONEDA"));
        cds.AddField(TFieldType::ftBCD, QStringLiteral("DECIMAL"));
        cds.AddField(TFieldType::ftDate, QStringLiteral("FECHA"));
        cds.AddField(TFieldType::ftTime, QStringLiteral("HORA"));
        cds.AddField(TFieldType::ftDateTime, QStringLiteral("MOMENTO"));
        cds.AddField(TFieldType::ftMemo, QStringLiteral("NOTA"));
        cds.AddField(TFieldType::ftString, QStringLiteral("OCULTO"), 10).SetVisible(false);
        cds.CreateDataSet();
        // Times are fractions of a day: 0.75 is 18:00 and 0.4375 is 10:30. The text `=1+2` must
        // survive as text.
        add({Variant(u"Peña"), Variant(u"=1+2"), Variant(-5), Variant(123456), Variant(int64_t(1234567890123)),
             Variant(65535), Variant(true), Variant(3.25), Variant(1500.5),
             Variant::fromCurrency(Currency::fromDouble(99.99)), Variant(12.5),
             Variant::fromDate(EncodeDate(2024, 3, 15)), Variant::fromDate(0.75),
             Variant::fromDate(EncodeDate(2024, 3, 15) + 0.4375), Variant(u"línea 1\nlínea 2"), Variant(u"no")});
        // Holds the awkward values: texts starting with `@`, `-` and `+`, zeros, negative numbers,
        // false, and a time of exactly midnight, which must not be taken for a missing one.
        add({Variant(u"@x"), Variant(u"-y"), Variant(7), Variant(0), Variant(int64_t(-1)), Variant(0), Variant(false),
             Variant(-0.5), Variant(0.0), Variant::fromCurrency(Currency::fromDouble(-1)), Variant(0.001),
             Variant::fromDate(EncodeDate(1999, 12, 31)), Variant::fromDate(0.0), Variant::fromDate(EncodeDate(2000, 1, 1)),
             Variant(u"+z"), Variant(u"no")});
        add(QList<Variant>(16, Variant::Null()));
    }
    // Values go in by field position, so a list must follow the order in which `SetUp` adds the
    // fields and be no longer than that.
    void add(const QList<Variant>& values)
    {
        cds.Append();
        for (int i = 0; i < values.size(); ++i)
            cds.Fields()[i].SetValue(values[i]);
        cds.Post();
    }
    // Saves into the temporary folder and returns the path, so that the same file can be handed to
    // either reader.
    QString saved(TbxExcel& xl)
    {
        const QString path = dir.filePath(QStringLiteral("export.xlsx"));
        xl.Save(path, false);
        return path;
    }

    QTemporaryDir dir;
    TClientDataSet cds;
};

// What each column of the first record becomes: python type and value as openpyxl reads them,
// our reader's variant and the cell's style and number format.
struct Expected
{
    // The column letter doubles as the key for openpyxl's cells: with `1` appended it names the
    // title, with `2` the first record.
    const char* column;
    const char* pyType;
    QString pyValue;
    Variant ours;
    QString style;
    // Left empty where the number format is not checked, as for the currency column, whose style
    // is checked instead.
    QString format;
};

std::vector<Expected> firstRecord()
{
    const QString date = QStringLiteral("dd/mm/yyyy");
    const QString general = QStringLiteral("General");
    const QString normal = QStringLiteral("Normal");
    // Entries must stay in sheet order, because the test counts columns while walking them.
    // Integers are whole numbers to openpyxl but doubles to our reader, and the boolean becomes
    // the text `True`. Column N keeps its 10:30 in the value although its format shows only the
    // date.
    return {
        {"A", "str", QStringLiteral("Peña"), Variant(u"Peña"), normal, general},
        {"B", "str", QStringLiteral("=1+2"), Variant(u"=1+2"), normal, general},
        {"C", "int", QStringLiteral("-5"), Variant(-5.0), normal, general},
        {"D", "int", QStringLiteral("123456"), Variant(123456.0), normal, general},
        {"E", "int", QStringLiteral("1234567890123"), Variant(1234567890123.0), normal, general},
        {"F", "int", QStringLiteral("65535"), Variant(65535.0), normal, general},
        {"G", "str", QStringLiteral("True"), Variant(u"True"), normal, general},
        {"H", "float", QStringLiteral("3.25"), Variant(3.25), normal, general},
        {"I", "float", QStringLiteral("1500.5"), Variant(1500.5), QStringLiteral("Currency"), QString()},
        {"J", "float", QStringLiteral("99.99"), Variant(99.99), normal, general},
        {"K", "float", QStringLiteral("12.5"), Variant(12.5), normal, general},
        {"L", "datetime", QStringLiteral("2024-03-15T00:00:00"), Variant::fromDate(EncodeDate(2024, 3, 15)), normal, date},
        {"M", "time", QStringLiteral("18:00:00"), Variant::fromDate(0.75), normal, QStringLiteral("hh:mm:ss")},
        {"N", "datetime", QStringLiteral("2024-03-15T10:30:00"), Variant::fromDate(EncodeDate(2024, 3, 15) + 0.4375), normal, date},
        {"O", "str", QStringLiteral("línea 1\nlínea 2"), Variant(u"línea 1\nlínea 2"), normal, general},
    };
}

TEST_F(ExcelDataset, EveryFieldTypeIsWrittenCellByCellWithItsFormat)
{
    TbxExcel xl;
    xl.FillFromDataSet(cds, QString(), false, 1, 1, false);
    TbxDataset& d = *xl.LastDataset();
    EXPECT_TRUE(d.Loaded());
    // One title row plus three records gives rows 1 to 4, and the hidden field leaves 15 of the 16
    // columns.
    EXPECT_EQ(std::tuple(d.FilaIni(), d.ColumnaIni(), d.FilaFin(), d.ColumnaFin()), std::tuple(1, 1, 4, 15));
    EXPECT_EQ(xl.Cells(1, 1).AsString(), QStringLiteral("Texto"));  // the display label
    EXPECT_TRUE(xl.ActiveSheet().Cells(1, 15).Font().Bold());
    EXPECT_EQ(xl.Cells(3, 13).Value(), Variant(0.0));  // midnight as a time of day is not blanked...
    EXPECT_EQ(xl.ActiveSheet().Cells(3, 13).NumberFormat(), QStringLiteral("hh:mm:ss"));
    EXPECT_EQ(xl.Cells(4, 12).Value(), Variant());   // ...but a null date is empty text with the date format
    EXPECT_EQ(xl.ActiveSheet().Cells(4, 12).NumberFormat(), QStringLiteral("dd/mm/yyyy"));
    const QString path = saved(xl);

    // Our own reader.
    TbxExcel back;
    ASSERT_TRUE(back.LoadFromFile(path));
    spreadsheet::TWorksheet& s = back.ActiveSheet();
    EXPECT_EQ(back.RowCount(), 4);
    EXPECT_EQ(back.ColCount(), 15);
    int col = 0;
    for (const Expected& e : firstRecord()) {
        ++col;
        SCOPED_TRACE(e.column);
        // Row 2 is the first record, since row 1 holds the titles.
        const Variant v = s.Cells(2, col).Value();
        EXPECT_EQ(v.BaseType(), e.ours.BaseType());
        // Numbers and dates are compared as doubles with a tolerance, because a time of day is a
        // fraction that may not survive the trip through text exactly; other values must match
        // exactly.
        if (v.BaseType() == varDouble || v.BaseType() == varDate) {
            EXPECT_NEAR(v.toDouble(), e.ours.toDouble(), 1e-9);
        } else {
            EXPECT_EQ(v, e.ours);
        }
        EXPECT_EQ(s.Cells(2, col).Style(), e.style);
        if (!e.format.isEmpty()) {
            EXPECT_EQ(s.Cells(2, col).NumberFormat(), e.format);
        }
    }
    EXPECT_EQ(s.Cells(3, 1).Value(), Variant(u"@x"));
    EXPECT_EQ(s.Cells(3, 15).Value(), Variant(u"+z"));
    // A null text comes back as an empty variant, not as an empty string.
    EXPECT_EQ(s.Cells(4, 1).Value(), Variant());

    // Another program.
    if (zbtest::openpyxlPython().isEmpty())
        GTEST_SKIP() << "python3-openpyxl not installed";
    const QJsonObject book = zbtest::readWithOpenpyxl(path);
    // A failure on the Python side arrives as an `error` entry, which is printed here rather than
    // surfacing later as missing cells.
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
    for (const Expected& e : firstRecord()) {
        SCOPED_TRACE(e.column);
        const QJsonObject header = cells.value(QString::fromLatin1(e.column) + u'1').toObject();
        EXPECT_TRUE(header.value(QStringLiteral("bold")).toBool());
        const QJsonObject c = cells.value(QString::fromLatin1(e.column) + u'2').toObject();
        EXPECT_EQ(c.value(QStringLiteral("t")).toString(), QString::fromLatin1(e.pyType));
        const QJsonValue v = c.value(QStringLiteral("v"));
        // JSON numbers are compared with a tolerance, while texts, dates and times arrive as
        // strings, such as `2024-03-15T00:00:00`, and must match character for character.
        if (v.isDouble()) {
            EXPECT_NEAR(v.toDouble(), e.pyValue.toDouble(), 1e-9);
        } else {
            EXPECT_EQ(v.toString(), e.pyValue);
        }
        EXPECT_EQ(c.value(QStringLiteral("style")).toString(), e.style);
    }
    EXPECT_FALSE(cells.contains(QStringLiteral("P1")));  // the hidden field
}

TEST_F(ExcelDataset, BufferedFillWritesValuesWithDateAndTimeFormatsOnly)
{
    TbxExcel xl;
    // With the flag true the list adds hidden fields to the visible ones. These three are visible
    // already, so all 15 columns are written: starting at row 3, column 2, the block ends at row
    // 6, column 16.
    xl.FillFromDataSet(cds, QStringLiteral("TEXTO;SUELDO;FECHA"), true, 3, 2, true);
    TbxDataset& d = *xl.LastDataset();
    EXPECT_EQ(std::tuple(d.FilaIni(), d.ColumnaIni(), d.FilaFin(), d.ColumnaFin()), std::tuple(3, 2, 6, 16));
    EXPECT_EQ(xl.Cells(4, 2).Value(), Variant(u"Peña"));
    // SUELDO is the ninth field, so with the block starting at column 2 it lands in column 2 + 8 =
    // 10.
    EXPECT_EQ(xl.Cells(4, 10).Value(), Variant(1500.5));
    // The buffered fill does not apply the Currency style that the cell-by-cell fill gives this
    // field.
    EXPECT_EQ(xl.ActiveSheet().Cells(4, 10).Style(), QStringLiteral("Normal"));
    EXPECT_EQ(xl.Cells(4, 13).Value(), Variant(double(EncodeDate(2024, 3, 15))));
    EXPECT_EQ(xl.Cells(6, 2).Value(), Variant());
    // Each column's format on every data row, as the cell-by-cell fill gives it.
    struct Case { int column; QString format; uint16_t read; } cases[] = {
        {9, QStringLiteral("General"), varDouble},
        {13, QStringLiteral("dd/mm/yyyy"), varDate},
        {14, QStringLiteral("hh:mm:ss"), varDate},
        {15, QStringLiteral("dd/mm/yyyy"), varDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Row 6 is the record of nulls: its cells carry the column's format even without a value.
        for (int row = 4; row <= 6; ++row)
            EXPECT_EQ(xl.ActiveSheet().Cells(row, c.column).NumberFormat(), c.format);
        EXPECT_EQ(xl.ActiveSheet().Cells(4, c.column).Value().BaseType(), c.read);
    }
    if (zbtest::openpyxlPython().isEmpty())
        GTEST_SKIP() << "python3-openpyxl not installed";
    const QJsonObject book = zbtest::readWithOpenpyxl(saved(xl));
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
    // M and N are columns 13 and 14, FECHA and HORA; their formats are what let openpyxl read the
    // numbers as a date and a time.
    EXPECT_EQ(cells.value(QStringLiteral("M4")).toObject().value(QStringLiteral("t")).toString(), QStringLiteral("datetime"));
    EXPECT_EQ(cells.value(QStringLiteral("N4")).toObject().value(QStringLiteral("t")).toString(), QStringLiteral("time"));
}

TEST_F(ExcelDataset, FieldListsChooseTheColumns)
{
    // The flag turns the list's meaning round: when true it names hidden fields to add, when false
    // visible fields to leave out.
    struct Case { QString list; bool visibles; QStringList headers; };
    const std::vector<Case> cases{
        {QStringLiteral("oculto"), true, {}},  // every visible field and the listed hidden one
        {QStringLiteral("TEXTO;NOTA;FORMULA"), false, {}},
        {QStringLiteral(" TEXTO"), false, {}},  // blanks count: nothing is left out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.toStdString());
        TbxExcel xl;
        xl.FillFromDataSet(cds, c.list, c.visibles, 1, 1, true);
        QStringList headers;
        // The block starts at column 1, so its last column is also the number of titles.
        for (int col = 1; col <= xl.LastDataset()->ColumnaFin(); ++col)
            headers << xl.Cells(1, col).AsString();
        // The expected titles are worked out from the dataset by the same rule, in field order:
        // the order of names in the list has no effect.
        QStringList expected;
        for (const auto& f : cds.Fields()) {
            const QString name = f->FieldName();
            bool shown = f->Visible();
            // Comparing the whole list with one name is enough here, as the only case with the
            // flag true lists a single field; the upper-casing lets `oculto` match OCULTO.
            if (c.visibles && c.list.toUpper() == name)
                shown = true;
            if (!c.visibles && c.list.split(u';').contains(name))
                shown = false;
            if (shown)
                expected << f->DisplayLabel();
        }
        EXPECT_EQ(headers, expected);
    }
}

TEST_F(ExcelDataset, ClosedAndEmptyDatasets)
{
    TbxExcel xl;
    TClientDataSet closed;
    closed.AddField(TFieldType::ftInteger, QStringLiteral("N"));
    // A closed dataset still gets its entry, so `LastDataset()` is valid, but it is not marked as
    // loaded and no cell is created.
    xl.FillFromDataSet(closed, QString(), false, 2, 2, false);
    EXPECT_FALSE(xl.LastDataset()->Loaded());
    EXPECT_TRUE(xl.ActiveSheet().CellMap().empty());

    closed.CreateDataSet();
    // Open but without records, the same dataset gets its title row only: the block begins and
    // ends at row 2, and there is no data range to hand out.
    xl.FillFromDataSet(closed, QString(), false, 2, 2, true);
    TbxDataset& d = *xl.LastDataset();
    EXPECT_TRUE(d.Loaded());
    EXPECT_EQ(d.FilaFin(), d.FilaIni());
    EXPECT_EQ(xl.Cells(2, 2).AsString(), QStringLiteral("N"));
    EXPECT_FALSE(d.RangoDatos().HayRango());
    EXPECT_FALSE(xl.LastRange().HayRango());  // the owner's last handle is cleared too
}

TEST_F(ExcelDataset, ProgressCountsRecordsAndRowsFollowRecordNumbers)
{
    TClientDataSet three;
    three.AddField(TFieldType::ftInteger, QStringLiteral("N"));
    three.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        three.Append();
        three.FieldByName(QStringLiteral("N")).SetAsInteger(i * 10);
        three.Post();
    }
    // Starts away from both ends, so that the check on the record number can tell a restored
    // position from a cursor left at the first or last record.
    three.SetRecNo(2);
    TbxExcel xl;
    std::vector<std::tuple<int, int, double>> calls;
    xl.SetOnDataSetProgress([&](int32_t a, int32_t t, double p) { calls.emplace_back(a, t, p); });
    xl.FillFromDataSet(three, QString(), false, 2, 3, false);
    // Each call carries the records done, the total and their quotient, so the share runs up to
    // 1.0 and not to 100.
    EXPECT_EQ(calls, (std::vector<std::tuple<int, int, double>>{{1, 3, 1.0 / 3}, {2, 3, 2.0 / 3}, {3, 3, 1.0}}));
    EXPECT_EQ(xl.Cells(2, 3).AsString(), QStringLiteral("N"));
    // The titles are in row 2, so record 3 is in row 2 + 3 = 5 and holds 3 * 10 = 30.
    EXPECT_EQ(xl.Cells(5, 3).Value(), Variant(30.0));
    EXPECT_EQ(three.RecNo(), 2);  // back on its record
    EXPECT_FALSE(three.ControlsDisabled());
}

TEST_F(ExcelDataset, ColumnRangesTitlesAndSums)
{
    TbxExcel one;
    TClientDataSet small;
    small.AddField(TFieldType::ftString, QStringLiteral("NOMBRE"), 10);
    small.AddField(TFieldType::ftFloat, QStringLiteral("VALOR"));
    small.AddField(TFieldType::ftString, QStringLiteral("Valor Total"), 10);
    small.CreateDataSet();
    for (double v : {1.5, 2.5}) {
        small.Append();
        small.FieldByName(QStringLiteral("NOMBRE")).SetAsString(QStringLiteral("n"));
        small.FieldByName(QStringLiteral("VALOR")).SetAsFloat(v);
        small.Post();
    }
    // Placed at row 1, column 4, the three fields take columns 4 to 6 and the two records rows 2
    // and 3. The third field is never given a value, so its cells stay blank.
    one.FillFromDataSet(small, QString(), false, 1, 4, false);
    TbxDataset& d = *one.LastDataset();
    // Reduces a range to its four corners for comparison; four zeros stand for no range.
    auto coords = [](const TbxRegRango& r) { return std::array{r.FFilaIni, r.FColumnaIni, r.FFilaFin, r.FColumnaFin}; };
    // The index counts from 1 within the block, so column 1 is sheet column 4; false leaves the
    // title row out.
    EXPECT_EQ(coords(d.RangoColumna(1, false)), (std::array{2, 4, 3, 4}));
    // Indexes just outside 1 to 3 on either side give an empty range instead of an error.
    EXPECT_EQ(coords(d.RangoColumna(0, true)), (std::array{0, 0, 0, 0}));
    EXPECT_EQ(coords(d.RangoColumna(4, true)), (std::array{0, 0, 0, 0}));
    // A name is looked up among the titles regardless of case, and true starts the range at the
    // title row: rows 1 to 3 of column 6.
    EXPECT_EQ(coords(d.RangoColumna(QStringLiteral("valor total"), true)), (std::array{1, 6, 3, 6}));
    EXPECT_EQ(coords(d.RangoColumna(QStringLiteral("ninguno"), true)), (std::array{0, 0, 0, 0}));
    // This lookup trims blanks and returns the sheet column, here 5, not the position within the
    // block.
    EXPECT_EQ(d.getIndexTitle(QStringLiteral("  valor ")), 5);
    EXPECT_EQ(coords(d.RangoTitulos()), (std::array{1, 4, 1, 6}));
    EXPECT_EQ(coords(d.Rango()), (std::array{1, 4, 3, 6}));

    // Renames the title found by name and sets that column's width as well.
    d.SetTitulo(QStringLiteral("valor"), QStringLiteral("Importe"), 20);
    d.SetTitulo(QStringLiteral(" nombre"), QStringLiteral("no"), -1);  // blanks count here
    EXPECT_EQ(one.Cells(1, 5).AsString(), QStringLiteral("Importe"));
    EXPECT_EQ(one.ActiveSheet().Cells(1, 5).ColumnWidth(), 20);
    EXPECT_EQ(one.Cells(1, 4).AsString(), QStringLiteral("NOMBRE"));
    // With -1 as the column, the title goes just right of the block, at 6 + 1 = 7; the block
    // itself does not grow and still counts three columns.
    d.SetTitulo(QStringLiteral("Extra"), -1, -1);
    EXPECT_EQ(one.Cells(1, 7).AsString(), QStringLiteral("Extra"));
    EXPECT_EQ(d.ColCount(), 3);

    // `SumColumn` takes the sheet column, unlike `RangoColumna`. The total, 1.5 + 2.5 = 4.0, goes
    // below the last record, in row 4.
    d.SumColumn(5).setColorTitulos(0x00FF00);
    EXPECT_EQ(one.Cells(4, 5).Value(), Variant(4.0));
    EXPECT_EQ(one.ActiveSheet().Cells(4, 5).Style(), QStringLiteral("Comma"));
    EXPECT_EQ(one.ActiveSheet().Cells(1, 6).Interior().Color(), 0x00FF00u);
}

TEST_F(ExcelDataset, InsertedRowsMoveOrGrowTheBlocksBelow)
{
    TbxExcel xl;
    // `rows` counts the title row, so the dataset gets one record fewer: `block(4)` has three
    // records and fills four rows.
    auto block = [&](int rows) {
        auto ds = std::make_unique<TClientDataSet>();
        ds->AddField(TFieldType::ftInteger, QStringLiteral("N"));
        ds->CreateDataSet();
        for (int i = 1; i < rows; ++i) {
            ds->Append();
            ds->FieldByName(QStringLiteral("N")).SetAsInteger(i);
            ds->Post();
        }
        return ds;
    };
    // Once placed, the blocks take rows 1 to 2, 2 to 5 and 4 to 6, in columns 2, 4 and 6, so they
    // overlap in rows but not in columns.
    auto d1 = block(2), d2 = block(4), d3 = block(3);
    xl.FillFromDataSet(*d1, QString(), false, 1, 2, true);
    xl.FillFromDataSet(*d2, QString(), false, 2, 4, true);
    xl.FillFromDataSet(*d3, QString(), false, 4, 6, true);
    // Two rows go in at row 3. The first block ends above it and stays, the second spans it and
    // grows from 2 to 5 into 2 to 7, and the third starts below it and moves from 4 to 6 down to 6
    // to 8.
    xl.InsertRows(3, 2);
    auto rows = [&](int i) { return std::pair(xl.DataSets->DataSets(i)->FilaIni(), xl.DataSets->DataSets(i)->FilaFin()); };
    EXPECT_EQ(rows(0), std::pair(1, 2));
    EXPECT_EQ(rows(1), std::pair(2, 7));
    EXPECT_EQ(rows(2), std::pair(6, 8));
    // Columns follow the same rule: the block at column 4 stays and the one at column 6 moves to
    // 7.
    xl.InsertColumns(5, 1);
    EXPECT_EQ(xl.DataSets->DataSets(1)->ColumnaIni(), 4);
    EXPECT_EQ(xl.DataSets->DataSets(2)->ColumnaIni(), 7);

    // Deleting at an index outside the list is ignored, and reading past its end gives null.
    xl.DataSets->DeleteDataset(-1);
    xl.DataSets->DeleteDataset(xl.DataSets->Count());
    EXPECT_EQ(xl.DataSets->Count(), 3);
    EXPECT_EQ(xl.DataSets->DataSets(3), nullptr);
    // Removing the middle entry closes the gap, so index 1 now names the third block, which starts
    // at row 6.
    xl.DataSets->DeleteDataset(1);
    EXPECT_EQ(xl.DataSets->DataSets(1)->FilaIni(), 6);
    TbxExcel empty;
    EXPECT_EQ(empty.LastDataset(), nullptr);
    EXPECT_EQ(empty.DataSets->DataSets(0), nullptr);
}

TEST_F(ExcelDataset, OneFieldAlongARowOrDownAColumn)
{
    TbxExcel xl;
    for (bool buffered : {true, false}) {
        SCOPED_TRACE(buffered);
        xl.New(true);
        // Adding the dataset only records where it would go; no cell is written until one of the
        // print or fill methods runs.
        TbxDataset& placed = xl.DataSets->AddDataset(&cds, 1, 1);
        // H writes one record per column, so TEXTO takes (2,3), (2,4) and (2,5); V writes one per
        // row, so ENTERO goes down from (4,1). Neither writes a title, and `texto` shows that case
        // is ignored in field names.
        placed.PrintFieldXYH(QStringLiteral("texto"), 2, 3, buffered).PrintFieldXYV(QStringLiteral("ENTERO"), 4, 1, buffered);
        EXPECT_EQ(xl.Cells(2, 3).Value(), Variant(u"Peña"));
        EXPECT_EQ(xl.Cells(2, 4).Value(), Variant(u"@x"));
        EXPECT_EQ(xl.Cells(2, 5).Value(), Variant());
        EXPECT_EQ(xl.Cells(4, 1).Value(), Variant(123456.0));
        EXPECT_EQ(xl.Cells(5, 1).Value(), Variant(0.0));
        // Printing a single field does not count as loading the block: its last row stays where
        // the entry was placed.
        EXPECT_FALSE(placed.Loaded());
        EXPECT_EQ(placed.FilaFin(), 1);
        EXPECT_TRUE(cds.Eof());  // left after its last record
        // An unknown field name is passed over without an error, and not even an empty cell is
        // created at the target.
        placed.PrintFieldXYH(QStringLiteral("NO_EXISTE"), 9, 9, buffered);
        EXPECT_EQ(xl.ActiveSheet().Find(9, 9), nullptr);
    }
}

TEST_F(ExcelDataset, AnExportReadsBackWithItsValues)
{
    TbxExcel xl;
    xl.FillFromDataSet(cds, QString(), false, 1, 1, false);
    const QString path = saved(xl);
    TClientDataSet copy;
    // The copy leaves some fields out, so sheet columns must be matched by title and not by
    // position: its third field is ENTERO, but the sheet's third column is CHICO.
    for (const char* name : {"TEXTO", "FORMULA", "ENTERO", "ACTIVO", "REAL", "SUELDO", "FECHA", "HORA", "MOMENTO", "NOTA"}) {
        const TField& f = cds.FieldByName(QString::fromLatin1(name));
        copy.AddField(f.DataType(), f.FieldName(), f.Size());
    }
    copy.CreateDataSet();
    TbxExcel reader;
    // The zeros leave the end of the rectangle open, and the load finds the last used row and
    // column by itself.
    reader.DataSets->AddDataset(&copy, 1, 1).LoadFromExcelFile(path, 1, 1, 0, 0, true);
    ASSERT_EQ(copy.RecordCount(), 3);
    cds.First();
    copy.First();
    // Both cursors advance together, so the records are compared by position.
    for (int rec = 1; rec <= 3; ++rec, cds.Next(), copy.Next())
        for (const auto& f : copy.Fields()) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(rec).arg(f->FieldName()).toStdString());
            const TField& orig = cds.FieldByName(f->FieldName());
            if (orig.DataType() == TFieldType::ftDate && orig.IsNull()) {
                EXPECT_TRUE(f->IsNull());  // written as empty text
                continue;
            }
            // Comparing as text puts dates, numbers and booleans through one check, whatever
            // variant type the load stored.
            EXPECT_EQ(f->AsString(), orig.AsString());
        }
}

TEST_F(ExcelDataset, SheetRectangleReadsBackIntoADataset)
{
    TbxExcel writer;
    // The blanks and lower case are deliberate: this title still has to match the field NOMBRE.
    writer.Cells(2, 2).SetValue(Variant(u"  nombre "));
    writer.Cells(2, 3).SetValue(Variant(u"CANTIDAD"));
    // No field of the target has this name, so its column is dropped on loading, though it still
    // counts in the block's width.
    writer.Cells(2, 4).SetValue(Variant(u"ignorada"));
    const QList<std::pair<QString, int>> rows{{QStringLiteral("Ana"), 3}, {QStringLiteral("=B1"), 12}};
    for (int i = 0; i < rows.size(); ++i) {
        writer.Cells(3 + i, 2).SetValue(Variant(rows[i].first));
        writer.Cells(3 + i, 3).SetValue(Variant(rows[i].second));
    }
    const QString path = dir.filePath(QStringLiteral("entrada.xlsx"));
    writer.Save(path, false);

    TbxExcel xl;
    TClientDataSet target;
    target.AddField(TFieldType::ftString, QStringLiteral("NOMBRE"), 20);
    target.AddField(TFieldType::ftInteger, QStringLiteral("CANTIDAD"));
    // Read-only and without a column in the sheet, so the load has to work without writing to it.
    target.AddField(TFieldType::ftString, QStringLiteral("FIJO"), 5).SetReadOnly(true);
    target.CreateDataSet();
    TbxDataset& d = xl.DataSets->AddDataset(&target, 1, 1);
    // Loading drops every other placed block, so references to those are no longer valid; `d`, on
    // which the load is called, survives as the only entry.
    xl.FillFromDataSet(cds, QString(), false, 1, 1, true);  // placed before: freed by the load
    // `messageOf` turns an exception into its text, and `(sin error)` means that nothing was
    // thrown.
    EXPECT_EQ(zbtest::messageOf([&] { d.LoadFromExcelFile(path, 2, 2, 0, 0, true); }), QStringLiteral("(sin error)"));
    EXPECT_EQ(xl.DataSets->Count(), 1);
    EXPECT_EQ(xl.DataSets->Last(), &d);
    EXPECT_TRUE(d.Loaded());
    // Titles in row 2 and two records give rows 2 to 4; the columns run from 2 to 4 because the
    // ignored one is included.
    EXPECT_EQ(std::tuple(d.FilaIni(), d.ColumnaIni(), d.FilaFin(), d.ColumnaFin()), std::tuple(2, 2, 4, 4));
    ASSERT_EQ(target.RecordCount(), 2);
    target.First();
    EXPECT_EQ(target.FieldByName(QStringLiteral("NOMBRE")).AsString(), QStringLiteral("Ana"));
    EXPECT_EQ(target.FieldByName(QStringLiteral("CANTIDAD")).AsInteger(), 3);
    target.Next();
    EXPECT_EQ(target.FieldByName(QStringLiteral("NOMBRE")).AsString(), QStringLiteral("=B1"));
    EXPECT_EQ(target.FieldByName(QStringLiteral("CANTIDAD")).AsInteger(), 12);

    // A plain `TDataSet` is not a client dataset and cannot take the sheet's rows. The last
    // argument changes which refusal is raised, so both messages are checked.
    TDataSet plain;
    TbxDataset& p = xl.DataSets->AddDataset(&plain, 1, 1);
    EXPECT_EQ(zbtest::messageOf([&] { p.LoadFromExcelFile(path, 1, 1, 0, 0, true); }),
              QStringLiteral("No puede cargar el excel en el componente Dataset definido"));
    EXPECT_EQ(zbtest::messageOf([&] { p.LoadFromExcelFile(path, 1, 1, 0, 0, false); }),
              QStringLiteral("Imposible abrir dataset para lectura de archivo"));
    // The rectangle ends at (2,2), before its start at (5,5), and is rejected even for a dataset
    // that has just loaded well.
    EXPECT_EQ(zbtest::messageOf([&] { d.LoadFromExcelFile(path, 5, 5, 2, 2, true); }),
              QStringLiteral("No es posible cargar archivo excel a DataSet"));
}

} // namespace

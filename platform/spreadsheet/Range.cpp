/*
 * Implements operations on a rectangular block of cells and the font and interior views of it. A
 * range holds a sheet pointer and its corners; the contents stay in the sheet's cell map, where
 * Find may return null for a cell with nothing stored and At gives the cell to write to. Property
 * getters mostly report the top-left cell, while setters run over the block through eachCell.
 * Values pass through stored on the way in and through TWorksheet::Evaluate on the way out, so
 * formulas are computed on reading.
 */
#include "platform/spreadsheet/Spreadsheet.h"

#include "platform/spreadsheet/SheetInternal.h"
#include "platform/values/Exception.h"

#include <algorithm>

namespace spreadsheet {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// A value as the sheet keeps it: empty, double, text or Boolean.
Variant stored(const Variant& v)
{
    if (v.IsEmptyOrNull())
        return Variant();
    // Text stays text even if it looks like a number. An empty string becomes an empty value,
    // which SetValue2 treats as clearing the cell.
    if (v.IsString()) {
        const QString s = v.toString();
        return s.isEmpty() ? Variant() : Variant(s);
    }
    switch (v.BaseType()) {
    case varBoolean:
        return Variant(v.toBool());
    case varDate:
        // A date is kept as a plain serial number; only the cell's number format makes Value
        // return a date again.
        return Variant(SerialFromDate(v.toDateTime()));
    default:
        break;
    }
    if (v.IsNumeric())
        return Variant(v.toDouble());
    return Variant(v.toString());
}

// True when nothing is left worth keeping. A format or a comment alone keeps the cell in the map.
bool blank(const TCell& c)
{
    return c.Value.IsEmpty() && c.Formula.isEmpty() && c.Comment.isEmpty() && c.Format == TCellFormat();
}

} // namespace

// Corners may come in any order and are sorted, which the loops and the size calculations rely on.
// Without a sheet the limits are not tested; such a range is empty, and checked refuses it on use.
TRange::TRange(TWorksheet* sheet, int row1, int col1, int row2, int col2)
    : m_sheet(sheet), m_r1(std::min(row1, row2)), m_c1(std::min(col1, col2)), m_r2(std::max(row1, row2)),
      m_c2(std::max(col1, col2))
{
    if (m_sheet && (m_r1 < 1 || m_c1 < 1 || m_r2 > kMaxRows || m_c2 > kMaxColumns))
        throw Exception(ApplicationError());
}

// Returns the range itself, so Font and Interior can test and copy in one step. Their views then
// use the sheet pointer without testing it again.
TRange TRange::checked() const
{
    if (!m_sheet)
        throw EVariantError(QStringLiteral("Operación de variante no válida"));
    return *this;
}

TWorksheet& TRange::Worksheet() const
{
    return checked(), *m_sheet;
}

// Goes row by row over the coordinates, not over the stored cells, so f may add or erase cells. A
// range from EntireColumn means 1048576 calls for each column.
template <typename F> void TRange::eachCell(F f) const
{
    checked();
    for (int r = m_r1; r <= m_r2; ++r)
        for (int c = m_c1; c <= m_c2; ++c)
            f(r, c);
}

QString TRange::Address() const
{
    checked();
    const QString a = ColumnLetters(m_c1) + QString::number(m_r1);
    if (m_r1 == m_r2 && m_c1 == m_c2)
        return a;
    return a + QLatin1Char(':') + ColumnLetters(m_c2) + QString::number(m_r2);
}

TRange::TCount TRange::Rows() const
{
    checked();
    return {m_r2 - m_r1 + 1};
}

TRange::TCount TRange::Columns() const
{
    checked();
    return {m_c2 - m_c1 + 1};
}

TRange TRange::EntireColumn() const
{
    checked();
    TRange r(m_sheet, 1, m_c1, kMaxRows, m_c2);
    // Insert goes by this flag; corners that span the whole column are not enough.
    r.m_wholeColumns = true;
    return r;
}

void TRange::Select()
{
    checked();
    m_sheet->Parent().Application().SetSelection(*this);
    m_sheet->ActiveRow = m_r1;
    m_sheet->ActiveColumn = m_c1;
}

// One cell gives a plain value, a larger block a 1-based array of row arrays: for B2:C4, element
// [3][1] is B4. Dates come as serial numbers.
Variant TRange::Value2() const
{
    checked();
    if (m_r1 == m_r2 && m_c1 == m_c2)
        return m_sheet->Evaluate(m_r1, m_c1);
    Variant rows = Variant::createArray(1, m_r2 - m_r1 + 1);
    for (int r = m_r1; r <= m_r2; ++r) {
        Variant row = Variant::createArray(1, m_c2 - m_c1 + 1);
        for (int c = m_c1; c <= m_c2; ++c)
            row[c - m_c1 + 1] = m_sheet->Evaluate(r, c);
        rows[r - m_r1 + 1] = row;
    }
    return rows;
}

Variant TRange::Value() const
{
    checked();
    auto one = [this](int r, int c) {
        Variant v = m_sheet->Evaluate(r, c);
        const TCell* cell = m_sheet->Find(r, c);
        // Only numbers are turned into dates. A text or an error code in a cell with a date format
        // is returned as it is.
        if (cell && v.BaseType() == varDouble && IsDateFormat(EffectiveNumberFormat(cell->Format)))
            return Variant::fromDate(DateFromSerial(v.toDouble()));
        return v;
    };
    if (m_r1 == m_r2 && m_c1 == m_c2)
        return one(m_r1, m_c1);
    Variant rows = Variant::createArray(1, m_r2 - m_r1 + 1);
    for (int r = m_r1; r <= m_r2; ++r) {
        Variant row = Variant::createArray(1, m_c2 - m_c1 + 1);
        for (int c = m_c1; c <= m_c2; ++c)
            row[c - m_c1 + 1] = one(r, c);
        rows[r - m_r1 + 1] = row;
    }
    return rows;
}

void TRange::SetValue2(const Variant& value)
{
    checked();
    auto put = [this](int r, int c, const Variant& v) {
        const Variant s = stored(v);
        // Clearing removes the value and the formula. The cell leaves the map if nothing else is
        // in it and otherwise stays for its format or comment; a cell that does not exist is not
        // created.
        if (s.IsEmpty()) {
            if (const TCell* cell = m_sheet->Find(r, c)) {
                TCell copy = *cell;
                copy.Value = Variant();
                copy.Formula.clear();
                if (blank(copy))
                    m_sheet->Erase(r, c);
                else
                    m_sheet->At(r, c) = copy;
            }
            return;
        }
        TCell& cell = m_sheet->At(r, c);
        cell.Value = s;
        // Evaluate prefers a formula to the value, so an old formula would hide the new constant.
        cell.Formula.clear();
    };
    if (!value.IsArray()) {
        eachCell([&](int r, int c) { put(r, c, value); });
        return;
    }
    // An array of rows, or one row repeated on every row of the range.
    const bool nested = value.Count() > 0 && value.at(value.LowBound()).IsArray();
    for (int r = m_r1; r <= m_r2; ++r) {
        Variant row;
        if (nested) {
            const int i = value.LowBound() + (r - m_r1);
            // Rows of the range beyond the end of a nested array keep their contents.
            if (i > value.HighBound())
                break;
            row = value.at(i);
        } else {
            row = value;
        }
        // A single column takes a plain array down its rows.
        if (!nested && m_c1 == m_c2 && m_r1 != m_r2) {
            // Here surplus rows are cleared instead: the array 1, 2 written to A1:A3 fills two
            // cells and empties A3.
            const int i = value.LowBound() + (r - m_r1);
            put(r, m_c1, i <= value.HighBound() ? value.at(i) : Variant());
            continue;
        }
        for (int c = m_c1; c <= m_c2; ++c) {
            const int j = row.LowBound() + (c - m_c1);
            if (!row.IsArray())
                put(r, c, row);
            else if (j <= row.HighBound())
                put(r, c, row.at(j));
        }
    }
}

// Stores like SetValue2, then makes a single date visible as one: the cell now holds only a serial
// number, so it gets the short date format unless it already has a number format or a style. Dates
// inside an array get no format.
void TRange::SetValue(const Variant& value)
{
    SetValue2(value);
    if (!value.IsArray() && value.BaseType() == varDate)
        eachCell([&](int r, int c) {
            TCell& cell = m_sheet->At(r, c);
            if (cell.Format.NumberFormat.isEmpty() && cell.Format.Style.isEmpty())
                cell.Format.NumberFormat = LocaleShortDateFormat();
        });
}

// Gives the formula text of the top-left cell, or its constant as text if it has no formula.
QString TRange::Formula() const
{
    checked();
    const TCell* cell = m_sheet->Find(m_r1, m_c1);
    if (!cell)
        return QString();
    return cell->Formula.isEmpty() ? cell->Value.toString() : cell->Formula;
}

void TRange::SetFormula(const QString& formula)
{
    checked();
    if (!formula.startsWith(QLatin1Char('='))) {
        // A constant: numbers become numbers.
        bool ok = false;
        // Reads a decimal point whatever the regional settings are. Text that is not a number is
        // stored as text, and an empty string clears the range.
        const double d = formula.trimmed().toDouble(&ok);
        SetValue2(ok ? Variant(d) : Variant(formula));
        return;
    }
    // Checked before the first cell changes, so a refused formula leaves the range as it was.
    CheckFormulaSyntax(formula);
    eachCell([&](int r, int c) {
        TCell& cell = m_sheet->At(r, c);
        // Each cell gets the same text; references are not moved from cell to cell.
        cell.Formula = formula;
        cell.Value = Variant();
    });
}

QString TRange::Style() const
{
    checked();
    const TCell* cell = m_sheet->Find(m_r1, m_c1);
    return cell && !cell->Format.Style.isEmpty() ? cell->Format.Style : QStringLiteral("Normal");
}

void TRange::SetStyle(const QString& name)
{
    checked();
    const QString style = StyleName(name);
    if (style.isNull())
        throw Exception(ApplicationError());
    eachCell([&](int r, int c) {
        TCellFormat& f = m_sheet->At(r, c).Format;
        f.Style = style;
        // The order of calls matters: a number format set before the style is lost, one set after
        // it stays.
        f.NumberFormat.clear();
    });
}

QString TRange::NumberFormat() const
{
    checked();
    const TCell* cell = m_sheet->Find(m_r1, m_c1);
    return cell ? EffectiveNumberFormat(cell->Format) : QStringLiteral("General");
}

void TRange::SetNumberFormat(const QString& format)
{
    // General is kept as an empty string, which SetValue reads as no format chosen.
    eachCell([&](int r, int c) {
        m_sheet->At(r, c).Format.NumberFormat = format == QLatin1String("General") ? QString() : format;
    });
}

TFont TRange::Font() const
{
    return TFont(checked());
}

TInterior TRange::Interior() const
{
    return TInterior(checked());
}

bool TFont::Bold() const
{
    const TCell* cell = m_r.m_sheet->Find(m_r.m_r1, m_r.m_c1);
    return cell && cell->Format.Bold;
}

void TFont::SetBold(bool value)
{
    m_r.eachCell([&](int r, int c) { m_r.m_sheet->At(r, c).Format.Bold = value; });
}

uint32_t TInterior::Color() const
{
    const TCell* cell = m_r.m_sheet->Find(m_r.m_r1, m_r.m_c1);
    // A cell without a fill reports the highest value that SetColor accepts.
    return cell && cell->Format.Fill ? *cell->Format.Fill : 16777215u;
}

void TInterior::SetColor(uint32_t value)
{
    if (value > 0xFFFFFFu)
        throw Exception(ApplicationError());
    m_r.eachCell([&](int r, int c) { m_r.m_sheet->At(r, c).Format.Fill = value; });
}

bool TRange::WrapText() const
{
    checked();
    const TCell* cell = m_sheet->Find(m_r1, m_c1);
    return cell && cell->Format.WrapText;
}

void TRange::SetWrapText(bool value)
{
    eachCell([&](int r, int c) { m_sheet->At(r, c).Format.WrapText = value; });
}

// Tests only the top-left cell of the range against the merged areas.
bool TRange::MergeCells() const
{
    checked();
    for (const TWorksheet::TArea& a : m_sheet->Merges())
        if (m_r1 >= a.r1 && m_r1 <= a.r2 && m_c1 >= a.c1 && m_c1 <= a.c2)
            return true;
    return false;
}

void TRange::SetMergeCells(bool value)
{
    checked();
    std::vector<TWorksheet::TArea>& merges = m_sheet->MergesRef();
    // Two areas overlap unless one lies wholly above, below, left or right of the other.
    // Overlapped areas are dissolved whole, for merging and unmerging alike, so a new area never
    // crosses an old one: merging B2:C3 removes A1:B2.
    std::erase_if(merges, [&](const TWorksheet::TArea& a) {
        return !(a.r2 < m_r1 || a.r1 > m_r2 || a.c2 < m_c1 || a.c1 > m_c2);
    });
    if (!value || (m_r1 == m_r2 && m_c1 == m_c2))
        return;
    merges.push_back({m_r1, m_c1, m_r2, m_c2});
    // The area keeps the value of its first cell only.
    eachCell([&](int r, int c) {
        if (r != m_r1 || c != m_c1)
            if (m_sheet->Find(r, c))
                TRange(m_sheet, r, c, r, c).SetValue2(Variant());
    });
}

int TRange::HorizontalAlignment() const
{
    checked();
    const TCell* cell = m_sheet->Find(m_r1, m_c1);
    return cell && cell->Format.HAlign ? cell->Format.HAlign : xlGeneral;
}

void TRange::SetHorizontalAlignment(int value)
{
    if (value != xlGeneral && value != xlLeft && value != xlCenter && value != xlRight)
        throw Exception(ApplicationError());
    // General is stored as 0, the value that the getter reads back as xlGeneral;
    // SetVerticalAlignment does the same with xlBottom.
    eachCell([&](int r, int c) { m_sheet->At(r, c).Format.HAlign = value == xlGeneral ? 0 : value; });
}

int TRange::VerticalAlignment() const
{
    checked();
    const TCell* cell = m_sheet->Find(m_r1, m_c1);
    return cell && cell->Format.VAlign ? cell->Format.VAlign : xlBottom;
}

void TRange::SetVerticalAlignment(int value)
{
    if (value != xlTop && value != xlCenter && value != xlBottom)
        throw Exception(ApplicationError());
    eachCell([&](int r, int c) { m_sheet->At(r, c).Format.VAlign = value == xlBottom ? 0 : value; });
}

double TRange::ColumnWidth() const
{
    checked();
    const auto it = m_sheet->ColumnWidths().find(m_c1);
    return it == m_sheet->ColumnWidths().end() ? TWorksheet::DefaultColumnWidth : it->second;
}

void TRange::SetColumnWidth(double value)
{
    checked();
    if (value < 0 || value > 255)
        throw Exception(ApplicationError());
    for (int c = m_c1; c <= m_c2; ++c)
        m_sheet->ColumnWidths()[c] = value;
}

// Sets the width from the number of characters in the longest shown text within the range's rows,
// plus one: 9 characters give 10. The result stops at 255, the limit of SetColumnWidth, and a
// column without text loses its own width and returns to the default.
void TRange::AutoFit()
{
    checked();
    for (int c = m_c1; c <= m_c2; ++c) {
        int longest = 0;
        // Walks the stored cells rather than the rows, so a range of whole columns costs no more
        // than the sheet's contents.
        for (const auto& [key, cell] : m_sheet->CellMap()) {
            const int r = TWorksheet::KeyRow(key);
            if (TWorksheet::KeyColumn(key) != c || r < m_r1 || r > m_r2)
                continue;
            const QString text = FormatCellText(m_sheet->Evaluate(r, c), EffectiveNumberFormat(cell.Format));
            longest = std::max(longest, int(text.size()));
        }
        if (longest == 0)
            m_sheet->ColumnWidths().erase(c);
        else
            m_sheet->ColumnWidths()[c] = std::min(255.0, longest + 1.0);
    }
}

void TRange::AddComment(const QString& text)
{
    checked();
    TCell& cell = m_sheet->At(m_r1, m_c1);
    if (!cell.Comment.isEmpty())
        throw Exception(ApplicationError());  // a cell holds one comment
    // An empty Comment means that there is none, so an empty text is stored as one space.
    cell.Comment = text.isEmpty() ? QStringLiteral(" ") : text;
}

QString TRange::CommentText() const
{
    checked();
    const TCell* cell = m_sheet->Find(m_r1, m_c1);
    return cell ? cell->Comment : QString();
}

void TRange::BorderAround(const Variant& LineStyle, const Variant& Weight, const Variant& ColorIndex)
{
    checked();
    TCellFormat::Edge e;
    // Omitted arguments mean a thin continuous line with colour index 0.
    e.LineStyle = LineStyle.IsEmptyOrNull() ? xlContinuous : LineStyle.toInt();
    e.Weight = Weight.IsEmptyOrNull() ? xlThin : Weight.toInt();
    e.ColorIndex = ColorIndex.IsEmptyOrNull() ? 0 : ColorIndex.toInt();
    if (BorderStyleName(e.LineStyle, e.Weight).isNull())
        throw Exception(ApplicationError());
    // No line is stored as a default edge, so the call also removes a border.
    if (e.LineStyle == xlLineStyleNone)
        e = TCellFormat::Edge();
    if (e.ColorIndex < 0 || e.ColorIndex > 56)
        e.ColorIndex = 0;
    // Only the outer edges change; lines inside the block stay. A one-cell range gets all four
    // sides.
    for (int c = m_c1; c <= m_c2; ++c) {
        m_sheet->At(m_r1, c).Format.Top = e;
        m_sheet->At(m_r2, c).Format.BottomEdge = e;
    }
    for (int r = m_r1; r <= m_r2; ++r) {
        m_sheet->At(r, m_c1).Format.Left = e;
        m_sheet->At(r, m_c2).Format.Right = e;
    }
}

void TRange::AutoFilter(const Variant& Field, const Variant&, const Variant&, const Variant&, const Variant&)
{
    checked();
    // Field counts from 1 within the range as passed, before the area grows below.
    if (!Field.IsEmptyOrNull() && (Field.toInt() < 1 || Field.toInt() > m_c2 - m_c1 + 1))
        throw Exception(ApplicationError());
    TWorksheet::TArea a{m_r1, m_c1, m_r2, m_c2};
    // Cells with only a format or a comment do not count as used. The formula is tested too,
    // because SetFormula leaves the value empty.
    auto used = [this](int r, int c) {
        const TCell* cell = m_sheet->Find(r, c);
        return cell && (!cell->Value.IsEmpty() || !cell->Formula.isEmpty());
    };
    auto rowUsed = [&](int r) {
        for (int c = a.c1; c <= a.c2; ++c)
            if (used(r, c))
                return true;
        return false;
    };
    if (m_r1 == m_r2 && m_c1 != m_c2) {
        // A header row: the filter covers the data rows below it, up to the first empty row.
        while (rowUsed(a.r2 + 1))
            ++a.r2;
    } else if (m_r1 == m_r2) {
        // One cell: its block of adjacent used cells.
        bool grew = true;
        // Each pass adds at most one row or column and starts again, since a wider area can touch
        // cells that the narrower one did not. It ends when no used cell adjoins any of the four
        // sides.
        while (grew) {
            grew = false;
            if (rowUsed(a.r2 + 1))
                ++a.r2, grew = true;
            for (int r = a.r1; r <= a.r2 && !grew; ++r)
                if (used(r, a.c2 + 1))
                    ++a.c2, grew = true;
            for (int r = a.r1; r <= a.r2 && !grew && a.c1 > 1; ++r)
                if (used(r, a.c1 - 1))
                    --a.c1, grew = true;
            for (int c = a.c1; c <= a.c2 && !grew && a.r1 > 1; ++c)
                if (used(a.r1 - 1, c))
                    --a.r1, grew = true;
        }
    }
    m_sheet->AutoFilterArea = a;
}

Variant TRange::Copy()
{
    checked();
    // Keeps the range, not its contents; PasteSpecial reads the cells, so changes made in between
    // are pasted too.
    m_sheet->Parent().Application().Clipboard = *this;
    return Variant(true);
}

void TRange::PasteSpecial(const Variant&)
{
    checked();
    TApplication& app = m_sheet->Parent().Application();
    if (!app.Clipboard || app.Clipboard->IsEmpty())
        throw Exception(ApplicationError());
    const TRange src = *app.Clipboard;
    // All source cells are copied before the first write, so source and target may overlap, as
    // when A1:A3 is pasted at A2.
    std::vector<std::pair<std::pair<int, int>, std::optional<TCell>>> cells;
    for (int r = src.m_r1; r <= src.m_r2; ++r)
        for (int c = src.m_c1; c <= src.m_c2; ++c) {
            const TCell* cell = src.m_sheet->Find(r, c);
            // The offset from the source's corner is kept: with B2 copied to D5, C4 lands on E7.
            // The target's own size plays no part.
            cells.push_back({{r - src.m_r1 + m_r1, c - src.m_c1 + m_c1},
                             cell ? std::optional<TCell>(*cell) : std::nullopt});
        }
    for (auto& [pos, cell] : cells) {
        // A missing source cell erases its target, with format and comment.
        if (cell)
            m_sheet->At(pos.first, pos.second) = *cell;
        else
            m_sheet->Erase(pos.first, pos.second);
    }
}

// Adds as many rows or columns as the range spans, in front of it. A range not marked as whole
// rows or whole columns is refused.
void TRange::Insert()
{
    checked();
    if (m_wholeRows)
        m_sheet->InsertRows(m_r1, m_r2 - m_r1 + 1);
    else if (m_wholeColumns)
        m_sheet->InsertColumns(m_c1, m_c2 - m_c1 + 1);
    else
        throw Exception(ApplicationError());
}

} // namespace spreadsheet

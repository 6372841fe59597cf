/*
 * Implements the object model around the cells: an application owns its workbooks, a workbook owns
 * its sheets, and a sheet keeps its cells in a map ordered by row and then column. Window and
 * selection calls go through the application's active workbook to that workbook's active sheet, so
 * adding, opening, activating and closing keep that pointer up to date. Ranges hold plain pointers
 * to sheets, so closing a workbook also drops the selection and clipboard that refer to it. Saving
 * and opening only pick the format here and leave the bytes to the CSV and XLSX readers and
 * writers.
 */
#include "platform/spreadsheet/Spreadsheet.h"

#include "platform/spreadsheet/SheetInternal.h"
#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "platform/word/OoxmlPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace spreadsheet {

namespace {

bool g_installed = true;

// Size limits of a sheet. Whole-row and whole-column ranges extend to them, and inserting drops
// the cells pushed past them.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

bool isCsvName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

} // namespace

QString ApplicationError()
{
    return QStringLiteral("Error de la aplicación de hoja de cálculo");
}

// The match ignores case and answers the canonical spelling, so "percent" gives "Percent". Normal
// and an unknown name both answer true to isEmpty(); only isNull() tells them apart.
QString StyleName(const QString& name)
{
    static const QStringList known{QStringLiteral("Comma"), QStringLiteral("Currency"), QStringLiteral("Percent")};
    if (name.compare(QLatin1String("Normal"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("");
    for (const QString& k : known)
        if (name.compare(k, Qt::CaseInsensitive) == 0)
            return k;
    return QString();
}

QString StyleNumberFormat(const QString& style)
{
    if (style == QLatin1String("Comma"))
        return BuiltinNumberFormat(43);
    if (style == QLatin1String("Currency"))
        return BuiltinNumberFormat(44);
    if (style == QLatin1String("Percent"))
        return BuiltinNumberFormat(9);
    return QStringLiteral("General");
}

// The cell's own format wins over its style: "Percent" with "0.00" set gives "0.00", and with
// nothing set gives the style's built-in format.
QString EffectiveNumberFormat(const TCellFormat& format)
{
    return format.NumberFormat.isEmpty() ? StyleNumberFormat(format.Style) : format.NumberFormat;
}

QString LocaleShortDateFormat()
{
    // Qt's pattern letters, lower case, are the spreadsheet's (d, m for months, y).
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat).toLower();
    return f.isEmpty() ? QStringLiteral("dd/mm/yyyy") : f;
}

// The weight is tested first, so an invalid weight gives null even for xlLineStyleNone.
QString BorderStyleName(int lineStyle, int weight)
{
    if (weight != xlHairline && weight != xlThin && weight != xlMedium && weight != xlThick)
        return QString();
    // Dashed styles have only a normal and a medium name, so thick shares the medium one: xlDash
    // with xlThick gives "mediumDashed", which BorderFromName reads back as xlMedium.
    const bool medium = weight == xlMedium || weight == xlThick;
    switch (lineStyle) {
    case xlLineStyleNone:
        return QStringLiteral("");
    case xlContinuous:
        return weight == xlHairline ? QStringLiteral("hair")
               : weight == xlThin   ? QStringLiteral("thin")
               : weight == xlMedium ? QStringLiteral("medium")
                                    : QStringLiteral("thick");
    case xlDash:
        return medium ? QStringLiteral("mediumDashed") : QStringLiteral("dashed");
    case xlDot:
        return QStringLiteral("dotted");
    case xlDouble:
        return QStringLiteral("double");
    case 4:  // dash dot
        return medium ? QStringLiteral("mediumDashDot") : QStringLiteral("dashDot");
    case 5:  // dash dot dot
        return medium ? QStringLiteral("mediumDashDotDot") : QStringLiteral("dashDotDot");
    case 13:  // slanted dash dot
        return QStringLiteral("slantDashDot");
    default:
        return QString();
    }
}

// The tests run from the most specific name to the least: "mediumDashDotDot" and "slantDashDot"
// both contain "DashDot", so they must be caught before it. "ash" then takes "dashed" and
// "mediumDashed". Names that match no test, "thin" and "medium" among them, keep the continuous
// line set at the start.
void BorderFromName(const QString& name, int& lineStyle, int& weight)
{
    weight = name.startsWith(QLatin1String("medium")) ? xlMedium : xlThin;
    lineStyle = xlContinuous;
    if (name == QLatin1String("hair"))
        weight = xlHairline;
    else if (name == QLatin1String("thick"))
        weight = xlThick;
    else if (name.contains(QLatin1String("DashDotDot"), Qt::CaseInsensitive))
        lineStyle = 5;
    else if (name.contains(QLatin1String("slant"), Qt::CaseInsensitive))
        lineStyle = 13;
    else if (name.contains(QLatin1String("DashDot"), Qt::CaseInsensitive))
        lineStyle = 4;
    else if (name.contains(QLatin1String("ash"), Qt::CaseInsensitive))
        lineStyle = xlDash;
    else if (name == QLatin1String("dotted"))
        lineStyle = xlDot;
    else if (name == QLatin1String("double"))
        lineStyle = xlDouble;
}

// Window

int TWindow::Zoom() const
{
    return m_app.ActiveSheet().Zoom;
}

void TWindow::SetZoom(int value)
{
    if (value < 10 || value > 400)
        throw Exception(ApplicationError());
    m_app.ActiveSheet().Zoom = value;
}

// Row 1 or column 1 as the first unfrozen cell freezes nothing on that side. With B1 active,
// freezing stores row 1 and column 2, and only the column makes this true.
bool TWindow::FreezePanes() const
{
    const TWorksheet& s = m_app.ActiveSheet();
    return s.FreezeRow > 1 || s.FreezeColumn > 1;
}

void TWindow::SetFreezePanes(bool value)
{
    TWorksheet& s = m_app.ActiveSheet();
    s.FreezeRow = value ? s.ActiveRow : 0;
    s.FreezeColumn = value ? s.ActiveColumn : 0;
}

// Worksheet

TWorksheet::TWorksheet(TWorkbook& workbook, QString name) : m_workbook(workbook), m_name(std::move(name)) {}

void TWorksheet::Activate()
{
    m_workbook.SetActiveSheet(*this);
}

TRange TWorksheet::Cells(int row, int column)
{
    return TRange(this, row, column, row, column);
}

// The result is the smallest rectangle holding both ranges, so the corners may come in any order:
// B5 and D2 give B2:D5. Both must belong to this very sheet.
TRange TWorksheet::Range(const TRange& first, const TRange& last)
{
    if (&first.Worksheet() != this || &last.Worksheet() != this)
        throw Exception(ApplicationError());
    return TRange(this, std::min(first.Row(), last.Row()), std::min(first.Column(), last.Column()),
                  std::max(first.LastRow(), last.LastRow()), std::max(first.LastColumn(), last.LastColumn()));
}

TRange TWorksheet::Range(const QString& a1)
{
    const QStringList parts = a1.split(QLatin1Char(':'));
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (parts.size() > 2 || !ParseCellRef(parts.first(), r1, c1))
        throw Exception(ApplicationError());
    // A single reference is a range of one cell; the second part, when present, overwrites this
    // corner.
    r2 = r1, c2 = c1;
    if (parts.size() == 2 && !ParseCellRef(parts.last(), r2, c2))
        throw Exception(ApplicationError());
    return TRange(this, r1, c1, r2, c2);
}

TRange TWorksheet::Rows(int index)
{
    TRange r(this, index, 1, index, kMaxColumns);
    // Marks the range as a true row, which its coordinates alone would not tell from a range of
    // cells of the same extent.
    r.m_wholeRows = true;
    return r;
}

TRange TWorksheet::Columns(int index)
{
    TRange r(this, 1, index, kMaxRows, index);
    r.m_wholeColumns = true;
    return r;
}

TRange TWorksheet::UsedRange()
{
    // From A1, so that its row and column counts are the last used row and column.
    int r2 = 1, c2 = 1;
    // Each stored cell counts, even one that holds only a format. The map is ordered by row first,
    // so the last column needs the full scan: cells at B7 and D2 give A1:D7.
    for (const auto& [key, cell] : m_cells) {
        r2 = std::max(r2, KeyRow(key));
        c2 = std::max(c2, KeyColumn(key));
    }
    return TRange(this, 1, 1, r2, c2);
}

void TWorksheet::SaveAs(const QString& FileName)
{
    // A text file takes only the active sheet, so this one must become active before the workbook
    // is saved.
    m_workbook.SetActiveSheet(*this);
    m_workbook.SaveAs(FileName);
}

const TCell* TWorksheet::Find(int row, int column) const
{
    const auto it = m_cells.find(Key(row, column));
    return it == m_cells.end() ? nullptr : &it->second;
}

// Merely asking for a cell stores it and can enlarge UsedRange; use Find to look without creating.
// The reference stays valid until the cell is erased or rows or columns are inserted, which
// rebuilds the map.
TCell& TWorksheet::At(int row, int column)
{
    return m_cells[Key(row, column)];
}

void TWorksheet::Erase(int row, int column)
{
    m_cells.erase(Key(row, column));
}

// Map keys cannot be changed in place, so the cells move into a new map. Inserting 2 rows at 3
// takes row 5 to row 7 and leaves row 2 where it is. Pointers and references obtained from Find or
// At do not survive the call.
void TWorksheet::InsertRows(int index, int count)
{
    if (count <= 0)
        return;
    std::map<uint64_t, TCell> moved;
    for (auto& [key, cell] : m_cells) {
        int r = KeyRow(key);
        if (r >= index)
            r += count;
        if (r > kMaxRows)
            continue;
        // Cells above the insertion are adjusted too, since their formulas may refer to rows that
        // move.
        if (!cell.Formula.isEmpty())
            cell.Formula = ShiftFormula(cell.Formula, index, count, true);
        moved.emplace(Key(r, KeyColumn(key)), std::move(cell));
    }
    m_cells = std::move(moved);
    // An area at or below the insertion moves whole; one that straddles it grows. With 2 rows
    // inserted at 3, rows 2 to 4 become 2 to 6, while rows 3 to 4 become 5 to 6.
    for (TArea& a : m_merges) {
        if (a.r1 >= index)
            a.r1 += count, a.r2 += count;
        else if (a.r2 >= index)
            a.r2 += count;
    }
    if (AutoFilterArea) {
        TArea& a = *AutoFilterArea;
        if (a.r1 >= index)
            a.r1 += count, a.r2 += count;
        else if (a.r2 >= index)
            a.r2 += count;
    }
}

// Works as InsertRows does, on columns, and also carries the column widths along.
void TWorksheet::InsertColumns(int index, int count)
{
    if (count <= 0)
        return;
    std::map<uint64_t, TCell> moved;
    for (auto& [key, cell] : m_cells) {
        int c = KeyColumn(key);
        if (c >= index)
            c += count;
        if (c > kMaxColumns)
            continue;
        if (!cell.Formula.isEmpty())
            cell.Formula = ShiftFormula(cell.Formula, index, count, false);
        moved.emplace(Key(KeyRow(key), c), std::move(cell));
    }
    m_cells = std::move(moved);
    for (TArea& a : m_merges) {
        if (a.c1 >= index)
            a.c1 += count, a.c2 += count;
        else if (a.c2 >= index)
            a.c2 += count;
    }
    // Widths follow their columns: inserting 2 at column 3 moves the width of column 3 to column
    // 5. The new columns get no entry.
    std::map<int, double> widths;
    for (const auto& [c, w] : m_widths)
        widths[c >= index ? c + count : c] = w;
    m_widths = std::move(widths);
    if (AutoFilterArea) {
        TArea& a = *AutoFilterArea;
        if (a.c1 >= index)
            a.c1 += count, a.c2 += count;
        else if (a.c2 >= index)
            a.c2 += count;
    }
}

// Workbook

TWorkbook::TWorkbook(TApplication& application, int sheets) : m_app(application)
{
    // Zero sheets is allowed: Open starts that way and lets the reader add them.
    for (int i = 1; i <= sheets; ++i)
        AddSheet(QStringLiteral("Hoja%1").arg(i));
}

TWorkbook::~TWorkbook() = default;

TWorksheet& TWorkbook::Sheets(int index)
{
    if (index < 1 || index > SheetCount())
        throw Exception(ApplicationError());
    return *m_sheets[size_t(index - 1)];
}

TWorksheet& TWorkbook::AddSheet(const QString& name)
{
    // Sheets are held by pointer so that their addresses stay the same when the vector grows;
    // ranges rely on it.
    m_sheets.push_back(std::make_unique<TWorksheet>(*this, name));
    return *m_sheets.back();
}

TWorksheet& TWorkbook::ActiveSheet()
{
    if (m_sheets.empty())
        throw Exception(ApplicationError());
    return *m_sheets[size_t(m_active)];
}

void TWorkbook::SetActiveSheet(TWorksheet& sheet)
{
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].get() == &sheet)
            m_active = int(i);
    m_app.m_activeWorkbook = this;
}

void TWorkbook::Activate()
{
    m_app.m_activeWorkbook = this;
}

void TWorkbook::Close(const Variant& SaveChanges)
{
    // Saving comes first: if it throws, the workbook is still open and nothing has been detached.
    if (!SaveChanges.IsEmptyOrNull() && SaveChanges.toBool() && !m_fullName.isEmpty())
        Save();
    auto& items = m_app.m_workbooks.m_items;
    if (m_app.m_activeWorkbook == this)
        m_app.m_activeWorkbook = nullptr;
    // The selection and the clipboard must let go while the sheets still exist, as both checks
    // reach the workbook through the sheet.
    if (m_app.m_selection.IsEmpty() == false && &m_app.m_selection.Worksheet().Parent() == this)
        m_app.m_selection = TRange();
    if (m_app.Clipboard && !m_app.Clipboard->IsEmpty() && &m_app.Clipboard->Worksheet().Parent() == this)
        m_app.Clipboard.reset();
    const auto it = std::find_if(items.begin(), items.end(), [this](const auto& p) { return p.get() == this; });
    if (it == items.end())
        return;
    // Keeps this object alive until the function returns. Erasing the list's own pointer would
    // destroy it at once, and m_app is still read below.
    std::unique_ptr<TWorkbook> self = std::move(*it);
    items.erase(it);
    if (!m_app.m_activeWorkbook && !items.empty())
        m_app.m_activeWorkbook = items.back().get();
}

void TWorkbook::SaveAs(const QString& FileName)
{
    const QString local = LocalPath(FileName);
    if (local.isEmpty())
        throw EInOutError(QStringLiteral("No se puede guardar el libro: falta el nombre del archivo"));
    if (!QFileInfo(local).absoluteDir().exists())
        throw EInOutError(QStringLiteral("No se puede guardar el libro en %1: la carpeta no existe").arg(FileName));
    // The content is complete before the file is opened, so a writer that throws leaves an
    // existing file untouched.
    const QByteArray bytes = isCsvName(local) ? WriteCsv(ActiveSheet()) : WriteXlsx(*this);
    // QSaveFile writes to a temporary file and replaces the target only on commit; after a failed
    // or short write the previous file remains.
    QSaveFile f(local);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo %1").arg(FileName));
    // Recorded only after success and as the caller gave it; Save passes it through LocalPath
    // again.
    m_fullName = FileName;
}

void TWorkbook::Save()
{
    if (m_fullName.isEmpty())
        throw Exception(ApplicationError());
    SaveAs(m_fullName);
}

// Workbooks

TWorkbooks::~TWorkbooks() = default;

TWorkbook& TWorkbooks::Add()
{
    m_items.push_back(std::make_unique<TWorkbook>(m_app, 1));
    m_app.m_activeWorkbook = m_items.back().get();
    return *m_items.back();
}

TWorkbook& TWorkbooks::Open(const QString& FileName)
{
    const QString local = LocalPath(FileName);
    QFile f(local);
    if (local.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir el archivo %1").arg(FileName));
    const QByteArray bytes = f.readAll();
    // The workbook joins the list only once it has been read. If a reader throws, it is destroyed
    // here and the list stays as it was.
    auto book = std::make_unique<TWorkbook>(m_app, 0);
    // The content decides the format, not the extension: a package named ".csv" is still read as a
    // package.
    if (word::OoxmlPackage::LooksLikeZip(bytes.left(4))) {
        ReadXlsx(*book, bytes, FileName);
    } else {
        QString name = QFileInfo(local).completeBaseName();
        // Sheet names in Excel are limited to 31 characters, so a longer file name is cut.
        ReadCsv(book->AddSheet(name.left(31)), bytes);
    }
    if (book->SheetCount() == 0)
        book->AddSheet(QStringLiteral("Hoja1"));
    book->SetFullName(FileName);
    m_items.push_back(std::move(book));
    m_app.m_activeWorkbook = m_items.back().get();
    return *m_items.back();
}

TWorkbook& TWorkbooks::item(int index)
{
    if (index < 1 || index > Count())
        throw Exception(ApplicationError());
    return *m_items[size_t(index - 1)];
}

// Application

TApplication::TApplication() : m_workbooks(*this) {}

TApplication::~TApplication()
{
    m_selection = TRange();
    // Clipboard is declared before the workbooks and so would be destroyed after them; clearing it
    // here leaves no range pointing to a destroyed sheet.
    Clipboard.reset();
}

TWorkbook& TApplication::ActiveWorkbook()
{
    if (!m_activeWorkbook)
        throw Exception(ApplicationError());
    return *m_activeWorkbook;
}

TWorksheet& TApplication::ActiveSheet()
{
    return ActiveWorkbook().ActiveSheet();
}

// Without an explicit selection, the active cell of the active sheet stands for it, so this raises
// when no workbook is open.
TRange TApplication::Selection()
{
    if (m_selection.IsEmpty()) {
        TWorksheet& s = ActiveSheet();
        return s.Cells(s.ActiveRow, s.ActiveColumn);
    }
    return m_selection;
}

void TApplication::SetSelection(const TRange& range)
{
    m_selection = range;
}

void TApplication::SetVisible(bool value)
{
    // Only the change from hidden to visible hands files over; setting True again opens nothing.
    if (value && !m_visible) {
        for (int i = 1; i <= m_workbooks.Count(); ++i) {
            TWorkbook& book = m_workbooks.item(i);
            QString path = book.FullName();
            // A workbook whose recorded file no longer exists is treated like an unsaved one.
            if (path.isEmpty() || !QFileInfo::exists(LocalPath(path))) {
                const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                       + QStringLiteral("/libros");
                QDir().mkpath(folder);
                path = QDir(folder).filePath(QStringLiteral("Libro%1.xlsx").arg(i));
                // SaveAs records the temporary path as the workbook's name. Restoring the old one
                // keeps a later Save or Close from writing there, and an unsaved workbook stays
                // unsaved.
                const QString keep = book.FullName();
                book.SaveAs(path);
                book.SetFullName(keep);
            }
            ShellOpen(path);
            m_shown << path;
        }
    }
    m_visible = value;
}

void TApplication::Quit()
{
    // Each Close removes one workbook from the list, which is what ends the loop. Going from the
    // last one avoids shifting the others.
    while (m_workbooks.Count() > 0)
        m_workbooks.item(m_workbooks.Count()).Close(false);
}

bool ExcelInstalled()
{
    return g_installed;
}

void SetExcelInstalled(bool value)
{
    g_installed = value;
}

std::unique_ptr<TApplication> CreateExcelApplication()
{
    if (!g_installed)
        throw Exception(QStringLiteral("Clase no registrada: Excel.Application"));
    return std::make_unique<TApplication>();
}

} // namespace spreadsheet

#pragma once

#include "platform/values/Variant.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The spreadsheet reached as "Excel.Application": workbooks held in memory, saved and opened
// as Office Open XML workbooks (.xlsx; also under .xls and any other name) or as text (.csv:
// fields separated by ";" when the decimal separator is ",", else by ",", Windows-1252, CR LF).
// Members keep the automation names. Rows and columns are 1-based.
//
// Values are stored as the automation layer stores them: numbers as doubles (dates too, with
// their number format telling them apart), texts, Booleans. A text is always a text, whatever
// its first character: only SetFormula makes a formula (SUM, ADDRESS, cell references and
// numbers are understood). A text written to a .csv file that begins with "=", "+", "-" or "@"
// gets a leading apostrophe so that no program reading the file takes it for a formula.
namespace spreadsheet {

class TApplication;
class TWorkbook;
class TWorksheet;
class TFont;
class TInterior;

// Alignments, line styles and weights with their automation values.
constexpr int xlGeneral = 1;
constexpr int xlCenter = -4108;
constexpr int xlLeft = -4131;
constexpr int xlRight = -4152;
constexpr int xlTop = -4160;
constexpr int xlBottom = -4107;
constexpr int xlContinuous = 1;
constexpr int xlDash = -4115;
constexpr int xlDot = -4118;
constexpr int xlDouble = -4119;
constexpr int xlLineStyleNone = -4142;
constexpr int xlHairline = 1;
constexpr int xlThin = 2;
constexpr int xlMedium = -4138;
constexpr int xlThick = 4;

// The look of a cell.
struct TCellFormat
{
    QString Style;               // "" (Normal), "Comma", "Currency", "Percent"
    QString NumberFormat;        // "" takes the style's
    bool Bold = false;
    bool WrapText = false;
    int HAlign = 0;              // 0 general, else xlLeft, xlCenter, xlRight
    int VAlign = 0;              // 0 bottom, else xlTop, xlCenter, xlBottom
    std::optional<uint32_t> Fill;  // automation colour: red + green * 256 + blue * 65536
    struct Edge
    {
        int LineStyle = 0;       // 0 none
        int Weight = xlThin;
        int ColorIndex = 0;      // palette index 1..56; 0 automatic
        friend bool operator==(const Edge&, const Edge&) = default;
    };
    Edge Left, Right, Top, BottomEdge;
    friend bool operator==(const TCellFormat&, const TCellFormat&) = default;
};

struct TCell
{
    Variant Value;               // empty, double, text or Boolean
    QString Formula;             // "=..." or empty
    TCellFormat Format;
    QString Comment;
};

// A rectangle of one sheet, copied by value. A default handle is empty: every member but
// IsEmpty raises, as a call on an empty automation value does.
class TRange
{
public:
    TRange() = default;
    TRange(TWorksheet* sheet, int row1, int col1, int row2, int col2);

    bool IsEmpty() const { return m_sheet == nullptr; }
    TWorksheet& Worksheet() const;
    int Row() const { return m_r1; }
    int Column() const { return m_c1; }
    int LastRow() const { return m_r2; }
    int LastColumn() const { return m_c2; }
    QString Address() const;     // "B2" or "B2:D5"

    struct TCount { int n; int Count() const { return n; } };
    TCount Rows() const;
    TCount Columns() const;
    TRange EntireColumn() const;

    void Select();
    // One cell: its value (Value answers dates as dates); more cells: an array of rows,
    // each an array of the row's values, bounds from 1.
    Variant Value() const;
    Variant Value2() const;
    // A single value fills every cell; an array of rows (or one array for a row, or an array of
    // one-element arrays for a column) fills cell by cell from the first.
    void SetValue(const Variant& value);
    void SetValue2(const Variant& value);
    QString Formula() const;     // the first cell's formula, else its value as text
    void SetFormula(const QString& formula);  // raises "Error de la aplicación" on bad syntax

    QString Style() const;
    void SetStyle(const QString& name);       // "Normal", "Comma", "Currency", "Percent"
    QString NumberFormat() const;
    void SetNumberFormat(const QString& format);

    TFont Font() const;
    TInterior Interior() const;

    bool WrapText() const;
    void SetWrapText(bool value);
    bool MergeCells() const;     // true when the first cell lies in a merged area
    void SetMergeCells(bool value);
    int HorizontalAlignment() const;
    void SetHorizontalAlignment(int value);
    int VerticalAlignment() const;
    void SetVerticalAlignment(int value);
    double ColumnWidth() const;  // of the first column
    void SetColumnWidth(double value);
    void AutoFit();              // of the columns of the range

    void AddComment(const QString& text);
    QString CommentText() const;
    void BorderAround(const Variant& LineStyle, const Variant& Weight = {}, const Variant& ColorIndex = {});
    void AutoFilter(const Variant& Field = {}, const Variant& Criteria1 = {}, const Variant& Operator = {},
                    const Variant& Criteria2 = {}, const Variant& VisibleDropDown = {});
    // Copy keeps the range for the next PasteSpecial of the application and answers True.
    Variant Copy();
    void PasteSpecial(const Variant& Paste = {});
    // On Rows(i) or Columns(i) of a sheet: inserts that many rows or columns before them.
    void Insert();

private:
    TRange checked() const;
    template <typename F> void eachCell(F f) const;

    TWorksheet* m_sheet = nullptr;
    int m_r1 = 0, m_c1 = 0, m_r2 = 0, m_c2 = 0;
    bool m_wholeRows = false, m_wholeColumns = false;
    friend class TWorksheet;
    friend class TFont;
    friend class TInterior;
};

class TFont
{
public:
    explicit TFont(TRange r) : m_r(r) {}
    bool Bold() const;
    void SetBold(bool value);
private:
    TRange m_r;
};

class TInterior
{
public:
    explicit TInterior(TRange r) : m_r(r) {}
    uint32_t Color() const;  // 16777215 (white) when not filled
    void SetColor(uint32_t value);
private:
    TRange m_r;
};

// Zoom and frozen panes of the active sheet.
class TWindow
{
public:
    explicit TWindow(TApplication& application) : m_app(application) {}
    int Zoom() const;
    void SetZoom(int value);
    bool FreezePanes() const;
    void SetFreezePanes(bool value);  // freezes above and left of the active cell
private:
    TApplication& m_app;
};

class TWorksheet
{
public:
    TWorksheet(TWorkbook& workbook, QString name);

    TWorkbook& Parent() const { return m_workbook; }
    const QString& Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    void Activate();

    TRange Cells(int row, int column);
    TRange Range(const TRange& first, const TRange& last);
    TRange Range(const QString& a1);          // "B2" or "B2:D5"
    TRange Rows(int index);
    TRange Columns(int index);
    // The rectangle from A1 to the last used row and column (A1 on an empty sheet).
    TRange UsedRange();
    // Saves the workbook of this sheet.
    void SaveAs(const QString& FileName);

    // The model, for the file formats and the layer itself.
    const TCell* Find(int row, int column) const;
    TCell& At(int row, int column);             // created when absent
    void Erase(int row, int column);
    const std::map<uint64_t, TCell>& CellMap() const { return m_cells; }
    static uint64_t Key(int row, int column) { return (uint64_t(uint32_t(row)) << 32) | uint32_t(column); }
    static int KeyRow(uint64_t key) { return int(key >> 32); }
    static int KeyColumn(uint64_t key) { return int(key & 0xFFFFFFFFu); }

    struct TArea
    {
        int r1, c1, r2, c2;
        friend bool operator==(const TArea&, const TArea&) = default;
    };
    const std::vector<TArea>& Merges() const { return m_merges; }
    std::vector<TArea>& MergesRef() { return m_merges; }
    std::map<int, double>& ColumnWidths() { return m_widths; }
    const std::map<int, double>& ColumnWidths() const { return m_widths; }
    static constexpr double DefaultColumnWidth = 8.43;
    std::optional<TArea> AutoFilterArea;
    int Zoom = 100;
    int FreezeRow = 0, FreezeColumn = 0;  // the first unfrozen cell; 0 when nothing is frozen
    int ActiveRow = 1, ActiveColumn = 1;

    // Computed value of a cell (formulas evaluated); an error answers its text ("#VALUE!")
    // with isError set.
    Variant Evaluate(int row, int column, bool* isError = nullptr, int depth = 0) const;
    void InsertRows(int index, int count);
    void InsertColumns(int index, int count);

private:
    TWorkbook& m_workbook;
    QString m_name;
    std::map<uint64_t, TCell> m_cells;
    std::vector<TArea> m_merges;
    std::map<int, double> m_widths;
};

class TWorkbook
{
public:
    TWorkbook(TApplication& application, int sheets);
    ~TWorkbook();

    TApplication& Application() const { return m_app; }
    TWorksheet& Sheets(int index);            // 1-based; raises out of range
    int SheetCount() const { return int(m_sheets.size()); }
    TWorksheet& AddSheet(const QString& name);
    TWorksheet& ActiveSheet();
    void SetActiveSheet(TWorksheet& sheet);
    void Activate();
    // Removes the workbook from its application (this object is destroyed). Changes are never
    // kept unless SaveChanges is True and the workbook has a file name.
    void Close(const Variant& SaveChanges = {});
    // By the name's extension: ".csv" as text (the active sheet), anything else as a workbook.
    // Missing folders are not created. Written atomically.
    void SaveAs(const QString& FileName);
    void Save();
    const QString& FullName() const { return m_fullName; }
    void SetFullName(const QString& value) { m_fullName = value; }

private:
    TApplication& m_app;
    std::vector<std::unique_ptr<TWorksheet>> m_sheets;
    int m_active = 0;
    QString m_fullName;
};

class TWorkbooks
{
public:
    explicit TWorkbooks(TApplication& application) : m_app(application) {}
    ~TWorkbooks();
    TWorkbook& Add();
    // A workbook package, or a text file read as ".csv" is written. Raises when the file is
    // missing or unreadable.
    TWorkbook& Open(const QString& FileName);
    TWorkbook& item(int index);               // 1-based
    TWorkbook& operator()(int index) { return item(index); }
    int Count() const { return int(m_items.size()); }

private:
    friend class TWorkbook;
    friend class TApplication;
    TApplication& m_app;
    std::vector<std::unique_ptr<TWorkbook>> m_items;
};

class TApplication
{
public:
    TApplication();
    ~TApplication();

    TWorkbooks& Workbooks() { return m_workbooks; }
    TWorkbook& ActiveWorkbook();              // raises when no workbook is open
    TWorksheet& ActiveSheet();
    TWindow ActiveWindow() { return TWindow(*this); }
    TRange Selection();
    void SetSelection(const TRange& range);

    bool DisplayAlerts() const { return m_displayAlerts; }
    void SetDisplayAlerts(bool value) { m_displayAlerts = value; }
    // Showing the application hands every open workbook to the user: a saved one is opened
    // through the shell (ShellOpen), an unsaved one is first written to a temporary file.
    bool Visible() const { return m_visible; }
    void SetVisible(bool value);
    bool UserControl() const { return m_userControl; }
    void SetUserControl(bool value) { m_userControl = value; }
    // Closes every workbook without saving.
    void Quit();

    // The range kept by TRange::Copy.
    std::optional<TRange> Clipboard;
    QStringList ShownFiles() const { return m_shown; }  // the files handed to the user

private:
    friend class TWorkbook;
    friend class TWorkbooks;
    TWorkbooks m_workbooks;
    TWorkbook* m_activeWorkbook = nullptr;
    TRange m_selection;
    bool m_displayAlerts = true;
    bool m_visible = false;
    bool m_userControl = false;
    QStringList m_shown;
};

// True when the spreadsheet can be started (the class of "Excel.Application" resolves).
bool ExcelInstalled();
void SetExcelInstalled(bool value);  // tests
// CreateOleObject("Excel.Application"): a new, hidden application without workbooks.
std::unique_ptr<TApplication> CreateExcelApplication();

// "A", "Z", "AA" ... for a 1-based column; 0 for an invalid text.
QString ColumnLetters(int column);
int ColumnNumber(const QString& letters);
// "B3" and back; false when the text is no cell reference.
bool ParseCellRef(const QString& text, int& row, int& column);
// True when a number format shows a date or a time.
bool IsDateFormat(const QString& numberFormat);
// A date as the workbook's day number and back. The workbook's calendar holds a 29 February 1900
// that never was, so its numbers for 1 January to 28 February 1900 are one less than the platform's.
double SerialFromDate(TDateTime value);
TDateTime DateFromSerial(double serial);
// The text a cell shows under its number format ("General" numbers as the platform writes them).
QString FormatCellText(const Variant& value, const QString& numberFormat);

}  // namespace spreadsheet

/*
 * Drives one spreadsheet application through TbxExcel, which hands out cell and range handles. A
 * handle holds just coordinates and a pointer back to its TbxExcel, so it must not outlive it, and
 * its sheet calls act on whichever sheet is active at that moment. Replacing the application,
 * through New, LoadFromFile or SetObjExcel, runs ReleaseApplication, which clears the file name
 * and the datasets tied to the old one. Reading or writing through Cells also selects the cell, so
 * sums, merges and address lookups move the selection and replace the last cell handle.
 */
#include "shared/uTbxExcel.h"

#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/uTbxHelpers.System.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

namespace {

// Label and pattern alternate, separated by bars. Save and LoadFromFile share this list, so a new
// format entered here shows up in both dialogs.
const QString kFiltro = QStringLiteral(
    "Archivos Excel|*.xlsx|Archivos Excel 97|*.xls|Archivos csv|*.csv|Todos los Archivos|*.*");

// The folder part of a Windows or native name, separator included ("" when there is none).
QString folderPart(const QString& name)
{
    // Taking the later of the two separators copes with mixed names: "C:\a/b.xlsx" gives "C:\a/".
    // A bare "b.xlsx" gives -1 from both searches.
    const qsizetype i = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    return i < 0 ? QString() : name.left(i + 1);
}

} // namespace

// Yields red in the lowest byte, then green, then blue. A system colour is negative because its
// top bit is set, so the sign alone tells the two kinds apart, and the low byte then holds its
// number: 0x8000000F is number 15, the button face. Numbers without a case take the window colour.
uint32_t ColorToRGB(TColor color)
{
    if (color >= 0)
        return uint32_t(color) & 0xFFFFFFu;
    // System colours by their number.
    QPalette::ColorRole role = QPalette::Window;
    switch (color & 0xFF) {
    case 5: role = QPalette::Base; break;             // window
    case 8: role = QPalette::Text; break;             // window text
    case 13: role = QPalette::Highlight; break;
    case 14: role = QPalette::HighlightedText; break;
    case 15: role = QPalette::Button; break;          // button face
    case 18: role = QPalette::ButtonText; break;
    case 24: role = QPalette::ToolTipBase; break;     // info background
    default: break;
    }
    // QPalette is asked on each call, so a change of theme shows in later writes but not in cells
    // already coloured. Red 255, green 128, blue 0 packs to 255 + 32768 = 33023.
    const QColor c = QGuiApplication::palette().color(role);
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// Cell handle

spreadsheet::TRange TbxRegCelda::cell() const
{
    return FbxExcel->ActiveSheet().Cells(idxFila, idxColumna);
}

spreadsheet::TRange TbxRegCelda::CurrentCell() const
{
    cell().Select();
    return FbxExcel->CurrentSelection();
}

// Goes through the owner rather than building a handle here, which is why the owner's last range
// handle changes too.
TbxRegRango TbxRegCelda::Range() const
{
    return FbxExcel->Range(idxFila, idxColumna, idxFila, idxColumna);
}

Variant TbxRegCelda::Value() const
{
    return cell().Value2();
}

// The order of the tests decides the form written. Booleans become the owner's two texts, not
// sheet Booleans, and numbers reach the last branch, keeping their type and the cell's present
// style.
void TbxRegCelda::SetValue(const Variant& value) const
{
    try {
        if (TbxVariantHelper::IsNullOrEmpty(value))
            SetAsString(QString());
        else if (TbxVariantHelper::IsText(value))
            SetAsString(value.toString());
        else if (TbxVariantHelper::IsDate(value))
            SetAsDate(value.toDateTime());
        else if (TbxVariantHelper::IsBoolean(value))
            SetAsBoolean(value.toBool());
        else
            cell().SetValue2(value);
    } catch (const std::exception&) {
        // The fallback write stands outside the try, so a failure that also affects plain text,
        // such as having no application, still reaches the caller.
        SetAsString(TbxVariantHelper::ToText(value));
    }
}

QString TbxRegCelda::AsString() const
{
    // An error value of the sheet has no text form.
    const spreadsheet::TRange c = cell();
    // The error flag is separate from the value, so it has to be tested before the text
    // conversion. getAddress turns this exception into an empty answer, while MergeSimilar lets it
    // stop the merge.
    bool isError = false;
    const Variant v = c.Worksheet().Evaluate(idxFila, idxColumna, &isError);
    if (isError)
        throw EVariantError(QStringLiteral("No se puede convertir un valor de error de la hoja en texto"));
    return TbxVariantHelper::ToText(v);
}

void TbxRegCelda::SetAsString(const QString& value) const
{
    cell().SetValue2(Variant(value));
}

void TbxRegCelda::SetAsBoolean(bool value) const
{
    SetAsString(value ? FbxExcel->ValorSiVerdadero() : FbxExcel->ValorSiFalso());
}

void TbxRegCelda::SetAsCurrency(double value) const
{
    spreadsheet::TRange c = cell();
    c.SetStyle(QStringLiteral("Currency"));
    c.SetValue2(Variant(value));
}

void TbxRegCelda::SetAsFloat(double value) const
{
    spreadsheet::TRange c = cell();
    c.SetStyle(QStringLiteral("Comma"));
    c.SetValue2(Variant(value));
}

// The number format is set before the value and stays on the cell even when the date is rejected
// and empty text is written.
void TbxRegCelda::SetAsDate(TDateTime value) const
{
    spreadsheet::TRange c = cell();
    c.SetNumberFormat(FormatSettings().ShortDateFormat);
    if (value == 0 || value <= EncodeDate(1900, 1, 1))
        c.SetValue2(Variant(QString()));
    else
        c.SetValue2(Variant::fromDate(value));
}

// Range handle

bool TbxRegRango::HayRango() const
{
    // The tests against 1 reject both a default handle and one cleared by setNoRange, since their
    // coordinates are all 0. The last two reject reversed corners, such as rows 5 to 3; the
    // corners are not swapped.
    return FFilaIni >= 1 && FColumnaIni >= 1 && FFilaFin >= 1 && FColumnaFin >= 1 && FFilaFin >= FFilaIni
           && FColumnaFin >= FColumnaIni;
}

// The range is looked up again at each call and not cached. If another sheet has been activated
// since the handle was made, the same coordinates now address that sheet.
spreadsheet::TRange TbxRegRango::Current() const
{
    if (!HayRango())
        return spreadsheet::TRange();
    spreadsheet::TWorksheet& s = FbxExcel->ActiveSheet();
    return s.Range(s.Cells(FFilaIni, FColumnaIni), s.Cells(FFilaFin, FColumnaFin));
}

// Changes this handle and answers a copy of it. Later calls in a chain work on the copy, so a
// second setRange or a SumAtPos further along does not move the original handle.
TbxRegRango TbxRegRango::setRange(int32_t pRowIni, int32_t pColIni, int32_t pRowFin, int32_t pColFin)
{
    FFilaIni = pRowIni;
    FColumnaIni = pColIni;
    FFilaFin = pRowFin;
    FColumnaFin = pColFin;
    return *this;
}

// Zero coordinates make HayRango false, while the owner pointer is kept, so the handle can be used
// again after another setRange.
TbxRegRango TbxRegRango::setNoRange()
{
    return setRange(0, 0, 0, 0);
}

TbxRegRango TbxRegRango::setAsCurrency()
{
    if (HayRango())
        Current().SetStyle(QStringLiteral("Currency"));
    return *this;
}

TbxRegRango TbxRegRango::setAsFloat()
{
    if (HayRango())
        Current().SetStyle(QStringLiteral("Comma"));
    return *this;
}

TbxRegRango TbxRegRango::setAsPercent()
{
    if (HayRango())
        Current().SetStyle(QStringLiteral("Percent"));
    return *this;
}

TbxRegRango TbxRegRango::setAsDate()
{
    // A pattern such as "dd/MM/yyyy" becomes "dd/mm/yyyy". It comes from the system locale,
    // whereas the single-cell SetAsDate takes its pattern from FormatSettings.
    if (HayRango()) {
        // The user's short date pattern; Qt's letters in lower case are the sheet's.
        QString pattern = QLocale::system().dateFormat(QLocale::ShortFormat).left(100).toLower();
        Current().SetNumberFormat(pattern);
    }
    return *this;
}

TbxRegRango TbxRegRango::setBold(bool pValor)
{
    if (HayRango())
        SetBold(pValor);
    return *this;
}

TbxRegRango TbxRegRango::setWrapText(bool pValor)
{
    if (HayRango())
        SetWrapText(pValor);
    return *this;
}

TbxRegRango TbxRegRango::setMergeCells(bool pValor)
{
    if (HayRango()) {
        SetMergeCells(pValor);
        // Passing false unmerges but leaves the alignment as it was. The centring goes through the
        // two alignment methods that swallow errors, so it cannot undo or interrupt a merge that
        // succeeded.
        if (pValor) {
            SetHAlignment(spreadsheet::xlCenter);
            SetVAlignment(spreadsheet::xlCenter);
        }
    }
    return *this;
}

TbxRegRango TbxRegRango::setCenter(bool pValor)
{
    if (HayRango())
        SetCenter(pValor);
    return *this;
}

TbxRegRango TbxRegRango::SetHAlignment(int32_t Value)
{
    if (HayRango()) {
        try {
            Current().SetHorizontalAlignment(Value);
        } catch (const std::exception&) {
        }
    }
    return *this;
}

TbxRegRango TbxRegRango::SetVAlignment(int32_t Value)
{
    if (HayRango()) {
        try {
            Current().SetVerticalAlignment(Value);
        } catch (const std::exception&) {
        }
    }
    return *this;
}

TbxRegRango TbxRegRango::setColumnWidth(int32_t pValor)
{
    if (HayRango())
        SetColumnWidth(pValor);
    return *this;
}

TbxRegRango TbxRegRango::setColor(TColor pColor)
{
    if (HayRango())
        SetColor(pColor);
    return *this;
}

// Each component is cut to its low 8 bits, not clamped: 256 becomes 0 and -1 becomes 255. The
// products place green and blue in the second and third bytes, the same layout ColorToRGB yields.
TbxRegRango TbxRegRango::setColor(int32_t pR, int32_t pG, int32_t pB)
{
    if (HayRango())
        Current().Interior().SetColor(uint32_t(pR & 255) + uint32_t(pG & 255) * 256u + uint32_t(pB & 255) * 65536u);
    return *this;
}

// The number is passed on without ColorToRGB, so it must already be packed as red, green and blue;
// system colours belong to setColor.
TbxRegRango TbxRegRango::SetColorExcel(int32_t pColor)
{
    if (HayRango())
        Current().Interior().SetColor(uint32_t(pColor));
    return *this;
}

TbxRegRango TbxRegRango::setFormula(const QString& pFormula)
{
    if (HayRango())
        Current().SetFormula(pFormula);
    return *this;
}

TbxRegRango TbxRegRango::AddComment(const QString& pTexto)
{
    if (HayRango())
        Current().AddComment(pTexto);
    return *this;
}

TbxRegRango TbxRegRango::setBorderAround(int32_t pLineStyle, int32_t pBorderWidth, TColor pColor)
{
    if (HayRango())
        Current().BorderAround(pLineStyle, pBorderWidth, pColor);
    return *this;
}

// Issues one border call per cell, so a range of 100 rows by 5 columns makes 500 calls to the
// spreadsheet.
TbxRegRango TbxRegRango::setInnerBorders(int32_t pLineStyle, int32_t pBorderWidth, TColor pColor)
{
    if (HayRango()) {
        spreadsheet::TWorksheet& s = FbxExcel->ActiveSheet();
        for (int32_t r = FFilaIni; r <= FFilaFin; ++r)
            for (int32_t c = FColumnaIni; c <= FColumnaFin; ++c)
                s.Range(s.Cells(r, c), s.Cells(r, c)).BorderAround(pLineStyle, pBorderWidth, pColor);
    }
    return *this;
}

// EntireColumn extends the fit beyond the range's own rows, so contents anywhere in those columns
// count. FitColumns depends on this, as it passes row 1 alone.
TbxRegRango TbxRegRango::AutoFit()
{
    Current().EntireColumn().AutoFit();
    return *this;
}

// Rows 2 to 10 of column 3 give "=SUM(C2:C10)". Both corners are resolved before the target is
// written because getAddress borrows A1 and then restores it; the target cell is selected last and
// stays selected.
TbxRegRango TbxRegRango::SumAtPos(int32_t pRowResult, int32_t pColResult)
{
    if (!HayRango())
        return setNoRange();
    try {
        const QString a = FbxExcel->getAddress(FFilaIni, FColumnaIni);
        const QString b = FbxExcel->getAddress(FFilaFin, FColumnaFin);
        FbxExcel->Cells(pRowResult, pColResult).CurrentCell().SetFormula(QStringLiteral("=SUM(%1:%2)").arg(a, b));
        return setRange(pRowResult, pColResult, pRowResult, pColResult);
    } catch (const std::exception&) {
        return setNoRange();
    }
}

TbxRegRango TbxRegRango::CopyTo(int32_t pRowIni, int32_t pColIni, int32_t pRowFin, int32_t pColFin)
{
    if (HayRango()) {
        spreadsheet::TWorksheet& s = FbxExcel->ActiveSheet();
        spreadsheet::TRange target = s.Range(s.Cells(pRowIni, pColIni), s.Cells(pRowFin, pColFin));
        // Current still describes the source here, so the copy has to come before setRange moves
        // the handle.
        target.PasteSpecial(Current().Copy());
    }
    // Runs for a handle that was not valid as well: nothing is copied, yet the handle takes the
    // target's coordinates.
    return setRange(pRowIni, pColIni, pRowFin, pColFin);
}

void TbxRegRango::SetBold(bool value) const
{
    Current().Font().SetBold(value);
}

void TbxRegRango::SetCenter(bool) const
{
    Current().SetHorizontalAlignment(int16_t(spreadsheet::xlCenter));
}

void TbxRegRango::SetColor(TColor value) const
{
    if (HayRango())
        Current().Interior().SetColor(ColorToRGB(value));
}

// Sets the width column by column on the sheet itself, so the rows of the handle matter only for
// passing HayRango.
void TbxRegRango::SetColumnWidth(int32_t value) const
{
    if (!HayRango())
        return;
    spreadsheet::TWorksheet& s = FbxExcel->ActiveSheet();
    for (int32_t c = FColumnaIni; c <= FColumnaFin; ++c)
        s.Columns(c).SetColumnWidth(value);
}

void TbxRegRango::SetMergeCells(bool value) const
{
    Current().SetMergeCells(value);
}

void TbxRegRango::SetWrapText(bool value) const
{
    Current().SetWrapText(value);
}

// The component

TbxExcel::TbxExcel(QObject* AOwner) : QObject(AOwner)
{
    // The list must exist before New runs and before anything can be placed on the sheet;
    // ResetState empties it whenever a held application is released.
    DataSets = std::make_unique<TbxListaDataSets>(this);
    ResetState();
    FValorSiVerdadero = QStringLiteral("True");
    FValorSiFalso = QStringLiteral("False");
    try {
        New(true);
    } catch (...) {
        // Replaces whatever New raised, including its message that Excel is not installed, so
        // callers see one fixed text.
        throw Exception(QStringLiteral("Error instanciando Excel"));
    }
}

TbxExcel::~TbxExcel()
{
    // An exception must not leave a destructor. If quitting fails, the application object is
    // simply dropped. The dataset list goes afterwards because ReleaseApplication still clears it.
    try {
        ReleaseApplication();
    } catch (...) {
        FExcelApp.reset();
    }
    DataSets.reset();
}

bool TbxExcel::ExcelInstalled()
{
    return spreadsheet::ExcelInstalled();
}

namespace {

// Turns a missing application into an exception instead of a null dereference. Methods that reach
// FExcelApp directly do so after this check or after New has filled it.
spreadsheet::TApplication& app(const std::unique_ptr<spreadsheet::TApplication>& p)
{
    if (!p)
        throw EVariantError(QStringLiteral("Operación de variante no válida"));
    return *p;
}

} // namespace

spreadsheet::TWorksheet& TbxExcel::ActiveSheet() const
{
    return app(FExcelApp).ActiveSheet();
}

// The installation test comes before the release, so when it fails the current application, file
// name and datasets are untouched. Past that point the old application is gone, even if creating
// the new one fails.
TbxExcel& TbxExcel::New(bool pBoConLibro)
{
    if (!ExcelInstalled())
        throw Exception(QStringLiteral("Excel no está instalado"));
    ReleaseApplication();
    try {
        FExcelApp = spreadsheet::CreateExcelApplication();
        if (pBoConLibro) {
            FExcelApp->Workbooks().Add();
            FExcelApp->Workbooks()(1).Activate();
        }
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Error al crear libro de Excel. ") + e.Message());
    }
    return *this;
}

// Cells runs first, so with no application held this raises before anything is shown. Showing the
// application must precede New: ReleaseApplication quits a hidden one but leaves a visible one
// open for the user. With pSetUserControl the file name and datasets are therefore cleared as
// well.
TbxExcel& TbxExcel::Open(bool pSetUserControl)
{
    Cells(1, 1);
    app(FExcelApp).SetVisible(true);
    if (pSetUserControl) {
        FExcelApp->SetUserControl(true);
        New(false);
    }
    return *this;
}

// The application object stays held after this call, so IsInstancied still answers true.
TbxExcel& TbxExcel::Quit()
{
    app(FExcelApp).Quit();
    return *this;
}

TbxExcel& TbxExcel::QuitWithOutSave()
{
    spreadsheet::TApplication& a = app(FExcelApp);
    // With alerts off and Close given false, the workbook is discarded without a question to the
    // user.
    a.SetDisplayAlerts(false);
    a.ActiveWorkbook().Close(false);
    a.Quit();
    a.SetDisplayAlerts(true);
    return *this;
}

spreadsheet::TRange TbxExcel::CurrentSelection()
{
    return app(FExcelApp).Selection();
}

bool TbxExcel::DisplayAlerts() const
{
    return app(FExcelApp).DisplayAlerts();
}

void TbxExcel::SetDisplayAlerts(bool value)
{
    app(FExcelApp).SetDisplayAlerts(value);
}

int32_t TbxExcel::Zoom() const
{
    return app(FExcelApp).ActiveWindow().Zoom();
}

void TbxExcel::SetZoom(int32_t value)
{
    if (value >= 0)
        app(FExcelApp).ActiveWindow().SetZoom(value);
}

TbxExcel& TbxExcel::setZoom(int32_t pZoom)
{
    SetZoom(pZoom);
    return *this;
}

// Takes ownership of the new application. Passing null leaves the component empty, and later calls
// that need an application raise.
void TbxExcel::SetObjExcel(std::unique_ptr<spreadsheet::TApplication> value)
{
    ReleaseApplication();
    FExcelApp = std::move(value);
}

TbxExcel& TbxExcel::setFileName(const QString& pArchivo)
{
    FFileName = pArchivo;
    return *this;
}

// The name comes from the dialog, else from pNombreArchivo, else from the remembered FFileName. A
// forced dialog proposes pNombreArchivo first and FFileName second. Cancelling leaves the
// remembered name as it was.
TbxExcel& TbxExcel::Save(const QString& pNombreArchivo, bool pForzarDialogo)
{
    if (pForzarDialogo || (FFileName.isEmpty() && pNombreArchivo.isEmpty())) {
        TSaveDialogOptions options;
        options.DefaultExt = QStringLiteral("xlsx");
        options.Filter = kFiltro;
        if (pForzarDialogo)
            options.FileName = !pNombreArchivo.isEmpty() ? pNombreArchivo : FFileName;
        const QString chosen = PromptForFileName(options);
        if (chosen.isEmpty())
            return *this;
        FFileName = chosen;
    } else if (!pNombreArchivo.isEmpty()) {
        FFileName = pNombreArchivo;
    }
    // A full name is required: "C:\Datos\a.xlsx" gives "C:\Datos\", while a bare "a.xlsx" gives
    // nothing and raises. FFileName has already been replaced by then, so a failed save still
    // changes it.
    const QString folder = folderPart(FFileName);
    if (folder.isEmpty())
        throw EInOutError(QStringLiteral("No se puede crear la carpeta \"\""));
    const QString local = LocalPath(folder);
    if (!QFileInfo(local).isDir() && !QDir().mkpath(local))
        throw EInOutError(QStringLiteral("No se puede crear la carpeta \"%1\"").arg(folder));
    ActiveSheet().SaveAs(FFileName);
    return *this;
}

bool TbxExcel::LoadFromFile(const QString& pNombreArchivo)
{
    if (!pNombreArchivo.isEmpty()) {
        FFileName = pNombreArchivo;
    } else {
        TSaveDialogOptions options;
        options.Filter = kFiltro;
        const QString chosen = PromptForOpenFileName(options);
        if (chosen.isEmpty())
            return false;
        FFileName = chosen;
    }
    if (!QFileInfo(LocalPath(FFileName)).isFile()) {
        // New clears FFileName while releasing the old application, so the name is copied first
        // for the message.
        const QString missing = FFileName;
        New(true);
        throw Exception(QStringLiteral("El archivo no existe en la ruta especificada: ") + missing);
    }
    // The same clearing happens on the way to a successful open, so the name is put back after
    // New. New is given false so that the opened file is the only workbook.
    const QString keep = FFileName;
    New(false);
    FFileName = keep;
    FExcelApp->Workbooks().Open(FFileName);
    return true;
}

TbxExcel& TbxExcel::SetActiveSheet(int32_t pIndex)
{
    app(FExcelApp).ActiveWorkbook().Sheets(pIndex).Activate();
    return *this;
}

// Counts the rows of the used range, which equals the last row's number only when that range
// starts in row 1.
int32_t TbxExcel::RowCount()
{
    return ActiveSheet().UsedRange().Rows().Count();
}

int32_t TbxExcel::ColCount()
{
    return ActiveSheet().UsedRange().Columns().Count();
}

// Selecting comes first, so if the sheet refuses the coordinates the last cell handle keeps its
// earlier value.
TbxRegCelda TbxExcel::Cells(int32_t idxFila, int32_t idxColumna)
{
    ActiveSheet().Cells(idxFila, idxColumna).Select();
    FRegCelda = TbxRegCelda{this, idxFila, idxColumna};
    return FRegCelda;
}

// Neither selects nor validates; wrong coordinates show up later through HayRango. Range(4, 2, -1,
// 6) covers row 4 from column 2 to column 6.
TbxRegRango TbxExcel::Range(int32_t pFilaIni, int32_t pColuumnaIni, int32_t pFilaFin, int32_t pColumnaFin)
{
    FRegRango = TbxRegRango{this, pFilaIni, pColuumnaIni, pFilaFin == -1 ? pFilaIni : pFilaFin,
                            pColumnaFin == -1 ? pColuumnaIni : pColumnaFin};
    return FRegRango;
}

TbxRegRango TbxExcel::CoulmnRange(int32_t pIndex)
{
    return Range(1, pIndex, RowCount(), pIndex);
}

TbxRegRango TbxExcel::RowRange(int32_t pIndex)
{
    return Range(pIndex, 1, pIndex, 1);
}

// Borrows A1 as a scratch cell: its value is read, the ADDRESS formula is written over it, the
// result is read back as text. Row 3, column 28 gives "AB3"; the 4 asks for a reference without
// dollar signs.
QString TbxExcel::getAddress(int32_t pRow, int32_t pCol)
{
    const Variant kept = Cells(1, 1).Value();
    QString answer;
    try {
        const QString formula = QStringLiteral("=ADDRESS(%1,%2,4)").arg(pRow).arg(pCol);
        Cells(1, 1).CurrentCell().SetFormula(formula);
        answer = Cells(1, 1).AsString();
    } catch (const std::exception&) {
        answer.clear();
    }
    // Placed after the try block so that A1 gets its value back on failure too. The selection is
    // left on A1.
    Cells(1, 1).SetValue(kept);
    return answer;
}

TbxExcel& TbxExcel::InsertRows(int32_t pIndex, int32_t pCount)
{
    if (pCount <= 0)
        return *this;
    // Each insertion at the same index pushes the earlier new rows down, so all of them end up
    // together from pIndex on. The datasets are shifted once, after the sheet has really changed,
    // to keep their remembered rectangles on their data.
    for (int32_t i = 0; i < pCount; ++i)
        ActiveSheet().Rows(pIndex).Insert();
    DataSets->AjustarFilas(pIndex, pCount);
    return *this;
}

TbxExcel& TbxExcel::InsertColumns(int32_t pIndex, int32_t pCount)
{
    if (pCount <= 0)
        return *this;
    for (int32_t i = 0; i < pCount; ++i)
        ActiveSheet().Columns(pIndex).Insert();
    // Must follow the insertions, otherwise the remembered dataset columns would no longer match
    // the sheet.
    DataSets->AjustarColumnas(pIndex, pCount);
    return *this;
}

TbxExcel& TbxExcel::setColumnWidth(int32_t pIndex, int32_t pWidth)
{
    Range(1, pIndex, RowCount(), pIndex).setColumnWidth(pWidth);
    return *this;
}

TbxExcel& TbxExcel::FitColumns(int32_t pColumnaIni, int32_t pColumnaFin)
{
    Range(1, pColumnaIni, 1, pColumnaFin).AutoFit();
    return *this;
}

// The column comes before the row here, the reverse of Cells. Rows above and columns left of the
// selected cell stay fixed: column 1, row 2 keeps just the heading row in view.
TbxExcel& TbxExcel::FreezePanes(int32_t pColumna, int32_t pFila, bool)
{
    ActiveSheet().Cells(pFila, pColumna).Select();
    app(FExcelApp).ActiveWindow().SetFreezePanes(true);
    return *this;
}

TbxExcel& TbxExcel::setAutoFilter(int32_t pRow, int32_t pColIni, int32_t pColFin)
{
    const int32_t last = pColFin == -1 ? ColCount() : pColFin;
    if (last >= pColIni)
        Range(pRow, pColIni, pRow, pColFin).Current().AutoFilter(1, QStringLiteral("All"), Variant(), Variant(), true);
    return *this;
}

// Walks one column or row and merges each run of equal texts; s is where the run starts and v its
// text. With A, A, B in rows 2 to 4, reaching row 4 merges 2 to 3 and starts a run at 4. Reading
// only moves forward, so cells emptied by a merge are not read again.
void TbxExcel::MergeSimilar(bool rows, int32_t pFixed, int32_t pIni, int32_t pFin)
{
    auto at = [&](int32_t i) { return rows ? Cells(i, pFixed) : Cells(pFixed, i); };
    auto span = [&](int32_t a, int32_t b) { return rows ? Range(a, pFixed, b, pFixed) : Range(pFixed, a, pFixed, b); };
    // Merging cells that hold several values makes the spreadsheet ask for confirmation, which
    // would halt the loop.
    SetDisplayAlerts(false);
    try {
        QString v = at(pIni).AsString();
        int32_t s = pIni;
        const int32_t e = pFin == -1 ? (rows ? RowCount() : ColCount()) : pFin;
        if (e >= pIni) {
            for (int32_t i = pIni; i <= e; ++i) {
                const QString t = at(i).AsString();
                if (t != v && i > s) {
                    // Column runs are merged without touching alignment; row runs use the method
                    // that also centres them.
                    if (rows)
                        span(s, i - 1).SetMergeCells(true);
                    else
                        span(s, i - 1).setMergeCells(true);
                    s = i;
                    v = at(i).AsString();
                }
            }
            // The loop closes a run only on meeting a different text, so the final run is handled
            // here by looking one cell past the end.
            if (at(e + 1).AsString() != v && e + 1 > s)
                span(s, e).SetMergeCells(true);
        }
    } catch (...) {
        // Alerts are switched on again before the error goes on; they end up on even if they were
        // off before the call.
        SetDisplayAlerts(true);
        throw;
    }
    SetDisplayAlerts(true);
}

TbxExcel& TbxExcel::MergeSimilarRows(int32_t pCol, int32_t pRowIni, int32_t pRowFin)
{
    MergeSimilar(true, pCol, pRowIni, pRowFin);
    return *this;
}

TbxExcel& TbxExcel::MergeSimilarCols(int32_t pRow, int32_t pColumnIni, int32_t pColumnFin)
{
    MergeSimilar(false, pRow, pColumnIni, pColumnFin);
    return *this;
}

TbxExcel& TbxExcel::SumColumn(int32_t pColumna, int32_t pFilaDesde, int32_t pFilaHasta, int32_t pFilaResult,
                              int32_t pColumnaResult)
{
    // A column beyond the used ones leaves the sheet unchanged; not even a zero is written.
    if (ColCount() < pColumna)
        return *this;
    double sum = 0;
    for (int32_t r = pFilaDesde; r <= pFilaHasta; ++r) {
        // Stops at the end of the used rows, so a generous pFilaHasta costs nothing. Values that
        // are not numeric are skipped without an error.
        if (r > RowCount())
            break;
        const Variant v = Cells(r, pColumna).Value();
        if (TbxVariantHelper::IsNumeric(v))
            sum += v.toDouble();
    }
    Cells(pFilaResult, pColumnaResult).SetAsFloat(sum);
    return *this;
}

TbxExcel& TbxExcel::SumColumn(int32_t Index, bool)
{
    if (ColCount() < Index)
        return *this;
    double sum = 0;
    int32_t found = -1;
    const int32_t rows = RowCount();
    for (int32_t r = 1; r <= rows; ++r) {
        const Variant v = Cells(r, Index).Value();
        if (TbxVariantHelper::IsNumeric(v))
            sum += v.toDouble();
        // Stopping at the first empty cell keeps data below a gap out of the total. A text title,
        // 10, 5 and then an empty row 4 puts 15 in row 4; with no gap the total goes just below
        // the used rows.
        if (TbxVariantHelper::ToText(v).isEmpty()) {
            found = r;
            break;
        }
    }
    Cells(found != -1 ? found : RowCount() + 1, Index).SetAsFloat(sum);
    return *this;
}

// Affects later Boolean writes only, as cells already filled hold plain text.
TbxExcel& TbxExcel::setTrueFalse(const QString& pValorTrue, const QString& pValorFalse)
{
    FValorSiVerdadero = pValorTrue;
    FValorSiFalso = pValorFalse;
    return *this;
}

TbxDataset* TbxExcel::LastDataset() const
{
    return DataSets->Last();
}

// The field list has to be set before FillExcel, which writes the sheet. One list serves as either
// the fields to show or the fields to hide, depending on pBlnListaVisibles; an empty one sets
// neither. The dataset stays registered, so later row and column insertions shift it.
TbxExcel& TbxExcel::FillFromDataSet(TDataSet& cdsArchivo, const QString& pLstCampos, bool pBlnListaVisibles,
                                    int32_t pFilaIni, int32_t pColumnaIni, bool pWithBuffer)
{
    TbxDataset& d = DataSets->AddDataset(&cdsArchivo, pFilaIni, pColumnaIni);
    if (!pLstCampos.isEmpty()) {
        if (pBlnListaVisibles)
            d.setCamposVisibles(pLstCampos);
        else
            d.setCamposOcultos(pLstCampos);
    }
    d.FillExcel(pWithBuffer);
    return *this;
}

void TbxExcel::ResetState()
{
    FFileName.clear();
    if (DataSets)
        DataSets->ClearDataSets();
}

// Does not touch the file name or datasets when no application is held. Otherwise visibility
// decides: a hidden application would linger unseen, so it is quit, while a visible one is handed
// over. The pointer is dropped last because both branches still need it.
void TbxExcel::ReleaseApplication()
{
    if (FExcelApp) {
        ResetState();
        if (!FExcelApp->Visible())
            FExcelApp->Quit();
        else
            FExcelApp->SetUserControl(true);  // stays open for the user
    }
    FExcelApp.reset();
}

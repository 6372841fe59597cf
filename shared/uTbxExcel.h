#pragma once

#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/values/DateTime.h"
#include "platform/values/Variant.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;
class TbxDataset;
class TbxExcel;
class TbxListaDataSets;
struct TbxRegRango;

// A colour as the platform keeps it: red + green * 256 + blue * 65536; a negative value names
// a system colour (0x80000000 + the colour's number), turned into its RGB value when used.
using TColor = int32_t;
uint32_t ColorToRGB(TColor color);

using TOnProgress = std::function<void(int32_t pActual, int32_t pTotal, double pPorcentaje)>;

// One cell of the owner's active sheet, copied by value; it does not own its TbxExcel.
struct TbxRegCelda
{
    TbxExcel* FbxExcel = nullptr;
    int32_t idxFila = 0;
    int32_t idxColumna = 0;

    // Selects the cell and answers the application's selection.
    spreadsheet::TRange CurrentCell() const;
    // The range handle of this one cell (it also becomes the owner's last range handle).
    TbxRegRango Range() const;

    Variant Value() const;                   // the cell's Value2
    // Typed write: empty or null as empty text, texts, dates, Booleans (as the owner's texts),
    // anything else unchanged; a failure writes the value's text instead.
    void SetValue(const Variant& value) const;
    QString AsString() const;
    void SetAsString(const QString& value) const;
    void SetAsBoolean(bool value) const;
    void SetAsCurrency(double value) const;  // style "Currency"
    void SetAsFloat(double value) const;     // style "Comma"
    // The short date format; empty text for 0 and for dates up to 1 January 1900.
    void SetAsDate(TDateTime value) const;

private:
    spreadsheet::TRange cell() const;
};

// A rectangle of the owner's active sheet, copied by value. Valid (HayRango) when every
// coordinate is 1 or more and the last row and column are not before the first ones; the
// methods of a handle that is not valid do nothing but answer it, unless said otherwise.
struct TbxRegRango
{
    TbxExcel* FbxExcel = nullptr;
    int32_t FFilaIni = 0;
    int32_t FColumnaIni = 0;
    int32_t FFilaFin = 0;
    int32_t FColumnaFin = 0;

    void SetFilaIni(int32_t v) { FFilaIni = v; }
    void SetColumnaIni(int32_t v) { FColumnaIni = v; }
    void SetFilaFin(int32_t v) { FFilaFin = v; }
    void SetColumnaFin(int32_t v) { FColumnaFin = v; }

    bool HayRango() const;
    // The sheet range; empty, without asking the spreadsheet, when the handle is not valid.
    spreadsheet::TRange Current() const;

    TbxRegRango setRange(int32_t pRowIni, int32_t pColIni, int32_t pRowFin, int32_t pColFin);
    TbxRegRango setNoRange();
    TbxRegRango setAsCurrency();
    TbxRegRango setAsFloat();
    TbxRegRango setAsPercent();
    TbxRegRango setAsDate();
    TbxRegRango setBold(bool pValor);
    TbxRegRango setWrapText(bool pValor);
    // True also centres the area both ways.
    TbxRegRango setMergeCells(bool pValor);
    // Centres horizontally for both values.
    TbxRegRango setCenter(bool pValor);
    TbxRegRango SetHAlignment(int32_t Value);  // errors of the spreadsheet are ignored
    TbxRegRango SetVAlignment(int32_t Value);
    TbxRegRango setColumnWidth(int32_t pValor);
    TbxRegRango setColor(TColor pColor);
    TbxRegRango setColor(int32_t pR, int32_t pG, int32_t pB);
    TbxRegRango SetColorExcel(int32_t pColor);
    TbxRegRango setFormula(const QString& pFormula);
    TbxRegRango AddComment(const QString& pTexto);
    TbxRegRango setBorderAround(int32_t pLineStyle, int32_t pBorderWidth, TColor pColor);
    // The same border around each single cell.
    TbxRegRango setInnerBorders(int32_t pLineStyle, int32_t pBorderWidth, TColor pColor);
    // No validity test: fits the widths of the range's columns.
    TbxRegRango AutoFit();
    // "=SUM(first:last)" into the given cell; the handle becomes that cell, or is cleared when
    // not valid or when a step fails.
    TbxRegRango SumAtPos(int32_t pRowResult, int32_t pColResult);
    // Copies the area onto the given rectangle; the handle then is that rectangle.
    TbxRegRango CopyTo(int32_t pRowIni, int32_t pColIni, int32_t pRowFin, int32_t pColFin);

    // Write-only properties. Bold, Center, MergeCells and WrapText do not test the handle
    // (on one that is not valid they fail as a call on an empty value does); ColumnWidth and
    // Color test it. SetHAlignment and SetVAlignment above are the alignment writes.
    void SetBold(bool value) const;
    void SetCenter(bool value) const;
    void SetColor(TColor value) const;
    void SetColumnWidth(int32_t value) const;
    void SetMergeCells(bool value) const;
    void SetWrapText(bool value) const;
};

// The spreadsheet automation component: holds one spreadsheet application, hands out cell and
// range handles (1-based), saves and opens workbooks and owns the datasets placed on its sheet.
// Setters and commands answer the component itself.
class TbxExcel : public QObject
{
public:
    // Starts a hidden application with one workbook; any failure raises "Error instanciando Excel".
    explicit TbxExcel(QObject* AOwner = nullptr);
    ~TbxExcel() override;

    static bool ExcelInstalled();
    bool IsInstancied() const { return FExcelApp != nullptr; }

    TbxExcel& New(bool pBoConLibro);
    // Selects A1 and shows the application; with pSetUserControl it stays with the user and a
    // new hidden application without a workbook is held.
    TbxExcel& Open(bool pSetUserControl);
    TbxExcel& Quit();
    TbxExcel& QuitWithOutSave();
    spreadsheet::TRange CurrentSelection();
    bool DisplayAlerts() const;
    void SetDisplayAlerts(bool value);
    int32_t Zoom() const;
    void SetZoom(int32_t value);            // a negative value is not written
    TbxExcel& setZoom(int32_t pZoom);
    spreadsheet::TApplication* ObjExcel() const { return FExcelApp.get(); }
    void SetObjExcel(std::unique_ptr<spreadsheet::TApplication> value);

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    TbxExcel& setFileName(const QString& pArchivo);
    const QString& ValorSiVerdadero() const { return FValorSiVerdadero; }
    void SetValorSiVerdadero(const QString& v) { FValorSiVerdadero = v; }
    const QString& ValorSiFalso() const { return FValorSiFalso; }
    void SetValorSiFalso(const QString& v) { FValorSiFalso = v; }
    const TOnProgress& OnDataSetProgress() const { return FOnDataSetProgress; }
    void SetOnDataSetProgress(TOnProgress value) { FOnDataSetProgress = std::move(value); }

    // Saves the active workbook under FileName (asking with a dialog when forced or when no name
    // is known); missing folders are created. A cancelled dialog saves nothing.
    TbxExcel& Save(const QString& pNombreArchivo, bool pForzarDialogo);
    // Opens the file in a new application (asking with a dialog for an empty name); false when
    // the dialog is cancelled. A missing file raises after leaving one empty workbook.
    bool LoadFromFile(const QString& pNombreArchivo);
    TbxExcel& SetActiveSheet(int32_t pIndex);
    int32_t RowCount();
    int32_t ColCount();
    // Cells[idxFila, idxColumna]: selects the cell.
    TbxRegCelda Cells(int32_t idxFila, int32_t idxColumna);
    // A last row or column of -1 takes the first one.
    TbxRegRango Range(int32_t pFilaIni, int32_t pColuumnaIni, int32_t pFilaFin, int32_t pColumnaFin);
    TbxRegRango CoulmnRange(int32_t pIndex);
    TbxRegRango RowRange(int32_t pIndex);
    // The relative A1 reference of a cell, computed by the sheet in A1; empty on failure.
    QString getAddress(int32_t pRow, int32_t pCol);
    TbxExcel& InsertRows(int32_t pIndex, int32_t pCount);
    TbxExcel& InsertColumns(int32_t pIndex, int32_t pCount);
    TbxExcel& setColumnWidth(int32_t pIndex, int32_t pWidth);
    TbxExcel& FitColumns(int32_t pColumnaIni, int32_t pColumnaFin);
    // Freezes at the cell for both values of pFijar.
    TbxExcel& FreezePanes(int32_t pColumna, int32_t pFila, bool pFijar);
    TbxExcel& setAutoFilter(int32_t pRow, int32_t pColIni, int32_t pColFin);
    TbxExcel& MergeSimilarRows(int32_t pCol, int32_t pRowIni, int32_t pRowFin);
    TbxExcel& MergeSimilarCols(int32_t pRow, int32_t pColumnIni, int32_t pColumnFin);
    TbxExcel& SumColumn(int32_t pColumna, int32_t pFilaDesde, int32_t pFilaHasta, int32_t pFilaResult,
                        int32_t pColumnaResult);
    // Sums down to the first empty cell and writes there (pBoTieneTitulos changes nothing).
    TbxExcel& SumColumn(int32_t Index, bool pBoTieneTitulos);
    TbxExcel& setTrueFalse(const QString& pValorTrue, const QString& pValorFalse);
    TbxDataset* LastDataset() const;
    TbxExcel& FillFromDataSet(TDataSet& cdsArchivo, const QString& pLstCampos, bool pBlnListaVisibles,
                              int32_t pFilaIni, int32_t pColumnaIni, bool pWithBuffer);

    // The last handles handed out.
    const TbxRegCelda& LastCell() const { return FRegCelda; }
    TbxRegRango& LastRange() { return FRegRango; }

    // The datasets placed on the sheet; owned by this component.
    std::unique_ptr<TbxListaDataSets> DataSets;

    // The application's active sheet; raises when none is held.
    spreadsheet::TWorksheet& ActiveSheet() const;

private:
    void ResetState();
    void ReleaseApplication();
    void MergeSimilar(bool rows, int32_t pFixed, int32_t pIni, int32_t pFin);

    std::unique_ptr<spreadsheet::TApplication> FExcelApp;
    TbxRegCelda FRegCelda;
    TbxRegRango FRegRango;
    QString FFileName;
    QString FValorSiVerdadero;
    QString FValorSiFalso;
    TOnProgress FOnDataSetProgress;
};

// One dataset placed on the active sheet of a TbxExcel: a header row of field titles, then one
// row per record, from a start cell. Remembers the rectangle it occupies. Answers itself.
class TbxDataset
{
public:
    TbxDataset();
    ~TbxDataset();

    TbxExcel* FbxExcel = nullptr;
    QStringList CamposVisibles;
    QStringList CamposOcultos;

    bool Loaded() const { return FLoaded; }
    int32_t FilaIni() const { return FFilaIni; }
    void SetFilaIni(int32_t v) { FFilaIni = v; }
    int32_t ColumnaIni() const { return FColumnaIni; }
    void SetColumnaIni(int32_t v) { FColumnaIni = v; }
    int32_t FilaFin() const { return FFilafin; }
    int32_t ColumnaFin() const { return FColumnaFin; }
    TDataSet* Dataset() const { return FDataset; }
    void SetDataset(TDataSet* v) { FDataset = v; }

    TbxDataset& setCamposVisibles(const QString& pCampos);
    TbxDataset& setCamposOcultos(const QString& pCampos);
    TbxDataset& setInicioXY(int32_t pFilaIni, int32_t pColumnaIni);
    TbxDataset& FillExcel(bool pWithBuffer);
    TbxDataset& FillExcel();
    TbxDataset& LoadFromExcelFile(const QString& pFileName, int32_t pFilaIni, int32_t pColumnaIni, int32_t pFilaFin,
                                  int32_t pColumnaFin, bool pBoLoadFields);
    TbxDataset& PrintFieldXYH(const QString& pField, int32_t pRow, int32_t pColumn, bool pWithBuffer);
    TbxDataset& PrintFieldXYV(const QString& pField, int32_t pRow, int32_t pColumn, bool pWithBuffer);
    TbxDataset& setColorTitulos(TColor pColor);
    TbxDataset& SetTitulo(const QString& pTituloAnterior, const QString& pTituloNuevo, int32_t pWidth);
    TbxDataset& SetTitulo(const QString& pTitulo, int32_t Index, int32_t pWidth);
    TbxDataset& SumColumn(int32_t Index);

    bool HayRango() const;
    int32_t ColCount() const;
    int32_t RowCount() const;
    int32_t CountVisibleFields() const;
    TbxRegRango Rango() const;
    TbxRegRango RangoTitulos() const;
    TbxRegRango RangoDatos() const;
    TbxRegRango RangoColumna(int32_t pIndex, bool pBoConTitulos) const;
    TbxRegRango RangoColumna(const QString& pTiuloColumna, bool pBoConTitulos) const;
    int32_t getIndexTitle(const QString& pTitle) const;

private:
    friend class TbxListaDataSets;
    bool IsFieldVisible(const TField& field) const;
    std::vector<TField*> WrittenFields() const;
    // False for a closed dataset; else the fields to write, with their header row written.
    bool StartFill(std::vector<TField*>& fields);
    TbxRegRango Cleared() const;
    TbxRegRango Handle(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const;
    TbxDataset& PrintField(const QString& pField, int32_t pRow, int32_t pColumn, bool pWithBuffer, bool across);

    TDataSet* FDataset = nullptr;
    int32_t FFilaIni = 1;
    int32_t FColumnaIni = 1;
    int32_t FFilafin = 1;
    int32_t FColumnaFin = 1;
    bool FLoaded = false;
};

// The datasets placed on one sheet, in placement order; owns them.
class TbxListaDataSets
{
public:
    explicit TbxListaDataSets(TbxExcel* owner) : FbxExcel(owner) {}
    ~TbxListaDataSets();

    TbxExcel* FbxExcel = nullptr;

    TbxDataset& AddDataset(TDataSet* pDataSet, int32_t pFilaIni, int32_t pColumnaIni);
    void DeleteDataset(int32_t Index);      // nothing for an index out of range
    int32_t Count() const { return int32_t(FlstDataSets.size()); }
    TbxDataset* DataSets(int32_t Index) const;  // nullptr out of range
    TbxDataset* Last() const;
    // Moves the rectangles after rows (or columns) were inserted at pIndex.
    void AjustarFilas(int32_t pIndex, int32_t pCount);
    void AjustarColumnas(int32_t pIndex, int32_t pCount);
    // Takes a dataset out of the list without freeing it.
    std::unique_ptr<TbxDataset> Take(TbxDataset* dataset);
    void Put(std::unique_ptr<TbxDataset> dataset);

private:
    friend class TbxExcel;
    void ClearDataSets();
    void Ajustar(int32_t pIndex, int32_t pCount, bool rows);

    std::vector<std::unique_ptr<TbxDataset>> FlstDataSets;
};

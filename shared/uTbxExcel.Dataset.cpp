#include "shared/uTbxExcel.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSet.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/uTbxHelpers.System.h"

namespace {

// Controls disabled while a fill runs; at the end, also after a failure, the dataset goes back
// to its record (when asked) and its controls are enabled again.
// The number format a date or time column gets; empty for other types.
QString columnFormat(TFieldType type)
{
    switch (type) {
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return FormatSettings().ShortDateFormat;
    case TFieldType::ftTime:
        return QStringLiteral("hh:mm:ss");
    default:
        return QString();
    }
}

// Controls disabled while a fill runs; at the end, also after a failure, the dataset goes back
// to its record (when asked) and its controls are enabled again.
class ControlsOff
{
public:
    ControlsOff(TDataSet& ds, bool keepRecord) : m_ds(ds), m_keep(keepRecord)
    {
        // Taken before the controls are disabled: if it throws, no destructor runs for the
        // unfinished object, and the controls would stay disabled.
        if (m_keep)
            m_bookmark = ds.GetBookmark();
        ds.DisableControls();
    }
    ~ControlsOff()
    {
        // The record may be gone by now, and an exception leaving a destructor would end the
        // program. Swallowing it also makes sure that EnableControls is reached.
        try {
            if (m_keep && !m_bookmark.IsNull() && m_ds.BookmarkValid(m_bookmark))
                m_ds.GotoBookmark(m_bookmark);
        } catch (...) {
        }
        m_ds.EnableControls();
    }
    // A copy would enable the controls a second time.
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    TDataSet& m_ds;
    bool m_keep;
    TBookmark m_bookmark;
};

// Converts the list entries but not the name, so the caller must pass it in upper case already.
bool inList(const QStringList& list, const QString& upperName)
{
    for (const QString& s : list)
        if (s.toUpper() == upperName)
            return true;
    return false;
}

// Empty text gives an empty list, not a list with one empty name, which IsFieldVisible relies on.
// Spaces are kept: "A; B" gives "A" and " B", and the second does not match a field B.
QStringList strictSplit(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(';'));
}

} // namespace

TbxDataset::TbxDataset() = default;
TbxDataset::~TbxDataset() = default;

// Replaces the earlier list instead of adding to it; empty text removes it.
TbxDataset& TbxDataset::setCamposVisibles(const QString& pCampos)
{
    CamposVisibles = strictSplit(pCampos);
    return *this;
}

TbxDataset& TbxDataset::setCamposOcultos(const QString& pCampos)
{
    CamposOcultos = strictSplit(pCampos);
    return *this;
}

// The end is set on the start, so a block of one cell exists before any fill, and the next fill
// starts there.
TbxDataset& TbxDataset::setInicioXY(int32_t pFilaIni, int32_t pColumnaIni)
{
    FFilaIni = FFilafin = pFilaIni;
    FColumnaIni = FColumnaFin = pColumnaIni;
    return *this;
}

// The visible list wins over the hidden one, and a field in neither follows its own flag. With
// visible "A" and hidden "A;B", A is written, B is not, and C depends on its Visible(). Naming a
// field as visible therefore does not hide the others.
bool TbxDataset::IsFieldVisible(const TField& field) const
{
    if (CamposVisibles.isEmpty() && CamposOcultos.isEmpty())
        return field.Visible();
    const QString name = field.FieldName().toUpper();
    if (inList(CamposVisibles, name))
        return true;
    if (inList(CamposOcultos, name))
        return false;
    return field.Visible();
}

// The pointers belong to the dataset and keep its field order; their position here decides the
// column on the sheet.
std::vector<TField*> TbxDataset::WrittenFields() const
{
    std::vector<TField*> out;
    for (const auto& f : FDataset->Fields())
        if (IsFieldVisible(*f))
            out.push_back(f.get());
    return out;
}

// Returns false without touching the sheet when there is no open dataset. Otherwise it fixes the
// start, writes the titles and leaves the block one row high, for the caller to extend.
bool TbxDataset::StartFill(std::vector<TField*>& fields)
{
    if (!FDataset || !FDataset->Active())
        return false;
    // Without a usable start the block goes to row 1, column 1. An existing start is kept, so
    // filling again writes over the same place.
    if (!HayRango())
        FFilaIni = FColumnaIni = FFilafin = FColumnaFin = 1;
    fields = WrittenFields();
    // The header row: the fields' labels in bold.
    for (size_t k = 0; k < fields.size(); ++k) {
        const int32_t c = FColumnaIni + int32_t(k);
        FbxExcel->Cells(FFilaIni, c).SetValue(Variant(fields[k]->DisplayLabel()));
        FbxExcel->Range(FFilaIni, c, FFilaIni, c).SetBold(true);
    }
    // Three fields from column 2 end at 2 + 3 - 1 = 4. With no fields the end falls before the
    // start, which HayRango reports as no range.
    FColumnaFin = FColumnaIni + int32_t(fields.size()) - 1;
    FFilafin = FFilaIni;
    return true;
}

TbxDataset& TbxDataset::FillExcel(bool pWithBuffer)
{
    if (!pWithBuffer)
        return FillExcel();
    std::vector<TField*> fields;
    if (!StartFill(fields))
        return *this;
    ControlsOff off(*FDataset, true);

    const int total = FDataset->RecordCount();
    Variant data = Variant::createArray(1, total);
    int n = 0;
    FDataset->First();
    while (!FDataset->Eof()) {
        ++n;
        Variant row = Variant::createArray(1, int(fields.size()));
        for (size_t k = 0; k < fields.size(); ++k)
            row[int(k) + 1] = fields[k]->Value();
        if (n <= total)
            data[n] = row;
        FDataset->Next();
    }
    FFilafin = FFilaIni + n;
    if (FFilaIni < FFilafin) {
        FbxExcel->Range(FFilaIni + 1, FColumnaIni, FFilafin, FColumnaFin).Current().SetValue(data);
        // Day numbers and fractions of a day show as the cell-by-cell fill shows them.
        for (size_t k = 0; k < fields.size(); ++k) {
            const QString format = columnFormat(fields[k]->DataType());
            if (!format.isEmpty()) {
                const int32_t c = FColumnaIni + int32_t(k);
                FbxExcel->Range(FFilaIni + 1, c, FFilafin, c).Current().SetNumberFormat(format);
            }
        }
    }
    FLoaded = true;
    return *this;
}

TbxDataset& TbxDataset::FillExcel()
{
    std::vector<TField*> fields;
    if (!StartFill(fields))
        return *this;
    ControlsOff off(*FDataset, true);

    const int32_t total = FDataset->RecordCount();
    int32_t n = 0;
    FDataset->First();
    while (!FDataset->Eof()) {
        ++n;
        if (FbxExcel->OnDataSetProgress())
            FbxExcel->OnDataSetProgress()(n, total, double(n) / double(total));
        const int32_t row = FFilaIni + FDataset->RecNo();
        for (size_t k = 0; k < fields.size(); ++k) {
            const TField& f = *fields[k];
            const TbxRegCelda cell = FbxExcel->Cells(row, FColumnaIni + int32_t(k));
            switch (f.DataType()) {
            case TFieldType::ftDate:
            case TFieldType::ftDateTime:
                cell.SetAsDate(f.AsDateTime());
                break;
            case TFieldType::ftTime:
                // A time of day is a fraction of a day; as a date it would be blanked.
                if (f.IsNull()) {
                    cell.SetValue(Variant::Null());
                } else {
                    spreadsheet::TRange target = FbxExcel->ActiveSheet().Cells(cell.idxFila, cell.idxColumna);
                    target.SetNumberFormat(columnFormat(TFieldType::ftTime));
                    target.SetValue2(Variant(double(f.AsDateTime())));
                }
                break;
            case TFieldType::ftFloat:
                // A missing number stays empty instead of showing as 0.
                if (f.IsNull())
                    cell.SetValue(Variant::Null());
                else if (f.IsCurrency())
                    cell.SetAsCurrency(f.AsFloat());
                else
                    cell.SetValue(Variant(f.AsFloat()));
                break;
            default:
                cell.SetValue(f.Value());
                break;
            }
        }
        FDataset->Next();
    }
    FFilafin = FFilaIni + n;
    FLoaded = true;
    return *this;
}

TbxDataset& TbxDataset::LoadFromExcelFile(const QString& pFileName, int32_t pFilaIni, int32_t pColumnaIni,
                                          int32_t pFilaFin, int32_t pColumnaFin, bool pBoLoadFields)
{
    if (pBoLoadFields) {
        if (!dynamic_cast<TClientDataSet*>(FDataset))
            throw Exception(QStringLiteral("No puede cargar el excel en el componente Dataset definido"));
    } else if (!FDataset->Active()) {
        try {
            FDataset->Open();
        } catch (...) {
            throw Exception(QStringLiteral("Imposible abrir dataset para lectura de archivo"));
        }
    }
    // Opening the file gives up the placed datasets; this one leaves the list meanwhile.
    TbxListaDataSets& list = *FbxExcel->DataSets;
    std::unique_ptr<TbxDataset> self = list.Take(this);
    bool opened = false;
    try {
        opened = FbxExcel->LoadFromFile(pFileName);
    } catch (...) {
        if (self)
            list.Put(std::move(self));
        throw;
    }
    if (self)
        list.Put(std::move(self));
    if (!opened)
        return *this;

    FFilaIni = pFilaIni;
    FColumnaIni = pColumnaIni;
    FFilafin = pFilaFin > 0 ? pFilaFin : FbxExcel->RowCount();
    FColumnaFin = pColumnaFin > 0 ? pColumnaFin : FbxExcel->ColCount();
    if (!HayRango())
        throw Exception(QStringLiteral("No es posible cargar archivo excel a DataSet"));
    if (!RangoDatos().HayRango())
        return *this;

    ControlsOff off(*FDataset, false);
    FLoaded = false;
    try {
        for (int32_t r = FFilaIni + 1; r <= FFilafin; ++r) {
            FDataset->Append();
            for (const auto& f : FDataset->Fields()) {
                if (f->ReadOnly())
                    continue;
                const int32_t c = getIndexTitle(f->FieldName());
                if (c == -1)
                    continue;
                const TbxRegCelda cell = FbxExcel->Cells(r, c);
                // A date is a day number on the sheet; its text would not read as a date.
                const Variant v = f->IsDateType() ? cell.Value() : Variant();
                const QString text = cell.AsString();
                if (v.BaseType() == varDate)
                    f->SetValue(v);
                else if (TbxVariantHelper::IsNumeric(v))
                    f->SetValue(Variant::fromDate(spreadsheet::DateFromSerial(v.toDouble())));
                else if (text.isEmpty())
                    f->Clear();  // an empty cell is no value, whatever the field's type
                else
                    f->SetValue(Variant(text));
            }
            FDataset->Post();
        }
    } catch (...) {
        if (FDataset->State() == dsInsert)
            FDataset->Cancel();
        throw;
    }
    FLoaded = true;
    return *this;
}

// Writes one field's values, without a title, from the given cell onwards. The block's coordinates
// and FLoaded do not change, so the range methods do not know about these cells.
TbxDataset& TbxDataset::PrintField(const QString& pField, int32_t pRow, int32_t pColumn, bool pWithBuffer, bool across)
{
    if (!FDataset || !FDataset->Active() || FDataset->IsEmpty())
        return *this;
    TField* field = FDataset->FindField(pField);
    if (!field)
        return *this;
    if (pWithBuffer) {
        const int n = FDataset->RecordCount();
        Variant values = Variant::createArray(1, n);
        int i = 0;
        FDataset->First();
        while (!FDataset->Eof() && i < n) {
            ++i;
            // A flat array fills one row, while a column needs an array of rows with one value
            // each. Three records from row 5, column 2 fill columns 2 to 4 across, or rows 5 to 7
            // down.
            if (across) {
                values[i] = field->Value();
            } else {
                Variant one = Variant::createArray(1, 1);
                one[1] = field->Value();
                values[i] = one;
            }
            FDataset->Next();
        }
        const TbxRegRango target = across ? FbxExcel->Range(pRow, pColumn, pRow, pColumn + n - 1)
                                          : FbxExcel->Range(pRow, pColumn, pRow + n - 1, pColumn);
        target.Current().SetValue(values);
        return *this;
    }
    int32_t i = 0;
    FDataset->First();
    while (!FDataset->Eof()) {
        FbxExcel->Cells(across ? pRow : pRow + i, across ? pColumn + i : pColumn).SetValue(field->Value());
        ++i;
        FDataset->Next();
    }
    return *this;
}

TbxDataset& TbxDataset::PrintFieldXYH(const QString& pField, int32_t pRow, int32_t pColumn, bool pWithBuffer)
{
    return PrintField(pField, pRow, pColumn, pWithBuffer, true);
}

TbxDataset& TbxDataset::PrintFieldXYV(const QString& pField, int32_t pRow, int32_t pColumn, bool pWithBuffer)
{
    return PrintField(pField, pRow, pColumn, pWithBuffer, false);
}

TbxDataset& TbxDataset::setColorTitulos(TColor pColor)
{
    if (FLoaded)
        RangoTitulos().SetColor(pColor);
    return *this;
}

// The search does not stop at the first match, so every column with the old title is renamed. Case
// is ignored but spaces count, and a width of -1 leaves the column as wide as it was.
TbxDataset& TbxDataset::SetTitulo(const QString& pTituloAnterior, const QString& pTituloNuevo, int32_t pWidth)
{
    if (!HayRango() || !FLoaded)
        return *this;
    for (int32_t c = FColumnaIni; c <= FColumnaFin; ++c) {
        if (FbxExcel->Cells(FFilaIni, c).AsString().toUpper() != pTituloAnterior.toUpper())
            continue;
        FbxExcel->Cells(FFilaIni, c).SetValue(Variant(pTituloNuevo));
        if (pWidth != -1)
            FbxExcel->Range(FFilaIni, c, FFilaIni, c).SetColumnWidth(pWidth);
    }
    return *this;
}

TbxDataset& TbxDataset::SetTitulo(const QString& pTitulo, int32_t Index, int32_t pWidth)
{
    if (!HayRango() || !FLoaded)
        return *this;
    // Index counts from 1 inside the block, and -1 means the column just after it. For columns 2
    // to 4, index 1 is column 2 and -1 is column 5; the block itself is not widened.
    const int32_t c = Index == -1 ? FColumnaFin + 1 : FColumnaIni + Index - 1;
    FbxExcel->Cells(FFilaIni, c).SetValue(Variant(pTitulo));
    if (pWidth != -1)
        FbxExcel->Range(FFilaIni, c, FFilaIni, c).SetColumnWidth(pWidth);
    return *this;
}

// Index is a column of the sheet, not a position in the block as in RangoColumna. Cells that are
// not numeric are skipped, and the total goes below the last row without becoming part of the
// block.
TbxDataset& TbxDataset::SumColumn(int32_t Index)
{
    if (!HayRango() || FFilafin <= FFilaIni)
        return *this;
    double sum = 0;
    for (int32_t r = FFilaIni; r <= FFilafin; ++r) {
        const Variant v = FbxExcel->Cells(r, Index).Value();
        if (TbxVariantHelper::IsNumeric(v))
            sum += v.toDouble();
    }
    FbxExcel->Cells(FFilafin + 1, Index).SetAsFloat(sum);
    return *this;
}

// The coordinates must be at least 1 and in order, so a single cell is a valid range.
bool TbxDataset::HayRango() const
{
    return FFilaIni >= 1 && FColumnaIni >= 1 && FFilafin >= 1 && FColumnaFin >= 1 && FFilafin >= FFilaIni
           && FColumnaFin >= FColumnaIni;
}

int32_t TbxDataset::ColCount() const
{
    return HayRango() ? FColumnaFin - FColumnaIni + 1 : -1;
}

// Includes the title row: rows 1 to 4 count as 4, of which 3 hold data.
int32_t TbxDataset::RowCount() const
{
    return HayRango() ? FFilafin - FFilaIni + 1 : -1;
}

// Counts the columns of the block, so changing the visible or hidden lists has no effect until the
// next fill.
int32_t TbxDataset::CountVisibleFields() const
{
    return HayRango() ? FColumnaFin - FColumnaIni + 1 : 0;
}

// Gives callers an object marked as having no range, so a chained call still has something to work
// on.
TbxRegRango TbxDataset::Cleared() const
{
    if (!FbxExcel)
        return TbxRegRango{};
    return FbxExcel->LastRange().setNoRange();
}

TbxRegRango TbxDataset::Handle(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const
{
    return FbxExcel->Range(r1, c1, r2, c2);
}

TbxRegRango TbxDataset::Rango() const
{
    return Handle(FFilaIni, FColumnaIni, FFilafin, FColumnaFin);
}

TbxRegRango TbxDataset::RangoTitulos() const
{
    if (!HayRango())
        return Cleared();
    return Handle(FFilaIni, FColumnaIni, FFilaIni, FColumnaFin);
}

TbxRegRango TbxDataset::RangoDatos() const
{
    if (!HayRango() || FFilafin <= FFilaIni)
        return Cleared();
    return Handle(FFilaIni + 1, FColumnaIni, FFilafin, FColumnaFin);
}

// pIndex counts from 1 inside the block: in columns 2 to 4, index 3 is sheet column 4. Without
// titles, a block that has no data rows gives the cleared range.
TbxRegRango TbxDataset::RangoColumna(int32_t pIndex, bool pBoConTitulos) const
{
    if (!HayRango() || pIndex < 1 || pIndex > ColCount())
        return Cleared();
    const int32_t c = FColumnaIni + pIndex - 1;
    if (pBoConTitulos)
        return Handle(FFilaIni, c, FFilafin, c);
    if (FFilafin <= FFilaIni)
        return Cleared();
    return Handle(FFilaIni + 1, c, FFilafin, c);
}

TbxRegRango TbxDataset::RangoColumna(const QString& pTiuloColumna, bool pBoConTitulos) const
{
    const int32_t c = getIndexTitle(pTiuloColumna);
    if (c == -1)
        return Cleared();
    // getIndexTitle answers a sheet column, which is turned back into a position in the block.
    return RangoColumna(c - FColumnaIni + 1, pBoConTitulos);
}

// Ignores case and outer spaces and answers the sheet column of the first match, or -1.
int32_t TbxDataset::getIndexTitle(const QString& pTitle) const
{
    if (!HayRango())
        return -1;
    const QString wanted = pTitle.trimmed().toUpper();
    for (int32_t c = FColumnaIni; c <= FColumnaFin; ++c)
        if (FbxExcel->Cells(FFilaIni, c).AsString().trimmed().toUpper() == wanted)
            return c;
    return -1;
}

// The list

TbxListaDataSets::~TbxListaDataSets()
{
    ClearDataSets();
}

// The list holds pointers, so the returned reference stays valid while more datasets are added,
// until this one is removed.
TbxDataset& TbxListaDataSets::AddDataset(TDataSet* pDataSet, int32_t pFilaIni, int32_t pColumnaIni)
{
    auto d = std::make_unique<TbxDataset>();
    d->FbxExcel = FbxExcel;
    d->SetDataset(pDataSet);
    d->setInicioXY(pFilaIni, pColumnaIni);
    FlstDataSets.push_back(std::move(d));
    return *FlstDataSets.back();
}

// Index counts from 0, and one outside the list is ignored. The dataset is destroyed and those
// after it move down one place.
void TbxListaDataSets::DeleteDataset(int32_t Index)
{
    if (Index < 0 || Index >= Count())
        return;
    FlstDataSets.erase(FlstDataSets.begin() + Index);
    FlstDataSets.shrink_to_fit();
}

TbxDataset* TbxListaDataSets::DataSets(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FlstDataSets[size_t(Index)].get() : nullptr;
}

TbxDataset* TbxListaDataSets::Last() const
{
    return FlstDataSets.empty() ? nullptr : FlstDataSets.back().get();
}

// Inserting 2 rows at row 5 stretches a block in rows 3 to 8 to 3 to 10, moves one in rows 6 to 9
// to 8 to 11, and leaves one in rows 1 to 4 alone.
void TbxListaDataSets::Ajustar(int32_t pIndex, int32_t pCount, bool rows)
{
    if (FlstDataSets.empty() || pCount <= 0)
        return;
    for (const auto& d : FlstDataSets) {
        if (!d->HayRango())
            continue;
        // References, so the same steps change either the rows or the columns of the block in
        // place.
        int32_t& ini = rows ? d->FFilaIni : d->FColumnaIni;
        int32_t& fin = rows ? d->FFilafin : d->FColumnaFin;
        if (fin < pIndex)
            continue;
        if (ini >= pIndex)
            ini += pCount;
        fin += pCount;
    }
}

void TbxListaDataSets::AjustarFilas(int32_t pIndex, int32_t pCount)
{
    Ajustar(pIndex, pCount, true);
}

void TbxListaDataSets::AjustarColumnas(int32_t pIndex, int32_t pCount)
{
    Ajustar(pIndex, pCount, false);
}

std::unique_ptr<TbxDataset> TbxListaDataSets::Take(TbxDataset* dataset)
{
    for (auto it = FlstDataSets.begin(); it != FlstDataSets.end(); ++it) {
        if (it->get() == dataset) {
            // The pointer is moved out before the erase, which then removes an empty entry and
            // does not destroy the dataset. The erase invalidates the iterator, so the loop must
            // end here.
            std::unique_ptr<TbxDataset> out = std::move(*it);
            FlstDataSets.erase(it);
            return out;
        }
    }
    return nullptr;
}

void TbxListaDataSets::Put(std::unique_ptr<TbxDataset> dataset)
{
    FlstDataSets.push_back(std::move(dataset));
}

void TbxListaDataSets::ClearDataSets()
{
    // Removes from the back, so the datasets are destroyed in the reverse of their list order.
    while (!FlstDataSets.empty())
        FlstDataSets.pop_back();
}

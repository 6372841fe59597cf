/*
 * Keeps records in numbered slots and gives fields, subclasses and attached sources access to
 * them. Open runs InternalOpen, which builds the fields and the column map and may append rows,
 * and then FinishOpen, which prepares index, filter, calculated values, view and cursor. Rows
 * therefore need CreateStore or CreateStoreFromColumns before AppendStoreRow. Field reads and
 * writes pass through GetFieldValue and SetFieldValue, where m_state decides which buffer is used.
 * Changes are announced through DataEvent, which holds them back while controls are disabled.
 */
#include "platform/data/DataSet.h"

#include "platform/data/DataSource.h"
#include "platform/data/FilterExpression.h"
#include "platform/values/Exception.h"

#include <algorithm>
#include <mutex>

namespace {

// Runs a callback unless it is empty.
void Fire(const TDataSet::TDataSetNotifyEvent& event, TDataSet& ds)
{
    if (event)
        event(ds);
}

// Datasets that have an owner, in the order they got it.
struct OwnedDataSets
{
    std::mutex lock;
    std::vector<TDataSet*> list;
};

OwnedDataSets& owned()
{
    // Never destroyed: datasets of objects that outlive static destruction still leave it.
    static OwnedDataSets* registry = new OwnedDataSets;
    return *registry;
}

}  // namespace

TDataSet::TDataSet() : m_fields(*this) {}

TDataSet::~TDataSet()
{
    // Leaving the registry comes first, because FindOwned reads through the listed pointers.
    SetOwner(nullptr);
    for (TDataSource* s : m_sources)
        s->DataSetDestroyed();
    m_sources.clear();
}

void TDataSet::SetOwner(QObject* owner)
{
    // A dataset that is not listed cannot be reached by FindOwned, so its owner is cleared without
    // the lock.
    if (!owner && !m_registered) {
        m_owner = nullptr;
        return;
    }
    OwnedDataSets& r = owned();
    std::lock_guard guard(r.lock);
    m_owner = owner;
    if (owner && !m_registered)
        r.list.push_back(this);
    else if (!owner && m_registered)
        r.list.erase(std::remove(r.list.begin(), r.list.end(), this), r.list.end());
    m_registered = owner != nullptr;
}

TDataSet* TDataSet::FindOwned(const QObject* owner, const QString& name)
{
    // The owner is held in a QPointer, which turns null when the object is destroyed. Without this
    // test a null argument would match listed datasets whose owner is gone.
    if (!owner)
        return nullptr;
    OwnedDataSets& r = owned();
    std::lock_guard guard(r.lock);
    // The list keeps the order in which datasets were registered, so among equal names the
    // earliest one is answered.
    for (TDataSet* ds : r.list)
        if (ds->m_owner == owner && ds->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

void TDataSet::RaiseError(const QString& message) const
{
    throw EDatabaseError(message);
}

QStringList TDataSet::FieldNames() const
{
    QStringList out;
    for (const auto& f : m_fields)
        out << f->FieldName();
    return out;
}

TField& TDataSet::AddField(TFieldType dataType, const QString& name, int size,
                           const QString& displayLabel, TFieldKind kind)
{
    CheckInactive();
    if (m_defaultFields) {
        m_fields.Clear();
        m_defaultFields = false;
    }
    if (name.trimmed().isEmpty())
        RaiseError(QStringLiteral("Field name missing"));
    if (m_fields.FindField(name))
        RaiseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    auto field = std::make_unique<TField>(*this, name, dataType, size, kind);
    if (!displayLabel.isEmpty())
        field->SetDisplayLabel(displayLabel);
    return m_fields.Add(std::move(field));
}

void TDataSet::RemoveField(TField& field)
{
    CheckInactive();
    m_fields.Remove(&field);
}

void TDataSet::ClearFields()
{
    CheckInactive();
    m_fields.Clear();
    m_defaultFields = false;
}

void TDataSet::CheckActive() const
{
    if (!Active())
        RaiseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckInactive() const
{
    // The column map and the stored rows address values by field index, so the field list must not
    // change while the dataset is open. The opening state counts as active too.
    if (Active())
        RaiseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

// Opening and closing

void TDataSet::Open()
{
    if (Active())
        return;
    // BeforeOpen runs while the dataset is still inactive, so a handler may still add fields. An
    // exception from it leaves the dataset closed.
    Fire(BeforeOpen, *this);
    m_rows.Clear();
    m_natural.clear();
    m_curSlot = -1;
    m_bof = m_eof = true;
    m_modified = false;
    try {
        // Active is already true in this state, so a nested Open returns at once, and field reads
        // answer null until FinishOpen switches to browsing.
        m_state = dsOpening;
        InternalOpen();
        FinishOpen();
    } catch (...) {
        // Brings the dataset back to closed without the close events or InternalClose. Fields made
        // from definitions or columns are removed, so that they do not pass for persistent ones at
        // the next open.
        m_state = dsInactive;
        m_rows.Clear();
        m_natural.clear();
        m_view.clear();
        m_viewPosOf.clear();
        m_curSlot = -1;
        if (m_defaultFields) {
            m_fields.Clear();
            m_defaultFields = false;
        }
        throw;
    }
    // Notifications are sent outside the try block: an exception from a handler reaches the caller
    // but leaves the dataset open.
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterOpen, *this);
    if (!IsEmpty())
        Fire(AfterScroll, *this);
}

void TDataSet::InternalOpen()
{
    CreateStore();
}

void TDataSet::FinishOpen()
{
    m_state = dsBrowse;
    // Index and filter names are resolved again at each open, because the fields may have just
    // been rebuilt.
    m_indexFields = m_indexFieldNames.isEmpty() ? std::vector<int>{} : ResolveFields(m_indexFieldNames);
    if (m_filter && m_filtered)
        m_filter->Bind(*this);
    // Must precede the view, so that the rows already hold their calculated values when it is
    // built.
    CalcAllRows();
    m_viewDirty = true;
    EnsureView();
    if (!m_view.empty()) {
        // The first record is the first one of the view, not the first inserted: if the index puts
        // slot 2 in front, the cursor starts on slot 2.
        m_curSlot = m_view.front();
        m_bof = true;
        m_eof = false;
    } else {
        m_curSlot = -1;
        m_bof = m_eof = true;
    }
}

void TDataSet::Close()
{
    if (!Active())
        return;
    Fire(BeforeClose, *this);
    // From here field reads answer null, so InternalClose does not see record values through the
    // fields. An edit still pending after BeforeClose is dropped, not posted.
    m_state = dsInactive;
    InternalClose();
    m_rows.Clear();
    m_natural.clear();
    m_view.clear();
    m_viewPosOf.clear();
    m_viewDirty = true;
    m_curSlot = -1;
    m_editSlot = -1;
    m_editRow.clear();
    m_bof = m_eof = true;
    m_modified = false;
    // Persistent fields survive the close. The field definitions stay as well, so CreateStore can
    // build the same structure again.
    if (m_defaultFields) {
        m_fields.Clear();
        m_defaultFields = false;
    }
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterClose, *this);
}

void TDataSet::CreateStore()
{
    // Persistent fields take precedence over the definitions. Definitions only create fields when
    // there are none, and are filled from the persistent data fields when they are empty.
    const bool persistent = m_fields.Count() > 0 && !m_defaultFields;
    if (!persistent) {
        m_fields.Clear();
        if (m_fieldDefs.IsEmpty())
            RaiseError(QStringLiteral("No fields defined. Cannot create dataset"));
        for (const TFieldDef& def : m_fieldDefs) {
            auto f = std::make_unique<TField>(*this, def.Name, def.DataType, def.Size);
            f->SetRequired(def.Required);
            m_fields.Add(std::move(f));
        }
        m_defaultFields = true;
    } else if (m_fieldDefs.IsEmpty()) {
        for (const auto& f : m_fields)
            if (f->FieldKind() == TFieldKind::fkData)
                m_fieldDefs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
    m_rows.Clear();
    m_natural.clear();
    m_columnMap.clear();
    // Calculated and look-up fields receive no column: with data, calculated and data fields in
    // that order the map is {0, 2}, so the second loaded value goes to field 2.
    for (const auto& f : m_fields)
        if (f->FieldKind() == TFieldKind::fkData)
            m_columnMap.push_back(f->Index());
}

void TDataSet::CreateStoreFromColumns(const std::vector<Column>& columns)
{
    m_fieldDefs.Clear();
    std::vector<Column> named = columns;
    for (Column& c : named) {
        // A repeated column name (a join) gets a suffix, as NOM_1.
        if (m_fieldDefs.IndexOf(c.name) >= 0) {
            // The search goes on until a free name is found: three columns called NOM become NOM,
            // NOM_1 and NOM_2.
            int k = 1;
            while (m_fieldDefs.IndexOf(c.name + QStringLiteral("_%1").arg(k)) >= 0)
                ++k;
            c.name += QStringLiteral("_%1").arg(k);
        }
        m_fieldDefs.Add(c.name, c.type, c.size, c.required);
    }
    const bool persistent = m_fields.Count() > 0 && !m_defaultFields;
    // Columns without a persistent field keep -1 and are skipped when rows are appended. Columns
    // ID, NAME, CITY with persistent fields CITY, ID give {1, -1, 0}.
    m_columnMap.assign(columns.size(), -1);
    if (persistent) {
        for (const auto& f : m_fields) {
            if (f->FieldKind() != TFieldKind::fkData)
                continue;
            const int col = m_fieldDefs.IndexOf(f->FieldName());
            if (col < 0)
                RaiseError(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
            m_columnMap[size_t(col)] = f->Index();
        }
    } else {
        m_fields.Clear();
        for (const Column& c : named) {
            auto f = std::make_unique<TField>(*this, c.name, c.type, c.size);
            f->SetRequired(c.required);
            m_fields.Add(std::move(f));
        }
        m_defaultFields = true;
        for (size_t i = 0; i < columns.size(); ++i)
            m_columnMap[i] = int(i);
    }
    m_rows.Clear();
    m_natural.clear();
}

void TDataSet::AppendStoreRow(const QList<Variant>& values)
{
    // The row starts all null, so calculated fields and values missing at the end stay null;
    // values beyond the mapped columns are ignored.
    std::vector<Variant> unpacked(size_t(m_fields.Count()), Variant::Null());
    const qsizetype n = std::min<qsizetype>(values.size(), qsizetype(m_columnMap.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const int fi = m_columnMap[size_t(i)];
        if (fi >= 0)
            unpacked[size_t(fi)] = m_fields[fi].Coerce(values[i]);
    }
    // Append answers the slot of the new record, and m_natural records its place in insertion
    // order.
    m_natural.push_back(int(m_rows.Append(unpacked)));
    m_viewDirty = true;
}

std::vector<TDataSet::Column> TDataSet::StoreColumns() const
{
    std::vector<Column> out;
    for (const auto& f : m_fields) {
        if (f->FieldKind() != TFieldKind::fkData)
            continue;
        Column c;
        c.name = f->FieldName();
        c.type = f->DataType();
        c.size = f->Size();
        c.required = f->Required();
        out.push_back(c);
    }
    return out;
}

int TDataSet::StoreRowCount() const
{
    return int(m_natural.size());
}

QList<Variant> TDataSet::StoreRow(int naturalIndex) const
{
    QList<Variant> out;
    // The index counts live rows, not slots: with m_natural {0, 2}, index 1 reads slot 2. Values
    // being edited are in m_editRow and do not appear here.
    const TRecordView row = m_rows[size_t(m_natural[size_t(naturalIndex)])];
    for (const auto& f : m_fields)
        if (f->FieldKind() == TFieldKind::fkData)
            out << row.Value(f->Index());
    return out;
}

// Field values

Variant TDataSet::GetFieldValue(const TField& field) const
{
    const int i = field.Index();
    if (i < 0)
        return Variant::Null();
    const std::vector<Variant>* unpacked = nullptr;
    // While calculating, the fields show the row under calculation and not the one at the cursor,
    // which lets an OnCalcFields handler read them as usual.
    switch (m_state) {
    case dsCalcFields:
        if (m_calcSlot < 0)
            return Variant::Null();
        unpacked = &m_calcRow;
        break;
    case dsEdit:
    case dsInsert:
        unpacked = &m_editRow;
        break;
    case dsInactive:
    case dsOpening:
        return Variant::Null();
    default:
        return m_curSlot >= 0 ? m_rows[size_t(m_curSlot)].Value(i) : Variant::Null();
    }
    // A buffer shorter than the field list reads as null; SetFieldValue enlarges it on the first
    // write that needs it.
    return size_t(i) < unpacked->size() ? (*unpacked)[size_t(i)] : Variant::Null();
}

void TDataSet::CheckEditable(TField& field) const
{
    const bool calcKind = field.FieldKind() != TFieldKind::fkData;
    // During calculation only calculated and look-up fields accept values, so a handler cannot
    // alter the data it computes from.
    if (m_state == dsCalcFields) {
        if (!calcKind)
            RaiseError(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        RaiseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field.ReadOnly())
        RaiseError(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
}

void TDataSet::SetFieldValue(TField& field, const Variant& value)
{
    CheckEditable(field);
    // Conversion comes before the buffer is touched, so a value that cannot be converted leaves
    // the old one in place.
    const Variant stored = field.Coerce(value);
    std::vector<Variant>& row = m_state == dsCalcFields ? m_calcRow : m_editRow;
    const int i = field.Index();
    if (size_t(i) >= row.size())
        row.resize(size_t(m_fields.Count()), Variant::Null());
    row[size_t(i)] = stored;
    // Calculated values are not user changes: they neither mark the record as modified nor raise
    // events.
    if (m_state == dsCalcFields)
        return;
    m_modified = true;
    // The value is already stored, so the handler reads the new one and may set other fields.
    if (field.OnChange)
        field.OnChange(field);
    DataEvent(TDataEvent::deFieldChange, &field);
}

// Calculated and look-up fields

bool TDataSet::HasCalcFields() const
{
    for (const auto& f : m_fields)
        if (f->FieldKind() != TFieldKind::fkData)
            return true;
    return false;
}

void TDataSet::CalcRow(int slot)
{
    // Row, state and slot are saved and restored on both ways out, so a calculation can run in the
    // middle of another state or of another calculation.
    std::vector<Variant> savedRow = std::move(m_calcRow);
    m_calcRow = m_rows[size_t(slot)].Unpack();
    m_calcRow.resize(size_t(m_fields.Count()), Variant::Null());
    const TDataSetState saved = m_state;
    const int savedCalc = m_calcSlot;
    m_state = dsCalcFields;
    m_calcSlot = slot;
    try {
        for (const auto& f : m_fields) {
            if (f->FieldKind() == TFieldKind::fkData)
                continue;
            // Each calculated field restarts from null, so one that the handler does not set ends
            // up null instead of keeping its earlier value. The same goes for a look-up whose
            // dataset is missing or closed.
            Variant v = Variant::Null();
            if (f->FieldKind() == TFieldKind::fkLookup && f->LookupDataSet()
                && f->LookupDataSet()->Active()) {
                const QStringList keys = SplitFieldNames(f->KeyFields());
                QList<Variant> keyValues;
                for (const QString& k : keys)
                    keyValues << m_calcRow[size_t(FieldByName(k).Index())];
                // A single key is passed as a plain value and several as an array, so "A;B" gives
                // an array of two.
                const Variant key = keyValues.size() == 1 ? keyValues.front() : VarArrayOf(keyValues);
                const Variant found = f->LookupDataSet()->Lookup(f->LookupKeyFields(), key,
                                                                 f->LookupResultField());
                v = f->Coerce(found);
            }
            m_calcRow[size_t(f->Index())] = v;
        }
        // Runs after the loop, so the handler can use the looked-up values.
        Fire(OnCalcFields, *this);
    } catch (...) {
        m_state = saved;
        m_calcSlot = savedCalc;
        m_calcRow = std::move(savedRow);
        throw;
    }
    // The record is written only once everything has succeeded; an exception leaves the stored row
    // as it was.
    m_rows.Set(size_t(slot), m_calcRow);
    m_state = saved;
    m_calcSlot = savedCalc;
    m_calcRow = std::move(savedRow);
}

void TDataSet::CalcAllRows()
{
    if (!HasCalcFields())
        return;
    for (size_t i = 0; i < m_natural.size(); ++i)
        CalcRow(m_natural[i]);
}

// Controls

void TDataSet::DisableControls()
{
    // Calls nest: notifications resume when EnableControls has been called as many times as
    // DisableControls.
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    // An extra call is ignored, so the count never goes below zero.
    if (m_disableCount == 0)
        return;
    // Whatever was held back is announced as one change of the whole content: two disables, ten
    // field changes and two enables give a single event, at the second enable.
    if (--m_disableCount == 0 && m_pendingChange) {
        m_pendingChange = false;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::DataEvent(TDataEvent event, TField* field)
{
    if (m_disableCount > 0) {
        m_pendingChange = true;
        return;
    }
    // Works on a copy because a source may register or unregister while being notified, which
    // would invalidate the iteration over m_sources.
    const std::vector<TDataSource*> sources = m_sources;
    for (TDataSource* s : sources)
        s->Notify(event, field);
}

void TDataSet::RegisterSource(TDataSource* source)
{
    // A source is listed once however often it registers, so it gets each event once and a single
    // removal is enough.
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void TDataSet::UnregisterSource(TDataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}


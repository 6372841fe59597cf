#include "platform/data/DataSet.h"

#include "platform/Exception.h"
#include "platform/data/DataSource.h"
#include "platform/data/FilterExpression.h"

#include <algorithm>
#include <string_view>

namespace {

// Runs a callback unless it is empty.
void Fire(const TDataSet::TDataSetNotifyEvent& event, TDataSet& ds)
{
    if (event)
        event(ds);
}

// Code-unit order, as QString::compare without case folding, but inlined.
int CompareUnits(const QString& a, const QString& b)
{
    const std::u16string_view x(reinterpret_cast<const char16_t*>(a.utf16()), size_t(a.size()));
    const std::u16string_view y(reinterpret_cast<const char16_t*>(b.utf16()), size_t(b.size()));
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

TDataSet::TDataSet() : m_fields(*this) {}

TDataSet::~TDataSet()
{
    for (TDataSource* s : m_sources)
        s->DataSetDestroyed();
    m_sources.clear();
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
    if (Active())
        RaiseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

// Opening and closing

void TDataSet::Open()
{
    if (Active())
        return;
    Fire(BeforeOpen, *this);
    m_rows.clear();
    m_natural.clear();
    m_curSlot = -1;
    m_bof = m_eof = true;
    m_modified = false;
    try {
        m_state = dsOpening;
        InternalOpen();
        FinishOpen();
    } catch (...) {
        m_state = dsInactive;
        m_rows.clear();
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
    m_indexFields = m_indexFieldNames.isEmpty() ? std::vector<int>{} : ResolveFields(m_indexFieldNames);
    if (m_filter && m_filtered)
        m_filter->Bind(*this);
    CalcAllRows();
    m_viewDirty = true;
    EnsureView();
    if (!m_view.empty()) {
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
    m_state = dsInactive;
    InternalClose();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_natural.clear();
    m_view.clear();
    m_viewPosOf.clear();
    m_viewDirty = true;
    m_curSlot = -1;
    m_editSlot = -1;
    m_editRow = Row{};
    m_bof = m_eof = true;
    m_modified = false;
    if (m_defaultFields) {
        m_fields.Clear();
        m_defaultFields = false;
    }
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterClose, *this);
}

void TDataSet::CreateStore()
{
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
    m_rows.clear();
    m_natural.clear();
    m_columnMap.clear();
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
            int k = 1;
            while (m_fieldDefs.IndexOf(c.name + QStringLiteral("_%1").arg(k)) >= 0)
                ++k;
            c.name += QStringLiteral("_%1").arg(k);
        }
        m_fieldDefs.Add(c.name, c.type, c.size, c.required);
    }
    const bool persistent = m_fields.Count() > 0 && !m_defaultFields;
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
    m_rows.clear();
    m_natural.clear();
}

void TDataSet::AppendStoreRow(const QList<Variant>& values)
{
    Row row;
    row.values.resize(size_t(m_fields.Count()), Variant::Null());
    const qsizetype n = std::min<qsizetype>(values.size(), qsizetype(m_columnMap.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const int fi = m_columnMap[size_t(i)];
        if (fi >= 0)
            row.values[size_t(fi)] = m_fields[fi].Coerce(values[i]);
    }
    m_natural.push_back(int(m_rows.size()));
    m_rows.push_back(std::move(row));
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
    const Row& row = m_rows[size_t(m_natural[size_t(naturalIndex)])];
    for (const auto& f : m_fields)
        if (f->FieldKind() == TFieldKind::fkData)
            out << row.values[size_t(f->Index())];
    return out;
}

// Field values

const TDataSet::Row* TDataSet::CurrentRowPtr() const
{
    switch (m_state) {
    case dsCalcFields:
        return m_calcSlot >= 0 ? &m_rows[size_t(m_calcSlot)] : nullptr;
    case dsEdit:
    case dsInsert:
        return &m_editRow;
    case dsInactive:
    case dsOpening:
        return nullptr;
    default:
        return m_curSlot >= 0 ? &m_rows[size_t(m_curSlot)] : nullptr;
    }
}

Variant TDataSet::GetFieldValue(const TField& field) const
{
    const Row* row = CurrentRowPtr();
    const int i = field.Index();
    if (!row || i < 0 || size_t(i) >= row->values.size())
        return Variant::Null();
    return row->values[size_t(i)];
}

void TDataSet::CheckEditable(TField& field) const
{
    const bool calcKind = field.FieldKind() != TFieldKind::fkData;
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
    const Variant stored = field.Coerce(value);
    Row* row = m_state == dsCalcFields ? &m_rows[size_t(m_calcSlot)] : &m_editRow;
    const int i = field.Index();
    if (size_t(i) >= row->values.size())
        row->values.resize(size_t(m_fields.Count()), Variant::Null());
    row->values[size_t(i)] = stored;
    if (m_state == dsCalcFields)
        return;
    m_modified = true;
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
    Row& row = m_rows[size_t(slot)];
    row.values.resize(size_t(m_fields.Count()), Variant::Null());
    const TDataSetState saved = m_state;
    const int savedCalc = m_calcSlot;
    m_state = dsCalcFields;
    m_calcSlot = slot;
    try {
        for (const auto& f : m_fields) {
            if (f->FieldKind() == TFieldKind::fkData)
                continue;
            Variant v = Variant::Null();
            if (f->FieldKind() == TFieldKind::fkLookup && f->LookupDataSet()
                && f->LookupDataSet()->Active()) {
                const QStringList keys = SplitFieldNames(f->KeyFields());
                QList<Variant> keyValues;
                for (const QString& k : keys)
                    keyValues << row.values[size_t(FieldByName(k).Index())];
                const Variant key = keyValues.size() == 1 ? keyValues.front() : VarArrayOf(keyValues);
                const Variant found = f->LookupDataSet()->Lookup(f->LookupKeyFields(), key,
                                                                 f->LookupResultField());
                v = f->Coerce(found);
            }
            m_rows[size_t(slot)].values[size_t(f->Index())] = v;
        }
        Fire(OnCalcFields, *this);
    } catch (...) {
        m_state = saved;
        m_calcSlot = savedCalc;
        throw;
    }
    m_state = saved;
    m_calcSlot = savedCalc;
}

void TDataSet::CalcAllRows()
{
    if (!HasCalcFields())
        return;
    for (size_t i = 0; i < m_natural.size(); ++i)
        CalcRow(m_natural[i]);
}

// The view: visible slots in index order

std::vector<int> TDataSet::ResolveFields(const QString& list) const
{
    std::vector<int> out;
    for (const QString& name : SplitFieldNames(list))
        out.push_back(FieldByName(name).Index());
    return out;
}

int TDataSet::CompareRows(int a, int b) const
{
    const Row& x = m_rows[size_t(a)];
    const Row& y = m_rows[size_t(b)];
    for (int fi : m_indexFields) {
        const int c = CompareFieldValues(x.values[size_t(fi)], y.values[size_t(fi)],
                                         m_fields[fi].DataType());
        if (c != 0)
            return c;
    }
    return 0;
}

void TDataSet::SortSlots(std::vector<int>& order) const
{
    // Keys are taken out of the variants once, then the positions are sorted on them.
    struct KeyColumn
    {
        enum { Text, Integer, Real, Other } kind;
        std::vector<QString> text;
        std::vector<int64_t> integer;
        std::vector<double> real;
        std::vector<char> null;
        int field;
    };
    const size_t n = order.size();
    std::vector<KeyColumn> keys;
    for (int fi : m_indexFields) {
        KeyColumn k;
        k.field = fi;
        const TFieldType type = m_fields[fi].DataType();
        switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo:
            k.kind = KeyColumn::Text;
            break;
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
        case TFieldType::ftWord:
        case TFieldType::ftBoolean:
            k.kind = KeyColumn::Integer;
            break;
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            k.kind = KeyColumn::Integer;
            break;
        case TFieldType::ftFloat:
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
            k.kind = KeyColumn::Real;
            break;
        default:
            k.kind = KeyColumn::Other;
        }
        k.null.resize(n);
        if (k.kind == KeyColumn::Text)
            k.text.resize(n);
        else if (k.kind == KeyColumn::Integer)
            k.integer.resize(n);
        else if (k.kind == KeyColumn::Real)
            k.real.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Variant& v = m_rows[size_t(order[i])].values[size_t(fi)];
            k.null[i] = v.IsEmptyOrNull();
            if (k.null[i])
                continue;
            if (k.kind == KeyColumn::Text)
                k.text[i] = v.toString();
            else if (k.kind == KeyColumn::Integer)
                k.integer[i] = (type == TFieldType::ftCurrency || type == TFieldType::ftBCD)
                    ? v.toCurrency().scaled : (type == TFieldType::ftBoolean ? int64_t(v.toBool()) : v.toInt64());
            else if (k.kind == KeyColumn::Real)
                k.real[i] = v.toDouble();
        }
        keys.push_back(std::move(k));
    }
    std::vector<int> pos(n);
    for (size_t i = 0; i < n; ++i)
        pos[i] = int(i);
    std::stable_sort(pos.begin(), pos.end(), [&](int a, int b) {
        for (const KeyColumn& k : keys) {
            const bool na = k.null[size_t(a)], nb = k.null[size_t(b)];
            if (na || nb) {
                if (na != nb)
                    return na;
                continue;
            }
            int c = 0;
            switch (k.kind) {
            case KeyColumn::Text:
                c = CompareUnits(k.text[size_t(a)], k.text[size_t(b)]);
                break;
            case KeyColumn::Integer:
                c = k.integer[size_t(a)] < k.integer[size_t(b)] ? -1 : (k.integer[size_t(a)] > k.integer[size_t(b)] ? 1 : 0);
                break;
            case KeyColumn::Real:
                c = k.real[size_t(a)] < k.real[size_t(b)] ? -1 : (k.real[size_t(a)] > k.real[size_t(b)] ? 1 : 0);
                break;
            case KeyColumn::Other:
                c = CompareFieldValues(m_rows[size_t(order[size_t(a)])].values[size_t(k.field)],
                                       m_rows[size_t(order[size_t(b)])].values[size_t(k.field)],
                                       m_fields[k.field].DataType());
                break;
            }
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = order[size_t(pos[i])];
    order = std::move(sorted);
}

bool TDataSet::RowPasses(int slot) const
{
    if (!m_filtered || !m_filter)
        return true;
    return m_filter->Matches(m_rows[size_t(slot)].values);
}

void TDataSet::RebuildView() const
{
    std::vector<int> order;
    order.reserve(m_natural.size());
    const bool filtering = m_filtered && m_filter;
    for (int slot : m_natural)
        if (!filtering || m_filter->Matches(m_rows[size_t(slot)].values))
            order.push_back(slot);
    if (!m_indexFields.empty())
        SortSlots(order);
    m_view = std::move(order);
    m_viewPosOf.assign(m_rows.size(), -1);
    for (size_t i = 0; i < m_view.size(); ++i)
        m_viewPosOf[size_t(m_view[i])] = int(i);
    m_viewDirty = false;
}

void TDataSet::EnsureView() const
{
    if (m_viewDirty)
        RebuildView();
}

void TDataSet::InvalidateView()
{
    m_viewDirty = true;
}

int TDataSet::FindInView(int slot) const
{
    EnsureView();
    if (slot < 0 || size_t(slot) >= m_viewPosOf.size())
        return -1;
    return m_viewPosOf[size_t(slot)];
}

// Navigation

void TDataSet::DoBeforeScroll()
{
    Fire(BeforeScroll, *this);
}

void TDataSet::DoAfterScroll()
{
    DataEvent(TDataEvent::deDataSetScroll);
    Fire(AfterScroll, *this);
}

void TDataSet::MoveTo(int viewPos, bool fireScroll)
{
    EnsureView();
    if (fireScroll)
        DoBeforeScroll();
    if (viewPos >= 0 && size_t(viewPos) < m_view.size()) {
        m_curSlot = m_view[size_t(viewPos)];
        m_bof = m_eof = false;
    }
    if (fireScroll)
        DoAfterScroll();
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeScroll();
    EnsureView();
    if (m_view.empty()) {
        m_curSlot = -1;
        m_bof = m_eof = true;
    } else {
        m_curSlot = m_view.front();
        m_bof = true;
        m_eof = false;
    }
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeScroll();
    EnsureView();
    if (m_view.empty()) {
        m_curSlot = -1;
        m_bof = m_eof = true;
    } else {
        m_curSlot = m_view.back();
        m_bof = false;
        m_eof = true;
    }
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    if (distance == 0)
        return 0;
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    DoBeforeScroll();
    EnsureView();
    int moved = 0;
    const int n = int(m_view.size());
    int pos = FindInView(m_curSlot);
    if (n == 0 || pos < 0) {
        m_curSlot = n == 0 ? -1 : m_view.front();
        m_bof = true;
        m_eof = n == 0;
    } else {
        m_bof = m_eof = false;
        int target = pos + distance;
        if (target >= n) {
            target = n - 1;
            m_eof = true;
        } else if (target < 0) {
            target = 0;
            m_bof = true;
        }
        moved = target - pos;
        m_curSlot = m_view[size_t(target)];
    }
    DoAfterScroll();
    return moved;
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

int TDataSet::RecNo() const
{
    if (!Active())
        return -1;
    if (m_state == dsInsert)
        return -1;
    const int pos = FindInView(m_curSlot);
    return pos < 0 ? -1 : pos + 1;
}

void TDataSet::SetRecNo(int value)
{
    CheckActive();
    CheckBrowseMode();
    EnsureView();
    if (value < 1 || size_t(value) > m_view.size())
        return;
    MoveTo(value - 1, true);
}

int TDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    EnsureView();
    return int(m_view.size());
}

TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || m_curSlot < 0)
        return TBookmark{};
    return TBookmark{m_curSlot};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (!Active() || bookmark.IsNull() || size_t(bookmark.slot) >= m_rows.size())
        return false;
    if (!m_rows[size_t(bookmark.slot)].live)
        return false;
    return FindInView(int(bookmark.slot)) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckActive();
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        RaiseError(QStringLiteral("Record not found"));
    MoveTo(FindInView(int(bookmark.slot)), true);
}

// Editing

void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    DataEvent(TDataEvent::deUpdateState);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeInsert, *this);
    DoBeforeScroll();
    m_editRow = Row{};
    m_editRow.values.assign(size_t(m_fields.Count()), Variant::Null());
    m_editSlot = -1;
    m_insertBefore = -1;
    m_modified = false;
    SetState(dsInsert);
    m_bof = false;
    m_eof = true;
    Fire(OnNewRecord, *this);
    m_modified = false;  // defaults alone do not make the record worth posting
    Fire(AfterInsert, *this);
    DoAfterScroll();
}

void TDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeInsert, *this);
    DoBeforeScroll();
    m_editRow = Row{};
    m_editRow.values.assign(size_t(m_fields.Count()), Variant::Null());
    m_editSlot = -1;
    m_insertBefore = m_curSlot;
    m_modified = false;
    SetState(dsInsert);
    m_bof = m_eof = false;
    Fire(OnNewRecord, *this);
    m_modified = false;  // defaults alone do not make the record worth posting
    Fire(AfterInsert, *this);
    DoAfterScroll();
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (IsEmpty() || m_curSlot < 0) {
        Insert();
        return;
    }
    Fire(BeforeEdit, *this);
    m_editRow = m_rows[size_t(m_curSlot)];
    m_editSlot = m_curSlot;
    m_modified = false;
    SetState(dsEdit);
    Fire(AfterEdit, *this);
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert) {
        if (m_state == dsBrowse)
            return;
        RaiseError(QStringLiteral("Dataset not in edit or insert mode"));
    }
    Fire(BeforePost, *this);
    for (const auto& f : m_fields) {
        if (f->FieldKind() == TFieldKind::fkData && f->Required()
            && m_editRow.values[size_t(f->Index())].IsEmptyOrNull())
            RaiseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
    }
    int slot = m_editSlot;
    const bool inserting = m_state == dsInsert;
    if (inserting) {
        slot = int(m_rows.size());
        m_rows.push_back(std::move(m_editRow));
        bool appended = true;
        if (m_insertBefore >= 0) {
            auto it = std::find(m_natural.begin(), m_natural.end(), m_insertBefore);
            if (it != m_natural.end()) {
                m_natural.insert(it, slot);
                appended = false;
            } else {
                m_natural.push_back(slot);
            }
        } else {
            m_natural.push_back(slot);
        }
        // Appending at the end of an unsorted, unfiltered view keeps the view valid.
        if (appended && !m_viewDirty && m_indexFields.empty() && !(m_filtered && m_filter)) {
            m_view.push_back(slot);
            m_viewPosOf.resize(m_rows.size(), -1);
            m_viewPosOf[size_t(slot)] = int(m_view.size()) - 1;
        } else {
            m_viewDirty = true;
        }
    } else {
        m_rows[size_t(slot)] = std::move(m_editRow);
        if (!m_indexFields.empty() || (m_filtered && m_filter))
            m_viewDirty = true;
    }
    m_editRow = Row{};
    m_editSlot = -1;
    m_insertBefore = -1;
    m_state = dsBrowse;
    m_modified = false;
    if (HasCalcFields())
        CalcRow(slot);
    m_curSlot = slot;
    if (!RowPasses(slot)) {
        // The posted record is not visible under the filter.
        EnsureView();
        m_curSlot = m_view.empty() ? -1 : m_view.front();
        m_bof = m_eof = m_view.empty();
    } else {
        // The view (re)builds when it is next needed, so bulk appends stay linear.
        m_bof = m_eof = false;
    }
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(inserting ? TDataEvent::deDataSetChange : TDataEvent::deRecordChange);
    Fire(AfterPost, *this);
}

void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    Fire(BeforeCancel, *this);
    const bool inserting = m_state == dsInsert;
    m_editRow = Row{};
    m_editSlot = -1;
    m_insertBefore = -1;
    m_modified = false;
    m_state = dsBrowse;
    if (inserting) {
        EnsureView();
        m_bof = m_view.empty();
        m_eof = m_view.empty();
        if (FindInView(m_curSlot) < 0)
            m_curSlot = m_view.empty() ? -1 : m_view.front();
    }
    DataEvent(TDataEvent::deUpdateState);
    DataEvent(TDataEvent::deRecordChange);
    Fire(AfterCancel, *this);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_state == dsEdit)
        Cancel();
    if (IsEmpty() || m_curSlot < 0)
        RaiseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    Fire(BeforeDelete, *this);
    DoBeforeScroll();
    const int slot = m_curSlot;
    const int pos = FindInView(slot);
    m_rows[size_t(slot)].live = false;
    m_rows[size_t(slot)].values.clear();
    m_rows[size_t(slot)].values.shrink_to_fit();
    auto it = std::find(m_natural.begin(), m_natural.end(), slot);
    if (it != m_natural.end())
        m_natural.erase(it);
    if (pos >= 0) {
        m_view.erase(m_view.begin() + pos);
        m_viewPosOf[size_t(slot)] = -1;
        for (size_t i = size_t(pos); i < m_view.size(); ++i)
            m_viewPosOf[size_t(m_view[i])] = int(i);
    }
    if (m_view.empty()) {
        m_curSlot = -1;
        m_bof = m_eof = true;
    } else if (size_t(pos) < m_view.size()) {
        m_curSlot = m_view[size_t(pos)];
        m_bof = m_eof = false;
    } else {
        m_curSlot = m_view.back();
        m_bof = false;
        m_eof = true;
    }
    DataEvent(TDataEvent::deDataSetChange);
    Fire(AfterDelete, *this);
    Fire(AfterScroll, *this);
}

void TDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    m_rows.clear();
    m_natural.clear();
    m_viewDirty = true;
    EnsureView();
    m_curSlot = -1;
    m_bof = m_eof = true;
    DataEvent(TDataEvent::deDataSetChange);
}

// Controls

void TDataSet::DisableControls()
{
    ++m_disableCount;
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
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
    const std::vector<TDataSource*> sources = m_sources;
    for (TDataSource* s : sources)
        s->Notify(event, field);
}

void TDataSet::RegisterSource(TDataSource* source)
{
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void TDataSet::UnregisterSource(TDataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

// Index and filter

void TDataSet::SetIndexFieldNames(const QString& value)
{
    if (!Active()) {
        m_indexFieldNames = value;
        return;
    }
    CheckBrowseMode();
    const std::vector<int> fields = value.trimmed().isEmpty() ? std::vector<int>{} : ResolveFields(value);
    m_indexFieldNames = value;
    m_indexFields = fields;
    m_viewDirty = true;
    EnsureView();
    if (FindInView(m_curSlot) < 0)
        m_curSlot = m_view.empty() ? -1 : m_view.front();
    m_bof = m_eof = m_view.empty();
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::SetFilter(const QString& value)
{
    std::unique_ptr<FilterExpression> compiled;
    if (!value.trimmed().isEmpty()) {
        compiled = std::make_unique<FilterExpression>(value);
        if (Active() && m_filtered)
            compiled->Bind(*this);
    }
    m_filterText = value;
    m_filter = std::move(compiled);
    if (Active() && m_filtered) {
        CheckBrowseMode();
        m_viewDirty = true;
        First();
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::SetFiltered(bool value)
{
    if (m_filtered == value)
        return;
    if (Active()) {
        CheckBrowseMode();
        if (value && m_filter)
            m_filter->Bind(*this);
    }
    m_filtered = value;
    if (Active()) {
        m_viewDirty = true;
        First();
        DataEvent(TDataEvent::deDataSetChange);
    }
}

// Search

bool TDataSet::MatchRow(int slot, const std::vector<int>& fields, const std::vector<Variant>& keys,
                        TLocateOptions options) const
{
    const Row& row = m_rows[size_t(slot)];
    const bool ci = options.Contains(loCaseInsensitive);
    const bool partial = options.Contains(loPartialKey);
    for (size_t i = 0; i < fields.size(); ++i) {
        const Variant& v = row.values[size_t(fields[i])];
        const Variant& k = keys[i];
        if (k.IsEmptyOrNull()) {
            if (!v.IsEmptyOrNull())
                return false;
            continue;
        }
        if (v.IsEmptyOrNull())
            return false;
        const TField& f = m_fields[fields[i]];
        if (f.IsStringType()) {
            const QString s = v.toString();
            const QString t = k.toString();
            const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (partial ? !s.startsWith(t, cs) : s.compare(t, cs) != 0)
                return false;
        } else if (CompareFieldValues(v, k, f.DataType()) != 0) {
            return false;
        }
    }
    return true;
}

bool TDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const std::vector<int> fields = ResolveFields(keyFields);
    if (fields.empty())
        RaiseError(QStringLiteral("Field name missing"));
    std::vector<Variant> keys;
    if (fields.size() == 1) {
        keys.push_back(keyValues.IsArray() && keyValues.BaseType() != varByte && keyValues.Count() == 1
                           ? keyValues.at(keyValues.LowBound())
                           : keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.Count() != int(fields.size()))
            RaiseError(QStringLiteral("Locate: se esperaban %1 valores para '%2'")
                           .arg(fields.size()).arg(keyFields));
        for (int i = 0; i < int(fields.size()); ++i)
            keys.push_back(keyValues.at(keyValues.LowBound() + i));
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        const TField& f = m_fields[fields[i]];
        if (!f.IsStringType())
            keys[i] = f.Coerce(keys[i]);
        else if (!keys[i].IsEmptyOrNull())
            keys[i] = Variant(keys[i].toString());
    }
    EnsureView();
    for (size_t pos = 0; pos < m_view.size(); ++pos) {
        if (MatchRow(m_view[pos], fields, keys, options)) {
            MoveTo(int(pos), true);
            return true;
        }
    }
    return false;
}

Variant TDataSet::Lookup(const QString& keyFields, const Variant& keyValues,
                         const QString& resultFields)
{
    CheckActive();
    const std::vector<int> fields = ResolveFields(keyFields);
    const std::vector<int> results = ResolveFields(resultFields);
    std::vector<Variant> keys;
    if (fields.size() == 1) {
        keys.push_back(keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.Count() != int(fields.size()))
            RaiseError(QStringLiteral("Lookup: se esperaban %1 valores para '%2'")
                           .arg(fields.size()).arg(keyFields));
        for (int i = 0; i < int(fields.size()); ++i)
            keys.push_back(keyValues.at(keyValues.LowBound() + i));
    }
    for (size_t i = 0; i < fields.size(); ++i)
        keys[i] = m_fields[fields[i]].Coerce(keys[i]);
    EnsureView();
    for (int slot : m_view) {
        if (!MatchRow(slot, fields, keys, {}))
            continue;
        const Row& row = m_rows[size_t(slot)];
        if (results.size() == 1)
            return row.values[size_t(results.front())];
        QList<Variant> out;
        for (int r : results)
            out << row.values[size_t(r)];
        return VarArrayOf(out);
    }
    return Variant::Null();
}

// Random access

Variant TDataSet::ValueAt(int row, const TField& field) const
{
    if (!Active())
        return Variant::Null();
    EnsureView();
    if (row < 0 || size_t(row) >= m_view.size())
        return Variant::Null();
    const int slot = m_view[size_t(row)];
    const Row& r = (m_state == dsEdit && slot == m_editSlot) ? m_editRow : m_rows[size_t(slot)];
    const int i = field.Index();
    if (i < 0 || size_t(i) >= r.values.size())
        return Variant::Null();
    return r.values[size_t(i)];
}

QString TDataSet::DisplayTextAt(int row, const TField& field) const
{
    return field.FormatValue(ValueAt(row, field), true);
}

int TDataSet::FieldSlot(const TField& field) const
{
    return field.Index();
}

void TDataSet::CompileFilter()
{
    if (m_filter && Active())
        m_filter->Bind(*this);
}

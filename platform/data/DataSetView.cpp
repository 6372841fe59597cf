/*
 * Keeps m_view, the list of visible slots in the order shown, and serves sorting, filtering,
 * searching and reads by row from it. Changes that affect order or visibility set m_viewDirty, and
 * EnsureView rebuilds on the next need, so a run of changes costs one rebuild. RebuildView filters
 * the slots of m_natural, sorts them when there are index fields and prepares the positions for
 * FindInView. Because this happens in const methods, a plain read may trigger a rebuild. Locate
 * tries a bisection over the sort order before it scans the view, and MatchRow confirms the result
 * either way.
 */
#include "platform/data/DataSet.h"

#include "platform/data/FilterExpression.h"
#include "platform/values/Exception.h"

#include <algorithm>
#include <string>
#include <string_view>

// The view: visible slots in index order

namespace {

// The characters of a value: in place when it is stored as text, else its text form in copy.
TTextRef TextOrCopy(const TRecordView& row, int field, QString& copy)
{
    TTextRef text;
    if (row.Text(field, text))
        return text;
    // The result points into this string, so the caller must keep copy alive and unchanged for as
    // long as it uses the reference.
    copy = row.Value(field).toString();
    text.data = copy.utf16();
    text.size = copy.size();
    text.latin1 = false;
    return text;
}

}  // namespace

// Keeps the order of the list, which gives the sort priority for an index and pairs fields with
// keys in a search.
std::vector<int> TDataSet::ResolveFields(const QString& list) const
{
    std::vector<int> out;
    for (const QString& name : SplitFieldNames(list))
        out.push_back(FieldByName(name).Index());
    return out;
}

// Sorts positions 0 to n-1 on the extracted keys, then applies the result to the slots. For slots
// 7, 3, 9 with integer keys 20, 10, 20 the positions become 1, 0, 2 and the slots 3, 7, 9. The
// sort is stable, so records with equal keys keep their natural order.
void TDataSet::SortSlots(std::vector<int>& order) const
{
    // Keys are taken out of the variants once, then the positions are sorted on them.
    struct KeyColumn
    {
        enum { Text, Integer, Real, Other } kind;
        std::u16string chars;         // text keys side by side, for locality
        // Offsets rather than pointers, because chars may reallocate while it grows.
        std::vector<std::pair<uint32_t, uint32_t>> text;  // offset, length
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
        // A currency key is its scaled integer, so the comparison needs no floating point.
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
        // Values of other types aren't extracted; the comparison reads them from the rows each
        // time.
        default:
            k.kind = KeyColumn::Other;
        }
        k.null.resize(n);
        if (k.kind == KeyColumn::Text)
            k.text.resize(n, {0, 0});
        else if (k.kind == KeyColumn::Integer)
            k.integer.resize(n);
        else if (k.kind == KeyColumn::Real)
            k.real.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const TRecordView row = m_rows[size_t(order[i])];
            // A null leaves the key entry at its default, which is never compared because the null
            // flags are tested first.
            k.null[i] = row.IsEmptyOrNull(fi);
            if (k.null[i])
                continue;
            TTextRef view;
            if (k.kind == KeyColumn::Text && row.Text(fi, view)) {
                // The offset is taken before the characters are added, so it marks their start.
                // With 5 characters stored, "Ana" is recorded as 5, 3.
                k.text[i] = {uint32_t(k.chars.size()), uint32_t(view.size)};
                view.AppendTo(k.chars);
                continue;
            }
            const Variant v = row.Value(fi);
            if (k.kind == KeyColumn::Text)
            {
                const QString t = v.toString();
                k.text[i] = {uint32_t(k.chars.size()), uint32_t(t.size())};
                k.chars.append(reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
            }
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
    // Returns whether a sorts before b. The first field that differs decides; when all are equal
    // it returns false both ways, as std::stable_sort requires.
    std::stable_sort(pos.begin(), pos.end(), [&](int a, int b) {
        for (const KeyColumn& k : keys) {
            const bool na = k.null[size_t(a)], nb = k.null[size_t(b)];
            // Nulls come first. Two nulls are equal on this field, so the next one decides.
            if (na || nb) {
                if (na != nb)
                    return na;
                continue;
            }
            int c = 0;
            switch (k.kind) {
            case KeyColumn::Text:
            {
                const auto [oa, la] = k.text[size_t(a)];
                const auto [ob, lb] = k.text[size_t(b)];
                // Compares by UTF-16 code unit, not by language rules, so "Z" comes before "a".
                // The bisection in LocateInIndex depends on this same order.
                const int r = std::u16string_view(k.chars).substr(oa, la).compare(
                    std::u16string_view(k.chars).substr(ob, lb));
                c = r < 0 ? -1 : (r > 0 ? 1 : 0);
            }
                break;
            case KeyColumn::Integer:
                c = k.integer[size_t(a)] < k.integer[size_t(b)] ? -1 : (k.integer[size_t(a)] > k.integer[size_t(b)] ? 1 : 0);
                break;
            case KeyColumn::Real:
                c = k.real[size_t(a)] < k.real[size_t(b)] ? -1 : (k.real[size_t(a)] > k.real[size_t(b)] ? 1 : 0);
                break;
            case KeyColumn::Other:
                c = CompareFieldValues(m_rows[size_t(order[size_t(a)])].Value(k.field),
                                       m_rows[size_t(order[size_t(b)])].Value(k.field),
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

// Tests a single row without touching the view, so Post can check a new record without forcing a
// rebuild.
bool TDataSet::RowPasses(int slot) const
{
    if (!m_filtered || !m_filter)
        return true;
    return m_filter->Matches(m_rows[size_t(slot)]);
}

// Works on a local list and clears the dirty flag last. If the filter or the sort throws, the old
// view stays and the next use tries again.
void TDataSet::RebuildView() const
{
    std::vector<int> order;
    order.reserve(m_natural.size());
    const bool filtering = m_filtered && m_filter;
    for (int slot : m_natural)
        if (!filtering || m_filter->Matches(m_rows[size_t(slot)]))
            order.push_back(slot);
    if (!m_indexFields.empty())
        SortSlots(order);
    m_view.Assign(std::move(order));
    IndexViewPositions();
    m_viewDirty = false;
}

// A view in slot order finds positions without a table.
void TDataSet::IndexViewPositions() const
{
    if (m_view.IsSequence()) {
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<int>().swap(m_viewPosOf);
        return;
    }
    // Indexed by slot, with -1 for hidden ones. View 4, 1 puts 0 at index 4, 1 at index 1 and -1
    // elsewhere.
    m_viewPosOf.assign(m_rows.size(), -1);
    for (size_t i = 0; i < m_view.size(); ++i)
        m_viewPosOf[size_t(m_view[i])] = int(i);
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

// Brings the view up to date first, then returns the position of a slot, or -1 when it isn't
// visible.
int TDataSet::FindInView(int slot) const
{
    EnsureView();
    if (m_view.IsSequence())
        return int(m_view.IndexOf(slot));
    // The slot may be -1, which stands for no current record.
    if (slot < 0 || size_t(slot) >= m_viewPosOf.size())
        return -1;
    return m_viewPosOf[size_t(slot)];
}

// Index and filter

void TDataSet::SetIndexFieldNames(const QString& value)
{
    // While the dataset is closed only the text is kept, and no name is resolved.
    if (!Active()) {
        m_indexFieldNames = value;
        return;
    }
    CheckBrowseMode();
    // The names are resolved before any member changes, so an unknown field raises an error and
    // leaves the old order in force.
    const std::vector<int> fields = value.trimmed().isEmpty() ? std::vector<int>{} : ResolveFields(value);
    m_indexFieldNames = value;
    m_indexFields = fields;
    m_viewDirty = true;
    EnsureView();
    // A new order keeps the same record current, though its position may change. Only a record
    // that isn't visible is replaced by the first one.
    if (FindInView(m_curSlot) < 0)
        m_curSlot = m_view.empty() ? -1 : m_view.front();
    m_bof = m_eof = m_view.empty();
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::SetFilter(const QString& value)
{
    // The expression is compiled and bound in a local pointer, so an error in it leaves the
    // previous filter and its text in place.
    std::unique_ptr<FilterExpression> compiled;
    if (!value.trimmed().isEmpty()) {
        compiled = std::make_unique<FilterExpression>(value);
        // Binding needs an open dataset. A filter set while filtering is off is bound later, when
        // SetFiltered turns it on.
        if (Active() && m_filtered)
            compiled->Bind(*this);
    }
    m_filterText = value;
    m_filter = std::move(compiled);
    if (Active() && m_filtered) {
        CheckBrowseMode();
        m_viewDirty = true;
        // Filter changes always return to the first visible record, unlike a change of index.
        // First also rebuilds the dirty view.
        First();
        DataEvent(TDataEvent::deDataSetChange);
    }
}

void TDataSet::SetFiltered(bool value)
{
    if (m_filtered == value)
        return;
    if (Active()) {
        // A pending edit is finished while the old setting still applies, and a failed Bind leaves
        // m_filtered unchanged.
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
    // keys[i] belongs to fields[i], so both lists must have the same length. The options affect
    // text fields only; others must compare equal.
    const TRecordView row = m_rows[size_t(slot)];
    const bool ci = options.Contains(loCaseInsensitive);
    const bool partial = options.Contains(loPartialKey);
    for (size_t i = 0; i < fields.size(); ++i) {
        const int fi = fields[i];
        const Variant& k = keys[i];
        const bool valueNull = row.IsEmptyOrNull(fi);
        // A null key matches only a null value, and a null value never matches a key that isn't
        // null.
        if (k.IsEmptyOrNull()) {
            if (!valueNull)
                return false;
            continue;
        }
        if (valueNull)
            return false;
        const TField& f = m_fields[fi];
        if (f.IsStringType()) {
            const QString t = k.toString();
            QString copy;
            const TTextRef view = TextOrCopy(row, fi, copy);
            if (!view.Matches(t, ci ? Qt::CaseInsensitive : Qt::CaseSensitive, partial))
                return false;
        } else if (CompareFieldValues(row.Value(fi), k, f.DataType()) != 0) {
            return false;
        }
    }
    return true;
}

// The result tells whether the bisection could be used, not whether a record matched. With true, a
// found of -1 is a final answer; with false, found is untouched and the caller has to scan.
bool TDataSet::LocateInIndex(const std::vector<int>& fields, const std::vector<Variant>& keys,
                             TLocateOptions options, int& found) const
{
    // The view is ordered by the index fields (nulls first, text by code unit); when it starts
    // with the located fields, matching rows are side by side and the first one is found by
    // bisection. Case-insensitive keys do not follow that order.
    if (options.Contains(loCaseInsensitive) || fields.size() > m_indexFields.size())
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] != m_indexFields[i])
            return false;
    const bool partial = options.Contains(loPartialKey);
    // A partial key on an earlier field would leave the later ones out of order.
    if (partial && fields.size() > 1)
        return false;
    // Orders a row against the keys; a partial text key compares only the row's prefix.
    auto compare = [&](int slot) {
        const TRecordView row = m_rows[size_t(slot)];
        for (size_t i = 0; i < fields.size(); ++i) {
            const int fi = fields[i];
            const TField& f = m_fields[fi];
            const bool rowNull = row.IsEmptyOrNull(fi);
            const bool keyNull = keys[i].IsEmptyOrNull();
            if (rowNull || keyNull) {
                // Nulls sort first here as in SortSlots. The two must agree, or the bisection
                // would discard the half that holds the match.
                if (rowNull != keyNull)
                    return rowNull ? -1 : 1;
                continue;
            }
            int c = 0;
            if (f.IsStringType()) {
                const QString key = keys[i].toString();
                QString copy;
                c = TextOrCopy(row, fi, copy).Compare(key, partial);
            } else {
                c = CompareFieldValues(row.Value(fi), keys[i], f.DataType());
            }
            if (c != 0)
                return c;
        }
        return 0;
    };
    // Finds the first row not below the keys. For 10, 20, 20, 30 and key 20, mid takes 2, 1 and 0,
    // and lo ends at 1, the first 20.
    size_t lo = 0;
    size_t hi = m_view.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (compare(m_view[mid]) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo may be past the end or on a greater row when nothing matches, so the row is checked
    // again.
    found = (lo < m_view.size() && MatchRow(m_view[lo], fields, keys, options)) ? int(lo) : -1;
    return true;
}

// Moves to the first match in view order. Without a match the cursor isn't moved, but a pending
// edit has already been posted or cancelled.
bool TDataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const std::vector<int> fields = ResolveFields(keyFields);
    if (fields.empty())
        RaiseError(QStringLiteral("Field name missing"));
    std::vector<Variant> keys;
    if (fields.size() == 1) {
        // A single key may come as an array of one element. A byte array is excluded because it is
        // itself one value.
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
        // Other keys are converted to the field's type, so that like is compared with like. Text
        // keys skip Coerce because it cuts text to the field size: with size 3, "Anab" would
        // become "Ana" and match the wrong record.
        if (!f.IsStringType())
            keys[i] = f.Coerce(keys[i]);
        else if (!keys[i].IsEmptyOrNull())
            keys[i] = Variant(keys[i].toString());
    }
    EnsureView();
    int found = -1;
    if (LocateInIndex(fields, keys, options, found)) {
        if (found < 0)
            return false;
        MoveTo(found, true);
        return true;
    }
    for (size_t pos = 0; pos < m_view.size(); ++pos) {
        if (MatchRow(m_view[pos], fields, keys, options)) {
            MoveTo(int(pos), true);
            return true;
        }
    }
    return false;
}

// Neither moves the cursor nor ends a pending edit. It searches stored rows, so values not yet
// posted aren't seen. The result is Null without a match, a plain value for one result field, and
// an array in the order of resultFields for several.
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
        const TRecordView row = m_rows[size_t(slot)];
        if (results.size() == 1)
            return row.Value(results.front());
        QList<Variant> out;
        for (int r : results)
            out << row.Value(r);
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
    const int i = field.Index();
    // The record being edited shows its pending values, so callers see changes before Post. A
    // record being inserted isn't in the view and can't be reached here.
    if (m_state == dsEdit && slot == m_editSlot)
        return i >= 0 && size_t(i) < m_editRow.size() ? m_editRow[size_t(i)] : Variant::Null();
    return m_rows[size_t(slot)].Value(i);
}

QString TDataSet::DisplayTextAt(int row, const TField& field) const
{
    return field.FormatValue(ValueAt(row, field), true);
}

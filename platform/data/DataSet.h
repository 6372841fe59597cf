#pragma once

#include "platform/data/Field.h"
#include "platform/data/FieldType.h"
#include "platform/data/RecordStore.h"
#include "platform/data/SlotList.h"
#include "platform/values/Variant.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class FilterExpression;

enum class TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsOpening,
};
using enum TDataSetState;

enum class TDataEvent {
    deFieldChange,      // a field of the current record changed
    deRecordChange,     // the current record changed (post, cancel)
    deDataSetChange,    // the whole content changed (open, filter, index, delete, bulk)
    deDataSetScroll,    // the current record moved
    deUpdateState,      // the state changed
};

enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using enum TLocateOption;

// A set of locate options: TLocateOptions{loCaseInsensitive, loPartialKey}.
class TLocateOptions
{
public:
    TLocateOptions() = default;
    TLocateOptions(std::initializer_list<TLocateOption> options)
    {
        for (TLocateOption o : options)
            m_bits |= int(o);
    }
    bool Contains(TLocateOption option) const { return (m_bits & int(option)) != 0; }

private:
    int m_bits = 0;
};

// A position in a dataset: stays valid while its record exists.
struct TBookmark
{
    int64_t slot = -1;
    bool IsNull() const { return slot < 0; }
    friend bool operator==(TBookmark a, TBookmark b) { return a.slot == b.slot; }
};

// The dataset: fields over an in-memory store of records, with a cursor, a sorted view
// (IndexFieldNames), a filter, edit states and events. Subclasses fill the store on Open
// (InternalOpen); TClientDataSet reads data packets.
class TDataSet
{
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet&)>;

    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    // The named component (data module, form) the dataset belongs to; none by default.
    QObject* Owner() const { return m_owner; }
    void SetOwner(QObject* owner);
    // The dataset of owner named name (case-insensitive); nullptr when it has none.
    static TDataSet* FindOwned(const QObject* owner, const QString& name);
    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }

    // Structure.
    TFields& Fields() { return m_fields; }
    const TFields& Fields() const { return m_fields; }
    int FieldCount() const { return m_fields.Count(); }
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    TField* FindField(const QString& name) const { return m_fields.FindField(name); }
    TField& FieldByName(const QString& name) const { return m_fields.FieldByName(name); }
    QStringList FieldNames() const;
    // Declares a persistent field (dataset closed); the label defaults to the name.
    TField& AddField(TFieldType dataType, const QString& name, int size = 0,
                     const QString& displayLabel = QString(),
                     TFieldKind kind = TFieldKind::fkData);
    TField& AddCalcField(TFieldType dataType, const QString& name, int size = 0,
                         const QString& displayLabel = QString())
    {
        return AddField(dataType, name, size, displayLabel, TFieldKind::fkCalculated);
    }
    void RemoveField(TField& field);       // dataset closed
    void ClearFields();                    // dataset closed: removes every field
    bool DefaultFields() const { return m_defaultFields; }

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    // Navigation over the visible records (index order, filter applied).
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecNo() const;                     // 1-based; -1 when there is no current record
    void SetRecNo(int value);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);  // raises when the record is gone
    bool BookmarkValid(const TBookmark& bookmark) const;
    void FreeBookmark(TBookmark&) {}

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();                // posts a pending change
    bool Modified() const { return m_modified; }
    void EmptyDataSet();

    // Attached controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Sorted view: "A;B", ascending, nulls first; empty = insertion order.
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& value);

    // Search of the visible records; moves to the found record.
    bool Locate(const QString& keyFields, const Variant& keyValues,
                TLocateOptions options = {});
    // Answers the result fields ("A;B": an array) of the first matching record, else null.
    Variant Lookup(const QString& keyFields, const Variant& keyValues,
                   const QString& resultFields);

    // Filter expressions: comparisons (= <> < > <= >=), and/or/not, parentheses,
    // quoted strings, numbers, field names without regard to case, IS [NOT] NULL.
    const QString& Filter() const { return m_filterText; }
    // A malformed text raises EDatabaseError here; field names and literals are checked
    // against the fields when filtering starts (open or SetFiltered(true)).
    void SetFilter(const QString& value);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool value);

    // Reads of any visible record without moving the cursor (grids, reports).
    Variant ValueAt(int row, const TField& field) const;    // row 0-based
    QString DisplayTextAt(int row, const TField& field) const;

    // Events.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

    // The store (for subclasses and the packet readers).
    struct Column
    {
        QString name;
        TFieldType type = TFieldType::ftUnknown;
        int size = 0;
        bool required = false;
    };

protected:
    // Fills the store when opening; the base dataset needs field definitions or fields
    // and starts empty. Use CreateStore then AppendStoreRow.
    virtual void InternalOpen();
    virtual void InternalClose() {}

    // Rebuilds the store from FieldDefs (creating fields for them when there are no
    // persistent fields), empty.
    void CreateStore();
    // Binds the store to the given columns: persistent fields by name (a missing data
    // field raises "Field 'X' not found"), else new fields from the columns. Also
    // rewrites FieldDefs from the columns.
    void CreateStoreFromColumns(const std::vector<Column>& columns);
    // Appends a row of the columns given to CreateStoreFromColumns (values converted).
    void AppendStoreRow(const QList<Variant>& values);
    // Finishes opening: index, filter, calculated fields, first record, events.
    void FinishOpen();
    void RaiseError(const QString& message) const;
    void DataEvent(TDataEvent event, TField* field = nullptr);

    std::vector<Column> StoreColumns() const;   // the data fields, in field order
    int StoreRowCount() const;                  // live rows, in natural order
    QList<Variant> StoreRow(int naturalIndex) const;  // data field values

private:
    friend class TField;
    friend class TDataSource;
    friend class FilterExpression;

    Variant GetFieldValue(const TField& field) const;
    void SetFieldValue(TField& field, const Variant& value);
    // Finds the first view position whose row matches through the sorted view, when the
    // index starts with the located fields; false when it cannot be used.
    bool LocateInIndex(const std::vector<int>& fields, const std::vector<Variant>& keys,
                       TLocateOptions options, int& found) const;

    void EnsureView() const;
    void MoveToEnd(bool first);  // First (true) or Last (false)
    void RebuildView() const;
    void IndexViewPositions() const;
    void SortSlots(std::vector<int>& order) const;
    void InvalidateView();
    bool RowPasses(int slot) const;
    void CalcRow(int slot);
    void CalcAllRows();
    bool HasCalcFields() const;
    void MoveTo(int viewPos, bool fireScroll);
    void DoBeforeScroll();
    void DoAfterScroll();
    void SetState(TDataSetState state);
    void CheckActive() const;
    void CheckInactive() const;
    void CheckEditable(TField& field) const;
    int FindInView(int slot) const;
    void RegisterSource(TDataSource* source);
    void UnregisterSource(TDataSource* source);
    std::vector<int> ResolveFields(const QString& list) const;
    bool MatchRow(int slot, const std::vector<int>& fields, const std::vector<Variant>& keys,
                  TLocateOptions options) const;

    QString m_name;
    QPointer<QObject> m_owner;
    bool m_registered = false;  // listed among the owned datasets
    int m_tag = 0;
    TFields m_fields;
    TFieldDefs m_fieldDefs;
    bool m_defaultFields = false;
    TDataSetState m_state = dsInactive;

    TRecordStore m_rows;                   // a record per slot (calculated values cached); none once deleted
    TSlotList m_natural;                   // live slots in insertion order
    std::vector<int> m_columnMap;          // loaded column -> field index or -1
    mutable TSlotList m_view;              // visible slots in index order
    mutable std::vector<int> m_viewPosOf;  // slot -> position in m_view or -1; empty while m_view is a sequence
    mutable bool m_viewDirty = true;

    int m_curSlot = -1;                    // current record's slot, -1 = none
    bool m_bof = true;
    bool m_eof = true;
    std::vector<Variant> m_editRow;        // values while editing or inserting
    std::vector<Variant> m_calcRow;        // values of the row being calculated
    int m_editSlot = -1;                   // slot being edited; -1 while inserting
    int m_insertBefore = -1;               // slot to insert before; -1 = append
    int m_calcSlot = -1;                   // slot being calculated
    bool m_modified = false;

    QString m_indexFieldNames;
    std::vector<int> m_indexFields;
    QString m_filterText;
    bool m_filtered = false;
    std::unique_ptr<FilterExpression> m_filter;

    int m_disableCount = 0;
    bool m_pendingChange = false;
    std::vector<TDataSource*> m_sources;
};

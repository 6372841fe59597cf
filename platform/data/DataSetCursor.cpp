/*
 * Moves the current record through a dataset and edits, inserts, posts and deletes records. Rows
 * stay in numbered slots of m_rows; m_natural lists the slots in unsorted order, and m_view lists
 * the visible ones in the order shown. m_curSlot holds a slot, not a position, so FindInView turns
 * it into a view position before a relative move. An edit works on m_editRow and reaches m_rows
 * only in Post. Moves to another record first go through CheckBrowseMode, which posts or cancels a
 * pending edit.
 */
#include "platform/data/DataSet.h"

#include "platform/data/FilterExpression.h"
#include "platform/values/Exception.h"

#include <algorithm>

namespace {

// Runs a callback unless it is empty.
void Fire(const TDataSet::TDataSetNotifyEvent& event, TDataSet& ds)
{
    if (event)
        event(ds);
}

}  // namespace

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

// Takes a position in the view, not a slot. A position out of range leaves the cursor where it is,
// though the scroll events still fire. It doesn't finish a pending edit, so its callers run
// CheckBrowseMode first.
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
    MoveToEnd(true);
}

void TDataSet::Last()
{
    MoveToEnd(false);
}

void TDataSet::MoveToEnd(bool first)
{
    CheckActive();
    CheckBrowseMode();
    DoBeforeScroll();
    // The view is built after BeforeScroll, so a handler that invalidates it can't leave the move
    // working on an old order.
    EnsureView();
    if (m_view.empty()) {
        m_curSlot = -1;
        m_bof = m_eof = true;
    } else {
        m_curSlot = first ? m_view.front() : m_view.back();
        m_bof = first;
        m_eof = !first;
    }
    DoAfterScroll();
}

// Returns the signed number of positions really moved. With 5 records and the cursor at position
// 3, MoveBy(4) aims at 7, stops at 4, sets m_eof and returns 1.
int TDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    if (distance == 0)
        return 0;
    // Landing on the last record doesn't set m_eof; only a step past it does. That step returns 0
    // but still fires the scroll events, while further steps end here without any.
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    DoBeforeScroll();
    EnsureView();
    int moved = 0;
    const int n = int(m_view.size());
    int pos = FindInView(m_curSlot);
    // If the current slot is no longer visible there is nothing to count from, so the cursor goes
    // to the first record, whatever the direction, and the result is 0.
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
    // A record being inserted has no slot yet, so it has no number.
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
    // An invalid number is ignored, but by now a pending edit has already been posted or
    // cancelled.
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
    // The bookmark keeps the slot, which stays the same when the view is sorted or filtered again.
    return TBookmark{m_curSlot};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (!Active() || bookmark.IsNull() || size_t(bookmark.slot) >= m_rows.size())
        return false;
    if (!m_rows.Live(size_t(bookmark.slot)))
        return false;
    // A live record hidden by the filter also counts as invalid, because GotoBookmark needs a view
    // position to move to.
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

// Post raises an error when a required field is empty. The dataset then stays in its edit state
// and the operation that called this stops.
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
    m_editRow.assign(size_t(m_fields.Count()), Variant::Null());
    // m_curSlot is left alone here and in Insert, so that Cancel can return to the record that was
    // current before.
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
    m_editRow.assign(size_t(m_fields.Count()), Variant::Null());
    m_editSlot = -1;
    // The new record goes before the current one in m_natural. With index fields set, the sort
    // decides where it is shown.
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
    // With no record to edit, an insert starts instead.
    if (IsEmpty() || m_curSlot < 0) {
        Insert();
        return;
    }
    Fire(BeforeEdit, *this);
    m_editRow = m_rows[size_t(m_curSlot)].Unpack();
    // Pads the copy with nulls up to the field count, because Post indexes it by field.
    m_editRow.resize(size_t(m_fields.Count()), Variant::Null());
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
    // The handler runs before the required fields are checked, so it can still fill them in. A
    // failed check leaves m_rows and the edit buffer as they were.
    Fire(BeforePost, *this);
    for (const auto& f : m_fields) {
        if (f->FieldKind() == TFieldKind::fkData && f->Required()
            && m_editRow[size_t(f->Index())].IsEmptyOrNull())
            RaiseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
    }
    int slot = m_editSlot;
    const bool inserting = m_state == dsInsert;
    if (inserting) {
        slot = int(m_rows.Append(m_editRow));
        bool appended = true;
        if (m_insertBefore >= 0) {
            // With natural order 4, 7 and an insert before 7, new slot 9 gives 4, 9, 7. If the
            // neighbour is no longer listed, the record goes to the end.
            const std::ptrdiff_t at = m_natural.IndexOf(m_insertBefore);
            if (at >= 0) {
                m_natural.Insert(size_t(at), slot);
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
            // A view that stops being a sequence gets its whole table of positions.
            if (!m_view.IsSequence() && m_viewPosOf.empty()) {
                IndexViewPositions();
            } else if (!m_view.IsSequence()) {
                m_viewPosOf.resize(m_rows.size(), -1);
                m_viewPosOf[size_t(slot)] = int(m_view.size()) - 1;
            }
        } else {
            m_viewDirty = true;
        }
    } else {
        m_rows.Set(size_t(slot), m_editRow);
        // New values can change a record's place or visibility only when there is a sort or an
        // active filter; otherwise the view stays valid.
        if (!m_indexFields.empty() || (m_filtered && m_filter))
            m_viewDirty = true;
    }
    m_editRow.clear();
    m_editSlot = -1;
    m_insertBefore = -1;
    // Sets the member directly rather than through SetState, so listeners hear of the new state
    // only after the cursor has been settled below.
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
    m_editRow.clear();
    m_editSlot = -1;
    m_insertBefore = -1;
    m_modified = false;
    m_state = dsBrowse;
    if (inserting) {
        EnsureView();
        m_bof = m_view.empty();
        m_eof = m_view.empty();
        // Returns to the record that was current before the insert, or to the first visible one if
        // that is gone.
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
    // Deleting a record that was never posted just drops it. In dsEdit the changes are dropped
    // first, then the stored record is deleted.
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
    // The position is read before the erase, since it decides below which record becomes current.
    const int pos = FindInView(slot);
    m_rows.Erase(size_t(slot));
    const std::ptrdiff_t at = m_natural.IndexOf(slot);
    if (at >= 0)
        m_natural.Erase(size_t(at));
    if (pos >= 0) {
        m_view.Erase(size_t(pos));
        if (!m_view.IsSequence() && m_viewPosOf.empty()) {
            IndexViewPositions();
        } else if (!m_view.IsSequence()) {
            m_viewPosOf[size_t(slot)] = -1;
            // Records after the deleted one move up by one. In view 5, 2, 8, removing 2 changes
            // the position of 8 from 2 to 1.
            for (size_t i = size_t(pos); i < m_view.size(); ++i)
                m_viewPosOf[size_t(m_view[i])] = int(i);
        }
    }
    if (m_view.empty()) {
        m_curSlot = -1;
        m_bof = m_eof = true;
    } else if (size_t(pos) < m_view.size()) {
        // The following record has taken the deleted one's position, so it becomes current. After
        // deleting the last record, the new last one does, with m_eof set.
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
    // Drops a pending edit instead of posting it. The rows then go all at once, without the delete
    // events for each record.
    Cancel();
    m_rows.Clear();
    m_natural.clear();
    m_viewDirty = true;
    EnsureView();
    m_curSlot = -1;
    m_bof = m_eof = true;
    DataEvent(TDataEvent::deDataSetChange);
}

#include "shared/uTbxHelpers.Data.h"

#include "platform/values/Exception.h"

namespace {

// ";NAME;" inside ";LIST;", both upper-cased; items are not trimmed.
bool MatchesList(const QString& upperName, const QString& list)
{
    // The added semicolons force whole-item matches: "ID" is found in "A;ID" because ";A;ID;"
    // contains ";ID;", but it is not found in "GRID".
    const QString l = QStringLiteral(";") + list.toUpper() + QStringLiteral(";");
    return l.contains(QStringLiteral(";") + upperName + QStringLiteral(";"));
}

bool SameValue(const Variant& a, const Variant& b)
{
    // A null on one side against a value on the other counts as different, so CopyRecord also
    // carries nulls across.
    if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
        return a.IsEmptyOrNull() && b.IsEmptyOrNull();
    try {
        return a.equals(b);
    } catch (const Exception&) {
        // Values that cannot be compared count as different, which makes CopyRecord write the
        // source value instead of skipping the field.
        return false;
    }
}

// Restores the source position and both datasets' controls.
void Restore(TDataSet& target, TDataSet& source, const TBookmark& bookmark)
{
    if (source.BookmarkValid(bookmark))
        source.GotoBookmark(bookmark);
    source.EnableControls();
    target.EnableControls();
}

}  // namespace

bool TbxDataSetHelper::FieldAllowed(const QString& upperName, const QString& includeList,
                                    const QString& excludeList)
{
    if (includeList.isEmpty() && excludeList.isEmpty())
        return true;
    // Exclusion is tested first, so a name present in both lists is refused.
    if (!excludeList.isEmpty() && MatchesList(upperName, excludeList))
        return false;
    if (includeList.isEmpty())
        return true;
    return MatchesList(upperName, includeList);
}

bool TbxDataSetHelper::NameInList(const QString& name, const QStringList& names)
{
    const QString n = name.trimmed();
    for (const QString& item : names)
        if (item.trimmed().compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TbxDataSetHelper::CopyStructure(TClientDataSet& target, TDataSet& source, bool createAndOpen,
                                     bool copyRequired)
{
    CopyStructureEx(target, source, QString(), QString(), createAndOpen, copyRequired);
}

void TbxDataSetHelper::CopyStructureEx(TClientDataSet& target, TDataSet& source,
                                       const QString& includeList, const QString& excludeList,
                                       bool createAndOpen, bool copyRequired)
{
    target.Close();
    target.FieldDefs().Clear();
    target.ClearFields();
    // The target has been closed and cleared by now, so an inactive source leaves it without
    // fields instead of with its former structure.
    if (!source.Active())
        return;
    for (const TFieldDef& def : source.FieldDefs()) {
        if (!FieldAllowed(def.Name.toUpper(), includeList, excludeList))
            continue;
        target.FieldDefs().Add(def.Name, def.DataType, def.Size, copyRequired && def.Required);
    }
    for (const TFieldDef& def : target.FieldDefs())
        def.CreateField(target);
    // The definitions carry name, type, size and required flag; display labels have to be fetched
    // from the source's field objects by name.
    for (const auto& f : target.Fields())
        if (const TField* s = source.FindField(f->FieldName()))
            f->SetDisplayLabel(s->DisplayLabel());
    if (createAndOpen)
        target.CreateDataSet();
}

void TbxDataSetHelper::AddCalculatedFields(TClientDataSet& target, TDataSet& source)
{
    if (!source.Active())
        return;
    for (const auto& f : source.Fields()) {
        if (f->FieldKind() == TFieldKind::fkData)
            continue;
        // Definition and field object are added as a pair, as CopyStructureEx does, so this has to
        // run before CreateDataSet.
        target.FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        TField& copy = target.AddField(f->DataType(), f->FieldName(), f->Size());
        copy.SetRequired(f->Required());
        copy.SetDisplayLabel(f->DisplayLabel());
    }
}

void TbxDataSetHelper::CloneDataSet(TClientDataSet& target, TDataSet& source, bool withCalcFields,
                                    bool copyRequired)
{
    // Creation is held back here because the calculated fields must join the definitions first.
    CopyStructure(target, source, false, copyRequired);
    if (withCalcFields)
        AddCalculatedFields(target, source);
    target.CreateDataSet();
    CopyRecords(target, source);
}

void TbxDataSetHelper::CopyRecords(TDataSet& target, TDataSet& source)
{
    CopyRecordsExcept(target, source, QStringList());
}

void TbxDataSetHelper::CopyRecordsExcept(TDataSet& target, TDataSet& source,
                                         const QStringList& skipFields)
{
    if (!source.Active() || source.IsEmpty())
        return;
    // An unfinished edit or insert in the target is dropped, not posted.
    if (target.State() == dsEdit || target.State() == dsInsert)
        target.Cancel();
    source.DisableControls();
    target.DisableControls();
    const TBookmark bookmark = source.GetBookmark();
    try {
        source.First();
        while (!source.Eof()) {
            target.Append();
            // Append has already put the target in insert state, so CopyRecord adds no record of
            // its own.
            CopyRecord(target, source, skipFields);
            target.Post();
            source.Next();
        }
        target.First();
    } catch (...) {
        // A failure while restoring is swallowed so that the rethrow below still passes on the
        // error that stopped the copy.
        try {
            Restore(target, source, bookmark);
        } catch (...) {
        }
        throw;
    }
    Restore(target, source, bookmark);
}

void TbxDataSetHelper::CopyRecord(TDataSet& target, TDataSet& source, const QStringList& skipFields)
{
    if (!source.Active() || source.IsEmpty())
        return;
    // An empty target gets a new record, otherwise the current one is edited. Nothing is posted
    // here.
    if (target.State() != dsEdit && target.State() != dsInsert) {
        if (target.IsEmpty())
            target.Append();
        else
            target.Edit();
    }
    // The target's fields drive the copy: one without a namesake in the source keeps its value,
    // and surplus source fields are ignored.
    for (const auto& f : target.Fields()) {
        if (NameInList(f->FieldName(), skipFields))
            continue;
        const TField* s = source.FindField(f->FieldName());
        if (!s)
            continue;
        if (f->IsBlob()) {
            try {
                if (s->IsNull())
                    f->Clear();
                else
                    f->SetAsBytes(s->AsBytes());
            } catch (const Exception&) {
                // A blob that does not copy keeps its value.
            }
            continue;
        }
        const Variant value = s->Value();
        // Equal values are not written again, so an edited record is touched just where it
        // differs.
        if (!SameValue(f->Value(), value))
            f->SetValue(value);
    }
}

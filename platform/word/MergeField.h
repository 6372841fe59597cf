#pragma once

#include <QHash>
#include <QString>

// A MERGEFIELD instruction, as in: MERGEFIELD  "C01" \* MERGEFORMAT. The name may be quoted;
// \b and \f give text written before and after a non-empty value; \* Upper, Lower, FirstCap
// and Caps change its case; other switches (MERGEFORMAT, date and number pictures, \m, \v)
// leave the value as it is.
namespace word {

struct MergeFieldRef
{
    int column = -1;  // index in the data file's header; -1 when the name is not there
    QString before;
    QString after;
    enum Case { None, Upper, Lower, FirstCap, Caps } caseMode = None;
};

// False when the instruction is not a MERGEFIELD with a name. columns maps the case-folded
// header names to their index.
bool ParseMergeField(const QString& instruction, const QHash<QString, int>& columns, MergeFieldRef& ref);
// The text that the field shows for a record's raw value.
QString ApplyMergeField(const MergeFieldRef& ref, const QString& raw);

}  // namespace word

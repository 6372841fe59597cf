#pragma once

// Merge fields of a part's XML tree replaced by runs holding a field slot (used inside
// platform/word only).

#include "platform/word/MergeField.h"
#include "platform/word/WordXml.h"

#include <vector>

namespace word::merge {

// Replaces the MERGEFIELD fields under root (simple fields, and complex fields whose
// instruction may be split over several runs; a field inside another field's instruction is
// left to that field) by one run each: the formatting of the field's shown result, and a
// text element holding a field slot whose number indexes fields, to which the field is
// appended. Answers the number of fields replaced.
int ReplaceMergeFields(pugi::xml_node root, const xml::Names& names, const QHash<QString, int>& columns,
                       std::vector<MergeFieldRef>& fields);

}  // namespace word::merge

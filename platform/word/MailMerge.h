#pragma once

#include "platform/word/OoxmlPackage.h"

#include <QList>
#include <QString>
#include <QStringList>

// The mail-merge operation on a word-processing package.
//
// MERGEFIELD fields (simple fields, and complex fields whose instruction may be split over
// several runs) in the body, its tables, headers and footers take the values of the record's
// columns by header name (without regard to case; a missing column merges as empty). Values
// keep their blanks; line breaks become line-break elements and tabs tab elements. The switches
// \b and \f (text before and after a non-empty value) and \* Upper, Lower, FirstCap and Caps
// apply; other switches leave the text as it is.
//
// The merged document holds one copy of the body per record, each in a section of its own
// starting on a new page with the template's section settings; headers and footers that hold
// fields get one copy per record. Drawing and bookmark ids are made unique across the copies,
// and the template's mail-merge link is not carried over.
namespace word {

// data: the header row first, then the records. firstRecord and lastRecord are 1-based;
// a lastRecord below 1 or past the end means the last record. EInOutError naming fileName when
// the template is damaged or the range holds no record.
OoxmlPackage MergeDocument(const OoxmlPackage& document, const QList<QStringList>& data, int firstRecord,
                           int lastRecord, const QString& fileName);

// Removes the mail-merge settings and the relationships and parts they use.
void RemoveMailMergeLink(OoxmlPackage& package, const QString& fileName);

}  // namespace word

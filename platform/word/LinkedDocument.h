#pragma once

#include <QString>

// Documents that read their data file through their own link: a document prepared for mail
// merge names its data file in its settings (a mail-merge data source of data type "textFile",
// through an external relationship whose target is relative to the document's folder, or an
// absolute file URL or path; other data types are not followed). Opening such a document
// shows it merged with that file.
namespace word {

// The local path of the data file that the document links; empty when the document is not
// an Open XML document or carries no such link.
QString LinkedDataFile(const QString& documentPath);

// Where the merged copy of a linked document goes: beside it, "<name> combinado.docx".
QString MergedCopyPath(const QString& documentPath);

// Writes the merged copy (one copy of the body per data row) and answers its path; the
// document itself is left as it is. EInOutError when the document or its data file cannot be
// read, the data file holds no row, or the copy cannot be written.
QString WriteMergedCopy(const QString& documentPath);

}  // namespace word

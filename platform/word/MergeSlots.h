#pragma once

// The merged copies' template: the XML serialized once with slots where each copy differs
// (a field's value, a drawing or bookmark id, a header reference), then written per record.
// Slots are U+E000, a kind letter, a decimal number and U+E001 in the UTF-8 text.

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace word::merge {

enum SlotKind : char {
    kField = 'F',         // the field of that number
    kDrawingId = 'D',     // a fresh drawing id
    kBookmarkId = 'B',    // the bookmark id of that number, moved per copy
    kBookmarkName = 'N',  // the bookmark name of that number, suffixed per copy
    kHeaderRef = 'H',     // the header or footer reference of that number
    kFrame = 'X',         // where the copies go in the document
};

std::string Marker(char kind, long long n);

struct Segment
{
    QByteArray literal;  // written before the slot
    char kind = 0;       // 0: no slot
    long long arg = 0;
};
using Segments = std::vector<Segment>;

// The serialized XML cut at its slots; text of the template that only looks like a slot stays literal.
Segments Compile(const QByteArray& bytes);
qsizetype LiteralSize(const Segments& segments);

// Appends a value as text of a w:t element: XML-escaped, line breaks and tabs closing the
// text element for breakXml / tabXml, other control characters dropped.
void AppendEscaped(QByteArray& out, const QString& value, const QByteArray& breakXml, const QByteArray& tabXml);

}  // namespace word::merge

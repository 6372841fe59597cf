#pragma once

#include "platform/data/DataPacket.h"

#include <QString>

// The values of a packet's rows as the XML data packet holds them in row attributes.
namespace XmlDataPacket::detail {

// How a field's values are held in the row attributes.
enum class Coding {
    Plain,     // the value's text
    Wide,      // base64 of UTF-16LE: WideText memos, and texts that XML 1.0 cannot hold
    CodePage,  // base64 of a Text memo: Windows-1252, or UTF-8 where the bytes are UTF-8
    Bytes,     // base64 of the blob's bytes
};

// The attribute text of a value (not null) of the field.
QString ValueText(const Variant& v, const TPacketField& field, Coding coding);
// Reads the attribute text of a value of the field; false when it is not one.
bool ParseValue(const QString& text, const TPacketField& field, Coding coding, Variant& out);

}  // namespace XmlDataPacket::detail

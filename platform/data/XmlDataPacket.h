#pragma once

#include "platform/data/DataPacket.h"

#include <QByteArray>
#include <QString>

// The XML form of a data packet (DATAPACKET Version="2.0" with METADATA/FIELDS/FIELD,
// PARAMS and ROWDATA/ROW; an absent row attribute is a null value).
namespace XmlDataPacket {

// Writes the packet; values are written in the canonical form of each field type.
QString Write(const TDataPacket& packet);
QByteArray WriteUtf8(const TDataPacket& packet);

// Reads a packet; document type declarations and malformed or inconsistent input are
// refused with EDatabaseError.
TDataPacket Read(const QString& xml);
TDataPacket ReadUtf8(const QByteArray& xml);

// The packet's type name and subtype of a field type ("string", "i4", "bin.hex"/"Text"...).
QString FieldTypeName(TFieldType type);
QString FieldSubType(TFieldType type);

}  // namespace XmlDataPacket

#pragma once

#include "platform/Variant.h"
#include "platform/data/DataPacket.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

// JSON form of values, parameters and data packets on the HTTP transport (docs/protocol.md).
// Readers raise EServerError("Solicitud mal formada: ...") on malformed input.
namespace WireFormat {

constexpr int kVersion = 1;

nlohmann::json FromVariant(const Variant& value);
Variant ToVariant(const nlohmann::json& j);

nlohmann::json FromPacket(const TDataPacket& packet);
TDataPacket ToPacket(const nlohmann::json& j);

nlohmann::json FromParams(const QList<TParamValue>& params);
QList<TParamValue> ToParams(const nlohmann::json& j);

nlohmann::json FromArgs(const QList<Variant>& args);
QList<Variant> ToArgs(const nlohmann::json& j);

QString FieldTypeName(TFieldType type);
TFieldType FieldTypeFromName(const QString& name);

std::string Utf8(const QString& s);
QString Text(const nlohmann::json& j);  // a JSON string as text; anything else is malformed

// Parses a request or reply body; malformed text raises as above.
nlohmann::json Parse(const std::string& body);

[[noreturn]] void Malformed(const QString& what);

} // namespace WireFormat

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

// Values nest at most this deep (an array in an array counts two) unless a reader is told
// otherwise; deeper input is malformed.
constexpr int kDefaultMaxDepth = 32;

nlohmann::json FromVariant(const Variant& value);
Variant ToVariant(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

nlohmann::json FromPacket(const TDataPacket& packet);
TDataPacket ToPacket(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

nlohmann::json FromParams(const QList<TParamValue>& params);
QList<TParamValue> ToParams(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

nlohmann::json FromArgs(const QList<Variant>& args);
QList<Variant> ToArgs(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

QString FieldTypeName(TFieldType type);
TFieldType FieldTypeFromName(const QString& name);

std::string Utf8(const QString& s);
QString Text(const nlohmann::json& j);  // a JSON string as text; anything else is malformed

// JSON depth (objects and arrays) that holds values nested maxDepth deep inside a body.
constexpr int JsonDepthFor(int maxDepth) { return 2 * maxDepth + 8; }

// Parses a request or reply body; malformed text, or JSON nested deeper than maxJsonDepth,
// raises as above (the parser never recurses, so depth costs no stack).
nlohmann::json Parse(const std::string& body, int maxJsonDepth = JsonDepthFor(kDefaultMaxDepth));

[[noreturn]] void Malformed(const QString& what);

} // namespace WireFormat

#pragma once

#include "platform/data/DataPacket.h"
#include "platform/values/Variant.h"
#include "suite/server/wire/JsonReader.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

// JSON form of values, parameters and data packets on the HTTP transport (docs/protocol.md).
// Readers raise EServerError("Solicitud mal formada: ...") on malformed input.
namespace WireFormat {

constexpr int kVersion = 1;

// Values nest at most this deep (an array in an array counts two) unless a reader is told
// otherwise; deeper input is malformed.
constexpr int kDefaultMaxDepth = 32;

// Encoders raise EServerError for arrays nested deeper than this (deep enough for anything a
// reader accepts, bounded so that encoding never exhausts the stack) and for values of a type
// that cannot travel.
constexpr int kMaxEncodeDepth = 256;

nlohmann::json FromVariant(const Variant& value);
Variant ToVariant(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

nlohmann::json FromPacket(const TDataPacket& packet);
TDataPacket ToPacket(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

nlohmann::json FromParams(const QList<TParamValue>& params);
QList<TParamValue> ToParams(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

nlohmann::json FromArgs(const QList<Variant>& args);
QList<Variant> ToArgs(const nlohmann::json& j, int maxDepth = kDefaultMaxDepth);

// Writer forms of the encoders: each appends to out the very text FromX(value).dump() gives
// (the same members, in the order dump() sorts them) without building the tree, and raises
// as FromX does, leaving out as it was.
void AppendVariant(std::string& out, const Variant& value);
void AppendPacket(std::string& out, const TDataPacket& packet);
void AppendParams(std::string& out, const QList<TParamValue>& params);
void AppendArgs(std::string& out, const QList<Variant>& args);

// Whole reply bodies of the HTTP server, with "protocol" and "ok".
std::string LoginReply(const QString& session, const QString& driver);  // /v1/login
std::string OkReply();                                                 // /v1/logout
// /v1/records; grown, when given, learns the reply's capacity in bytes each time it has grown.
std::string RecordsReply(const TDataPacket& packet, const std::function<void(size_t)>& grown = {});
std::string CallReply(const Variant& result, const QList<Variant>& args);  // /v1/call
std::string ErrorReply(const QString& message);                         // any refusal

// Whole request bodies of the client.
std::string LoginRequest(const QString& user, const QString& password, const QString& server);
std::string LogoutRequest(const QString& session);
std::string RecordsRequest(const QString& session, const QString& provider, const QString& command,
                           const QList<TParamValue>& params);
std::string CallRequest(const QString& session, const QString& method, const QList<Variant>& args);

// The "t" of a value type's tagged form (the types plain JSON cannot tell apart); null for a
// type that has none.
const char* TagOf(uint16_t type);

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

// A request or reply body read without a tree: the object's members are found once, each is
// decoded when asked for and means what the tree decoders make of it (the same values, the same
// refusals). Malformed text, JSON nested deeper than maxJsonDepth or a body that is no object
// raise as Parse does. The body keeps its text, which its members point into: it is neither
// copied nor moved.
class Body
{
public:
    explicit Body(std::string text, int maxJsonDepth = JsonDepthFor(kDefaultMaxDepth));
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    bool Has(std::string_view key) const;
    bool IsText(std::string_view key) const;  // present and a JSON string

    // Each raises falta "key" when the member is missing.
    QString Text(std::string_view key) const;
    bool Bool(std::string_view key) const;
    ::Variant Value(std::string_view key, int maxDepth = kDefaultMaxDepth) const;
    TDataPacket Packet(std::string_view key, int maxDepth = kDefaultMaxDepth) const;
    QList<TParamValue> Params(std::string_view key, int maxDepth = kDefaultMaxDepth) const;
    QList<::Variant> Args(std::string_view key, int maxDepth = kDefaultMaxDepth) const;
    // A reader at the member's value, for what the decoders above do not read.
    JsonReader Reader(std::string_view key) const;

private:
    const JsonReader::Member& member(std::string_view key) const;
    JsonReader at(const JsonReader::Member& m) const;

    std::string m_text;
    int m_maxJsonDepth;
    JsonReader::Members m_members;
};

} // namespace WireFormat

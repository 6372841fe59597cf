// The encoders of WireFormat written straight to text, without a tree.
#include "suite/server/wire/WireFormat.h"

#include "platform/values/Exception.h"
#include "suite/server/wire/JsonWriter.h"

#include <cmath>

namespace WireFormat {
namespace {

// {"t":tag,"v": ... the caller writes the value and closes the object.
void openTagged(JsonWriter& w, std::string_view tag)
{
    // "t" is written before "v", the sorted order. A form with a key that sorts earlier, such as
    // the "lo" of arrays, has to write its members itself.
    w.BeginObject();
    w.Key("t");
    w.PlainAscii(tag);
    w.Key("v");
}

void number(JsonWriter& w, double d)
{
    // Non-finite values have no JSON number, so they are written as the strings that toNumber()
    // reads back.
    if (std::isfinite(d))
        w.Double(d);
    else
        w.PlainAscii(std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf"));
}

// Writes one value and calls itself for array items, with depth 1 for an outermost value. It can
// raise after part of the text is written; the callers deal with that, appending() by cutting the
// text back and body() by dropping its own string.
void writeVariant(JsonWriter& w, const Variant& v, int depth)
{
    if (v.IsArray()) {
        // Byte arrays go out as a single base64 string instead of one number per item. They hold
        // no nested values, so the depth limit does not concern them.
        if (v.BaseType() == varByte) {
            const QByteArray bytes = v.toBytes();
            openTagged(w, "bytes");
            w.Base64(std::string_view(bytes.constData(), size_t(bytes.size())));
            w.EndObject();
            return;
        }
        // An array at depth 256 is still written and one at 257 raises, which bounds the
        // recursion.
        if (depth > kMaxEncodeDepth)
            throw EServerError(QStringLiteral("Error: arreglos anidados en más de %1 niveles").arg(kMaxEncodeDepth));
        w.BeginObject();
        w.Key("lo");
        // The bound is asked for only when the array has a dimension; otherwise 0 is written. An
        // array with bounds 1 to 2 holding 5 and 6 becomes {"lo":1,"t":"array","v":[5,6]}.
        w.Int(v.DimCount() ? v.LowBound(1) : 0);
        w.Key("t");
        w.PlainAscii("array");
        w.Key("v");
        w.BeginArray();
        for (const Variant& item : v.items())
            writeVariant(w, item, depth + 1);
        w.EndArray();
        w.EndObject();
        return;
    }
    const uint16_t type = v.BaseType();
    switch (type) {
    case varNull: w.Null(); return;
    case varBoolean: w.Bool(v.toBool()); return;
    case varInteger: w.Int(v.toInt()); return;
    case varUString: w.String(v.toString()); return;
    // Finite doubles travel as plain numbers. The others leave the switch for the tagged form,
    // whose content can be a string.
    case varDouble: {
        const double d = v.toDouble();
        if (std::isfinite(d)) {
            w.Double(d);
            return;
        }
        break;
    }
    // Has no "v", so openTagged(), which always opens one, cannot be used.
    case varEmpty:
        w.BeginObject();
        w.Key("t");
        w.PlainAscii("empty");
        w.EndObject();
        return;
    default:
        break;
    }
    const char* tag = TagOf(type);
    // Checked before openTagged(), because a null tag cannot be written as text.
    if (!tag)
        throw EServerError(QStringLiteral("Error: el tipo de valor %1 no se puede enviar").arg(v.typeName()));
    openTagged(w, tag);
    switch (type) {
    // The cast makes values with the top bit set come out as large positive numbers: the bits of
    // -1 are written as 18446744073709551615.
    case varUInt64: w.UInt(uint64_t(v.toInt64())); break;
    case varSingle: case varDouble: case varDate: number(w, v.toDouble()); break;
    case varCurrency: w.Int(v.toCurrency().scaled); break;
    case varOleStr: case varString: w.String(v.toString()); break;
    // Takes every other type that has a tag, so a new tag whose content is not an integer needs
    // its own case above.
    default: w.Int(v.toInt64()); break;
    }
    w.EndObject();
}

// grown, when given, learns the text's capacity each time it has grown.
void writePacket(JsonWriter& w, const TDataPacket& p, const std::function<void(size_t)>& grown = {})
{
    w.BeginObject();
    w.Key("fields");
    w.BeginArray();
    for (const TPacketField& f : p.fields) {
        // The keys follow the sorted order: name, required, size, type. A new one must go in at
        // its sorted place.
        w.BeginObject();
        w.Key("name");
        w.String(f.name);
        w.Key("required");
        w.Bool(f.required);
        w.Key("size");
        w.Int(f.size);
        w.Key("type");
        w.String(FieldTypeName(f.type));
        w.EndObject();
    }
    w.EndArray();
    w.Key("rows");
    w.BeginArray();
    // The starting point for the comparison after each row. A row that makes the text grow several
    // times leads to one call, with the final capacity.
    size_t capacity = w.Text().capacity();
    for (const auto& row : p.rows) {
        w.BeginArray();
        // Values carry no field name; their position in the row ties them to the field, which is
        // why ToPacket and Body::Packet insist on equal lengths.
        for (const Variant& v : row)
            writeVariant(w, v, 1);
        w.EndArray();
        if (grown && w.Text().capacity() != capacity)
            grown(capacity = w.Text().capacity());
    }
    w.EndArray();
    w.EndObject();
}

void writeParams(JsonWriter& w, const QList<TParamValue>& params)
{
    w.BeginArray();
    for (const TParamValue& p : params) {
        w.BeginObject();
        w.Key("name");
        w.String(p.name);
        // "type" and "value" are written for every parameter, though params() in the reader also
        // accepts their absence.
        w.Key("type");
        w.String(FieldTypeName(p.dataType));
        w.Key("value");
        writeVariant(w, p.value, 1);
        w.EndObject();
    }
    w.EndArray();
}

void writeArgs(JsonWriter& w, const QList<Variant>& args)
{
    w.BeginArray();
    for (const Variant& v : args)
        writeVariant(w, v, 1);
    w.EndArray();
}

// Runs write on a writer appending to out; on an exception out is cut back to where it was.
template<typename F>
void appending(std::string& out, F&& write)
{
    // Text that out held before the call lies below this mark and survives a failure.
    const size_t start = out.size();
    try {
        // The writer lives inside the try block, so it is already destroyed when out is cut back.
        JsonWriter w(out);
        write(w);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

// A body's text: an object whose members write puts between the braces.
template<typename F>
std::string body(F&& write, size_t expected = 64)
{
    std::string out;
    // Only a hint: longer text makes the string grow, shorter text leaves room unused.
    out.reserve(expected);
    JsonWriter w(out);
    w.BeginObject();
    write(w);
    w.EndObject();
    return out;
}

// Fits only bodies with no key sorting between "ok" and "protocol". RecordsReply has "packet"
// there, so it writes the two itself.
void okAndProtocol(JsonWriter& w)
{
    w.Key("ok");
    w.Bool(true);
    w.Key("protocol");
    w.Int(kVersion);
}

// A guess at a packet's text: about a dozen bytes a value is typical of these packets.
size_t expectedSize(const TDataPacket& p)
{
    // A packet of 10 fields and 1000 rows reserves 256 + 640 + 120000 = 120896 bytes. Without
    // rows, the 256 and the 64 per field remain for the envelope and the field list.
    return 256 + 64 * size_t(p.fields.size()) + 12 * size_t(p.rows.size()) * size_t(p.fields.size());
}

} // namespace

void AppendVariant(std::string& out, const Variant& value)
{
    appending(out, [&](JsonWriter& w) { writeVariant(w, value, 1); });
}

void AppendPacket(std::string& out, const TDataPacket& packet)
{
    appending(out, [&](JsonWriter& w) { writePacket(w, packet); });
}

void AppendParams(std::string& out, const QList<TParamValue>& params)
{
    appending(out, [&](JsonWriter& w) { writeParams(w, params); });
}

void AppendArgs(std::string& out, const QList<Variant>& args)
{
    appending(out, [&](JsonWriter& w) { writeArgs(w, args); });
}

// Members in the order dump() sorts them, so that the text is the tree's to the byte.

std::string LoginReply(const QString& session, const QString& driver)
{
    return body([&](JsonWriter& w) {
        w.Key("driver");
        w.String(driver);
        okAndProtocol(w);
        w.Key("session");
        w.String(session);
    });
}

std::string OkReply()
{
    // okAndProtocol is itself the function that writes the members, since this reply has no
    // others.
    return body(okAndProtocol);
}

std::string RecordsReply(const TDataPacket& packet, const std::function<void(size_t)>& grown)
{
    // The packet is written straight into the reply's own string, so the capacity passed to grown
    // is that of the whole body.
    return body([&](JsonWriter& w) {
        w.Key("ok");
        w.Bool(true);
        w.Key("packet");
        writePacket(w, packet, grown);
        w.Key("protocol");
        w.Int(kVersion);
    }, expectedSize(packet));
}

std::string CallReply(const Variant& result, const QList<Variant>& args)
{
    // If an argument or the result cannot be encoded, the exception leaves body() and the caller
    // gets no partial reply.
    return body([&](JsonWriter& w) {
        w.Key("args");
        writeArgs(w, args);
        okAndProtocol(w);
        w.Key("result");
        writeVariant(w, result, 1);
    });
}

std::string ErrorReply(const QString& message)
{
    return body([&](JsonWriter& w) {
        w.Key("error");
        w.String(message);
        w.Key("ok");
        w.Bool(false);
        w.Key("protocol");
        w.Int(kVersion);
    });
}

std::string LoginRequest(const QString& user, const QString& password, const QString& server)
{
    return body([&](JsonWriter& w) {
        w.Key("password");
        w.String(password);
        w.Key("server");
        w.String(server);
        w.Key("user");
        w.String(user);
    });
}

std::string LogoutRequest(const QString& session)
{
    return body([&](JsonWriter& w) {
        w.Key("session");
        w.String(session);
    });
}

std::string RecordsRequest(const QString& session, const QString& provider, const QString& command,
                           const QList<TParamValue>& params)
{
    // The sorted keys, command, params, provider and session, differ from the order of the
    // arguments, so the session comes last in the text.
    return body([&](JsonWriter& w) {
        w.Key("command");
        w.String(command);
        w.Key("params");
        writeParams(w, params);
        w.Key("provider");
        w.String(provider);
        w.Key("session");
        w.String(session);
    });
}

std::string CallRequest(const QString& session, const QString& method, const QList<Variant>& args)
{
    // "args" sorts first, so arguments that cannot be encoded raise before the method and session
    // are written.
    return body([&](JsonWriter& w) {
        w.Key("args");
        writeArgs(w, args);
        w.Key("method");
        w.String(method);
        w.Key("session");
        w.String(session);
    });
}

} // namespace WireFormat

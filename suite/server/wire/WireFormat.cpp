/*
 * Turns Variant values, data packets, parameters and argument lists into JSON trees and back.
 * Types that plain JSON can tell apart travel bare; the others travel as an object with a tag in
 * "t" and, except for an empty value, the content in "v". Packets, parameters and arguments hand
 * each of their values to FromVariant() or ToVariant(), so there is a single encoding to keep in
 * step on both sides. Input that does not fit raises through Malformed(), which throws and so ends
 * many of the decoding paths.
 */
#include "suite/server/wire/WireFormat.h"

#include "platform/values/Exception.h"

#include <cmath>

using nlohmann::json;

namespace WireFormat {
namespace {

struct TypeTag
{
    uint16_t code;
    const char* tag;
};

// Each tag here must also be one that toVariant() compares against, or a value could be sent and
// not read back. Booleans, 32-bit integers and varUString are absent because they travel bare.
constexpr TypeTag kTags[] = {
    {varSmallint, "smallint"}, {varShortInt, "shortint"}, {varByte, "byte"},
    {varWord, "word"}, {varLongWord, "longword"}, {varInt64, "int64"}, {varUInt64, "uint64"},
    {varSingle, "single"}, {varDouble, "double"}, {varCurrency, "currency"}, {varDate, "date"},
    {varOleStr, "olestr"}, {varString, "string"},
};

} // namespace

// Null means that the type has no tag; fromVariant() then refuses to send the value.
const char* TagOf(uint16_t type)
{
    for (const TypeTag& t : kTags)
        if (t.code == type)
            return t.tag;
    return nullptr;
}

namespace {

json tagged(const char* tag, json v)
{
    // nlohmann::json builds an object from a brace list when every element is a pair that starts
    // with a string, so this is an object and not an array of arrays.
    return json{{"t", tag}, {"v", std::move(v)}};
}

// JSON has no NaN or infinities, so they travel as words that toNumber() turns back.
json number(double d)
{
    if (std::isfinite(d))
        return json(d);
    // NaN has to be tested first: it is not greater than 0 and would otherwise come out as "-inf".
    return json(std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf"));
}

// Integers are accepted as well, so 3 reads as 3.0. The words are matched exactly, in lower case.
double toNumber(const json& j)
{
    if (j.is_number())
        return j.get<double>();
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "nan") return std::nan("");
        if (s == "inf") return HUGE_VAL;
        if (s == "-inf") return -HUGE_VAL;
    }
    Malformed(QStringLiteral("número no válido"));
}

int64_t toInteger(const json& j)
{
    // is_number_integer() is also true for unsigned numbers, so this test must come first:
    // get<int64_t>() would turn 9223372036854775808 into a negative number. A float such as 1.0 is
    // refused even though it is whole.
    if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX))
        Malformed(QStringLiteral("entero fuera de rango"));
    if (j.is_number_integer())
        return j.get<int64_t>();
    Malformed(QStringLiteral("entero no válido"));
}

// Both bounds are included. It runs before the callers' narrowing casts, which would otherwise
// turn 300 into the byte 44.
int64_t inRange(const json& j, int64_t lo, int64_t hi)
{
    const int64_t i = toInteger(j);
    if (i < lo || i > hi)
        Malformed(QStringLiteral("entero fuera de rango: %1 (de %2 a %3)").arg(i).arg(lo).arg(hi));
    return i;
}

} // namespace

void Malformed(const QString& what)
{
    throw EServerError(QStringLiteral("Solicitud mal formada: %1").arg(what));
}

std::string Utf8(const QString& s)
{
    return s.toStdString();
}

QString Text(const json& j)
{
    if (!j.is_string())
        Malformed(QStringLiteral("se esperaba un texto"));
    // A reference into j, which avoids a copy and holds only while j is unchanged.
    const std::string& s = j.get_ref<const std::string&>();
    if (s.find('\0') != std::string::npos)
        Malformed(QStringLiteral("un texto no puede contener el carácter nulo (U+0000)"));
    return QString::fromStdString(s);
}

json Parse(const std::string& body, int maxJsonDepth)
{
    // The parser calls this at each opening bracket with the number of containers already open, 0
    // for the top one. With a limit of 2, an array inside the top object passes and a container
    // inside that array is refused before it is built.
    const json::parser_callback_t limitDepth = [maxJsonDepth](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            && depth >= maxJsonDepth)
            Malformed(QStringLiteral("anidamiento de más de %1 niveles").arg(maxJsonDepth));
        // True tells the parser to keep the value; false would drop it from the tree.
        return true;
    };
    try {
        json j = json::parse(body, limitDepth);
        if (!j.is_object())
            Malformed(QStringLiteral("el cuerpo no es un objeto JSON"));
        return j;
    } catch (const json::exception& e) {
        // The library's own errors, such as bad syntax, leave as the same EServerError as the
        // other refusals, with the library's text in it.
        Malformed(QString::fromUtf8(e.what()));
    }
}

namespace {

json fromVariant(const Variant& v, int depth);

} // namespace

json FromVariant(const Variant& v)
{
    // Depth counts nested arrays, and an outermost array is level 1.
    return fromVariant(v, 1);
}

namespace {

json fromVariant(const Variant& v, int depth)
{
    if (v.IsArray()) {
        // Bytes travel as one base64 text instead of one item each. This stands before the depth
        // check because it does not recurse.
        if (v.BaseType() == varByte) {
            const QByteArray b64 = v.toBytes().toBase64();
            return tagged("bytes", json(std::string(b64.constData(), size_t(b64.size()))));
        }
        // An array at level kMaxEncodeDepth still passes; one inside it raises.
        if (depth > kMaxEncodeDepth)
            throw EServerError(QStringLiteral("Error: arreglos anidados en más de %1 niveles").arg(kMaxEncodeDepth));
        json items = json::array();
        for (const Variant& item : v.items())
            items.push_back(fromVariant(item, depth + 1));
        // "lo" keeps the lower bound, and the number of items gives the upper one when read: an
        // array from 1 to 3 goes as "lo" 1 with three items.
        return json{{"t", "array"}, {"lo", v.DimCount() ? v.LowBound(1) : 0}, {"v", std::move(items)}};
    }
    // These types come back from bare JSON as they were. An int64 holding 5 must carry its tag,
    // because a bare 5 is read as a 32-bit integer.
    switch (v.BaseType()) {
    case varEmpty: return json{{"t", "empty"}};
    case varNull: return json(nullptr);
    case varBoolean: return json(v.toBool());
    case varInteger: return json(v.toInt());
    case varDouble: {
        const double d = v.toDouble();
        // Only a NaN or an infinity needs the "double" tag; sent as a bare word it would be read
        // back as text.
        return std::isfinite(d) ? json(d) : tagged("double", number(d));
    }
    case varUString: return json(Utf8(v.toString()));
    case varSmallint: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
        break;
    default:
        break;
    }
    if (const char* tag = TagOf(v.BaseType())) {
        switch (v.BaseType()) {
        // The cast makes the JSON number unsigned: a toInt64() of -1 goes out as
        // 18446744073709551615.
        case varUInt64: return tagged(tag, json(uint64_t(v.toInt64())));
        case varSingle: case varDouble: case varDate: return tagged(tag, number(v.toDouble()));
        // Sends the scaled integer itself, so no rounding through a double takes place;
        // toVariant() puts the same integer back.
        case varCurrency: return tagged(tag, json(v.toCurrency().scaled));
        case varOleStr: case varString: return tagged(tag, json(Utf8(v.toString())));
        default: return tagged(tag, json(v.toInt64()));
        }
    }
    throw EServerError(QStringLiteral("Error: el tipo de valor %1 no se puede enviar").arg(v.typeName()));
}

} // namespace

namespace {

Variant toVariant(const json& j, int depth, int maxDepth);

} // namespace

Variant ToVariant(const json& j, int maxDepth)
{
    return toVariant(j, 1, maxDepth);
}

namespace {

Variant toVariant(const json& j, int depth, int maxDepth)
{
    switch (j.type()) {
    case json::value_t::null: return Variant::Null();
    case json::value_t::boolean: return Variant(j.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
        const int64_t i = toInteger(j);
        // The size of the number picks the type: 2147483647 becomes an int, 2147483648 an int64_t.
        if (i >= INT32_MIN && i <= INT32_MAX)
            return Variant(int(i));
        return Variant(i);
    }
    case json::value_t::number_float: return Variant(j.get<double>());
    case json::value_t::string: return Variant(Text(j));
    // Only objects go on to the tag handling below. An array without a tag falls to the default
    // and is refused.
    case json::value_t::object: break;
    default: Malformed(QStringLiteral("valor no válido"));
    }
    // On a const json, operator[] requires the key to exist, so contains() has to come first, here
    // and for "v" and "lo".
    if (!j.contains("t") || !j["t"].is_string())
        Malformed(QStringLiteral("valor sin tipo"));
    const std::string t = j["t"].get<std::string>();
    // Must stand before the check for "v", which an empty value does not have.
    if (t == "empty")
        return Variant();
    if (!j.contains("v"))
        Malformed(QStringLiteral("valor sin contenido"));
    const json& v = j["v"];
    if (t == "bytes") {
        // Malformed() throws before the empty string is used; it is there to give both branches a
        // common type. The result is therefore a temporary copy, which the reference keeps alive.
        const std::string& s = v.is_string() ? v.get_ref<const std::string&>()
                                             : (Malformed(QStringLiteral("bytes no válidos")), std::string());
        // Without the abort option Qt skips characters that are not base64 and decodes the rest.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(s),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Malformed(QStringLiteral("bytes no válidos"));
        return Variant(*decoded);
    }
    if (t == "array") {
        if (!v.is_array())
            Malformed(QStringLiteral("arreglo no válido"));
        if (depth >= maxDepth)
            Malformed(QStringLiteral("arreglos anidados en más de %1 niveles").arg(maxDepth));
        const int64_t lo = j.contains("lo") ? toInteger(j["lo"]) : 0;
        // The bounds must stay 32-bit integers: lo + count - 1 must not overflow.
        if (lo < INT32_MIN || lo > INT32_MAX || lo + int64_t(v.size()) - 1 > INT32_MAX)
            Malformed(QStringLiteral("límites de arreglo fuera de rango"));
        // With "lo" 1 and three items the bounds are 1 and 3, and item k lands at index 1 + k.
        Variant a = Variant::createArray(int(lo), int(lo + int64_t(v.size()) - 1));
        for (size_t k = 0; k < v.size(); ++k)
            a[int(lo) + int(k)] = toVariant(v[k], depth + 1, maxDepth);
        return a;
    }
    if (t == "smallint") return Variant::fromSmallint(int16_t(inRange(v, INT16_MIN, INT16_MAX)));
    if (t == "shortint") return Variant::fromShortInt(int8_t(inRange(v, INT8_MIN, INT8_MAX)));
    if (t == "byte") return Variant::fromByte(uint8_t(inRange(v, 0, UINT8_MAX)));
    if (t == "word") return Variant::fromWord(uint16_t(inRange(v, 0, UINT16_MAX)));
    if (t == "longword") return Variant::fromLongWord(uint32_t(inRange(v, 0, UINT32_MAX)));
    if (t == "int64") return Variant(int64_t(toInteger(v)));
    // Does not go through toInteger(), which refuses the upper half of the uint64_t range.
    if (t == "uint64") {
        if (!v.is_number_integer())
            Malformed(QStringLiteral("entero no válido"));
        return Variant::fromUInt64(v.get<uint64_t>());
    }
    if (t == "single") return Variant::fromSingle(float(toNumber(v)));
    if (t == "double") return Variant(toNumber(v));
    if (t == "currency") return Variant::fromCurrency(Currency{toInteger(v)});
    if (t == "date") {
        const double d = toNumber(v);
        // Unlike "single" and "double", a date does not accept the words for NaN and infinity.
        if (!std::isfinite(d))
            Malformed(QStringLiteral("fecha no válida"));
        return Variant::fromDate(d);
    }
    if (t == "olestr") return Variant::fromOleStr(Text(v));
    if (t == "string") return Variant::fromAnsiString(Text(v));
    Malformed(QStringLiteral("tipo de valor desconocido \"%1\"").arg(QString::fromStdString(t)));
}

} // namespace

namespace {

// Serves both directions, so a type added here can be written and read at once.
constexpr std::pair<TFieldType, const char*> kFieldTypes[] = {
    {TFieldType::ftUnknown, "ftUnknown"}, {TFieldType::ftString, "ftString"},
    {TFieldType::ftWideString, "ftWideString"}, {TFieldType::ftSmallint, "ftSmallint"},
    {TFieldType::ftInteger, "ftInteger"}, {TFieldType::ftLargeint, "ftLargeint"},
    {TFieldType::ftWord, "ftWord"}, {TFieldType::ftBoolean, "ftBoolean"},
    {TFieldType::ftFloat, "ftFloat"}, {TFieldType::ftCurrency, "ftCurrency"},
    {TFieldType::ftBCD, "ftBCD"}, {TFieldType::ftDate, "ftDate"}, {TFieldType::ftTime, "ftTime"},
    {TFieldType::ftDateTime, "ftDateTime"}, {TFieldType::ftMemo, "ftMemo"},
    {TFieldType::ftBlob, "ftBlob"},
};

// Checks that obj is an object before looking for the key. The reference returned points into obj
// and must not outlive it.
const json& member(const json& obj, const char* key)
{
    if (!obj.is_object() || !obj.contains(key))
        Malformed(QStringLiteral("falta \"%1\"").arg(QString::fromLatin1(key)));
    return obj[key];
}

} // namespace

QString FieldTypeName(TFieldType type)
{
    for (const auto& [t, name] : kFieldTypes)
        if (t == type)
            return QString::fromLatin1(name);
    // A type outside the table is sent as ftUnknown and so comes back as ftUnknown, whereas a name
    // outside the table raises in FieldTypeFromName().
    return QStringLiteral("ftUnknown");
}

TFieldType FieldTypeFromName(const QString& name)
{
    for (const auto& [t, n] : kFieldTypes)
        if (name == QLatin1String(n))
            return t;
    Malformed(QStringLiteral("tipo de campo desconocido \"%1\"").arg(name));
}

json FromPacket(const TDataPacket& p)
{
    json fields = json::array();
    for (const TPacketField& f : p.fields)
        fields.push_back(json{{"name", Utf8(f.name)}, {"type", Utf8(FieldTypeName(f.type))},
                              {"size", f.size}, {"required", f.required}});
    json rows = json::array();
    // Rows carry no field names: a value belongs to the field at the same position, so the order
    // must match that of "fields".
    for (const auto& row : p.rows) {
        json r = json::array();
        for (const Variant& v : row)
            r.push_back(FromVariant(v));
        rows.push_back(std::move(r));
    }
    return json{{"fields", std::move(fields)}, {"rows", std::move(rows)}};
}

TDataPacket ToPacket(const json& j, int maxDepth)
{
    TDataPacket p;
    const json& fields = member(j, "fields");
    const json& rows = member(j, "rows");
    if (!fields.is_array() || !rows.is_array())
        Malformed(QStringLiteral("paquete de datos no válido"));
    // Fields are read before rows because each row's length is checked against their count.
    for (const json& f : fields) {
        TPacketField pf;
        pf.name = Text(member(f, "name"));
        pf.type = FieldTypeFromName(Text(member(f, "type")));
        pf.size = f.contains("size") ? int(toInteger(f["size"])) : 0;
        // A missing "required", or one that is not a boolean, counts as false without an error.
        pf.required = f.contains("required") && f["required"].is_boolean() && f["required"].get<bool>();
        p.fields.append(pf);
    }
    p.rows.reserve(qsizetype(rows.size()));
    for (const json& r : rows) {
        // A row that is too short or too long is refused, since values are matched to fields by
        // position alone.
        if (!r.is_array() || r.size() != size_t(p.fields.size()))
            Malformed(QStringLiteral("fila del paquete de datos no válida"));
        QList<Variant> row;
        row.reserve(p.fields.size());
        for (const json& v : r)
            row.append(ToVariant(v, maxDepth));
        p.rows.append(std::move(row));
    }
    return p;
}

json FromParams(const QList<TParamValue>& params)
{
    json a = json::array();
    for (const TParamValue& p : params)
        a.push_back(json{{"name", Utf8(p.name)}, {"type", Utf8(FieldTypeName(p.dataType))},
                         {"value", FromVariant(p.value)}});
    return a;
}

QList<TParamValue> ToParams(const json& j, int maxDepth)
{
    if (!j.is_array())
        Malformed(QStringLiteral("parámetros no válidos"));
    QList<TParamValue> out;
    for (const json& p : j) {
        TParamValue v;
        // Reading the name first also proves that p is an object; the optional keys below rely on
        // that.
        v.name = Text(member(p, "name"));
        v.dataType = p.contains("type") ? FieldTypeFromName(Text(p["type"])) : TFieldType::ftUnknown;
        // A missing "value" gives an empty Variant, while a JSON null gives Variant::Null().
        v.value = p.contains("value") ? ToVariant(p["value"], maxDepth) : Variant();
        out.append(v);
    }
    return out;
}

// Arguments go by position, without names or declared types; the encoding of each value carries
// its type.
json FromArgs(const QList<Variant>& args)
{
    json a = json::array();
    for (const Variant& v : args)
        a.push_back(FromVariant(v));
    return a;
}

QList<Variant> ToArgs(const json& j, int maxDepth)
{
    if (!j.is_array())
        Malformed(QStringLiteral("argumentos no válidos"));
    QList<Variant> out;
    // Nesting is counted afresh for each argument, so maxDepth limits each one separately. An
    // empty array gives an empty list.
    for (const json& v : j)
        out.append(ToVariant(v, maxDepth));
    return out;
}

} // namespace WireFormat

// The decoders of WireFormat read straight from the text, without a tree. Each checks what the
// tree decoder checks, in the same order, so that a body is refused with the same message.
#include "suite/server/wire/WireFormat.h"

#include "platform/values/Exception.h"

#include <cmath>

namespace WireFormat {
namespace {

using Kind = JsonReader::Kind;
using Members = JsonReader::Members;

// The key's length is passed along because a string_view need not end in a null character. A
// missing "rows" raises falta "rows".
[[noreturn]] void missing(std::string_view key)
{
    Malformed(QStringLiteral("falta \"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

// Lookup for members that must be present; optional ones go through Find directly. The result
// refers to a member held in members, so it must not be used after that list is gone.
const JsonReader::Member& required(const Members& members, std::string_view key)
{
    const JsonReader::Member* m = JsonReader::Find(members, key);
    if (!m)
        missing(key);
    return *m;
}

// Peeks through a new reader opened at the member, so r itself does not move.
Kind kindOf(const JsonReader& r, const JsonReader::Member& m)
{
    return r.At(m).Peek();
}

// Reads one string and leaves r just past it, which lets callers use it in the middle of an array.
QString text(JsonReader& r)
{
    if (r.Peek() != Kind::String)
        Malformed(QStringLiteral("se esperaba un texto"));
    // The view may point into scratch, so it has to be turned into a QString before scratch goes
    // out of scope.
    std::string scratch;
    const std::string_view s = r.String(scratch);
    if (s.find('\0') != std::string_view::npos)
        Malformed(QStringLiteral("un texto no puede contener el carácter nulo (U+0000)"));
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString text(const JsonReader& r, const JsonReader::Member& m)
{
    JsonReader v = r.At(m);
    return text(v);
}

// Accepts only numbers that the reader classes as integers. One classed as Float is refused even
// when its value is whole.
int64_t toInteger(JsonReader& r)
{
    if (r.Peek() != Kind::Number)
        Malformed(QStringLiteral("entero no válido"));
    const JsonReader::Number n = r.ReadNumber();
    if (n.type == JsonReader::Number::Unsigned) {
        // Above INT64_MAX the cast below would turn the number negative: 9223372036854775807
        // passes, 9223372036854775808 is refused.
        if (n.unsignedValue > uint64_t(INT64_MAX))
            Malformed(QStringLiteral("entero fuera de rango"));
        return int64_t(n.unsignedValue);
    }
    if (n.type == JsonReader::Number::Integer)
        return n.integer;
    Malformed(QStringLiteral("entero no válido"));
}

// Both bounds are inclusive and are tested on the 64-bit value, before the caller narrows it. A
// "byte" of 300 therefore raises "300 (de 0 a 255)" instead of being cut down to 44.
int64_t inRange(JsonReader& r, int64_t lo, int64_t hi)
{
    const int64_t i = toInteger(r);
    if (i < lo || i > hi)
        Malformed(QStringLiteral("entero fuera de rango: %1 (de %2 a %3)").arg(i).arg(lo).arg(hi));
    return i;
}

double toNumber(JsonReader& r)
{
    const Kind k = r.Peek();
    if (k == Kind::Number)
        return r.ReadNumber().ToDouble();
    // JSON has no literal for non-finite numbers, so they come as these three exact strings, the
    // ones number() in the writer produces. Any other string, even "1.5", falls through to the
    // refusal.
    if (k == Kind::String) {
        std::string scratch;
        const std::string_view s = r.String(scratch);
        if (s == "nan") return std::nan("");
        if (s == "inf") return HUGE_VAL;
        if (s == "-inf") return -HUGE_VAL;
    }
    Malformed(QStringLiteral("número no válido"));
}

// The items of the array the reader is at, counted.
qsizetype countItems(JsonReader r)
{
    // r is a copy, so the caller's reader stays at the start of the array and can still decode it.
    // Items are skipped without being decoded, and an empty array gives 0.
    qsizetype n = 0;
    if (r.BeginArray()) {
        do {
            r.Skip();
            ++n;
        } while (r.NextItem());
    }
    return n;
}

Variant variant(JsonReader& r, int depth, int maxDepth);

// Decodes an object of the form {"t":tag,"v":content}. The caller has already read the whole
// object, so r serves only to open readers at its members, and "t" and "v" may come in either
// order in the text.
Variant tagged(const JsonReader& r, const Members& members, int depth, int maxDepth)
{
    const JsonReader::Member* t = JsonReader::Find(members, "t");
    if (!t || kindOf(r, *t) != Kind::String)
        Malformed(QStringLiteral("valor sin tipo"));
    // Must live as long as tag, which may point into it and is compared down to the last line of
    // the function.
    std::string scratch;
    JsonReader tr = r.At(*t);
    const std::string_view tag = tr.String(scratch);
    // Tested before "v" is looked up, because an empty value carries no content.
    if (tag == "empty")
        return Variant();
    const JsonReader::Member* vm = JsonReader::Find(members, "v");
    if (!vm)
        Malformed(QStringLiteral("valor sin contenido"));
    JsonReader v = r.At(*vm);
    if (tag == "bytes") {
        if (v.Peek() != Kind::String)
            Malformed(QStringLiteral("bytes no válidos"));
        std::string bytes;
        // The view may point into the string declared above, and fromRawData does not copy, so
        // both must stay alive until the decoding is done.
        const std::string_view s = v.String(bytes);
        // Decoded straight from the body's text: a file's worth of text is not copied first.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(s.data(), qsizetype(s.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            Malformed(QStringLiteral("bytes no válidos"));
        return Variant(*decoded);
    }
    if (tag == "array") {
        if (v.Peek() != Kind::Array)
            Malformed(QStringLiteral("arreglo no válido"));
        if (depth >= maxDepth)
            Malformed(QStringLiteral("arreglos anidados en más de %1 niveles").arg(maxDepth));
        // "lo" is optional, and an array without it starts at 0.
        int64_t lo = 0;
        if (const JsonReader::Member* l = JsonReader::Find(members, "lo")) {
            JsonReader lr = r.At(*l);
            lo = toInteger(lr);
        }
        // The bounds must stay 32-bit integers: lo + count - 1 must not overflow. The items are
        // counted first only where the length of their text leaves that in doubt.
        const auto outOfRange = [lo](int64_t count) {
            // The sum is reached only when lo already fits 32 bits, so it cannot overflow 64 bits.
            // With lo 2147483640, 8 items end exactly at INT32_MAX and pass, while 9 are refused.
            return lo < INT32_MIN || lo > INT32_MAX || lo + count - 1 > INT32_MAX;
        };
        // An array's text is always longer than its item count, so if the text length fits, the
        // count does too. With lo 2147483640, "[1,2,3,4,5,6,7,8]" has 17 characters and does not
        // fit, so the items are counted; 8 fit and the array is accepted.
        if (outOfRange(0) || (outOfRange(int64_t(vm->value.size())) && outOfRange(countItems(v))))
            Malformed(QStringLiteral("límites de arreglo fuera de rango"));
        QList<Variant> items;
        if (v.BeginArray()) {
            do {
                items.append(variant(v, depth + 1, maxDepth));
            } while (v.NextItem());
        }
        // Items are collected first because the upper bound depends on their number. Three items
        // from lo 5 give bounds 5 to 7, and no items from lo 0 give 0 to -1.
        Variant a = Variant::createArray(int(lo), int(lo + int64_t(items.size()) - 1));
        for (qsizetype k = 0; k < items.size(); ++k)
            a[int(lo) + int(k)] = std::move(items[k]);
        return a;
    }
    if (tag == "smallint") return Variant::fromSmallint(int16_t(inRange(v, INT16_MIN, INT16_MAX)));
    if (tag == "shortint") return Variant::fromShortInt(int8_t(inRange(v, INT8_MIN, INT8_MAX)));
    if (tag == "byte") return Variant::fromByte(uint8_t(inRange(v, 0, UINT8_MAX)));
    if (tag == "word") return Variant::fromWord(uint16_t(inRange(v, 0, UINT16_MAX)));
    if (tag == "longword") return Variant::fromLongWord(uint32_t(inRange(v, 0, UINT32_MAX)));
    if (tag == "int64") return Variant(int64_t(toInteger(v)));
    // toInteger() is not used here because it refuses the upper half of the unsigned range, which
    // is what this tag has to carry.
    if (tag == "uint64") {
        if (v.Peek() != Kind::Number)
            Malformed(QStringLiteral("entero no válido"));
        const JsonReader::Number n = v.ReadNumber();
        if (n.type == JsonReader::Number::Float)
            Malformed(QStringLiteral("entero no válido"));
        // A negative integer wraps, as the tree's conversion makes it.
        return Variant::fromUInt64(n.type == JsonReader::Number::Unsigned ? n.unsignedValue : uint64_t(n.integer));
    }
    if (tag == "single") return Variant::fromSingle(float(toNumber(v)));
    if (tag == "double") return Variant(toNumber(v));
    // The content is the already scaled integer, taken as it is, so no floating-point rounding
    // comes in.
    if (tag == "currency") return Variant::fromCurrency(Currency{toInteger(v)});
    if (tag == "date") {
        const double d = toNumber(v);
        // toNumber() lets "nan" and "inf" through for "single" and "double"; a date must be
        // finite.
        if (!std::isfinite(d))
            Malformed(QStringLiteral("fecha no válida"));
        return Variant::fromDate(d);
    }
    if (tag == "olestr") return Variant::fromOleStr(text(v));
    if (tag == "string") return Variant::fromAnsiString(text(v));
    Malformed(QStringLiteral("tipo de valor desconocido \"%1\"")
                  .arg(QString::fromUtf8(tag.data(), qsizetype(tag.size()))));
}

// Decodes one value of any kind and leaves r just past it, as the array loops need before they
// call NextItem(). It and tagged() call each other for nested arrays, with depth starting at 1 for
// an outermost value.
Variant variant(JsonReader& r, int depth, int maxDepth)
{
    switch (r.Peek()) {
    case Kind::Null:
        r.Null();
        return Variant::Null();
    case Kind::Bool:
        return Variant(r.Bool());
    case Kind::Number: {
        const JsonReader::Number n = r.ReadNumber();
        if (n.type == JsonReader::Number::Float)
            return Variant(n.real);
        // A plain number this large is refused; it has to travel under the "uint64" tag.
        if (n.type == JsonReader::Number::Unsigned && n.unsignedValue > uint64_t(INT64_MAX))
            Malformed(QStringLiteral("entero fuera de rango"));
        const int64_t i = n.type == JsonReader::Number::Unsigned ? int64_t(n.unsignedValue) : n.integer;
        // The size of a plain integer picks its type: 2147483647 becomes an int, 2147483648 a
        // 64-bit integer.
        if (i >= INT32_MIN && i <= INT32_MAX)
            return Variant(int(i));
        return Variant(i);
    }
    case Kind::String:
        return Variant(text(r));
    case Kind::Object:
        break;
    case Kind::Array:
        // A bare JSON array is not a value; arrays travel as objects tagged "array", which also
        // carry their lower bound.
        Malformed(QStringLiteral("valor no válido"));
    }
    // Reading the object moves r past it before its content is decoded, and tagged() then works
    // from the members found.
    const Members members = r.Object();
    return tagged(r, members, depth, maxDepth);
}

TDataPacket packet(JsonReader& r, int maxDepth)
{
    // Anything that is not an object is reported as lacking "fields", the first member looked for.
    if (r.Peek() != Kind::Object)
        missing("fields");
    const Members members = r.Object();
    // Both members are required before either one's kind is checked, so a missing "rows" is
    // reported ahead of a "fields" that is not an array.
    const JsonReader::Member& fieldsMember = required(members, "fields");
    const JsonReader::Member& rowsMember = required(members, "rows");
    JsonReader fields = r.At(fieldsMember);
    JsonReader rows = r.At(rowsMember);
    if (fields.Peek() != Kind::Array || rows.Peek() != Kind::Array)
        Malformed(QStringLiteral("paquete de datos no válido"));
    TDataPacket p;
    if (fields.BeginArray()) {
        do {
            if (fields.Peek() != Kind::Object)
                missing("name");
            const Members f = fields.Object();
            TPacketField pf;
            pf.name = text(fields, required(f, "name"));
            pf.type = FieldTypeFromName(text(fields, required(f, "type")));
            if (const JsonReader::Member* size = JsonReader::Find(f, "size")) {
                JsonReader sr = fields.At(*size);
                pf.size = int(toInteger(sr));
            }
            if (const JsonReader::Member* req = JsonReader::Find(f, "required")) {
                JsonReader rr = fields.At(*req);
                // A "required" that is not a boolean counts as false and is not refused.
                pf.required = rr.Peek() == Kind::Bool && rr.Bool();
            }
            p.fields.append(pf);
        } while (fields.NextItem());
    }
    // Fixed once all fields are read. Every row must have exactly this many values, so a packet
    // without fields accepts only empty rows.
    const qsizetype width = p.fields.size();
    const auto badRow = [] { Malformed(QStringLiteral("fila del paquete de datos no válida")); };
    if (rows.BeginArray()) {
        do {
            if (rows.Peek() != Kind::Array)
                badRow();
            // A row of the wrong width is refused before any of its values.
            const JsonReader rowStart = rows;
            QList<Variant> row;
            row.reserve(width);
            try {
                if (rows.BeginArray()) {
                    do {
                        // Stops at the first surplus item without decoding it, so a very long row
                        // costs no more than width values.
                        if (row.size() == width)
                            badRow();
                        row.append(variant(rows, 1, maxDepth));
                    } while (rows.NextItem());
                }
            } catch (const EServerError&) {
                // The values are decoded before the row's length is known, so after a failure the
                // row is counted again from its start. With two fields, a row of three items whose
                // first is bad gets the row message; a row of two gets the bad value's own
                // message.
                if (countItems(rowStart) != width)
                    badRow();
                throw;
            }
            // Catches rows that are too short, since longer ones were stopped in the loop.
            if (row.size() != width)
                badRow();
            p.rows.append(std::move(row));
        } while (rows.NextItem());
    }
    return p;
}

// Only "name" is required. Without "type" the parameter is ftUnknown, and without "value" it keeps
// the value it was constructed with.
QList<TParamValue> params(JsonReader& r, int maxDepth)
{
    if (r.Peek() != Kind::Array)
        Malformed(QStringLiteral("parámetros no válidos"));
    QList<TParamValue> out;
    if (r.BeginArray()) {
        do {
            if (r.Peek() != Kind::Object)
                missing("name");
            const Members p = r.Object();
            TParamValue v;
            v.name = text(r, required(p, "name"));
            const JsonReader::Member* type = JsonReader::Find(p, "type");
            v.dataType = type ? FieldTypeFromName(text(r, *type)) : TFieldType::ftUnknown;
            if (const JsonReader::Member* value = JsonReader::Find(p, "value")) {
                JsonReader vr = r.At(*value);
                v.value = variant(vr, 1, maxDepth);
            }
            out.append(v);
        } while (r.NextItem());
    }
    return out;
}

QList<Variant> args(JsonReader& r, int maxDepth)
{
    if (r.Peek() != Kind::Array)
        Malformed(QStringLiteral("argumentos no válidos"));
    QList<Variant> out;
    if (r.BeginArray()) {
        do {
            out.append(variant(r, 1, maxDepth));
        } while (r.NextItem());
    }
    return out;
}

} // namespace

// The reader must be built on m_text, not on the parameter, which has been moved from by then;
// m_members keeps pointing into that text.
Body::Body(std::string text, int maxJsonDepth) : m_text(std::move(text)), m_maxJsonDepth(maxJsonDepth)
{
    JsonReader r(m_text, m_maxJsonDepth);
    if (r.Peek() != Kind::Object) {
        // The rest of the text is read first, so that malformed text is reported as such: "[1,"
        // raises a syntax error, while "[1]" gets the message about not being an object.
        r.Skip();
        r.End();
        Malformed(QStringLiteral("el cuerpo no es un objeto JSON"));
    }
    m_members = r.Object();
    r.End();
}

const JsonReader::Member& Body::member(std::string_view key) const
{
    return required(m_members, key);
}

// Each call makes a new reader with the same depth limit, so the getters share no position and can
// be called in any order and more than once.
JsonReader Body::at(const JsonReader::Member& m) const
{
    return JsonReader(m_text, m_maxJsonDepth).At(m);
}

bool Body::Has(std::string_view key) const
{
    return JsonReader::Find(m_members, key) != nullptr;
}

// Unlike Text(), a missing member gives false here instead of raising.
bool Body::IsText(std::string_view key) const
{
    const JsonReader::Member* m = JsonReader::Find(m_members, key);
    return m && at(*m).Peek() == Kind::String;
}

QString Body::Text(std::string_view key) const
{
    JsonReader r = at(member(key));
    return text(r);
}

bool Body::Bool(std::string_view key) const
{
    return at(member(key)).Bool();
}

Variant Body::Value(std::string_view key, int maxDepth) const
{
    JsonReader r = at(member(key));
    return variant(r, 1, maxDepth);
}

TDataPacket Body::Packet(std::string_view key, int maxDepth) const
{
    JsonReader r = at(member(key));
    return packet(r, maxDepth);
}

QList<TParamValue> Body::Params(std::string_view key, int maxDepth) const
{
    JsonReader r = at(member(key));
    return params(r, maxDepth);
}

// The reader returned points into m_text, so it must not outlive this Body.
JsonReader Body::Reader(std::string_view key) const
{
    return at(member(key));
}

QList<Variant> Body::Args(std::string_view key, int maxDepth) const
{
    JsonReader r = at(member(key));
    return args(r, maxDepth);
}

} // namespace WireFormat

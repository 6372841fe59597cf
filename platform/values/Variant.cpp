#include "platform/values/Variant.h"

#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <cmath>
#include <limits>

// Contents shared by the copies of an array variant. They sit in bytes while packed is true and in
// items otherwise, so code that reads items directly has to call unpack first; count and offset
// work in either form.
struct Variant::Array
{
    int low = 0;
    uint16_t elemType = varVariant;
    QList<Variant> items;
    // Byte arrays keep their bytes packed until an element is touched.
    bool packed = false;
    QByteArray bytes;

    int count() const { return packed ? int(bytes.size()) : int(items.size()); }
    // The position of an index among the items, or -1 outside the bounds (reckoned in 64 bits:
    // the bounds may lie at the ends of the int range).
    qsizetype offset(int index) const
    {
        const int64_t o = int64_t(index) - low;
        return o >= 0 && o < count() ? qsizetype(o) : -1;
    }
    // Works one way: nothing packs the array again, so after the first element access toBytes and
    // equals go element by element.
    void unpack()
    {
        if (!packed)
            return;
        items.clear();
        items.reserve(bytes.size());
        for (char c : std::as_const(bytes))
            items.append(Variant::fromByte(static_cast<uint8_t>(c)));
        bytes.clear();
        packed = false;
    }
};

namespace {

// The mask drops the array and by-reference flags, so varArray | varByte gives "Byte" and typeName
// adds the prefix. A code outside the list shares the name "Unknown" with varUnknown.
QString baseTypeName(uint16_t code)
{
    switch (code & varTypeMask) {
    case varEmpty: return QStringLiteral("Empty");
    case varNull: return QStringLiteral("Null");
    case varSmallint: return QStringLiteral("Smallint");
    case varInteger: return QStringLiteral("Integer");
    case varSingle: return QStringLiteral("Single");
    case varDouble: return QStringLiteral("Double");
    case varCurrency: return QStringLiteral("Currency");
    case varDate: return QStringLiteral("Date");
    case varOleStr: return QStringLiteral("OleStr");
    case varDispatch: return QStringLiteral("Dispatch");
    case varError: return QStringLiteral("Error");
    case varBoolean: return QStringLiteral("Boolean");
    case varVariant: return QStringLiteral("Variant");
    case varUnknown: return QStringLiteral("Unknown");
    case varShortInt: return QStringLiteral("ShortInt");
    case varByte: return QStringLiteral("Byte");
    case varWord: return QStringLiteral("Word");
    case varLongWord: return QStringLiteral("LongWord");
    case varInt64: return QStringLiteral("Int64");
    case varUInt64: return QStringLiteral("UInt64");
    case varString: return QStringLiteral("String");
    case varUString: return QStringLiteral("UnicodeString");
    default: return QStringLiteral("Unknown");
    }
}

// Whole units beyond which a value has no currency form (the type holds ±922,337,203,685,477.5807).
constexpr double kCurrencyLimit = 922337203685477.0;

// Being noreturn, it can close a switch case or a whole conversion with no break or return after
// it.
[[noreturn]] void cannotConvert(const Variant& v, const QString& target)
{
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(v.typeName(), target));
}

[[noreturn]] void notAnArray()
{
    throw EVariantError(QStringLiteral("Variant is not an array"));
}

[[noreturn]] void indexOutOfBounds()
{
    throw EVariantError(QStringLiteral("Variant or safe array index out of bounds"));
}

// varUInt64 counts as an integer although its payload is in m_num.u. Callers that go on to read
// m_num.i have to deal with that code first, or values above the int64_t maximum would come out
// negative.
bool isIntegerCode(uint16_t t)
{
    switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

bool isStringCode(uint16_t t)
{
    return t == varOleStr || t == varString || t == varUString;
}

// Text to number with the regional decimal separator (a '.' is also accepted when it is
// not the thousands separator in use).
bool textToDouble(const QString& text, double& out)
{
    if (TryStrToFloat(text, out))
        return true;
    const TFormatSettings& fs = FormatSettings();
    if (fs.DecimalSeparator != u'.') {
        // Works on a copy, so the regional settings stay as they are. Text containing the regional
        // decimal separator is not tried again: in a comma region the dot reading would take the
        // comma of "1,5" for a thousands separator.
        TFormatSettings dot = fs;
        dot.DecimalSeparator = u'.';
        dot.ThousandSeparator = u',';
        if (!text.contains(fs.DecimalSeparator) && TryStrToFloat(text, out, dot))
            return true;
    }
    return false;
}

int64_t roundToInt64(double d, const Variant& v, const QString& target)
{
    // The bound is 2 to the power 63, which a double holds exactly. The upper test includes it
    // because int64_t ends one below; the lower test lets the negative bound through because it
    // still fits. NaN and infinities have no integer form.
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        cannotConvert(v, target);
    return static_cast<int64_t>(std::nearbyint(d));  // ties to even, as the platform rounds
}

}  // namespace

Currency Currency::fromDouble(double value)
{
    // The bound keeps the scaled value inside int64_t: 922337203685477 times 10,000 is
    // 9223372036854770000, just below the maximum of 9223372036854775807.
    if (!std::isfinite(value) || std::fabs(value) >= kCurrencyLimit)
        cannotConvert(Variant(value), QStringLiteral("Currency"));
    // Decimal rounding avoids binary artefacts such as 1.00005 * 10000 = 10000.4999...
    QString text = RoundToDecimalText(value, 4);
    // Dropping the dot multiplies by 10,000, which relies on the text carrying exactly four
    // decimals: "1.5000" becomes 15000, while "1.5" would become 15.
    text.remove(u'.');
    bool ok = false;
    Currency c;
    c.scaled = text.toLongLong(&ok);
    if (!ok)
        cannotConvert(Variant(value), QStringLiteral("Currency"));
    return c;
}

Variant::Variant() = default;

// The type code tells which union member was written: b for Booleans, i for signed integers, d for
// floating point. Reading by the wrong code would give unrelated bits.
Variant::Variant(bool value) : m_type(varBoolean) { m_num.b = value; }
Variant::Variant(int value) : m_type(varInteger) { m_num.i = value; }
Variant::Variant(int64_t value) : m_type(varInt64) { m_num.i = value; }
Variant::Variant(double value) : m_type(varDouble) { m_num.d = value; }
Variant::Variant(const QString& value) : m_type(varUString), m_str(value) {}
Variant::Variant(const char16_t* value) : m_type(varUString), m_str(QString::fromUtf16(value)) {}

Variant::Variant(const QByteArray& bytes) : m_type(varArray | varByte)
{
    m_array = std::make_shared<Array>();
    m_array->elemType = varByte;
    m_array->packed = true;
    m_array->bytes = bytes;
}

// Null is distinct from the empty variant of the default constructor: toInt64 gives 0 for empty
// but raises for null, and equals keeps the two apart.
Variant Variant::Null()
{
    Variant v;
    v.m_type = varNull;
    return v;
}

Variant Variant::fromSmallint(int16_t value)
{
    Variant v;
    v.m_type = varSmallint;
    v.m_num.i = value;
    return v;
}

Variant Variant::fromShortInt(int8_t value)
{
    Variant v;
    v.m_type = varShortInt;
    v.m_num.i = value;
    return v;
}

Variant Variant::fromByte(uint8_t value)
{
    Variant v;
    v.m_type = varByte;
    v.m_num.i = value;
    return v;
}

Variant Variant::fromWord(uint16_t value)
{
    Variant v;
    v.m_type = varWord;
    v.m_num.i = value;
    return v;
}

Variant Variant::fromLongWord(uint32_t value)
{
    Variant v;
    v.m_type = varLongWord;
    v.m_num.i = value;
    return v;
}

Variant Variant::fromUInt64(uint64_t value)
{
    Variant v;
    v.m_type = varUInt64;
    v.m_num.u = value;
    return v;
}

Variant Variant::fromSingle(float value)
{
    Variant v;
    v.m_type = varSingle;
    v.m_num.d = value;
    return v;
}

Variant Variant::fromCurrency(Currency value)
{
    Variant v;
    v.m_type = varCurrency;
    v.m_num.i = value.scaled;
    return v;
}

Variant Variant::fromDate(TDateTime value)
{
    Variant v;
    v.m_type = varDate;
    v.m_num.d = value;
    return v;
}

Variant Variant::fromOleStr(const QString& value)
{
    Variant v(value);
    v.m_type = varOleStr;
    return v;
}

Variant Variant::fromAnsiString(const QString& value)
{
    Variant v(value);
    v.m_type = varString;
    return v;
}

// The count is worked out in 64 bits because the difference of two int bounds can overflow an int.
// Bounds 1..0 give a count of 0 and an empty array; 1..-1 give -1 and raise.
Variant Variant::createArray(int lowBound, int highBound)
{
    const int64_t count = int64_t(highBound) - lowBound + 1;
    if (count < 0)
        throw EVariantError(QStringLiteral("Variant array bounds error"));
    Variant v;
    v.m_type = varArray | varVariant;
    v.m_array = std::make_shared<Array>();
    v.m_array->low = lowBound;
    v.m_array->items.resize(qsizetype(count));
    return v;
}

Variant Variant::arrayOf(const QList<Variant>& items)
{
    Variant v;
    v.m_type = varArray | varVariant;
    v.m_array = std::make_shared<Array>();
    v.m_array->items = items;
    return v;
}

uint16_t Variant::VarType() const { return m_type; }
bool Variant::IsEmpty() const { return m_type == varEmpty; }
bool Variant::IsNull() const { return m_type == varNull; }
bool Variant::IsArray() const { return (m_type & varArray) != 0; }

bool Variant::IsNumeric() const
{
    if (IsArray())
        return false;
    const uint16_t t = BaseType();
    return isIntegerCode(t) || t == varSingle || t == varDouble || t == varCurrency;
}

bool Variant::IsString() const
{
    return !IsArray() && isStringCode(BaseType());
}

// toInt64 does the parsing and rounding, which leaves the range to check: 3000000000 passes there
// and raises here. Text that is no number raises with Int64 as the target in the message.
int Variant::toInt() const
{
    const int64_t v = toInt64();
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        cannotConvert(*this, QStringLiteral("Integer"));
    return static_cast<int>(v);
}

int64_t Variant::toInt64() const
{
    if (IsArray())
        cannotConvert(*this, QStringLiteral("Int64"));
    const uint16_t t = BaseType();
    switch (t) {
    case varEmpty: return 0;
    // True is -1 in the numeric conversions. toBool takes a non-zero number as true, so the value
    // survives the way back.
    case varBoolean: return m_num.b ? -1 : 0;
    case varUInt64:
        if (m_num.u > uint64_t(std::numeric_limits<int64_t>::max()))
            cannotConvert(*this, QStringLiteral("Int64"));
        return static_cast<int64_t>(m_num.u);
    case varSingle: case varDouble: case varDate:
        return roundToInt64(m_num.d, *this, QStringLiteral("Int64"));
    case varCurrency: {
        // Round half to even on the four decimals.
        const int64_t q = m_num.i / 10000;
        // Division truncates toward zero, so r carries the sign of the amount. 2.5 is held as
        // 25000: q is 2, r is 5000, q is even and the result stays 2. 3.5 gives q 3 and becomes 4;
        // -3.5 becomes -4 by the second branch.
        const int64_t r = m_num.i % 10000;
        int64_t result = q;
        if (r > 5000 || (r == 5000 && (q % 2 != 0)))
            ++result;
        else if (r < -5000 || (r == -5000 && (q % 2 != 0)))
            --result;
        return result;
    }
    case varOleStr: case varString: case varUString: {
        int64_t iv = 0;
        // Whole numbers are parsed as integers first, since a double holds them all exactly just
        // up to 2 to the power 53. The double path is for text such as "2.5", which rounds to 2.
        if (TryStrToInt64(m_str, iv))
            return iv;
        double d = 0;
        if (textToDouble(m_str, d))
            return roundToInt64(d, *this, QStringLiteral("Int64"));
        cannotConvert(*this, QStringLiteral("Int64"));
    }
    default:
        if (isIntegerCode(t))
            return m_num.i;
        cannotConvert(*this, QStringLiteral("Int64"));
    }
}

double Variant::toDouble() const
{
    if (IsArray())
        cannotConvert(*this, QStringLiteral("Double"));
    const uint16_t t = BaseType();
    switch (t) {
    case varEmpty: return 0.0;
    case varBoolean: return m_num.b ? -1.0 : 0.0;
    case varUInt64: return static_cast<double>(m_num.u);
    case varSingle: case varDouble: case varDate: return m_num.d;
    case varCurrency: return static_cast<double>(m_num.i) / 10000.0;
    case varOleStr: case varString: case varUString: {
        double d = 0;
        if (textToDouble(m_str, d))
            return d;
        cannotConvert(*this, QStringLiteral("Double"));
    }
    default:
        if (isIntegerCode(t))
            return static_cast<double>(m_num.i);
        cannotConvert(*this, QStringLiteral("Double"));
    }
}

Currency Variant::toCurrency() const
{
    if (IsArray())
        cannotConvert(*this, QStringLiteral("Currency"));
    const uint16_t t = BaseType();
    if (t == varCurrency) {
        Currency c;
        c.scaled = m_num.i;
        return c;
    }
    if (isIntegerCode(t) && t != varUInt64) {
        Currency c;
        c.scaled = m_num.i * 10000;
        return c;
    }
    const double d = toDouble();
    // Tested here as well as in fromDouble so that the message names this variant's own type, such
    // as UnicodeString, and not the Double that fromDouble would wrap.
    if (!std::isfinite(d) || std::fabs(d) >= kCurrencyLimit)
        cannotConvert(*this, QStringLiteral("Currency"));
    return Currency::fromDouble(d);
}

TDateTime Variant::toDateTime() const
{
    if (IsArray())
        cannotConvert(*this, QStringLiteral("Date"));
    const uint16_t t = BaseType();
    if (isStringCode(t)) {
        TDateTime out = 0;
        if (TryStrToDateTime(m_str, out))
            return out;
        double d = 0;
        if (textToDouble(m_str, d))
            return d;
        cannotConvert(*this, QStringLiteral("Date"));
    }
    if (t == varNull || t == varError || t == varDispatch || t == varUnknown || t == varVariant)
        cannotConvert(*this, QStringLiteral("Date"));
    return toDouble();
}

bool Variant::toBool() const
{
    if (IsArray())
        cannotConvert(*this, QStringLiteral("Boolean"));
    const uint16_t t = BaseType();
    switch (t) {
    case varEmpty: return false;
    case varBoolean: return m_num.b;
    case varOleStr: case varString: case varUString: {
        // Case and outer blanks do not matter, and a number goes by its difference from zero: "
        // TRUE " and "2" give true, "0" gives false. Other text raises and does not count as
        // false.
        const QString s = m_str.trimmed();
        if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
        double d = 0;
        if (textToDouble(s, d))
            return d != 0.0;
        cannotConvert(*this, QStringLiteral("Boolean"));
    }
    case varSingle: case varDouble: case varDate: return m_num.d != 0.0;
    case varCurrency: return m_num.i != 0;
    case varUInt64: return m_num.u != 0;
    default:
        if (isIntegerCode(t))
            return m_num.i != 0;
        cannotConvert(*this, QStringLiteral("Boolean"));
    }
}

QString Variant::toString() const
{
    if (IsArray())
        cannotConvert(*this, QStringLiteral("String"));
    const uint16_t t = BaseType();
    switch (t) {
    case varEmpty: case varNull: return QString();
    case varBoolean: return m_num.b ? QStringLiteral("True") : QStringLiteral("False");
    case varUInt64: return QString::number(m_num.u);
    case varSingle: return FloatToStr(static_cast<double>(static_cast<float>(m_num.d)));
    case varDouble: return FloatToStr(m_num.d);
    case varCurrency: {
        Currency c;
        c.scaled = m_num.i;
        return CurrToStr(c);
    }
    case varDate: return DateTimeToStr(m_num.d);
    case varOleStr: case varString: case varUString: return m_str;
    default:
        if (isIntegerCode(t))
            return QString::number(m_num.i);
        cannotConvert(*this, QStringLiteral("String"));
    }
}

QByteArray Variant::toBytes() const
{
    if (IsArray()) {
        if (m_array->packed)
            return m_array->bytes;
        QByteArray out;
        out.reserve(m_array->items.size());
        for (const Variant& item : std::as_const(m_array->items)) {
            // Elements may have been replaced through operator[], so each is converted and checked
            // again: the text "65" passes as 65, while 256 raises and names the element's type.
            const int64_t b = item.toInt64();
            if (b < 0 || b > 255)
                cannotConvert(item, QStringLiteral("Byte"));
            out.append(static_cast<char>(b));
        }
        return out;
    }
    if (IsString())
        return m_str.toUtf8();
    if (IsEmpty())
        return QByteArray();
    cannotConvert(*this, QStringLiteral("Array Byte"));
}

int Variant::DimCount() const
{
    return IsArray() ? 1 : 0;
}

int Variant::LowBound(int dim) const
{
    if (!IsArray())
        notAnArray();
    if (dim != 1)
        throw EVariantError(QStringLiteral("Variant array dimension out of range"));
    return m_array->low;
}

int Variant::HighBound(int dim) const
{
    if (!IsArray())
        notAnArray();
    if (dim != 1)
        throw EVariantError(QStringLiteral("Variant array dimension out of range"));
    // Three elements from 5 give 7. An empty array ends one below its low bound, so a loop from
    // LowBound to HighBound does nothing.
    return int(int64_t(m_array->low) + m_array->count() - 1);
}

int Variant::Count() const
{
    return IsArray() ? m_array->count() : 0;
}

// Though const, it may unpack the array, and copies sharing it then see the unpacked form; the
// values stay the same. The reference points into the array's list, so it must not be kept beyond
// the array's lifetime.
const Variant& Variant::at(int index) const
{
    if (!IsArray())
        notAnArray();
    const qsizetype at = m_array->offset(index);
    if (at < 0)
        indexOutOfBounds();
    m_array->unpack();
    return m_array->items.at(at);
}

// Gives write access, so a shared array is copied first and the other holders keep their values.
// Copying before unpack also leaves their bytes packed. Reading an element of a non-const variant
// takes this path too; at avoids the copy.
Variant& Variant::operator[](int index)
{
    if (!IsArray())
        notAnArray();
    const qsizetype at = m_array->offset(index);
    if (at < 0)
        indexOutOfBounds();
    if (m_array.use_count() > 1)
        m_array = std::make_shared<Array>(*m_array);
    m_array->unpack();
    return m_array->items[at];
}

QList<Variant> Variant::items() const
{
    if (!IsArray())
        return {};
    m_array->unpack();
    return m_array->items;
}

// The order of the tests matters: arrays, null, empty, Booleans, text and last numbers, each step
// relying on the earlier kinds being gone. A conversion that fails counts as unequal and does not
// raise.
bool Variant::equals(const Variant& other) const
{
    const Variant& a = *this;
    const Variant& b = other;
    if (a.IsArray() || b.IsArray()) {
        if (!a.IsArray() || !b.IsArray())
            return false;
        // Arrays over 0..1 and 1..2 differ even with the same elements. Element types are not
        // compared, so a byte array can equal an array of variants holding the same numbers.
        if (a.LowBound() != b.LowBound() || a.Count() != b.Count())
            return false;
        if (a.m_array->packed && b.m_array->packed)
            return a.m_array->bytes == b.m_array->bytes;
        for (int i = a.LowBound(); i <= a.HighBound(); ++i)
            if (!a.at(i).equals(b.at(i)))
                return false;
        return true;
    }
    const uint16_t ta = a.BaseType();
    const uint16_t tb = b.BaseType();
    if (ta == varNull || tb == varNull)
        return ta == tb;
    // Empty does not equal 0, although it converts to 0.
    if (ta == varEmpty || tb == varEmpty) {
        if (ta == tb)
            return true;
        const Variant& other2 = (ta == varEmpty) ? b : a;
        return other2.IsString() && other2.m_str.isEmpty();
    }
    const bool sa = isStringCode(ta);
    const bool sb = isStringCode(tb);
    if (sa && sb)
        return a.m_str == b.m_str;
    // Has to precede the text and number tests: through toBool, true equals 5 and "true", whereas
    // as a number true would be -1 and "true" would not parse. Text with no Boolean form, such as
    // "yes", raises in toBool and is unequal here.
    if (ta == varBoolean || tb == varBoolean) {
        try {
            return a.toBool() == b.toBool();
        } catch (const EVariantError&) {
            return false;
        }
    }
    if (sa || sb) {
        const Variant& s = sa ? a : b;
        const Variant& n = sa ? b : a;
        if (n.BaseType() == varDate) {
            TDateTime dt = 0;
            if (TryStrToDateTime(s.m_str, dt))
                return dt == n.m_num.d;
        }
        double d = 0;
        if (textToDouble(s.m_str, d))
            return d == n.toDouble();
        return false;
    }
    // Two amounts are compared by their scaled integers, free of rounding; an amount against
    // another kind of number is compared as a double below.
    if (ta == varCurrency && tb == varCurrency)
        return a.m_num.i == b.m_num.i;
    if (isIntegerCode(ta) && isIntegerCode(tb)) {
        if (ta == varUInt64 || tb == varUInt64) {
            if (ta == tb)
                return a.m_num.u == b.m_num.u;
            const Variant& u = (ta == varUInt64) ? a : b;
            const Variant& s = (ta == varUInt64) ? b : a;
            // Signed -1 and unsigned 18446744073709551615 have the same bits, so the sign is
            // tested before the values are compared.
            return s.m_num.i >= 0 && uint64_t(s.m_num.i) == u.m_num.u;
        }
        return a.m_num.i == b.m_num.i;
    }
    try {
        // There is no tolerance: a single made from 0.1 differs from the double 0.1, because
        // widening keeps the single's rounding error.
        return a.toDouble() == b.toDouble();
    } catch (const EVariantError&) {
        return false;
    }
}

QString Variant::typeName() const
{
    if (IsArray())
        return QStringLiteral("Array ") + baseTypeName(m_type);
    return baseTypeName(m_type);
}

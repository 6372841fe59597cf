#pragma once

#include "platform/values/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// Variant type codes (low 12 bits) and flags.
enum VarTypeCode : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,   // narrow (code-page) string
    varUString = 0x0102,  // wide reference-counted string
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000,
};

// Fixed-point money with four decimals, as the platform's currency type.
struct Currency
{
    int64_t scaled = 0;  // value × 10,000

    static Currency fromDouble(double value);  // rounded half away from zero
    double toDouble() const { return double(scaled) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
};

class Variant;
using OleVariant = Variant;

// The platform's variant: empty, null, numbers, currency, dates, strings, Booleans and
// (nested) arrays with bounds. Conversions raise EVariantError when a value cannot convert.
class Variant
{
public:
    Variant();                              // empty (unassigned)
    Variant(bool value);                    // varBoolean
    Variant(int value);                     // varInteger
    Variant(int64_t value);                 // varInt64
    Variant(long long value) : Variant(static_cast<int64_t>(value)) {}  // qint64 / qlonglong
    Variant(double value);                  // varDouble
    Variant(const QString& value);          // varUString
    Variant(const char16_t* value);         // varUString
    Variant(const char* value) = delete;    // would silently become a Boolean; use u"..."
    Variant(const QByteArray& bytes);       // byte array: varArray | varByte, bounds 0..n-1

    static Variant Null();
    static Variant fromSmallint(int16_t value);
    static Variant fromShortInt(int8_t value);
    static Variant fromByte(uint8_t value);
    static Variant fromWord(uint16_t value);
    static Variant fromLongWord(uint32_t value);
    static Variant fromUInt64(uint64_t value);
    static Variant fromSingle(float value);
    static Variant fromCurrency(Currency value);
    static Variant fromDate(TDateTime value);        // varDate
    static Variant fromOleStr(const QString& value); // varOleStr (wide COM string)
    static Variant fromAnsiString(const QString& value);  // varString
    // Array of variants (varArray | varVariant) with the given bounds, elements empty.
    static Variant createArray(int lowBound, int highBound);
    static Variant arrayOf(const QList<Variant>& items);  // bounds 0..n-1

    uint16_t VarType() const;              // full code with the array flag
    uint16_t BaseType() const { return VarType() & varTypeMask; }
    bool IsEmpty() const;
    bool IsNull() const;
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsArray() const;
    bool IsNumeric() const;                // integer kinds, single, double, currency
    bool IsString() const;                 // varOleStr, varString, varUString

    // Conversions: empty converts to 0 / "" / false; null raises for numbers and dates.
    int toInt() const;
    int64_t toInt64() const;
    double toDouble() const;
    Currency toCurrency() const;
    TDateTime toDateTime() const;
    bool toBool() const;
    QString toString() const;              // null gives ""
    QByteArray toBytes() const;            // byte arrays and strings

    // Arrays.
    int DimCount() const;                  // 0 when not an array
    int LowBound(int dim = 1) const;
    int HighBound(int dim = 1) const;
    int Count() const;                     // elements of the first dimension
    const Variant& at(int index) const;    // index within the bounds, else EVariantError
    Variant& operator[](int index);        // detaches a shared array before writing
    QList<Variant> items() const;

    // Equality with conversion: numbers and dates compare numerically, strings exactly,
    // Booleans as Booleans; null equals only null and empty equals only empty (or "").
    bool equals(const Variant& other) const;
    friend bool operator==(const Variant& a, const Variant& b) { return a.equals(b); }
    friend bool operator!=(const Variant& a, const Variant& b) { return !a.equals(b); }

    QString typeName() const;              // for messages, e.g. "Integer", "OleStr"

private:
    struct Array;
    uint16_t m_type = varEmpty;
    union {
        int64_t i;
        uint64_t u;
        double d;
        bool b;
    } m_num{};
    QString m_str;
    std::shared_ptr<Array> m_array;
};

// Platform-style free functions.
inline uint16_t VarType(const Variant& v) { return v.VarType(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline Variant VarArrayCreate(int low, int high) { return Variant::createArray(low, high); }
inline Variant VarArrayOf(const QList<Variant>& items) { return Variant::arrayOf(items); }
inline int VarArrayLowBound(const Variant& v, int dim) { return v.LowBound(dim); }
inline int VarArrayHighBound(const Variant& v, int dim) { return v.HighBound(dim); }
inline int VarArrayDimCount(const Variant& v) { return v.DimCount(); }
inline QString VarToStr(const Variant& v) { return v.toString(); }

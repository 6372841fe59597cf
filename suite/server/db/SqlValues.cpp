/*
 * Converts values between the program's Variant and Qt's QVariant in both directions, and turns
 * query results into a TDataPacket. ToSql checks a parameter against its field type before binding
 * it, raising EServerError that names the parameter. ReadRows first reads the whole result under
 * the row and size limits, then chooses one type per column from the values seen, and last
 * converts the values to that type, using FromSql for several kinds. While it reads, a ResultShare
 * reserves the estimated memory in a counter shared between results, and the caller can take that
 * reservation over.
 */
#include "suite/server/db/SqlValues.h"

#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>

#include <cmath>
#include <limits>
#include <utility>

namespace SqlValues {
namespace {

// Gives the null a type, so that it binds with the same type as a value of the field. Dates are
// Double on SQLite because ToSql binds them there as serial numbers.
QVariant nullOf(TFieldType type, bool sqlite)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        return QVariant(QMetaType(QMetaType::LongLong));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return QVariant(QMetaType(QMetaType::Double));
    case TFieldType::ftBoolean:
        return QVariant(QMetaType(QMetaType::Bool));
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTime:
        return QVariant(QMetaType(sqlite ? QMetaType::Double : QMetaType::QDateTime));
    case TFieldType::ftBlob:
        return QVariant(QMetaType(QMetaType::QByteArray));
    default:
        return QVariant(QMetaType(QMetaType::QString));
    }
}

// Being noreturn, it lets ToSql call it in its last switch without a break or a return after it.
[[noreturn]] void cannotConvert(const QString& name, const Variant& value, const char* what)
{
    throw EServerError(QStringLiteral("Error: el valor del parámetro \"%1\" (%2) no es %3")
                           .arg(name, value.typeName(), QString::fromUtf8(what)));
}

[[noreturn]] void outOfRange(const QString& name, const QString& shown, const char* what)
{
    throw EServerError(QStringLiteral("Error: el valor del parámetro \"%1\" (%2) está fuera del rango de %3")
                           .arg(name, shown, QString::fromUtf8(what)));
}

// The integer range that a parameter of that type can bind without being changed.
std::pair<qlonglong, qlonglong> integerRange(TFieldType t, const char*& what)
{
    // Also sets what, the words that outOfRange puts at the end of its message, so a range and its
    // description stay together.
    switch (t) {
    case TFieldType::ftSmallint: what = "un entero corto"; return {-32768, 32767};
    case TFieldType::ftWord: what = "un entero sin signo de 16 bits"; return {0, 65535};
    case TFieldType::ftInteger: what = "un entero"; return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    default: what = "un entero de 64 bits"; return {std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::max()};
    }
}

QVariant boundedInteger(const Variant& value, TFieldType t, const QString& name)
{
    const char* what = "";
    const auto [lo, hi] = integerRange(t, what);
    // Strings and floating values go through double: "12" becomes 12.0 and is bound as the integer
    // 12.
    if (value.IsString() || value.BaseType() == varDouble || value.BaseType() == varSingle
        || value.BaseType() == varCurrency) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw EServerError(QStringLiteral("Error: el valor del parámetro \"%1\" no es un número finito").arg(name));
        if (std::floor(d) != d) {
            // Fractions are bound by the same range: for ftSmallint 2.5 is bound as 2.5 and
            // 40000.5 is refused. A double with a fraction is far below 2^63, so that limit needs
            // no test here.
            if (d < double(lo) || d > double(hi))
                outOfRange(name, QString::number(d, 'g', 17), what);
            return QVariant(d);  // a fraction is kept rather than cut
        }
        // 2^63 itself is the first double past the 64-bit range.
        if (d < double(lo) || d >= 9223372036854775808.0 || d > double(hi))
            outOfRange(name, QString::number(d, 'g', 17), what);
        // The cast is defined only for values below 2^63. For 64-bit types double(hi) rounds up to
        // exactly 2^63, so comparing with hi alone would let that value reach the cast.
        return QVariant(qlonglong(d));
    }
    if (value.BaseType() == varUInt64) {
        // toInt64 answers the bits; a value past INT64_MAX shows negative.
        const qlonglong i = qlonglong(value.toInt64());
        // An unsigned value cannot lie below lo, so a negative i here means that the top bit was
        // set. The message shows value.toString(), since i would print as a negative number.
        if (i < 0 || i > hi)
            outOfRange(name, value.toString(), what);
        return QVariant(i);
    }
    const qlonglong i = qlonglong(value.toInt64());
    if (i < lo || i > hi)
        outOfRange(name, QString::number(i), what);
    return QVariant(i);
}

} // namespace

QVariant ToSql(const Variant& value, TFieldType type, bool sqlite, const QString& name)
{
    // A null without a field type becomes a date null when the variant is of date type; otherwise
    // nullOf's default gives a string null.
    if (value.IsNull() || value.IsEmpty())
        return nullOf(type == TFieldType::ftUnknown && value.BaseType() == varDate
                          ? TFieldType::ftDateTime : type, sqlite);
    // Bytes are the one kind of array admitted; they are bound as a whole.
    const bool byteArray = value.IsArray() && value.BaseType() == varByte;
    if (value.IsArray() && !byteArray)
        throw EServerError(QStringLiteral("Error: el parámetro \"%1\" no admite un arreglo").arg(name));

    TFieldType t = type;
    // Without a field type, the value's own type decides. varByte alone is a number, but an array
    // of varByte is a blob, hence the test inside the integer cases.
    if (t == TFieldType::ftUnknown) {
        switch (value.BaseType()) {
        case varBoolean: t = TFieldType::ftBoolean; break;
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        case varLongWord: case varInt64: case varUInt64:
            t = byteArray ? TFieldType::ftBlob : TFieldType::ftLargeint; break;
        case varSingle: case varDouble: t = TFieldType::ftFloat; break;
        case varCurrency: t = TFieldType::ftCurrency; break;
        case varDate: t = TFieldType::ftDateTime; break;
        default: t = TFieldType::ftString; break;
        }
    }
    try {
        if (IsDateFieldType(t)) {
            const TDateTime serial = value.toDateTime();
            if (!std::isfinite(double(serial)))
                cannotConvert(name, value, "una fecha");
            // On SQLite the three date types bind the whole serial, day and time of day together;
            // the other engine gets a QDate, QTime or QDateTime according to the type.
            if (sqlite)
                return QVariant(double(serial));
            if (t == TFieldType::ftDate)
                return QVariant(SerialToQDateTime(serial).date());
            if (t == TFieldType::ftTime)
                return QVariant(SerialToQDateTime(serial).time());
            return QVariant(SerialToQDateTime(serial));
        }
        switch (t) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftLargeint:
            return boundedInteger(value, t, name);
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD: {
            const double d = value.toDouble();
            if (!std::isfinite(d))
                throw EServerError(QStringLiteral("Error: el valor del parámetro \"%1\" no es un número finito").arg(name));
            return QVariant(d);
        }
        case TFieldType::ftBoolean:
            // SQLite has no boolean storage class, so the value is bound as 0 or 1.
            return sqlite ? QVariant(int(value.toBool())) : QVariant(value.toBool());
        case TFieldType::ftBlob:
            return QVariant(value.toBytes());
        default: {
            // A byte array given for a text field is still bound as bytes, without passing through
            // a string.
            if (byteArray)
                return QVariant(value.toBytes());
            const QString text = value.toString();
            // PostgreSQL's text types cannot hold U+0000; the value is refused here by parameter
            // name, on both engines.
            if (text.contains(QChar(0)))
                throw EServerError(QStringLiteral(
                    "Error: el valor del parámetro \"%1\" contiene el carácter nulo (U+0000)").arg(name));
            return QVariant(text);
        }
        }
    } catch (const EServerError&) {
        // The refusals raised inside the try already carry their exact message; this handler must
        // come first so that the next one does not replace it with a general one.
        throw;
    } catch (const Exception&) {
        switch (t) {
        case TFieldType::ftDate: case TFieldType::ftDateTime: case TFieldType::ftTime:
            cannotConvert(name, value, "una fecha");
        case TFieldType::ftBoolean:
            cannotConvert(name, value, "un valor lógico");
        default:
            cannotConvert(name, value, "un número");
        }
    }
}

Variant FromSql(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Variant::Null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return Variant(v.toBool());
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::UChar: case QMetaType::SChar:
        return Variant(v.toInt());
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong: {
        const qlonglong i = v.toLongLong();
        // 64-bit integers that fit are handed out as int, so the variant's type depends on the
        // value. ReadRows undoes this for columns it declares ftLargeint.
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return Variant(int(i));
        return Variant(int64_t(i));
    }
    case QMetaType::Double: case QMetaType::Float:
        return Variant(v.toDouble());
    case QMetaType::QDate:
        return Variant::fromDate(FromQDate(v.toDate()));
    case QMetaType::QDateTime:
        return Variant::fromDate(FromQDateTime(v.toDateTime()));
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        // A time becomes the fraction of a day that a serial uses: noon gives 0.5.
        return Variant::fromDate(t.msecsSinceStartOfDay() / kMSecsPerDay);
    }
    case QMetaType::QByteArray:
        return Variant(v.toByteArray());
    default:
        return Variant(v.toString());
    }
}

namespace {

enum class Kind { None, Integer, Float, Text, Bytes, Bool, Date, Time };

Kind kindOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return Kind::Bool;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::UChar: case QMetaType::SChar: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
        return Kind::Integer;
    case QMetaType::Double: case QMetaType::Float: return Kind::Float;
    case QMetaType::QDate: case QMetaType::QDateTime: return Kind::Date;
    case QMetaType::QTime: return Kind::Time;
    case QMetaType::QByteArray: return Kind::Bytes;
    default: return Kind::Text;
    }
}

Kind kindOfMeta(int typeId)
{
    // Without this test kindOf would answer Text for an unknown type, and ReadRows could not tell
    // that the column has no declared type.
    if (typeId == QMetaType::UnknownType)
        return Kind::None;
    // An empty value of the type is enough, since kindOf looks at the type id and not at the
    // content.
    QVariant probe{QMetaType(typeId)};
    return kindOf(probe);
}

// Expects the name already in upper case; ReadRows uses it for SQLite columns only.
bool namedLikeDate(const QString& upper)
{
    return upper.startsWith(u"FEC_") || upper.startsWith(u"FECHA");
}

// The one kind that holds all values seen.
Kind merge(Kind a, Kind b)
{
    // None is the neutral start. Integer with Float or Bool gives Float, while Integer with Text,
    // or Date with Time, gives Text, which can show either one.
    if (a == Kind::None) return b;
    if (b == Kind::None || a == b) return a;
    auto numeric = [](Kind k) { return k == Kind::Integer || k == Kind::Float || k == Kind::Bool; };
    if (numeric(a) && numeric(b))
        return Kind::Float;
    return Kind::Text;
}

} // namespace

namespace {

// The rows of a query that Qt's driver steps through.
class QueryRows : public RowSource
{
public:
    // Keeps a reference, so the query must outlive this object. It must also have been executed
    // already, because the column count is read once here.
    explicit QueryRows(QSqlQuery& q) : m_q(q), m_n(q.record().count()) {}
    bool next(QList<QVariant>& row) override
    {
        if (!m_q.next())
            return false;
        row.clear();
        row.reserve(m_n);
        for (int c = 0; c < m_n; ++c)
            row.append(m_q.value(c));
        return true;
    }
    QSqlRecord record() const override { return m_q.record(); }

private:
    QSqlQuery& m_q;
    int m_n;
};

} // namespace

void ResultTooLarge(int64_t maxBytes)
{
    throw EServerError(QStringLiteral(
        "Error: el resultado de la consulta excede el máximo del servidor de %1 bytes; acótela con condiciones")
                           .arg(maxBytes));
}

void NoRoomForResult()
{
    throw EServerError(QStringLiteral(
        "Error: el servidor no tiene memoria libre para este resultado ahora; intente de nuevo en unos momentos"));
}

void RowTooLarge(int64_t maxRowBytes)
{
    throw EServerError(QStringLiteral(
        "Error: una fila del resultado de la consulta excede el máximo del servidor de %1 bytes; acótela con condiciones")
                           .arg(maxRowBytes));
}

// A size by content: a string counts its UTF-16 units, not bytes, and values that are neither
// strings nor byte arrays count 8. ReadRows doubles the string part for its total in bytes.
int64_t RowBytes(const QVariant& v)
{
    const int id = v.typeId();
    return id == QMetaType::QString ? int64_t(v.toString().size())
           : id == QMetaType::QByteArray ? int64_t(v.toByteArray().size())
                                         : 8;
}

ResultShare& ResultShare::operator=(ResultShare&& other) noexcept
{
    if (this != &other) {
        // Gives back what this share held before taking over the other's. The other is left with
        // no counter and nothing held, so the same bytes are not subtracted twice.
        Release();
        m_inFlight = std::exchange(other.m_inFlight, nullptr);
        m_budget = other.m_budget;
        m_held = std::exchange(other.m_held, 0);
    }
    return *this;
}

// Takes the total needed so far, not an increment. With nothing held and 100000 asked, it reserves
// 362144, so further calls up to that total return without touching the shared counter.
void ResultShare::Cover(int64_t bytes)
{
    constexpr int64_t kStep = 256 * 1024;
    if (!m_inFlight || bytes <= m_held)
        return;
    const int64_t more = bytes - m_held + kStep;
    // Recorded before the budget test: if that test throws, Release still subtracts exactly what
    // was added.
    m_held += more;
    // fetch_add answers the value before the addition, hence the second + more. Adding first and
    // testing afterwards keeps two threads from both taking the last free room.
    if (m_inFlight->fetch_add(more) + more > m_budget)
        NoRoomForResult();
}

void ResultShare::Release()
{
    if (m_inFlight && m_held)
        m_inFlight->fetch_sub(m_held);
    // Makes a second Release harmless.
    m_held = 0;
}

TDataPacket ReadPacket(QSqlQuery& query, bool sqlite, const QHash<QString, QString>& dateColumns,
                       const ResultLimits& limits, ResultShare* keep)
{
    QueryRows rows(query);
    return ReadRows(rows, sqlite, dateColumns, limits, keep);
}

TDataPacket ReadRows(RowSource& source, bool sqlite, const QHash<QString, QString>& dateColumns,
                     const ResultLimits& limits, ResultShare* keep)
{
    TDataPacket packet;
    QList<QList<QVariant>> raw;
    int64_t bytes = 0;
    // What this result holds of the shared budget; the rows read and the packet count twice,
    // so that once the rows are gone it covers the packet and its encoded reply.
    ResultShare share(limits.inFlight, limits.budget);
    // What a row takes in memory beyond its values' contents: its list and each value's
    // holder, in the rows read and again in the packet.
    constexpr int64_t kRowCost = 96;
    constexpr int64_t kValueCost = 64;
    constexpr int64_t kCopies = 2;
    int64_t held = 0;  // the estimate of what the rows read so far hold
    QList<QVariant> incoming;
    while (source.next(incoming)) {
        // Tested before the row is stored: with maxRows 100, a result of 100 rows passes and the
        // 101st row raises the error. Zero means no limit, as for the other two limits.
        if (limits.maxRows > 0 && raw.size() >= limits.maxRows)
            throw EServerError(QStringLiteral(
                "Error: la consulta devuelve más de %1 filas, el máximo del servidor; acótela con condiciones")
                                   .arg(limits.maxRows));
        const int64_t before = bytes;
        int64_t rowBytes = 0;
        for (const QVariant& v : std::as_const(incoming)) {
            const int id = v.typeId();
            const int64_t size = RowBytes(v);
            rowBytes += size;
            // A row with a 10-character string and an integer gives rowBytes 18, while bytes grows
            // by 20 + 16 + 16 = 52.
            bytes += (id == QMetaType::QString ? 2 * size : id == QMetaType::QByteArray ? size : 0) + 16;
        }
        if (limits.maxRowBytes > 0 && rowBytes > limits.maxRowBytes)
            RowTooLarge(limits.maxRowBytes);
        if (limits.maxBytes > 0 && bytes > limits.maxBytes)
            ResultTooLarge(limits.maxBytes);
        // The 16 per value already in bytes is taken off kValueCost. That same row adds 2 * (96 +
        // 52 + 48 * 2) = 488.
        held += kCopies * (kRowCost + (bytes - before) + (kValueCost - 16) * int64_t(incoming.size()));
        // Reserved before the row joins raw, so a refusal stops the reading at this row.
        share.Cover(held);
        raw.append(std::move(incoming));
        // A moved-from list has no promised content; the source gets a fresh one.
        incoming = QList<QVariant>();
    }
    const QSqlRecord rec = source.record();
    // The columns of the record index the rows below, so a source must deliver at least n values
    // in each row.
    const int n = rec.count();

    packet.fields.reserve(n);
    QList<Kind> kinds(n, Kind::None);
    for (int c = 0; c < n; ++c) {
        const QSqlField f = rec.field(c);
        const QString upper = f.name().toUpper();
        // The values decide before the declared type does, because SQLite lets a column hold
        // values of different types.
        Kind kind = Kind::None;
        bool wide = false;
        int maxLen = 0;
        for (const auto& row : std::as_const(raw)) {
            const QVariant& v = row[c];
            if (v.isNull())
                continue;
            const Kind k = kindOf(v);
            kind = merge(kind, k);
            if (k == Kind::Integer) {
                const qlonglong i = v.toLongLong();
                // One value outside the int range, such as 3000000000, makes the whole column
                // ftLargeint.
                if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
                    wide = true;
            }
            if (k == Kind::Text)
                maxLen = qMax(maxLen, int(v.toString().size()));
        }
        // Reached with no rows or only nulls; the type that the driver reports is then the only
        // evidence.
        if (kind == Kind::None)
            kind = kindOfMeta(f.metaType().id());
        // The first loop measured only the values that were text themselves. In a mixed column
        // with 'ab' and 123456 the number is sent as text too, so the longest length must rise
        // from 2 to 6.
        if (kind == Kind::Text && f.metaType().id() != QMetaType::QString)
            for (const auto& row : std::as_const(raw))
                if (!row[c].isNull())
                    maxLen = qMax(maxLen, int(row[c].toString().size()));
        // SQLite has no date type, so the column's declaration or its name marks a date. Columns
        // whose rows hold text keep their text; the text case applies only to an empty result.
        if (sqlite && (dateColumns.contains(upper) || namedLikeDate(upper))
            && (kind == Kind::Integer || kind == Kind::Float || kind == Kind::None
                || (kind == Kind::Text && raw.isEmpty())))
            kind = Kind::Date;
        if (kind == Kind::None)
            kind = Kind::Text;

        TPacketField pf;
        pf.name = f.name();
        pf.required = f.requiredStatus() == QSqlField::Required;
        switch (kind) {
        case Kind::Integer: pf.type = wide ? TFieldType::ftLargeint : TFieldType::ftInteger; break;
        case Kind::Float: pf.type = TFieldType::ftFloat; break;
        case Kind::Bool: pf.type = TFieldType::ftBoolean; break;
        case Kind::Bytes: pf.type = TFieldType::ftBlob; break;
        case Kind::Date: pf.type = TFieldType::ftDateTime; break;
        case Kind::Time: pf.type = TFieldType::ftTime; break;
        default: {
            // Lengths outside 1 to 65535 count as undeclared.
            const int declared = f.length() > 0 && f.length() < 65536 ? f.length() : 0;
            const int size = qMax(declared, maxLen);
            // Declared 10 with a longest value of 12 gives a string of 12; undeclared with a
            // longest value of 300 gives a memo. Declared 300 stays a string of 300, and the size
            // is at least 1 even for an empty column.
            if (size > 8000 || (declared == 0 && maxLen > 255)) {
                pf.type = TFieldType::ftMemo;
            } else {
                pf.type = TFieldType::ftString;
                pf.size = qMax(size, 1);
            }
        }
        }
        // Kept for the second pass, which must convert each value to the type announced in the
        // field.
        kinds[c] = kind;
        packet.fields.append(pf);
    }

    packet.rows.reserve(raw.size());
    for (const auto& row : std::as_const(raw)) {
        QList<Variant> out;
        out.reserve(n);
        for (int c = 0; c < n; ++c) {
            const QVariant& v = row[c];
            if (v.isNull()) {
                out.append(Variant::Null());
                continue;
            }
            switch (kinds[c]) {
            case Kind::Date:
                // Dates from the driver go through FromSql; a number is taken as the serial that
                // ToSql binds on SQLite.
                if (kindOf(v) == Kind::Date)
                    out.append(FromSql(v));
                else if (kindOf(v) == Kind::Text) {
                    const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODate);
                    out.append(dt.isValid() ? Variant::fromDate(FromQDateTime(dt)) : Variant::Null());
                } else
                    out.append(Variant::fromDate(v.toDouble()));
                break;
            case Kind::Integer:
                out.append(FromSql(v));
                // FromSql narrows small values to int; here a 5 beside 3000000000 becomes 64-bit
                // again, so the column has one type.
                if (packet.fields[c].type == TFieldType::ftLargeint)
                    out.last() = Variant(int64_t(v.toLongLong()));
                break;
            case Kind::Float:
                // Integers and booleans merged into a Float column become doubles here.
                out.append(Variant(v.toDouble()));
                break;
            case Kind::Bool:
                out.append(Variant(v.toBool()));
                break;
            case Kind::Text:
                out.append(Variant(v.toString()));
                break;
            default:
                out.append(FromSql(v));
            }
        }
        packet.rows.append(std::move(out));
    }
    // The move hands the reservation to the caller, so the budget stays charged after this call.
    // Whatever keep held before is released first.
    if (keep)
        *keep = std::move(share);
    return packet;
}

} // namespace SqlValues

/*
 * Holds named, typed statement parameters and finds their names in SQL text. ParseSQL scans a
 * statement and can rebuild the list with one untyped input parameter per distinct name; callers
 * then fill these through SetValue or a typed setter, and ToValues turns the list into plain value
 * records in list order. Type, value and bound flag change together in the setters, and the As...
 * readers convert whatever is stored on each call. Lookup ignores case and takes the first match,
 * as does removal.
 */
#include "platform/data/Params.h"

#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <cmath>

namespace {

TFieldType TypeOfValue(const Variant& v)
{
    // Arrays go first because BaseType gives the element type: a byte array would otherwise reach
    // the varByte case and be typed as ftSmallint.
    if (v.IsArray())
        return v.BaseType() == varByte ? TFieldType::ftBlob : TFieldType::ftUnknown;
    switch (v.BaseType()) {
    case varSmallint:
    case varShortInt:
    case varByte:
        return TFieldType::ftSmallint;
    case varWord:
        return TFieldType::ftWord;
    case varInteger:
    case varLongWord:
        return TFieldType::ftInteger;
    case varInt64:
    case varUInt64:
        return TFieldType::ftLargeint;
    case varSingle:
    case varDouble:
        return TFieldType::ftFloat;
    case varCurrency:
        return TFieldType::ftCurrency;
    case varDate:
        return TFieldType::ftDateTime;
    case varBoolean:
        return TFieldType::ftBoolean;
    case varOleStr:
    case varString:
    case varUString:
        return TFieldType::ftString;
    default:
        return TFieldType::ftUnknown;
    }
}

// Decides where a name ends in ParseNames: ":a.b" gives "a". A digit may come first, so ":1" gives
// the name "1".
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

}  // namespace

TParam::TParam(const QString& name, TFieldType dataType, TParamType paramType)
    : m_name(name), m_dataType(dataType), m_paramType(paramType)
{
}

void TParam::SetValue(const Variant& value)
{
    // Only an untyped parameter is typed here; a later value of another kind leaves the type
    // alone. A null maps to ftUnknown, so the parameter stays open to be typed by the next value.
    if (m_dataType == TFieldType::ftUnknown)
        m_dataType = TypeOfValue(value);
    // An empty variant is stored as null, yet the parameter counts as bound: null was given, which
    // differs from the state after Clear.
    m_value = value.IsEmpty() ? Variant::Null() : value;
    m_bound = true;
}

QString TParam::AsString() const
{
    if (IsNull())
        return QString();
    // Dates, times and timestamps are all stored as varDate, so the parameter's type picks the
    // format. Any type other than ftDate or ftTime prints both parts.
    if (m_value.BaseType() == varDate) {
        if (m_dataType == TFieldType::ftDate)
            return DateToStr(m_value.toDateTime());
        if (m_dataType == TFieldType::ftTime)
            return TimeToStr(m_value.toDateTime());
        return DateTimeToStr(m_value.toDateTime());
    }
    if (m_value.BaseType() == varBoolean)
        return m_value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (m_value.BaseType() == varDouble || m_value.BaseType() == varSingle)
        return FloatToStr(m_value.toDouble());
    return m_value.toString();
}

// Null reads as 0, so callers that must tell it from a real zero check IsNull first. Text is
// trimmed and parsed: " 42 " gives 42.
int TParam::AsInteger() const
{
    if (IsNull())
        return 0;
    if (m_value.IsString())
        return StrToInt(m_value.toString().trimmed());
    return m_value.toInt();
}

// Goes through AsInteger and keeps the low 16 bits, so 70000 reads as 4464.
int16_t TParam::AsSmallInt() const
{
    return int16_t(AsInteger());
}

int64_t TParam::AsLargeInt() const
{
    if (IsNull())
        return 0;
    if (m_value.IsString())
        return StrToInt64(m_value.toString().trimmed());
    return m_value.toInt64();
}

double TParam::AsFloat() const
{
    if (IsNull())
        return 0.0;
    if (m_value.IsString())
        return StrToFloat(m_value.toString().trimmed());
    return m_value.toDouble();
}

Currency TParam::AsCurrency() const
{
    if (IsNull())
        return Currency{};
    if (m_value.IsString())
        return Currency::fromDouble(StrToFloat(m_value.toString().trimmed()));
    return m_value.toCurrency();
}

TDateTime TParam::AsDateTime() const
{
    // Null has its own marker here because 0.0 is itself a date.
    if (IsNull())
        return kNoDate;
    if (m_value.IsString())
        return StrToDateTime(m_value.toString().trimmed());
    return m_value.toDateTime();
}

bool TParam::AsBoolean() const
{
    if (IsNull())
        return false;
    return m_value.toBool();
}

// Like the other typed setters, replaces whatever type was set before, where SetValue would keep
// it.
void TParam::SetAsString(const QString& value)
{
    m_dataType = TFieldType::ftString;
    m_value = Variant(value);
    m_bound = true;
}

void TParam::SetAsInteger(int value)
{
    m_dataType = TFieldType::ftInteger;
    m_value = Variant(value);
    m_bound = true;
}

void TParam::SetAsSmallInt(int16_t value)
{
    m_dataType = TFieldType::ftSmallint;
    m_value = Variant::fromSmallint(value);
    m_bound = true;
}

void TParam::SetAsLargeInt(int64_t value)
{
    m_dataType = TFieldType::ftLargeint;
    m_value = Variant(value);
    m_bound = true;
}

void TParam::SetAsFloat(double value)
{
    m_dataType = TFieldType::ftFloat;
    m_value = Variant(value);
    m_bound = true;
}

void TParam::SetAsCurrency(Currency value)
{
    m_dataType = TFieldType::ftCurrency;
    m_value = Variant::fromCurrency(value);
    m_bound = true;
}

void TParam::SetAsDate(TDateTime value)
{
    m_dataType = TFieldType::ftDate;
    // The whole part is the day and the fraction the time of day: 45000.75 is stored as 45000
    // here, while SetAsTime stores 0.75, which is 18:00.
    m_value = Variant::fromDate(std::trunc(value));
    m_bound = true;
}

void TParam::SetAsTime(TDateTime value)
{
    m_dataType = TFieldType::ftTime;
    m_value = Variant::fromDate(value - std::trunc(value));
    m_bound = true;
}

void TParam::SetAsDateTime(TDateTime value)
{
    m_dataType = TFieldType::ftDateTime;
    m_value = Variant::fromDate(value);
    m_bound = true;
}

void TParam::SetAsBoolean(bool value)
{
    m_dataType = TFieldType::ftBoolean;
    m_value = Variant(value);
    m_bound = true;
}

// The bound flag comes along, so an unbound source makes this parameter unbound too. The
// parameter's direction stays its own.
void TParam::AssignValue(const TParam& other)
{
    m_dataType = other.m_dataType;
    m_value = other.m_value;
    m_bound = other.m_bound;
}

TParamValue TParam::ToParamValue() const
{
    TParamValue v;
    v.name = m_name;
    v.dataType = m_dataType;
    v.value = m_value;
    return v;
}

// TParams

TParams::TParams(const TParams& other)
{
    // Each parameter is duplicated, so changing one list never alters the other.
    for (const auto& p : other.m_items)
        m_items.push_back(std::make_unique<TParam>(*p));
}

TParams& TParams::operator=(const TParams& other)
{
    if (this != &other) {
        // The copies are built aside and swapped in last; if one throws, the old list is still
        // whole. References to the old parameters end here.
        std::vector<std::unique_ptr<TParam>> items;
        for (const auto& p : other.m_items)
            items.push_back(std::make_unique<TParam>(*p));
        m_items = std::move(items);
    }
    return *this;
}

TParam& TParams::operator[](int index) const
{
    if (index < 0 || index >= Count())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_items[size_t(index)];
}

// Linear search; null when the name is absent. Names may repeat in the list, and then only the
// first is reachable by name.
TParam* TParams::FindParam(const QString& name) const
{
    for (const auto& p : m_items)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const
{
    if (TParam* p = FindParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Adds without checking for a duplicate name. The returned reference survives later additions,
// since the vector moves only the pointers when it grows.
TParam& TParams::CreateParam(TFieldType dataType, const QString& name, TParamType paramType)
{
    m_items.push_back(std::make_unique<TParam>(name, dataType, paramType));
    return *m_items.back();
}

TParam& TParams::AddParam(const TParam& param)
{
    m_items.push_back(std::make_unique<TParam>(param));
    return *m_items.back();
}

void TParams::RemoveParam(const QString& name)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->Name().compare(name, Qt::CaseInsensitive) == 0) {
            // The erase invalidates the iterator, so the loop must end here; a second parameter of
            // that name remains.
            m_items.erase(it);
            return;
        }
    }
}

void TParams::AssignValues(const TParams& source)
{
    // Parameters with no namesake in source keep their value and type, and none are added.
    for (const auto& p : m_items)
        if (const TParam* s = source.FindParam(p->Name()))
            p->AssignValue(*s);
}

QStringList TParams::ParseNames(const QString& sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Quoted text: a doubled quote stays inside.
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing quote. For an unclosed text i is already n and becomes n + 1,
            // which ends the outer loop.
            ++i;
            continue;
        }
        if (c == u':') {
            // Both colons are skipped together; otherwise the second one in "x::int" would yield a
            // parameter "int".
            if (i + 1 < n && sql[i + 1] == u':') {
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && IsNameChar(sql[j]))
                ++j;
            // A colon with no name after it, as in ":=", adds nothing, and i still moves on by
            // one.
            if (j > i + 1) {
                const QString name = sql.mid(i + 1, j - i - 1);
                bool seen = false;
                for (const QString& s : names)
                    if (s.compare(name, Qt::CaseInsensitive) == 0) {
                        seen = true;
                        break;
                    }
                // The first spelling wins: ":id, :b, :ID" gives "id" and "b".
                if (!seen)
                    names << name;
            }
            i = j;
            continue;
        }
        ++i;
    }
    return names;
}

QStringList TParams::ParseSQL(const QString& sql, bool doCreate)
{
    const QStringList names = ParseNames(sql);
    if (doCreate) {
        // Earlier parameters go with their values, and references to them become invalid. The new
        // ones start null, unbound and untyped, so the first SetValue can type them.
        m_items.clear();
        for (const QString& name : names)
            CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
    }
    return names;
}

// Follows list order, not the places in the statement: ":a, :b, :a" parsed by ParseSQL gives two
// entries.
QList<TParamValue> TParams::ToValues() const
{
    QList<TParamValue> out;
    out.reserve(Count());
    for (const auto& p : m_items)
        out << p->ToParamValue();
    return out;
}

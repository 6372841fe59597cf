/*
 * Converts values between a field's own type and those its callers use, and keeps the lists of
 * fields and field definitions. A field stores no value: Value and SetValue go to its dataset,
 * which applies them to the right record. Coerce turns a Variant into the form that suits the
 * field type, and FormatValue turns such a value into text for display or editing. The typed As
 * readers give a neutral result for null and raise an error for text they can't parse. TFields
 * keeps each field's index equal to its place in the list, since rows are addressed by that index.
 */
#include "platform/data/Field.h"

#include "platform/data/DataSet.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <cmath>
#include <limits>

namespace {

QString Quoted(const QString& name)
{
    return QStringLiteral("'") + name + QStringLiteral("'");
}

// Ignores case and surrounding spaces, and accepts Spanish words too. When the text isn't
// recognised it returns false and leaves out untouched.
bool ParseBoolText(const QString& text, bool& out)
{
    const QString t = text.trimmed().toUpper();
    if (t == u"TRUE" || t == u"T" || t == u"1" || t == u"YES" || t == u"SI" || t == u"S") {
        out = true;
        return true;
    }
    if (t == u"FALSE" || t == u"F" || t == u"0" || t == u"NO" || t == u"N") {
        out = false;
        return true;
    }
    return false;
}

// Runs a conversion and turns EVariantError into EConvertError, so that callers see the same kind
// of error as for bad text. Other exceptions pass through.
template <typename Fn>
auto Converting(Fn fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const EVariantError& e) {
        throw EConvertError(e.Message());
    }
}

}  // namespace

TField::TField(TDataSet& dataSet, const QString& fieldName, TFieldType dataType, int size,
               TFieldKind kind)
    : m_dataSet(&dataSet), m_fieldName(fieldName), m_dataType(dataType), m_kind(kind),
      m_size(size)
{
}

bool TField::IsBlob() const
{
    return m_dataType == TFieldType::ftMemo || m_dataType == TFieldType::ftBlob;
}

bool TField::IsStringType() const
{
    return m_dataType == TFieldType::ftString || m_dataType == TFieldType::ftWideString
        || m_dataType == TFieldType::ftMemo;
}

bool TField::IsNumericType() const
{
    return IsNumericFieldType(m_dataType);
}

bool TField::IsDateType() const
{
    return IsDateFieldType(m_dataType);
}

int TField::DisplayWidth() const
{
    // A width set explicitly wins over the one derived from the type.
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_dataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        // The declared size is the width for text, with 20 when no size is set. Memos use the
        // default at the end.
        return m_size > 0 ? m_size : 20;
    case TFieldType::ftBoolean:
        return 5;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
        return 6;
    case TFieldType::ftInteger:
        return 11;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
        return 10;
    case TFieldType::ftDateTime:
        return 18;
    default:
        return 15;
    }
}

Variant TField::Value() const
{
    return m_dataSet->GetFieldValue(*this);
}

void TField::SetValue(const Variant& value)
{
    m_dataSet->SetFieldValue(*this, value);
}

bool TField::IsNull() const
{
    // An empty Variant counts as null too.
    return m_dataSet->GetFieldValue(*this).IsEmptyOrNull();
}

// Null stays null for any type, and Required isn't checked here; Post does that. A value that
// already has the right subtype is mostly returned as it is, without conversion.
Variant TField::Coerce(const Variant& value) const
{
    if (value.IsEmptyOrNull())
        return Variant::Null();
    const uint16_t vt = value.BaseType();
    const bool isText = value.IsString();
    auto toInt64 = [&]() -> int64_t {
        if (isText)
            return StrToInt64(value.toString().trimmed());
        if (vt == varDouble || vt == varSingle || vt == varCurrency || vt == varDate) {
            const double d = value.toDouble();
            // Converting a double beyond the int64 range is undefined, so values near the limit of
            // about 9.22e18 are refused, along with infinities and NaN.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                throw EConvertError(QStringLiteral("%1 is not a valid integer value").arg(d));
            // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            return int64_t(std::llround(d));
        }
        return Converting([&] { return value.toInt64(); });
    };
    // Checks the 64-bit number before it is narrowed. Otherwise 40000 in a Smallint field would
    // wrap to -25536 instead of raising an error.
    auto checkRange = [&](int64_t n, int64_t lo, int64_t hi) {
        if (n < lo || n > hi)
            throw EDatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. "
                                                "The allowed range is %3 to %4")
                                     .arg(n).arg(m_fieldName).arg(lo).arg(hi));
        return n;
    };
    switch (m_dataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString: {
        if (vt == varUString && (m_size <= 0 || value.toString().size() <= m_size))
            return value;
        // Dates go through DateTimeToStr, so they become readable text and not their underlying
        // number.
        QString s = vt == varDate ? DateTimeToStr(value.toDateTime())
                                  : Converting([&] { return value.toString(); });
        // Text that is too long is cut without an error: with size 5, "Madrid" is stored as
        // "Madri". A size of 0 or less means no limit.
        if (m_size > 0 && s.size() > m_size)
            s.truncate(m_size);
        return Variant(s);
    }
    case TFieldType::ftMemo:
        if (vt == varUString)
            return value;
        // Bytes given to a memo are read as UTF-8, matching what AsBytes returns for text fields.
        if (value.IsArray())
            return Variant(QString::fromUtf8(value.toBytes()));
        return Variant(Converting([&] { return value.toString(); }));
    case TFieldType::ftSmallint:
        if (vt == varSmallint)
            return value;
        return Variant::fromSmallint(int16_t(checkRange(toInt64(), -32768, 32767)));
    case TFieldType::ftWord:
        if (vt == varWord)
            return value;
        return Variant::fromWord(uint16_t(checkRange(toInt64(), 0, 65535)));
    case TFieldType::ftInteger:
        if (vt == varInteger)
            return value;
        return Variant(int(checkRange(toInt64(), std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max())));
    case TFieldType::ftLargeint:
        if (vt == varInt64)
            return value;
        return Variant(toInt64());
    case TFieldType::ftBoolean: {
        if (vt == varBoolean)
            return value;
        // Text must be one of the words known to ParseBoolText; other types follow the Variant's
        // own conversion.
        if (isText) {
            bool b = false;
            if (!ParseBoolText(value.toString(), b))
                throw EConvertError(Quoted(value.toString())
                                    + QStringLiteral(" is not a valid boolean value"));
            return Variant(b);
        }
        return Variant(Converting([&] { return value.toBool(); }));
    }
    case TFieldType::ftFloat:
        if (vt == varDouble)
            return value;
        if (isText)
            return Variant(StrToFloat(value.toString().trimmed()));
        return Variant(Converting([&] { return value.toDouble(); }));
    case TFieldType::ftBCD:
        // For BCD fields m_size is the number of decimals, not a length.
        if (m_size > 4) {
            // More decimals than the currency type holds: a double rounded to them.
            const double d = isText ? StrToFloat(value.toString().trimmed())
                                    : Converting([&] { return value.toDouble(); });
            // The rounding goes through decimal text and back, so such a field holds a double and
            // not a currency. FormatValue makes the same distinction.
            return Variant(RoundToDecimalText(d, m_size).toDouble());
        }
        // With up to 4 decimals, BCD values are held as currency.
        [[fallthrough]];
    case TFieldType::ftCurrency:
        if (vt == varCurrency)
            return value;
        if (isText)
            return Variant::fromCurrency(Currency::fromDouble(StrToFloat(value.toString().trimmed())));
        return Variant::fromCurrency(Converting([&] { return value.toCurrency(); }));
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        double d = 0;
        if (isText) {
            const QString t = value.toString().trimmed();
            if (m_dataType == TFieldType::ftDate)
                d = StrToDate(t);
            else if (m_dataType == TFieldType::ftTime)
                d = StrToTime(t);
            else
                d = StrToDateTime(t);
        } else {
            d = Converting([&] { return value.toDateTime(); });
        }
        // The whole part of a date value counts days and the fraction is the time of day. From
        // 45000.75 a Date field keeps 45000 and a Time field 0.75. fabs keeps the time positive
        // for negative values: -1.25 gives 0.25.
        if (m_dataType == TFieldType::ftDate)
            d = std::trunc(d);
        else if (m_dataType == TFieldType::ftTime)
            d = std::fabs(d - std::trunc(d));
        // The original is returned only if trimming changed nothing; a Date field given a time
        // part needs a new value.
        if (vt == varDate && d == value.toDateTime())
            return value;
        return Variant::fromDate(d);
    }
    case TFieldType::ftBlob:
        if (value.IsArray())
            return value;
        return Variant(Converting([&] { return value.toBytes(); }));
    case TFieldType::ftUnknown:
        return value;
    }
    return value;
}

// With display true the display format applies where one is set; otherwise the result is text for
// editing. Null gives an empty string in both cases.
QString TField::FormatValue(const Variant& value, bool display) const
{
    if (value.IsEmptyOrNull())
        return QString();
    const bool useFormat = display && !m_displayFormat.isEmpty();
    switch (m_dataType) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown:
        return value.toString();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftWord:
        if (useFormat)
            return FormatFloat(m_displayFormat, value.toDouble());
        return IntToStr(value.toInt64());
    case TFieldType::ftFloat:
        if (useFormat)
            return FormatFloat(m_displayFormat, value.toDouble());
        // The edit format is used for ftFloat only.
        if (!display && !m_editFormat.isEmpty())
            return FormatFloat(m_editFormat, value.toDouble());
        return FloatToStr(value.toDouble());
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        if (useFormat)
            return FormatFloat(m_displayFormat, value.toDouble());
        // Matches Coerce: above 4 decimals the value is a double, and going through currency would
        // lose the extra digits.
        if (m_dataType == TFieldType::ftBCD && m_size > 4)
            return FloatToStr(value.toDouble());
        return CurrToStr(value.toCurrency());
    case TFieldType::ftBoolean:
        // These words are accepted by ParseBoolText, so the text can be assigned back to the
        // field.
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftDate:
        if (useFormat)
            return FormatDateTime(m_displayFormat, value.toDateTime());
        return DateToStr(value.toDateTime());
    case TFieldType::ftTime:
        if (useFormat)
            return FormatDateTime(m_displayFormat, value.toDateTime());
        return TimeToStr(value.toDateTime());
    case TFieldType::ftDateTime:
        if (useFormat)
            return FormatDateTime(m_displayFormat, value.toDateTime());
        return DateTimeToStr(value.toDateTime());
    case TFieldType::ftBlob:
        // Latin-1 maps each byte to one character, so no byte is lost and SetAsString can turn the
        // text back into the same bytes.
        return display ? QStringLiteral("(BLOB)") : QString::fromLatin1(value.toBytes());
    }
    return value.toString();
}

QString TField::AsString() const
{
    const Variant v = Value();
    if (m_dataType == TFieldType::ftBlob && !v.IsEmptyOrNull())
        return QString::fromLatin1(v.toBytes());
    return FormatValue(v, false);
}

// Reads the value as 64 bits first, so one that doesn't fit an int raises an error instead of
// wrapping.
int TField::AsInteger() const
{
    const int64_t n = AsLargeInt();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        throw EConvertError(QStringLiteral("%1 is not a valid integer value").arg(n));
    return int(n);
}

int64_t TField::AsLargeInt() const
{
    const Variant v = Value();
    // Null reads as 0, so a caller that must tell the two apart has to use IsNull.
    if (v.IsEmptyOrNull())
        return 0;
    if (IsStringType())
        return StrToInt64(v.toString().trimmed());
    // Fractions are rounded, not cut: 2.7 reads as 3. Coerce rounds in the same way.
    if (m_dataType == TFieldType::ftFloat || m_dataType == TFieldType::ftCurrency
        || m_dataType == TFieldType::ftBCD || IsDateType())
        return int64_t(std::llround(v.toDouble()));
    return Converting([&] { return v.toInt64(); });
}

double TField::AsFloat() const
{
    const Variant v = Value();
    if (v.IsEmptyOrNull())
        return 0.0;
    if (IsStringType())
        return StrToFloat(v.toString().trimmed());
    return Converting([&] { return v.toDouble(); });
}

Currency TField::AsCurrency() const
{
    const Variant v = Value();
    if (v.IsEmptyOrNull())
        return Currency{};
    if (IsStringType())
        return Currency::fromDouble(StrToFloat(v.toString().trimmed()));
    return Converting([&] { return v.toCurrency(); });
}

TDateTime TField::AsDateTime() const
{
    const Variant v = Value();
    // A missing date is reported as kNoDate, which callers should test for before using the result
    // as a date.
    if (v.IsEmptyOrNull())
        return kNoDate;
    if (IsStringType())
        return StrToDateTime(v.toString().trimmed());
    return Converting([&] { return v.toDateTime(); });
}

bool TField::AsBoolean() const
{
    const Variant v = Value();
    if (v.IsEmptyOrNull())
        return false;
    if (IsStringType()) {
        bool b = false;
        if (!ParseBoolText(v.toString(), b))
            throw EConvertError(Quoted(v.toString()) + QStringLiteral(" is not a valid boolean value"));
        return b;
    }
    return Converting([&] { return v.toBool(); });
}

QByteArray TField::AsBytes() const
{
    const Variant v = Value();
    if (v.IsEmptyOrNull())
        return QByteArray();
    // Text is encoded as UTF-8 here, while AsString decodes blobs as Latin-1. The two methods
    // aren't inverses for blob fields.
    if (IsStringType())
        return v.toString().toUtf8();
    return Converting([&] { return v.toBytes(); });
}

void TField::SetAsString(const QString& value)
{
    // Clearing the text of a number, date or blob field means null, as an empty string can't be
    // converted to those types. A text field receives the empty string itself.
    if (value.isEmpty() && !IsStringType()) {
        SetValue(Variant::Null());
        return;
    }
    if (m_dataType == TFieldType::ftBlob) {
        // The counterpart of reading a blob with AsString: each Latin-1 character becomes one
        // byte.
        SetValue(Variant(value.toLatin1()));
        return;
    }
    SetValue(Variant(value));
}

void TField::SetAsInteger(int value) { SetValue(Variant(value)); }
void TField::SetAsLargeInt(int64_t value) { SetValue(Variant(value)); }
void TField::SetAsFloat(double value) { SetValue(Variant(value)); }
// fromCurrency and fromDate mark the subtype, which Coerce tests. A date passed as a plain double
// would reach a text field as a number.
void TField::SetAsCurrency(Currency value) { SetValue(Variant::fromCurrency(value)); }
void TField::SetAsDateTime(TDateTime value) { SetValue(Variant::fromDate(value)); }
void TField::SetAsBoolean(bool value) { SetValue(Variant(value)); }
void TField::SetAsBytes(const QByteArray& value) { SetValue(Variant(value)); }

QString TField::Text() const
{
    return FormatValue(Value(), false);
}

QString TField::DisplayText() const
{
    return FormatValue(Value(), true);
}

// TFields

TField& TFields::operator[](int index) const
{
    // Raises an error for a bad index, where plain vector access would be undefined.
    if (index < 0 || index >= Count())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_items[size_t(index)];
}

// Ignores case and returns the first match, or nullptr. The list still owns the field, so the
// pointer is valid only until the field is removed.
TField* TFields::FindField(const QString& name) const
{
    for (const auto& f : m_items)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// For names that must exist: raises an error where FindField returns nullptr.
TField& TFields::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

int TFields::IndexOf(const TField* field) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == field)
            return int(i);
    return -1;
}

// Takes ownership of the field. The reference stays valid when more fields are added, because the
// list holds pointers and the field itself doesn't move.
TField& TFields::Add(std::unique_ptr<TField> field)
{
    // Set before the push, while Count() is still the position the field is about to get.
    field->m_index = Count();
    m_items.push_back(std::move(field));
    return *m_items.back();
}

void TFields::Remove(TField* field)
{
    const int i = IndexOf(field);
    if (i < 0)
        return;
    // This destroys the field, so pointers to it must not be used afterwards. A field that isn't
    // in the list was ignored above.
    m_items.erase(m_items.begin() + i);
    // Closes the gap in the indexes: after removing field 1 of 4, the old 2 and 3 become 1 and 2.
    for (size_t k = 0; k < m_items.size(); ++k)
        m_items[k]->m_index = int(k);
}

// TFieldDefs

TField& TFieldDef::CreateField(TDataSet& dataSet) const
{
    // The field is created through the dataset. Required isn't an argument of AddField, so it is
    // copied separately.
    TField& f = dataSet.AddField(DataType, Name, Size);
    f.SetRequired(Required);
    return f;
}

TFieldDef& TFieldDefs::operator[](int index)
{
    if (index < 0 || index >= Count())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)];
}

const TFieldDef& TFieldDefs::operator[](int index) const
{
    if (index < 0 || index >= Count())
        throw EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)];
}

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType dataType, int size, bool required)
{
    // The check ignores case, as lookups do; otherwise "Id" and "ID" could both be added and only
    // the first would be found.
    if (IndexOf(name) >= 0)
        throw EDatabaseError(QStringLiteral("Duplicate name '%1' in TFieldDefs").arg(name));
    TFieldDef def;
    def.Name = name;
    def.DataType = dataType;
    def.Size = size;
    def.Required = required;
    m_items.push_back(def);
    return m_items.back();
}

// Adds a blank definition for the caller to fill in. No check for duplicate names takes place on
// this path.
TFieldDef& TFieldDefs::AddFieldDef()
{
    m_items.emplace_back();
    return m_items.back();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Returns a pointer to the definition inside the list, so changes through it alter the stored
// definition.
TFieldDef* TFieldDefs::Find(const QString& name)
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[size_t(i)];
}

const TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[size_t(i)];
}

// Accepts semicolons and commas as separators, trims each name and drops blank ones, but keeps
// inner spaces: "Id; Last Name,," gives "Id" and "Last Name". A blank list gives an empty result.
QStringList SplitFieldNames(const QString& list)
{
    QStringList out;
    QString cur;
    for (QChar c : list) {
        if (c == u';' || c == u',') {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last name has no separator after it, so it is added here.
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftUnknown: return QStringLiteral("Unknown");
    case TFieldType::ftString: return QStringLiteral("String");
    case TFieldType::ftWideString: return QStringLiteral("WideString");
    case TFieldType::ftSmallint: return QStringLiteral("Smallint");
    case TFieldType::ftInteger: return QStringLiteral("Integer");
    case TFieldType::ftLargeint: return QStringLiteral("Largeint");
    case TFieldType::ftWord: return QStringLiteral("Word");
    case TFieldType::ftBoolean: return QStringLiteral("Boolean");
    case TFieldType::ftFloat: return QStringLiteral("Float");
    case TFieldType::ftCurrency: return QStringLiteral("Currency");
    case TFieldType::ftBCD: return QStringLiteral("BCD");
    case TFieldType::ftDate: return QStringLiteral("Date");
    case TFieldType::ftTime: return QStringLiteral("Time");
    case TFieldType::ftDateTime: return QStringLiteral("DateTime");
    case TFieldType::ftMemo: return QStringLiteral("Memo");
    case TFieldType::ftBlob: return QStringLiteral("Blob");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("Unknown");
}

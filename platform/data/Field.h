#pragma once

#include "platform/data/FieldType.h"
#include "platform/values/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;

// A field of a dataset: a typed view on one column of the dataset's current record.
// Fields are owned by their dataset; a pointer stays valid while the field exists
// (persistent fields live until removed, fields made from the definitions until Close).
class TField
{
public:
    TField(TDataSet& dataSet, const QString& fieldName, TFieldType dataType, int size = 0,
           TFieldKind kind = TFieldKind::fkData);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& DataSet() const { return *m_dataSet; }
    TFieldKind FieldKind() const { return m_kind; }
    TFieldKind Kind() const { return m_kind; }
    bool Calculated() const { return m_kind == TFieldKind::fkCalculated; }
    bool Lookup() const { return m_kind == TFieldKind::fkLookup; }
    TFieldType DataType() const { return m_dataType; }
    bool IsBlob() const;                   // memo and blob fields
    bool IsStringType() const;             // string, wide string, memo
    bool IsNumericType() const;            // integer kinds, float, currency, BCD
    bool IsDateType() const;               // date, time, date-time
    int Index() const { return m_index; }  // position in the dataset's field list
    int FieldNo() const { return Index() + 1; }

    const QString& FieldName() const { return m_fieldName; }
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& value) { m_displayLabel = value; }
    QString DisplayName() const { return DisplayLabel(); }
    int Size() const { return m_size; }     // characters of a string field; 0 = no limit
    void SetSize(int value) { m_size = value; }
    bool Required() const { return m_required; }
    void SetRequired(bool value) { m_required = value; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    // Float and BCD fields shown as money.
    bool IsCurrency() const { return m_currency; }
    void SetIsCurrency(bool value) { m_currency = value; }
    int Tag() const { return m_tag; }
    void SetTag(int value) { m_tag = value; }
    int DisplayWidth() const;
    void SetDisplayWidth(int value) { m_displayWidth = value; }
    // FormatFloat mask for float, currency and BCD fields; FormatDateTime mask for dates.
    const QString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& value) { m_displayFormat = value; }
    const QString& EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString& value) { m_editFormat = value; }

    // Look-up fields: the value of LookupResultField in LookupDataSet for the record whose
    // LookupKeyFields equal this dataset's KeyFields ("A;B" lists).
    TDataSet* LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TDataSet* value) { m_lookupDataSet = value; }
    const QString& KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString& value) { m_keyFields = value; }
    const QString& LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString& value) { m_lookupKeyFields = value; }
    const QString& LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString& value) { m_lookupResultField = value; }

    // Value of the current record (null when unassigned); writing converts to the field's
    // type and needs the dataset in edit or insert state (calculated fields also while
    // calculating). Conversion failures raise EConvertError.
    Variant Value() const;
    void SetValue(const Variant& value);
    bool IsNull() const;
    void Clear() { SetValue(Variant::Null()); }

    // Null reads as "", 0, 0.0, no date, false or no bytes.
    QString AsString() const;
    int AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    Variant AsVariant() const { return Value(); }

    void SetAsString(const QString& value);
    void SetAsInteger(int value);
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsCurrency(Currency value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);
    void SetAsBytes(const QByteArray& value);
    void SetAsVariant(const Variant& value) { SetValue(value); }

    QString Text() const;                  // edit text
    void SetText(const QString& value) { SetAsString(value); }
    QString DisplayText() const;           // with DisplayFormat

    // Text of any value of this field's type, as DisplayText / Text would show it.
    QString FormatValue(const Variant& value, bool display) const;
    // Converts a value to this field's stored form (null for null or empty); raises
    // EConvertError when it does not convert. Strings longer than Size are cut.
    Variant Coerce(const Variant& value) const;

    // Runs after the field's value changed.
    std::function<void(TField&)> OnChange;

private:
    friend class TFields;
    TDataSet* m_dataSet;
    int m_index = -1;
    QString m_fieldName;
    QString m_displayLabel;
    QString m_displayFormat;
    QString m_editFormat;
    TFieldType m_dataType;
    TFieldKind m_kind;
    int m_size = 0;
    int m_tag = 0;
    int m_displayWidth = 0;
    bool m_required = false;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_currency = false;
    TDataSet* m_lookupDataSet = nullptr;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
};

// The fields of a dataset, in order; names are found without regard to case.
class TFields
{
public:
    explicit TFields(TDataSet& dataSet) : m_dataSet(&dataSet) {}

    int Count() const { return int(m_items.size()); }
    TField& operator[](int index) const;   // raises EDatabaseError out of range
    TField& Fields(int index) const { return (*this)[index]; }
    TField* FindField(const QString& name) const;
    TField& FieldByName(const QString& name) const;  // "Field 'X' not found"
    int IndexOf(const TField* field) const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    friend class TDataSet;
    TField& Add(std::unique_ptr<TField> field);
    void Remove(TField* field);
    void Clear() { m_items.clear(); }

    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TField>> m_items;
};

// A field definition: the shape of a column of the dataset's store.
struct TFieldDef
{
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool Required = false;
    int Precision = 0;

    // Creates the persistent field of this definition in the dataset (which must be closed).
    TField& CreateField(TDataSet& dataSet) const;
};

class TFieldDefs
{
public:
    int Count() const { return int(m_items.size()); }
    TFieldDef& operator[](int index);
    const TFieldDef& operator[](int index) const;
    TFieldDef& Items(int index) { return (*this)[index]; }
    TFieldDef& Add(const QString& name, TFieldType dataType, int size = 0, bool required = false);
    TFieldDef& AddFieldDef();
    int IndexOf(const QString& name) const;  // -1 when absent, without regard to case
    TFieldDef* Find(const QString& name);     // nullptr when absent
    const TFieldDef* Find(const QString& name) const;
    void Clear() { m_items.clear(); }
    bool IsEmpty() const { return m_items.empty(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<TFieldDef> m_items;
};

// Splits a field list "A;B" (also accepts ","), trimming each name and dropping empties.
QStringList SplitFieldNames(const QString& list);
// Field type names for messages, e.g. "String", "Integer".
QString FieldTypeName(TFieldType type);

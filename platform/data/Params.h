#pragma once

#include "platform/data/DataPacket.h"
#include "platform/data/FieldType.h"
#include "platform/values/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A named statement parameter. An untyped parameter takes the type of the value given.
class TParam
{
public:
    TParam() = default;
    TParam(const QString& name, TFieldType dataType = TFieldType::ftUnknown,
           TParamType paramType = TParamType::ptInput);

    const QString& Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType value) { m_dataType = value; }
    TParamType ParamType() const { return m_paramType; }
    void SetParamType(TParamType value) { m_paramType = value; }
    bool Bound() const { return m_bound; }

    Variant Value() const { return m_value; }
    void SetValue(const Variant& value);   // types an untyped parameter from the value
    bool IsNull() const { return m_value.IsEmptyOrNull(); }
    void Clear() { m_value = Variant::Null(); m_bound = false; }

    QString AsString() const;
    int AsInteger() const;
    int16_t AsSmallInt() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    TDateTime AsDate() const { return AsDateTime(); }
    TDateTime AsDateTime() const;
    bool AsBoolean() const;

    void SetAsString(const QString& value);
    void SetAsInteger(int value);
    void SetAsSmallInt(int16_t value);
    void SetAsLargeInt(int64_t value);
    void SetAsFloat(double value);
    void SetAsCurrency(Currency value);
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    void SetAsDateTime(TDateTime value);
    void SetAsBoolean(bool value);

    // Copies type and value (not the name).
    void AssignValue(const TParam& other);
    TParamValue ToParamValue() const;

private:
    QString m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    TParamType m_paramType = TParamType::ptInput;
    Variant m_value = Variant::Null();
    bool m_bound = false;
};

// An ordered list of parameters; names compare without regard to case.
class TParams
{
public:
    TParams() = default;
    TParams(const TParams& other);
    TParams& operator=(const TParams& other);
    TParams(TParams&&) noexcept = default;
    TParams& operator=(TParams&&) noexcept = default;

    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    TParam& operator[](int index) const;    // raises EDatabaseError out of range
    TParam& Items(int index) const { return (*this)[index]; }
    TParam* FindParam(const QString& name) const;
    TParam& ParamByName(const QString& name) const;  // "Parameter 'X' not found"
    TParam& CreateParam(TFieldType dataType, const QString& name,
                        TParamType paramType = TParamType::ptInput);
    TParam& AddParam(const TParam& param);
    void RemoveParam(const QString& name);
    void Clear() { m_items.clear(); }

    // Copies the values of the same-named parameters of source (types included).
    void AssignValues(const TParams& source);
    void Assign(const TParams& source) { *this = source; }

    // The parameter names of a statement: each name marked by a colon, once, in order of
    // first appearance, without regard to case; quoted texts and "::" are skipped.
    static QStringList ParseNames(const QString& sql);
    // Replaces the list by the statement's parameters (when doCreate) and answers the names.
    QStringList ParseSQL(const QString& sql, bool doCreate);

    QList<TParamValue> ToValues() const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};

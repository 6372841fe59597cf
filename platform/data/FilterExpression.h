#pragma once

#include "platform/data/FieldType.h"
#include "platform/data/RecordBuffer.h"
#include "platform/values/Variant.h"

#include <QString>

#include <memory>
#include <vector>

class TDataSet;

// A compiled filter text. Parse once; Bind resolves field names and converts literals
// against the dataset's fields; Matches evaluates one record's values.
class FilterExpression
{
public:
    // Raises EDatabaseError for a malformed text.
    explicit FilterExpression(const QString& text);
    ~FilterExpression();

    // Raises EDatabaseError for unknown fields or literals that do not fit their field.
    void Bind(const TDataSet& dataSet);
    bool Matches(const TRecordView& values) const;
    bool Matches(const std::vector<Variant>& values) const;

    struct Node;

private:
    std::unique_ptr<Node> m_root;
};

// Orders two stored values of one field type: nulls first, strings by code unit.
int CompareFieldValues(const Variant& a, const Variant& b, TFieldType type,
                       bool caseInsensitive = false);

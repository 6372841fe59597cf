#pragma once

#include "platform/values/Variant.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace report {

// One node of a parsed expression.
struct ExprNode
{
    enum Kind { Constant, Field, Identifier, Call, Unary, Binary };
    Kind kind = Constant;
    Variant value;       // Constant
    QString name;        // Field: data set; Identifier and Call: the name; Unary/Binary: operator
    QString field;       // Field: field name
    std::vector<std::unique_ptr<ExprNode>> args;
    int height = 1;      // levels of this node and the deepest of its arguments
};

// What an expression needs from the report while it is evaluated.
class ExpressionContext
{
public:
    virtual ~ExpressionContext() = default;
    virtual Variant fieldValue(const QString& dataSet, const QString& field) = 0;
    // Variables, system values (<Page#>, <TotalPages#>, Value) and values served by the host.
    virtual Variant identifierValue(const QString& name) = 0;
    // Functions registered by the host (tried before the built-in ones).
    virtual bool hasUserFunction(const QString& name) const = 0;
    virtual Variant callUserFunction(const QString& name, const QList<Variant>& args) = 0;
    // SUM(expression, Band): the running value kept by the report for this node.
    virtual Variant aggregateValue(const ExprNode& node) = 0;
};

// A small expression language for memo texts, conditions and highlights:
//   numbers, 'strings' ('' doubles a quote), true/false, ( ), + - * / div mod,
//   = <> < > <= >=, and or xor not, function calls f(a, b), bare names (variables or
//   functions without arguments), fields as <ds."field"> or ds."field", and <Name> for
//   variables and system values such as <Page#>. Comparisons bind tighter than and/or.
// Built-in functions: FormatFloat, FormatDateTime, Trim, Uppercase, FloatToStr, IIF, SUM.
class Expression
{
public:
    // Raises Exception with the offending text on a syntax error.
    static std::shared_ptr<const Expression> parse(const QString& text);

    Variant evaluate(ExpressionContext& context) const;
    const QString& text() const { return m_text; }
    const ExprNode& root() const { return *m_root; }
    // SUM nodes, for the report to accumulate.
    void collectAggregates(std::vector<const ExprNode*>& out) const;

    static Variant evaluateNode(const ExprNode& node, ExpressionContext& context);

private:
    QString m_text;
    std::unique_ptr<ExprNode> m_root;
};

// A memo text cut into literal text and the expressions between '[' and ']' (brackets inside
// quotes or nested pairs belong to the expression; an unclosed '[' starts literal text).
struct MemoSegment
{
    QString text;
    bool isExpression = false;
};
QList<MemoSegment> splitMemoText(const QString& text);

}  // namespace report

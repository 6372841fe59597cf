/*
 * Turns report expressions into trees and computes their values, and cuts memo texts into literal
 * and bracketed pieces. Expression::parse copies the text, runs a recursive-descent Parser over it
 * and keeps the root node; evaluateNode then walks that tree recursively, asking the
 * ExpressionContext for fields, names, host functions and running sums. The parser has one method
 * per precedence level, from parseOr, the loosest, down to parsePrimary, so the call order is the
 * operator precedence. Evaluation does not alter the tree, so one parsed expression serves record
 * after record.
 */
#include "platform/report/Expression.h"

#include "platform/report/ReportFormat.h"
#include "platform/values/Exception.h"

#include <algorithm>
#include <cmath>

namespace report {

namespace {

using NodePtr = std::unique_ptr<ExprNode>;

NodePtr makeNode(ExprNode::Kind kind, QString name = {})
{
    auto node = std::make_unique<ExprNode>();
    node->kind = kind;
    node->name = std::move(name);
    return node;
}

// Reads the text once from left to right, with m_pos on the next unread character. The accept
// methods may skip blanks but pass a token only on a match, so a failed attempt leaves it for the
// next rule. The parser keeps a reference to the text, which must outlive it.
class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    // Nesting that parsing, evaluating and freeing a tree may reach: each level is a call.
    static constexpr int kMaxDepth = 256;

    NodePtr parseAll()
    {
        NodePtr node = parseOr();
        skipBlanks();
        // The rules stop after the part they understand, so leftover input has to be refused here;
        // this is what rejects "1 2" and "a < b < c".
        if (m_pos < m_text.size())
            fail(QStringLiteral("se esperaba el fin de la expresión"));
        return node;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        // A text over 80 characters is cut to 77 plus three dots, which makes 80 again. The
        // reported position counts from 1 in the full text, so it may lie beyond the part shown.
        const QString shown = m_text.size() > 80 ? m_text.left(77) + QStringLiteral("...") : m_text;
        throw Exception(QStringLiteral("Expresión no válida \"%1\" (posición %2): %3")
                            .arg(shown).arg(m_pos + 1).arg(what));
    }

    [[noreturn]] void failDepth() const
    {
        fail(QStringLiteral("la expresión anida más de %1 niveles").arg(kMaxDepth));
    }

    // Counts one level of recursion while it lives.
    struct Level
    {
        explicit Level(Parser& parser) : p(parser)
        {
            // When this throws, the destructor does not run and the count stays raised; the
            // exception also ends the parse, so the count is not read again.
            if (++p.m_level > kMaxDepth)
                p.failDepth();
        }
        ~Level() { --p.m_level; }
        Parser& p;
    };

    // Sets the node's height from its children's; a chain of operators is as deep as it is long.
    NodePtr sealed(NodePtr node)
    {
        int height = 0;
        for (const NodePtr& a : node->args)
            height = std::max(height, a->height);
        node->height = height + 1;
        if (node->height > kMaxDepth)
            failDepth();
        return node;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }

    bool atEnd() { skipBlanks(); return m_pos >= m_text.size(); }
    QChar peek(int ahead = 0) const
    {
        // Past the end this gives a null QChar, which matches none of the characters tested for,
        // so callers can look ahead without checking the length.
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }

    static bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
    // '#' is accepted after the first character, so that a bare Page# reads as one word.
    static bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#'; }

    // Reads a word if the next token is one (does not consume otherwise).
    QString peekWord()
    {
        skipBlanks();
        int p = m_pos;
        if (p >= m_text.size() || !isIdentStart(m_text.at(p)))
            return {};
        while (p < m_text.size() && isIdentChar(m_text.at(p)))
            ++p;
        return m_text.mid(m_pos, p - m_pos);
    }

    bool acceptKeyword(const char16_t* keyword)
    {
        // The whole word is compared, so a name such as "order" is not taken for the keyword "or"
        // followed by "der".
        const QString word = peekWord();
        if (word.compare(QString::fromUtf16(keyword), Qt::CaseInsensitive) != 0)
            return false;
        m_pos += word.size();
        return true;
    }

    bool accept(const char16_t* symbol)
    {
        skipBlanks();
        const QString s = QString::fromUtf16(symbol);
        if (m_text.mid(m_pos, s.size()) != s)
            return false;
        m_pos += s.size();
        return true;
    }

    NodePtr binary(const QString& op, NodePtr left, NodePtr right)
    {
        NodePtr node = makeNode(ExprNode::Binary, op);
        node->args.push_back(std::move(left));
        node->args.push_back(std::move(right));
        return sealed(std::move(node));
    }

    NodePtr parseOr()
    {
        // Parentheses and call arguments come back through parseOr, so this counts them.
        // Parentheses leave no node in the tree, which means sealed() could not limit them.
        Level level(*this);
        NodePtr left = parseAnd();
        for (;;) {
            // "or" and "xor" share one level and group to the left: a or b xor c is (a or b) xor
            // c.
            if (acceptKeyword(u"or"))
                left = binary(QStringLiteral("or"), std::move(left), parseAnd());
            else if (acceptKeyword(u"xor"))
                left = binary(QStringLiteral("xor"), std::move(left), parseAnd());
            else
                return left;
        }
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (acceptKeyword(u"and"))
            left = binary(QStringLiteral("and"), std::move(left), parseNot());
        return left;
    }

    NodePtr parseNot()
    {
        // "not" binds looser than a comparison, so not a = b means not (a = b).
        if (acceptKeyword(u"not")) {
            Level level(*this);
            NodePtr node = makeNode(ExprNode::Unary, QStringLiteral("not"));
            node->args.push_back(parseNot());
            return sealed(std::move(node));
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        NodePtr left = parseAdditive();
        // The two-character operators come first because accept() matches a prefix: with "<" ahead
        // of "<=", the "=" of a <= b would be left over for the right operand. One call takes a
        // single comparison; chaining needs parentheses.
        static const char16_t* const ops[] = {u"<>", u"<=", u">=", u"=", u"<", u">"};
        for (const char16_t* op : ops) {
            if (accept(op))
                return binary(QString::fromUtf16(op), std::move(left), parseAdditive());
        }
        return left;
    }

    NodePtr parseAdditive()
    {
        NodePtr left = parseMultiplicative();
        for (;;) {
            if (accept(u"+"))
                left = binary(QStringLiteral("+"), std::move(left), parseMultiplicative());
            else if (accept(u"-"))
                left = binary(QStringLiteral("-"), std::move(left), parseMultiplicative());
            else
                return left;
        }
    }

    NodePtr parseMultiplicative()
    {
        // The sign belongs to the operand, so -2 * 3 is (-2) * 3, and 2 * -3 needs no parentheses.
        NodePtr left = parseUnary();
        for (;;) {
            if (accept(u"*"))
                left = binary(QStringLiteral("*"), std::move(left), parseUnary());
            else if (accept(u"/"))
                left = binary(QStringLiteral("/"), std::move(left), parseUnary());
            else if (acceptKeyword(u"div"))
                left = binary(QStringLiteral("div"), std::move(left), parseUnary());
            else if (acceptKeyword(u"mod"))
                left = binary(QStringLiteral("mod"), std::move(left), parseUnary());
            else
                return left;
        }
    }

    NodePtr parseUnary()
    {
        if (accept(u"-")) {
            Level level(*this);
            NodePtr node = makeNode(ExprNode::Unary, QStringLiteral("-"));
            node->args.push_back(parseUnary());
            return sealed(std::move(node));
        }
        if (accept(u"+")) {
            // A plus sign adds no node, so this count is the only limit on a long run of them.
            Level level(*this);
            return parseUnary();
        }
        return parsePrimary();
    }

    QString readQuoted(QChar quote)
    {
        // m_pos is on the opening quote; a doubled quote stands for one.
        ++m_pos;
        QString out;
        for (;;) {
            if (m_pos >= m_text.size())
                fail(QStringLiteral("falta la comilla de cierre"));
            const QChar c = m_text.at(m_pos++);
            if (c == quote) {
                // In 'it''s' the first inner quote is followed by another, so one quote is kept
                // and reading goes on. A quote followed by anything else closes the text.
                if (peek() == quote) {
                    out += quote;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    // <ds."field"> or <Name>: m_pos is on '<'.
    NodePtr parseAngled()
    {
        const int start = ++m_pos;
        bool inQuote = false;
        // A '>' between double quotes is part of the field name and does not close the reference.
        while (m_pos < m_text.size() && (inQuote || m_text.at(m_pos) != u'>')) {
            if (m_text.at(m_pos) == u'"')
                inQuote = !inQuote;
            ++m_pos;
        }
        if (m_pos >= m_text.size())
            fail(QStringLiteral("falta '>'"));
        const QString inner = m_text.mid(start, m_pos - start).trimmed();
        ++m_pos;
        return referenceNode(inner);
    }

    NodePtr referenceNode(const QString& inner)
    {
        // For Orders."Total", 14 characters long, dot is 6: the data set is the first 6 characters
        // and the field is the 14 - 6 - 3 = 5 characters from index 8. Without a name before the
        // dot or a quote at the end, the whole text becomes an identifier, as with Page#.
        const int dot = inner.indexOf(QStringLiteral(".\""));
        if (dot > 0 && inner.endsWith(u'"')) {
            NodePtr node = makeNode(ExprNode::Field, inner.left(dot).trimmed());
            node->field = inner.mid(dot + 2, inner.size() - dot - 3);
            return node;
        }
        if (inner.isEmpty())
            fail(QStringLiteral("referencia vacía"));
        return makeNode(ExprNode::Identifier, inner);
    }

    NodePtr parsePrimary()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            fail(QStringLiteral("falta un operando"));
        const QChar c = m_text.at(m_pos);
        if (c == u'(') {
            ++m_pos;
            NodePtr inner = parseOr();
            if (!accept(u")"))
                fail(QStringLiteral("falta ')'"));
            return inner;
        }
        if (c == u'\'') {
            NodePtr node = makeNode(ExprNode::Constant);
            node->value = Variant(readQuoted(u'\''));
            return node;
        }
        if (c == u'<')
            return parseAngled();
        if (c.isDigit() || (c == u'.' && peek(1).isDigit()))
            return parseNumber();
        if (isIdentStart(c))
            return parseName();
        fail(QStringLiteral("carácter inesperado '%1'").arg(c));
    }

    NodePtr parseNumber()
    {
        const int start = m_pos;
        bool isFloat = false;
        while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
            ++m_pos;
        // The dot is consumed only when a digit follows, so "1." yields the integer 1 and leaves
        // the dot to be refused by whichever rule comes next.
        if (peek() == u'.' && peek(1).isDigit()) {
            isFloat = true;
            ++m_pos;
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                ++m_pos;
        }
        // An "e" counts as an exponent only with a digit after it or after its sign. The step of 2
        // then passes the "e" and that sign or first digit: 12e-3 resumes at the 3.
        if ((peek() == u'e' || peek() == u'E')
            && (peek(1).isDigit() || ((peek(1) == u'-' || peek(1) == u'+') && peek(2).isDigit()))) {
            isFloat = true;
            m_pos += 2;
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                ++m_pos;
        }
        const QString digits = m_text.mid(start, m_pos - start);
        NodePtr node = makeNode(ExprNode::Constant);
        bool ok = false;
        // Whole numbers stay integers while they fit in 64 bits. 9223372036854775808 is one too
        // large, so toLongLong fails and the text is read as a double instead.
        if (!isFloat) {
            const qlonglong v = digits.toLongLong(&ok);
            if (ok) {
                node->value = Variant(int64_t(v));
                return node;
            }
        }
        node->value = Variant(digits.toDouble(&ok));
        if (!ok)
            fail(QStringLiteral("número no válido"));
        return node;
    }

    NodePtr parseName()
    {
        const QString word = peekWord();
        m_pos += word.size();
        if (word.compare(u"true", Qt::CaseInsensitive) == 0 || word.compare(u"false", Qt::CaseInsensitive) == 0) {
            NodePtr node = makeNode(ExprNode::Constant);
            node->value = Variant(word.compare(u"true", Qt::CaseInsensitive) == 0);
            return node;
        }
        // ds."field"
        if (peek() == u'.' && peek(1) == u'"') {
            // Steps over the dot, since readQuoted expects to stand on the opening quote. Blanks
            // are not allowed around this dot, although they are before the '(' of a call.
            ++m_pos;
            NodePtr node = makeNode(ExprNode::Field, word);
            node->field = readQuoted(u'"');
            return node;
        }
        skipBlanks();
        if (peek() == u'(') {
            ++m_pos;
            NodePtr node = makeNode(ExprNode::Call, word);
            // An immediate ')' means no arguments. Otherwise an expression must follow the '(' and
            // each comma, so f(a,) is an error.
            if (!accept(u")")) {
                do {
                    node->args.push_back(parseOr());
                } while (accept(u","));
                if (!accept(u")"))
                    fail(QStringLiteral("falta ')'"));
            }
            return sealed(std::move(node));
        }
        // Whether the name is a host function or a variable is settled at each evaluation, not
        // here.
        return makeNode(ExprNode::Identifier, word);
    }

    const QString& m_text;
    int m_pos = 0;
    int m_level = 0;
};

// An Empty value counts as a number here, while Null does not. Dates and booleans are included, so
// they are compared by their numeric value.
bool isNumberLike(const Variant& v)
{
    return v.IsEmpty() || v.IsNumeric() || v.BaseType() == varDate || v.BaseType() == varBoolean;
}

// Booleans and dates are left out, so arithmetic on them is done in double rather than in 64-bit
// integers.
bool isIntegral(const Variant& v)
{
    switch (v.BaseType()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void typeError(const QString& op, const Variant& a, const Variant& b)
{
    throw EVariantError(QStringLiteral("Operación '%1' no válida entre %2 y %3")
                            .arg(op, a.typeName(), b.typeName()));
}

// Text is accepted when it reads as a number after trimming, with a point as the decimal separator
// whatever the locale. The other operand serves only for the error message.
double toNumber(const Variant& v, const QString& op, const Variant& other)
{
    if (v.IsNull())
        typeError(op, v, other);
    if (v.IsString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            typeError(op, v, other);
        return d;
    }
    return v.toDouble();
}

// Returns a negative, zero or positive result and expects the caller to have dealt with Null. Two
// texts are compared case-sensitively as texts, even when both look like numbers: '10' sorts
// before '9'.
int compareValues(const Variant& a, const Variant& b)
{
    if (isNumberLike(a) && isNumberLike(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.IsString() && b.IsString())
        return QString::compare(a.toString(), b.toString());
    // Mixed text and number: numerically when the text is a number, else as texts.
    bool okA = false, okB = false;
    // The comma operator marks a non-text operand as a valid number before converting it, so only
    // text can make the numeric comparison fail. '10' against 9 compares as 10 and 9; 'abc'
    // against 9 falls through to texts.
    const double x = a.IsString() ? a.toString().trimmed().toDouble(&okA) : (okA = true, a.toDouble());
    const double y = b.IsString() ? b.toString().trimmed().toDouble(&okB) : (okB = true, b.toDouble());
    if (okA && okB)
        return x < y ? -1 : (x > y ? 1 : 0);
    return QString::compare(fmt::valueToText(a), fmt::valueToText(b));
}

Variant arithmetic(const QString& op, const Variant& a, const Variant& b)
{
    // This must come before the Null test, so that joining text with Null still gives text. One
    // text operand is enough: '2' + 3 is "23", whereas '7' - 2 goes on to numbers and gives 5.
    if (op == u"+" && (a.IsString() || b.IsString()))
        return Variant(fmt::valueToText(a) + fmt::valueToText(b));
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    const bool ints = isIntegral(a) && isIntegral(b);
    if (op == u"div" || op == u"mod") {
        // Both operands are truncated first: 7.9 div 2 is 7 / 2 = 3. The zero test sees the
        // truncated divisor, so 5 div 0.4 throws as well. The result follows the sign rules of
        // C++: -7 div 2 is -3 and -7 mod 2 is -1.
        const int64_t x = int64_t(toNumber(a, op, b)), y = int64_t(toNumber(b, op, a));
        if (y == 0)
            throw EVariantError(QStringLiteral("División por cero"));
        return Variant(op == u"div" ? x / y : x % y);
    }
    // "/" is kept out of the integer path, so 7 / 2 is 3.5.
    if (ints && op != u"/") {
        const int64_t x = a.toInt64(), y = b.toInt64();
        if (op == u"+") return Variant(x + y);
        if (op == u"-") return Variant(x - y);
        return Variant(x * y);
    }
    const double x = toNumber(a, op, b), y = toNumber(b, op, a);
    if (op == u"+") return Variant(x + y);
    if (op == u"-") return Variant(x - y);
    if (op == u"*") return Variant(x * y);
    if (y == 0)
        throw EVariantError(QStringLiteral("División por cero"));
    return Variant(x / y);
}

Variant comparison(const QString& op, const Variant& a, const Variant& b)
{
    // Null equals only Null, and the ordering operators give false as soon as one side is Null,
    // even for Null <= Null.
    if (a.IsNull() || b.IsNull()) {
        const bool same = a.IsNull() && b.IsNull();
        if (op == u"=") return Variant(same);
        if (op == u"<>") return Variant(!same);
        return Variant(false);
    }
    const int c = compareValues(a, b);
    if (op == u"=") return Variant(c == 0);
    if (op == u"<>") return Variant(c != 0);
    if (op == u"<") return Variant(c < 0);
    if (op == u">") return Variant(c > 0);
    if (op == u"<=") return Variant(c <= 0);
    return Variant(c >= 0);
}

void checkArgs(const ExprNode& node, int count)
{
    if (int(node.args.size()) != count)
        throw Exception(QStringLiteral("La función %1 espera %2 parámetro(s)").arg(node.name).arg(count));
}

Variant callBuiltin(const ExprNode& node, ExpressionContext& ctx)
{
    const QString name = node.name.toUpper();
    // Arguments are evaluated when asked for, so IIF computes only the branch it returns, and a
    // division by zero in the other branch does not throw.
    auto arg = [&](int i) { return Expression::evaluateNode(*node.args[i], ctx); };
    if (name == u"IIF") {
        checkArgs(node, 3);
        return arg(0).toBool() ? arg(1) : arg(2);
    }
    if (name == u"SUM") {
        if (node.args.empty() || node.args.size() > 2)
            throw Exception(QStringLiteral("La función SUM espera una expresión y una banda"));
        // The node itself is handed over, unevaluated: its address identifies the running value,
        // and its arguments are an expression and a band rather than values for this moment.
        return ctx.aggregateValue(node);
    }
    if (name == u"FORMATFLOAT") {
        checkArgs(node, 2);
        return Variant(fmt::formatFloat(arg(0).toString(), arg(1).toDouble()));
    }
    if (name == u"FORMATDATETIME") {
        checkArgs(node, 2);
        return Variant(fmt::formatDateTime(arg(0).toString(), arg(1).toDouble()));
    }
    if (name == u"FLOATTOSTR") {
        checkArgs(node, 1);
        return Variant(fmt::floatToStr(arg(0).toDouble()));
    }
    if (name == u"TRIM") {
        checkArgs(node, 1);
        return Variant(fmt::valueToText(arg(0)).trimmed());
    }
    if (name == u"UPPERCASE") {
        checkArgs(node, 1);
        return Variant(fmt::valueToText(arg(0)).toUpper());
    }
    throw Exception(QStringLiteral("Función no declarada: %1").arg(node.name));
}

// Lists a node before its arguments and goes on below a SUM, so nested ones are found too. The
// pointers lead into the tree and are valid only while the Expression exists.
void collect(const ExprNode& node, std::vector<const ExprNode*>& out)
{
    if (node.kind == ExprNode::Call && node.name.compare(u"SUM", Qt::CaseInsensitive) == 0)
        out.push_back(&node);
    for (const auto& child : node.args)
        collect(*child, out);
}

}  // namespace

QList<MemoSegment> splitMemoText(const QString& text)
{
    QList<MemoSegment> parts;
    QString literal;
    int i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'[') {
            literal += text.at(i++);
            continue;
        }
        // Find the matching ']' outside quotes.
        int depth = 0;
        // The scan starts on the '[' itself, so depth becomes 1 at once. Quotes matter only from
        // here on; an apostrophe in literal text has no effect. A doubled quote closes and reopens
        // the quoted part, which leaves the state right.
        int j = i;
        QChar quote;
        for (; j < text.size(); ++j) {
            const QChar c = text.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']' && --depth == 0) {
                break;
            }
        }
        // A quote left open inside the brackets also ends here, because it hides the ']'.
        if (j >= text.size()) {  // no closing bracket: the rest is text
            literal += text.mid(i);
            break;
        }
        if (!literal.isEmpty())
            parts.append(MemoSegment{literal, false});
        literal.clear();
        // In "A[b]c", i is 1 and j is 3: one character from index 2 is the expression, and reading
        // resumes at index 4. An empty pair "[]" still adds an expression segment, with empty
        // text.
        parts.append(MemoSegment{text.mid(i + 1, j - i - 1), true});
        i = j + 1;
    }
    if (!literal.isEmpty())
        parts.append(MemoSegment{literal, false});
    return parts;
}

std::shared_ptr<const Expression> Expression::parse(const QString& text)
{
    auto expr = std::make_shared<Expression>();
    // The text is stored first because the parser refers to this copy. On a syntax error the
    // exception leaves before anything is returned.
    expr->m_text = text;
    Parser parser(expr->m_text);
    expr->m_root = parser.parseAll();
    return expr;
}

Variant Expression::evaluate(ExpressionContext& context) const
{
    return evaluateNode(*m_root, context);
}

void Expression::collectAggregates(std::vector<const ExprNode*>& out) const
{
    collect(*m_root, out);
}

Variant Expression::evaluateNode(const ExprNode& node, ExpressionContext& ctx)
{
    switch (node.kind) {
    case ExprNode::Constant:
        return node.value;
    case ExprNode::Field:
        return ctx.fieldValue(node.name, node.field);
    case ExprNode::Identifier:
        // A host function wins over a variable of the same name and is called without arguments.
        if (ctx.hasUserFunction(node.name))
            return ctx.callUserFunction(node.name, {});
        return ctx.identifierValue(node.name);
    case ExprNode::Call: {
        // Host functions come first and can therefore replace a built-in one. All their arguments
        // are evaluated beforehand, so a host IIF would not skip a branch.
        if (ctx.hasUserFunction(node.name)) {
            QList<Variant> args;
            for (const auto& a : node.args)
                args.append(evaluateNode(*a, ctx));
            return ctx.callUserFunction(node.name, args);
        }
        return callBuiltin(node, ctx);
    }
    case ExprNode::Unary: {
        const Variant v = evaluateNode(*node.args[0], ctx);
        if (node.name == u"not")
            return Variant(!v.toBool());
        // Minus keeps Null as Null and integers as integers. Text must read as a number: -'5'
        // gives -5 as a double.
        if (v.IsNull())
            return v;
        if (isIntegral(v))
            return Variant(-v.toInt64());
        return Variant(-toNumber(v, node.name, v));
    }
    case ExprNode::Binary: {
        const QString& op = node.name;
        // "and" and "or" skip the right side when the left one decides, so the right side may rely
        // on the left as a guard. The result is a boolean, not the operand.
        if (op == u"and") {
            if (!evaluateNode(*node.args[0], ctx).toBool())
                return Variant(false);
            return Variant(evaluateNode(*node.args[1], ctx).toBool());
        }
        if (op == u"or") {
            if (evaluateNode(*node.args[0], ctx).toBool())
                return Variant(true);
            return Variant(evaluateNode(*node.args[1], ctx).toBool());
        }
        const Variant a = evaluateNode(*node.args[0], ctx);
        const Variant b = evaluateNode(*node.args[1], ctx);
        // "xor" needs both sides, so it is handled after both have been evaluated.
        if (op == u"xor")
            return Variant(a.toBool() != b.toBool());
        if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=")
            return comparison(op, a, b);
        return arithmetic(op, a, b);
    }
    }
    return Variant();
}

}  // namespace report

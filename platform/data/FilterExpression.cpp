/*
 * Parses a dataset's filter text into a tree of nodes, ties that tree to the dataset's fields and
 * tests records against it. The constructor runs Lexer and Parser once; Bind then resolves field
 * names to indexes and converts literals to the type of the field they face; Matches walks the
 * bound tree with Eval. Bind has to come before Matches, since an unbound field has index -1 and
 * an unbound literal has an empty value. Logic is three-valued, so a record passes only when the
 * whole expression is true, not when it is unknown. CompareFieldValues stands apart from the tree
 * and orders two values by field type.
 */
#include "platform/data/FilterExpression.h"

#include "platform/data/DataSet.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <QDateTime>

#include <optional>

namespace {

// Dates and booleans count as numbers here, which lets CompareAny set them against plain numbers.
// A type code not listed is comparable only if the value is a string.
bool IsNumericCode(uint16_t t)
{
    switch (t) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

// Maps true to exactly 1, so a boolean compares equal to the number 1 and to nothing else that is
// non-zero.
double NumberOf(const Variant& v)
{
    if (v.BaseType() == varBoolean)
        return v.toBool() ? 1.0 : 0.0;
    return v.toDouble();
}

bool ParseNumber(const QString& text, double& out)
{
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    if (ok)
        return true;
    return TryStrToFloat(text.trimmed(), out);
}

// Compares two values of any kind; none when they cannot be compared.
std::optional<int> CompareAny(const Variant& a, const Variant& b)
{
    const uint16_t ta = a.BaseType();
    const uint16_t tb = b.BaseType();
    // Two strings compare as text, case-sensitively, even when both look like numbers: "10" comes
    // before "9".
    if (a.IsString() && b.IsString()) {
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // With at least one non-string, both sides must become numbers. The text "10" against the
    // number 9 gives 1, while "abc" against 9 gives no result, which Eval turns into unknown.
    double x = 0, y = 0;
    if (IsNumericCode(ta))
        x = NumberOf(a);
    else if (!a.IsString() || !ParseNumber(a.toString(), x))
        return std::nullopt;
    if (IsNumericCode(tb))
        y = NumberOf(b);
    else if (!b.IsString() || !ParseNumber(b.toString(), y))
        return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Common prefix for the syntax errors raised by Lexer and Parser; type mismatches found while
// binding use their own wording.
QString FilterError(const QString& text)
{
    return QStringLiteral("Error en la expresión del filtro: ") + text;
}

enum class Tok { End, Ident, String, Number, LParen, RParen, Op };

// The text is already stripped of quotes or brackets, so the parser tells 'abc' from abc by kind
// alone. A default token is the end marker, which Next returns at the end of the input and on
// every further call.
struct Token
{
    Tok kind = Tok::End;
    QString text;
    qsizetype pos = 0;
};

// Keeps a reference to the filter text and not a copy, so the string must outlive the lexer.
class Lexer
{
public:
    explicit Lexer(const QString& s) : m_s(s) {}

    Token Next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        t.pos = m_i;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c == u'(') {
            ++m_i;
            t.kind = Tok::LParen;
            return t;
        }
        if (c == u')') {
            ++m_i;
            t.kind = Tok::RParen;
            return t;
        }
        // The quote that opens a text must also close it; the other quote character is ordinary
        // inside. A doubled quote stands for one: 'O''Brien' yields O'Brien, and "it's" needs no
        // doubling.
        if (c == u'\'' || c == u'"') {
            ++m_i;
            QString v;
            for (;;) {
                if (m_i >= m_s.size())
                    throw EDatabaseError(FilterError(QStringLiteral("texto sin cerrar")));
                if (m_s[m_i] == c) {
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == c) {
                        v += c;
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                v += m_s[m_i++];
            }
            t.kind = Tok::String;
            t.text = v;
            return t;
        }
        // Brackets allow names that the plain identifier rule would split, such as [Order No]. The
        // name ends at the first ']' and is taken verbatim, inner blanks included.
        if (c == u'[') {
            const qsizetype end = m_s.indexOf(u']', m_i + 1);
            if (end < 0)
                throw EDatabaseError(FilterError(QStringLiteral("nombre sin cerrar")));
            t.kind = Tok::Ident;
            t.text = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
            return t;
        }
        // Takes digits and points without checking their number, so 1.2.3 becomes one token that
        // ParseOperand then rejects. A sign is never part of the token; minus arrives as an
        // operator.
        if (c.isDigit() || (c == u'.' && m_i + 1 < m_s.size() && m_s[m_i + 1].isDigit())) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == u'.'))
                ++m_i;
            if (m_i < m_s.size() && (m_s[m_i] == u'e' || m_s[m_i] == u'E')) {
                // Looks ahead with j and commits only when a digit follows: 2e-5 is one number,
                // but 2em stays the number 2 followed by the identifier em.
                qsizetype j = m_i + 1;
                if (j < m_s.size() && (m_s[j] == u'+' || m_s[j] == u'-'))
                    ++j;
                if (j < m_s.size() && m_s[j].isDigit()) {
                    m_i = j;
                    while (m_i < m_s.size() && m_s[m_i].isDigit())
                        ++m_i;
                }
            }
            t.kind = Tok::Number;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        // Points are accepted inside a name, so a qualified name such as T.Code stays one
        // identifier. Keywords come out as identifiers too and are recognised by the parser.
        if (c.isLetter() || c == u'_') {
            const qsizetype start = m_i;
            while (m_i < m_s.size()
                   && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_' || m_s[m_i] == u'.'))
                ++m_i;
            t.kind = Tok::Ident;
            t.text = m_s.mid(start, m_i - start);
            return t;
        }
        // The two-character operators must stay ahead of their one-character beginnings, since the
        // first match wins: with "<" first, "<=" would be split into "<" and "=".
        static const char16_t* ops[] = {u"<>", u"<=", u">=", u"!=", u"=", u"<", u">", u"-"};
        for (const char16_t* op : ops) {
            const QString o = QString::fromUtf16(op);
            if (QStringView(m_s).mid(m_i).startsWith(o)) {
                m_i += o.size();
                t.kind = Tok::Op;
                // Folds both spellings of "not equal" into one, so the parser has to know only
                // "<>".
                t.text = o == u"!=" ? QStringLiteral("<>") : o;
                return t;
            }
        }
        throw EDatabaseError(FilterError(QStringLiteral("carácter no válido '%1'").arg(c)));
    }

private:
    const QString& m_s;
    qsizetype m_i = 0;
};

}  // namespace

// One node of the expression tree, owning its children. Or, And and Compare use a and b; Not,
// IsNull and Truth use only a; Field and Literal are leaves.
struct FilterExpression::Node
{
    enum Kind { Or, And, Not, Compare, IsNull, Truth, Field, Literal } kind;
    enum Op { Eq, Ne, Lt, Gt, Le, Ge } op = Eq;
    std::unique_ptr<Node> a, b;
    QString name;                 // field name as written
    // Position in the dataset's field list, set by Bind and used to fetch the value from a record.
    int fieldIndex = -1;
    TFieldType fieldType = TFieldType::ftUnknown;
    // What Eval reads. Binding may convert it: '5' compared with an integer field becomes the
    // number 5.
    Variant value;                // literal (bound form)
    // Source for each binding, so that binding again to a field of another type starts from the
    // literal in the text and not from an earlier conversion.
    Variant written;              // literal as written
    bool isNullLiteral = false;
    bool prefix = false;          // 'abc*' compared with = or <>
    bool negate = false;          // IS NOT NULL

    explicit Node(Kind k) : kind(k) {}
};

namespace {

using Node = FilterExpression::Node;

// Recursive descent parser with one token of lookahead. Each level calls the next tighter one: or,
// and, not, then a single condition. Between calls m_tok is the first token not yet consumed,
// which is why the constructor already reads one and can raise on a bad first character.
class Parser
{
public:
    explicit Parser(const QString& s) : m_lex(s) { Advance(); }

    std::unique_ptr<Node> ParseAll()
    {
        auto n = ParseOr();
        // ParseOr stops at the first token it cannot use, so leftovers have to be refused here: "A
        // = 1 B" would otherwise be accepted as "A = 1".
        if (m_tok.kind != Tok::End)
            throw EDatabaseError(FilterError(QStringLiteral("se esperaba el fin de la expresión")));
        return n;
    }

private:
    void Advance() { m_tok = m_lex.Next(); }
    bool IsKeyword(const char16_t* kw) const
    {
        return m_tok.kind == Tok::Ident && m_tok.text.compare(QString::fromUtf16(kw), Qt::CaseInsensitive) == 0;
    }

    std::unique_ptr<Node> ParseOr()
    {
        auto left = ParseAnd();
        // Builds a left-leaning tree. Since the operands come from ParseAnd, "A or B and C"
        // becomes Or(A, And(B, C)).
        while (IsKeyword(u"or")) {
            Advance();
            auto n = std::make_unique<Node>(Node::Or);
            n->a = std::move(left);
            n->b = ParseAnd();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd()
    {
        auto left = ParseNot();
        while (IsKeyword(u"and")) {
            Advance();
            auto n = std::make_unique<Node>(Node::And);
            n->a = std::move(left);
            n->b = ParseNot();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseNot()
    {
        // Binds looser than a comparison, so "not A = 1" negates the whole comparison. The
        // recursion allows repeated nots.
        if (IsKeyword(u"not")) {
            Advance();
            auto n = std::make_unique<Node>(Node::Not);
            n->a = ParseNot();
            return n;
        }
        return ParsePredicate();
    }

    std::unique_ptr<Node> ParsePredicate()
    {
        // Parentheses group whole conditions, not operands, and restart at the loosest level.
        if (m_tok.kind == Tok::LParen) {
            Advance();
            auto inner = ParseOr();
            if (m_tok.kind != Tok::RParen)
                throw EDatabaseError(FilterError(QStringLiteral("falta un paréntesis de cierre")));
            Advance();
            return inner;
        }
        auto left = ParseOperand();
        if (IsKeyword(u"is")) {
            Advance();
            auto n = std::make_unique<Node>(Node::IsNull);
            if (IsKeyword(u"not")) {
                n->negate = true;
                Advance();
            }
            if (!IsKeyword(u"null"))
                throw EDatabaseError(FilterError(QStringLiteral("se esperaba NULL")));
            Advance();
            n->a = std::move(left);
            return n;
        }
        // Minus shares the operator kind but is no comparison. In "A - 1" it is left unread, and
        // ParseAll then raises for the remaining text.
        if (m_tok.kind == Tok::Op && m_tok.text != u"-") {
            auto n = std::make_unique<Node>(Node::Compare);
            const QString op = m_tok.text;
            n->op = op == u"=" ? Node::Eq : op == u"<>" ? Node::Ne : op == u"<" ? Node::Lt
                  : op == u">" ? Node::Gt : op == u"<=" ? Node::Le : Node::Ge;
            Advance();
            n->a = std::move(left);
            n->b = ParseOperand();
            // Brings a NULL on the left to the right so that one test covers both spellings.
            // Swapping needs no change of operator, because only the symmetric = and <> are
            // accepted below.
            if (n->a->kind == Node::Literal && n->a->isNullLiteral)
                std::swap(n->a, n->b);
            if (n->b->kind == Node::Literal && n->b->isNullLiteral) {
                if (n->op != Node::Eq && n->op != Node::Ne)
                    throw EDatabaseError(FilterError(QStringLiteral("NULL solo admite = y <>")));
                // A comparison with NULL would be unknown for every record, so "A = NULL" is
                // turned into "A is null" and "A <> NULL" into its negation.
                auto isNull = std::make_unique<Node>(Node::IsNull);
                isNull->negate = n->op == Node::Ne;
                isNull->a = std::move(n->a);
                return isNull;
            }
            return n;
        }
        // An operand without a comparison, such as a boolean field on its own, is judged by its
        // truth value.
        auto n = std::make_unique<Node>(Node::Truth);
        n->a = std::move(left);
        return n;
    }

    // Reads one field name or literal. Minus is accepted only directly before a number, so neither
    // -Price nor -'5' parses.
    std::unique_ptr<Node> ParseOperand()
    {
        bool negative = false;
        if (m_tok.kind == Tok::Op && m_tok.text == u"-") {
            negative = true;
            Advance();
            if (m_tok.kind != Tok::Number)
                throw EDatabaseError(FilterError(QStringLiteral("se esperaba un número")));
        }
        switch (m_tok.kind) {
        case Tok::String: {
            auto n = std::make_unique<Node>(Node::Literal);
            n->written = Variant(m_tok.text);
            Advance();
            return n;
        }
        case Tok::Number: {
            auto n = std::make_unique<Node>(Node::Literal);
            bool ok = false;
            double d = m_tok.text.toDouble(&ok);
            if (!ok)
                throw EDatabaseError(FilterError(QStringLiteral("número no válido '%1'").arg(m_tok.text)));
            n->written = Variant(negative ? -d : d);
            Advance();
            return n;
        }
        case Tok::Ident: {
            if (IsKeyword(u"null")) {
                auto n = std::make_unique<Node>(Node::Literal);
                n->isNullLiteral = true;
                Advance();
                return n;
            }
            // Refuses keywords as field names, so "A = and B" reports a missing value here instead
            // of a missing field at bind time.
            if (IsKeyword(u"and") || IsKeyword(u"or") || IsKeyword(u"not") || IsKeyword(u"is"))
                break;
            auto n = std::make_unique<Node>(Node::Field);
            n->name = m_tok.text;
            Advance();
            return n;
        }
        default:
            break;
        }
        throw EDatabaseError(FilterError(m_tok.kind == Tok::End
                                             ? QStringLiteral("expresión incompleta")
                                             : QStringLiteral("se esperaba un valor")));
    }

    Lexer m_lex;
    Token m_tok;
};

// Converts a literal once at bind time to suit the field it faces, so bad text is reported by Bind
// and not record by record. NULL never gets here, because the parser has already turned such
// comparisons into IsNull.
Variant ConvertLiteral(const Node& field, const Variant& lit)
{
    const TFieldType t = field.fieldType;
    auto mismatch = [&]() {
        return EDatabaseError(QStringLiteral("Type mismatch in expression: '%1' con el campo '%2'")
                                  .arg(lit.toString(), field.name));
    };
    if (IsDateFieldType(t)) {
        // A bare number facing a date field is taken as the date's numeric value.
        if (!lit.IsString())
            return Variant::fromDate(lit.toDouble());
        const QString s = lit.toString().trimmed();
        TDateTime d = 0;
        // TryStrToDateTime has the first say; the ISO forms are tried only for text it refuses.
        if (TryStrToDateTime(s, d))
            return Variant::fromDate(t == TFieldType::ftDate ? d : d);
        const QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
        if (iso.isValid())
            return Variant::fromDate(FromQDateTime(iso));
        const QDate isoDate = QDate::fromString(s, Qt::ISODate);
        if (isoDate.isValid())
            return Variant::fromDate(FromQDate(isoDate));
        throw mismatch();
    }
    if (IsNumericFieldType(t)) {
        if (!lit.IsString())
            return lit;
        double d = 0;
        if (!ParseNumber(lit.toString(), d))
            throw mismatch();
        return Variant(d);
    }
    // Text must be TRUE, T, FALSE or F in any case, so '1' raises a mismatch, whereas the number 1
    // is accepted as true.
    if (t == TFieldType::ftBoolean) {
        if (lit.IsString()) {
            const QString s = lit.toString().trimmed().toUpper();
            if (s == u"TRUE" || s == u"T")
                return Variant(true);
            if (s == u"FALSE" || s == u"F")
                return Variant(false);
            throw mismatch();
        }
        return Variant(lit.toDouble() != 0);
    }
    // Literals for the remaining types stay as written. A text field compared with the number 5 is
    // therefore parsed per record by CompareAny: "05" equals it, and "abc" gives unknown.
    return lit;
}

// Visits children first, because the Compare step needs the field types and the literals already
// settled below it. Raises when a name is not a field of the dataset.
void BindNode(Node& n, const TDataSet& ds)
{
    if (n.a)
        BindNode(*n.a, ds);
    if (n.b)
        BindNode(*n.b, ds);
    switch (n.kind) {
    case Node::Field: {
        // The words true and false are constants only if the dataset has no field of that name.
        // Turning the node into a literal here lets the enclosing Compare convert it like any
        // other.
        if (n.name.compare(u"true", Qt::CaseInsensitive) == 0 && !ds.FindField(n.name)) {
            n.kind = Node::Literal;
            n.written = Variant(true);
            n.value = n.written;
            return;
        }
        if (n.name.compare(u"false", Qt::CaseInsensitive) == 0 && !ds.FindField(n.name)) {
            n.kind = Node::Literal;
            n.written = Variant(false);
            n.value = n.written;
            return;
        }
        const TField& f = ds.FieldByName(n.name);
        n.fieldIndex = f.Index();
        n.fieldType = f.DataType();
        return;
    }
    case Node::Literal:
        n.value = n.written;
        return;
    case Node::Compare: {
        Node* field = n.a->kind == Node::Field ? n.a.get() : nullptr;
        Node* lit = n.b->kind == Node::Literal ? n.b.get() : nullptr;
        // Also accepts the literal on the left, as in 5 < A, so that it is converted to the
        // field's type too.
        if (!field && n.b->kind == Node::Field && n.a->kind == Node::Literal) {
            field = n.b.get();
            lit = n.a.get();
        }
        // Cleared on each binding, since an earlier one may have set it for a field of another
        // type.
        n.prefix = false;
        if (field && lit) {
            const bool stringField = !IsDateFieldType(field->fieldType) && !IsNumericFieldType(field->fieldType)
                && field->fieldType != TFieldType::ftBoolean;
            // Only a star at the end of a right-hand literal is a wildcard: Eval tests whether the
            // left value starts with the right one. Name = 'abc*' stores 'abc' and matches "abcd";
            // in 'a*c' the star is an ordinary character.
            if (stringField && lit->written.IsString() && (n.op == Node::Eq || n.op == Node::Ne)
                && lit == n.b.get()) {
                QString s = lit->written.toString();
                if (s.endsWith(u'*')) {
                    s.chop(1);
                    n.prefix = true;
                    lit->value = Variant(s);
                    return;
                }
            }
            lit->value = ConvertLiteral(*field, lit->written);
        }
        return;
    }
    default:
        return;
    }
}

Variant ValueOf(const Node& n, const TRecordView& values)
{
    if (n.kind == Node::Field)
        return values.Value(n.fieldIndex);
    return n.value;
}

// Three-valued: a comparison with a null is unknown, and only true passes.
enum class Tri { False, True, Unknown };

Tri Of(bool b)
{
    return b ? Tri::True : Tri::False;
}

// Evaluates a bound tree for one record. Or stops at the first true and And at the first false;
// otherwise a single unknown side makes the result unknown.
Tri Eval(const Node& n, const TRecordView& values)
{
    switch (n.kind) {
    case Node::Or: {
        const Tri a = Eval(*n.a, values);
        if (a == Tri::True)
            return a;
        const Tri b = Eval(*n.b, values);
        if (b == Tri::True)
            return b;
        return (a == Tri::Unknown || b == Tri::Unknown) ? Tri::Unknown : Tri::False;
    }
    case Node::And: {
        const Tri a = Eval(*n.a, values);
        if (a == Tri::False)
            return a;
        const Tri b = Eval(*n.b, values);
        if (b == Tri::False)
            return b;
        return (a == Tri::Unknown || b == Tri::Unknown) ? Tri::Unknown : Tri::True;
    }
    case Node::Not: {
        const Tri a = Eval(*n.a, values);
        // Unknown stays unknown when negated, so "not A = 1" does not let through a record whose A
        // is null.
        return a == Tri::Unknown ? a : Of(a == Tri::False);
    }
    case Node::IsNull: {
        // Gives true or false but never unknown, which makes it the way to select records with a
        // null field.
        const bool isNull = n.a->kind == Node::Literal
            ? n.a->isNullLiteral || n.a->value.IsEmptyOrNull()
            : ValueOf(*n.a, values).IsEmptyOrNull();
        return Of(n.negate ? !isNull : isNull);
    }
    case Node::Truth: {
        const Variant v = ValueOf(*n.a, values);
        if (v.IsEmptyOrNull())
            return Tri::Unknown;
        // Text is true when it is not empty, whatever it says: the string 'false' counts as true.
        if (v.IsString())
            return Of(!v.toString().isEmpty());
        return Of(NumberOf(v) != 0);
    }
    case Node::Compare: {
        const Variant a = ValueOf(*n.a, values);
        const Variant b = ValueOf(*n.b, values);
        if (a.IsEmptyOrNull() || b.IsEmptyOrNull())
            return Tri::Unknown;
        // Nulls were dealt with above, so a null field fails <> 'abc*' as well as = 'abc*'. The
        // match is case-sensitive.
        if (n.prefix) {
            const bool starts = a.toString().startsWith(b.toString());
            return Of(n.op == Node::Eq ? starts : !starts);
        }
        const std::optional<int> c = CompareAny(a, b);
        // Values that cannot be compared satisfy neither = nor <>.
        if (!c)
            return Tri::Unknown;
        switch (n.op) {
        case Node::Eq: return Of(*c == 0);
        case Node::Ne: return Of(*c != 0);
        case Node::Lt: return Of(*c < 0);
        case Node::Gt: return Of(*c > 0);
        case Node::Le: return Of(*c <= 0);
        case Node::Ge: return Of(*c >= 0);
        }
        return Tri::Unknown;
    }
    // The parser wraps a bare operand in Truth, so leaves are read through ValueOf and are not
    // conditions themselves.
    case Node::Field:
    case Node::Literal:
        return Tri::Unknown;
    }
    return Tri::Unknown;
}

}  // namespace

// The text is needed only during parsing, since the nodes hold their own strings. A syntax error
// raises EDatabaseError and no object is created.
FilterExpression::FilterExpression(const QString& text)
{
    Parser p(text);
    m_root = p.ParseAll();
}

// Defined here, after Node is complete, because destroying the owned tree needs the full type.
FilterExpression::~FilterExpression() = default;

// Field indexes are stored in the tree, so binding must be repeated when the dataset's fields
// change position.
void FilterExpression::Bind(const TDataSet& dataSet)
{
    BindNode(*m_root, dataSet);
}

bool FilterExpression::Matches(const TRecordView& values) const
{
    return Eval(*m_root, values) == Tri::True;
}

// The values must be in field index order, as the bound nodes look them up by that index.
bool FilterExpression::Matches(const std::vector<Variant>& values) const
{
    const TRecordBuffer record(values);
    return Matches(record.View());
}

// Returns -1, 0 or 1. Unlike a filter comparison it always gives an order: two nulls are equal and
// a null comes before any value. Letter case can be ignored for text types only.
int CompareFieldValues(const Variant& a, const Variant& b, TFieldType type, bool caseInsensitive)
{
    const bool an = a.IsEmptyOrNull();
    const bool bn = b.IsEmptyOrNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown: {
        const int c = a.toString().compare(b.toString(),
                                           caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Compares as 64-bit integers, because a double cannot tell 9007199254740993 from
    // 9007199254740992.
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftWord: {
        const int64_t x = a.toInt64();
        const int64_t y = b.toInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Comparing the scaled integers avoids binary rounding; BCD values that differ only beyond the
    // resolution of Currency count as equal.
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: {
        const int64_t x = a.toCurrency().scaled;
        const int64_t y = b.toCurrency().scaled;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // False comes before true.
    case TFieldType::ftBoolean: {
        const bool x = a.toBool();
        const bool y = b.toBool();
        return x == y ? 0 : (x ? 1 : -1);
    }
    case TFieldType::ftBlob: {
        const QByteArray x = a.toBytes();
        const QByteArray y = b.toBytes();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
    return 0;
}

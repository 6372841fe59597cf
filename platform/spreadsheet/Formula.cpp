/*
 * Evaluates cell formulas and converts between stored values, shown text and A1 references.
 * TWorksheet::Evaluate hands a formula to a recursive-descent parser that computes while it reads
 * and calls Evaluate again for referenced cells, with a depth count that ends circular references.
 * Nothing is cached, so each call computes afresh. Errors such as #DIV/0! travel as values, while
 * malformed text throws and Evaluate turns that into #NAME?. CheckFormulaSyntax runs the same
 * parser without a sheet, so setting and evaluating follow one grammar.
 */
#include "platform/spreadsheet/Spreadsheet.h"

#include "platform/spreadsheet/SheetInternal.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <QRegularExpression>

#include <cmath>

namespace spreadsheet {

// Base 26 without a zero digit, hence the column - 1 in both steps: 28 gives remainder 1 (B), then
// 1 is left (A), so AB. Zero or less gives an empty string.
QString ColumnLetters(int column)
{
    QString s;
    while (column > 0) {
        const int m = (column - 1) % 26;
        s.prepend(QChar(u'A' + m));
        column = (column - 1) / 26;
    }
    return s;
}

// The inverse of ColumnLetters: AB is 1 * 26 + 2 = 28. Returns 0 for anything but one to three
// letters A to Z; the sheet's column limit is left to the caller.
int ColumnNumber(const QString& letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int n = 0;
    for (QChar ch : letters) {
        const char16_t u = ch.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return 0;
        n = n * 26 + (u - u'A' + 1);
    }
    return n;
}

// The row and column are written before the limits are tested, so use them only after true. XFD1
// is the last column, 16384; XFE1 fits the pattern but is refused. Seven digits at most keep toInt
// within range.
bool ParseCellRef(const QString& text, int& row, int& column)
{
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    column = ColumnNumber(m.captured(1));
    row = m.captured(2).toInt();
    return column >= 1 && column <= 16384 && row >= 1 && row <= 1048576;
}

QString BuiltinNumberFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("mm-dd-yy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yy h:mm");
    case 43: return QStringLiteral("_-* #,##0.00_-;\\-* #,##0.00_-;_-* \"-\"??_-;_-@_-");
    case 44: return QStringLiteral("_-\"$\"* #,##0.00_-;\\-\"$\"* #,##0.00_-;_-\"$\"* \"-\"??_-;_-@_-");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

// Finds an id by exact text, or -1. An id added to BuiltinNumberFormat is found here only if it
// joins this list too.
int BuiltinNumberFormatId(const QString& code)
{
    for (int id : {0, 1, 2, 3, 4, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 43, 44, 49})
        if (BuiltinNumberFormat(id) == code)
            return id;
    return -1;
}

namespace {

// The format without quoted texts, escapes and bracketed parts.
QString bareFormat(const QString& format)
{
    // Leaves just the characters that act as format codes, so that letters in a literal or in
    // [Red] are not read as date parts.
    QString out;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        if (quoted) {
            quoted = ch != u'"';
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            // These three take the next character with them: an escaped literal, a width to leave
            // blank, or a fill character.
            ++i;
        } else if (ch == u'[') {
            ++bracket;
        } else if (ch == u']') {
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0) {
            out += ch;
        }
    }
    return out;
}

} // namespace

// Looks at the first section only, the part before the first semicolon. [Red]0.00 is no date,
// because the bracket and its d are gone before the letters are searched.
bool IsDateFormat(const QString& numberFormat)
{
    if (numberFormat.isEmpty() || numberFormat.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return false;
    const QString bare = bareFormat(numberFormat.section(QLatin1Char(';'), 0, 0)).toLower();
    for (QChar ch : bare)
        if (ch == u'd' || ch == u'm' || ch == u'y' || ch == u'h' || ch == u's')
            return true;
    return false;
}

// Values below 2 and from 61 on pass unchanged; 2 January 1900 goes from 3 to 2.
double SerialFromDate(TDateTime value)
{
    // 1 January 1900 is the platform's day 2 and the workbook's day 1; from 1 March (61) they agree.
    return value >= 2 && value < 61 ? value - 1 : value;
}

// Serials 59 and 60 both become 60, and SerialFromDate turns that into 59.
TDateTime DateFromSerial(double serial)
{
    // The workbook's 29 February 1900 (60) reads as the platform's 28 February (also 60).
    return serial >= 1 && serial < 60 ? serial + 1 : serial;
}

// The value's type is settled before the format: empty, text and Boolean values ignore
// numberFormat. Numbers then try date, percent, thousands and plain digit masks in that order, and
// otherwise print as FloatToStr gives them.
QString FormatCellText(const Variant& value, const QString& numberFormat)
{
    if (value.IsEmptyOrNull())
        return QString();
    if (value.IsString())
        return value.toString();
    if (value.BaseType() == varBoolean)
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    const double d = value.toDouble();
    if (IsDateFormat(numberFormat)) {
        // The file's letters read as the platform's: m after h is minutes, "AM/PM" both ways.
        QString f = bareFormat(numberFormat.section(QLatin1Char(';'), 0, 0));
        f.replace(QLatin1String("AM/PM"), QLatin1String("ampm"), Qt::CaseInsensitive);
        return FormatDateTime(f, DateFromSerial(d));
    }
    const QString bare = bareFormat(numberFormat.section(QLatin1Char(';'), 0, 0)).trimmed();
    if (bare.endsWith(QLatin1Char('%'))) {
        // The sign is cut from the mask and added back after scaling: 0.125 under 0.0% is
        // formatted as 12.5 and becomes 12.5%.
        const QString mask = bare.left(bare.size() - 1);
        return FormatFloat(mask.isEmpty() ? QStringLiteral("0") : mask, d * 100) + QLatin1Char('%');
    }
    // Tests the full format, not the bare one, since the accounting format 44 has its $ in quotes,
    // which bareFormat removes.
    if (numberFormat.contains(QLatin1String("#,##0.00")))
        return (numberFormat.contains(QLatin1Char('$')) ? FormatSettings().CurrencyString + QLatin1Char(' ') : QString())
               + FormatFloat(QStringLiteral("#,##0.00"), d);
    // A mask without a 0 digit, such as @, is not used as a number mask.
    if (!bare.isEmpty() && bare.compare(QLatin1String("General"), Qt::CaseInsensitive) != 0
        && bare.contains(QLatin1Char('0')))
        return FormatFloat(bare, d);
    return FloatToStr(d);
}

// Formulas: numbers, texts in quotes, cell references and ranges, + - * /, parentheses,
// SUM and ADDRESS. Anything else is refused when set; an unknown function gives #NAME?.
namespace {

// An intermediate result. Bool keeps 1 or 0 in num, Err keeps its code in str, and None stands for
// a blank cell or an omitted argument. Area is a reference not read yet, so that SUM can tell a
// range from a value.
struct Val
{
    enum Kind { Num, Str, Bool, Err, Area, None } kind = None;
    double num = 0;
    QString str;
    TWorksheet::TArea area{};
};

// Precedence comes from nesting: expr handles + and -, term * and /, unary the signs, primary the
// rest. In 2+3*4, expr reads 2, and term then takes 3*4 whole, which gives 14. The methods share
// m_i as the read position and leave it just after what they consumed.
class Parser
{
public:
    Parser(const QString& text, const TWorksheet* sheet, int depth) : m_s(text), m_sheet(sheet), m_depth(depth) {}

    Val Run()
    {
        m_i = 1;  // after "="
        Val v = expr();
        skip();
        // Leftover text is a syntax error: =1 2 stops after the 1 and fails.
        if (m_i != m_s.size())
            fail();
        return v;
    }

private:
    [[noreturn]] void fail() { throw Exception(ApplicationError()); }
    void skip()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }
    // Skips blanks first, and keeps them skipped even when the character does not match.
    bool eat(QChar ch)
    {
        skip();
        if (m_i < m_s.size() && m_s[m_i] == ch) {
            ++m_i;
            return true;
        }
        return false;
    }

    // Reduces an operand to Num or Err. Text counts if all of it reads as a number with a decimal
    // point, so "12" is 12 and "" gives #VALUE!; a range of several cells is also #VALUE!.
    Val number(const Val& v)
    {
        if (v.kind == Val::Area) {
            if (v.area.r1 != v.area.r2 || v.area.c1 != v.area.c2)
                return err(QStringLiteral("#VALUE!"));
            // The recursion ends here, because cell never returns an Area.
            return number(cell(v.area.r1, v.area.c1));
        }
        if (v.kind == Val::Str) {
            bool ok = false;
            const double d = v.str.toDouble(&ok);
            return ok ? num(d) : err(QStringLiteral("#VALUE!"));
        }
        if (v.kind == Val::Bool)
            return num(v.num);
        if (v.kind == Val::None)
            return num(0);
        return v;
    }
    static Val num(double d) { return Val{Val::Num, d, {}, {}}; }
    static Val err(const QString& s) { return Val{Val::Err, 0, s, {}}; }

    Val cell(int r, int c)
    {
        // In a syntax check a reference counts as 0. =1/A1 then yields #DIV/0! as a value, which
        // does not refuse the formula.
        if (!m_sheet)
            return num(0);
        bool isError = false;
        const Variant v = m_sheet->Evaluate(r, c, &isError, m_depth + 1);
        if (isError)
            return err(v.toString());
        // Stays None, so SUM passes over it, while arithmetic takes it as 0.
        if (v.IsEmpty())
            return Val{};
        if (v.IsString())
            return Val{Val::Str, 0, v.toString(), {}};
        if (v.BaseType() == varBoolean)
            return Val{Val::Bool, v.toBool() ? 1.0 : 0.0, {}, {}};
        return num(v.toDouble());
    }

    Val expr()
    {
        // Folding into a as it goes makes the operators left-associative: 10-4-3 is 3.
        Val a = term();
        for (;;) {
            if (eat(u'+'))
                a = arith(a, term(), u'+');
            else if (eat(u'-'))
                a = arith(a, term(), u'-');
            else
                return a;
        }
    }
    Val term()
    {
        Val a = unary();
        for (;;) {
            if (eat(u'*'))
                a = arith(a, unary(), u'*');
            else if (eat(u'/'))
                a = arith(a, unary(), u'/');
            else
                return a;
        }
    }
    Val unary()
    {
        // Computed as 0 minus the operand, so references, texts and errors follow the rules of
        // arith. The sign binds tighter than *, and the recursion accepts --2.
        if (eat(u'-'))
            return arith(num(0), unary(), u'-');
        if (eat(u'+'))
            return unary();
        return primary();
    }
    Val arith(const Val& x, const Val& y, QChar op)
    {
        // Both sides are already parsed, so an error value on the left does not hide bad syntax on
        // the right. When both are errors, the left one wins.
        const Val a = number(x), b = number(y);
        if (a.kind == Val::Err)
            return a;
        if (b.kind == Val::Err)
            return b;
        switch (op.unicode()) {
        case u'+': return num(a.num + b.num);
        case u'-': return num(a.num - b.num);
        case u'*': return num(a.num * b.num);
        default: return b.num == 0 ? err(QStringLiteral("#DIV/0!")) : num(a.num / b.num);
        }
    }

    Val primary()
    {
        skip();
        if (m_i >= m_s.size())
            fail();
        const QChar ch = m_s[m_i];
        if (eat(u'(')) {
            Val v = expr();
            if (!eat(u')'))
                fail();
            return v;
        }
        if (ch == u'"') {
            QString s;
            ++m_i;
            for (;;) {
                if (m_i >= m_s.size())
                    fail();
                // A doubled quote inside a text stands for one quote; a single one ends the text.
                if (m_s[m_i] == u'"') {
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == u'"') {
                        s += u'"';
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                s += m_s[m_i++];
            }
            return Val{Val::Str, 0, s, {}};
        }
        if (ch.isDigit() || ch == u'.') {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == u'.'))
                ++m_i;
            if (m_i < m_s.size() && (m_s[m_i] == u'E' || m_s[m_i] == u'e')) {
                ++m_i;
                if (m_i < m_s.size() && (m_s[m_i] == u'+' || m_s[m_i] == u'-'))
                    ++m_i;
                while (m_i < m_s.size() && m_s[m_i].isDigit())
                    ++m_i;
            }
            bool ok = false;
            const double d = m_s.mid(start, m_i - start).toDouble(&ok);
            if (!ok)
                fail();
            return num(d);
        }
        if (ch.isLetter() || ch == u'$') {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'$' || m_s[m_i] == u'.'))
                ++m_i;
            const QString word = m_s.mid(start, m_i - start);
            // The parenthesis is tested before the cell pattern, because LOG10 is also a valid
            // cell reference.
            if (eat(u'('))
                return call(word.toUpper());
            int r = 0, c = 0;
            if (!ParseCellRef(word, r, c)) {
                if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                    return Val{Val::Bool, 1, {}, {}};
                if (word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
                    return Val{Val::Bool, 0, {}, {}};
                // An unknown name is an error value, not a syntax error, so such a formula can be
                // set.
                return err(QStringLiteral("#NAME?"));
            }
            // A single cell is an area with equal corners.
            Val v{Val::Area, 0, {}, {r, c, r, c}};
            if (eat(u':')) {
                skip();
                const qsizetype s2 = m_i;
                while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'$'))
                    ++m_i;
                int r2 = 0, c2 = 0;
                if (!ParseCellRef(m_s.mid(s2, m_i - s2), r2, c2))
                    fail();
                // Sorts the corners, so B3:A1 becomes A1:B3 and the loops in SUM can count
                // upwards.
                v.area = {std::min(r, r2), std::min(c, c2), std::max(r, r2), std::max(c, c2)};
            }
            return v;
        }
        fail();
    }

    // Expects the opening parenthesis to be consumed. () gives no arguments, (1,,2) gives three
    // with None in the middle, and (1,) gives two.
    std::vector<Val> args()
    {
        std::vector<Val> out;
        if (eat(u')'))
            return out;
        for (;;) {
            skip();
            if (m_i < m_s.size() && (m_s[m_i] == u',' || m_s[m_i] == u')'))
                out.push_back(Val{});  // omitted argument
            else
                out.push_back(expr());
            if (eat(u')'))
                return out;
            if (!eat(u','))
                fail();
        }
    }

    Val call(const QString& name)
    {
        // Read before the name is looked at, so malformed arguments throw even for an unknown
        // function.
        std::vector<Val> a = args();
        if (name == QLatin1String("SUM")) {
            double sum = 0;
            for (const Val& v : a) {
                // Cells reached by reference add only if they hold numbers; direct arguments are
                // converted. SUM("5",TRUE) is 6, but with the text 5 in A1, SUM(A1) is 0 while
                // A1+0 is 5.
                if (v.kind == Val::Area) {
                    for (int r = v.area.r1; r <= v.area.r2; ++r)
                        for (int c = v.area.c1; c <= v.area.c2; ++c) {
                            const Val x = cell(r, c);
                            if (x.kind == Val::Err)
                                return x;
                            if (x.kind == Val::Num)
                                sum += x.num;
                        }
                } else {
                    const Val x = number(v);
                    if (x.kind == Val::Err)
                        return x;
                    sum += x.num;
                }
            }
            return num(sum);
        }
        if (name == QLatin1String("ADDRESS")) {
            // A wrong argument count throws, so the formula is refused when set; a bad value
            // further down only gives #VALUE!.
            if (a.size() < 2 || a.size() > 5)
                fail();
            const Val r = number(a[0]), c = number(a[1]);
            const Val abs = a.size() > 2 && a[2].kind != Val::None ? number(a[2]) : num(1);
            if (r.kind == Val::Err || c.kind == Val::Err || abs.kind == Val::Err)
                return err(QStringLiteral("#VALUE!"));
            const int row = int(r.num), col = int(c.num), mode = int(abs.num);
            if (row < 1 || row > 1048576 || col < 1 || col > 16384 || mode < 1 || mode > 4)
                return err(QStringLiteral("#VALUE!"));
            // Mode 1 fixes both parts, 2 the row, 3 the column, 4 neither: ADDRESS(3,28,2) gives
            // AB$3.
            const QString colText = (mode == 1 || mode == 3 ? QStringLiteral("$") : QString()) + ColumnLetters(col);
            const QString rowText = (mode == 1 || mode == 2 ? QStringLiteral("$") : QString()) + QString::number(row);
            return Val{Val::Str, 0, colText + rowText, {}};
        }
        return err(QStringLiteral("#NAME?"));
    }

    QString m_s;
    qsizetype m_i = 0;
    const TWorksheet* m_sheet;
    int m_depth;
};

} // namespace

void CheckFormulaSyntax(const QString& formula)
{
    // The result is dropped; only an exception matters.
    Parser(formula, nullptr, 0).Run();
}

// Gives a constant as stored and computes a formula. An error comes back as its code in a string,
// so only isError tells #REF! from a text that reads the same; the flag is reset at the start, and
// callers can reuse it.
Variant TWorksheet::Evaluate(int row, int column, bool* isError, int depth) const
{
    if (isError)
        *isError = false;
    const TCell* cell = Find(row, column);
    if (!cell)
        return Variant();
    if (cell->Formula.isEmpty())
        return cell->Value;
    Val v;
    // Each reference followed adds one to the depth, so a cell that refers to itself ends here and
    // the #REF! passes back up. The limit also holds for a straight chain of formula cells.
    if (depth > 64) {
        v = Val{Val::Err, 0, QStringLiteral("#REF!"), {}};
    } else {
        try {
            v = Parser(cell->Formula, this, depth).Run();
        } catch (const Exception&) {
            v = Val{Val::Err, 0, QStringLiteral("#NAME?"), {}};
        }
    }
    if (v.kind == Val::Area) {
        if (v.area.r1 == v.area.r2 && v.area.c1 == v.area.c2) {
            // A lone reference such as =A1 passes on the other cell's result with its type and
            // error flag: text stays text, and an empty cell stays empty rather than 0.
            return Evaluate(v.area.r1, v.area.c1, isError, depth + 1);
        }
        v = Val{Val::Err, 0, QStringLiteral("#VALUE!"), {}};
    }
    switch (v.kind) {
    case Val::Num: return Variant(v.num);
    case Val::Str: return Variant(v.str);
    case Val::Bool: return Variant(v.num != 0);
    case Val::Err:
        if (isError)
            *isError = true;
        return Variant(v.str);
    default: return Variant(0.0);
    }
}

// Rewrites references after rows or columns are inserted: with rows, index 3 and count 2, =A5+B2
// becomes =A7+B2. Parts fixed with $ move as well and keep the sign. The pattern skips function
// names such as LOG10( and pieces of longer names.
QString ShiftFormula(const QString& formula, int index, int count, bool rows)
{
    static const QRegularExpression ref(QStringLiteral("(?<![A-Za-z0-9_.\"])(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]{1,7})(?![0-9(A-Za-z_])"));
    QString out;
    qsizetype last = 0;
    bool quoted = false;
    auto it = ref.globalMatch(formula);
    while (it.hasNext()) {
        const auto m = it.next();
        // Counts the quotes since the last match to know whether this one lies inside a text,
        // where it is copied unchanged. A doubled quote flips the state twice and so leaves it as
        // it was.
        for (qsizetype i = last; i < m.capturedStart(); ++i)
            if (formula[i] == u'"')
                quoted = !quoted;
        out += formula.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        int col = ColumnNumber(m.captured(2));
        int row = m.captured(4).toInt();
        if (!quoted && col > 0) {
            if (rows && row >= index)
                row += count;
            if (!rows && col >= index)
                col += count;
            out += m.captured(1) + ColumnLetters(col) + m.captured(3) + QString::number(row);
        } else {
            out += m.captured(0);
        }
    }
    out += formula.mid(last);
    return out;
}

} // namespace spreadsheet

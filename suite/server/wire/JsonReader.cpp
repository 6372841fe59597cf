/*
 * Reads JSON in place, moving one cursor (m_p) over text it doesn't own and building no tree. A
 * reader made from a whole text validates all it passes; Skip and Object hand out the exact text
 * of values, and At opens such a piece with m_checked set, so that its strings and numbers are
 * only delimited, not validated again. Containers are read by a Begin call, then items or members
 * for as long as the Next call answers true, with m_depth following the nesting. Errors go through
 * fail and failAt to WireFormat::Malformed, and the code after them counts on not being reached.
 */
#include "suite/server/wire/JsonReader.h"

#include "suite/server/wire/WireFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

// Bytes a string may hold as they are, with nothing to check: printable ASCII but '"' and '\\'.
struct PlainBytes
{
    bool plain[256] = {};
    constexpr PlainBytes()
    {
        // Control characters and bytes from 0x80 up stay false, so the fast loop in scanString
        // stops at them and the slower checks decide.
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlain;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at p (p + 4 <= end), or -1.
int hex4(const char* p, const char* end)
{
    if (end - p < 4)
        return -1;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
        const int d = hexDigit(p[k]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Takes a whole code point, never half of a surrogate pair: unescape joins pairs first. U+00E9
// becomes 0xC3 0xA9, and U+20AC becomes 0xE2 0x82 0xAC.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The C library's reading of a decimal number in the "C" locale, whatever the process's locale.
double strtodC(const char* begin, const char* end)
{
    // Made once and kept for the life of the process. Under a locale with a decimal comma, plain
    // strtod would stop at the point and read 1.5 as 1.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char small[128];
    const size_t n = size_t(end - begin);
    // strtod_l needs a closing NUL, which the text doesn't have after the number, so the digits
    // are copied; up to 127 of them fit without an allocation.
    if (n < sizeof small) {
        std::memcpy(small, begin, n);
        small[n] = '\0';
        return strtod_l(small, nullptr, c);
    }
    const std::string copy(begin, n);
    return strtod_l(copy.c_str(), nullptr, c);
}

// 1e-400 comes out as 0 and is accepted, while 1e400 comes out as infinity, which the callers
// refuse.
double toDouble(const char* begin, const char* end)
{
    double d = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, d);
    // Out of range (and anything from_chars reads otherwise) goes to the C library, which gives
    // infinities and zeros where from_chars gives nothing.
    if (ec != std::errc() || ptr != end)
        d = strtodC(begin, end);
    return d;
}

// Whether a number written well may be too large for a double: its integer digits and its
// exponent together leave it under 1e300 otherwise.
bool mayOverflow(const char* p, const char* end)
{
    // Expects a number that scanNumber has passed. 1e299 counts 1 + 299 = 300 and is cleared;
    // 12e299 counts 2 + 299 = 301 and must be converted to know. A wrong "may" costs only that
    // conversion, a wrong "no" would let an infinity through.
    if (*p == '-')
        ++p;
    int64_t magnitude = 0;
    if (*p != '0') {
        while (p < end && *p >= '0' && *p <= '9') {
            ++magnitude;
            ++p;
        }
    }
    while (p < end && *p != 'e' && *p != 'E')
        ++p;
    if (p < end) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        int64_t exponent = 0;
        // The cap keeps a very long exponent from overflowing the sum; at 2^40, another digit
        // still fits easily in 64 bits.
        for (; p < end; ++p)
            exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), int64_t(1) << 40);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 300;
}

// Which containers are open while a value is skipped: one bit each, set for an object.
class ContainerStack
{
public:
    void Push(bool object)
    {
        // The first 4 * 64 = 256 levels use the inline words and need no allocation; level 257 is
        // the first to take a word from m_more.
        if (m_size / 64 >= kInline && m_size % 64 == 0)
            m_more.push_back(0);
        uint64_t& word = wordAt(m_size);
        const uint64_t bit = uint64_t(1) << (m_size % 64);
        // The bit is cleared as well as set, because a container closed earlier at this level may
        // have left its own.
        word = object ? (word | bit) : (word & ~bit);
        ++m_size;
    }
    void Pop() { --m_size; }
    bool Empty() const { return m_size == 0; }
    // Needs an open container: with m_size at 0 the index would wrap around.
    bool TopIsObject() { return (wordAt(m_size - 1) >> ((m_size - 1) % 64)) & 1; }

private:
    static constexpr size_t kInline = 4;
    uint64_t& wordAt(size_t index)
    {
        const size_t w = index / 64;
        return w < kInline ? m_inline[w] : m_more[w - kInline];
    }
    uint64_t m_inline[kInline] = {};
    std::vector<uint64_t> m_more;
    size_t m_size = 0;
};

} // namespace

JsonReader::JsonReader(std::string_view text, int maxDepth)
    : JsonReader(text.data(), text, maxDepth, 0, false)
{
    // A byte order mark may open the text; a part of one is an error.
    if (m_p < m_end && static_cast<unsigned char>(*m_p) == 0xEF) {
        // m_origin stays before the mark, so the positions in error messages count its three
        // bytes.
        if (m_end - m_p < 3 || static_cast<unsigned char>(m_p[1]) != 0xBB
            || static_cast<unsigned char>(m_p[2]) != 0xBF)
            fail("marca de orden de bytes incompleta");
        m_p += 3;
    }
}

JsonReader::JsonReader(const char* origin, std::string_view text, int maxDepth, int depth, bool checked)
    : m_origin(origin), m_p(text.data()), m_end(text.data() + text.size()), m_maxDepth(maxDepth),
      m_depth(depth), m_checked(checked)
{
}

// value must be text that a reader has already passed, since the result won't validate it. depth
// is the nesting level the value stands at, so the limit still counts from the outermost
// container, and m_origin is kept so that errors give positions in the whole text.
JsonReader JsonReader::At(std::string_view value, int depth) const
{
    return JsonReader(m_origin, value, m_maxDepth, depth, true);
}

void JsonReader::fail(const char* what) const
{
    failAt(m_p, what);
}

void JsonReader::failAt(const char* at, const char* what) const
{
    // The position counts bytes from 0 at the start of the whole text, not characters.
    WireFormat::Malformed(QStringLiteral("%1 en el byte %2").arg(QString::fromUtf8(what)).arg(qint64(at - m_origin)));
}

// Consumes the character it returns, so callers that reject it report m_p - 1.
char JsonReader::next()
{
    skipSpace();
    if (m_p == m_end)
        fail("el texto termina antes de tiempo");
    return *m_p++;
}

void JsonReader::noValue() const
{
    fail(m_p == m_end ? "el texto termina antes de tiempo" : "se esperaba un valor");
}

void JsonReader::open()
{
    // Tested before counting: with a limit of 2, [[1]] passes and a third '[' fails. The matching
    // decrement is in beginContainer for an empty container and in nextInContainer or Skip for the
    // others.
    if (m_depth >= m_maxDepth)
        WireFormat::Malformed(QStringLiteral("anidamiento de más de %1 niveles").arg(m_maxDepth));
    ++m_depth;
}

void JsonReader::literal(std::string_view word)
{
    // Checks just the word's own bytes. In "truex" the x is left over, and the next separator or
    // End refuses it.
    if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
        fail("literal no válido");
    m_p += word.size();
}

void JsonReader::Null()
{
    if (Peek() != Kind::Null)
        fail("se esperaba null");
    literal("null");
}

bool JsonReader::Bool()
{
    if (Peek() != Kind::Bool)
        fail("se esperaba true o false");
    const bool value = *m_p == 't';
    literal(value ? "true" : "false");
    return value;
}

bool JsonReader::scanCheckedString(const char*& end)
{
    bool escaped = false;
    const char* p = m_p;
    while (p < m_end) {
        while (p < m_end && *p != '"' && *p != '\\')
            ++p;
        if (p == m_end)
            break;
        if (*p == '"') {
            end = p;
            m_p = p + 1;
            return escaped;
        }
        if (*p == '\\') {
            escaped = true;
            ++p;
        }
        ++p;
    }
    failAt(m_end, "texto sin cerrar");
}

// Leaves end at the closing quote and m_p after it, and tells whether there were escapes, so that
// callers can use the text as it stands when there were none.
bool JsonReader::scanString(const char*& end)
{
    // m_p is just past the opening quote.
    if (m_checked)
        return scanCheckedString(end);
    bool escaped = false;
    const char* p = m_p;
    for (;;) {
        while (p < m_end && kPlain.plain[static_cast<unsigned char>(*p)])
            ++p;
        if (p == m_end)
            failAt(p, "texto sin cerrar");
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') {
            end = p;
            m_p = p + 1;
            return escaped;
        }
        if (c < 0x20)
            failAt(p, "carácter de control sin escapar en un texto");
        if (c == '\\') {
            escaped = true;
            if (m_end - p < 2)
                failAt(p, "texto sin cerrar");
            switch (p[1]) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                p += 2;
                continue;
            case 'u':
                break;
            default:
                failAt(p, "secuencia de escape no válida");
            }
            const int unit = hex4(p + 2, m_end);
            if (unit < 0)
                failAt(p, "secuencia de escape \\u no válida");
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                failAt(p, "suplente UTF-16 bajo sin pareja");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const int low = (m_end - p >= 8 && p[6] == '\\' && p[7] == 'u') ? hex4(p + 8, m_end) : -1;
                if (low < 0xDC00 || low > 0xDFFF)
                    failAt(p, "suplente UTF-16 alto sin pareja");
                p += 12;
            } else {
                p += 6;
            }
            continue;
        }
        // A UTF-8 sequence: the lead byte tells its length and the range of its second byte.
        int more = 0;
        // The narrower ranges below refuse what the lead byte alone can't: after 0xE0 and 0xF0,
        // forms longer than needed; after 0xED, surrogates; after 0xF4, code points over U+10FFFF.
        // 0xC0, 0xC1, stray continuation bytes and 0xF5 upwards match no case.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c == 0xE0) {
            more = 2;
            lo = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            more = 2;
        } else if (c == 0xED) {
            more = 2;
            hi = 0x9F;
        } else if (c == 0xF0) {
            more = 3;
            lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            more = 3;
        } else if (c == 0xF4) {
            more = 3;
            hi = 0x8F;
        } else {
            failAt(p, "UTF-8 no válido en un texto");
        }
        // The sequence takes more + 1 bytes; this keeps the loop below from reading past the end.
        if (m_end - p <= more)
            failAt(p, "UTF-8 no válido en un texto");
        for (int k = 1; k <= more; ++k) {
            const unsigned char b = static_cast<unsigned char>(p[k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                failAt(p, "UTF-8 no válido en un texto");
        }
        p += more + 1;
    }
}

// Works only on text that a scan has passed: it reads p[1] and the hex digits without testing for
// failure.
void JsonReader::unescape(const char* p, const char* end, std::string& out) const
{
    out.clear();
    out.reserve(size_t(end - p));
    while (p < end) {
        const char* run = p;
        while (p < end && *p != '\\')
            ++p;
        out.append(run, size_t(p - run));
        if (p == end)
            break;
        const char c = p[1];
        p += 2;
        switch (c) {
        case 'b': out.push_back('\b'); continue;
        case 'f': out.push_back('\f'); continue;
        case 'n': out.push_back('\n'); continue;
        case 'r': out.push_back('\r'); continue;
        case 't': out.push_back('\t'); continue;
        case 'u': break;
        default: out.push_back(c); continue;  // " \ /
        }
        uint32_t cp = uint32_t(hex4(p, end));
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(hex4(p + 2, end)) - 0xDC00);
            p += 6;
        }
        appendUtf8(out, cp);
    }
}

// Without escapes the result views the reader's text and scratch is untouched; with them it views
// scratch, and lasts only until scratch is changed or destroyed.
std::string_view JsonReader::String(std::string& scratch)
{
    if (Peek() != Kind::String)
        fail("se esperaba un texto");
    const char* begin = ++m_p;
    const char* end = nullptr;
    if (!scanString(end))
        return std::string_view(begin, size_t(end - begin));
    unescape(begin, end, scratch);
    return scratch;
}

std::string JsonReader::String()
{
    std::string scratch;
    const std::string_view s = String(scratch);
    // Equal pointers mean the text was unescaped into scratch, which can then be returned without
    // a second copy.
    if (s.data() == scratch.data())
        return scratch;
    return std::string(s);
}

// Returns the end of the number and leaves m_p for the caller to move. 1.0 and 1e2 count as not
// integral, whatever their value.
const char* JsonReader::scanNumber(bool& integral)
{
    const char* p = m_p;
    integral = true;
    auto digit = [&](const char* q) { return q < m_end && *q >= '0' && *q <= '9'; };
    if (*p == '-')
        ++p;
    if (!digit(p))
        failAt(p, "número mal escrito");
    // Nothing may follow a leading zero but a fraction or an exponent: 01 ends after the 0, and
    // the 1 is refused as a missing separator.
    if (*p == '0') {
        ++p;
    } else {
        while (digit(p))
            ++p;
    }
    if (p < m_end && *p == '.') {
        integral = false;
        ++p;
        if (!digit(p))
            failAt(p, "número mal escrito");
        while (digit(p))
            ++p;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        if (!digit(p))
            failAt(p, "número mal escrito");
        while (digit(p))
            ++p;
    }
    return p;
}

// The grammar was checked when the text was first passed, so the run of number characters is the
// number.
const char* JsonReader::scanCheckedNumber(bool& integral) const
{
    const char* p = m_p;
    integral = true;
    for (; p < m_end; ++p) {
        const char c = *p;
        if (c == '.' || c == 'e' || c == 'E')
            integral = false;
        else if ((c < '0' || c > '9') && c != '-' && c != '+')
            break;
    }
    return p;
}

JsonReader::Number JsonReader::number()
{
    const char* begin = m_p;
    bool integral = false;
    const char* end = m_checked ? scanCheckedNumber(integral) : scanNumber(integral);
    m_p = end;
    Number n;
    if (integral) {
        // Integers that fit 64 bits stay integers (signed when negative), as the tree keeps them.
        const bool negative = *begin == '-';
        uint64_t magnitude = 0;
        bool overflow = false;
        for (const char* q = begin + (negative ? 1 : 0); q < end; ++q) {
            const uint64_t d = uint64_t(*q - '0');
            // Tests before multiplying, as unsigned overflow would wrap silently.
            // 18446744073709551615 still fits; with a last digit of 6 the limit becomes
            // 1844674407370955160, one less than the magnitude so far, and the number is read as a
            // double.
            if (magnitude > (UINT64_MAX - d) / 10) {
                overflow = true;
                break;
            }
            magnitude = magnitude * 10 + d;
        }
        if (!overflow && !negative) {
            n.type = Number::Unsigned;
            n.unsignedValue = magnitude;
            return n;
        }
        if (!overflow && magnitude <= uint64_t(INT64_MAX) + 1) {
            n.type = Number::Integer;
            // 2^63 has no positive int64_t to negate, so INT64_MIN is given directly.
            // -9223372036854775809 goes on to be a double, and -0 becomes the integer 0.
            n.integer = magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
            return n;
        }
    }
    n.type = Number::Float;
    n.real = toDouble(begin, end);
    if (!std::isfinite(n.real))
        failAt(begin, "número fuera de rango");
    return n;
}

JsonReader::Number JsonReader::ReadNumber()
{
    if (Peek() != Kind::Number)
        fail("se esperaba un número");
    return number();
}

// False means the container was empty and is already closed, with its depth given back, so the
// caller must not ask for a next item.
bool JsonReader::beginContainer(Kind kind, char close, const char* expected)
{
    if (Peek() != kind)
        fail(expected);
    ++m_p;
    open();
    skipSpace();
    if (m_p < m_end && *m_p == close) {
        ++m_p;
        --m_depth;
        return false;
    }
    return true;
}

// A comma only promises another element. In {"a":1,} the fault shows when the name is read, since
// '}' is not a quote.
bool JsonReader::nextInContainer(char close, const char* expected)
{
    const char c = next();
    if (c == ',')
        return true;
    if (c == close) {
        --m_depth;
        return false;
    }
    failAt(m_p - 1, expected);
}

bool JsonReader::BeginArray()
{
    return beginContainer(Kind::Array, ']', "se esperaba un arreglo");
}

bool JsonReader::NextItem()
{
    return nextInContainer(']', "se esperaba ',' o ']'");
}

bool JsonReader::BeginObject()
{
    return beginContainer(Kind::Object, '}', "se esperaba un objeto");
}

// Validates a name as Key does but builds no string; Skip needs nothing of it. The cursor ends
// after the colon.
void JsonReader::skipKey()
{
    skipSpace();
    if (m_p == m_end || *m_p != '"')
        fail("se esperaba el nombre de un miembro");
    ++m_p;
    const char* end = nullptr;
    scanString(end);
    if (next() != ':')
        failAt(m_p - 1, "se esperaba ':'");
}

std::string JsonReader::Key()
{
    skipSpace();
    if (m_p == m_end || *m_p != '"')
        fail("se esperaba el nombre de un miembro");
    std::string key;
    // key serves as the scratch: after escapes it already holds the name, otherwise the view is
    // copied into it.
    const std::string_view s = String(key);
    if (s.data() != key.data())
        key.assign(s);
    if (next() != ':')
        failAt(m_p - 1, "se esperaba ':'");
    return key;
}

bool JsonReader::NextMember()
{
    return nextInContainer('}', "se esperaba ',' o '}'");
}

// Skips a value of checked text: only strings and the nesting need following.
std::string_view JsonReader::skipChecked()
{
    const char* start = m_p;
    const char* end = nullptr;
    const char c = *m_p;
    if (c == '"') {
        ++m_p;
        scanCheckedString(end);
    } else if (c != '{' && c != '[') {
        // A number or literal has no closing mark of its own, so it ends at a separator, a closing
        // bracket or white space.
        while (m_p < m_end && *m_p != ',' && *m_p != ']' && *m_p != '}' && *m_p != ' ' && *m_p != '\n'
               && *m_p != '\r' && *m_p != '\t')
            ++m_p;
    } else {
        int nested = 0;
        while (m_p < m_end) {
            const char d = *m_p++;
            // Strings are passed whole so that brackets inside them don't count: in ["]"] the
            // first ']' is text.
            if (d == '"') {
                scanCheckedString(end);
            } else if (d == '{' || d == '[') {
                // The same limit as in open, counted in nested because m_depth doesn't change
                // here.
                if (m_depth + nested >= m_maxDepth)
                    WireFormat::Malformed(QStringLiteral("anidamiento de más de %1 niveles").arg(m_maxDepth));
                ++nested;
            } else if ((d == '}' || d == ']') && --nested == 0) {
                break;
            }
        }
    }
    return std::string_view(start, size_t(m_p - start));
}

std::string_view JsonReader::Skip()
{
    // Moves to the value's first byte, so the text returned has no white space before it.
    Peek();
    if (m_checked)
        return skipChecked();
    const char* start = m_p;
    [[maybe_unused]] const int base = m_depth;
    // A loop with one bit a level, not recursion, so deep nesting can't exhaust the call stack.
    // Take [1,{}]: the array is pushed, 1 ends a value and the comma leads to the next; {} ends at
    // once, then ']' pops the array and nothing is open, so the whole is returned.
    ContainerStack open;
    const char* end = nullptr;
    for (;;) {
        // A value starts here.
        switch (const Kind kind = Peek()) {
        case Kind::Object:
        case Kind::Array: {
            const bool object = kind == Kind::Object;
            if (!beginContainer(kind, object ? '}' : ']', ""))
                break;  // empty: a value ended
            open.Push(object);
            if (object)
                skipKey();
            continue;
        }
        case Kind::String:
            ++m_p;
            scanString(end);
            break;
        case Kind::Bool:
            literal(*m_p == 't' ? "true" : "false");
            break;
        case Kind::Null:
            literal("null");
            break;
        case Kind::Number: {
            const char* begin = m_p;
            bool integral = false;
            m_p = scanNumber(integral);
            // A number nobody goes on to read must still be refused when it is out of range, but
            // only those that may be too large are converted.
            if (mayOverflow(begin, m_p) && !std::isfinite(toDouble(begin, m_p)))
                failAt(begin, "número fuera de rango");
            break;
        }
        }
        // A value ended: close what it ends, or go on to the next one.
        bool another = false;
        // One value can end several containers, as in [[1]], so closing goes on until a comma or
        // until none is open. The bit on the stack tells which bracket fits: [1} fails.
        while (!open.Empty() && !another) {
            const bool object = open.TopIsObject();
            const char c = next();
            if (c == ',') {
                if (object)
                    skipKey();
                another = true;
            } else if (c == (object ? '}' : ']')) {
                --m_depth;
                open.Pop();
            } else {
                failAt(m_p - 1, object ? "se esperaba ',' o '}'" : "se esperaba ',' o ']'");
            }
        }
        if (!another) {
            Q_ASSERT(m_depth == base);
            return std::string_view(start, size_t(m_p - start));
        }
    }
}

JsonReader::Members JsonReader::Object()
{
    Members members;
    if (BeginObject()) {
        do {
            Member m;
            m.key = Key();
            // Taken inside the object, so it already counts this object's own level; a reader
            // opened on the value with it keeps to the same depth limit.
            m.depth = m_depth;
            // Passing over the value also validates it, which is what lets At read it as checked
            // text later.
            m.value = Skip();
            members.append(std::move(m));
        } while (NextMember());
    }
    return members;
}

void JsonReader::End()
{
    // White space may follow the value. Once a null byte is met, what comes after it isn't looked
    // at.
    skipSpace();
    // A null byte ends the text where a token could start, as the tree parser takes it.
    if (m_p != m_end && *m_p != '\0')
        fail("hay texto después del valor");
}

const JsonReader::Member* JsonReader::Find(const Members& members, std::string_view key)
{
    // Searched from the back, so the last of repeated names wins: {"a":1,"a":2} gives 2. The
    // pointer is into members and lasts only while that list is unchanged.
    for (qsizetype k = members.size(); k-- > 0;)
        if (members[k].key == key)
            return &members[k];
    return nullptr;
}

/*
 * Appends JSON tokens to the string the writer was given, each method calling separate() first so
 * that the comma comes out before the value. Quoted text from String(), Utf8() and unusual keys
 * gets worst-case room from grow(), is filled in through a raw pointer and is cut to size by
 * finish(), so the string must not be touched between those two calls. UTF-16 and UTF-8 input
 * share one escape table for ASCII and differ only in how they handle the rest.
 */
#include "suite/server/wire/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <QChar>

#include <array>
#include <charconv>
#include <cmath>

namespace {

// Worst case a UTF-16 unit takes in the text: a control character written as \u00XX.
constexpr size_t kMaxBytesPerUnit = 6;

constexpr char kHex[] = "0123456789abcdef";

// 0: written as it is; 'u': as \u00XX; otherwise the letter after the backslash.
constexpr auto kEscapes = [] {
    // Covers ASCII only, so an index must be below 0x80. Entries left at zero, 0x7F among them,
    // are written unchanged.
    std::array<char, 128> t{};
    for (int c = 0; c < 0x20; ++c)
        t[size_t(c)] = 'u';
    // The short escapes overwrite the 'u' that the loop has just set, so they must come after it.
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

inline char* putAscii(char* p, unsigned char c)
{
    const char e = kEscapes[c];
    if (!e) [[likely]] {
        *p++ = char(c);
    } else if (e == 'u') {
        *p++ = '\\';
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0xF];
    } else {
        *p++ = '\\';
        *p++ = e;
    }
    return p;
}

char* putReplacement(char* p)
{
    *p++ = '\xEF';
    *p++ = '\xBF';
    *p++ = '\xBD';
    return p;
}

// Room for n more bytes at the end of out; finish() trims what was not used.
char* grow(std::string& out, size_t n)
{
    // Kept as an offset because resize() may move the buffer; the pointer is taken only
    // afterwards.
    const size_t at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

// p must point into the current buffer of out, just past the last byte written.
void finish(std::string& out, const char* p)
{
    out.resize(size_t(p - out.data()));
}

void quotedUtf8(std::string& out, std::string_view s)
{
    // An invalid byte may become U+FFFD (3 bytes); a control character \u00XX (6).
    char* p = grow(out, 2 + kMaxBytesPerUnit * s.size());
    *p++ = '"';
    const auto* u = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = u[i];
        if (c < 0x80) {
            p = putAscii(p, c);
            ++i;
            continue;
        }
        // Well-formed sequences: the second byte's range depends on the first.
        int len = 0;
        // The narrowed ranges refuse overlong forms (after E0 and F0), encoded surrogates (after
        // ED) and code points above U+10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // 80 to C1 and F5 to FF cannot start a sequence: each such byte gets its own
            // replacement.
            p = putReplacement(p);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        // Stops with j on the first byte that does not fit, or at the end of the text. For E2 82
        // 41, j stops at 41: one U+FFFD is written and 'A' is read next. Since j starts at i + 1,
        // the outer loop advances every time.
        for (int k = 1; k < len; ++k, ++j) {
            if (j >= n || u[j] < (k == 1 ? lo : 0x80) || u[j] > (k == 1 ? hi : 0xBF)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            for (size_t k = i; k < j; ++k)
                *p++ = char(u[k]);
        } else {
            // One replacement for the broken sequence; the byte that broke it is read again.
            p = putReplacement(p);
        }
        i = j;
    }
    *p++ = '"';
    finish(out, p);
}

} // namespace

void JsonWriter::Key(std::string_view utf8)
{
    separate();
    // Keys are mostly plain words: no escaping to look for byte by byte.
    bool plain = true;
    // The test against 0x80 must stand before the table lookup, which has only 128 entries.
    for (const char c : utf8)
        plain = plain && static_cast<unsigned char>(c) < 0x80 && !kEscapes[static_cast<unsigned char>(c)];
    if (plain) {
        m_out.push_back('"');
        m_out.append(utf8);
        m_out.append("\":", 2);
    } else {
        quotedUtf8(m_out, utf8);
        m_out.push_back(':');
    }
    // separate() has set the flag; clearing it keeps a comma from coming between the colon and the
    // value.
    m_comma = false;
}

void JsonWriter::Int(int64_t value)
{
    separate();
    // The longest int64_t takes 20 characters with its sign. to_chars() adds no terminator, so the
    // length comes from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_out.append(buf, size_t(r.ptr - buf));
}

void JsonWriter::UInt(uint64_t value)
{
    separate();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_out.append(buf, size_t(r.ptr - buf));
}

void JsonWriter::Double(double value)
{
    separate();
    if (!std::isfinite(value)) {
        m_out.append("null", 4);
        return;
    }
    // A whole number below 10^15 is its integer and ".0", as dump() writes it; the rest
    // through the very routine dump() uses, so that the digits are the same.
    if (std::abs(value) < 1e15 && value == std::trunc(value) && value != 0) {
        // 250.0 gives "250" and then ".0". Zero is left to the routine below, because the cast to
        // int64_t would lose the sign of -0.0.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, int64_t(value));
        m_out.append(buf, size_t(r.ptr - buf));
        m_out.append(".0", 2);
        return;
    }
    char buf[64];
    const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, value);
    m_out.append(buf, size_t(end - buf));
}

void JsonWriter::String(QStringView text)
{
    separate();
    const char16_t* s = text.utf16();
    const char16_t* const end = s + text.size();
    // Six bytes a unit is enough: a unit outside ASCII takes at most 3, and a surrogate pair 4 for
    // its two units.
    char* p = grow(m_out, 2 + kMaxBytesPerUnit * size_t(text.size()));
    *p++ = '"';
    while (s < end) {
        const char16_t c = *s++;
        if (c < 0x80) {
            p = putAscii(p, static_cast<unsigned char>(c));
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
            // The low half is consumed here too. D83D DE00 becomes U+1F600, written as F0 9F 98
            // 80.
            const char32_t cp = QChar::surrogateToUcs4(c, *s++);
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else {
            *p++ = '?';
        }
    }
    *p++ = '"';
    finish(m_out, p);
}

void JsonWriter::Utf8(std::string_view text)
{
    separate();
    quotedUtf8(m_out, text);
}

void JsonWriter::PlainAscii(std::string_view text)
{
    separate();
    m_out.reserve(m_out.size() + text.size() + 2);
    m_out.push_back('"');
    m_out.append(text);
    m_out.push_back('"');
}

void JsonWriter::Base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr size_t kRoomAfter = 1024;
    separate();
    const size_t encoded = Base64Length(bytes.size());
    m_out.reserve(m_out.size() + encoded + 2 + kRoomAfter);
    m_out.push_back('"');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    // The bytes that fill whole groups of three: 3 out of 5, which leaves 2 for the padded group.
    const size_t whole = bytes.size() / 3 * 3;
    const size_t start = m_out.size();
    m_out.resize(start + encoded);
    char* out = m_out.data() + start;
    for (size_t k = 0; k < whole; k += 3, out += 4) {
        const uint32_t v = uint32_t(in[k]) << 16 | uint32_t(in[k + 1]) << 8 | in[k + 2];
        out[0] = kDigits[v >> 18];
        out[1] = kDigits[(v >> 12) & 63];
        out[2] = kDigits[(v >> 6) & 63];
        out[3] = kDigits[v & 63];
    }
    if (const size_t left = bytes.size() - whole) {
        // Absent bytes count as zero bits and their digits become '='. The single byte 4D gives
        // "TQ==", the two bytes 4D 61 give "TWE=".
        const uint32_t v = uint32_t(in[whole]) << 16 | (left > 1 ? uint32_t(in[whole + 1]) << 8 : 0);
        out[0] = kDigits[v >> 18];
        out[1] = kDigits[(v >> 12) & 63];
        out[2] = left > 1 ? kDigits[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
    m_out.push_back('"');
}

/*
 * Makes slot marks, cuts serialized XML at them and escapes the values that fill them. Marker's
 * text goes into the XML before serialization, and Compile later finds it in the bytes. Writing
 * each segment's literal and then its slot's value, in order, rebuilds the text for one copy.
 */
#include "platform/word/MergeSlots.h"

#include <cstring>

namespace word::merge {

namespace {

// Slots left in the serialized XML: U+E000, a kind letter, a number, U+E001.
constexpr char kMarkOpen[] = "\xEE\x80\x80";
constexpr char kMarkClose[] = "\xEE\x80\x81";
// The length in bytes of either mark in UTF-8; the offsets in Compile depend on it.
constexpr int kMarkLength = 3;

}  // namespace

std::string Marker(char kind, long long n)
{
    return std::string(kMarkOpen) + kind + std::to_string(n) + kMarkClose;
}

// The last segment holds the rest of the bytes, even when empty, and has kind 0. "a", slot F3, "b"
// gives {a, F, 3} and {b, 0, 0}.
Segments Compile(const QByteArray& bytes)
{
    Segments segments;
    qsizetype pos = 0;
    while (true) {
        const qsizetype at = bytes.indexOf(kMarkOpen, pos);
        if (at < 0) {
            segments.push_back({bytes.mid(pos), 0, 0});
            return segments;
        }
        const qsizetype close = bytes.indexOf(kMarkClose, at + kMarkLength);
        bool numeric = false;
        // With the mark at 10 and slot F12, the kind is at 13, the digits start at 14 and the
        // closing mark is at 16: 16 - 10 - 3 - 1 = 2 digits.
        const long long arg =
            close < 0 ? 0 : bytes.mid(at + kMarkLength + 1, close - at - kMarkLength - 1).toLongLong(&numeric);
        const char kind = at + kMarkLength < bytes.size() ? bytes.at(at + kMarkLength) : 0;
        // strchr also finds the terminating zero of its string, so kind 0 needs its own test.
        if (!numeric || kind == 0 || std::strchr("FDBNHX", kind) == nullptr) {
            // The template's own text: not one of our slots.
            Segment s;
            // Only the opening mark is passed over, so a real slot right after it is still found.
            // Kind 0 can therefore occur before the last segment.
            s.literal = bytes.mid(pos, at + kMarkLength - pos);
            segments.push_back(s);
            pos = at + kMarkLength;
            continue;
        }
        Segment s;
        s.literal = bytes.mid(pos, at - pos);
        s.kind = kind;
        s.arg = arg;
        segments.push_back(s);
        pos = close + kMarkLength;
    }
}

qsizetype LiteralSize(const Segments& segments)
{
    qsizetype n = 0;
    for (const Segment& s : segments)
        n += s.literal.size();
    return n;
}

void AppendEscaped(QByteArray& out, const QString& value, const QByteArray& breakXml, const QByteArray& tabXml)
{
    const QByteArray u = value.toUtf8();
    const char* p = u.constData();
    const qsizetype n = u.size();
    qsizetype run = 0;  // start of the plain stretch
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned, because the bytes of multi-byte characters are 0x80 and up and would be
        // negative, hence below 0x20, as signed char.
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c != '&' && c != '<' && c != '>')
            continue;
        out.append(p + run, i - run);
        run = i + 1;
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '\t':
            out.append(tabXml);
            break;
        case '\r':
            // CR LF makes one break, not two; run moves past the LF as well.
            if (i + 1 < n && p[i + 1] == '\n') {
                ++i;
                run = i + 1;
            }
            out.append(breakXml);
            break;
        case '\n':
            out.append(breakXml);
            break;
        default:
            break;  // other control characters have no place in XML text
        }
    }
    out.append(p + run, n - run);
}

}  // namespace word::merge

/*
 * Converts between QString and Windows-1252 bytes, with ansiByte as the single test of what the
 * code page can hold. ToAnsi and ToAnsiChecked share convert and differ in what a character
 * without a byte causes: a question mark or an EConvertError. IsAnsiText uses the same test, so a
 * text it accepts converts without loss.
 */
#include "platform/values/CodePage.h"

#include "platform/values/Exception.h"

namespace {

// Unicode code points of the bytes 0x80..0x9F; the undefined bytes keep their own code.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte for a UTF-16 unit, or -1 when the code page has none.
int ansiByte(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    // Searches the table in reverse: U+20AC is entry 0 and gives 0x80. U+0080 itself is in no
    // entry and gives -1.
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

QByteArray convert(const QString& text, bool strict)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const int b = ansiByte(ch.unicode());
        if (b >= 0) {
            out.append(char(b));
            continue;
        }
        // A surrogate pair counts as one character: U+1F600 gives one question mark, not two, and
        // the exception names it whole.
        const bool pair = ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (strict) {
            const char32_t code = pair ? QChar::surrogateToUcs4(ch, text.at(i + 1)) : char32_t(ch.unicode());
            const QString shown = pair ? text.mid(i, 2) : QString(ch);
            throw EConvertError(QStringLiteral("El carácter \"%1\" (U+%2) no existe en la página de códigos Windows-1252")
                                    .arg(shown, QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
        }
        out.append('?');
        if (pair)
            ++i;
    }
    return out;
}

} // namespace

QByteArray ToAnsi(const QString& text)
{
    return convert(text, false);
}

QByteArray ToAnsiChecked(const QString& text)
{
    return convert(text, true);
}

QString FromAnsi(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = uchar(bytes.at(i));
        // Only 0x80 to 0x9F need the table; other bytes equal their code point, so no input fails.
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

bool IsAnsiText(const QString& text)
{
    for (QChar ch : text) {
        if (ansiByte(ch.unicode()) < 0)
            return false;
    }
    return true;
}

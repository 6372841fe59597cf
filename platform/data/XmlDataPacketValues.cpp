/*
 * Converts single values between Variant and the text of a row attribute, ValueText on the way out
 * and ParseValue on the way in. Both look at the Coding first: the three base64 codings settle the
 * format by themselves, and only Plain goes on to the field's type. The two sides share fixed
 * formats, so a change to one needs its match in the other. Text that does not parse is reported
 * by returning false, which ReadDocument turns into an exception.
 */
#include "platform/data/XmlDataPacketValues.h"

#include "platform/values/CodePage.h"
#include "platform/values/DateTime.h"
#include "platform/values/FormatSettings.h"

#include <charconv>
#include <cmath>

namespace XmlDataPacket::detail {

namespace {

// Bytes are placed by hand, low one first, so the result does not depend on the host's byte order:
// U+20AC becomes AC 20. Units are copied without conversion, so even a lone surrogate survives.
QByteArray ToUtf16Le(const QString& text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bytes[2 * i] = char(c & 0xFF);
        bytes[2 * i + 1] = char(c >> 8);
    }
    return bytes;
}

bool FromUtf16Le(const QByteArray& bytes, QString& out)
{
    if (bytes.size() % 2 != 0)
        return false;
    out.resize(bytes.size() / 2);
    // The casts to uchar matter where char is signed: a low byte of AC would otherwise extend to a
    // negative number and overwrite the high byte with ones.
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    return true;
}

// An invalid sequence decodes to U+FFFD, which encodes back as EF BF BD, so the comparison fails
// for it. Plain ASCII passes.
bool IsUtf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

bool HasHighBytes(const QByteArray& bytes)
{
    for (char b : bytes)
        if (uchar(b) >= 0x80)
            return true;
    return false;
}

// A Text memo in Windows-1252 where that code page holds it and the bytes cannot be taken
// for UTF-8 when read; otherwise in UTF-8.
QByteArray CodePageBytes(const QString& text)
{
    // The reader has only the bytes to go by. "é" is E9, which is not valid UTF-8, and goes out as
    // that one byte. "Ã©" would be C3 A9, which reads as "é", so it is written in UTF-8 as C3 83
    // C2 A9.
    if (IsAnsiText(text)) {
        const QByteArray ansi = ToAnsi(text);
        if (!HasHighBytes(ansi) || !IsUtf8(ansi))
            return ansi;
    }
    return text.toUtf8();
}

// UTF-8 is tried first because it is the test that can fail; as single-byte text, C3 A9 would
// simply pass for two characters.
QString FromCodePageBytes(const QByteArray& bytes)
{
    return IsUtf8(bytes) ? QString::fromUtf8(bytes) : FromAnsi(bytes);
}

QString Two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }

// The zero padding is needed because ParseDate cuts the text by position: 5 March 2024 is
// 20240305.
QString DatePart(TDateTime v)
{
    uint16_t y, m, d;
    DecodeDate(v, y, m, d);
    return QStringLiteral("%1%2%3").arg(y, 4, 10, QChar(u'0')).arg(Two(m), Two(d));
}

// Milliseconds follow the seconds with no separator, always in three digits: 09:05:07 and 30 ms
// give 09:05:07030.
QString TimePart(TDateTime v)
{
    uint16_t h, n, s, ms;
    DecodeTime(v, h, n, s, ms);
    return QStringLiteral("%1:%2:%3%4").arg(Two(h), Two(n), Two(s))
        .arg(ms, 3, 10, QChar(u'0'));
}

// Without a precision, to_chars writes the shortest digits that read back as the same double, so
// 0.1 stays 0.1, and it ignores the locale. Such text is far shorter than the buffer.
QString DoubleText(double d)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// scaled counts ten-thousandths: -12500 splits into 1 and 2500, loses its trailing zeros and
// becomes -1.25. The magnitude is formed in unsigned arithmetic because the lowest int64_t has no
// positive counterpart.
QString CurrencyText(Currency c)
{
    const bool neg = c.scaled < 0;
    const uint64_t a = neg ? uint64_t(0) - uint64_t(c.scaled) : uint64_t(c.scaled);
    QString s = QString::number(a / 10000);
    uint64_t frac = a % 10000;
    if (frac) {
        // Padding to four digits keeps the leading zeros: a fraction of 500 is 0500, then 05, so
        // 10500 gives 1.05 and not 1.5.
        QString f = QStringLiteral("%1").arg(qulonglong(frac), 4, 10, QChar(u'0'));
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return neg ? u'-' + s : s;
}

// A BCD value with at least the field's decimals; beyond the four of the currency type the
// value is a double rounded to them.
QString BcdText(const Variant& v, int decimals)
{
    if (decimals > 4)
        return RoundToDecimalText(v.toDouble(), decimals);
    QString s = CurrencyText(v.toCurrency());
    if (decimals <= 0)
        return s;
    // Only ever lengthens the text: with two decimals, 7 becomes 7.00, while 3.1234 keeps its four
    // digits.
    qsizetype point = s.indexOf(u'.');
    if (point < 0) {
        s += u'.';
        point = s.size() - 1;
    }
    while (s.size() - point - 1 < decimals)
        s += u'0';
    return s;
}

}  // namespace

QString ValueText(const Variant& v, const TPacketField& field, Coding coding)
{
    // The coding comes before the type because a text field may be coded Wide; judged by its type
    // alone it would go out as raw text.
    switch (coding) {
    case Coding::Wide:
        return QString::fromLatin1(ToUtf16Le(v.toString()).toBase64());
    case Coding::CodePage:
        return QString::fromLatin1(CodePageBytes(v.toString()).toBase64());
    case Coding::Bytes:
        return QString::fromLatin1(v.toBytes().toBase64());
    case Coding::Plain:
        break;
    }
    switch (field.type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftUnknown:
        return v.toString();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftWord:
        return QString::number(v.toInt64());
    case TFieldType::ftBoolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TFieldType::ftFloat:
        return DoubleText(v.toDouble());
    case TFieldType::ftCurrency:
        return CurrencyText(v.toCurrency());
    case TFieldType::ftBCD:
        return BcdText(v, field.size);
    case TFieldType::ftDate:
        return DatePart(v.toDateTime());
    case TFieldType::ftTime:
        return TimePart(v.toDateTime());
    case TFieldType::ftDateTime:
        return DatePart(v.toDateTime()) + u'T' + TimePart(v.toDateTime());
    // Reached only with Plain coding, which Write does not assign to memos or blobs.
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
        break;
    }
    return v.toString();
}

namespace {

bool ParseInt(const QString& s, int64_t& out)
{
    bool ok = false;
    out = s.trimmed().toLongLong(&ok);
    return ok;
}

// Works in whole ten-thousandths so that decimal text is not passed through a double. It reads
// back what CurrencyText writes, including the lowest value.
bool ParseCurrency(const QString& text, Currency& out)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        neg = s[i] == u'-';
        ++i;
    }
    // The magnitude must fit the currency type: at most 922337203685477.5807.
    constexpr uint64_t kMaxWhole = uint64_t(INT64_MAX) / 10000;
    uint64_t whole = 0;
    int digits = 0;
    while (i < s.size() && s[i].isDigit()) {
        whole = whole * 10 + uint64_t(s[i].digitValue());
        // Tested at each digit, so whole stays small enough that the next multiplication by ten
        // cannot wrap, however long the text is.
        if (whole > kMaxWhole)
            return false;
        ++i;
        ++digits;
    }
    uint64_t frac = 0;
    int fracDigits = 0;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].isDigit()) {
            // The fifth decimal rounds and later ones are skipped: 1.23455 gives 2346. A carry
            // needs no special care, as 0.99995 makes frac 10000, which adds one whole unit to the
            // magnitude.
            if (fracDigits < 4) {
                frac = frac * 10 + uint64_t(s[i].digitValue());
                ++fracDigits;
            } else if (fracDigits == 4) {
                // Round half away from zero on the fifth decimal.
                if (s[i].digitValue() >= 5)
                    ++frac;
                ++fracDigits;
            }
            ++i;
            ++digits;
        }
    }
    if (i != s.size() || digits == 0) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d) || std::fabs(d) >= double(kMaxWhole))
            return false;
        out = Currency::fromDouble(d);
        return true;
    }
    // Brings a short fraction to ten-thousandths: 1.5 has frac 5, multiplied three times to 5000,
    // for a magnitude of 15000.
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    const uint64_t magnitude = whole * 10000 + frac;
    // The negative side reaches one step further, as int64_t does, so -922337203685477.5808 is
    // accepted.
    if (magnitude > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX)))
        return false;
    out.scaled = neg ? int64_t(uint64_t(0) - magnitude) : int64_t(magnitude);
    return true;
}

bool ParseDate(QStringView s, TDateTime& out)
{
    if (s.size() != 8)
        return false;
    // toInt would also take a sign, so the digits are checked first. Whether they form a date is
    // left to TryEncodeDate.
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    const int y = s.mid(0, 4).toInt();
    const int m = s.mid(4, 2).toInt();
    const int d = s.mid(6, 2).toInt();
    return TryEncodeDate(uint16_t(y), uint16_t(m), uint16_t(d), out);
}

bool ParseTime(QStringView s, TDateTime& out)
{
    // hh:nn:ss with optional milliseconds (sszzz or ss.zzz).
    if (s.size() < 8 || s[2] != u':' || s[5] != u':')
        return false;
    auto num = [](QStringView v, int& n) {
        if (v.isEmpty())
            return false;
        for (QChar c : v)
            if (!c.isDigit())
                return false;
        n = v.toInt();
        return true;
    };
    int h, mi, se, ms = 0;
    if (!num(s.mid(0, 2), h) || !num(s.mid(3, 2), mi) || !num(s.mid(6, 2), se))
        return false;
    QStringView rest = s.mid(8);
    if (rest.startsWith(u'.'))
        rest = rest.mid(1);
    if (!rest.isEmpty()) {
        if (rest.size() > 3 || !num(rest, ms))
            return false;
        // The digits are read as a decimal fraction of a second: .5 is scaled from 5 to 500 ms,
        // while 030 stays 30.
        for (qsizetype k = rest.size(); k < 3; ++k)
            ms *= 10;
    }
    return TryEncodeTime(uint16_t(h), uint16_t(mi), uint16_t(se), uint16_t(ms), out);
}

bool ParseEncoded(const QString& text, Coding coding, Variant& out)
{
    // By default Qt skips characters that are not base64; this option makes them an error, so
    // damaged text is refused instead of decoded to other bytes. Spaces are tolerated only at the
    // ends.
    const auto r = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return false;
    switch (coding) {
    case Coding::Wide: {
        QString s;
        if (!FromUtf16Le(*r, s))
            return false;
        out = Variant(s);
        return true;
    }
    case Coding::CodePage:
        out = Variant(FromCodePageBytes(*r));
        return true;
    case Coding::Bytes:
        out = Variant(*r);
        return true;
    case Coding::Plain:
        break;
    }
    return false;
}

}  // namespace

// out is assigned only on success. Integers are range-checked as 64-bit values before they are
// narrowed, so 70000 in an ftWord field is refused and does not wrap to 4464.
bool ParseValue(const QString& text, const TPacketField& field, Coding coding, Variant& out)
{
    if (coding != Coding::Plain)
        return ParseEncoded(text, coding, out);
    int64_t n = 0;
    switch (field.type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftUnknown:
        out = Variant(text);
        return true;
    case TFieldType::ftSmallint:
        if (!ParseInt(text, n) || n < -32768 || n > 32767)
            return false;
        out = Variant::fromSmallint(int16_t(n));
        return true;
    case TFieldType::ftWord:
        if (!ParseInt(text, n) || n < 0 || n > 65535)
            return false;
        out = Variant::fromWord(uint16_t(n));
        return true;
    case TFieldType::ftInteger:
        if (!ParseInt(text, n) || n < INT32_MIN || n > INT32_MAX)
            return false;
        out = Variant(int(n));
        return true;
    case TFieldType::ftLargeint:
        if (!ParseInt(text, n))
            return false;
        out = Variant(n);
        return true;
    case TFieldType::ftBoolean: {
        const QString t = text.trimmed().toUpper();
        if (t == u"TRUE" || t == u"1")
            out = Variant(true);
        else if (t == u"FALSE" || t == u"0")
            out = Variant(false);
        else
            return false;
        return true;
    }
    case TFieldType::ftFloat: {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (!ok)
            return false;
        out = Variant(d);
        return true;
    }
    case TFieldType::ftBCD:
        // The limit of four decimals is the one in BcdText and has to stay equal to it. Up to
        // four, the value takes the exact currency path below; beyond, it is a double rounded to
        // the field's decimals.
        if (field.size > 4) {
            bool ok = false;
            const double d = text.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(d))
                return false;
            out = Variant(RoundToDecimalText(d, field.size).toDouble());
            return true;
        }
        [[fallthrough]];
    case TFieldType::ftCurrency: {
        Currency c;
        if (!ParseCurrency(text, c))
            return false;
        out = Variant::fromCurrency(c);
        return true;
    }
    case TFieldType::ftDate: {
        TDateTime d;
        if (!ParseDate(QStringView(text).trimmed(), d))
            return false;
        out = Variant::fromDate(d);
        return true;
    }
    case TFieldType::ftTime: {
        TDateTime t;
        if (!ParseTime(QStringView(text).trimmed(), t))
            return false;
        out = Variant::fromDate(t);
        return true;
    }
    case TFieldType::ftDateTime: {
        const QStringView s = QStringView(text).trimmed();
        // The time starts at zero, so a date alone, eight digits with no T, is accepted as
        // midnight.
        TDateTime d, t = 0;
        if (s.size() < 8 || !ParseDate(s.mid(0, 8), d))
            return false;
        if (s.size() > 8) {
            if (s[8] != u'T' || !ParseTime(s.mid(9), t))
                return false;
        }
        // Before day zero the time of day still counts away from zero: day -2 at 06:00, with t =
        // 0.25, is -2.25. Adding would give -1.75, which belongs to day -1.
        out = Variant::fromDate(d < 0 ? d - t : d + t);
        return true;
    }
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
        break;
    }
    return false;
}

}  // namespace XmlDataPacket::detail

// Numbers and money as text, FormatSettings.h.
#include "platform/values/FormatSettings.h"

#include "platform/values/FormatSettingsInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Decimal digits

using formatsettings::notValid;

namespace {

// |value| = 0.digits × 10^exp, digits without trailing zeros; digits empty for zero.
struct DecimalDigits
{
    // Taken from the sign bit, so it is also set for -0.0; code that writes a minus must check
    // that the digits are not all zero.
    bool negative = false;
    QString digits;
    int exp = 0;
};

DecimalDigits toDecimalDigits(double value)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    const double a = std::fabs(value);
    // A value that is not finite yields empty digits, just as zero does, so FloatToStr and
    // FormatFloat sort it out beforehand.
    if (a == 0.0 || !std::isfinite(a))
        return d;
    // 15 significant digits, as the platform's float conversion keeps.
    const QString e = QString::number(a, 'e', 14);  // d.dddddddddddddde[+-]xx
    const qsizetype ePos = e.indexOf(u'e');
    // Joins the digit before the point with those after it: 1234.5 prints as 1.23450000000000e+03
    // and ends as digits "12345".
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exponent = e.mid(ePos + 1).toInt();
    while (digits.endsWith(u'0'))
        digits.chop(1);
    d.digits = digits;
    // The point moves from behind the first digit to before it, hence one more: 1234.5 has exp 4,
    // and 0.05 has digits "5" and exp -1.
    d.exp = exponent + 1;
    return d;
}

// Increments a string of decimal digits by one.
QString incrementDigits(QString s)
{
    // Carries from the right: "199" gives "200". "999" gives "1000", one digit longer, which
    // applyMask must allow for; an empty string gives "1", which roundFixed relies on to round 0.7
    // up to 1.
    int i = int(s.size()) - 1;
    while (i >= 0) {
        if (s[i] == u'9') {
            s[i] = u'0';
            --i;
        } else {
            s[i] = QChar(s[i].unicode() + 1);
            return s;
        }
    }
    return QStringLiteral("1") + s;
}

// Integer and fraction digits of |value| rounded half away from zero to `decimals` places.
// intPart has no leading zeros (empty for a zero integer part); frac has exactly `decimals` digits
// (at most kMaxDecimals).
struct FixedDigits
{
    QString intPart;
    QString frac;
    bool isZero() const
    {
        for (QChar c : intPart) if (c != u'0') return false;
        for (QChar c : frac) if (c != u'0') return false;
        return true;
    }
};

// Places beyond any digit a double keeps: more only add zeros, so they are not written.
constexpr int kMaxDecimals = 400;

FixedDigits roundFixed(const DecimalDigits& d, int decimals)
{
    decimals = std::min(decimals, kMaxDecimals);
    FixedDigits out;
    QString scaled;  // round(|value| × 10^decimals)
    // The number of digits to keep. For 1.005 it is 1 + 2 = 3: "100" is kept, the next digit 5
    // raises it to "101", and the split gives "1" and "01".
    const int cut = d.exp + decimals;
    // A negative cut means that the value is under a tenth of the last place, as 0.004 is for one
    // decimal, and it rounds to zero.
    if (!d.digits.isEmpty() && cut >= 0) {
        scaled = d.digits.left(cut);
        // Gives back the trailing zeros that toDecimalDigits dropped: 1200 is held as "12" with
        // exp 4.
        while (scaled.size() < cut)
            scaled += u'0';
        if (cut < d.digits.size() && d.digits[cut] >= u'5')
            scaled = incrementDigits(scaled);
    }
    // Small values need zeros in front so that the split below finds enough digits: 0.05 to 2
    // places has "5", which becomes "05".
    while (scaled.size() < decimals)
        scaled.prepend(u'0');
    out.intPart = scaled.left(scaled.size() - decimals);
    out.frac = scaled.right(decimals);
    while (!out.intPart.isEmpty() && out.intPart[0] == u'0')
        out.intPart.remove(0, 1);
    return out;
}

}  // namespace

QString RoundToDecimalText(double value, int decimals)
{
    const DecimalDigits d = toDecimalDigits(value);
    const FixedDigits f = roundFixed(d, decimals);
    QString text = f.intPart.isEmpty() ? QStringLiteral("0") : f.intPart;
    if (decimals > 0)
        text += u'.' + f.frac;
    // The sign is decided after rounding, so -0.001 to 2 places is "0.00" without a minus.
    if (d.negative && !f.isZero())
        text.prepend(u'-');
    return text;
}

// ---------------------------------------------------------------------------------------------
// Numbers

QString FloatToStr(double value, const TFormatSettings& fs)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const DecimalDigits d = toDecimalDigits(value);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QString out;
    if (d.negative)
        out += u'-';
    // Plain notation covers values from 0.0001 up to 15 integer digits; 0.00001 becomes "1E-5" and
    // 1e15 becomes "1E15".
    if (d.exp > 15 || d.exp < -3) {
        out += d.digits[0];
        if (d.digits.size() > 1)
            out += fs.DecimalSeparator + d.digits.mid(1);
        out += u'E' + QString::number(d.exp - 1);
        return out;
    }
    if (d.exp <= 0) {
        out += u'0';
        out += fs.DecimalSeparator;
        // A negative exp counts the zeros between the point and the first digit: 0.05 has exp -1
        // and gets one.
        out += QString(-d.exp, u'0');
        out += d.digits;
        return out;
    }
    QString intPart = d.digits.left(d.exp);
    while (intPart.size() < d.exp)
        intPart += u'0';
    out += intPart;
    if (d.digits.size() > d.exp)
        out += fs.DecimalSeparator + d.digits.mid(d.exp);
    return out;
}

namespace {

// One section of a number mask, split into tokens.
struct MaskToken
{
    // Digit0 and DigitHash are drawn alike by applyMask; they differ in what parseMask counts for
    // them.
    enum Kind { Literal, Digit0, DigitHash, Point, Exponent } kind;
    QString text;      // Literal text, or "E+"/"E-" (with the letter's case) for Exponent
    int expDigits = 0; // '0's after the exponent sign
};

// Splits at semicolons outside quotes. The quotes stay in the sections because parseMask needs
// them to tell literals from placeholders. There is at least one section, even for an empty
// format.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// The counts steer the rounding and padding, and the tokens steer the layout. "#,##0.0#" has four
// integer placeholders, at least one integer digit, two decimal places, one compulsory decimal and
// thousands.
struct ParsedMask
{
    QList<MaskToken> tokens;
    bool thousands = false;
    bool scientific = false;
    int intPlaceholders = 0;
    int minIntDigits = 0;
    int decPlaces = 0;
    int minDecimals = 0;
    int expDigits = 0;
    QString expSign;  // "+" or "-"
    QChar expLetter;
    bool hasPlaceholders() const { return intPlaceholders + decPlaces > 0; }
};

ParsedMask parseMask(const QString& section)
{
    ParsedMask m;
    bool afterPoint = false;
    bool seenZeroInt = false;
    const int n = int(section.size());
    auto addLiteral = [&m](const QString& t) {
        if (!m.tokens.isEmpty() && m.tokens.last().kind == MaskToken::Literal)
            m.tokens.last().text += t;
        else
            m.tokens.append({MaskToken::Literal, t, 0});
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = section[i];
        if (c == u'\'' || c == u'"') {
            int j = i + 1;
            while (j < n && section[j] != c)
                ++j;
            addLiteral(section.mid(i + 1, j - i - 1));
            // Puts i on the closing quote, which the loop's own step then passes; an unclosed
            // quote takes the rest of the section.
            i = j;
        } else if ((c == u'0' || c == u'#') && !m.scientific) {
            if (afterPoint) {
                ++m.decPlaces;
                // A 0 makes the # places before it compulsory too, so "#.#0" always shows two
                // decimals.
                if (c == u'0')
                    m.minDecimals = m.decPlaces;
            } else {
                ++m.intPlaceholders;
                if (c == u'0')
                    seenZeroInt = true;
                // From the first 0 on, every integer placeholder counts as compulsory: "#00" needs
                // two digits and "0##" needs three.
                if (seenZeroInt)
                    ++m.minIntDigits;
            }
            m.tokens.append({c == u'0' ? MaskToken::Digit0 : MaskToken::DigitHash, QString(), 0});
        } else if (c == u'.' && !afterPoint && !m.scientific) {
            afterPoint = true;
            m.tokens.append({MaskToken::Point, QString(), 0});
        } else if (c == u',' && !m.scientific) {
            // A comma before the point turns grouping on wherever it stands. It leaves no token,
            // and a comma after the point has no effect.
            if (!afterPoint)
                m.thousands = true;
        } else if ((c == u'E' || c == u'e') && !m.scientific && i + 1 < n
                   && (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            // From here on 0, #, points and commas in this section are literals. An E not directly
            // followed by a sign does not come this way and is itself a literal.
            m.scientific = true;
            m.expLetter = c;
            m.expSign = section[i + 1];
            int j = i + 2;
            while (j < n && section[j] == u'0')
                ++j;
            // All the zeros are used up, but no more than four count as the minimum width.
            m.expDigits = std::min(j - (i + 2), 4);
            m.tokens.append({MaskToken::Exponent, QString(), m.expDigits});
            i = j - 1;
        } else {
            addLiteral(QString(c));
        }
    }
    return m;
}

QString applyMask(const ParsedMask& m, double absValue, bool withMinus, const TFormatSettings& fs)
{
    DecimalDigits d = toDecimalDigits(absValue);
    d.negative = false;
    QString intDigits;
    QString fracDigits;
    int exponent = 0;
    if (m.scientific) {
        // The placeholders fix the number of significant digits. "0.00E+00" keeps 3, so 12345
        // gives "123", one of them before the point, and the exponent 5 - 1 = 4: "1,23E+04" with a
        // decimal comma.
        const int sig = std::max(1, m.intPlaceholders + m.decPlaces);
        if (!d.digits.isEmpty()) {
            QString s = d.digits.left(sig);
            while (s.size() < sig)
                s += u'0';
            int e = d.exp;
            if (sig < d.digits.size() && d.digits[sig] >= u'5') {
                s = incrementDigits(s);
                // A carry through all nines adds a digit: 9996 in three digits goes from "999" to
                // "1000", which is cut to "100" while the exponent grows by one.
                if (s.size() > sig) {
                    s.chop(1);
                    ++e;
                }
            }
            const int intCount = std::max(m.intPlaceholders, m.intPlaceholders == 0 ? 0 : 1);
            exponent = e - intCount;
            intDigits = s.left(intCount);
            fracDigits = s.mid(intCount);
        }
        while (intDigits.size() < m.minIntDigits)
            intDigits.prepend(u'0');
        while (fracDigits.size() < m.decPlaces)
            fracDigits += u'0';
    } else {
        const FixedDigits f = roundFixed(d, m.decPlaces);
        intDigits = f.intPart;
        fracDigits = f.frac;
        while (intDigits.size() < m.minIntDigits)
            intDigits.prepend(u'0');
    }
    // Drops zeros that only # places would show: 1.5 under "0.0##" has the fraction "500" and
    // keeps "5".
    while (fracDigits.size() > m.minDecimals && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);

    QString out;
    if (withMinus)
        out += u'-';
    const int nInt = int(intDigits.size());
    int intSlot = 0;
    int fracSlot = 0;
    bool inFraction = false;
    auto emitIntDigit = [&](int index) {
        out += intDigits[index];
        // Groups are counted by the digits still to come, not by the comma's place in the mask: in
        // 1234567 the separators follow the 1 and the 4.
        const int rest = nInt - index - 1;
        if (m.thousands && rest > 0 && rest % 3 == 0)
            out += fs.ThousandSeparator;
    };
    for (const MaskToken& t : m.tokens) {
        switch (t.kind) {
        case MaskToken::Literal:
            out += t.text;
            break;
        case MaskToken::Digit0:
        case MaskToken::DigitHash:
            if (!inFraction) {
                // Integer placeholders are aligned from the right; extra digits go at the first one.
                const int index = nInt - m.intPlaceholders + intSlot;
                // The first placeholder takes all surplus digits. For 1234567 under "#,##0" the
                // index is 7 - 4 = 3, so four digits go here and one to each later placeholder;
                // for 5 it is -3, and only the last placeholder writes a digit.
                if (intSlot == 0) {
                    for (int k = 0; k <= index; ++k)
                        emitIntDigit(k);
                } else if (index >= 0) {
                    emitIntDigit(index);
                }
                ++intSlot;
            } else {
                if (fracSlot < fracDigits.size())
                    out += fracDigits[fracSlot];
                ++fracSlot;
            }
            break;
        case MaskToken::Point:
            // Without integer placeholders the integer digits still stand before the point.
            if (m.intPlaceholders == 0)
                for (int k = 0; k < nInt; ++k)
                    emitIntDigit(k);
            inFraction = true;
            // No fraction digits, no separator: 5 under "0.##" is "5".
            if (!fracDigits.isEmpty())
                out += fs.DecimalSeparator;
            break;
        case MaskToken::Exponent: {
            out += m.expLetter;
            // A minus always shows; a plus shows only when the mask says "E+".
            if (exponent < 0)
                out += u'-';
            else if (m.expSign == u"+")
                out += u'+';
            QString e = QString::number(std::abs(exponent));
            while (e.size() < t.expDigits)
                e.prepend(u'0');
            out += e;
            break;
        }
        }
    }
    return out;
}

}  // namespace

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs)
{
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value, fs);
    const QStringList sections = splitSections(format);
    const bool negative = value < 0;
    const double absValue = std::fabs(value);

    int index = 0;
    // An empty negative section is ignored, and the first section is then used with a minus sign.
    if (negative && sections.size() >= 2 && !sections[1].isEmpty())
        index = 1;
    ParsedMask mask = parseMask(sections[index]);
    // An empty first section means the general form, sign included.
    if (!mask.hasPlaceholders() && !mask.scientific && index == 0 && sections[0].isEmpty())
        return FloatToStr(value, fs);

    // A value that rounds to zero uses the zero section, or the first one, without sign.
    bool roundsToZero = false;
    if (!mask.scientific) {
        // The test uses the decimals of the section chosen by sign, so -0.001 under "0.00" counts
        // as zero and prints without a minus.
        const FixedDigits f = roundFixed(toDecimalDigits(absValue), mask.decPlaces);
        roundsToZero = f.isZero();
    } else {
        // Scientific masks keep significant digits, so no value except zero itself can round to
        // zero.
        roundsToZero = absValue == 0.0;
    }
    if (roundsToZero) {
        if (sections.size() >= 3 && !sections[2].isEmpty())
            return applyMask(parseMask(sections[2]), 0.0, false, fs);
        return applyMask(parseMask(sections[0]), 0.0, false, fs);
    }
    // The second section gets no automatic minus; its own literals mark the sign, as in
    // "0.00;(0.00)", where -5 gives "(5,00)" with a decimal comma.
    const bool minus = negative && index == 0;
    return applyMask(mask, absValue, minus, fs);
}

namespace {

QString trimNumber(const QString& s)
{
    return s.trimmed();
}

// Digits, optional sign, one decimal separator, optional exponent.
bool parseFloatText(const QString& text, QChar decimalSep, double& out)
{
    const QString s = trimNumber(text);
    if (s.isEmpty())
        return false;
    QString normal;
    int i = 0;
    const int n = int(s.size());
    if (s[i] == u'+' || s[i] == u'-')
        normal += s[i++];
    int mantDigits = 0;
    bool seenPoint = false;
    for (; i < n; ++i) {
        const QChar c = s[i];
        // isDigit also accepts digits of other scripts, so the second test limits them to ASCII.
        if (c.isDigit() && c.unicode() < 128) {
            normal += c;
            ++mantDigits;
        } else if (c == decimalSep && !seenPoint) {
            seenPoint = true;
            normal += u'.';
        } else {
            // Thousand separators are not skipped: with a decimal comma, "1.234,5" stops at the
            // point and fails the end test below.
            break;
        }
    }
    // Refuses a lone sign or separator.
    if (mantDigits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        normal += u'e';
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            normal += s[i++];
        int expDigits = 0;
        for (; i < n && s[i].isDigit() && s[i].unicode() < 128; ++i) {
            normal += s[i];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    const double v = normal.toDouble(&ok);
    // A number too large for a double, such as "1e999", fails instead of giving infinity.
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Reads an optional sign, then decimal digits or hexadecimal ones after "$" or "0x": "-$10" is
// -16. Spaces may lead but not follow.
bool parseIntText(const QString& text, int64_t& out)
{
    QString s = text;
    int i = 0;
    const int n = int(s.size());
    while (i < n && s[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    int base = 10;
    if (i < n && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    const QString digits = s.mid(i);
    // Each character is checked first, so a second sign or a trailing space is refused whatever
    // toULongLong itself would accept.
    for (QChar c : digits) {
        const bool ok = base == 10 ? (c >= u'0' && c <= u'9')
                                   : ((c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f'));
        if (!ok)
            return false;
    }
    bool ok = false;
    const quint64 mag = digits.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (negative) {
        // The lowest int64 has a magnitude one above the highest, so it is let through here and
        // returned directly, since that magnitude does not fit an int64 that could be negated.
        if (mag > quint64(std::numeric_limits<int64_t>::max()) + 1)
            return false;
        out = mag == quint64(std::numeric_limits<int64_t>::max()) + 1
                  ? std::numeric_limits<int64_t>::min()
                  : -int64_t(mag);
    } else {
        // Hexadecimal text is a magnitude, not a bit pattern: sixteen F digits fail and do not
        // give -1.
        if (mag > quint64(std::numeric_limits<int64_t>::max()))
            return false;
        out = int64_t(mag);
    }
    return true;
}

}  // namespace

bool TryStrToFloat(const QString& text, double& out, const TFormatSettings& fs)
{
    return parseFloatText(text, fs.DecimalSeparator, out);
}

double StrToFloat(const QString& text, const TFormatSettings& fs)
{
    double v = 0;
    if (!TryStrToFloat(text, v, fs))
        notValid(text, "floating point value");
    return v;
}

double StrToFloatDef(const QString& text, double def, const TFormatSettings& fs)
{
    double v = 0;
    return TryStrToFloat(text, v, fs) ? v : def;
}

bool TryStrToInt64(const QString& text, int64_t& out)
{
    return parseIntText(text, out);
}

bool TryStrToInt(const QString& text, int& out)
{
    int64_t v = 0;
    // The value is parsed in 64 bits and then limited, so "$FFFFFFFF" is out of range for an int.
    if (!parseIntText(text, v) || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    out = int(v);
    return true;
}

int StrToInt(const QString& text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        notValid(text, "integer value");
    return v;
}

int StrToIntDef(const QString& text, int def)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : def;
}

int64_t StrToInt64(const QString& text)
{
    int64_t v = 0;
    if (!TryStrToInt64(text, v))
        notValid(text, "integer value");
    return v;
}

QString IntToStr(int64_t value)
{
    return QString::number(value);
}

QString CurrToStr(double value, const TFormatSettings& fs)
{
    QString text = RoundToDecimalText(value, 4);
    // With four decimals there is always a point to stop at: 100 goes from "100.0000" to "100."
    // and then "100", and its integer zeros survive.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // The separator is replaced last because the trimming above looks for '.'.
    text.replace(u'.', fs.DecimalSeparator);
    return text;
}

QString CurrToStr(Currency value, const TFormatSettings& fs)
{
    const bool negative = value.scaled < 0;
    // Negating in unsigned arithmetic also works for the lowest scaled value, which has no
    // positive counterpart.
    const quint64 mag = negative ? quint64(0) - quint64(value.scaled) : quint64(value.scaled);
    // The scaled integer counts ten-thousandths: 500 gives "0500", then "05", and the text is
    // "0,05" with a decimal comma.
    QString frac = QString::number(mag % 10000).rightJustified(4, u'0');
    while (frac.endsWith(u'0'))
        frac.chop(1);
    QString text = QString::number(mag / 10000);
    if (!frac.isEmpty())
        text += fs.DecimalSeparator + frac;
    if (negative)
        text.prepend(u'-');
    return text;
}

QString FormatCurr(const QString& format, double value, const TFormatSettings& fs)
{
    // Rounding to four decimals comes before the mask rounds again: 1.00496 becomes 1.0050 and
    // shows as 1.01 under "0.00", where FormatFloat alone would give 1.00.
    return FormatFloat(format, RoundToDecimalText(value, 4).toDouble(), fs);
}

QString FormatCurr(const QString& format, Currency value, const TFormatSettings& fs)
{
    // Going through a double means that FormatFloat shows at most 15 significant digits of the
    // amount.
    return FormatFloat(format, value.toDouble(), fs);
}

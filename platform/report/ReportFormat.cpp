/*
 * Converts report values to text under the regional settings. formatValue() picks the route by
 * display format and value type: plain text through valueToText(), dates and masks through the
 * platform functions, printf-style formats through formatPercent(). Values that cannot become a
 * number fall back to their plain text instead of raising an error.
 */
#include "platform/report/ReportFormat.h"

#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <QRegularExpression>

#include <cmath>

namespace report::fmt {

namespace {

// Groups the integer digits of a plain "123456.78" text with the regional separators.
QString groupDigits(const QString& plain, bool group)
{
    const TFormatSettings& fs = FormatSettings();
    QString intPart = plain;
    QString fracPart;
    const int dot = plain.indexOf(u'.');
    if (dot >= 0) {
        intPart = plain.left(dot);
        fracPart = plain.mid(dot + 1);
    }
    // The sign comes off first because the grouping counts characters: "-123456" would otherwise
    // become "-,123,456".
    bool negative = intPart.startsWith(u'-');
    if (negative)
        intPart.remove(0, 1);
    if (group) {
        // Working from the right keeps the positions still to come valid: 1234567 gets separators
        // at 4, then at 1.
        for (int i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, fs.ThousandSeparator);
    }
    QString out = intPart;
    if (!fracPart.isEmpty())
        out += fs.DecimalSeparator + fracPart;
    return negative ? QStringLiteral("-") + out : out;
}

}  // namespace

QString floatToStr(double value)
{
    return FloatToStr(value);
}

QString formatFloat(const QString& mask, double value)
{
    return FormatFloat(mask, value);
}

QString formatDateTime(const QString& mask, double value)
{
    return FormatDateTime(mask, value);
}

QString formatPercent(const QString& format, double value)
{
    // Groups 1 to 4 are the minus sign, width, precision and type letter. The pattern is not
    // anchored, so text around it is kept: "%5.1f kg" with 3.5 gives two blanks and then "3.5 kg".
    static const QRegularExpression re(QStringLiteral("%(-?)(\\d*)(?:\\.(\\d+))?([dDfFnNmMgGeE])"));
    const QRegularExpressionMatch m = re.match(format);
    if (!m.hasMatch())
        throw EConvertError(QStringLiteral("Formato '%1' no válido").arg(format));
    const bool leftAlign = !m.captured(1).isEmpty();
    const int width = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const bool hasPrec = m.capturedLength(3) > 0;
    // A precision of -1 means none was given; f and n then take 2 decimals, m the regional count
    // and e 15.
    const int prec = hasPrec ? m.captured(3).toInt() : -1;
    const QChar type = m.captured(4).at(0).toLower();
    const TFormatSettings& fs = FormatSettings();

    QString body;
    switch (type.unicode()) {
    case u'd': {
        // Decimals are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
        QString digits = QString::number(std::llround(std::trunc(value)));
        body = digits;
        break;
    }
    case u'f':
        body = groupDigits(RoundToDecimalText(value, hasPrec ? prec : 2), false);
        break;
    case u'n':
        body = groupDigits(RoundToDecimalText(value, hasPrec ? prec : 2), true);
        break;
    case u'm': {
        // The amount is grouped with its sign still on, and a leading minus is then moved in front
        // of the currency symbol.
        QString text = groupDigits(RoundToDecimalText(value, hasPrec ? prec : fs.CurrencyDecimals), true);
        // Currency layout of the regional settings: symbol, blank, amount; negatives lead with '-'.
        if (text.startsWith(u'-'))
            body = QStringLiteral("-") + fs.CurrencyString + u' ' + text.mid(1);
        else
            body = fs.CurrencyString + u' ' + text;
        break;
    }
    case u'e':
        body = QString::number(value, 'E', hasPrec ? prec : 15);
        body.replace(u'.', fs.DecimalSeparator);
        break;
    default:  // g
        body = FloatToStr(value);
        break;
    }
    // The width is a minimum; a longer body is not cut.
    if (body.size() < width)
        body = leftAlign ? body.leftJustified(width) : body.rightJustified(width);
    return format.left(m.capturedStart()) + body + format.mid(m.capturedEnd());
}

QString valueToText(const Variant& value)
{
    if (value.IsEmptyOrNull())
        return QString();
    switch (value.BaseType()) {
    case varDate:
        return DateTimeToStr(value.toDateTime());
    case varBoolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case varSingle:
    case varDouble:
        return FloatToStr(value.toDouble());
    case varCurrency:
        return CurrToStr(value.toCurrency());
    default:
        return value.toString();
    }
}

QString formatValue(const DisplayFormat& format, const Variant& value)
{
    if (format.kind == DisplayFormat::Text || format.format.isEmpty() || value.IsEmptyOrNull())
        return valueToText(value);
    double number = 0;
    if (value.IsString()) {
        // Text that is no number prints as it is, so a number format on a text field loses
        // nothing.
        if (!TryStrToFloat(value.toString(), number))
            return value.toString();
    } else if (value.IsNumeric() || value.BaseType() == varDate) {
        number = value.toDouble();
    } else {
        return valueToText(value);
    }
    if (format.kind == DisplayFormat::Date)
        return FormatDateTime(format.format, number);
    // Dates have left by now, so a percent sign here means printf style: "%2.2m" goes to
    // formatPercent(), "0.00" to FormatFloat().
    if (format.format.contains(u'%'))
        return formatPercent(format.format, number);
    return FormatFloat(format.format, number);
}

}  // namespace report::fmt

/*
 * Walks the text's UTF-16 units up to the limit and escapes what could break or blur a log line;
 * what is left is copied as it is.
 */
#include "suite/server/LogText.h"

#include <algorithm>

QString LogText(const QString& text, int maxChars)
{
    QString out;
    const qsizetype shown = std::min<qsizetype>(text.size(), maxChars);
    out.reserve(shown + 16);
    for (qsizetype i = 0; i < shown; ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\n': out += QLatin1String("\\n"); continue;
        case u'\r': out += QLatin1String("\\r"); continue;
        case u'\t': out += QLatin1String("\\t"); continue;
        case u'"': out += QLatin1String("\\\""); continue;
        case u'\\': out += QLatin1String("\\\\"); continue;
        default: break;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < shown && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += QChar(c);
            out += text[++i];
        } else if (c < 0x20 || c == 0x7f) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else if ((c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 || QChar::isSurrogate(c)) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QChar(c);
        }
    }
    if (text.size() > shown)
        out += QStringLiteral("...(%1 caracteres)").arg(text.size());
    return out;
}

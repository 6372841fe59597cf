#include "shared/uTbxHelpers.System.h"

#include "platform/values/DateTime.h"

QString TimeStampText(bool pSeparadores, bool pFecha, bool pHora)
{
    uint16_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    // The clock is read once, so the date and time parts belong to the same moment.
    DecodeDateTime(Now(), y, m, d, h, n, s, ms);
    const auto two = [](uint16_t v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString out;
    if (pFecha) {
        const QString sep = pSeparadores ? QStringLiteral("-") : QString();
        out += QString::number(y) + sep + two(m) + sep + two(d);
    }
    if (pHora) {
        const QString sep = pSeparadores ? QStringLiteral(":") : QString();
        // With both parts and no separators the result is one run of digits, such as
        // "20240305140709".
        if (pSeparadores && pFecha)
            out += QLatin1Char(' ');
        out += two(h) + sep + two(n) + sep + two(s);
    }
    return out;
}

QString StringListItemDef(const TStringList& pLista, int pIndex, const QString& pDefault)
{
    if (pLista.Count() > 0 && pIndex >= 0 && pIndex < pLista.Count())
        return pLista[pIndex];
    return pDefault;
}

TStringList& StringListSplit(TStringList& pLista, const QString& pTexto, const QString& pSeparador)
{
    pLista.SetDelimiter(pSeparador.isEmpty() ? QLatin1Char(' ') : pSeparador.at(0));
    // Strict mode keeps blanks inside items: "a b;c" split at ";" gives "a b" and "c". It must be
    // set before the text is assigned, because the assignment does the splitting.
    pLista.SetStrictDelimiter(true);
    pLista.Clear();
    pLista.SetDelimitedText(pTexto);
    return pLista;
}

namespace {
uint16_t code(const Variant& v)
{
    return v.VarType() & varTypeMask;
}
} // namespace

bool TbxVariantHelper::IsBoolean(const Variant& v)
{
    return code(v) == varBoolean;
}

bool TbxVariantHelper::IsDate(const Variant& v)
{
    return code(v) == varDate;
}

bool TbxVariantHelper::IsNullOrEmpty(const Variant& v)
{
    return v.IsEmpty() || v.IsNull();
}

bool TbxVariantHelper::IsNumeric(const Variant& v)
{
    const uint16_t c = code(v);
    // The two ranges leave out the codes between them, among them date (7) and boolean (11), so
    // those do not count as numbers.
    return (c >= varSmallint && c <= varCurrency) || (c >= varShortInt && c <= varUInt64);
}

bool TbxVariantHelper::IsText(const Variant& v)
{
    const uint16_t c = code(v);
    return c == varString || c == varUString;
}

QString TbxVariantHelper::ToText(const Variant& v)
{
    return VarToStr(v);
}

int TbxVariantHelper::VarArrayCount(const Variant& v)
{
    if (v.IsEmpty() || !v.IsArray())
        return 0;
    // Bounds 0..4 give 5; the low bound is not read.
    return v.HighBound(1) + 1;
}

/*
 * Turns a sheet into delimited text and back. Writing evaluates each cell, so a formula leaves as
 * its result; reading walks the characters once and fills cells from A1 on. Both directions share
 * the separator rule and the formula test, so an apostrophe added on writing comes off again on
 * reading.
 */
#include "platform/spreadsheet/SheetInternal.h"

#include "platform/values/CodePage.h"
#include "platform/values/FormatSettings.h"

// A sheet as text: the shown text of every cell from A1 to the last used cell, fields
// separated by the list separator of the regional settings, quoted when they need it,
// rows ended by CR LF, in the ANSI code page.
namespace spreadsheet {

namespace {

QChar listSeparator()
{
    // With a decimal comma, 1,5 would split in two, so the semicolon takes over: 1,5;2.
    return FormatSettings().DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
}

QString field(const QString& text, QChar sep)
{
    if (text.contains(sep) || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        return u'"' + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
    return text;
}

bool looksLikeFormula(const QString& text)
{
    return !text.isEmpty() && QStringView(u"=+-@").contains(text.front());
}

} // namespace

QByteArray WriteCsv(TWorksheet& sheet)
{
    const QChar sep = listSeparator();
    const TRange used = sheet.UsedRange();
    QString out;
    for (int r = 1; r <= used.LastRow() && !sheet.CellMap().empty(); ++r) {
        for (int c = 1; c <= used.LastColumn(); ++c) {
            if (c > 1)
                out += sep;
            const TCell* cell = sheet.Find(r, c);
            // The separator is already out, so a missing cell still holds its column.
            if (!cell)
                continue;
            // The value is kept beside its text because the apostrophe goes to strings only: the
            // number -5 leaves unchanged, the text -5 as '-5.
            const Variant v = sheet.Evaluate(r, c);
            QString text = FormatCellText(v, EffectiveNumberFormat(cell->Format));
            // A text that a reader would take for a formula keeps an apostrophe in front.
            if (v.IsString() && looksLikeFormula(text))
                text.prepend(u'\'');
            out += field(text, sep);
        }
        out += QLatin1String("\r\n");
    }
    return ToAnsi(out);
}

void ReadCsv(TWorksheet& sheet, const QByteArray& bytes)
{
    QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : FromAnsi(bytes);
    // The first line decides: the regional separator if it occurs there, else a semicolon, else a
    // comma.
    const QChar sep = text.section(QLatin1Char('\n'), 0, 0).contains(listSeparator()) ? listSeparator()
                      : text.section(QLatin1Char('\n'), 0, 0).contains(u';') ? QChar(u';') : QChar(u',');
    int r = 1, c = 1;
    QString cur;
    bool quoted = false, wasQuoted = false;
    // An empty field creates no cell. A quoted "12" stays text, while a bare 12 becomes a number.
    auto flush = [&] {
        if (!cur.isEmpty()) {
            TCell& cell = sheet.At(r, c);
            double d = 0;
            if (cur.startsWith(u'\'') && looksLikeFormula(cur.mid(1)))
                cell.Value = Variant(cur.mid(1));
            else if (!wasQuoted && TryStrToFloat(cur, d))
                cell.Value = Variant(d);
            else
                cell.Value = Variant(cur);
        }
        cur.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"')
                    cur += u'"', ++i;
                else
                    quoted = false;
            } else {
                cur += ch;
            }
        } else if (ch == u'"' && cur.isEmpty()) {
            // A quote opens a quoted field only at its start; in a"b it is an ordinary character.
            quoted = wasQuoted = true;
        } else if (ch == sep) {
            flush();
            ++c;
        } else if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            flush();
            ++r, c = 1;
        } else {
            cur += ch;
        }
    }
    // The last field may have no separator or line break after it.
    flush();
}

} // namespace spreadsheet

/*
 * Writes and reads the semicolon-separated data file of a mail merge. Encoding works one row at a
 * time and quotes only the values that need it; decoding scans the whole text once, gathering a
 * value, then a row, then the list. Both sides go by the same quoting rules, so a quoted value may
 * hold separators and line ends.
 */
#include "platform/word/MergeDataFile.h"

#include "platform/system/WinPath.h"
#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"

#include <QFile>

namespace word {

namespace {

bool needsQuotes(const QString& value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

}  // namespace

QStringList MergeHeaderNames(int columnCount)
{
    QStringList names;
    names.reserve(columnCount);
    // Pads to two digits without cutting longer numbers: 7 gives C07 and 112 gives C112.
    for (int i = 1; i <= columnCount; ++i)
        names.append(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

QByteArray EncodeHeader(int columnCount)
{
    return EncodeRow(MergeHeaderNames(columnCount));
}

QByteArray EncodeRow(const QStringList& values)
{
    QString line;
    for (const QString& value : values) {
        if (needsQuotes(value)) {
            line += QLatin1Char('"');
            // The copy is needed because replace changes the string in place and value is const.
            line += QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\""));
            line += QLatin1Char('"');
        } else {
            line += value;
        }
        line += QLatin1Char(';');
    }
    QByteArray bytes = ToAnsi(line);
    bytes += "\r\n";
    return bytes;
}

QList<QStringList> DecodeMergeData(const QByteArray& bytes)
{
    const QString text = FromAnsi(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString value;
    bool rowHasContent = false;  // anything seen since the row began
    bool valueOpen = false;      // a value has begun and its ";" has not been seen
    const qsizetype n = text.size();
    // The flags tell a missing last separator from an empty value: "A;B" still has B open and adds
    // it, while "A;B;" has nothing open and also gives two values. A blank line sets neither flag
    // and adds no row.
    auto endRow = [&] {
        if (valueOpen)
            row.append(value);
        if (rowHasContent)
            rows.append(row);
        row.clear();
        value.clear();
        rowHasContent = false;
        valueOpen = false;
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        // A quote opens a quoted value only at its start; in ab"c it is plain text. Line ends
        // inside the quotes are consumed here and do not end the row. The text "a""b"; gives a"b,
        // and a value whose closing quote is missing runs to the end of the text.
        if (c == QLatin1Char('"') && !valueOpen) {
            // Quoted value: up to the quote that is not doubled.
            rowHasContent = valueOpen = true;
            ++i;
            while (i < n) {
                const QChar q = text.at(i);
                if (q == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += q;
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char(';')) {
            row.append(value);
            value.clear();
            rowHasContent = true;
            valueOpen = false;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            endRow();
            // CR LF counts as one row end, so the LF is skipped along with the CR.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
            continue;
        }
        value += c;
        rowHasContent = valueOpen = true;
        ++i;
    }
    // Keeps a last row that has no line end after it.
    endRow();
    return rows;
}

QList<QStringList> ReadMergeDataFile(const QString& path)
{
    QFile f(LocalPath(path));
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede leer el archivo de datos %1").arg(ShownPath(path)));
    // An empty file gives an empty list rather than an error; WriteMergedCopy rejects it by its
    // row count.
    return DecodeMergeData(f.readAll());
}

}  // namespace word

/*
 * Writes a prepared report to a binary stream and reads it back, refusing whatever does not fit
 * the format. Saving goes from the header through pages, items, paragraphs, lines and runs to the
 * outline, and loading walks the same path. The stream carries no field names or tags, so each
 * write function and its read counterpart must handle the same fields in the same order and with
 * the same integer widths. On loading, a Reader shared by the helpers turns stream errors and
 * impossible values into one EInOutError that names the file.
 */
#include "platform/report/PreparedFile.h"

#include "platform/values/Exception.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace report {

namespace {

constexpr quint32 kMagic = 0x5A425250;  // "ZBRP"
// Loading accepts this exact number only, so a change in the order or type of the written fields
// needs a new one.
constexpr quint16 kVersion = 1;

// A count read from the file: never more than the bytes that are left could hold.
struct Reader
{
    QDataStream& in;
    const QString& path;

    quint32 count()
    {
        quint32 n = 0;
        in >> n;
        // Checked before the comparison, because a failed read leaves n at 0 and a truncated file
        // would pass for an empty list.
        check();
        // An element takes at least one byte: a count of 5000 with 100 bytes left is refused
        // before a loop starts on it.
        if (n > quint64(in.device()->bytesAvailable()))
            broken();
        return n;
    }
    void check()
    {
        // The stream keeps its first error, so one check after a group of reads covers the whole
        // group.
        if (in.status() != QDataStream::Ok)
            broken();
    }
    [[noreturn]] void broken()
    {
        throw EInOutError(QStringLiteral("El archivo '%1' no es un informe preparado o está dañado").arg(path));
    }
};

void writeRuns(QDataStream& out, const QList<TextRun>& runs)
{
    out << quint32(runs.size());
    for (const TextRun& r : runs)
        out << r.text << r.bold << r.underline << r.x << r.width;
}

QList<TextRun> readRuns(Reader& r)
{
    QList<TextRun> runs;
    const quint32 n = r.count();
    for (quint32 i = 0; i < n; ++i) {
        TextRun run;
        r.in >> run.text >> run.bold >> run.underline >> run.x >> run.width;
        r.check();
        runs.append(std::move(run));
    }
    return runs;
}

// The text, line and image fields are written whatever the kind, so readItem needs no branch on
// it.
void writeItem(QDataStream& out, const RenderedItem& item)
{
    out << qint32(item.kind) << item.band << item.name << item.rect;
    out << item.font.family << item.font.sizePt << item.font.bold << item.font.italic << item.font.underline
        << item.font.color;
    out << item.frame.left << item.frame.top << item.frame.right << item.frame.bottom << item.frame.widthMm
        << item.frame.color;
    out << item.fill << qint32(item.hAlign) << item.padX;
    out << quint32(item.paragraphs.size());
    for (const QList<TextRun>& p : item.paragraphs)
        writeRuns(out, p);
    out << quint32(item.lines.size());
    for (const TextLine& l : item.lines) {
        out << l.y << l.height << l.ascent;
        writeRuns(out, l.runs);
    }
    out << item.line << item.lineColor << item.lineWidth;
    out << item.image << item.keepAspectRatio << item.center;
}

RenderedItem readItem(Reader& r)
{
    QDataStream& in = r.in;
    RenderedItem item;
    qint32 kind = 0, align = 0;
    in >> kind >> item.band >> item.name >> item.rect;
    in >> item.font.family >> item.font.sizePt >> item.font.bold >> item.font.italic >> item.font.underline
       >> item.font.color;
    in >> item.frame.left >> item.frame.top >> item.frame.right >> item.frame.bottom >> item.frame.widthMm
       >> item.frame.color;
    in >> item.fill >> align >> item.padX;
    r.check();
    // Checked as plain integers before the casts: kinds run from 0 (Text) to 2 (Image), so a 3 is
    // refused instead of becoming an enum value that does not exist.
    if (kind < 0 || kind > qint32(RenderedItem::Kind::Image) || align < 0 || align > qint32(HAlign::Justify))
        r.broken();
    item.kind = RenderedItem::Kind(kind);
    item.hAlign = HAlign(align);
    const quint32 paragraphs = r.count();
    for (quint32 i = 0; i < paragraphs; ++i)
        item.paragraphs.append(readRuns(r));
    const quint32 lines = r.count();
    for (quint32 i = 0; i < lines; ++i) {
        TextLine line;
        in >> line.y >> line.height >> line.ascent;
        r.check();
        line.runs = readRuns(r);
        item.lines.append(std::move(line));
    }
    in >> item.line >> item.lineColor >> item.lineWidth;
    in >> item.image >> item.keepAspectRatio >> item.center;
    r.check();
    return item;
}

}  // namespace

QString preparedFilter()
{
    return QStringLiteral("Informe preparado (*.%1)").arg(QString::fromUtf16(kPreparedSuffix));
}

void savePrepared(const PreparedReport& report, const QString& path)
{
    // The data goes to a temporary file that replaces the target only on commit; an exception
    // before that leaves an earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("No se puede escribir el archivo '%1'").arg(path));
    QDataStream out(&file);
    // Fixes how Qt encodes strings, colours and images whichever Qt 6 runs the program;
    // loadPrepared must set the same value.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion;
    out << quint32(report.pages.size());
    for (const RenderedPage& page : report.pages) {
        out << qint32(page.number) << page.size << page.landscape << quint32(page.items.size());
        for (const RenderedItem& item : page.items)
            writeItem(out, item);
    }
    out << quint32(report.outline.size());
    for (const OutlineEntry& e : report.outline)
        out << e.text << qint32(e.page) << e.y;
    // The status comes first, so a stream that failed is not committed.
    if (out.status() != QDataStream::Ok || !file.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo '%1'").arg(path));
}

PreparedReport loadPrepared(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir el archivo '%1'").arg(path));
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    Reader r{in, path};
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        r.broken();
    PreparedReport report;
    const quint32 pages = r.count();
    for (quint32 p = 0; p < pages; ++p) {
        RenderedPage page;
        qint32 number = 0;
        in >> number >> page.size >> page.landscape;
        r.check();
        // The stored number is read only to move past it; the position decides, so the third page
        // is always 3.
        page.number = int(p) + 1;
        const quint32 items = r.count();
        for (quint32 i = 0; i < items; ++i)
            page.items.push_back(readItem(r));
        report.pages.push_back(std::move(page));
    }
    const quint32 entries = r.count();
    for (quint32 i = 0; i < entries; ++i) {
        OutlineEntry e;
        qint32 page = 0;
        in >> e.text >> page >> e.y;
        r.check();
        // Outline pages count from 0: with 3 pages, 0 to 2 are valid. The pages must therefore be
        // read before the outline.
        if (page < 0 || page >= qint32(report.pages.size()))
            r.broken();
        e.page = page;
        report.outline.push_back(std::move(e));
    }
    // Bytes left over after the outline also mark the file as damaged.
    if (!in.atEnd())
        r.broken();
    return report;
}

}  // namespace report

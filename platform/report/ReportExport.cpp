/*
 * Turns prepared pages into PDF files, JPEG files or printer output, with paintPage() drawing the
 * items unless the caller passes its own painter. The outputs differ in how they set paper size
 * and scale before that call. File exports write through QSaveFile, which replaces the target at
 * commit(), so a failure before that leaves an existing file as it was. The Report methods at the
 * end hand over m_prepared.
 */
#include "platform/report/ReportExport.h"

#include "platform/report/PagePainter.h"
#include "platform/report/Report.h"
#include "platform/report/Units.h"
#include "platform/values/Exception.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <cmath>

namespace report {

namespace {

QPageSize pageSizeOf(const RenderedPage& page)
{
    // The size of a landscape page already has its sides swapped, while the device wants portrait
    // paper and a separate orientation. A landscape page of 297 x 210 mm is therefore turned back
    // to 210 x 297 here, and usePageOf() sets the orientation.
    const QSizeF mm(Units::toMm(page.size.width()), Units::toMm(page.size.height()));
    return QPageSize(page.landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// QSaveFile holds the data in a temporary file until this point; an error in an earlier write also
// surfaces here as a failed commit.
void commit(QSaveFile& file)
{
    if (!file.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo '%1': %2").arg(file.fileName(), file.errorString()));
}

void openForWrite(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("No se puede escribir el archivo '%1': %2").arg(file.fileName(), file.errorString()));
}

}  // namespace

void usePageOf(QPagedPaintDevice& device, const RenderedPage& page)
{
    device.setPageSize(pageSizeOf(page));
    device.setPageOrientation(page.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void exportPdf(const std::vector<RenderedPage>& pages, const QString& path, const PdfOptions& options)
{
    if (pages.empty())
        throw Exception(QStringLiteral("No hay páginas preparadas para exportar"));
    QSaveFile file(path);
    openForWrite(file);
    {
        QPdfWriter writer(&file);
        // At this resolution one painter unit is one page dot, so paintPage() needs no
        // scaleToDots() here.
        writer.setResolution(int(Units::kDotsPerInch));
        writer.setTitle(options.title);
        writer.setCreator(options.creator);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The first page has its paper set before begin(), which opens that page.
        usePageOf(writer, pages.front());
        QPainter painter;
        if (!painter.begin(&writer))
            throw EInOutError(QStringLiteral("No se puede crear el PDF '%1'").arg(path));
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                // Paper set now counts for the page that newPage() starts, so these two calls must
                // keep their order.
                usePageOf(writer, pages[i]);
                writer.newPage();
            }
            paintPage(pages[i], painter);
        }
        // The PDF is completed when the painter ends, so this has to come before commit() moves
        // the file into place.
        painter.end();
    }
    commit(file);
}

QImage renderPage(const RenderedPage& page, double dpi)
{
    return renderPage(page, dpi, paintPage);
}

QImage renderPage(const RenderedPage& page, double dpi, const std::function<void(const RenderedPage&, QPainter&)>& paint)
{
    // Rounding up keeps the last partial pixel: 210 mm at 150 dpi is 1240.2 dots and gives 1241.
    const QSize size(int(std::ceil(Units::toInch(page.size.width()) * dpi)),
                     int(std::ceil(Units::toInch(page.size.height()) * dpi)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dpm = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QPainter painter(&image);
    scaleToDots(painter, dpi);
    paint(page, painter);
    painter.end();
    return image;
}

QStringList exportJpeg(const std::vector<RenderedPage>& pages, const QString& path, int dpi, int quality, int pageIndex)
{
    if (pages.empty())
        throw Exception(QStringLiteral("No hay páginas preparadas para exportar"));
    if (pageIndex >= int(pages.size()))
        throw Exception(QStringLiteral("La página %1 no existe").arg(pageIndex + 1));
    QStringList written;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("jpg") : info.suffix();
    // The base is the path without its dot and suffix: "out/a.jpg" gives "out/a", and page 2 of
    // several becomes "out/a_2.jpg".
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pageIndex >= 0 && int(i) != pageIndex)
            continue;
        const QString name = (pageIndex >= 0 || pages.size() == 1) ? path : QStringLiteral("%1_%2.%3").arg(base).arg(i + 1).arg(suffix);
        QSaveFile file(name);
        openForWrite(file);
        // Throwing here skips commit(), so this page's file is discarded, but pages committed
        // earlier in the loop stay on disk.
        if (!renderPage(pages[i], dpi).save(&file, "JPG", quality))
            throw EInOutError(QStringLiteral("No se puede escribir la imagen '%1'").arg(name));
        commit(file);
        written.append(name);
    }
    return written;
}

QStringList exportJpegRange(const std::vector<RenderedPage>& pages, const QString& path, int fromPage, int toPage,
                            int dpi, int quality)
{
    if (pages.empty())
        throw Exception(QStringLiteral("No hay páginas preparadas para exportar"));
    const int count = int(pages.size());
    if (fromPage < 1 || toPage < fromPage || toPage > count)
        throw Exception(QStringLiteral("Las páginas %1 a %2 no existen (el informe tiene %3)").arg(fromPage).arg(toPage).arg(count));
    QStringList written;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("jpg") : info.suffix();
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    for (int n = fromPage; n <= toPage; ++n) {
        // The number is the page's place in the report, not in the range: pages 3 to 4 of "a.jpg"
        // give "a_3.jpg" and "a_4.jpg".
        const QString name = fromPage == toPage ? path : QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(suffix);
        QSaveFile file(name);
        openForWrite(file);
        if (!renderPage(pages[size_t(n - 1)], dpi).save(&file, "JPG", quality))
            throw EInOutError(QStringLiteral("No se puede escribir la imagen '%1'").arg(name));
        commit(file);
        written.append(name);
    }
    return written;
}

void printPages(const std::vector<RenderedPage>& pages, QPrinter& printer, int fromPage, int toPage)
{
    if (pages.empty())
        return;
    const int first = fromPage > 0 ? fromPage : 1;
    // A toPage of 9 with 5 pages prints up to page 5; zero or less means up to the last page.
    const int last = toPage > 0 ? std::min<int>(toPage, int(pages.size())) : int(pages.size());
    // Positions then count from the edge of the paper, not of the printable area, as with the zero
    // margins of the PDF.
    printer.setFullPage(true);
    usePageOf(printer, pages[size_t(first - 1)]);
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInOutError(QStringLiteral("No se puede imprimir"));
    for (int n = first; n <= last; ++n) {
        if (n > first) {
            usePageOf(printer, pages[size_t(n - 1)]);
            printer.newPage();
        }
        // Saving and restoring the painter keeps the scale of one page from carrying over into the
        // next.
        painter.save();
        scaleToDots(painter, printer.resolution());
        paintPage(pages[n - 1], painter);
        painter.restore();
    }
    painter.end();
}

void Report::ExportToPdf(const QString& path) const
{
    exportPdf(m_prepared, path, PdfOptions{displayTitle(), QStringLiteral("Zumbek")});
}

void Report::ExportToRtf(const QString& path) const
{
    exportRtf(m_prepared, path);
}

QStringList Report::ExportToJpeg(const QString& path, int dpi, int quality) const
{
    return exportJpeg(m_prepared, path, dpi, quality);
}

}  // namespace report

#pragma once

#include "platform/report/RenderedPage.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace report {

struct PdfOptions
{
    QString title;
    QString creator = QStringLiteral("Zumbek");
};

// Exports of prepared pages. Files are written whole or not at all; a failure raises EInOutError.
void exportPdf(const std::vector<RenderedPage>& pages, const QString& path, const PdfOptions& options = {});
// Each page as one table of its memos, a cell a memo holding its paragraphs, so that an edit
// reflows in its cell; memos over others as frames, lines and pictures (PNG) as shapes, and a
// page break before each page after the first.
void exportRtf(const std::vector<RenderedPage>& pages, const QString& path);
QByteArray rtfDocument(const std::vector<RenderedPage>& pages);
// One JPEG per page: the path itself for a single page, else "<base>_<n>.<suffix>"; the names
// written come back. pageIndex >= 0 exports that page only, to the path itself.
QStringList exportJpeg(const std::vector<RenderedPage>& pages, const QString& path, int dpi = 150,
                       int quality = 90, int pageIndex = -1);
// Pages fromPage..toPage (1-based, inclusive), each to "<base>_<page number>.<suffix>", or to the
// path itself when the range holds one page.
QStringList exportJpegRange(const std::vector<RenderedPage>& pages, const QString& path, int fromPage, int toPage,
                            int dpi = 150, int quality = 90);
QImage renderPage(const RenderedPage& page, double dpi);
// The same with another painter of the page's items on the white page at that resolution.
QImage renderPage(const RenderedPage& page, double dpi, const std::function<void(const RenderedPage&, QPainter&)>& paint);
// Gives the device the paper (exactly that size) and orientation of the page for its next page.
void usePageOf(QPagedPaintDevice& device, const RenderedPage& page);
// Prints pages fromPage..toPage (1-based, inclusive; 0 = all) on a set-up printer.
void printPages(const std::vector<RenderedPage>& pages, QPrinter& printer, int fromPage = 0, int toPage = 0);

}  // namespace report

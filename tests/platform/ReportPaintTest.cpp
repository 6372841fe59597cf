/*
 * Draws each prepared page twice, once with the page painter and once with a slow, simple
 * reference, and requires the two images to match in every pixel. Each case loads a layout,
 * prepares it and renders its pages at the resolution of the case. Both drawings go through
 * renderPage, the reference by passing its own paint function, so a difference points to how the
 * items are drawn. The layout comes either from a test folder or from the edge cases below, which
 * are first written to a temporary folder.
 */
#include "ReportTestData.h"

#include "platform/report/PagePainter.h"
#include "platform/report/ReportExport.h"
#include "platform/report/TextLayout.h"
#include "platform/report/Units.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

using namespace report;

namespace {

// The page drawn the plain way: every text clipped to its box inside its own save and
// restore, every frame side a line of its own. The page painter must give the same pixels.
void paintPlain(const RenderedPage& page, QPainter& painter)
{
    // The outer save keeps the hints and the last pen from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const RenderedItem& item : page.items) {
        if (item.kind == RenderedItem::Kind::Line) {
            QPen pen(item.lineColor);
            // The width is used in page units as it stands, unlike frame widths, which are in
            // millimetres and converted below.
            pen.setWidthF(item.lineWidth);
            painter.setPen(pen);
            painter.drawLine(item.line);
        } else if (item.kind == RenderedItem::Kind::Image) {
            QRectF target = item.rect;
            if (item.keepAspectRatio && !item.image.isNull()) {
                // Only the proportions of the pixel size matter here: a 200 x 100 image in a 30 x
                // 20 box becomes 30 x 15. Centring then moves it down by 2.5; otherwise it stays
                // at the top left. A null image has no proportions and keeps the whole box.
                target.setSize(QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio));
                if (item.center)
                    target.moveCenter(item.rect.center());
            }
            painter.drawImage(target, item.image);
        } else {
            if (item.fill.isValid())
                painter.fillRect(item.rect, item.fill);
            painter.save();
            // The clip holds for the text alone. It has to be lifted before the frame is drawn,
            // because a frame line is centred on the box edge and half its width lies outside.
            painter.setClipRect(item.rect, Qt::IntersectClip);
            painter.setPen(item.font.color);
            for (const TextLine& line : item.lines) {
                for (const TextRun& run : line.runs) {
                    painter.setFont(text::makeFont(item.font, run.bold, run.underline));
                    // drawText takes the baseline, so the ascent is added to the top of the line.
                    // The horizontal padding is added here, while line.y is used with no padding
                    // of its own.
                    painter.drawText(QPointF(item.rect.left() + item.padX + run.x, item.rect.top() + line.y + line.ascent),
                                     run.text);
                }
            }
            painter.restore();
            const FrameStyle& f = item.frame;
            if (f.any()) {
                QPen pen(f.color);
                pen.setWidthF(Units::fromMm(f.widthMm));
                // A square cap lengthens a line by half its width at both ends, so two sides that
                // meet fill their corner. With a 1 mm frame each end reaches 0.5 mm further.
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                const QRectF r = item.rect;
                if (f.top) painter.drawLine(r.topLeft(), r.topRight());
                if (f.bottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
                if (f.left) painter.drawLine(r.topLeft(), r.bottomLeft());
                if (f.right) painter.drawLine(r.topRight(), r.bottomRight());
            }
        }
    }
    painter.restore();
}

QImage renderPlain(const RenderedPage& page, double dpi)
{
    return renderPage(page, dpi, paintPlain);
}

// Where two renderings of a page first differ, for the failure message.
QString firstDifference(const QImage& a, const QImage& b)
{
    // Images of different sizes cannot be compared point by point, since pixel() needs coordinates
    // inside both.
    if (a.size() != b.size())
        return QStringLiteral("tamaños distintos");
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                // Rows are scanned from the top and each from the left, so the point kept is the
                // leftmost one in the highest differing row. Equal images give an empty string.
                if (count++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    return count == 0 ? QString()
                      : QStringLiteral("%1 píxeles distintos, el primero en %2,%3").arg(count).arg(first.x()).arg(first.y());
}

// Boxes that the page painter may draw without a clip and boxes it must clip: text that fits,
// text taller than its box, text wider than its box without wrapping, right-aligned and centred
// overflow, every kind of partial frame, thick and coloured frames, fills, styled runs, a line
// and a picture.
const char kEdgeCases[] = R"(<Report><Page name="P" paper="A4" marginLeft="10" marginTop="10" marginRight="10" marginBottom="10">
  <MasterData name="M" rowCount="2" height="120">
    <Picture name="Escudo" left="150" top="2" width="30" height="20" source="escudo.png"/>
    <Memo name="Cabe" left="0" top="0" width="60" height="8" halign="center" valign="center" text="CLASE DE PRESTACIÓN"><Font name="Arial Narrow" height="12" bold="true"/><Frame sides="all"/></Memo>
    <Memo name="Alta" left="0" top="10" width="40" height="6" text="Un texto que no cabe en la altura de su caja y queda cortado abajo"><Frame sides="all" width="0.5"/></Memo>
    <Memo name="Ancha" left="0" top="18" width="25" height="6" wordWrap="false" text="TEXTO SIN AJUSTE MÁS ANCHO QUE SU CAJA"><Frame sides="top"/></Memo>
    <Memo name="Derecha" left="30" top="18" width="20" height="6" wordWrap="false" halign="right" text="$ 123.456.789,00"><Frame sides="left,right"/></Memo>
    <Memo name="Centro" left="55" top="18" width="15" height="6" wordWrap="false" halign="center" text="CENTRADO DEMASIADO LARGO"><Frame sides="left,right,bottom"/></Memo>
    <Memo name="Cursiva" left="75" top="18" width="40" height="6" halign="right" text="Nombres y apellidos"><Font name="Arial" height="13" italic="true"/><Frame sides="bottom" color="#c00000"/></Memo>
    <Memo name="Marcado" left="0" top="26" width="115" height="14" allowHtmlTags="true" halign="justify" text="Texto con &lt;b&gt;negrita&lt;/b&gt; y &lt;u&gt;subrayado&lt;/u&gt; que ocupa varias líneas justificadas dentro de su caja con relleno"><Frame sides="all" width="0.1" color="#0000ff"/></Memo>
    <Memo name="Relleno" left="120" top="26" width="30" height="6" fill="#e0e0e0" text="[Emp.&quot;name&quot;]"><Font name="Arial" height="11" color="#004000"/><Frame sides="all" width="1"/></Memo>
    <Memo name="Vacio" left="120" top="34" width="30" height="6" text=""><Frame sides="all"/></Memo>
    <Memo name="Grande" left="0" top="42" width="190" height="12" valign="bottom" text="HOJA DE TRABAJO PLANTA"><Font name="Arial" height="19" bold="true"/></Memo>
    <Memo name="Pegado" left="0" top="56" width="30" height="4" text="jgÁÉqy"><Font name="Arial" height="13"/><Frame sides="all"/></Memo>
    <Line name="Raya" left="0" top="62" width="190" height="0" lineWidth="0.5"/>
  </MasterData>
</Page></Report>)";

// One run of the comparison: which layout to load and at what resolution to draw it.
struct PaintCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    const char* layout;  // a folder of the engine's test layouts, or empty for the edge cases above
    double dpi;
};

class ReportPaint : public ::testing::TestWithParam<PaintCase>
{
};

TEST_P(ReportPaint, PagesMatchThePlainDrawingToThePixel)
{
    const PaintCase& c = GetParam();
    Report r;
    ReportTestData data;
    data.attach(r);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Looks at the first character: an empty string starts with its terminator and selects the
    // edge cases.
    if (*c.layout) {
        r.LoadFromFile(reportTestDir() + u'/' + QString::fromUtf8(c.layout) + QStringLiteral("/template.xml"));
    } else {
        // The picture is saved beside the template under the very name that the layout gives as
        // its source.
        ASSERT_TRUE(QImage(reportTestDir() + QStringLiteral("/emblema.png")).save(dir.filePath(QStringLiteral("escudo.png"))));
        QFile xml(dir.filePath(QStringLiteral("plantilla.xml")));
        ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
        xml.write(kEdgeCases);
        // Closed before loading, so that the whole text has reached the disk.
        xml.close();
        r.LoadFromFile(xml.fileName());
    }
    r.PrepareReport();
    // With no pages the loop below would check nothing and the test would pass.
    ASSERT_GT(r.PreparedPageCount(), 0);
    for (const RenderedPage& page : r.preparedPages()) {
        const QImage painted = renderPage(page, c.dpi);
        const QImage plain = renderPlain(page, c.dpi);
        // Comparing the description with an empty string makes a failure print the number of
        // differing pixels and the position of the first.
        EXPECT_EQ(firstDifference(painted, plain).toStdString(), "") << "página " << page.number;
        // A blank page would match trivially.
        QImage white(painted.size(), painted.format());
        // A new QImage has undefined contents, so it must be filled before it is compared.
        white.fill(Qt::white);
        EXPECT_NE(painted, white) << "página " << page.number;
    }
}

// The edge cases run at three resolutions because box edges and line widths fall differently on
// each pixel grid.
INSTANTIATE_TEST_SUITE_P(Layouts, ReportPaint,
                         ::testing::Values(PaintCase{"EdgeCases72", "", 72}, PaintCase{"EdgeCases150", "", 150},
                                           PaintCase{"EdgeCases300", "", 300}, PaintCase{"Details96", "details", 96},
                                           PaintCase{"Groups96", "groups", 96}, PaintCase{"Split120", "split", 120},
                                           PaintCase{"Subreport96", "subreport", 96}),
                         [](const ::testing::TestParamInfo<PaintCase>& info) { return std::string(info.param.name); });

}  // namespace

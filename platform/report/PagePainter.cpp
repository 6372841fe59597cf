/*
 * Draws the items of a page in list order, so a later item covers an earlier one. paintPage()
 * picks the routine by item kind; a text item is painted as fill, then lines, then frame. One
 * PageState lives for the whole page and lets consecutive runs in the same font skip the font
 * setup, which holds only as long as fonts are set through it.
 */
#include "platform/report/PagePainter.h"

#include "platform/report/TextLayout.h"
#include "platform/report/Units.h"

#include <QPainter>

namespace report {

namespace {

// What the painter holds between items of a page, so that equal fonts and pens are not set
// again for every run and every frame.
class PageState
{
public:
    explicit PageState(QPainter& painter) : m_painter(painter) {}

    void setFont(const FontFace& face, bool bold, bool underline)
    {
        // The run's bold and underline are compared, not the face's own. Colour is left out
        // because paintLines() puts it in the pen.
        if (m_hasFont && m_bold == bold && m_underline == underline && m_font.sizePt == face.sizePt
            && m_font.italic == face.italic && m_font.family == face.family)
            return;
        m_painter.setFont(text::makeFont(face, bold, underline));
        m_font = face;
        m_bold = bold;
        m_underline = underline;
        m_hasFont = true;
    }

    // After a restore the painter's font is no longer known.
    void forgetFont() { m_hasFont = false; }

private:
    QPainter& m_painter;
    FontFace m_font;
    bool m_bold = false;
    bool m_underline = false;
    bool m_hasFont = false;
};

void paintFrame(const RenderedItem& item, QPainter& painter)
{
    const FrameStyle& f = item.frame;
    if (!f.any())
        return;
    QPen pen(f.color);
    pen.setWidthF(Units::fromMm(f.widthMm));
    // A square cap reaches half the pen width past each end, so two sides that meet fill their
    // corner instead of leaving a notch.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // The sides in one call: one path on PDF, each side still stroked alone on raster devices.
    const QRectF r = item.rect;
    QLineF sides[4];
    int n = 0;
    if (f.top) sides[n++] = QLineF(r.topLeft(), r.topRight());
    if (f.bottom) sides[n++] = QLineF(r.bottomLeft(), r.bottomRight());
    if (f.left) sides[n++] = QLineF(r.topLeft(), r.bottomLeft());
    if (f.right) sides[n++] = QLineF(r.topRight(), r.bottomRight());
    painter.drawLines(sides, n);
}

// True when every laid-out line lies inside the item's box, so a clip would cut nothing.
bool linesFitBox(const RenderedItem& item)
{
    // Run positions count from the left padding. The test is stricter than the clip: in a box 100
    // wide with padX 2 the limit is 96, so a run at 90 with width 8 takes the clipped path though
    // it ends exactly at the box edge.
    const double textWidth = item.rect.width() - 2 * item.padX;
    for (const TextLine& line : item.lines) {
        if (line.y < 0 || line.y + line.height > item.rect.height())
            return false;
        for (const TextRun& run : line.runs) {
            if (run.x < 0 || run.x + run.width > textWidth)
                return false;
        }
    }
    return true;
}

void paintLines(const RenderedItem& item, QPainter& painter, PageState& state)
{
    painter.setPen(item.font.color);
    for (const TextLine& line : item.lines) {
        const double baseline = item.rect.top() + line.y + line.ascent;
        for (const TextRun& run : line.runs) {
            state.setFont(item.font, run.bold, run.underline);
            painter.drawText(QPointF(item.rect.left() + item.padX + run.x, baseline), run.text);
        }
    }
}

void paintText(const RenderedItem& item, QPainter& painter, PageState& state)
{
    if (item.fill.isValid())
        painter.fillRect(item.rect, item.fill);
    if (!item.lines.isEmpty()) {
        if (linesFitBox(item)) {
            paintLines(item, painter, state);
        } else {
            painter.save();
            painter.setClipRect(item.rect, Qt::IntersectClip);
            paintLines(item, painter, state);
            painter.restore();
            // restore() brought back the font from before save(), while the state still remembers
            // the one set inside the clip. Without this the next equal run would be drawn in the
            // wrong font.
            state.forgetFont();
        }
    }
    paintFrame(item, painter);
}

void paintImage(const RenderedItem& item, QPainter& painter)
{
    QRectF target = item.rect;
    if (item.keepAspectRatio && !item.image.isNull()) {
        // A 200 x 100 image in a 50 x 50 box becomes 50 x 25. It stays at the top left unless
        // centred, which moves it down by 12.5.
        QSizeF size = QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
        target.setSize(size);
        if (item.center)
            target.moveCenter(item.rect.center());
    }
    painter.drawImage(target, item.image);
}

}  // namespace

void scaleToDots(QPainter& painter, double deviceDpi)
{
    // A device with twice Units::kDotsPerInch gives 2. The scale multiplies onto the painter's
    // present transform, so a second call would scale again.
    const double s = deviceDpi / Units::kDotsPerInch;
    painter.scale(s, s);
}

void paintPage(const RenderedPage& page, QPainter& painter)
{
    // Paired with the restore at the end, so the hints, pen and font set here do not reach the
    // caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    PageState state(painter);
    for (const RenderedItem& item : page.items) {
        switch (item.kind) {
        case RenderedItem::Kind::Text:
            paintText(item, painter, state);
            break;
        case RenderedItem::Kind::Line: {
            QPen pen(item.lineColor);
            pen.setWidthF(item.lineWidth);
            // Set for every line, since text and frames painted before it leave their own pens
            // behind.
            painter.setPen(pen);
            painter.drawLine(item.line);
            break;
        }
        case RenderedItem::Kind::Image:
            paintImage(item, painter);
            break;
        }
    }
    painter.restore();
}

}  // namespace report

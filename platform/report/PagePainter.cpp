#include "platform/report/PagePainter.h"

#include "platform/report/TextLayout.h"
#include "platform/report/Units.h"

#include <QPainter>

namespace report {

namespace {

void paintFrame(const RenderedItem& item, QPainter& painter)
{
    const FrameSpec& f = item.frame;
    if (!f.any())
        return;
    QPen pen(f.color);
    pen.setWidthF(Units::fromMm(f.widthMm));
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    const QRectF r = item.rect;
    if (f.top) painter.drawLine(r.topLeft(), r.topRight());
    if (f.bottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (f.left) painter.drawLine(r.topLeft(), r.bottomLeft());
    if (f.right) painter.drawLine(r.topRight(), r.bottomRight());
}

void paintText(const RenderedItem& item, QPainter& painter)
{
    if (item.fill.isValid())
        painter.fillRect(item.rect, item.fill);
    if (!item.lines.isEmpty()) {
        painter.save();
        painter.setClipRect(item.rect, Qt::IntersectClip);
        painter.setPen(item.font.color);
        for (const TextLine& line : item.lines) {
            const double baseline = item.rect.top() + line.y + line.ascent;
            for (const TextRun& run : line.runs) {
                painter.setFont(text::makeFont(item.font, run.bold, run.underline));
                painter.drawText(QPointF(item.rect.left() + item.padX + run.x, baseline), run.text);
            }
        }
        painter.restore();
    }
    paintFrame(item, painter);
}

void paintImage(const RenderedItem& item, QPainter& painter)
{
    QRectF target = item.rect;
    if (item.keepAspectRatio && !item.image.isNull()) {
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
    const double s = deviceDpi / Units::kDotsPerInch;
    painter.scale(s, s);
}

void paintPage(const RenderedPage& page, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const RenderedItem& item : page.items) {
        switch (item.kind) {
        case RenderedItem::Kind::Text:
            paintText(item, painter);
            break;
        case RenderedItem::Kind::Line: {
            QPen pen(item.lineColor);
            pen.setWidthF(item.lineWidth);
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

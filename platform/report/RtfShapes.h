#pragma once

#include "platform/report/RenderedPage.h"

#include <QByteArray>
#include <QLineF>

#include <vector>

namespace report {

// The drawings of one page of an RTF document: lines, the drawn sides of boxes and pictures, as
// shapes placed on the page. Straight segments that continue or cover one another become one
// line, so that stacked rows of a table cost a line a side rather than a line a row.
class RtfShapes
{
public:
    void addLine(const QLineF& line, const QColor& color, double width);  // dots
    void addFrame(const QRectF& rect, const FrameStyle& frame);
    // pngData: the picture's PNG as RTF data (hexadecimal or \\bin).
    void addImage(const RenderedItem& item, const QByteArray& pngData);

    // The shapes, lines over pictures; shapeId numbers their stacking order across the document.
    QByteArray rtf(int& shapeId) const;

private:
    struct Segment
    {
        bool vertical;
        double at;          // x of a vertical segment, y of a horizontal one
        double from, to;    // along it, from <= to
        QRgb color;
        double width;
    };

    std::vector<Segment> merged() const;

    std::vector<Segment> m_segments;
    std::vector<QLineF> m_slanted;
    std::vector<std::pair<QRgb, double>> m_slantedPens;
    QByteArray m_pictures;
};

}  // namespace report

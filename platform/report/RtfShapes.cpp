/*
 * Collects a page's lines, frame sides and pictures and writes them as RTF shapes. Pictures become
 * RTF as soon as they are added, while lines wait as segments until the output is asked for, when
 * straight ones are joined and all are grouped by colour and width into one shape a pen.
 * Coordinates come in as dots and are rounded to twips only when written. Everything has to be
 * added before the output is requested, since the result holds just what was collected by then.
 */
#include "platform/report/RtfShapes.h"

#include "platform/report/Units.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

namespace report {

namespace {

constexpr double kTouch = 0.5;  // dots: segments this close continue one another

int twips(double dots)
{
    return int(std::lround(Units::toTwips(dots)));
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

// The position is measured from the page's corner, not from the anchoring paragraph. The shape
// lies in front of the text and the text does not wrap around it.
QByteArray placement(int left, int top, int right, int bottom)
{
    return "\\shpleft" + number(left) + "\\shptop" + number(top) + "\\shpright" + number(right) + "\\shpbottom"
           + number(bottom) + "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0";
}

// Lines of one pen as one freeform shape: a move and a line a segment, in twips from the
// shape's corner.
QByteArray linesShape(const std::vector<QLineF>& lines, QRgb color, double width, int z)
{
    // These start values need at least one line to replace them, so lines must not be empty.
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const QLineF& l : lines) {
        left = std::min({left, twips(l.x1()), twips(l.x2())});
        top = std::min({top, twips(l.y1()), twips(l.y2())});
        right = std::max({right, twips(l.x1()), twips(l.x2())});
        bottom = std::max({bottom, twips(l.y1()), twips(l.y2())});
    }
    // A lone horizontal or vertical line has no extent one way; the box is kept at least a twip
    // wide and high.
    right = std::max(right, left + 1);
    bottom = std::max(bottom, top + 1);
    QByteArray vertices, segments;
    for (const QLineF& l : lines) {
        // Both the point and the corner are rounded before subtracting, so no vertex comes out
        // negative.
        vertices += ";(" + number(twips(l.x1()) - left) + ',' + number(twips(l.y1()) - top) + ");(" + number(twips(l.x2()) - left)
                    + ',' + number(twips(l.y2()) - top) + ')';
        segments += ";16384;1";  // move to, line to
    }
    // A twip is 635 EMU, the unit of lineWidth. Pens thinner than a dot are drawn a dot wide.
    const qint64 emu = qint64(std::llround(Units::toTwips(std::max(width, 1.0)) * 635));
    // Red goes in the low byte, the reverse of QRgb: pure red gives 255, pure blue 16711680.
    const int bgr = qRed(color) | (qGreen(color) << 8) | (qBlue(color) << 16);
    // The counts must match the lists: three lines make 6 vertices and 7 segment codes, two a line
    // and the closing 32768.
    return "{\\shp{\\*\\shpinst" + placement(left, top, right, bottom) + "\\shpz" + number(z)
           + "{\\sp{\\sn shapeType}{\\sv 0}}{\\sp{\\sn geoRight}{\\sv " + number(right - left) + "}}{\\sp{\\sn geoBottom}{\\sv "
           + number(bottom - top) + "}}{\\sp{\\sn pVerticies}{\\sv 8;" + number(qint64(lines.size()) * 2) + vertices
           + "}}{\\sp{\\sn pSegmentInfo}{\\sv 2;" + number(qint64(lines.size()) * 2 + 1) + segments
           + ";32768}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn lineWidth}{\\sv " + number(emu) + "}}{\\sp{\\sn lineColor}{\\sv "
           + number(bgr) + "}}}}\n";
}

}  // namespace

// Ends may come in either order; straight lines are stored with from <= to, which merging relies
// on. A line of no length counts as horizontal.
void RtfShapes::addLine(const QLineF& line, const QColor& color, double width)
{
    const QRgb rgb = color.rgb();
    if (std::abs(line.y1() - line.y2()) < 0.01)
        m_segments.push_back({false, line.y1(), std::min(line.x1(), line.x2()), std::max(line.x1(), line.x2()), rgb, width});
    else if (std::abs(line.x1() - line.x2()) < 0.01)
        m_segments.push_back({true, line.x1(), std::min(line.y1(), line.y2()), std::max(line.y1(), line.y2()), rgb, width});
    else {
        // The two lists run in parallel, so a slanted line and its pen are added together.
        m_slanted.push_back(line);
        m_slantedPens.emplace_back(rgb, width);
    }
}

void RtfShapes::addFrame(const QRectF& r, const FrameStyle& f)
{
    const double width = Units::fromMm(f.widthMm);
    if (f.top) addLine(QLineF(r.topLeft(), r.topRight()), f.color, width);
    if (f.bottom) addLine(QLineF(r.bottomLeft(), r.bottomRight()), f.color, width);
    if (f.left) addLine(QLineF(r.topLeft(), r.bottomLeft()), f.color, width);
    if (f.right) addLine(QLineF(r.topRight(), r.bottomRight()), f.color, width);
}

// A picture in its own box as the page paints it, kept square and centred where it asks to be.
void RtfShapes::addImage(const RenderedItem& item, const QByteArray& pngData)
{
    QRectF target = item.rect;
    // A 200 by 100 image in a 100 by 100 box becomes 100 by 50; it stays at the box's top left
    // unless centred, which moves it down 25.
    if (item.keepAspectRatio && !item.image.isNull()) {
        target.setSize(QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio));
        if (item.center)
            target.moveCenter(item.rect.center());
    }
    m_pictures += "{\\shp{\\*\\shpinst" + placement(twips(target.left()), twips(target.top()), twips(target.right()), twips(target.bottom()))
                  + "\\shpz0{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw"
                  + number(item.image.width()) + "\\pich" + number(item.image.height()) + "\\picwgoal" + number(twips(target.width()))
                  + "\\pichgoal" + number(twips(target.height())) + '\n' + pngData + "}}}}}\n";
}

std::vector<RtfShapes::Segment> RtfShapes::merged() const
{
    std::vector<Segment> sorted = m_segments;
    // Direction and pen sort before position, so pieces of one line follow each other by their
    // start and only the last one kept has to be compared.
    std::sort(sorted.begin(), sorted.end(), [](const Segment& a, const Segment& b) {
        return std::tie(a.vertical, a.color, a.width, a.at, a.from) < std::tie(b.vertical, b.color, b.width, b.at, b.from);
    });
    std::vector<Segment> out;
    for (const Segment& s : sorted) {
        if (!out.empty()) {
            Segment& last = out.back();
            if (last.vertical == s.vertical && last.color == s.color && last.width == s.width
                && std::abs(last.at - s.at) < kTouch && s.from <= last.to + kTouch) {
                // At the same y, 0-100 and 100-200 become 0-200. The larger end is kept because a
                // segment may end inside the one before it.
                last.to = std::max(last.to, s.to);
                continue;
            }
        }
        out.push_back(s);
    }
    return out;
}

QByteArray RtfShapes::rtf(int& shapeId) const
{
    // The page's lines, a shape a pen.
    std::vector<std::pair<std::pair<QRgb, double>, std::vector<QLineF>>> pens;
    // Pens keep the order they first appear in, which is also the stacking order of their shapes.
    auto add = [&](QRgb color, double width, const QLineF& line) {
        auto it = std::find_if(pens.begin(), pens.end(), [&](const auto& p) { return p.first == std::pair{color, width}; });
        if (it == pens.end())
            it = pens.insert(pens.end(), {{color, width}, {}});
        it->second.push_back(line);
    };
    for (const Segment& s : merged())
        add(s.color, s.width, s.vertical ? QLineF(s.at, s.from, s.at, s.to) : QLineF(s.from, s.at, s.to, s.at));
    for (size_t i = 0; i < m_slanted.size(); ++i)
        add(m_slantedPens[i].first, m_slantedPens[i].second, m_slanted[i]);
    QByteArray out = m_pictures;
    // The number is raised before use, so a counter starting at 0 gives the first pen 1, above the
    // pictures at 0; the caller's counter carries on to the next page.
    for (const auto& [pen, lines] : pens)
        out += linesShape(lines, pen.first, pen.second, ++shapeId);
    return out;
}

}  // namespace report

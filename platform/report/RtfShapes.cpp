#include "platform/report/RtfShapes.h"

#include "platform/report/Units.h"

#include <algorithm>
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

QByteArray placement(int left, int top, int right, int bottom)
{
    return "\\shpleft" + number(left) + "\\shptop" + number(top) + "\\shpright" + number(right) + "\\shpbottom"
           + number(bottom) + "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0";
}

QByteArray lineShape(const QLineF& l, QRgb color, double width, int z)
{
    const int x1 = twips(l.x1()), y1 = twips(l.y1()), x2 = twips(l.x2()), y2 = twips(l.y2());
    const qint64 emu = qint64(std::llround(Units::toTwips(std::max(width, 1.0)) * 635));
    const int bgr = qRed(color) | (qGreen(color) << 8) | (qBlue(color) << 16);
    return "{\\shp{\\*\\shpinst" + placement(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))
           + "\\shpz" + number(z) + "{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn lineWidth}{\\sv " + number(emu)
           + "}}{\\sp{\\sn lineColor}{\\sv " + number(bgr) + "}}"
           + ((x2 < x1) != (y2 < y1) ? "{\\sp{\\sn fFlipH}{\\sv 1}}" : "") + "}}\n";
}

}  // namespace

void RtfShapes::addLine(const QLineF& line, const QColor& color, double width)
{
    const QRgb rgb = color.rgb();
    if (std::abs(line.y1() - line.y2()) < 0.01)
        m_segments.push_back({false, line.y1(), std::min(line.x1(), line.x2()), std::max(line.x1(), line.x2()), rgb, width});
    else if (std::abs(line.x1() - line.x2()) < 0.01)
        m_segments.push_back({true, line.x1(), std::min(line.y1(), line.y2()), std::max(line.y1(), line.y2()), rgb, width});
    else {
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
    std::sort(sorted.begin(), sorted.end(), [](const Segment& a, const Segment& b) {
        return std::tie(a.vertical, a.color, a.width, a.at, a.from) < std::tie(b.vertical, b.color, b.width, b.at, b.from);
    });
    std::vector<Segment> out;
    for (const Segment& s : sorted) {
        if (!out.empty()) {
            Segment& last = out.back();
            if (last.vertical == s.vertical && last.color == s.color && last.width == s.width
                && std::abs(last.at - s.at) < kTouch && s.from <= last.to + kTouch) {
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
    QByteArray out = m_pictures;
    for (const Segment& s : merged()) {
        const QLineF l = s.vertical ? QLineF(s.at, s.from, s.at, s.to) : QLineF(s.from, s.at, s.to, s.at);
        out += lineShape(l, s.color, s.width, ++shapeId);
    }
    for (size_t i = 0; i < m_slanted.size(); ++i)
        out += lineShape(m_slanted[i], m_slantedPens[i].first, m_slantedPens[i].second, ++shapeId);
    return out;
}

}  // namespace report

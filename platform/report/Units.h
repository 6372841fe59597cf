#pragma once

#include <QRectF>

namespace report {

// Millimetres in the API, layout dots inside: one dot is a tenth of a point (720 per inch),
// fine enough that integer font pixel sizes measure like their nominal point sizes.
struct Units
{
    static constexpr double kDotsPerInch = 720.0;
    static constexpr double kMmPerInch = 25.4;
    static constexpr double kScreenDpi = 96.0;  // font heights given in pixels assume this

    static constexpr double fromMm(double mm) { return mm * kDotsPerInch / kMmPerInch; }
    static constexpr double toMm(double dots) { return dots * kMmPerInch / kDotsPerInch; }
    static constexpr double fromPt(double pt) { return pt * kDotsPerInch / 72.0; }
    static constexpr double pxToPt(double px) { return px * 72.0 / kScreenDpi; }
    static constexpr double toInch(double dots) { return dots / kDotsPerInch; }
    static constexpr double toTwips(double dots) { return dots * 1440.0 / kDotsPerInch; }

    static QRectF fromMm(const QRectF& mm)
    {
        return QRectF(fromMm(mm.x()), fromMm(mm.y()), fromMm(mm.width()), fromMm(mm.height()));
    }
};

}  // namespace report

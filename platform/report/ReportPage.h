#pragma once

#include "platform/report/Band.h"

#include <QMarginsF>
#include <QSizeF>

namespace report {

// Paper (in portrait), orientation and margins of a page, in millimetres.
struct PageSetup
{
    QSizeF paperMm;
    bool landscape = false;
    QMarginsF marginsMm;
    bool operator==(const PageSetup&) const = default;
};

// A page of the report definition: paper and margins in millimetres, and its bands.
class ReportPage : public ReportComponent
{
public:
    explicit ReportPage(const QString& name = {}) : ReportComponent(name) {}

    // Paper in portrait; landscape swaps the sides.
    QSizeF paperMm = QSizeF(210.0, 297.0);
    bool landscape = false;
    double marginLeft = 10.0;
    double marginTop = 10.0;
    double marginRight = 10.0;
    double marginBottom = 10.0;

    static QSizeF paperSize(const QString& name);  // "A4" / "9", "Legal" / "5", "Letter" / "1"; empty if unknown
    QSizeF pageSizeMm() const { return landscape ? paperMm.transposed() : paperMm; }
    double bandWidthMm() const { return pageSizeMm().width() - marginLeft - marginRight; }
    PageSetup setup() const
    {
        return PageSetup{paperMm, landscape, QMarginsF(marginLeft, marginTop, marginRight, marginBottom)};
    }
    void setSetup(const PageSetup& setup)
    {
        paperMm = setup.paperMm;
        landscape = setup.landscape;
        marginLeft = setup.marginsMm.left();
        marginTop = setup.marginsMm.top();
        marginRight = setup.marginsMm.right();
        marginBottom = setup.marginsMm.bottom();
    }

    std::unique_ptr<Band> reportTitle;
    std::unique_ptr<Band> reportSummary;
    std::unique_ptr<Band> pageHeader;
    std::unique_ptr<Band> pageFooter;
    std::vector<std::unique_ptr<Band>> dataBands;  // top-level master bands in print order
};

}  // namespace report

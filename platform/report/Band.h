#pragma once

#include "platform/report/ReportObjects.h"

#include <memory>
#include <vector>

namespace report {

enum class BandType {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,       // header of a data band
    Footer,       // footer of a data band
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
    Child,
};

// A band: a strip of the page width holding objects. Data bands own their header, footer,
// groups and nested detail bands; every band may own a child band that prints after it.
class Band : public ReportComponent
{
public:
    Band(BandType type, const QString& name) : ReportComponent(name), m_type(type) {}

    BandType type() const { return m_type; }
    bool isDataBand() const { return m_type == BandType::MasterData || m_type == BandType::DetailData; }

    double height() const { return m_height; }
    void setHeight(double mm) { m_height = mm; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool value) { m_visible = value; }

    bool stretch = false;           // grows to hold its stretched objects
    bool allowSplit = false;        // may continue on the next page
    bool startNewPage = false;      // begins a new page (not for the first record of its run)
    bool reprintOnNewPage = false;  // headers and group headers: printed again on every page
    bool printIfDetailEmpty = false;
    bool keepWithNext = false;      // never ends a page without the start of what follows it (as headers)
    FrameStyle frame;                // drawn around the band as printed

    // Data bands: a data set user name, or a number of copies when no data set is given.
    QString dataSetName;
    int rowCount = 1;
    // Group headers: the expression whose change starts a new group.
    QString condition;
    // Data bands: text with [expressions] of the entry each printed record adds to the outline.
    QString outline;

    std::vector<std::unique_ptr<ReportObject>> objects;
    std::unique_ptr<Band> child;
    std::unique_ptr<Band> header;                 // data bands
    std::unique_ptr<Band> footer;                 // data bands and group headers (group footer)
    std::vector<std::unique_ptr<Band>> groups;    // data bands: group headers, outermost first
    std::vector<std::unique_ptr<Band>> details;   // data bands: detail data bands in print order

    template <class T> T& add(std::unique_ptr<T> object)
    {
        T& ref = *object;
        objects.push_back(std::move(object));
        return ref;
    }

private:
    BandType m_type;
    double m_height = 0;
    bool m_visible = true;
};

}  // namespace report

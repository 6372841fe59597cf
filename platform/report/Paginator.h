#pragma once

#include "platform/report/Expression.h"
#include "platform/report/RenderedPage.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace report {

class Band;
class Memo;
class Report;
class ReportDataSet;
class ReportObject;
class ReportPage;

// The loop that places bands on pages: data bands over their data sets, headers reprinted on
// new pages, groups, child chains, subreports, stretching and splitting bands, and the page
// header and footer of every page. One run gives the pages of one pass.
class Paginator : public ExpressionContext
{
public:
    explicit Paginator(Report& report);
    ~Paginator() override;

    std::vector<RenderedPage> run();
    std::vector<OutlineEntry> takeOutline() { return std::move(m_outline); }
    int pageNumber() const { return int(m_pages.size()); }
    Variant calc(const QString& expression);

    // ExpressionContext
    Variant fieldValue(const QString& dataSet, const QString& field) override;
    Variant identifierValue(const QString& name) override;
    bool hasUserFunction(const QString& name) const override;
    Variant callUserFunction(const QString& name, const QList<Variant>& args) override;
    Variant aggregateValue(const ExprNode& node) override;

private:
    struct Segment
    {
        QString literal;
        std::shared_ptr<const Expression> expr;
    };
    struct SubreportAt
    {
        QString pageName;
        double left;  // dots, relative to the band
        double top;
    };
    struct Fragment
    {
        QString band;
        double height = 0;  // dots
        bool allowSplit = false;
        bool row = false;     // a record of a data band
        bool footer = false;  // a group or data footer: never starts a page without the last row above it
        std::vector<RenderedItem> items;  // relative to the band's top-left
        QList<SubreportAt> subreports;
    };
    struct Held  // a heading laid out and waiting for what follows it
    {
        Band* band;
        Fragment fragment;
        double left;
    };
    struct Aggregate
    {
        QString band;  // lower-case name of the band whose records it sums
        double sum = 0;
    };

    std::shared_ptr<const Expression> compiled(const QString& text);
    const QList<Segment>& segments(const Memo& memo);
    QString memoText(const Memo& memo, Variant& lastValue);
    void registerAggregates();
    void collectBand(Band& band);
    void accumulate(const Band& band);
    void resetAggregates(const Band& band);

    void runPage(ReportPage& page);
    void runDataBand(Band& band);
    bool detailsEmpty(const Band& band) const;
    void printBand(Band& band, bool allowNewPage = true);
    std::optional<Fragment> layoutBand(Band& band);
    void startPage();
    void endPage();
    void newPage();
    void placeFragment(Fragment fragment);
    void placeRest(Fragment fragment);  // after the held headings
    void placeHeld(const Fragment* next);
    void putFragment(Fragment&& fragment);
    // Where the fragment may be cut to fill at most the available height; with keepLines a
    // paragraph leaves two lines or none on either side of the cut.
    static double findCut(const Fragment& fragment, double available, bool keepLines = true);
    void moveLastRowToNewPage();
    static std::pair<Fragment, Fragment> split(const Fragment& fragment, double cut);

    Report& m_report;
    std::vector<RenderedPage> m_pages;
    ReportPage* m_design = nullptr;
    int m_designFirstPage = 0;
    double m_y = 0;          // dots from the page top
    double m_left = 0;       // left margin plus subreport offsets
    double m_bottom = 0;     // where the page footer begins
    double m_bodyStart = 0;  // below the page header and the reprinted headers
    bool m_pageOpen = false;
    std::vector<Band*> m_reprint;
    QHash<QString, std::shared_ptr<const Expression>> m_expressions;
    QHash<const Memo*, QPair<QString, QList<Segment>>> m_segments;  // per memo: aggregates are its own
    QHash<const ExprNode*, Aggregate> m_aggregates;
    QHash<const Band*, QList<const ExprNode*>> m_aggregatesShownIn;
    QSet<const ReportPage*> m_runningSubreports;
    QString where() const;
    QString outlineText(const Band& band);  // the template, band and memo being laid out, for messages
    const Band* m_band = nullptr;
    const ReportObject* m_object = nullptr;
    std::vector<Held> m_held;
    struct Mark  // a place on the page being filled
    {
        int page = 0;
        size_t item = 0;
        double y = 0;
    };
    Mark here() const;
    std::optional<Mark> m_lastRow;   // where the last record put whole begins, with the headings just above it
    std::optional<Mark> m_heldMark;  // where the held headings were last put
    Mark m_lastPut;
    int m_puts = 0;
    std::vector<OutlineEntry> m_outline;
    bool m_outlineOpen = false;  // the last entry waits for its band to be put
    int m_dataDepth = 0;  // data bands running inside one another
    bool m_inHeading = false;  // printing the child chain of a heading
    bool m_inMemo = false;
    Variant m_memoValue;
};

}  // namespace report

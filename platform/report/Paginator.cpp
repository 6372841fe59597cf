/*
 * Lays the report's bands out onto pages of positioned items measured in dots. run() takes the
 * design pages in turn; runPage opens a page and runs its data bands, runDataBand loops over
 * records, groups and details, and printBand has layoutBand turn a band into a fragment that is
 * then held or placed. The vertical cursor m_y, the left offset m_left, the held headings and the
 * reprint list are shared by these methods, so a page break deep in a nested band affects its
 * callers too. Handlers fire at fixed steps, so that order matters.
 */
#include "platform/report/Paginator.h"
#include "platform/report/PaginatorMeasures.h"

#include "platform/report/Report.h"
#include "platform/report/TextLayout.h"
#include "platform/report/Units.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace report {

using paginator::kEps;
using paginator::padX;
using paginator::padY;

namespace {

const QString kBeforePrint = QStringLiteral("OnBeforePrint");
const QString kAfterPrint = QStringLiteral("OnAfterPrint");
const QString kAfterCalcHeight = QStringLiteral("OnAfterCalcHeight");

// Restores the design geometry of a band and its objects after it printed.
class GeometryGuard
{
public:
    explicit GeometryGuard(Band& band) : m_band(band), m_height(band.height())
    {
        // Rectangles are matched to objects by index, so the band's object list must keep its
        // order while the guard lives.
        for (const auto& object : band.objects)
            m_rects.append(object->rectMm());
    }
    ~GeometryGuard()
    {
        m_band.setHeight(m_height);
        for (size_t i = 0; i < m_band.objects.size() && int(i) < m_rects.size(); ++i)
            m_band.objects[i]->setRectMm(m_rects[int(i)]);
    }

private:
    Band& m_band;
    double m_height;
    QList<QRectF> m_rects;
};

}  // namespace

Paginator::Paginator(Report& report) : m_report(report) {}
Paginator::~Paginator() = default;

// ---------------------------------------------------------------- the loop

std::vector<RenderedPage> Paginator::run()
{
    m_pages.clear();
    registerAggregates();
    // Pages named by a subreport object are printed inside the band that holds it, so they are
    // collected first and left out of the main loop. Names are compared in lower case. The scan
    // covers every design page, so a subreport within a subreport is found as well.
    QSet<QString> subreportPages;
    for (const auto& page : m_report.pages()) {
        std::function<void(const Band&)> scan = [&](const Band& band) {
            for (const auto& o : band.objects) {
                if (o->kind() == ReportObject::Kind::Subreport)
                    subreportPages.insert(static_cast<const SubreportObject&>(*o).pageName.toLower());
            }
            for (const Band* b : {band.child.get(), band.header.get(), band.footer.get()})
                if (b) scan(*b);
            for (const auto& g : band.groups) scan(*g);
            for (const auto& d : band.details) scan(*d);
        };
        for (const auto& b : page->dataBands)
            scan(*b);
        for (const Band* b : {page->reportTitle.get(), page->reportSummary.get()})
            if (b) scan(*b);
    }
    for (const auto& page : m_report.pages()) {
        if (!subreportPages.contains(page->name().toLower()))
            runPage(*page);
    }
    // The pages move to the caller, leaving the member without them; the clear() at the top gives
    // a further run a defined start.
    return std::move(m_pages);
}

void Paginator::runPage(ReportPage& page)
{
    m_design = &page;
    // This is the number startPage() is about to give out, and it must be set first: startPage()
    // compares against it to print the title only once per design page.
    m_designFirstPage = int(m_pages.size()) + 1;
    m_reprint.clear();
    startPage();
    for (const auto& band : page.dataBands)
        runDataBand(*band);
    if (page.reportSummary)
        printBand(*page.reportSummary);
    // Headings still waiting have nothing left to follow them, so they are dealt with before the
    // page is closed.
    placeHeld(nullptr);
    endPage();
}

void Paginator::startPage()
{
    const QSizeF size = m_design->pageSizeMm();
    RenderedPage page;
    page.number = int(m_pages.size()) + 1;
    page.size = QSizeF(Units::fromMm(size.width()), Units::fromMm(size.height()));
    page.landscape = m_design->landscape;
    m_pages.push_back(std::move(page));
    m_pageOpen = true;
    m_left = Units::fromMm(m_design->marginLeft);
    m_y = Units::fromMm(m_design->marginTop);
    // The body ends above the bottom margin and the footer's design height: 297 mm of paper with a
    // 10 mm margin and a 15 mm footer leaves a limit at 272 mm.
    m_bottom = Units::fromMm(size.height() - m_design->marginBottom);
    if (m_design->pageFooter)
        m_bottom -= Units::fromMm(m_design->pageFooter->height());

    // Page bands go straight from layoutBand to putFragment. Through printBand they could be held
    // or start another page while this one is still being set up.
    if (pageNumber() == m_designFirstPage && m_design->reportTitle) {
        if (auto f = layoutBand(*m_design->reportTitle))
            putFragment(std::move(*f));
    }
    if (m_design->pageHeader) {
        if (auto f = layoutBand(*m_design->pageHeader)) {
            putFragment(std::move(*f));
            m_report.fireEvent(*m_design->pageHeader, kAfterPrint);
        }
    }
    // The loop runs over a copy, so a change to m_reprint during layout cannot invalidate it. The
    // order is that of the nesting, outer headings first.
    const std::vector<Band*> reprint = m_reprint;
    for (Band* header : reprint) {
        if (auto f = layoutBand(*header))
            putFragment(std::move(*f));
    }
    // Everything above this point is repeated matter; printBand compares against it to tell
    // whether the body is still empty.
    m_bodyStart = m_y;
}

void Paginator::endPage()
{
    if (!m_pageOpen)
        return;
    // Cleared before the footer is laid out, so a second call for the same page does nothing.
    m_pageOpen = false;
    if (!m_design->pageFooter)
        return;
    const double savedLeft = m_left;
    // A subreport may have moved m_left, but the footer belongs at the page margin.
    m_left = Units::fromMm(m_design->marginLeft);
    if (auto f = layoutBand(*m_design->pageFooter)) {
        // The footer is placed upwards from the bottom margin by its laid-out height, wherever the
        // body ended.
        m_y = Units::fromMm(m_design->pageSizeMm().height() - m_design->marginBottom) - f->height;
        putFragment(std::move(*f));
        m_report.fireEvent(*m_design->pageFooter, kAfterPrint);
    }
    m_left = savedLeft;
}

void Paginator::newPage()
{
    // startPage() resets m_left to the margin; restoring it lets a subreport go on at its own
    // offset on the new page.
    const double left = m_left;
    const bool outlineOpen = std::exchange(m_outlineOpen, false);  // page bands are no record's start
    endPage();
    startPage();
    m_outlineOpen = outlineOpen;
    m_left = left;
    // Held headings that the new page reprinted by itself are not placed again.
    std::erase_if(m_held, [&](const Held& h) {
        return std::find(m_reprint.begin(), m_reprint.end(), h.band) != m_reprint.end();
    });
}

// Looks only at the direct details. One without a data set counts by its rowCount, and one whose
// data set is not found counts as empty.
bool Paginator::detailsEmpty(const Band& band) const
{
    for (const auto& detail : band.details) {
        if (detail->dataSetName.isEmpty()) {
            if (detail->rowCount > 0)
                return false;
            continue;
        }
        const ReportDataSet* ds = m_report.FindDataSet(detail->dataSetName);
        if (ds && ds->recordCount() > 0)
            return false;
    }
    return true;
}

void Paginator::runDataBand(Band& band)
{
    ReportDataSet* ds = nullptr;
    if (!band.dataSetName.isEmpty()) {
        ds = m_report.FindDataSet(band.dataSetName);
        if (!ds)
            throw Exception(QStringLiteral("%1: conjunto de datos no encontrado: %2").arg(band.name(), band.dataSetName));
    }
    int row = 0;
    auto first = [&] { row = 0; if (ds) ds->first(); };
    auto next = [&] { ++row; if (ds) ds->next(); };
    // Without a data set the band prints rowCount times, with row as its only cursor. first()
    // resets it because a detail band runs again for each master record.
    auto eof = [&] { return ds ? ds->eof() : row >= band.rowCount; };

    first();
    // An empty band leaves before its header, so neither header nor footer is printed.
    if (eof())
        return;
    const bool outermost = m_dataDepth == 0;
    ++m_dataDepth;
    // The destructor lowers the depth on every exit, including an exception, so later bands are
    // still recognised as outermost.
    struct Depth
    {
        int& d;
        ~Depth() { --d; }
    } depth{m_dataDepth};
    const size_t reprintMark = m_reprint.size();
    if (band.header) {
        printBand(*band.header);
        // Added only after printing: a page break caused by the header itself must not print it a
        // second time. m_reprint works as a stack, and reprintMark says where this band's entries
        // begin.
        if (band.header->reprintOnNewPage)
            m_reprint.push_back(band.header.get());
    }
    const size_t groupCount = band.groups.size();
    std::vector<Variant> last(groupCount);
    std::vector<size_t> groupMarks(groupCount, m_reprint.size());

    auto printFooters = [&](size_t downTo) {
        // Runs from the innermost group outwards. With two groups and downTo 0, i takes the values
        // 1 and 0; the test before the decrement keeps the unsigned index from wrapping.
        for (size_t i = groupCount; i-- > downTo;) {
            Band& g = *band.groups[i];
            // The group's header leaves the reprint list before its footer prints, so a footer
            // that moves to a new page does not bring the header of a finished group with it.
            m_reprint.resize(std::min(m_reprint.size(), groupMarks[i]));
            if (g.footer)
                printBand(*g.footer);
        }
    };

    bool firstRecord = true;
    while (!eof()) {
        std::vector<Variant> values(groupCount);
        size_t changed = groupCount;
        for (size_t i = 0; i < groupCount; ++i) {
            values[i] = calc(band.groups[i]->condition);
            // Keeps the outermost group whose value differs. Inner groups restart with it even if
            // their own value is the same: with country and city, a new country closes city then
            // country, and opens country then city.
            if (changed == groupCount && (firstRecord || !values[i].equals(last[i])))
                changed = i;
        }
        if (changed < groupCount) {
            if (!firstRecord) {
                // The footers belong to the group just ended: show its last record's fields.
                if (ds)
                    ds->setShowRemembered(true);
                printFooters(changed);
                if (ds)
                    ds->setShowRemembered(false);
            }
            for (size_t i = changed; i < groupCount; ++i) {
                Band& g = *band.groups[i];
                groupMarks[i] = m_reprint.size();
                // For the first record startNewPage is ignored, so the group stays on the page
                // where the band's header was printed.
                printBand(g, !firstRecord);
                if (g.reprintOnNewPage)
                    m_reprint.push_back(&g);
            }
        }
        last = values;
        // A master record without detail rows is skipped here, but its group headings were printed
        // above and it still counts as a row.
        if (band.details.empty() || band.printIfDetailEmpty || !detailsEmpty(band)) {
            printBand(band, !firstRecord);
            for (const auto& detail : band.details)
                runDataBand(*detail);
        }
        firstRecord = false;
        // Must happen before next(): a group change is noticed only once the data set stands on
        // the following record, and the footers then need the previous one.
        if (ds && groupCount > 0)
            ds->rememberRecord();
        next();
        if (outermost)
            m_report.progress(pageNumber(), row, ds ? ds->recordCount() : band.rowCount);
    }
    // At the end of the data there is no current record, so the last footers also read the
    // remembered one.
    if (ds)
        ds->setShowRemembered(true);
    printFooters(0);
    if (ds)
        ds->setShowRemembered(false);
    // The band's header stops being reprinted before the footer, which may therefore go to a new
    // page without column headings above it.
    m_reprint.resize(reprintMark);
    if (band.footer)
        printBand(*band.footer);
}

void Paginator::printBand(Band& band, bool allowNewPage)
{
    // At the top of the body the break is dropped, since it would leave an empty page behind.
    if (band.startNewPage && allowNewPage && m_y > m_bodyStart + kEps)
        newPage();
    std::optional<Fragment> fragment = layoutBand(band);
    // A band hidden by its handler takes its child and subreports with it.
    if (!fragment)
        return;
    // A heading waits for what follows it, so that it never ends a page alone.
    // A band kept with the next one waits the same way; its own children print as they are.
    const bool heading = band.type() == BandType::Header || band.type() == BandType::GroupHeader || m_inHeading;
    // A band with subreports is not held, because they need its final position at once. The left
    // offset is stored with a held band, as m_left may differ when it is placed.
    if ((heading || band.keepWithNext) && fragment->subreports.isEmpty() && fragment->height > kEps) {
        m_held.push_back(Held{&band, std::move(*fragment), m_left});
        m_report.fireEvent(band, kAfterPrint);
        resetAggregates(band);
        if (band.child) {
            const bool saved = m_inHeading;
            m_inHeading = heading;
            printBand(*band.child);
            m_inHeading = saved;
        }
        return;
    }
    // Copied now because the fragment is moved away below.
    const QList<SubreportAt> subreports = fragment->subreports;
    const double height = fragment->height;
    if (!band.outline.isEmpty()) {
        // The entry points where the band's first piece is put.
        m_outline.push_back(OutlineEntry{outlineText(band), -1, 0});
        m_outlineOpen = true;
    }
    placeFragment(std::move(*fragment));
    const int pageAfter = pageNumber();
    const double bandTop = m_y - height;  // valid when the band did not split
    m_report.fireEvent(band, kAfterPrint);
    resetAggregates(band);

    for (const SubreportAt& sub : subreports) {
        ReportPage* page = m_report.FindPage(sub.pageName);
        if (!page)
            throw Exception(QStringLiteral("%1: página no encontrada: %2").arg(band.name(), sub.pageName));
        // A page that is already running further up the call chain would recurse without end, so
        // it is refused; running the same page twice in succession is allowed.
        if (m_runningSubreports.contains(page))
            throw Exception(QStringLiteral("%1: el subinforme se incluye a sí mismo (%2)").arg(band.name(), sub.pageName));
        m_runningSubreports.insert(page);
        const double bandBottom = m_y;
        // While still on the band's page, each subreport starts inside the band. If the band is 50
        // dots high and ends at 300, its top is 250, and an object 10 below that starts at 260.
        // Once an earlier subreport has changed the page, the next one goes on from the current
        // position.
        if (pageNumber() == pageAfter && bandTop >= 0)
            m_y = bandTop + sub.top;
        const double savedLeft = m_left;
        m_left += sub.left;
        try {
            // Only the page's data bands run; its title, headers, footers and summary are not
            // printed, and m_design remains the outer page.
            for (const auto& b : page->dataBands)
                runDataBand(*b);
        } catch (...) {
            m_runningSubreports.remove(page);
            throw;
        }
        m_runningSubreports.remove(page);
        placeHeld(nullptr);
        m_left = savedLeft;
        // The cursor ends below the band or the longest subreport, whichever reaches lower, so
        // subreports placed side by side are not overprinted by the next band.
        if (pageNumber() == pageAfter)
            m_y = std::max(m_y, bandBottom);
    }
    if (band.child)
        printBand(*band.child);
}

std::optional<Paginator::Fragment> Paginator::layoutBand(Band& band)
{
    const Band* outerBand = m_band;
    const ReportObject* outerObject = m_object;
    m_band = &band;
    m_object = nullptr;
    // Layout can be entered while another band is current, as when a page break lays out headings,
    // so the outer band and object are put back on every exit.
    struct Restore
    {
        Paginator& p;
        const Band* band;
        const ReportObject* object;
        ~Restore() { p.m_band = band; p.m_object = object; }
    } restore{*this, outerBand, outerObject};
    m_report.fireEvent(band, kBeforePrint);
    // Tested after the event so that its handler can hide the band. Returning here also means a
    // hidden data band is not accumulated.
    if (!band.isVisible())
        return std::nullopt;
    if (band.isDataBand())
        accumulate(band);

    // Created after the band's OnBeforePrint, so geometry set there survives, while stretching and
    // changes from the later handlers are undone when layout ends.
    GeometryGuard guard(band);
    struct Laid
    {
        ReportObject* object;
        QList<QList<TextRun>> paragraphs;
        text::Layout layout;
        FontFace font;
        QColor fill;
        double designTop, designBottom;  // mm
        double height;                   // mm after stretching
        double shift = 0;                // mm
    };
    std::vector<Laid> laid;
    laid.reserve(band.objects.size());
    const double px = padX(), py = padY();

    for (const auto& object : band.objects) {
        m_object = object.get();
        m_report.fireEvent(*object, kBeforePrint);
        if (!object->isVisible())
            continue;
        // Position and size are read after the object's handler ran, so its changes count as the
        // design geometry for the steps below.
        Laid l{object.get(), {}, {}, {}, {}, object->top(), object->top() + object->height(), object->height()};
        if (object->kind() == ReportObject::Kind::Memo) {
            Memo& memo = static_cast<Memo&>(*object);
            Variant value;
            const QString text = memoText(memo, value);
            l.font = memo.font;
            l.fill = memo.fill;
            if (!memo.highlights.isEmpty()) {
                // Conditions can refer to the memo's own value only while this flag is set; it is
                // cleared on an exception too, so the value does not leak into other expressions.
                m_inMemo = true;
                m_memoValue = value;
                for (const Highlight& h : memo.highlights) {
                    bool on = false;
                    try {
                        on = calc(h.condition).toBool();
                    } catch (...) {
                        m_inMemo = false;
                        throw;
                    }
                    if (!on)
                        continue;
                    // Every condition that holds is applied in turn. A later colour or fill
                    // replaces an earlier one, while bold, italic and underline can only be added.
                    if (h.applyFont) {
                        l.font.color = h.fontColor;
                        l.font.bold = l.font.bold || h.bold;
                        l.font.italic = l.font.italic || h.italic;
                        l.font.underline = l.font.underline || h.underline;
                    }
                    if (h.applyFill)
                        l.fill = h.fill;
                }
                m_inMemo = false;
            }
            // Mapped before measuring, so the line breaks are computed with the font family that
            // is stored in the item.
            l.font.family = m_report.fontMap().map(l.font.family);
            l.paragraphs = text::styledParagraphs(text, memo.allowHtmlTags, l.font);
            // Padding on both sides is taken off, and a memo narrower than its padding is still
            // given a width of 1 dot.
            const double width = Units::fromMm(memo.width()) - 2 * px;
            l.layout = text::layout(l.paragraphs, l.font, std::max(width, 1.0), memo.hAlign, memo.wordWrap);
            // Stretching only grows a memo; short text leaves the design height.
            if (memo.stretch == Memo::Stretch::ActualHeight && !l.layout.lines.isEmpty())
                l.height = std::max(memo.height(), Units::toMm(l.layout.height + 2 * py));
        }
        laid.push_back(std::move(l));
    }

    m_object = nullptr;

    // Objects below a grown memo move down with it.
    std::vector<size_t> order(laid.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Going from top to bottom means the shift of everything above an object is final when it is
    // looked at. Comparisons use design positions, so moved objects do not change who lies below
    // whom.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return laid[a].designTop < laid[b].designTop; });
    for (size_t oi = 0; oi < order.size(); ++oi) {
        Laid& o = laid[order[oi]];
        const bool shifts = o.object->kind() != ReportObject::Kind::Memo
                            || static_cast<Memo*>(o.object)->shift == Memo::Shift::Always;
        if (!shifts)
            continue;
        for (size_t si = 0; si < oi; ++si) {
            const Laid& s = laid[order[si]];
            const double grown = s.height - (s.designBottom - s.designTop);
            if (grown <= 1e-6 && s.shift <= 1e-6)
                continue;
            const bool below = s.designBottom <= o.designTop + 1e-6;
            const bool overlap = s.object->left() < o.object->left() + o.object->width() - 1e-6
                                 && o.object->left() < s.object->left() + s.object->width() - 1e-6;
            // Takes the largest push, and passes it on. A memo at 0 that grows from 5 to 12 mm
            // pushes the object at 5 down by 7; one at 10 under that object also gets 7 + 0 = 7.
            // Objects that do not overlap horizontally stay where they are.
            if (below && overlap)
                o.shift = std::max(o.shift, s.shift + std::max(0.0, grown));
        }
    }

    double bandHeight = band.height();
    if (band.stretch) {
        for (const Laid& l : laid)
            bandHeight = std::max(bandHeight, l.designTop + l.shift + l.height);
    }
    for (Laid& l : laid) {
        // Done after the band height is known, so such a memo fills the band without enlarging it:
        // in a 20 mm band, a memo starting at 4 gets 16.
        if (l.object->kind() == ReportObject::Kind::Memo
            && static_cast<Memo*>(l.object)->stretch == Memo::Stretch::MaxHeight)
            l.height = std::max(l.height, bandHeight - (l.designTop + l.shift));
        l.object->setTop(l.designTop + l.shift);
        l.object->setHeight(l.height);
    }
    // The results go back to the band and its objects so that the OnAfterCalcHeight handler can
    // see and change them. From here on geometry is read from the objects, but the text is not
    // wrapped again.
    band.setHeight(bandHeight);
    m_report.fireEvent(band, kAfterCalcHeight);

    Fragment f;
    f.band = band.name();
    f.height = Units::fromMm(band.height());
    f.allowSplit = band.allowSplit;
    f.row = band.isDataBand();
    f.footer = band.type() == BandType::GroupFooter || band.type() == BandType::Footer;
    if (band.frame.any()) {
        // The frame is a text item without text, added first so that it lies under the objects.
        // Item positions are relative to the band's top.
        RenderedItem box;
        box.kind = RenderedItem::Kind::Text;
        box.band = box.name = band.name();
        box.rect = QRectF(0, 0, Units::fromMm(m_design->bandWidthMm()), f.height);
        box.frame = band.frame;
        f.items.push_back(std::move(box));
    }
    for (Laid& l : laid) {
        ReportObject& o = *l.object;
        const QRectF rect = Units::fromMm(o.rectMm());
        switch (o.kind()) {
        case ReportObject::Kind::Memo: {
            const Memo& memo = static_cast<const Memo&>(o);
            RenderedItem item;
            item.kind = RenderedItem::Kind::Text;
            item.band = band.name();
            item.name = memo.name();
            item.rect = rect;
            item.font = l.font;
            item.frame = memo.frame;
            item.fill = l.fill;
            item.hAlign = memo.hAlign;
            item.padX = px;
            item.paragraphs = std::move(l.paragraphs);
            double offset = py;
            // Alignment applies only when room is left: 100 dots with padding 5 and 40 of text
            // leave 50, so centred text starts at 30 and bottom-aligned text at 55. Text that is
            // too tall starts at the top padding.
            const double free = rect.height() - 2 * py - l.layout.height;
            if (memo.vAlign == VAlign::Center && free > 0)
                offset += free / 2;
            else if (memo.vAlign == VAlign::Bottom && free > 0)
                offset += free;
            item.lines = std::move(l.layout.lines);
            for (TextLine& line : item.lines)
                line.y += offset;
            const bool hasText = std::any_of(item.lines.begin(), item.lines.end(),
                                             [](const TextLine& line) { return !line.runs.isEmpty(); });
            // A memo with no text, frame or fill would paint nothing and adds no item.
            if (hasText || memo.frame.any() || memo.fill.isValid() || l.fill.isValid())
                f.items.push_back(std::move(item));
            break;
        }
        case ReportObject::Kind::Line: {
            const LineObject& lo = static_cast<const LineObject&>(o);
            RenderedItem item;
            item.kind = RenderedItem::Kind::Line;
            item.band = band.name();
            item.name = lo.name();
            // The rectangle is normalized for lines drawn with negative width or height, while the
            // line itself keeps its direction.
            item.rect = rect.normalized();
            item.line = QLineF(rect.topLeft(), rect.bottomRight());
            item.lineColor = lo.color;
            item.lineWidth = Units::fromMm(lo.widthMm);
            f.items.push_back(std::move(item));
            break;
        }
        case ReportObject::Kind::Picture: {
            const Picture& pic = static_cast<const Picture&>(o);
            // This leaves only the switch, so OnAfterPrint still fires for an empty picture.
            if (pic.image().isNull())
                break;
            RenderedItem item;
            item.kind = RenderedItem::Kind::Image;
            item.band = band.name();
            item.name = pic.name();
            item.rect = rect;
            item.image = pic.image();
            item.keepAspectRatio = pic.keepAspectRatio;
            item.center = pic.center;
            f.items.push_back(std::move(item));
            break;
        }
        case ReportObject::Kind::Subreport:
            // Only the position is noted; printBand runs the subreport once the band has been
            // placed.
            f.subreports.append(SubreportAt{static_cast<const SubreportObject&>(o).pageName, rect.left(), rect.top()});
            break;
        }
        // Objects get this event during layout, before their band is held or placed; the band's
        // own follows afterwards.
        m_report.fireEvent(o, kAfterPrint);
    }
    return f;
}

}  // namespace report

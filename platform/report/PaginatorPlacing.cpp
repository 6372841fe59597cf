// Placing laid-out bands on pages: held headings, splitting, the last-resort split.
#include "platform/report/Paginator.h"
#include "platform/report/PaginatorMeasures.h"

#include <algorithm>
#include <iterator>

namespace report {

using paginator::kEps;
using paginator::padY;

namespace {

// The first line of a cut that falls before line k: a paragraph keeps at least two lines on
// each side, else it moves whole.
int keptBreak(const QList<TextLine>& lines, int k)
{
    // A cut at either end of the text, or between two paragraphs, breaks no paragraph and stands
    // as it is.
    if (k <= 0 || k >= lines.size() || lines[k - 1].paragraph != lines[k].paragraph)
        return k;
    const int paragraph = lines[k].paragraph;
    int start = k, end = k;
    while (start > 0 && lines[start - 1].paragraph == paragraph)
        --start;
    while (end < lines.size() && lines[end].paragraph == paragraph)
        ++end;
    if (end - k < 2)
        k = end - 2;
    return k - start < 2 ? start : k;
}

}  // namespace

// The page in a mark counts from 1, while OutlineEntry::page counts from 0. The item is the index
// the next item put on the page will get, so a mark has to be taken before the put it describes.
Paginator::Mark Paginator::here() const
{
    return Mark{pageNumber(), m_pages.empty() ? 0 : m_pages.back().items.size(), m_y};
}

// Takes the fragment as it is, without checking that it fits, and needs an open page in m_pages.
// Items change here from band coordinates to page coordinates.
void Paginator::putFragment(Fragment&& fragment)
{
    m_lastPut = here();
    ++m_puts;
    // A footer may pull a row along only when it directly follows it, so every put forgets the
    // last row. placeFragment sets it again after putting a row.
    m_lastRow.reset();
    RenderedPage& page = m_pages.back();
    // The outline entry gets its position only now, because until the put the band may still move
    // to another page.
    if (m_outlineOpen) {
        m_outline.back().page = pageNumber() - 1;
        m_outline.back().y = m_y;
        m_outlineOpen = false;
    }
    for (RenderedItem& item : fragment.items) {
        item.rect.translate(m_left, m_y);
        item.line.translate(m_left, m_y);
        page.items.push_back(std::move(item));
    }
    fragment.items.clear();
    m_y += fragment.height;
}

// Decides on one page for the headings and the start of what follows. With m_bottom 1000, m_y 900
// and headings of 40, the room is 60: an unsplittable band of 80 sends the headings to a new page
// with it. A null next means nothing follows, and only the headings have to fit.
void Paginator::placeHeld(const Fragment* next)
{
    if (m_held.empty())
        return;
    double held = 0;
    for (const Held& h : m_held)
        held += h.fragment.height;
    bool fits = m_y + held <= m_bottom + kEps;
    if (fits && next) {
        // The headings stay on this page only when at least the start of what follows them does.
        const double room = m_bottom - m_y - held;
        // A band taller than the whole body is split by placeRest even without allowSplit, so here
        // it counts as one that splits.
        const bool splits = next->allowSplit || next->height > m_bottom - m_bodyStart + kEps;
        fits = next->height <= room + kEps || (splits && room > kEps && findCut(*next, room) > kEps);
    }
    // At the top of the body a new page would give no more room, so the headings stay.
    if (!fits && m_y > m_bodyStart + kEps)
        newPage();
    // placeFragment calls placeHeld again for each heading. The list must be empty by then, or the
    // headings would be placed over and over.
    std::vector<Held> pending = std::move(m_held);
    m_held.clear();
    const Mark start = here();
    const double left = m_left;
    for (Held& h : pending) {
        // Each heading goes at the left offset it was laid out with, which can differ from the
        // current one inside a subreport.
        m_left = h.left;
        placeFragment(std::move(h.fragment));
    }
    m_left = left;
    // Set last, because each placeFragment call in the loop resets it.
    m_heldMark = start;
}

void Paginator::placeFragment(Fragment fragment)
{
    if (fragment.height <= kEps && fragment.items.empty()) {
        m_y += std::max(0.0, fragment.height);
        return;  // nothing to show: held headings keep waiting
    }
    // With the body from 100 to 1000, a row starting at 940, m_y at 980 and a footer of 30, the
    // footer ends at 1010 and does not fit. Row and footer together take 70, so both go to the
    // next page. A row already at the top of the body stays, since moving it would gain nothing.
    if (fragment.footer && m_lastRow && m_held.empty() && m_y + fragment.height > m_bottom + kEps) {
        // A total that would begin the next page takes the last record (and its headings) along.
        const double available = m_bottom - m_y;
        const bool startsPage = !fragment.allowSplit || available <= kEps || findCut(fragment, available) <= kEps;
        const bool blockFits = m_y - m_lastRow->y + fragment.height <= m_bottom - m_bodyStart + kEps;
        if (startsPage && blockFits && m_lastRow->page == pageNumber() && m_lastRow->y > m_bodyStart + kEps)
            moveLastRowToNewPage();
    }
    const bool row = fragment.row;
    const int putsBefore = m_puts;
    m_heldMark.reset();
    placeHeld(&fragment);
    const std::optional<Mark> headings = m_heldMark;
    const int putsAfterHeld = m_puts;
    placeRest(std::move(fragment));
    // Exactly one put after the headings means the row is in one piece; a split row is not
    // remembered. The mark starts at the headings only if they were put just now and on the same
    // page as the row.
    if (row && m_puts == putsAfterHeld + 1) {
        const bool withHeadings = headings && headings->page == m_lastPut.page && m_puts > putsBefore + 1;
        m_lastRow = withHeadings ? *headings : m_lastPut;
    }
}

// Items are appended in the order they are put, so all from the mark's index on belong to the row
// and its headings. They leave the old page before newPage, and m_y goes back to where they began.
void Paginator::moveLastRowToNewPage()
{
    const Mark from = *m_lastRow;
    m_lastRow.reset();
    std::vector<RenderedItem>& items = m_pages.back().items;
    std::vector<RenderedItem> moved(std::make_move_iterator(items.begin() + std::ptrdiff_t(from.item)),
                                    std::make_move_iterator(items.end()));
    items.erase(items.begin() + std::ptrdiff_t(from.item), items.end());
    const double height = m_y - from.y;
    m_y = from.y;
    newPage();
    // The new page may start lower or higher than the block stood. From 940 to a body position of
    // 120 the shift is -820, and an item at 950 lands at 130.
    const double shift = m_y - from.y;
    for (RenderedItem& item : moved) {
        item.rect.translate(0, shift);
        item.line.translate(0, shift);
        m_pages.back().items.push_back(std::move(item));
    }
    // Outline entries that point into the moved block must follow it, or they would lead to the
    // page it left.
    for (OutlineEntry& entry : m_outline) {
        if (entry.page == from.page - 1 && entry.y >= from.y - kEps) {
            entry.page = pageNumber() - 1;
            entry.y += shift;
        }
    }
    m_y += height;
}

// Tries the current page, then a fresh one, and splits last. A fragment of 250 with no text or
// image in the way, on bodies of 100, comes out as 100, 100 and 50.
void Paginator::placeRest(Fragment fragment)
{
    if (m_y + fragment.height <= m_bottom + kEps) {
        putFragment(std::move(fragment));
        return;
    }
    if (!fragment.allowSplit) {
        if (m_y > m_bodyStart + kEps)
            newPage();
        if (m_y + fragment.height <= m_bottom + kEps) {
            putFragment(std::move(fragment));
            return;
        }
        // Taller than a whole page: it splits after all rather than lose what overflows.
    }
    const bool lastResort = !fragment.allowSplit;
    for (;;) {
        const double available = m_bottom - m_y;
        double cut = available > kEps ? findCut(fragment, available) : 0;
        // No usable cut here: a fresh page is tried first, and the rules for cutting are loosened
        // only when the fragment already stands at the top of the body. This also keeps the loop
        // from adding pages without end.
        if (cut <= kEps) {
            if (m_y > m_bodyStart + kEps) {
                newPage();
                if (m_y + fragment.height <= m_bottom + kEps)
                    break;
                continue;
            }
            if (available <= kEps)
                break;  // nothing fits below the page header: print it as it is
            cut = findCut(fragment, available, false);  // a page of one paragraph: any line may end it
            if (cut <= kEps)
                cut = available;  // a single line taller than the page: cut through it
        }
        auto [head, tail] = split(fragment, cut);
        putFragment(std::move(head));
        if (lastResort && tail.items.empty())
            return;  // only empty space overflows
        newPage();
        fragment = std::move(tail);
        if (m_y + fragment.height <= m_bottom + kEps)
            break;
    }
    putFragment(std::move(fragment));
}

// Starts at the available height and moves the cut up until it crosses no image and no line of
// text. Zero or nearly zero means nothing can stay above it. Drawn lines may be crossed anywhere.
double Paginator::findCut(const Fragment& fragment, double available, bool keepLines)
{
    double cut = std::min(available, fragment.height);
    // Moving the cut up for one item can make it cross another already checked, so the items are
    // gone through again until nothing changes. Each change lowers the cut by more than kEps, so
    // this ends.
    for (bool changed = true; changed && cut > kEps;) {
        changed = false;
        for (const RenderedItem& item : fragment.items) {
            const double top = item.rect.top(), bottom = item.rect.bottom();
            if (!(top < cut - kEps && bottom > cut + kEps))
                continue;
            double candidate = cut;
            if (item.kind == RenderedItem::Kind::Text) {
                const QList<TextLine>& lines = item.lines;
                int k = 0;
                while (k < lines.size() && top + lines[k].y + lines[k].height <= cut + kEps)
                    ++k;
                // When all lines fit, only the empty bottom of the box crosses the cut and it may
                // stay. Otherwise, for a box at 100 with one paragraph of 20-high lines at 4, 24,
                // 44 and 64, a cut at 170 fits three lines, keptBreak leaves two, and the cut
                // moves to 144.
                if (k < lines.size()) {
                    if (keepLines)
                        k = keptBreak(lines, k);
                    candidate = k == 0 || lines[k].y <= lines.first().y + kEps ? top : top + lines[k].y;
                }
            } else if (item.kind == RenderedItem::Kind::Image) {
                candidate = top;
            }
            if (candidate < cut - kEps) {
                cut = candidate;
                changed = true;
            }
        }
    }
    return cut;
}

std::pair<Paginator::Fragment, Paginator::Fragment> Paginator::split(const Fragment& fragment, double cut)
{
    Fragment head, tail;
    head.band = tail.band = fragment.band;
    head.allowSplit = tail.allowSplit = fragment.allowSplit;
    head.height = cut;
    tail.height = std::max(0.0, fragment.height - cut);
    for (const RenderedItem& item : fragment.items) {
        // A horizontal line lying exactly on the cut goes to the tail.
        if (item.rect.bottom() <= cut + kEps && (item.kind != RenderedItem::Kind::Line || item.rect.top() < cut)) {
            head.items.push_back(item);
            continue;
        }
        if (item.rect.top() >= cut - kEps) {
            RenderedItem moved = item;
            moved.rect.translate(0, -cut);
            moved.line.translate(0, -cut);
            tail.items.push_back(std::move(moved));
            continue;
        }
        RenderedItem upper = item, lower = item;
        upper.rect.setBottom(cut);
        lower.rect.setTop(cut);
        lower.rect.translate(0, -cut);
        if (item.kind == RenderedItem::Kind::Line) {
            const QLineF l = item.line;
            // A line from y 80 to 120 cut at 90 gives t = 0.25, and both halves meet at that
            // point.
            const double t = (cut - l.y1()) / (l.y2() - l.y1());
            const QPointF mid = l.pointAt(t);
            upper.line = QLineF(l.p1(), mid);
            lower.line = QLineF(mid, l.p2()).translated(0, -cut);
        } else if (item.kind == RenderedItem::Kind::Text) {
            // The box is left open at the cut, so the two halves read as one frame continued.
            upper.frame.bottom = false;
            lower.frame.top = false;
            upper.lines.clear();
            lower.lines.clear();
            const double firstY = item.lines.isEmpty() ? padY() : item.lines.first().y;
            double shift = -1;
            for (const TextLine& line : item.lines) {
                if (item.rect.top() + line.y + line.height <= cut + kEps) {
                    upper.lines.append(line);
                } else {
                    // The first line carried over takes the height the text had at the top of the
                    // box, and the rest keep their distances: with firstY 4, lines at 44 and 64
                    // move to 4 and 24.
                    if (shift < 0)
                        shift = line.y - firstY;
                    TextLine moved = line;
                    moved.y -= shift;
                    lower.lines.append(moved);
                }
            }
            // Restarting the text below a top padding can need more than the rest of the box:
            // lines at 4 and 24, each 20 high, with a padding of 4 need 48 where 44 may be left.
            lower.rect.setHeight(std::max(lower.rect.height(),
                                          lower.lines.isEmpty() ? 0.0 : lower.lines.last().y + lower.lines.last().height + padY()));
        }
        head.items.push_back(std::move(upper));
        tail.items.push_back(std::move(lower));
    }
    return {std::move(head), std::move(tail)};
}

}  // namespace report

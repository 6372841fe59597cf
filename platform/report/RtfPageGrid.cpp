/*
 * Fits a page's boxes into the rows and cells of a single table. A first pass clips each box to
 * the page width, trims slight side overlaps and sets aside the boxes that cannot be cells; a
 * second groups the rest into bands and cuts each band at its boxes' tops and bottoms. Box numbers
 * in the result index the caller's input, whose order matters: a box accepted earlier keeps its
 * place against a later one.
 */
#include "platform/report/RtfPageGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace report {

namespace {

constexpr double kEps = 1.0;    // dots: edges closer than this are one edge
constexpr double kHair = 14.0;  // dots (half a millimetre): an overlap a cell gives way to

// Boxes must share more than a dot both across and down: 0-100 and 99-200 side by side only touch.
bool overlap(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() - kEps && b.left() < a.right() - kEps && a.top() < b.bottom() - kEps
           && b.top() < a.bottom() - kEps;
}

// Sorted edges with those closer than kEps folded into the first.
std::vector<double> edges(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (double v : values)
        if (out.empty() || v - out.back() >= kEps)
            out.push_back(v);
    return out;
}

int indexOf(const std::vector<double>& edges, double v)
{
    const auto it = std::lower_bound(edges.begin(), edges.end(), v - kEps);
    return int(it - edges.begin());
}

}  // namespace

PageGrid PageGrid::arrange(const std::vector<QRectF>& input, double pageWidth)
{
    PageGrid grid;
    std::vector<QRectF> boxes(input.size());
    std::vector<int> cells;  // boxes that become cells, in page order
    for (size_t i = 0; i < input.size(); ++i) {
        QRectF r = input[i];
        r.setLeft(std::clamp(r.left(), 0.0, pageWidth));
        r.setRight(std::clamp(r.right(), 0.0, pageWidth));
        // Boxes side by side that overlap by a hair share the edge: the later one gives way.
        for (int c : cells) {
            const QRectF& o = boxes[size_t(c)];
            const double across = std::min(o.right(), r.right()) - std::max(o.left(), r.left());
            const bool beside = o.top() < r.bottom() - kEps && r.top() < o.bottom() - kEps;
            // With a cell at 0-100, a box at 90-300 overlaps by 10 and becomes 100-300. Boxes of
            // 56 dots or less are not trimmed.
            if (beside && across > 0 && across <= kHair && r.width() > 4 * kHair) {
                if (o.left() < r.left())
                    r.setLeft(o.right());
                else
                    r.setRight(o.left());
            }
        }
        boxes[i] = r;
        const bool flat = r.width() < kEps || r.height() < kEps || r.top() < 0;
        const bool clash = std::any_of(cells.begin(), cells.end(), [&](int c) { return overlap(boxes[size_t(c)], r); });
        if (flat || clash)
            grid.loose.push_back(int(i));
        else
            cells.push_back(int(i));
    }

    // Bands of boxes whose heights overlap: each band gets the columns of its own boxes.
    std::sort(cells.begin(), cells.end(), [&](int a, int b) { return boxes[size_t(a)].top() < boxes[size_t(b)].top(); });
    double at = 0;
    size_t next = 0;
    while (next < cells.size()) {
        // A band runs on while the next top lies above its lowest bottom: 0-100 and 50-150 are one
        // band, a box from 150 starts another.
        std::vector<int> band{cells[next]};
        double bottom = boxes[size_t(cells[next])].bottom();
        for (++next; next < cells.size() && boxes[size_t(cells[next])].top() < bottom - kEps; ++next) {
            band.push_back(cells[next]);
            bottom = std::max(bottom, boxes[size_t(cells[next])].bottom());
        }
        const double top = boxes[size_t(band.front())].top();
        if (top - at >= kEps)
            grid.rows.push_back(Row{at, top, {Cell{-1, pageWidth}}});

        std::vector<double> ys{top, bottom}, xs;
        for (int b : band) {
            ys.push_back(boxes[size_t(b)].top());
            ys.push_back(boxes[size_t(b)].bottom());
            xs.push_back(boxes[size_t(b)].left());
            xs.push_back(boxes[size_t(b)].right());
        }
        ys = edges(ys);
        xs = edges(xs);
        for (size_t r = 0; r + 1 < ys.size(); ++r) {
            Row row{ys[r], ys[r + 1], {}};
            // The boxes crossing this row, left to right.
            std::vector<int> across;
            for (int b : band)
                if (boxes[size_t(b)].top() < row.bottom - kEps && boxes[size_t(b)].bottom() > row.top + kEps)
                    across.push_back(b);
            std::sort(across.begin(), across.end(), [&](int a, int b) { return boxes[size_t(a)].left() < boxes[size_t(b)].left(); });
            double x = 0;
            for (int b : across) {
                const QRectF& box = boxes[size_t(b)];
                const double left = xs[size_t(indexOf(xs, box.left()))];
                const double right = xs[size_t(indexOf(xs, box.right()))];
                // A cell stores only its right edge, so without an empty cell here the next one
                // would stretch over the gap.
                if (left - x >= kEps)
                    row.cells.push_back(Cell{-1, left});
                // With ys 0, 40, 100, a box at 0-100 has first 0 and last 1: its cell opens the
                // merge in row 0 and closes it in row 1.
                const int first = indexOf(ys, box.top()), last = indexOf(ys, box.bottom()) - 1;
                const int here = int(r);
                row.cells.push_back(Cell{b, right, here == first && last > first, here > first, here == last});
                x = right;
            }
            if (pageWidth - x >= kEps)
                row.cells.push_back(Cell{-1, pageWidth});
            grid.rows.push_back(std::move(row));
        }
        at = bottom;
    }
    return grid;
}

}  // namespace report

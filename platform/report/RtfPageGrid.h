#pragma once

#include <QRectF>

#include <vector>

namespace report {

// A page's boxes arranged as the rows of one table, from the page's top down: every distinct top
// and bottom starts a row, boxes beside one another are cells of it, a box over several rows is
// a cell merged down them, and the room between boxes are empty cells and rows. Boxes that
// overlap another cannot be cells: they are left loose. A box over its neighbour by a hair
// gives way, its cell a hair narrower than the box.
struct PageGrid
{
    struct Cell
    {
        int box = -1;           // index into the boxes, -1 for an empty cell
        double right = 0;       // dots from the page's left edge
        bool firstOfMerge = false;
        bool merged = false;    // continues the cell above
        bool lastOfMerge = true;
    };
    struct Row
    {
        double top = 0, bottom = 0;
        std::vector<Cell> cells;
    };

    std::vector<Row> rows;
    std::vector<int> loose;

    static PageGrid arrange(const std::vector<QRectF>& boxes, double pageWidth);  // dots
};

}  // namespace report

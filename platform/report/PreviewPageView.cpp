/*
 * Finds text in prepared pages and shows one page on screen with the matches marked. findText
 * returns positions in a line's plain text, and matchRect turns each into a rectangle in dots by
 * measuring the runs again. The caller hands those rectangles to the widget, which paints the page
 * and then the marks over it under one common scale. Page coordinates thus stay in dots until
 * painting.
 */
#include "platform/report/PreviewPageView.h"

#include "platform/report/PagePainter.h"
#include "platform/report/TextLayout.h"
#include "platform/report/Units.h"

#include <QFontMetricsF>
#include <QPainter>

namespace report {

namespace {

// Where each run starts in the line's plain text (the same joining as TextLine::plainText).
QList<int> runStarts(const TextLine& line)
{
    // For "ab" ending at 10 and "cd" starting at 15, the plain text is "ab cd" and the starts are
    // 0 and 3. The rule for adding the space must stay equal to the one in TextLine::plainText, or
    // the marks would drift.
    QList<int> starts;
    QString out;
    double end = -1;
    for (const TextRun& run : line.runs) {
        if (end >= 0 && run.x > end + 0.01 && !out.endsWith(u' '))
            out += u' ';
        starts.append(int(out.size()));
        out += run.text;
        end = run.x + run.width;
    }
    return starts;
}

// The x (dots, from the text area's left) of a position of the line's plain text.
double xAt(const RenderedItem& item, const TextLine& line, const QList<int>& starts, int pos)
{
    // Going backwards, the first run that starts at or before pos is the one that holds it. A
    // position on an added space gives the right edge of the run before it.
    for (int r = int(line.runs.size()) - 1; r >= 0; --r) {
        if (pos < starts[r])
            continue;
        const TextRun& run = line.runs[r];
        const int k = std::min<int>(pos - starts[r], int(run.text.size()));
        const QFontMetricsF fm(text::makeFont(item.font, run.bold, false));
        return run.x + fm.horizontalAdvance(run.text.left(k));
    }
    return line.runs.isEmpty() ? 0 : line.runs.first().x;
}

}  // namespace

// Searches line by line, so a phrase broken over two lines isn't found. The search resumes after
// each match, so matches don't overlap: "aa" in "aaaa" gives 0 and 2.
QList<TextMatch> findText(const std::vector<RenderedPage>& pages, const QString& text)
{
    QList<TextMatch> found;
    // An empty text would match at every place and never move the inner loop forward.
    if (text.isEmpty())
        return found;
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto& items = pages[p].items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].kind != RenderedItem::Kind::Text)
                continue;
            for (int l = 0; l < items[i].lines.size(); ++l) {
                const QString plain = items[i].lines[l].plainText();
                for (int at = plain.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
                     at = plain.indexOf(text, at + int(text.size()), Qt::CaseInsensitive))
                    found.append(TextMatch{int(p), int(i), l, at, int(text.size())});
            }
        }
    }
    return found;
}

// The match must come from this same page, since its item and line are used as indexes unchecked.
// A match of no width still gets one dot, so it can be seen.
QRectF matchRect(const RenderedPage& page, const TextMatch& match)
{
    const RenderedItem& item = page.items[size_t(match.item)];
    const TextLine& line = item.lines[match.line];
    const QList<int> starts = runStarts(line);
    const double left = xAt(item, line, starts, match.start);
    const double right = xAt(item, line, starts, match.start + match.length);
    const double x0 = item.rect.left() + item.padX;
    return QRectF(x0 + left, item.rect.top() + line.y, std::max(1.0, right - left), line.height);
}

PreviewPageView::PreviewPageView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageView"));
}

// At zoom 2 on a 96 dpi screen, one inch of paper takes 192 pixels.
double PreviewPageView::scale() const
{
    return m_zoom * logicalDpiX() / Units::kDotsPerInch;
}

// Keeps the pointer, not a copy, so the page must live as long as it is shown. Null gives an empty
// sheet of A4 size. The marks aren't touched: the caller replaces them with setMatches.
void PreviewPageView::show(const RenderedPage* page, double zoom)
{
    m_page = page;
    m_zoom = zoom;
    const QSizeF size = page ? page->size : QSizeF(Units::fromMm(210), Units::fromMm(297));
    const double s = scale();
    // int() drops the fraction, and the extra pixel makes up for it so the page's edge isn't cut
    // off.
    setFixedSize(int(size.width() * s) + 1, int(size.height() * s) + 1);
    update();
}

void PreviewPageView::setMatches(const QList<QRectF>& rects, int current)
{
    m_matches = rects;
    m_current = current;
    update();
}

void PreviewPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_page)
        return;
    // From here on the painter works in dots, so the page and the marks need no conversion. The
    // marks are half transparent and painted last, which keeps the text under them readable.
    painter.scale(scale(), scale());
    paintPage(*m_page, painter);
    for (int i = 0; i < m_matches.size(); ++i) {
        const QColor colour = i == m_current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 110);
        painter.fillRect(m_matches[i], colour);
    }
}

}  // namespace report

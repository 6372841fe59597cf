#pragma once

#include "platform/report/RenderedPage.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace report {

// A place where a searched text was found: the page, the text item and line, and the span of
// the line's plain text.
struct TextMatch
{
    int page = 0;  // 0-based
    int item = 0;
    int line = 0;
    int start = 0;
    int length = 0;
};

// Every occurrence of text in the pages, without regard to case, in reading order.
QList<TextMatch> findText(const std::vector<RenderedPage>& pages, const QString& text);
// The rectangle (dots, page coordinates) that a match covers.
QRectF matchRect(const RenderedPage& page, const TextMatch& match);

// Paints one prepared page at a zoom, with the matches of a search highlighted.
class PreviewPageView : public QWidget
{
public:
    explicit PreviewPageView(QWidget* parent);

    void show(const RenderedPage* page, double zoom);
    void setMatches(const QList<QRectF>& rects, int current);  // dots; current is an index or -1
    double scale() const;  // widget pixels per dot
    const QList<QRectF>& matches() const { return m_matches; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const RenderedPage* m_page = nullptr;
    double m_zoom = 1.0;
    QList<QRectF> m_matches;
    int m_current = -1;
};

}  // namespace report

#pragma once

#include "platform/report/ReportObjects.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace report {

// A run of text with one style, placed on a line (x relative to the text area).
struct TextRun
{
    QString text;
    bool bold = false;
    bool underline = false;
    double x = 0;
    double width = 0;
};

// One laid-out line of a memo (y and baseline relative to the memo's top, in dots).
struct TextLine
{
    double y = 0;
    double height = 0;
    double ascent = 0;
    int paragraph = 0;  // of the memo's text, counted from 0 (pagination keeps paragraphs' lines together)
    QList<TextRun> runs;
    QString plainText() const;
};

// A placed item of a prepared page; all geometry in dots (Units) from the page's top-left.
struct RenderedItem
{
    enum class Kind { Text, Line, Image };
    Kind kind = Kind::Text;
    QString band;
    QString name;
    QRectF rect;

    // Text
    FontFace font;
    FrameStyle frame;
    QColor fill;
    HAlign hAlign = HAlign::Left;
    QList<QList<TextRun>> paragraphs;  // styled text without layout (exports that flow text)
    QList<TextLine> lines;             // laid out inside rect
    double padX = 0;

    // Line
    QLineF line;
    QColor lineColor = Qt::black;
    double lineWidth = 0;

    // Image
    QImage image;
    bool keepAspectRatio = true;
    bool center = true;

    QString plainText() const;  // the laid-out lines joined by '\n'
};

// An entry of the prepared report's outline: where a record of an outlined band begins.
struct OutlineEntry
{
    QString text;
    int page = 0;    // 0-based
    double y = 0;    // dots from the page top
};

struct RenderedPage
{
    int number = 0;        // 1-based
    QSizeF size;           // dots
    bool landscape = false;
    std::vector<RenderedItem> items;
};

// One line per text item: "<page> <band> <y mm> <text, lines joined by '|'>".
QString dumpPages(const std::vector<RenderedPage>& pages);

}  // namespace report

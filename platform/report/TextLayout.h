#pragma once

#include "platform/report/RenderedPage.h"

#include <QFont>

namespace report {

// Styled text and its layout in dots. Fonts get pixel sizes in dots so that measuring and
// painting agree on every device.
namespace text {

QFont makeFont(const FontFace& fontFace, bool bold, bool underline);

// Splits memo text into paragraphs of runs; with html, <b>, </b>, <u> and </u> switch styles
// and every other text (other tags included) prints as written.
QList<QList<TextRun>> styledParagraphs(const QString& text, bool html, const FontFace& font);

// A value put into a memo that reads tags: its '<' prints as written and never opens a tag.
QString literalMarkup(const QString& value);

struct Layout
{
    QList<TextLine> lines;
    double height = 0;
};

Layout layout(const QList<QList<TextRun>>& paragraphs, const FontFace& font, double width,
              HAlign align, bool wordWrap);

}  // namespace text
}  // namespace report

/*
 * Turns laid-out lines, items and pages back into plain text, from the runs of a line up to a
 * listing of whole pages.
 */
#include "platform/report/RenderedPage.h"

#include "platform/report/Units.h"

namespace report {

// Runs more than 0.01 dots apart get a space between them, unless the text already ends in one.
// runStarts in the preview counts on this same rule.
QString TextLine::plainText() const
{
    QString out;
    double end = -1;
    for (const TextRun& run : runs) {
        if (end >= 0 && run.x > end + 0.01 && !out.endsWith(u' '))
            out += u' ';
        out += run.text;
        end = run.x + run.width;
    }
    return out;
}

QString RenderedItem::plainText() const
{
    QStringList parts;
    for (const TextLine& line : lines)
        parts.append(line.plainText());
    return parts.join(u'\n');
}

QString dumpPages(const std::vector<RenderedPage>& pages)
{
    QString out;
    for (const RenderedPage& page : pages) {
        for (const RenderedItem& item : page.items) {
            if (item.kind != RenderedItem::Kind::Text)
                continue;
            QString text = item.plainText();
            // Items with only blank text are left out, so the listing shows just what can be read
            // on the page.
            if (text.trimmed().isEmpty())
                continue;
            text.replace(u'\n', u'|');
            out += QStringLiteral("%1 %2 %3 %4\n")
                       .arg(page.number)
                       .arg(item.band)
                       .arg(Units::toMm(item.rect.top()), 0, 'f', 1)
                       .arg(text);
        }
    }
    return out;
}

}  // namespace report

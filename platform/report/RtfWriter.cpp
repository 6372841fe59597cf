/*
 * Turns the rendered pages of a report into one RTF document, as bytes or as a file. Items keep
 * their place on the page: text becomes small positioned frames, while pictures, lines and memo
 * borders become shapes hung on one anchor paragraph per page. The pages are walked first, and
 * that walk fills the font and colour tables; only then is the header put in front of the finished
 * body. Page positions all go through the same rounding to twips, so text, borders and pictures
 * stay aligned.
 */
#include "platform/report/ReportExport.h"

#include "platform/Exception.h"
#include "platform/report/TextLayout.h"
#include "platform/report/Units.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QSaveFile>

#include <cmath>

namespace report {

namespace {

int twips(double dots)
{
    return int(std::lround(Units::toTwips(dots)));
}

QByteArray escaped(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            // The space ends the control word and is swallowed by the reader; without it a
            // following letter would be taken as part of the word.
            out += "\\tab ";
        } else if (u >= 32 && u < 128) {
            out += char(u);
        } else if (u >= 128) {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
    return out;
}

// Keeps only a reference to the pages, which must outlive it. One object serves one document,
// because the tables and the shape counter grow during build() and are not reset.
class RtfBuilder
{
public:
    explicit RtfBuilder(const std::vector<RenderedPage>& pages) : m_pages(pages) {}

    QByteArray build()
    {
        QByteArray body;
        for (size_t i = 0; i < m_pages.size(); ++i) {
            // Shapes are gathered apart from the text because they belong inside the anchor
            // paragraph, which follows the text frames of the page.
            QByteArray drawings;
            for (const RenderedItem& item : m_pages[i].items) {
                switch (item.kind) {
                case RenderedItem::Kind::Text:
                    body += textFrame(item);
                    drawings += frameLines(item);
                    break;
                case RenderedItem::Kind::Image: drawings += imageFrame(item); break;
                case RenderedItem::Kind::Line: drawings += line(item); break;
                }
            }
            // The anchor paragraph of the page's frames; it carries the lines and the page break.
            body += "\\pard\\plain\\fs2 " + drawings + (i + 1 < m_pages.size() ? "\\page" : "") + "\\par\n";
        }
        // The body has to be complete by here, since font() and color() add their entries while
        // the items are written. There must be at least one page; the first one sets paper size
        // and orientation for the whole document.
        const RenderedPage& first = m_pages.front();
        QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
        for (int f = 0; f < m_fonts.size(); ++f)
            doc += "{\\f" + QByteArray::number(f) + "\\fswiss\\fcharset0 " + escaped(m_fonts[f]) + ";}";
        // The header makes font 0 the default, so the table needs that entry even when no text was
        // written.
        if (m_fonts.isEmpty())
            doc += "{\\f0\\fswiss\\fcharset0 Liberation Sans;}";
        doc += "}\n{\\colortbl;";
        for (const QColor& c : m_colors)
            doc += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
                   + QByteArray::number(c.blue()) + ';';
        doc += "}\n";
        doc += "\\paperw" + QByteArray::number(twips(first.size.width())) + "\\paperh"
               + QByteArray::number(twips(first.size.height())) + "\\margl0\\margr0\\margt0\\margb0"
               + (first.landscape ? "\\landscape" : "") + "\n";
        return doc + body + "}\n";
    }

private:
    // Looks the family up and appends it at first use. Entries must keep their order, since text
    // already written refers to them by number.
    int font(const QString& family)
    {
        int i = m_fonts.indexOf(family);
        if (i < 0) {
            m_fonts.append(family);
            i = int(m_fonts.size()) - 1;
        }
        return i;
    }

    int color(const QColor& c)
    {
        // Converted first, so that the same colour given in another colour model can share an
        // entry.
        const QColor rgb = c.toRgb();
        int i = m_colors.indexOf(rgb);
        if (i < 0) {
            m_colors.append(rgb);
            i = int(m_colors.size()) - 1;
        }
        return i + 1;  // index 0 is the automatic colour
    }

    // Places a frame relative to the page, not to margins or text. The minus after \absh asks for
    // an exact height; a zero would mean automatic size, hence the minimum of one twip.
    QByteArray position(const QRectF& r)
    {
        return "\\pvpg\\phpg\\posx" + QByteArray::number(twips(r.left())) + "\\posy" + QByteArray::number(twips(r.top()))
               + "\\absw" + QByteArray::number(std::max(1, twips(r.width()))) + "\\absh-"
               + QByteArray::number(std::max(1, twips(r.height()))) + "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0";
    }

    // Each word in a frame of its own, where the page shows it: a word processor's metrics and
    // line breaking then cannot move text, and no frame needs a border or a second line.
    QByteArray textFrame(const RenderedItem& item)
    {
        QByteArray out;
        // Sizes go in half points: a size between two is scaled back to its own width.
        const double halfPoints = item.font.sizePt * 2;
        // For example, 9.75 pt is 19.5 half points: it is written as \fs20 and narrowed to 98
        // percent.
        const int fs = std::max(2, int(std::lround(halfPoints)));
        const int scale = int(std::lround(100.0 * halfPoints / fs));
        const QByteArray character = "\\f" + QByteArray::number(font(item.font.family)) + "\\fs" + QByteArray::number(fs)
                                     + (scale != 100 ? "\\charscalex" + QByteArray::number(scale) : QByteArray())
                                     + "\\cf" + QByteArray::number(color(item.font.color)) + (item.font.italic ? "\\i" : "");
        const QByteArray shading = item.fill.isValid()
                                       ? "\\cbpat" + QByteArray::number(color(item.fill)) + "\\shading10000"
                                       : QByteArray();
        const double left = item.rect.left() + item.padX;
        const double slack = Units::fromMm(0.4);  // room for a slightly wider rendering of the same word
        for (const TextLine& line : item.lines) {
            // Leaving the loop relies on the lines being ordered from top to bottom. In a memo 40
            // high, a line at 39.5 is dropped and one at 39 stays.
            if (line.y >= item.rect.height() - 0.5)
                break;  // clipped on the page
            // Takes off the same inset as the box below, so that the exact line spacing equals the
            // frame height; the two formulas must change together.
            const QByteArray height = QByteArray::number(std::max(1, twips(line.height - 2 * std::min(Units::fromMm(0.2), line.height / 8))));
            for (const TextRun& run : line.runs) {
                const QFontMetricsF fm(text::makeFont(item.font, run.bold, false));
                int at = 0;
                while (at < run.text.size()) {
                    // Spaces are not written, but they count in the position: in "ab  cd" the
                    // second word starts at 4 and is placed after the measured width of "ab  ".
                    while (at < run.text.size() && run.text.at(at) == u' ')
                        ++at;
                    int end = at;
                    while (end < run.text.size() && run.text.at(end) != u' ')
                        ++end;
                    if (end == at)
                        break;
                    const QString word = run.text.mid(at, end - at);
                    const double x = left + run.x + fm.horizontalAdvance(run.text.left(at));
                    const double width = fm.horizontalAdvance(word);
                    // Never over the memo's own border: a frame hides the lines behind it.
                    const double room = item.rect.right() - Units::fromMm(item.frame.widthMm) - x;
                    // Clear of the borders above and below as well.
                    const double inset = std::min(Units::fromMm(0.2), line.height / 8);
                    // The width aims at 2 percent plus the slack, is cut to the room left, and
                    // never falls below the word itself. With width 100 and slack 3 it wants 105;
                    // room 103 gives 103, room 90 gives 100 plus the 0.05 mm.
                    const QRectF box(x, item.rect.top() + line.y + inset,
                                     std::max(width + Units::fromMm(0.05), std::min(width * 1.02 + slack, room)),
                                     line.height - 2 * inset);
                    out += "{\\pard\\plain" + position(box) + "\\ql\\nowidctlpar\\sb0\\sa0\\sl-" + height
                           + "\\slmult0" + shading + character + (run.bold ? "\\b" : "") + (run.underline ? "\\ul" : "")
                           + ' ' + escaped(word) + "\\par}\n";
                    at = end;
                }
            }
        }
        return out;
    }

    // The sides of a memo's frame, drawn as lines where the page draws them.
    QByteArray frameLines(const RenderedItem& item)
    {
        const FrameStyle& f = item.frame;
        if (!f.any())
            return {};
        // A stand-alone item that carries just the three fields line() reads.
        RenderedItem side;
        side.lineColor = f.color;
        side.lineWidth = Units::fromMm(f.widthMm);
        const QRectF r = item.rect;
        QByteArray out;
        auto add = [&](QPointF a, QPointF b) {
            side.line = QLineF(a, b);
            out += line(side);
        };
        if (f.top) add(r.topLeft(), r.topRight());
        if (f.bottom) add(r.bottomLeft(), r.bottomRight());
        if (f.left) add(r.topLeft(), r.bottomLeft());
        if (f.right) add(r.topRight(), r.bottomRight());
        return out;
    }

    // A picture as a shape placed on the page, in its own box as the page paints it.
    QByteArray imageFrame(const RenderedItem& item)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        item.image.save(&buffer, "PNG");
        QRectF target = item.rect;
        // A 200 x 100 picture in a 100 x 100 box becomes 100 x 50 and, if centred, moves down by
        // 25; otherwise it stays at the top left corner.
        if (item.keepAspectRatio && !item.image.isNull()) {
            target.setSize(QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio));
            if (item.center)
                target.moveCenter(item.rect.center());
        }
        const QByteArray pict = "{\\pict\\pngblip\\picw" + QByteArray::number(item.image.width()) + "\\pich"
                                + QByteArray::number(item.image.height()) + "\\picwgoal" + QByteArray::number(twips(target.width()))
                                + "\\pichgoal" + QByteArray::number(twips(target.height())) + '\n' + png.toHex() + '}';
        // Pictures share z-order 0, while the lines count from 1 and so lie above them.
        return "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(twips(target.left())) + "\\shptop"
               + QByteArray::number(twips(target.top())) + "\\shpright" + QByteArray::number(twips(target.right()))
               + "\\shpbottom" + QByteArray::number(twips(target.bottom()))
               + "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0"
               + "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn pib}{\\sv " + pict + "}}}}";
    }

    // A line as a shape over the text frames, so that no frame hides it.
    QByteArray line(const RenderedItem& item)
    {
        const QLineF l = item.line;
        const QColor c = item.lineColor.toRgb();
        const int x1 = twips(l.x1()), y1 = twips(l.y1()), x2 = twips(l.x2()), y2 = twips(l.y2());
        // A line thinner than one unit, zero included, is written one unit wide. A width of 20
        // twips gives 12700.
        const qint64 emu = qint64(std::llround(Units::toTwips(std::max(item.lineWidth, 1.0)) * 635));
        // Red goes in the lowest byte: (255, 128, 0) gives 255 + 128 * 256 = 33023.
        const int bgr = c.red() | (c.green() << 8) | (c.blue() << 16);
        // The shape's box is sorted by minimum and maximum, which loses the direction of the line.
        // Flipping is needed when exactly one axis runs backwards: (10,0) to (0,10) is flipped,
        // (10,10) to (0,0) is the same diagonal as (0,0) to (10,10) and is not.
        return "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(std::min(x1, x2)) + "\\shptop"
               + QByteArray::number(std::min(y1, y2)) + "\\shpright" + QByteArray::number(std::max(x1, x2))
               + "\\shpbottom" + QByteArray::number(std::max(y1, y2))
               + "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz"
               + QByteArray::number(++m_shapes) + "{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn lineWidth}{\\sv "
               + QByteArray::number(emu) + "}}{\\sp{\\sn lineColor}{\\sv " + QByteArray::number(bgr) + "}}"
               + ((x2 < x1) != (y2 < y1) ? "{\\sp{\\sn fFlipH}{\\sv 1}}" : "") + "}}";
    }

    const std::vector<RenderedPage>& m_pages;
    int m_shapes = 0;
    QStringList m_fonts;
    QList<QColor> m_colors;
};

}  // namespace

QByteArray rtfDocument(const std::vector<RenderedPage>& pages)
{
    // build() reads the first page unconditionally, so an empty list has to stop here.
    if (pages.empty())
        throw Exception(QStringLiteral("No hay páginas preparadas para exportar"));
    return RtfBuilder(pages).build();
}

// The document is built before the file is opened, so an error while building touches nothing on
// disk. QSaveFile replaces the target only on commit(); after a failed or short write the previous
// file remains.
void exportRtf(const std::vector<RenderedPage>& pages, const QString& path)
{
    const QByteArray doc = rtfDocument(pages);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(doc) != doc.size() || !file.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo '%1': %2").arg(path, file.errorString()));
}

}  // namespace report

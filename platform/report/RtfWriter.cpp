#include "platform/report/ReportExport.h"

#include "platform/report/RtfPageGrid.h"
#include "platform/report/RtfShapes.h"
#include "platform/report/TextLayout.h"
#include "platform/report/Units.h"
#include "platform/values/Exception.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QSaveFile>

#include <cmath>
#include <utility>

namespace report {

namespace {

int twips(double dots)
{
    return int(std::lround(Units::toTwips(dots)));
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

// Text as RTF prints it: braces and backslashes escaped, other characters than ASCII as \uN,
// tabs as the blank the page shows and other control characters dropped. A blank after a blank
// is a fixed one: word processors widen a run of ordinary blanks.
void appendEscaped(QByteArray& out, QStringView text)
{
    bool blank = false;
    for (QChar c : text) {
        const char16_t u = c.unicode() == u'\t' ? u' ' : c.unicode();
        const bool wasBlank = std::exchange(blank, u == u' ');
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u' ' && wasBlank) {
            out += "\\~";
        } else if (u >= 32 && u < 128) {
            out += char(u);
        } else if (u >= 128) {
            out += "\\u" + number(int16_t(u)) + '?';
        }
    }
}

QByteArray escaped(QStringView text)
{
    QByteArray out;
    appendEscaped(out, text);
    return out;
}

QString withoutBlanks(QString text)
{
    text.remove(u' ');
    text.remove(u'\t');
    return text;
}

// The paragraphs an item shows. A memo split over two pages keeps its whole text on both
// parts: then each part's paragraphs are rebuilt from its own lines.
QList<QList<TextRun>> shownParagraphs(const RenderedItem& item)
{
    QString whole;
    for (const QList<TextRun>& para : item.paragraphs)
        for (const TextRun& run : para)
            whole += withoutBlanks(run.text);
    QString shown;
    for (const TextLine& line : item.lines)
        for (const TextRun& run : line.runs)
            shown += withoutBlanks(run.text);
    if (whole == shown)
        return item.paragraphs;

    QList<QList<TextRun>> out;
    int paragraph = -1;
    for (const TextLine& line : item.lines) {
        if (out.isEmpty() || line.paragraph != paragraph || line.runs.isEmpty() || out.last().isEmpty())
            out.append(QList<TextRun>());
        else
            out.last().last().text += u' ';
        paragraph = line.paragraph;
        double end = -1;
        for (const TextRun& run : line.runs) {
            out.last().append(run);
            // Justified words are runs of their own: the blank between them is their gap.
            if (end >= 0 && run.x > end + 0.01 && !out.last().last().text.startsWith(u' '))
                out.last().last().text.prepend(u' ');
            end = run.x + run.width;
        }
    }
    return out;
}

// twips: the height of the paragraph at a page's top that anchors its drawings
constexpr int kAnchorHeight = 20;

// A cell's side as its row draws it.
struct DrawnSide
{
    double left, right;  // dots
    QByteArray side;
};

class RtfBuilder
{
public:
    explicit RtfBuilder(const std::vector<RenderedPage>& pages) : m_pages(pages) {}

    QByteArray build()
    {
        QByteArray body;
        body.reserve(int(m_pages.size()) * 24 * 1024);
        for (size_t i = 0; i < m_pages.size(); ++i)
            page(body, m_pages[i], i > 0);
        const RenderedPage& first = m_pages.front();
        QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
        for (int f = 0; f < m_fonts.size(); ++f)
            doc += "{\\f" + number(f) + "\\fswiss\\fprq2\\fcharset0 " + escaped(m_fonts[f]) + ";}";
        if (m_fonts.isEmpty())
            doc += "{\\f0\\fswiss\\fprq2\\fcharset0 Liberation Sans;}";
        doc += "}\n{\\colortbl;";
        for (const QColor& c : m_colors)
            doc += "\\red" + number(c.red()) + "\\green" + number(c.green()) + "\\blue" + number(c.blue()) + ';';
        doc += "}\n\\viewkind1\\paperw" + number(twips(first.size.width())) + "\\paperh" + number(twips(first.size.height()))
               + "\\margl0\\margr0\\margt0\\margb0" + (first.landscape ? "\\landscape" : "") + "\n";
        return doc + body + "}\n";
    }

private:
    static bool showsText(const RenderedItem& item)
    {
        return std::any_of(item.lines.begin(), item.lines.end(), [](const TextLine& l) { return !l.runs.isEmpty(); });
    }

    int font(const QString& family)
    {
        int i = int(m_fonts.indexOf(family));
        if (i < 0) {
            m_fonts.append(family);
            i = int(m_fonts.size()) - 1;
        }
        return i;
    }

    int color(const QColor& c)
    {
        const QColor rgb = c.toRgb();
        int i = int(m_colors.indexOf(rgb));
        if (i < 0) {
            m_colors.append(rgb);
            i = int(m_colors.size()) - 1;
        }
        return i + 1;  // index 0 is the automatic colour
    }

    double lineSpacing(const FontFace& face)
    {
        const QString key = QStringLiteral("%1|%2|%3%4").arg(face.family).arg(face.sizePt).arg(face.italic).arg(face.bold);
        auto it = m_spacing.constFind(key);
        if (it == m_spacing.constEnd())
            it = m_spacing.insert(key, QFontMetricsF(text::makeFont(face, face.bold, false)).lineSpacing());
        return *it;
    }

    // A page: its drawings anchored in a paragraph at its top, then its memos as the cells of
    // one table from the top down. Memos that overlap others are frames of their own, or, when
    // they show nothing but their borders, boxes drawn with the lines.
    void page(QByteArray& out, const RenderedPage& page, bool breakBefore)
    {
        RtfShapes shapes;
        std::vector<const RenderedItem*> texts, empty;
        for (const RenderedItem& item : page.items) {
            switch (item.kind) {
            case RenderedItem::Kind::Text: (showsText(item) || item.fill.isValid() ? texts : empty).push_back(&item); break;
            case RenderedItem::Kind::Image: shapes.addImage(item, picture(item)); break;
            case RenderedItem::Kind::Line: shapes.addLine(item.line, item.lineColor, item.lineWidth); break;
            }
        }
        // Empty boxes come last: a box around others gives way to them.
        texts.insert(texts.end(), empty.begin(), empty.end());
        std::vector<QRectF> boxes;
        boxes.reserve(texts.size());
        for (const RenderedItem* item : texts)
            boxes.push_back(item->rect);
        const PageGrid grid = PageGrid::arrange(boxes, page.size.width());
        for (int i : grid.loose) {
            const RenderedItem& item = *texts[size_t(i)];
            if (!showsText(item) && !item.fill.isValid())
                shapes.addFrame(item.rect, item.frame);
            else
                textFrame(out, item);
        }
        int rowTop = kAnchorHeight;  // twips
        QByteArray rows;
        for (size_t r = 0; r < grid.rows.size(); ++r) {
            const int bottom = twips(grid.rows[r].bottom);
            if (bottom - rowTop < 1)
                continue;
            tableRow(rows, grid.rows[r], r + 1 < grid.rows.size() ? &grid.rows[r + 1] : nullptr, texts, bottom - rowTop, shapes);
            rowTop = bottom;
        }
        out += QByteArray("\\pard\\plain") + (breakBefore ? "\\pagebb" : "") + "\\sl-" + number(kAnchorHeight)
               + "\\fs2 " + shapes.rtf(m_shapeId) + "\\par\n" + rows;
    }

    QByteArray side(const FrameStyle& f)
    {
        return "\\brdrs\\brdrw" + number(std::clamp(twips(Units::fromMm(f.widthMm)), 1, 75))
               + (f.color.rgb() == qRgb(0, 0, 0) ? QByteArray() : "\\brdrcf" + number(color(f.color)));
    }

    // The top sides a row draws.
    std::vector<DrawnSide> tops(const PageGrid::Row& row, const std::vector<const RenderedItem*>& texts)
    {
        std::vector<DrawnSide> out;
        double left = 0;
        for (const PageGrid::Cell& cell : row.cells) {
            if (cell.box >= 0 && !cell.merged && texts[size_t(cell.box)]->frame.top)
                out.push_back({left, cell.right, side(texts[size_t(cell.box)]->frame)});
            left = cell.right;
        }
        return out;
    }

    // A row of the page's table. A side two cells of the row share is drawn by the cell on the
    // left, one a cell shares with the cell right below it by the cell below. Elsewhere a bottom
    // side is the cell's own only where the cells below stand inside it: a word processor drops
    // it under a cell that reaches past it, so there it is drawn as a line.
    void tableRow(QByteArray& out, const PageGrid::Row& row, const PageGrid::Row* below,
                  const std::vector<const RenderedItem*>& texts, int height, RtfShapes& shapes)
    {
        const std::vector<DrawnSide> topsBelow = below ? tops(*below, texts) : std::vector<DrawnSide>();
        double left = 0;
        out += "\\trowd\\trgaph0\\trrh-" + number(height);
        QByteArray rightSide;  // the right side the cell before drew
        for (const PageGrid::Cell& cell : row.cells) {
            if (cell.firstOfMerge)
                out += "\\clvmgf";
            else if (cell.merged)
                out += "\\clvmrg";
            QByteArray drawnRight;
            if (cell.box >= 0) {
                const RenderedItem& item = *texts[size_t(cell.box)];
                const FrameStyle& f = item.frame;
                if (f.any()) {
                    const QByteArray drawn = side(f);
                    if (f.top && !cell.merged) out += "\\clbrdrt" + drawn;
                    if (f.left && rightSide != drawn) out += "\\clbrdrl" + drawn;
                    const bool drawnBelow = std::any_of(topsBelow.begin(), topsBelow.end(), [&](const DrawnSide& d) {
                        return std::abs(d.left - left) < 1 && std::abs(d.right - cell.right) < 1 && d.side == drawn;
                    });
                    if (f.bottom && cell.lastOfMerge && !drawnBelow) {
                        if (!below || standsInside(*below, left, cell.right))
                            out += "\\clbrdrb" + drawn;
                        else
                            shapes.addLine(QLineF(item.rect.bottomLeft(), item.rect.bottomRight()), f.color, Units::fromMm(f.widthMm));
                    }
                    if (f.right) {
                        out += "\\clbrdrr" + drawn;
                        drawnRight = drawn;
                    }
                }
                if (item.fill.isValid())
                    out += "\\clcbpat" + number(color(item.fill));
            }
            rightSide = drawnRight;
            out += "\\cellx" + number(twips(cell.right));
            left = cell.right;
        }
        out += '\n';
        for (size_t c = 0; c < row.cells.size(); ++c) {
            const PageGrid::Cell& cell = row.cells[c];
            if (cell.box >= 0 && !cell.merged)
                paragraphs(out, *texts[size_t(cell.box)], "\\intbl", true, c > 0 ? row.cells[c - 1].right : 0.0, cell.right);
            else if (c > 0)
                out += "\\cell";  // an empty paragraph in the cell before's format
            else
                out += "\\pard\\intbl\\cell";
        }
        out += "\\row\n";
    }

    // True when no cell of the row reaches across left or right.
    static bool standsInside(const PageGrid::Row& row, double left, double right)
    {
        double x = 0;
        for (const PageGrid::Cell& cell : row.cells) {
            const bool crosses = (x < left - 1 && cell.right > left + 1) || (x < right - 1 && cell.right > right + 1);
            if (crosses)
                return false;
            x = cell.right;
        }
        return true;
    }

    // One frame per memo, where the page has it and as wide, holding the memo's paragraphs. The
    // frame's borders are the memo's, centred on its edges as the page draws them.
    void textFrame(QByteArray& out, const RenderedItem& item)
    {
        const FrameStyle& f = item.frame;
        const double half = f.any() ? Units::fromMm(f.widthMm) / 2 : 0.0;
        QRectF box = item.rect.adjusted(f.left ? -half : 0, f.top ? -half : 0, f.right ? half : 0, f.bottom ? half : 0);
        // Frames of the same place and size are one frame to a word processor: keep them apart.
        if (box == m_lastBox)
            box.translate(0, Units::kDotsPerInch / 1440.0);
        m_lastBox = box;

        QByteArray frame = "\\pvpg\\phpg\\posx" + number(twips(box.left())) + "\\posy" + number(twips(box.top())) + "\\absw"
                           + number(std::max(1, twips(box.width()))) + "\\absh-" + number(std::max(1, twips(box.height())))
                           + "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0";
        if (f.any()) {
            const QByteArray side = "\\brdrs\\brdrw" + number(std::clamp(twips(2 * half), 1, 75)) + "\\brsp0\\brdrcf"
                                    + number(color(f.color));
            if (f.top) frame += "\\brdrt" + side;
            if (f.left) frame += "\\brdrl" + side;
            if (f.bottom) frame += "\\brdrb" + side;
            if (f.right) frame += "\\brdrr" + side;
        }
        if (item.fill.isValid())
            frame += "\\cbpat" + number(color(item.fill)) + "\\shading10000";
        paragraphs(out, item, frame, false, item.rect.left(), item.rect.right());
    }

    // A memo's paragraphs in its font, size, colour and alignment, in the width the page lays
    // them out in, so that the word processor breaks the lines itself and an edit reflows. A
    // border takes half its width from the room inside, as on the page.
    void paragraphs(QByteArray& out, const RenderedItem& item, const QByteArray& place, bool cell, double boxLeft,
                    double boxRight)
    {
        const FrameStyle& f = item.frame;
        const double inside = f.any() ? Units::fromMm(f.widthMm) / 2 : 0.0;
        // The text where the page has it, in a cell that may have given way by a hair.
        const int left = std::max(0, twips(item.padX - (f.left ? inside : 0) - (boxLeft - item.rect.left())));
        const int right = std::max(0, twips(item.padX - (f.right ? inside : 0) - (item.rect.right() - boxRight)));
        const double spacing = item.lines.isEmpty() ? lineSpacing(item.font) : item.lines.first().height;
        const double firstTop = item.lines.isEmpty() ? 0.0 : item.lines.first().y - (f.top ? inside : 0);
        static const char* const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};

        // Sizes go in half points: a size between two is scaled back to its own width.
        const double halfPoints = item.font.sizePt * 2;
        const int fs = std::max(2, int(std::lround(halfPoints)));
        const int scale = int(std::lround(100.0 * halfPoints / fs));
        // The document's first font and black are the defaults.
        const int face = font(item.font.family);
        const bool black = item.font.color.rgb() == qRgb(0, 0, 0);
        // The page measures text without kerning.
        const QByteArray character = (face > 0 ? "\\f" + number(face) : QByteArray()) + "\\kerning0\\fs" + number(fs)
                                     + (scale != 100 ? "\\charscalex" + number(scale) : QByteArray())
                                     + (black ? QByteArray() : "\\cf" + number(color(item.font.color)))
                                     + (item.font.italic ? "\\i" : "");
        const QByteArray paragraph = place + kAlign[int(item.hAlign)] + "\\sl-" + number(std::max(1, twips(spacing)))
                                     + "\\li" + number(left) + "\\ri" + number(right);

        const QList<QList<TextRun>> shown = item.lines.isEmpty() ? QList<QList<TextRun>>{{}} : shownParagraphs(item);
        for (int p = 0; p < shown.size(); ++p) {
            out += "\\pard\\plain" + paragraph;
            if (p == 0 && twips(firstTop) > 0)
                out += "\\sb" + number(twips(firstTop));
            out += character + ' ';
            runs(out, shown[p]);
            out += (cell && p + 1 == shown.size()) ? "\\cell" : "\\par\n";
        }
    }

    // A paragraph's runs, without the blanks at its ends that the page does not print.
    static void runs(QByteArray& out, const QList<TextRun>& para)
    {
        int firstRun = 0, lastRun = int(para.size()) - 1;
        while (firstRun <= lastRun && para[firstRun].text.trimmed().isEmpty())
            ++firstRun;
        while (lastRun >= firstRun && para[lastRun].text.trimmed().isEmpty())
            --lastRun;
        for (int r = firstRun; r <= lastRun; ++r) {
            const TextRun& run = para[r];
            QString t = run.text;
            if (r == firstRun)
                while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
                    t.remove(0, 1);
            if (r == lastRun)
                while (!t.isEmpty() && (t.back() == u' ' || t.back() == u'\t'))
                    t.chop(1);
            const bool styled = run.bold || run.underline;
            if (styled)
                out += QByteArray("{") + (run.bold ? "\\b" : "") + (run.underline ? "\\ul" : "") + ' ';
            appendEscaped(out, t);
            if (styled)
                out += '}';
        }
    }

    // A picture's PNG, encoded once for all the pages that show the same image.
    const QByteArray& picture(const RenderedItem& item)
    {
        auto it = m_pictures.constFind(item.image.cacheKey());
        if (it == m_pictures.constEnd()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            item.image.save(&buffer, "PNG", 0);  // the smallest file
            it = m_pictures.insert(item.image.cacheKey(), "\\bin" + number(png.size()) + ' ' + png);
        }
        return *it;
    }

    const std::vector<RenderedPage>& m_pages;
    int m_shapeId = 0;
    QRectF m_lastBox;
    QStringList m_fonts;
    QList<QColor> m_colors;
    QHash<QString, double> m_spacing;
    QHash<qint64, QByteArray> m_pictures;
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

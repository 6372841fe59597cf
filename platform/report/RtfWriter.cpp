#include "platform/report/ReportExport.h"

#include "platform/Exception.h"
#include "platform/report/Units.h"

#include <QBuffer>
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
            out += "\\tab ";
        } else if (u >= 32 && u < 128) {
            out += char(u);
        } else if (u >= 128) {
            out += "\\u" + QByteArray::number(int(int16_t(u))) + '?';
        }
    }
    return out;
}

class RtfBuilder
{
public:
    explicit RtfBuilder(const std::vector<RenderedPage>& pages) : m_pages(pages) {}

    QByteArray build()
    {
        QByteArray body;
        for (size_t i = 0; i < m_pages.size(); ++i) {
            QByteArray drawings;
            for (const RenderedItem& item : m_pages[i].items) {
                switch (item.kind) {
                case RenderedItem::Kind::Text: body += textFrame(item); break;
                case RenderedItem::Kind::Image: body += imageFrame(item); break;
                case RenderedItem::Kind::Line: drawings += line(item); break;
                }
            }
            // The anchor paragraph of the page's frames; it carries the lines and the page break.
            body += "\\pard\\plain\\fs2 " + drawings + (i + 1 < m_pages.size() ? "\\page" : "") + "\\par\n";
        }
        const RenderedPage& first = m_pages.front();
        QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
        for (int f = 0; f < m_fonts.size(); ++f)
            doc += "{\\f" + QByteArray::number(f) + "\\fswiss\\fcharset0 " + escaped(m_fonts[f]) + ";}";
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
        const QColor rgb = c.toRgb();
        int i = m_colors.indexOf(rgb);
        if (i < 0) {
            m_colors.append(rgb);
            i = int(m_colors.size()) - 1;
        }
        return i + 1;  // index 0 is the automatic colour
    }

    QByteArray position(const QRectF& r)
    {
        return "\\pvpg\\phpg\\posx" + QByteArray::number(twips(r.left())) + "\\posy" + QByteArray::number(twips(r.top()))
               + "\\absw" + QByteArray::number(std::max(1, twips(r.width()))) + "\\absh-"
               + QByteArray::number(std::max(1, twips(r.height()))) + "\\dxfrtext0";
    }

    QByteArray textFrame(const RenderedItem& item)
    {
        QByteArray out = "{\\pard\\plain" + position(item.rect);
        switch (item.hAlign) {
        case HAlign::Left: out += "\\ql"; break;
        case HAlign::Center: out += "\\qc"; break;
        case HAlign::Right: out += "\\qr"; break;
        case HAlign::Justify: out += "\\qj"; break;
        }
        const FrameSpec& f = item.frame;
        const QByteArray border = "\\brdrs\\brdrw" + QByteArray::number(std::max(1, twips(Units::fromMm(f.widthMm))))
                                  + "\\brdrcf" + QByteArray::number(f.any() ? color(f.color) : 0);
        if (f.top) out += "\\brdrt" + border;
        if (f.bottom) out += "\\brdrb" + border;
        if (f.left) out += "\\brdrl" + border;
        if (f.right) out += "\\brdrr" + border;
        if (item.fill.isValid())
            out += "\\cbpat" + QByteArray::number(color(item.fill)) + "\\shading10000";
        out += "\\f" + QByteArray::number(font(item.font.family)) + "\\fs"
               + QByteArray::number(std::max(2, int(std::lround(item.font.sizePt * 2)))) + "\\cf"
               + QByteArray::number(color(item.font.color)) + (item.font.italic ? "\\i" : "") + ' ';
        for (int p = 0; p < item.paragraphs.size(); ++p) {
            if (p > 0)
                out += "\\line ";
            for (const TextRun& run : item.paragraphs[p]) {
                out += '{';
                if (run.bold) out += "\\b";
                if (run.underline) out += "\\ul";
                out += ' ' + escaped(run.text) + '}';
            }
        }
        return out + "\\par}\n";
    }

    QByteArray imageFrame(const RenderedItem& item)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        item.image.save(&buffer, "PNG");
        QSizeF size = item.rect.size();
        if (item.keepAspectRatio && !item.image.isNull())
            size = QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
        return "{\\pard\\plain" + position(item.rect) + (item.center ? "\\qc" : "\\ql")
               + "{\\*\\shppict{\\pict\\pngblip\\picw" + QByteArray::number(item.image.width()) + "\\pich"
               + QByteArray::number(item.image.height()) + "\\picwgoal" + QByteArray::number(twips(size.width()))
               + "\\pichgoal" + QByteArray::number(twips(size.height())) + '\n' + png.toHex() + "}}\\par}\n";
    }

    QByteArray line(const RenderedItem& item)
    {
        const QLineF l = item.line;
        const QColor c = item.lineColor.toRgb();
        const int x = twips(std::min(l.x1(), l.x2())), y = twips(std::min(l.y1(), l.y2()));
        const int w = twips(std::abs(l.dx())), h = twips(std::abs(l.dy()));
        return "{\\*\\do\\dobxpage\\dobypage\\dodhgt0\\dpline\\dpptx" + QByteArray::number(twips(l.x1()) - x)
               + "\\dppty" + QByteArray::number(twips(l.y1()) - y) + "\\dpptx" + QByteArray::number(twips(l.x2()) - x)
               + "\\dppty" + QByteArray::number(twips(l.y2()) - y) + "\\dpx" + QByteArray::number(x) + "\\dpy"
               + QByteArray::number(y) + "\\dpxsize" + QByteArray::number(w) + "\\dpysize" + QByteArray::number(h)
               + "\\dplinew" + QByteArray::number(std::max(1, twips(item.lineWidth))) + "\\dplinecor"
               + QByteArray::number(c.red()) + "\\dplinecog" + QByteArray::number(c.green()) + "\\dplinecob"
               + QByteArray::number(c.blue()) + "\\dplinesolid}";
    }

    const std::vector<RenderedPage>& m_pages;
    QStringList m_fonts;
    QList<QColor> m_colors;
};

}  // namespace

QByteArray rtfDocument(const std::vector<RenderedPage>& pages)
{
    if (pages.empty())
        throw Exception(QStringLiteral("No hay páginas preparadas para exportar"));
    return RtfBuilder(pages).build();
}

void exportRtf(const std::vector<RenderedPage>& pages, const QString& path)
{
    const QByteArray doc = rtfDocument(pages);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(doc) != doc.size() || !file.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo '%1': %2").arg(path, file.errorString()));
}

}  // namespace report

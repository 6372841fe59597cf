/*
 * Serialises a TWorkbook into the bytes of an xlsx package, building the XML as text. WriteXlsx
 * renders the sheets in order through sheetXml, which hands cell formats to a StyleTable and texts
 * to SharedStrings and writes the indexes they return. Both tables grow during that pass, so their
 * own XML is taken only after the last sheet. Part names, relationship ids and style positions are
 * literals spread over several functions and must agree with one another. Text from the workbook
 * is escaped by appendEscaped, whose _xHHHH_ form the reader's unescape undoes.
 */
#include "platform/spreadsheet/SheetInternal.h"

#include "platform/word/OoxmlPackage.h"

#include <QHash>

#include <cmath>
#include <map>

// The workbook written as an Office Open XML package: workbook, styles, shared strings, one
// part per sheet, and the comments of a sheet with the drawing that shows them.
namespace spreadsheet {

namespace {

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const QByteArray kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

// Text for XML: markup characters as entities, characters XML cannot hold as _xHHHH_, and a
// literal "_xHHHH_" protected so that it reads back as written.
void appendEscaped(QByteArray& out, const QString& text, bool attribute)
{
    // First pass looks for a character that might need treatment; without one the whole text is
    // converted at once. The underscore counts because it may open a literal "_xHHHH_", and values
    // from 0xD800 up because they take in surrogates and the two noncharacters handled below.
    bool plain = true;
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || u == u'&' || u == u'<' || u == u'>' || u == u'"' || u == u'_' || u >= 0xD800) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += text.toUtf8();
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        switch (ch) {
        case u'&': out += "&amp;"; continue;
        case u'<': out += "&lt;"; continue;
        case u'>': out += "&gt;"; continue;
        case u'"':
            // A quote only has to be an entity inside an attribute value; in element text it may
            // stand as it is.
            out += attribute ? "&quot;" : "\"";
            continue;
        default:
            break;
        }
        // Tab, line feed and carriage return are allowed in XML and pass through. Other control
        // characters are not, even as entities: U+0001 is written as "_x0001_".
        if ((ch < 0x20 && ch != u'\t' && ch != u'\n' && ch != u'\r') || ch == 0xFFFE || ch == 0xFFFF) {
            out += "_x" + QByteArray::number(int(ch), 16).toUpper().rightJustified(4, '0') + "_";
            continue;
        }
        // Only the opening underscore is replaced, and the loop goes on with the "x". The text
        // "_x0041_" is thus written as "_x005F_x0041_"; unprotected, it would be read back as "A".
        if (ch == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool hex = true;
            for (int k = 2; k < 6; ++k)
                hex = hex && (text[i + k].isDigit() || QStringLiteral("abcdefABCDEF").contains(text[i + k]));
            if (hex) {
                out += "_x005F_";
                continue;
            }
        }
        // Both halves of a surrogate pair must be converted together, because a single half has no
        // UTF-8 form. The extra increment skips the second half.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size()) {
            out += QStringView(text).mid(i, 2).toUtf8();
            ++i;
            continue;
        }
        out += QStringView(text).mid(i, 1).toUtf8();
    }
}

// Defaults to attribute rules; callers that write element text pass false.
QByteArray esc(const QString& text, bool attribute = true)
{
    QByteArray out;
    appendEscaped(out, text, attribute);
    return out;
}

// 17 significant digits are enough for any double to read back as the same value.
QByteArray num(double d)
{
    return QByteArray::number(d, 'g', 17);
}

// The incoming colour has red in the low byte, the file wants alpha, red, green, blue with full
// alpha in front: 0x332211 becomes "FF112233". Padding to two digits keeps small components from
// shifting the others.
QByteArray rgb(uint32_t automationColor)
{
    const uint32_t r = automationColor & 0xFF, g = (automationColor >> 8) & 0xFF, b = (automationColor >> 16) & 0xFF;
    return QStringLiteral("FF%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

// A one-cell area is written as "B2" in relative form, but the absolute form keeps both corners:
// "$B$2:$B$2".
QByteArray areaRef(const TWorksheet::TArea& a, bool absolute = false)
{
    const QString d = absolute ? QStringLiteral("$") : QString();
    QString s = d + ColumnLetters(a.c1) + d + QString::number(a.r1);
    if (a.r1 != a.r2 || a.c1 != a.c2 || absolute)
        s += QLatin1Char(':') + d + ColumnLetters(a.c2) + d + QString::number(a.r2);
    return s.toLatin1();
}

// The distinct fonts, fills, borders, number formats and cell formats of a workbook.
class StyleTable
{
public:
    // The default format takes index 0 up front. sheetXml relies on this when it leaves out the
    // "s" attribute for index 0, and the reader takes a missing "s" as 0.
    StyleTable()
    {
        m_xfs.push_back(TCellFormat());
        m_xfIndex[key(TCellFormat())] = 0;
    }

    // Returns the position of the format, adding it when new. Positions go straight into the sheet
    // XML, so entries must never be removed or reordered once handed out.
    int Index(const TCellFormat& f)
    {
        // Few distinct formats: compared directly before building a key.
        if (m_xfs.size() <= 32) {
            for (size_t i = 0; i < m_xfs.size(); ++i)
                if (m_xfs[i] == f)
                    return int(i);
        }
        // The map is filled from the first format on, even while the direct comparison still does
        // the work, so it is complete when the table grows past 32 entries.
        const QByteArray k = key(f);
        const auto it = m_xfIndex.constFind(k);
        if (it != m_xfIndex.constEnd())
            return *it;
        m_xfs.push_back(f);
        const int i = int(m_xfs.size() - 1);
        m_xfIndex.insert(k, i);
        return i;
    }

    // Call it once all cells have been through Index; formats added later would have positions in
    // the sheets but no entry here. It first works out the number format, fill and border id of
    // each format, then writes the sections, since the counts and shared definitions come before
    // cellXfs.
    QByteArray Xml()
    {
        // Number formats of our own from 164.
        std::map<QString, int> customFormats;
        auto fmtId = [&](const TCellFormat& f) {
            // Without a format of its own, the cell takes the one its style implies: 43 for Comma,
            // 44 for Currency, 9 for Percent, otherwise 0 for General.
            if (f.NumberFormat.isEmpty())
                return f.Style == QLatin1String("Comma") ? 43 : f.Style == QLatin1String("Currency") ? 44 : f.Style == QLatin1String("Percent") ? 9 : 0;
            const int builtin = BuiltinNumberFormatId(f.NumberFormat);
            if (builtin >= 0)
                return builtin;
            // emplace leaves a known code with its old id, and the size grows only on a real
            // insertion, so ids run 164, 165, 166 without gaps. The size is read before the
            // insertion, which makes the first one 164.
            auto [it, added] = customFormats.emplace(f.NumberFormat, 164 + int(customFormats.size()));
            return it->second;
        };
        std::vector<int> fmtIds, fillIds, borderIds;
        QList<uint32_t> fills;
        // The border without any edges sits at position 0, so formats without borders get id 0 and
        // no applyBorder.
        QList<QByteArray> borders{border(TCellFormat())};
        for (const TCellFormat& f : m_xfs) {
            fmtIds.push_back(fmtId(f));
            int fill = 0;
            if (f.Fill) {
                qsizetype i = fills.indexOf(*f.Fill);
                if (i < 0)
                    fills.push_back(*f.Fill), i = fills.size() - 1;
                // Positions 0 and 1 belong to the two fixed patterns written below, "none" and
                // "gray125", which spreadsheet programs expect there. The first colour of our own
                // is therefore fill 2.
                fill = int(i) + 2;
            }
            fillIds.push_back(fill);
            // Borders are compared by their finished XML, so two formats whose edges are written
            // alike share one entry.
            const QByteArray b = border(f);
            qsizetype bi = borders.indexOf(b);
            if (bi < 0)
                borders.push_back(b), bi = borders.size() - 1;
            borderIds.push_back(int(bi));
        }

        QByteArray x = kHead + "<styleSheet xmlns=\"" + kMain + "\">";
        if (!customFormats.empty()) {
            x += "<numFmts count=\"" + QByteArray::number(qsizetype(customFormats.size())) + "\">";
            for (const auto& [code, id] : customFormats)
                x += "<numFmt numFmtId=\"" + QByteArray::number(id) + "\" formatCode=\"" + esc(code) + "\"/>";
            x += "</numFmts>";
        }
        // Exactly two fonts, plain at 0 and bold at 1. The fontId further down is simply the Bold
        // flag, so another font attribute would need a table like the ones for fills and borders.
        x += "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
             "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>";
        x += "<fills count=\"" + QByteArray::number(fills.size() + 2) + "\">"
             "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
        for (uint32_t c : fills)
            x += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + rgb(c) + "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
        x += "</fills>";
        x += "<borders count=\"" + QByteArray::number(borders.size()) + "\">";
        for (const QByteArray& b : borders)
            x += b;
        x += "</borders>";
        // The order is Normal, Comma, Currency, Percent. The styleXf numbers 0 to 3 below and the
        // xfId values in cellStyles point to these positions, so the three places, and the literal
        // counts, change together.
        x += "<cellStyleXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
             "<xf numFmtId=\"43\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>"
             "<xf numFmtId=\"44\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/>"
             "<xf numFmtId=\"9\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyNumberFormat=\"1\"/></cellStyleXfs>";
        x += "<cellXfs count=\"" + QByteArray::number(qsizetype(m_xfs.size())) + "\">";
        // Written in the order of m_xfs, because the "s" of a cell is the position in this list.
        for (size_t i = 0; i < m_xfs.size(); ++i) {
            const TCellFormat& f = m_xfs[i];
            const int styleXf = f.Style == QLatin1String("Comma") ? 1 : f.Style == QLatin1String("Currency") ? 2 : f.Style == QLatin1String("Percent") ? 3 : 0;
            x += "<xf numFmtId=\"" + QByteArray::number(fmtIds[i]) + "\" fontId=\"" + (f.Bold ? "1" : "0") + "\" fillId=\""
                 + QByteArray::number(fillIds[i]) + "\" borderId=\"" + QByteArray::number(borderIds[i]) + "\" xfId=\""
                 + QByteArray::number(styleXf) + "\"";
            if (fmtIds[i] != 0)
                x += " applyNumberFormat=\"1\"";
            if (f.Bold)
                x += " applyFont=\"1\"";
            if (fillIds[i])
                x += " applyFill=\"1\"";
            if (borderIds[i])
                x += " applyBorder=\"1\"";
            // Alignment is a child element, so the <xf> has to stay open for it; without alignment
            // the tag closes itself.
            if (f.HAlign || f.VAlign || f.WrapText) {
                x += " applyAlignment=\"1\"><alignment";
                if (f.HAlign)
                    x += " horizontal=\"" + QByteArray(f.HAlign == xlCenter ? "center" : f.HAlign == xlLeft ? "left" : "right") + "\"";
                if (f.VAlign)
                    x += " vertical=\"" + QByteArray(f.VAlign == xlCenter ? "center" : f.VAlign == xlTop ? "top" : "bottom") + "\"";
                if (f.WrapText)
                    x += " wrapText=\"1\"";
                x += "/></xf>";
            } else {
                x += "/>";
            }
        }
        x += "</cellXfs>";
        x += "<cellStyles count=\"4\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
             "<cellStyle name=\"Comma\" xfId=\"1\" builtinId=\"3\"/><cellStyle name=\"Currency\" xfId=\"2\" builtinId=\"4\"/>"
             "<cellStyle name=\"Percent\" xfId=\"3\" builtinId=\"5\"/></cellStyles>";
        x += "</styleSheet>";
        return x;
    }

private:
    // Must include every field in which two formats can differ: once the map decides, formats with
    // equal keys share one index and the second would take on the look of the first. The
    // separators keep the style name and the number format from running together, and "-" tells no
    // fill from colour 0, which is black.
    static QByteArray key(const TCellFormat& f)
    {
        QByteArray k = f.Style.toUtf8() + '\x1f' + f.NumberFormat.toUtf8() + '\x1f';
        k += QByteArray::number(f.Bold) + QByteArray::number(f.WrapText) + ',' + QByteArray::number(f.HAlign) + ','
             + QByteArray::number(f.VAlign) + ',' + (f.Fill ? QByteArray::number(*f.Fill) : QByteArray("-"));
        for (const TCellFormat::Edge* e : {&f.Left, &f.Right, &f.Top, &f.BottomEdge})
            k += ',' + QByteArray::number(e->LineStyle) + '/' + QByteArray::number(e->Weight) + '/' + QByteArray::number(e->ColorIndex);
        return k;
    }

    // Edges come in the order the schema demands: left, right, top, bottom, diagonal. An edge
    // without a line is still written, as an empty element.
    static QByteArray border(const TCellFormat& f)
    {
        QByteArray b = "<border>";
        auto edge = [&](const char* name, const TCellFormat::Edge& e) {
            const QString style = e.LineStyle ? BorderStyleName(e.LineStyle, e.Weight) : QString();
            if (style.isEmpty()) {
                b += "<" + QByteArray(name) + "/>";
                return;
            }
            b += "<" + QByteArray(name) + " style=\"" + style.toLatin1() + "\">";
            // ColorIndex 1 to 56 goes to the indexed colours 8 to 63, the reverse of the shift in
            // the reader. Other values use 64, the automatic colour.
            b += e.ColorIndex >= 1 && e.ColorIndex <= 56 ? "<color indexed=\"" + QByteArray::number(e.ColorIndex + 7) + "\"/>"
                                                         : QByteArray("<color indexed=\"64\"/>");
            b += "</" + QByteArray(name) + ">";
        };
        edge("left", f.Left);
        edge("right", f.Right);
        edge("top", f.Top);
        edge("bottom", f.BottomEdge);
        b += "<diagonal/></border>";
        return b;
    }

    std::vector<TCellFormat> m_xfs;
    QHash<QByteArray, int> m_xfIndex;
};

// Stores each distinct text once, in order of first use. Adding "a", "b", "a" returns 0, 1, 0 and
// leaves two items with three uses; the header then says count="3" uniqueCount="2".
class SharedStrings
{
public:
    int Index(const QString& s)
    {
        ++m_uses;
        const auto it = m_index.constFind(s);
        if (it != m_index.constEnd())
            return *it;
        m_items.push_back(s);
        const int i = int(m_items.size() - 1);
        m_index.insert(s, i);
        return i;
    }
    QByteArray Xml() const
    {
        QByteArray x = kHead + "<sst xmlns=\"" + kMain + "\" count=\"" + QByteArray::number(m_uses) + "\" uniqueCount=\""
                       + QByteArray::number(m_items.size()) + "\">";
        for (const QString& s : m_items) {
            // Without xml:space, programs may drop blanks at the start or end of the text.
            x += "<si><t xml:space=\"preserve\">";
            appendEscaped(x, s, false);
            x += "</t></si>";
        }
        return x + "</sst>";
    }

private:
    QStringList m_items;
    QHash<QString, int> m_index;
    qint64 m_uses = 0;
};

// Writes one worksheet part and, on the way, registers its formats and texts in the two shared
// tables. The order of the elements is set by the schema (dimension, views, columns, data, filter,
// merges, margins, drawing), and a strict consumer rejects the part if they are swapped.
QByteArray sheetXml(TWorksheet& sheet, bool selected, StyleTable& styles, SharedStrings& strings, bool hasComments)
{
    QByteArray x = kHead + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">";
    x += "<dimension ref=\"" + sheet.UsedRange().Address().toLatin1() + "\"/>";
    x += "<sheetViews><sheetView workbookViewId=\"0\"";
    if (selected)
        x += " tabSelected=\"1\"";
    if (sheet.Zoom != 100)
        x += " zoomScale=\"" + QByteArray::number(sheet.Zoom) + "\"";
    x += ">";
    const QByteArray active = (ColumnLetters(sheet.ActiveColumn) + QString::number(sheet.ActiveRow)).toLatin1();
    // FreezeRow and FreezeColumn name the first row and column that scroll, so one less is the
    // number frozen; 0 and 1 both mean none. With both at 3, the split is 2 by 2, the scrolling
    // pane starts at C3 and the active pane is bottomRight.
    const int xs = std::max(0, sheet.FreezeColumn - 1), ys = std::max(0, sheet.FreezeRow - 1);
    if (xs || ys) {
        const QByteArray pane = xs && ys ? "bottomRight" : ys ? "bottomLeft" : "topRight";
        x += "<pane";
        if (xs)
            x += " xSplit=\"" + QByteArray::number(xs) + "\"";
        if (ys)
            x += " ySplit=\"" + QByteArray::number(ys) + "\"";
        x += " topLeftCell=\"" + (ColumnLetters(xs + 1) + QString::number(ys + 1)).toLatin1() + "\" activePane=\"" + pane
             + "\" state=\"frozen\"/>";
        // The selection has to name the active pane when the view is split; otherwise it would
        // apply to the top left one.
        x += "<selection pane=\"" + pane + "\" activeCell=\"" + active + "\" sqref=\"" + active + "\"/>";
    } else {
        x += "<selection activeCell=\"" + active + "\" sqref=\"" + active + "\"/>";
    }
    x += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!sheet.ColumnWidths().empty()) {
        x += "<cols>";
        for (const auto& [c, w] : sheet.ColumnWidths())
            x += "<col min=\"" + QByteArray::number(c) + "\" max=\"" + QByteArray::number(c) + "\" width=\"" + num(w)
                 + "\" customWidth=\"1\"/>";
        x += "</cols>";
    }
    x += "<sheetData>";
    // Row numbers start at 1, so 0 stands for no row opened yet. The map has to deliver its cells
    // row by row, left to right: a row that came back later would be opened twice.
    int row = 0;
    for (const auto& [key, cell] : sheet.CellMap()) {
        const int r = TWorksheet::KeyRow(key), c = TWorksheet::KeyColumn(key);
        if (r != row) {
            if (row)
                x += "</row>";
            row = r;
            x += "<row r=\"" + QByteArray::number(r) + "\">";
        }
        x += "<c r=\"" + ColumnLetters(c).toLatin1() + QByteArray::number(r) + "\"";
        const int s = styles.Index(cell.Format);
        // Index 0 is the default format and needs no attribute, which keeps plain cells short.
        if (s)
            x += " s=\"" + QByteArray::number(s) + "\"";
        if (!cell.Formula.isEmpty()) {
            bool isError = false;
            // Evaluated before the tag is closed, because the type of the result decides the "t"
            // attribute. The formula and its current result are both stored, so programs that do
            // not calculate still show a value.
            const Variant v = sheet.Evaluate(r, c, &isError);
            const bool number = !isError && !v.IsString() && v.BaseType() != varBoolean;
            // Infinity and NaN have no form in the file and become an error, written as #NUM!
            // below.
            if (number && !std::isfinite(v.toDouble()))
                isError = true;
            x += isError ? " t=\"e\"" : v.IsString() ? " t=\"str\"" : v.BaseType() == varBoolean ? " t=\"b\"" : "";
            // mid(1) drops the leading "=", which the file format leaves out.
            x += "><f>" + esc(cell.Formula.mid(1), false) + "</f><v>";
            // An error that comes with a text, such as an error code, is written with that text;
            // one without gets #NUM!. Text results go inline as t="str" and do not enter the
            // shared strings.
            if (isError && !v.IsString())
                x += "#NUM!";
            else if (v.IsString())
                appendEscaped(x, v.toString(), false);
            else if (v.BaseType() == varBoolean)
                x += v.toBool() ? "1" : "0";
            else
                x += num(v.toDouble());
            x += "</v></c>";
        } else if (cell.Value.IsEmpty()) {
            // A cell kept only for its format or comment is still written, or its style would be
            // lost.
            x += "/>";
        } else if (cell.Value.IsString()) {
            // The index is taken at this moment, and this also counts the use, so a text should be
            // looked up exactly once per cell written.
            x += " t=\"s\"><v>" + QByteArray::number(strings.Index(cell.Value.toString())) + "</v></c>";
        } else if (cell.Value.BaseType() == varBoolean) {
            x += QByteArray(" t=\"b\"><v>") + (cell.Value.toBool() ? "1" : "0") + "</v></c>";
        } else if (!std::isfinite(cell.Value.toDouble())) {
            x += " t=\"e\"><v>#NUM!</v></c>";  // the file format has no such numbers
        } else {
            x += "><v>" + num(cell.Value.toDouble()) + "</v></c>";
        }
    }
    if (row)
        x += "</row>";
    x += "</sheetData>";
    if (sheet.AutoFilterArea)
        x += "<autoFilter ref=\"" + areaRef(*sheet.AutoFilterArea) + "\"/>";
    if (!sheet.Merges().empty()) {
        x += "<mergeCells count=\"" + QByteArray::number(qsizetype(sheet.Merges().size())) + "\">";
        for (const TWorksheet::TArea& a : sheet.Merges())
            x += "<mergeCell ref=\"" + areaRef(a) + "\"/>";
        x += "</mergeCells>";
    }
    x += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
    if (hasComments)
        x += "<legacyDrawing r:id=\"rId2\"/>";
    return x + "</worksheet>";
}

// Takes the cells with a comment in map order, as vmlXml does. Each text is put in a run, which
// the reader's itemText joins back into plain text.
QByteArray commentsXml(const TWorksheet& sheet)
{
    QByteArray x = kHead + "<comments xmlns=\"" + kMain + "\"><authors><author>Zumbek</author></authors><commentList>";
    for (const auto& [key, cell] : sheet.CellMap()) {
        if (cell.Comment.isEmpty())
            continue;
        x += "<comment ref=\"" + ColumnLetters(TWorksheet::KeyColumn(key)).toLatin1() + QByteArray::number(TWorksheet::KeyRow(key))
             + "\" authorId=\"0\"><text><r><t xml:space=\"preserve\">" + esc(cell.Comment, false) + "</t></r></text></comment>";
    }
    return x + "</commentList></comments>";
}

// Each comment needs a shape of its own here, since the comments part holds only the text and the
// cell reference. The shapes are hidden notes of a fixed size, tied to their cell by the row and
// column in ClientData.
QByteArray vmlXml(const TWorksheet& sheet, int sheetNo)
{
    QByteArray x = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                   "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                   "<o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"" + QByteArray::number(sheetNo) + "\"/></o:shapelayout>"
                   "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">"
                   "<v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
    int n = 0;
    for (const auto& [key, cell] : sheet.CellMap()) {
        if (cell.Comment.isEmpty())
            continue;
        ++n;
        // Shape ids come from a block per sheet, the same one idmap names above: the first comment
        // of sheet 1 is 1025, that of sheet 2 is 2049.
        x += "<v:shape id=\"_x0000_s" + QByteArray::number(sheetNo * 1024 + n) + "\" type=\"#_x0000_t202\" "
             "style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;height:59.25pt;z-index:"
             + QByteArray::number(n) + ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
             "<v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
             "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
             "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:AutoFill>False</x:AutoFill>"
             "<x:Row>" + QByteArray::number(TWorksheet::KeyRow(key) - 1) + "</x:Row><x:Column>"
             + QByteArray::number(TWorksheet::KeyColumn(key) - 1) + "</x:Column></x:ClientData></v:shape>";
    }
    return x + "</xml>";
}

} // namespace

// Builds content types, workbook and relationships side by side, so that each sheet adds its entry
// to all of them under the same number. Formulas are evaluated on the way, through sheetXml.
QByteArray WriteXlsx(TWorkbook& workbook)
{
    word::OoxmlPackage pkg;
    StyleTable styles;
    SharedStrings strings;
    const int count = workbook.SheetCount();
    const TWorksheet* active = &workbook.ActiveSheet();

    QByteArray types = kHead + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                       "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    QByteArray book = kHead + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><bookViews><workbookView activeTab=\"";
    int activeIndex = 0;
    // The active sheet is found by address, and activeTab counts from 0 while Sheets counts from
    // 1.
    for (int i = 1; i <= count; ++i)
        if (&workbook.Sheets(i) == active)
            activeIndex = i - 1;
    book += QByteArray::number(activeIndex) + "\"/></bookViews><sheets>";
    QByteArray rels = kHead + "<Relationships xmlns=\"" + kPkgRel + "\">";
    QByteArray names;
    std::vector<std::pair<QString, QByteArray>> parts;
    for (int i = 1; i <= count; ++i) {
        TWorksheet& sheet = workbook.Sheets(i);
        const QByteArray n = QByteArray::number(i);
        bool hasComments = false;
        // Has to be known before the sheet is written, because its XML refers to the drawing only
        // when there is one.
        for (const auto& [key, cell] : sheet.CellMap())
            hasComments = hasComments || !cell.Comment.isEmpty();
        parts.push_back({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), sheetXml(sheet, &sheet == active, styles, strings, hasComments)});
        types += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        // Excel allows 31 characters in a sheet name. The filter name below cuts the name in the
        // same way, so that its reference still matches.
        book += "<sheet name=\"" + esc(sheet.Name().left(31)) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        // Excel keeps the range of an auto filter in this hidden name as well. It is local to a
        // sheet counted from 0 and needs an absolute range; apostrophes in the sheet name are
        // doubled, so Q1's gives 'Q1''s'!$A$1:$C$9.
        if (sheet.AutoFilterArea)
            names += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + QByteArray::number(i - 1) + "\" hidden=\"1\">'"
                     + esc(QString(sheet.Name().left(31)).replace(QLatin1Char('\''), QLatin1String("''")), false) + "'!"
                     + areaRef(*sheet.AutoFilterArea, true) + "</definedName>";
        if (hasComments) {
            types += "<Override PartName=\"/xl/comments" + n + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>";
            parts.push_back({QStringLiteral("xl/comments%1.xml").arg(i), commentsXml(sheet)});
            parts.push_back({QStringLiteral("xl/drawings/vmlDrawing%1.vml").arg(i), vmlXml(sheet, i)});
            // The ids are fixed: the sheet XML asks for the drawing as rId2. Targets are relative
            // to xl/worksheets, hence the "..".
            parts.push_back({QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(i),
                             kHead + "<Relationships xmlns=\"" + kPkgRel + "\"><Relationship Id=\"rId1\" Type=\"" + kRel
                                 + "/comments\" Target=\"../comments" + n + ".xml\"/><Relationship Id=\"rId2\" Type=\"" + kRel
                                 + "/vmlDrawing\" Target=\"../drawings/vmlDrawing" + n + ".vml\"/></Relationships>"});
        }
    }
    book += "</sheets>";
    // An empty definedNames element is not valid, so it is left out when there are no filters. It
    // must stand between sheets and calcPr.
    if (!names.isEmpty())
        book += "<definedNames>" + names + "</definedNames>";
    // fullCalcOnLoad asks the program that opens the file to compute all formulas again, so the
    // stored results only serve until then.
    book += "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>";
    // Sheets use rId1 up to their count, so the next two ids are free: with three sheets, styles
    // is rId4 and sharedStrings rId5.
    const QByteArray ns = QByteArray::number(count + 1), nss = QByteArray::number(count + 2);
    rels += "<Relationship Id=\"rId" + ns + "\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
    rels += "<Relationship Id=\"rId" + nss + "\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    rels += "</Relationships>";
    types += "</Types>";

    pkg.SetPart(QStringLiteral("[Content_Types].xml"), types);
    pkg.SetPart(QStringLiteral("_rels/.rels"),
                kHead + "<Relationships xmlns=\"" + kPkgRel + "\"><Relationship Id=\"rId1\" Type=\"" + kRel
                    + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    pkg.SetPart(QStringLiteral("xl/workbook.xml"), book);
    pkg.SetPart(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    for (const auto& [name, bytes] : parts)
        pkg.SetPart(name, bytes);
    // Only now are both tables complete, as the sheetXml calls above have registered their formats
    // and texts. Taken earlier, they would lack entries that cells already refer to.
    pkg.SetPart(QStringLiteral("xl/styles.xml"), styles.Xml());
    pkg.SetPart(QStringLiteral("xl/sharedStrings.xml"), strings.Xml());
    return pkg.ToBytes();
}

} // namespace spreadsheet

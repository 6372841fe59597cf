/*
 * Turns the bytes of an xlsx package into the sheets of a TWorkbook. ReadXlsx finds the workbook
 * part through the package relationships, then loads the shared strings and the cell formats,
 * because cells refer to both by position, and only then walks the sheets. readSheet fills a sheet
 * from its XML, and the comments are laid over the cells afterwards. XML comes in through parse,
 * which gives an empty document for an empty part, so optional pieces that are absent just yield
 * no nodes to loop over.
 */
#include "platform/spreadsheet/SheetInternal.h"

#include "platform/values/Exception.h"
#include "platform/word/OoxmlPackage.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <array>
#include <map>

// Reads a workbook package: sheets, shared strings, values and formulas, the cell formats
// this layer writes (styles, number formats, bold, fills, borders, alignment), column widths,
// merges, auto filter, zoom, frozen panes and comments.
namespace spreadsheet {

namespace {

// A null node is fine here: pugixml returns "" for it, so callers can chain child() calls without
// checking.
QString text(const pugi::xml_node& n)
{
    return QString::fromUtf8(n.text().get());
}

// A missing attribute reads as an empty string, the same as one that is present but empty.
QString attr(const pugi::xml_node& n, const char* name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// "_xHHHH_" back to its character.
QString unescape(QString s)
{
    // Cheap test that spares most texts the regular expression.
    if (!s.contains(QLatin1String("_x")))
        return s;
    // Matches do not overlap, which is what undoes a protected literal: in "_x005F_x0041_" the
    // first seven characters become "_", and the rest, "x0041_", no longer matches, so the result
    // is "_x0041_".
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    return out + s.mid(last);
}

// Text of a string item: its <t>, or the <t> of every run.
QString itemText(const pugi::xml_node& si)
{
    // A direct <t> wins and any runs are then ignored. Run formatting is dropped; only the text of
    // the runs is joined.
    if (pugi::xml_node t = si.child("t"))
        return unescape(text(t));
    QString s;
    for (pugi::xml_node r : si.children("r"))
        s += text(r.child("t"));
    return unescape(s);
}

// An empty part is not an error and leaves the document empty. Only bytes that fail to parse as
// XML throw, with the file name in the message.
pugi::xml_document parse(const word::OoxmlPackage& pkg, const QString& part, const QString& fileName)
{
    pugi::xml_document doc;
    const QByteArray bytes = pkg.Part(part);
    if (!bytes.isEmpty() && !doc.load_buffer(bytes.constData(), size_t(bytes.size())))
        throw EInOutError(QStringLiteral("El archivo %1 no es un libro válido").arg(fileName));
    return doc;
}

// The part a relationship points to, relative to the folder of its source.
QString target(const QString& folder, const QString& t)
{
    // A leading slash means the path counts from the package root, so the folder plays no part.
    if (t.startsWith(QLatin1Char('/')))
        return t.mid(1);
    // With folder "xl/worksheets" and target "../comments1.xml", the ".." drops "worksheets" and
    // the result is "xl/comments1.xml".
    QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : t.split(QLatin1Char('/'))) {
        if (p == QLatin1String(".."))
            parts.removeLast();
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

// Maps relationship id to resolved part name. The relationships of "xl/workbook.xml" are looked
// for in "xl/_rels/workbook.xml.rels"; an empty part name gives "_rels/.rels", the relationships
// of the package itself.
std::map<QString, QString> relationships(const word::OoxmlPackage& pkg, const QString& part, const QString& fileName)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : part.left(slash);
    const QString relsName = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/")
                             + part.mid(slash + 1) + QStringLiteral(".rels");
    std::map<QString, QString> out;
    const pugi::xml_document doc = parse(pkg, relsName, fileName);
    for (pugi::xml_node r : doc.child("Relationships").children("Relationship"))
        out[attr(r, "Id")] = target(folder, attr(r, "Target"));
    return out;
}

// Serves both horizontal and vertical values. Words not listed, "bottom" and "general" among them,
// give 0, which the writer treats as no alignment set.
int alignment(const QString& s)
{
    if (s == QLatin1String("center") || s == QLatin1String("centerContinuous"))
        return xlCenter;
    if (s == QLatin1String("left"))
        return xlLeft;
    if (s == QLatin1String("right"))
        return xlRight;
    if (s == QLatin1String("top"))
        return xlTop;
    return 0;
}

// Collects fonts, fills, borders and named styles into lookup tables first, then resolves the ids
// in cellXfs against them. The position in the returned vector is the number a cell carries in its
// "s" attribute, so no entry may be skipped or reordered.
std::vector<TCellFormat> readStyles(const pugi::xml_node& sheetStyles)
{
    std::map<int, QString> formats;
    for (pugi::xml_node f : sheetStyles.child("numFmts").children("numFmt"))
        formats[f.attribute("numFmtId").as_int()] = attr(f, "formatCode");
    std::vector<bool> bold;
    for (pugi::xml_node f : sheetStyles.child("fonts").children("font")) {
        // The bare element <b/> means bold; val="0" turns it off again.
        pugi::xml_node b = f.child("b");
        bold.push_back(b && QString::fromUtf8(b.attribute("val").value()) != QLatin1String("0"));
    }
    std::vector<std::optional<uint32_t>> fills;
    for (pugi::xml_node f : sheetStyles.child("fills").children("fill")) {
        pugi::xml_node p = f.child("patternFill");
        const QString argb = attr(p.child("fgColor"), "rgb");
        if (attr(p, "patternType") == QLatin1String("solid") && argb.size() >= 6) {
            const uint32_t v = argb.right(6).toUInt(nullptr, 16);
            // Swaps red and blue, since the file stores RRGGBB and the cell format keeps red in
            // the low byte: "FF112233" becomes 0x332211.
            fills.push_back(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
        } else {
            // Fills that are not solid still take a slot, because fillId counts them.
            fills.push_back(std::nullopt);
        }
    }
    std::vector<std::array<TCellFormat::Edge, 4>> borders;
    for (pugi::xml_node b : sheetStyles.child("borders").children("border")) {
        std::array<TCellFormat::Edge, 4> e{};
        // The order of the names fixes the meaning of indexes 0 to 3, which are unpacked into
        // Left, Right, Top and BottomEdge further down.
        const char* names[4] = {"left", "right", "top", "bottom"};
        for (int i = 0; i < 4; ++i) {
            pugi::xml_node n = b.child(names[i]);
            const QString style = attr(n, "style");
            if (style.isEmpty() || style == QLatin1String("none"))
                continue;
            BorderFromName(style, e[size_t(i)].LineStyle, e[size_t(i)].Weight);
            // Indexed colours 8 to 63 map to ColorIndex 1 to 56. Everything else, including the
            // default 64 used when the attribute is missing, becomes 0; the writer turns that back
            // into 64.
            const int indexed = n.child("color").attribute("indexed").as_int(64);
            e[size_t(i)].ColorIndex = indexed >= 8 && indexed <= 63 ? indexed - 7 : 0;
        }
        borders.push_back(e);
    }
    std::map<int, QString> styleOfXf;  // cellStyleXfs index -> style name
    for (pugi::xml_node s : sheetStyles.child("cellStyles").children("cellStyle")) {
        const int builtin = s.attribute("builtinId").as_int(-1);
        // The builtinId decides before the name, so these three styles are recognised whatever
        // they are called in the file.
        const QString name = builtin == 3 ? QStringLiteral("Comma") : builtin == 4 ? QStringLiteral("Currency")
                             : builtin == 5 ? QStringLiteral("Percent") : StyleName(attr(s, "name"));
        if (!name.isEmpty())
            styleOfXf[s.attribute("xfId").as_int()] = name;
    }
    std::vector<TCellFormat> out;
    for (pugi::xml_node xf : sheetStyles.child("cellXfs").children("xf")) {
        TCellFormat f;
        const auto st = styleOfXf.find(xf.attribute("xfId").as_int());
        if (st != styleOfXf.end())
            f.Style = st->second;
        const int id = xf.attribute("numFmtId").as_int();
        // A code defined in the file takes precedence over the built-in one with the same id.
        const QString code = formats.count(id) ? formats[id] : BuiltinNumberFormat(id);
        // A code equal to the one the style already implies is left out, so NumberFormat stays
        // empty and the style alone carries it. "General" is likewise kept as an empty string.
        if (!code.isNull() && code != StyleNumberFormat(f.Style))
            f.NumberFormat = code == QLatin1String("General") ? QString() : code;
        const size_t font = xf.attribute("fontId").as_uint();
        // Ids beyond the end of a table fall back to the defaults: not bold, no fill, no borders.
        f.Bold = font < bold.size() && bold[font];
        const size_t fill = xf.attribute("fillId").as_uint();
        if (fill < fills.size())
            f.Fill = fills[fill];
        const size_t border = xf.attribute("borderId").as_uint();
        if (border < borders.size()) {
            f.Left = borders[border][0];
            f.Right = borders[border][1];
            f.Top = borders[border][2];
            f.BottomEdge = borders[border][3];
        }
        if (pugi::xml_node a = xf.child("alignment")) {
            f.HAlign = alignment(attr(a, "horizontal"));
            f.VAlign = alignment(attr(a, "vertical"));
            f.WrapText = a.attribute("wrapText").as_bool();
        }
        out.push_back(f);
    }
    return out;
}

// Accepts "$A$1:$C$3" as well as a single cell such as "B2", which gives an area whose two corners
// coincide. On false the area may be half filled, so callers use it only on true.
bool parseArea(const QString& ref, TWorksheet::TArea& a)
{
    const QStringList p = QString(ref).remove(QLatin1Char('$')).split(QLatin1Char(':'));
    if (!ParseCellRef(p.first(), a.r1, a.c1))
        return false;
    a.r2 = a.r1, a.c2 = a.c1;
    return p.size() == 1 || ParseCellRef(p.last(), a.r2, a.c2);
}

// Expects strings and formats to be complete, since cells point into them by index. Bad references
// skip the item concerned rather than failing the whole sheet.
void readSheet(TWorksheet& sheet, const pugi::xml_node& ws, const QStringList& strings,
               const std::vector<TCellFormat>& formats)
{
    if (pugi::xml_node view = ws.child("sheetViews").child("sheetView")) {
        sheet.Zoom = view.attribute("zoomScale").as_int(100);
        pugi::xml_node pane = view.child("pane");
        if (attr(pane, "state") == QLatin1String("frozen")) {
            // The split counts the frozen columns, while FreezeColumn is the first one that
            // scrolls: xSplit="2" gives 3. A missing split gives 1, meaning nothing is frozen in
            // that direction.
            sheet.FreezeColumn = pane.attribute("xSplit").as_int() + 1;
            sheet.FreezeRow = pane.attribute("ySplit").as_int() + 1;
        }
        int r = 0, c = 0;
        if (ParseCellRef(attr(view.child("selection"), "activeCell"), r, c))
            sheet.ActiveRow = r, sheet.ActiveColumn = c;
    }
    for (pugi::xml_node col : ws.child("cols").children("col")) {
        if (!col.attribute("width"))
            continue;
        // One entry may span many columns, up to the sheet limit of 16384, and is spread out:
        // min="2" max="4" stores the width under 2, 3 and 4. A missing min or max reads as 0 and
        // stores nothing.
        const int max = std::min(col.attribute("max").as_int(), 16384);
        for (int c = col.attribute("min").as_int(); c >= 1 && c <= max; ++c)
            sheet.ColumnWidths()[c] = col.attribute("width").as_double();
    }
    int rowNo = 0;
    for (pugi::xml_node row : ws.child("sheetData").children("row")) {
        // The row number is optional in the format; without it the row follows the previous one.
        // Cells below do the same with their column.
        rowNo = row.attribute("r") ? row.attribute("r").as_int() : rowNo + 1;
        int colNo = 0;
        for (pugi::xml_node c : row.children("c")) {
            int r = rowNo, col = colNo + 1;
            if (c.attribute("r") && !ParseCellRef(attr(c, "r"), r, col))
                continue;
            colNo = col;
            TCell cell;
            const size_t s = c.attribute("s").as_uint();
            if (s < formats.size())
                cell.Format = formats[s];
            const QString t = attr(c, "t");
            const QString v = text(c.child("v"));
            // An <f> without text leaves Formula empty, so such a cell keeps the value stored in
            // the file. The "=" is not in the file and is added here; the writer strips it again.
            if (pugi::xml_node f = c.child("f"); f && !text(f).isEmpty())
                cell.Formula = QLatin1Char('=') + unescape(text(f));
            if (t == QLatin1String("s")) {
                const int i = v.toInt();
                // An index outside the table leaves the value empty.
                if (i >= 0 && i < strings.size())
                    cell.Value = Variant(strings[i]);
            } else if (t == QLatin1String("inlineStr")) {
                cell.Value = Variant(itemText(c.child("is")));
            } else if (t == QLatin1String("str") || t == QLatin1String("e")) {
                // Results of text formulas and error codes are both kept as plain text.
                cell.Value = Variant(unescape(v));
            } else if (t == QLatin1String("b")) {
                cell.Value = Variant(v == QLatin1String("1") || v == QLatin1String("true"));
            } else if (!v.isEmpty()) {
                // No type, or one not handled above, means a number; text that does not convert is
                // kept as it is.
                bool ok = false;
                const double d = v.toDouble(&ok);
                cell.Value = ok ? Variant(d) : Variant(v);
            }
            if (!cell.Formula.isEmpty())
                cell.Value = Variant();  // recomputed on reading
            // Cells that carry nothing are not stored, which keeps At from filling the map with
            // blanks. A cell with only a format is kept, so its fill or border survives.
            if (!cell.Value.IsEmpty() || !cell.Formula.isEmpty() || !(cell.Format == TCellFormat()))
                sheet.At(r, col) = cell;
        }
    }
    for (pugi::xml_node m : ws.child("mergeCells").children("mergeCell")) {
        TWorksheet::TArea a{};
        if (parseArea(attr(m, "ref"), a))
            sheet.MergesRef().push_back(a);
    }
    if (pugi::xml_node af = ws.child("autoFilter")) {
        TWorksheet::TArea a{};
        if (parseArea(attr(af, "ref"), a))
            sheet.AutoFilterArea = a;
    }
}

} // namespace

// Adds the sheets of the package to the workbook. Throws EInOutError when there is no workbook
// part or when a part it parses is not valid XML.
void ReadXlsx(TWorkbook& workbook, const QByteArray& bytes, const QString& fileName)
{
    const word::OoxmlPackage pkg = word::OoxmlPackage::FromBytes(bytes, fileName);
    QString bookPart = QStringLiteral("xl/workbook.xml");
    // The main part is located through the package relationships; the usual path serves when none
    // of them names a workbook.xml.
    for (const auto& [id, part] : relationships(pkg, QString(), fileName))
        if (part.endsWith(QLatin1String("workbook.xml")))
            bookPart = part;
    if (!pkg.HasPart(bookPart))
        throw EInOutError(QStringLiteral("El archivo %1 no es un libro válido").arg(fileName));
    const pugi::xml_document book = parse(pkg, bookPart, fileName);
    const auto rels = relationships(pkg, bookPart, fileName);
    const QString folder = bookPart.section(QLatin1Char('/'), 0, -2);

    QStringList strings;
    std::vector<TCellFormat> formats;
    // Parsed a second time because the map from relationships keeps only ids and paths, and here
    // the type of the relationship decides.
    const pugi::xml_document relDoc = parse(pkg, folder + QStringLiteral("/_rels/") + bookPart.section(QLatin1Char('/'), -1) + QStringLiteral(".rels"), fileName);
    for (pugi::xml_node r : relDoc.child("Relationships").children("Relationship")) {
        const QString type = attr(r, "Type");
        const QString part = target(folder, attr(r, "Target"));
        if (type.endsWith(QLatin1String("/sharedStrings"))) {
            const pugi::xml_document sst = parse(pkg, part, fileName);
            for (pugi::xml_node si : sst.child("sst").children("si"))
                strings << itemText(si);
        } else if (type.endsWith(QLatin1String("/styles"))) {
            const pugi::xml_document st = parse(pkg, part, fileName);
            formats = readStyles(st.child("styleSheet"));
        }
    }

    int activeTab = book.child("workbook").child("bookViews").child("workbookView").attribute("activeTab").as_int();
    for (pugi::xml_node s : book.child("workbook").child("sheets").children("sheet")) {
        // pugixml does not resolve namespaces, so the attribute is found by its literal prefixed
        // name.
        const auto it = rels.find(attr(s, "r:id"));
        if (it == rels.end() || !pkg.HasPart(it->second))
            continue;
        TWorksheet& sheet = workbook.AddSheet(attr(s, "name"));
        const pugi::xml_document ws = parse(pkg, it->second, fileName);
        readSheet(sheet, ws.child("worksheet"), strings, formats);
        // Comments must come after readSheet, which assigns whole cells and would wipe a comment
        // set earlier. A commented cell need not have appeared in the sheet data.
        for (const auto& [id, part] : relationships(pkg, it->second, fileName)) {
            if (!part.contains(QLatin1String("comments")) || !pkg.HasPart(part))
                continue;
            const pugi::xml_document cm = parse(pkg, part, fileName);
            for (pugi::xml_node c : cm.child("comments").child("commentList").children("comment")) {
                int r = 0, col = 0;
                if (ParseCellRef(attr(c, "ref"), r, col))
                    sheet.At(r, col).Comment = itemText(c.child("text"));
            }
        }
    }
    // activeTab counts from 0 and Sheets from 1. A value out of range leaves the active sheet
    // unchanged.
    if (activeTab >= 0 && activeTab < workbook.SheetCount())
        workbook.SetActiveSheet(workbook.Sheets(activeTab + 1));
}

} // namespace spreadsheet

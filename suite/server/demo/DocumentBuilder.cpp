/*
 * Builds the XML parts of a Word document (.docx) as strings and returns them with their names
 * inside the package; putting them into a zip is left to the caller. Para, Table and SideBySide
 * turn short markup into pieces that the caller joins into the body, headers and footer of a
 * Document, and Parts then wraps those pieces and adds styles, settings and relationships. The
 * parts refer to each other by plain strings: style ids, relationship ids and part names must
 * agree between the functions, and nothing here checks them. The optional continuation header and
 * the mail merge link each touch several parts, which have to change together.
 */
#include "suite/server/demo/DocumentBuilder.h"

namespace demodoc {
namespace {

// Namespaces are compared as exact text, so these are identifiers rather than addresses to visit.
// The first covers the w: elements, the second the r:id attributes that point to relationships.
const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kXmlDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");

// Makes text fit for element content and for quoted attributes. It works on one character at a
// time, so the ampersands it writes are not escaped again; text that already holds an entity is
// escaped once more and shows literally.
QString Esc(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// ---- runs and paragraphs -------------------------------------------------------------

// size in half-points, 0 for the paragraph style's
QString RunProps(bool bold, int size)
{
    // No properties at all lets the run inherit everything from its paragraph style.
    if (!bold && size == 0)
        return {};
    QString out = QStringLiteral("<w:rPr>");
    if (bold)
        out += QStringLiteral("<w:b/><w:bCs/>");
    // One arg() call fills both places marked %1. The second element repeats the size for complex
    // scripts, as w:bCs does for bold.
    if (size > 0)
        out += QStringLiteral("<w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/>").arg(size);
    return out + QStringLiteral("</w:rPr>");
}

// Spaces must be preserved explicitly: Inline cuts the text at bold marks and fields, so a run
// often begins or ends with a space that Word would otherwise drop.
QString TextRun(const QString& text, bool bold, int size)
{
    return QStringLiteral("<w:r>") + RunProps(bold, size) + QStringLiteral("<w:t xml:space=\"preserve\">") + Esc(text)
           + QStringLiteral("</w:t></w:r>");
}

// A MERGEFIELD as a complex field; its shown result is the field name in guillemets.
QString FieldRuns(const QString& instruction, bool bold, int size)
{
    // "C59 \b " (" \f ")"": the name, then switches; the shown result is the name alone.
    const QString name = instruction.section(QLatin1Char(' '), 0, 0);
    // The same properties go on all five runs, so the field looks alike before and after a merge.
    const QString rpr = RunProps(bold, size);
    // The order is fixed by the format: begin, instruction, separator, shown result, end. The
    // instruction is escaped because its switches may carry quotes.
    return QStringLiteral("<w:r>") + rpr + QStringLiteral("<w:fldChar w:fldCharType=\"begin\"/></w:r>")
           + QStringLiteral("<w:r>") + rpr + QStringLiteral("<w:instrText xml:space=\"preserve\"> MERGEFIELD ")
           + Esc(instruction) + QStringLiteral(" </w:instrText></w:r>")
           + QStringLiteral("<w:r>") + rpr + QStringLiteral("<w:fldChar w:fldCharType=\"separate\"/></w:r>")
           + QStringLiteral("<w:r>") + rpr + QStringLiteral("<w:t>") + QChar(0x00AB) + name + QChar(0x00BB)
           + QStringLiteral("</w:t></w:r>")
           + QStringLiteral("<w:r>") + rpr + QStringLiteral("<w:fldChar w:fldCharType=\"end\"/></w:r>");
}

// Turns the small markup into runs: an asterisk switches bold on or off and {…} is a merge field.
// For "Sr. *{C1}*, hoy" it gives a plain run "Sr. ", a bold field C1 and a plain run ", hoy".
// Neither sign can be written literally, and bold does not carry over to the next paragraph.
QString Inline(const QString& markup, int size)
{
    QString out;
    QString text;
    bool bold = false;
    // Writes the text gathered so far with the current weight. Nothing pending writes no run, so
    // adjacent marks leave no empty ones.
    auto flush = [&] {
        if (!text.isEmpty())
            out += TextRun(text, bold, size);
        text.clear();
    };
    for (qsizetype i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        // The pending text goes out before the switch, otherwise it would take the new weight.
        if (c == u'*') {
            flush();
            bold = !bold;
        } else if (c == u'{') {
            // Each opening brace must have its closing one, as the loop resumes from that
            // position. Whatever lies between them is taken as it stands, asterisks included.
            const qsizetype close = markup.indexOf(u'}', i);
            flush();
            out += FieldRuns(markup.mid(i + 1, close - i - 1), bold, size);
            i = close;
        } else {
            text += c;
        }
    }
    // Text after the last mark or field is still pending here.
    flush();
    return out;
}

}  // namespace

// One paragraph in a style that StylesXml defines. A runSize of 0 keeps the style's size; the
// style Funcion is only 2 points high, so its text needs an explicit one. Empty markup gives an
// empty paragraph, which still takes up its line.
QString Para(const QString& style, const QString& markup, int runSize)
{
    return QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"") + style + QStringLiteral("\"/></w:pPr>")
           + Inline(markup, runSize) + QStringLiteral("</w:p>");
}

namespace {

// The six sides follow the order the schema expects. Line width is in eighths of a point, so 4 is
// half a point; nil removes the line.
QString Borders(const QString& tag, bool on)
{
    QString out = QStringLiteral("<w:") + tag + QStringLiteral(">");
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        out += QStringLiteral("<w:") + QLatin1String(side)
               + (on ? QStringLiteral(" w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"000000\"/>")
                     : QStringLiteral(" w:val=\"nil\"/>"));
    }
    return out + QStringLiteral("</w:") + tag + QStringLiteral(">");
}

}  // namespace

// A bordered table centred on the page, with widths in twentieths of a point. The first headerRows
// rows are header rows, and each cell holds one paragraph.
QString Table(const QList<int>& widths, const QList<Row>& rows, int headerRows)
{
    int total = 0;
    for (int w : widths)
        total += w;
    // The arg() call binds to this first literal alone, before the pieces are joined, so percent
    // signs in later pieces are not touched.
    QString out = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"%1\" w:type=\"dxa\"/><w:jc w:val=\"center\"/>")
                      .arg(total)
                  + Borders(QStringLiteral("tblBorders"), true)
                  + QStringLiteral("<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"17\" w:type=\"dxa\"/>"
                                   "<w:left w:w=\"85\" w:type=\"dxa\"/><w:bottom w:w=\"17\" w:type=\"dxa\"/>"
                                   "<w:right w:w=\"85\" w:type=\"dxa\"/></w:tblCellMar>"
                                   "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>");
    for (int w : widths)
        out += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(w);
    out += QStringLiteral("</w:tblGrid>");
    for (int r = 0; r < rows.size(); ++r) {
        // A row that does not fit moves whole to the next page.
        out += QStringLiteral("<w:tr><w:trPr><w:cantSplit/>");
        // Word repeats these rows at the top of each page the table reaches, which works for rows
        // counted from the first one.
        if (r < headerRows)
            out += QStringLiteral("<w:tblHeader/>");
        out += QStringLiteral("</w:trPr>");
        int column = 0;
        for (const Cell& cell : rows[r]) {
            int width = 0;
            // A spanning cell is as wide as its columns together: with widths 2000, 3000 and 4000,
            // a first cell of span 2 gets 5000 and the next one 4000. The second test stops the
            // sum at the last column if a row spans too far.
            for (int k = 0; k < cell.span && column + k < widths.size(); ++k)
                width += widths[column + k];
            column += cell.span;
            out += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>").arg(width);
            if (cell.span > 1)
                out += QStringLiteral("<w:gridSpan w:val=\"%1\"/>").arg(cell.span);
            if (cell.shaded)
                out += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"E7E6E6\"/>");
            // The format requires a cell to end with a paragraph, so even an empty cell gets one.
            out += QStringLiteral("<w:vAlign w:val=\"center\"/></w:tcPr>") + Para(cell.style, cell.markup)
                   + QStringLiteral("</w:tc>");
        }
        out += QStringLiteral("</w:tr>");
    }
    return out + QStringLiteral("</w:tbl>");
}

// Sets blocks next to each other in a table of one row without borders. Each column is finished
// XML and goes in unescaped, so it must come from Para or the like and end with a paragraph. The
// list must not be empty, since the width is divided by its size.
QString SideBySide(int width, const QList<QString>& columns)
{
    // Whole division: 10000 over three columns gives 3333 each, one unit short of the table's
    // width.
    const int column = width / int(columns.size());
    QString out = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"%1\" w:type=\"dxa\"/><w:jc w:val=\"center\"/>")
                      .arg(width)
                  + Borders(QStringLiteral("tblBorders"), false)
                  + QStringLiteral("<w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>");
    for (qsizetype k = 0; k < columns.size(); ++k)
        out += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(column);
    out += QStringLiteral("</w:tblGrid><w:tr><w:trPr><w:cantSplit/></w:trPr>");
    for (const QString& content : columns)
        out += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/></w:tcPr>").arg(column) + content
               + QStringLiteral("</w:tc>");
    return out + QStringLiteral("</w:tr></w:tbl>");
}

namespace {

// With a continuation header the letterhead shows on the first page only.
QString SectionProps(const Document& doc)
{
    const bool continued = !doc.continuation.isEmpty();
    QString out = QStringLiteral("<w:sectPr>");
    // Once the first page is set apart it no longer takes the default footer, so the same footer
    // is referenced a second time for it.
    if (continued)
        out += QStringLiteral("<w:headerReference w:type=\"first\" r:id=\"rIdHeader\"/>"
                              "<w:headerReference w:type=\"default\" r:id=\"rIdHeader2\"/>"
                              "<w:footerReference w:type=\"first\" r:id=\"rIdFooter\"/>");
    else
        out += QStringLiteral("<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>");
    // Lengths are in twentieths of a point, so 1701 is 3 cm. The right margin fills %3 and the
    // left one %4; the arg() calls below must keep that order.
    out += QStringLiteral("<w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>"
                          "<w:pgSz w:w=\"%1\" w:h=\"%2\"/>"
                          "<w:pgMar w:top=\"2155\" w:right=\"%3\" w:bottom=\"1701\" w:left=\"%4\" w:header=\"624\" "
                          "w:footer=\"567\" w:gutter=\"0\"/><w:cols w:space=\"708\"/>")
               .arg(doc.page.width)
               .arg(doc.page.height)
               .arg(Page::kRight)
               .arg(Page::kLeft);
    // Without this mark Word ignores the references for the first page and would show the
    // continuation header there too.
    if (continued)
        out += QStringLiteral("<w:titlePg/>");
    return out + QStringLiteral("</w:sectPr>");
}

// The body is inserted as it is, so it must be well-formed already. The section properties have to
// be the last element in it, as they apply to everything before them.
QString DocumentXml(const Document& doc)
{
    return kXmlDecl + QStringLiteral("<w:document xmlns:w=\"") + kW + QStringLiteral("\" xmlns:r=\"") + kR
           + QStringLiteral("\"><w:body>") + doc.body + SectionProps(doc)
           + QStringLiteral("</w:body></w:document>");
}

// The tag is hdr or ftr. Parts writes no relationships for these parts, so their paragraphs cannot
// use anything that needs an r:id, such as a picture.
QString HeaderFooterXml(const QString& tag, const QString& paragraphs)
{
    return kXmlDecl + QStringLiteral("<w:") + tag + QStringLiteral(" xmlns:w=\"") + kW + QStringLiteral("\" xmlns:r=\"")
           + kR + QStringLiteral("\">") + paragraphs + QStringLiteral("</w:") + tag + QStringLiteral(">");
}

// One paragraph style: run and paragraph properties as WordprocessingML.
QString ParaStyle(const QString& id, const QString& ppr, const QString& rpr, const QString& next = {})
{
    // The id serves as the visible name as well, so renaming a style means changing each Para or
    // Cell that asks for it.
    QString out = QStringLiteral("<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"") + id
                  + QStringLiteral("\"><w:name w:val=\"") + id
                  + QStringLiteral("\"/><w:basedOn w:val=\"Normal\"/>");
    if (!next.isEmpty())
        out += QStringLiteral("<w:next w:val=\"") + next + QStringLiteral("\"/>");
    out += QStringLiteral("<w:qFormat/>");
    if (!ppr.isEmpty())
        out += QStringLiteral("<w:pPr>") + ppr + QStringLiteral("</w:pPr>");
    if (!rpr.isEmpty())
        out += QStringLiteral("<w:rPr>") + rpr + QStringLiteral("</w:rPr>");
    return out + QStringLiteral("</w:style>");
}

QString StylesXml()
{
    const QString sans = QStringLiteral("Liberation Sans");
    const QString serif = QStringLiteral("<w:rFonts w:ascii=\"Liberation Serif\" w:hAnsi=\"Liberation Serif\" "
                                         "w:cs=\"Liberation Serif\"/>");
    // Half-points: 22 is 11 points.
    auto size = [](int halfPoints) { return QStringLiteral("<w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/>").arg(halfPoints); };
    const QString bold = QStringLiteral("<w:b/><w:bCs/>");
    const QString grey = QStringLiteral("<w:color w:val=\"404040\"/>");
    const QString centre = QStringLiteral("<w:jc w:val=\"center\"/>");
    // Before and after are in twentieths of a point. With the auto rule the line value counts
    // 240ths of a line, so 264 is 1.1 lines.
    auto spacing = [](int before, int after, int line = 240) {
        return QStringLiteral("<w:spacing w:before=\"%1\" w:after=\"%2\" w:line=\"%3\" w:lineRule=\"auto\"/>")
            .arg(before)
            .arg(after)
            .arg(line);
    };
    // A line on one side of the paragraph: sz in eighths of a point, so 12 is 1.5 points, and its
    // distance from the text in whole points.
    auto rule = [](const char* side, int sz, int space) {
        return QStringLiteral("<w:pBdr><w:%1 w:val=\"single\" w:sz=\"%2\" w:space=\"%3\" w:color=\"000000\"/></w:pBdr>")
            .arg(QLatin1String(side))
            .arg(sz)
            .arg(space);
    };
    // Keeps a paragraph unbroken and on the same page as the next one; headings use it so as not
    // to be left alone at the foot of a page.
    const QString keep = QStringLiteral("<w:keepNext/><w:keepLines/>");

    QString out = kXmlDecl + QStringLiteral("<w:styles xmlns:w=\"") + kW + QStringLiteral("\">");
    // Defaults that hold wherever a style says nothing: 11-point text, Spanish of Colombia, and no
    // space between paragraphs.
    out += QStringLiteral("<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" "
                          "w:eastAsia=\"%1\" w:cs=\"%1\"/>")
               .arg(sans)
           + size(22)
           + QStringLiteral("<w:lang w:val=\"es-CO\" w:eastAsia=\"es-CO\" w:bidi=\"ar-SA\"/></w:rPr></w:rPrDefault>"
                            "<w:pPrDefault><w:pPr>")
           + spacing(0, 0) + QStringLiteral("</w:pPr></w:pPrDefault></w:docDefaults>");
    // The defaults that the other styles and tables rest on. Tables here name no style, so they
    // take TableNormal: SideBySide gets its side margins of 108, while Table sets its own of 85.
    out += QStringLiteral("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                          "<w:qFormat/><w:pPr><w:widowControl/></w:pPr></w:style>"
                          "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
                          "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/></w:style>"
                          "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
                          "<w:semiHidden/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
                          "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
                          "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
                          "</w:tblCellMar></w:tblPr></w:style>");
    // Letterhead and footer.
    out += ParaStyle(QStringLiteral("Membrete1"), centre, serif + size(18) + QStringLiteral("<w:spacing w:val=\"20\"/>"));
    out += ParaStyle(QStringLiteral("Membrete2"), centre + spacing(20, 0), serif + bold + size(30));
    out += ParaStyle(QStringLiteral("Membrete3"), centre, bold + size(20));
    // The lower border is what separates the letterhead from the page; the last line of the
    // continuation header has a thinner one.
    out += ParaStyle(QStringLiteral("Membrete4"), rule("bottom", 12, 4) + centre + spacing(0, 0), size(16) + grey);
    out += ParaStyle(QStringLiteral("Continuacion1"), centre + spacing(0, 40), bold + size(17));
    out += ParaStyle(QStringLiteral("Continuacion2"), rule("bottom", 6, 4) + centre + spacing(0, 0),
                     QStringLiteral("<w:i/><w:iCs/>") + size(16) + grey);
    out += ParaStyle(QStringLiteral("Pie"), rule("top", 6, 4) + centre, size(15) + grey);
    out += ParaStyle(QStringLiteral("Pie2"), centre, size(15) + grey);
    // Titles and headings.
    out += ParaStyle(QStringLiteral("Titulo"), keep + centre + spacing(120, 60), serif + bold + size(28));
    out += ParaStyle(QStringLiteral("Subtitulo"),
                     keep + centre + spacing(0, 160) + QStringLiteral("<w:ind w:left=\"851\" w:right=\"851\"/>"),
                     QStringLiteral("<w:i/><w:iCs/>") + size(22));
    out += ParaStyle(QStringLiteral("Autoridad"), keep + centre + spacing(120, 120), bold + size(22));
    out += ParaStyle(QStringLiteral("Seccion"), keep + centre + spacing(160, 160), bold + size(24)
                     + QStringLiteral("<w:spacing w:val=\"30\"/>"));
    // Left aligned, unlike the other headings, with a thin line beneath.
    out += ParaStyle(QStringLiteral("Apartado"), keep + spacing(200, 100) + rule("bottom", 4, 1), bold + size(20));
    out += ParaStyle(QStringLiteral("Cierre"), keep + centre + spacing(160, 100), bold + size(22));
    // Body.
    out += ParaStyle(QStringLiteral("Cuerpo"), spacing(0, 120, 264) + QStringLiteral("<w:jc w:val=\"both\"/>"), {});
    // The same, kept on the page of what follows (the closing text goes with its signature).
    out += ParaStyle(QStringLiteral("CuerpoJunto"), keep + spacing(0, 120, 264) + QStringLiteral("<w:jc w:val=\"both\"/>"),
                     {});
    // A line of a list whose empty lines fold away: tiny paragraph marks, the text sized by its runs.
    out += ParaStyle(QStringLiteral("Funcion"),
                     spacing(0, 30, 240) + QStringLiteral("<w:ind w:left=\"284\"/><w:jc w:val=\"both\"/>"), size(4));
    // For blank lines: the size applies to the paragraph mark, so an empty paragraph is as high as
    // a line of 11-point text.
    out += ParaStyle(QStringLiteral("Espacio"), spacing(0, 0), size(22));
    // The same blank line, but it does not let a page break fall between it and what follows.
    out += ParaStyle(QStringLiteral("EspacioJunto"), keep + spacing(0, 0), size(22));
    out += ParaStyle(QStringLiteral("Nota"), spacing(80, 0), size(15) + grey);
    // Signatures.
    out += ParaStyle(QStringLiteral("FirmaNombre"),
                     keep + rule("top", 6, 2) + centre + spacing(240, 0)
                         + QStringLiteral("<w:ind w:left=\"1701\" w:right=\"1701\"/>"),
                     bold + size(21));
    // The upper border is the line to sign on. The indents are smaller than in FirmaNombre, 454
    // against 1701, which leaves a usable line in a narrow column.
    out += ParaStyle(QStringLiteral("FirmaNombreCorta"),
                     keep + rule("top", 6, 2) + centre + spacing(240, 0)
                         + QStringLiteral("<w:ind w:left=\"454\" w:right=\"454\"/>"),
                     bold + size(20));
    out += ParaStyle(QStringLiteral("FirmaCargo"), centre + spacing(0, 0), size(19));
    // For a line under a name that has more lines after it; FirmaCargo, without the keep, can end
    // the block.
    out += ParaStyle(QStringLiteral("FirmaCargoJunto"), keep + centre + spacing(0, 0), size(19));
    // Table cells.
    out += ParaStyle(QStringLiteral("Celda"), spacing(0, 0), size(16));
    out += ParaStyle(QStringLiteral("CeldaNum"), QStringLiteral("<w:jc w:val=\"right\"/>") + spacing(0, 0), size(16));
    out += ParaStyle(QStringLiteral("CeldaCentro"), centre + spacing(0, 0), size(16));
    // The keep ties a title row to the row below it.
    out += ParaStyle(QStringLiteral("CeldaTitulo"), keep + centre + spacing(0, 0), bold + size(15));
    out += ParaStyle(QStringLiteral("CeldaEtiqueta"), spacing(0, 0), bold + size(15));
    return out + QStringLiteral("</w:styles>");
}

// A linked document is marked as the main document of a form letter. Its r:id is resolved in the
// relationships of the settings part, which Parts writes under the same condition; one without the
// other leaves a dangling reference.
QString SettingsXml(bool linked)
{
    QString out = kXmlDecl + QStringLiteral("<w:settings xmlns:w=\"") + kW + QStringLiteral("\" xmlns:r=\"") + kR
                  + QStringLiteral("\"><w:zoom w:percent=\"100\"/>");
    if (linked)
        out += QStringLiteral("<w:mailMerge><w:mainDocumentType w:val=\"formLetters\"/><w:linkToQuery/>"
                              "<w:dataType w:val=\"textFile\"/><w:connectString w:val=\"\"/>"
                              "<w:query w:val=\"SELECT * FROM Talvorn.csv\"/><w:dataSource r:id=\"rIdDataSource\"/>"
                              "</w:mailMerge>");
    // Mode 15 makes current versions of Word lay the document out by their own rules instead of
    // opening it in compatibility mode.
    return out + QStringLiteral("<w:defaultTabStop w:val=\"708\"/><w:hyphenationZone w:val=\"425\"/>"
                                "<w:characterSpacingControl w:val=\"doNotCompress\"/>"
                                "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
                                "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
                                "</w:settings>");
}

// An internal target is a path relative to the folder of the part that owns the relationship.
// External says that the target lies outside the package. The values are not escaped, so they must
// hold no special characters.
QString Relationship(const QString& id, const QString& type, const QString& target, bool external = false)
{
    return QStringLiteral("<Relationship Id=\"") + id + QStringLiteral("\" Type=\"") + type
           + QStringLiteral("\" Target=\"") + target + (external ? QStringLiteral("\" TargetMode=\"External") : QString())
           + QStringLiteral("\"/>");
}

QString Relationships(const QString& content)
{
    return kXmlDecl
           + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">")
           + content + QStringLiteral("</Relationships>");
}

// Ends in a slash, as the callers append the kind of relationship directly.
const QString kRelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// The two defaults cover files by extension; each part with a more specific type needs its own
// override, or it would count as plain XML. A part added in Parts therefore needs a line here as
// well.
QString ContentTypesXml(bool continued)
{
    const QString wml = QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.");
    auto override_ = [](const QString& part, const QString& type) {
        return QStringLiteral("<Override PartName=\"") + part + QStringLiteral("\" ContentType=\"") + type
               + QStringLiteral("\"/>");
    };
    // Part names begin with a slash here, while the names returned by Parts do not.
    return kXmlDecl
           + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
                            "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>")
           + override_(QStringLiteral("/word/document.xml"), wml + QStringLiteral("document.main+xml"))
           + override_(QStringLiteral("/word/styles.xml"), wml + QStringLiteral("styles+xml"))
           + override_(QStringLiteral("/word/settings.xml"), wml + QStringLiteral("settings+xml"))
           + override_(QStringLiteral("/word/header1.xml"), wml + QStringLiteral("header+xml"))
           + (continued ? override_(QStringLiteral("/word/header2.xml"), wml + QStringLiteral("header+xml")) : QString())
           + override_(QStringLiteral("/word/footer1.xml"), wml + QStringLiteral("footer+xml"))
           + override_(QStringLiteral("/docProps/core.xml"),
                       QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"))
           + QStringLiteral("</Types>");
}

// The title comes from outside and is escaped. No creation time is written, so the same Document
// gives the same bytes each time.
QString CoreXml(const QString& title)
{
    return kXmlDecl
           + QStringLiteral("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
                            "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                            "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>")
           + Esc(title)
           + QStringLiteral("</dc:title><dc:creator>Dirección de Talento Humano</dc:creator><dc:language>es-CO"
                            "</dc:language></cp:coreProperties>");
}

}  // namespace

// Returns all the parts in the order to be stored, with the content types first. The continuation
// header shows up in four places that test the same condition: the content types, the section
// properties, its own part and its relationship.
QList<QPair<QString, QByteArray>> Parts(const Document& doc)
{
    QList<QPair<QString, QByteArray>> parts;
    // The bytes must be UTF-8, as that is the encoding every part declares.
    auto add = [&](const QString& name, const QString& xml) { parts.append({name, xml.toUtf8()}); };
    add(QStringLiteral("[Content_Types].xml"), ContentTypesXml(!doc.continuation.isEmpty()));
    // The entry point of the package: a reader finds the main document through the type of this
    // relationship, not through its file name.
    add(QStringLiteral("_rels/.rels"),
        Relationships(Relationship(QStringLiteral("rId1"), kRelBase + QStringLiteral("officeDocument"),
                                   QStringLiteral("word/document.xml"))
                      + Relationship(QStringLiteral("rId2"),
                                     QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/"
                                                    "metadata/core-properties"),
                                     QStringLiteral("docProps/core.xml"))));
    add(QStringLiteral("docProps/core.xml"), CoreXml(doc.title));
    add(QStringLiteral("word/document.xml"), DocumentXml(doc));
    add(QStringLiteral("word/styles.xml"), StylesXml());
    add(QStringLiteral("word/settings.xml"), SettingsXml(doc.linked));
    add(QStringLiteral("word/header1.xml"), HeaderFooterXml(QStringLiteral("hdr"), doc.header));
    if (!doc.continuation.isEmpty())
        add(QStringLiteral("word/header2.xml"), HeaderFooterXml(QStringLiteral("hdr"), doc.continuation));
    add(QStringLiteral("word/footer1.xml"), HeaderFooterXml(QStringLiteral("ftr"), doc.footer));
    // These targets are relative to the word folder. Headers and footer are looked up by the ids
    // used in SectionProps, while styles and settings are found by their type.
    add(QStringLiteral("word/_rels/document.xml.rels"),
        Relationships(Relationship(QStringLiteral("rIdStyles"), kRelBase + QStringLiteral("styles"),
                                   QStringLiteral("styles.xml"))
                      + Relationship(QStringLiteral("rIdSettings"), kRelBase + QStringLiteral("settings"),
                                     QStringLiteral("settings.xml"))
                      + Relationship(QStringLiteral("rIdHeader"), kRelBase + QStringLiteral("header"),
                                     QStringLiteral("header1.xml"))
                      + Relationship(QStringLiteral("rIdFooter"), kRelBase + QStringLiteral("footer"),
                                     QStringLiteral("footer1.xml"))
                      + (doc.continuation.isEmpty()
                             ? QString()
                             : Relationship(QStringLiteral("rIdHeader2"), kRelBase + QStringLiteral("header"),
                                            QStringLiteral("header2.xml")))));
    // The data file stays outside the package, hence the external target. Its name must match the
    // one in the query of SettingsXml.
    if (doc.linked)
        add(QStringLiteral("word/_rels/settings.xml.rels"),
            Relationships(Relationship(QStringLiteral("rIdDataSource"), kRelBase + QStringLiteral("mailMergeSource"),
                                       QStringLiteral("Talvorn.csv"), true)));
    return parts;
}

}  // namespace demodoc

/*
 * Builds whole Word packages in memory from XML strings and reads back the text and attributes of
 * the XML that a merge returns. A test wraps text and fields into run or paragraph XML, puts it in
 * DocParts and passes that to makeDocument, which adds the content types, relationships, settings
 * and section settings that join the parts. The two readers work on the raw bytes of one part, so
 * a test can compare plain string lists instead of XML. Everything is stateless, and the builders
 * insert their strings as raw markup without escaping.
 */
#pragma once

// Small word-processing packages built in the tests, and readers of what a merge wrote.

#include "platform/word/OoxmlPackage.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace wordtest {

// Starts with a space because it is inserted straight after a root element's name, as in "<w:hdr"
// plus this text. Every prefix used in a test body has to be declared here, or the part is no
// longer well-formed XML. mc:Ignorable lists w14, so that prefix must stay declared along with it.
inline const char* kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"";

// Apart from linkTarget, the strings are XML fragments that makeDocument pastes in as they are, so
// they must be well-formed and have their special characters escaped. An object with default
// values gives a valid document with an empty body.
struct DocParts
{
    QString body;          // the body's content before the section settings
    QString header;        // content of the default header; none when empty
    QString footer;        // content of the default footer; none when empty
    QString linkTarget;    // the data file that the mail-merge settings link; none when empty
    QString sectionExtra;  // extra section settings (a section type, for instance)
};

// A paragraph of plain text.
inline QString para(const QString& text)
{
    // The text is not escaped: a "&" or "<" must already be written as an entity. xml:space keeps
    // leading and trailing spaces, which XML consumers may otherwise drop.
    return QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>").arg(text);
}
// A simple field inside a run list.
inline QString simpleField(const QString& instr, const QString& shown)
{
    // The instruction lands inside a double-quoted attribute, so a plain double quote in it would
    // end the attribute early; instructions with quoted names go through complexField instead. The
    // result run is bold so that a test can check that the formatting survives on the merged
    // value.
    return QStringLiteral("<w:fldSimple w:instr=\"%1\"><w:r><w:rPr><w:b/></w:rPr><w:t>%2</w:t></w:r></w:fldSimple>")
        .arg(instr, shown);
}
// A complex field whose instruction is split over the given pieces, one run each.
inline QString complexField(const QStringList& pieces, const QString& shown)
{
    // A complex field is a row of runs: begin, instruction, separate, shown result, end. The order
    // carries the meaning, since everything between begin and separate is code and everything
    // between separate and end is the result.
    QString xml = QStringLiteral("<w:r><w:rPr><w:i/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>");
    // The pieces are joined with nothing between them, so spaces belong inside the pieces: "
    // MERGE", "FIELD  \"C" and "02\"" together read as MERGEFIELD "C02". A reader has to collect
    // all the runs before it can parse the instruction.
    for (const QString& p : pieces)
        xml += QStringLiteral("<w:r><w:instrText xml:space=\"preserve\">%1</w:instrText></w:r>").arg(p);
    xml += QStringLiteral("<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                          "<w:r><w:rPr><w:i/></w:rPr><w:t>%1</w:t></w:r>"
                          "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>")
               .arg(shown);
    return xml;
}
inline QString drawing(int id)
{
    // The id fills both places of %1, so drawing(2) has docPr id 2 and the name "Imagen 2". The
    // inner pic:cNvPr id stays 0 in every drawing; only the docPr id tells drawings apart.
    return QStringLiteral(
               "<w:r><w:drawing><wp:inline><wp:extent cx=\"9525\" cy=\"9525\"/><wp:docPr id=\"%1\" name=\"Imagen %1\"/>"
               "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"x\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill/><pic:spPr/></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
        .arg(id);
}

inline word::OoxmlPackage makeDocument(const DocParts& parts)
{
    // The three strings overrides, rels and refs are collected first and written out later. Header
    // and footer therefore have to be added before the content types, the relationships and the
    // document part are set, or those would lack their entries.
    word::OoxmlPackage p;
    QString overrides = QStringLiteral(
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>");
    QString rels = QStringLiteral(
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>");
    QString refs;
    // One call keeps four places in step: the content type, the relationship, the reference in the
    // section settings and the part itself. Empty content leaves out all four, so no reference can
    // dangle. The kind is the word used in names and types ("header"), while root is the element's
    // short name ("hdr").
    const auto addPart = [&](const QString& kind, const QString& root, const QString& content) {
        if (content.isEmpty())
            return;
        const QString part = kind + QStringLiteral("1.xml");
        overrides += QStringLiteral("<Override PartName=\"/word/%1\" "
                                    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.%2+xml\"/>")
                         .arg(part, kind);
        // Both places of %1 take the kind, so the header gets the id "rIdheader" and the footer
        // "rIdfooter". Tests compare against that id literally.
        rels += QStringLiteral("<Relationship Id=\"rId%1\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/%1\" "
                               "Target=\"%2\"/>")
                    .arg(kind, part);
        refs += QStringLiteral("<w:%1Reference w:type=\"default\" r:id=\"rId%1\"/>").arg(kind);
        // The three values go in with one arg call, which replaces in a single pass, so a "%1"
        // inside the content is left alone. Chained calls would substitute into it.
        p.SetPart(QStringLiteral("word/") + part,
                  (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:%1%2>%3</w:%1>")
                       .arg(root, QString::fromLatin1(kNamespaces), content))
                      .toUtf8());
    };
    addPart(QStringLiteral("header"), QStringLiteral("hdr"), parts.header);
    addPart(QStringLiteral("footer"), QStringLiteral("ftr"), parts.footer);
    p.SetPart(QStringLiteral("[Content_Types].xml"),
              (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>")
               + overrides + QStringLiteral("</Types>"))
                  .toUtf8());
    p.SetPart(QStringLiteral("_rels/.rels"),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                         "Target=\"word/document.xml\"/></Relationships>"));
    p.SetPart(QStringLiteral("word/_rels/document.xml.rels"),
              (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">")
               + rels + QStringLiteral("</Relationships>"))
                  .toUtf8());
    // The settings are put together in schema order: zoom, then the optional mailMerge, then
    // defaultTabStop. The tab stop also gives a test something that must survive when the link is
    // removed.
    QString settings = QStringLiteral("<w:zoom w:percent=\"100\"/>");
    if (!parts.linkTarget.isEmpty()) {
        settings += QStringLiteral(
            "<w:mailMerge><w:mainDocumentType w:val=\"formLetters\"/><w:linkToQuery/><w:dataType w:val=\"textFile\"/>"
            "<w:connectString w:val=\"\"/><w:query w:val=\"SELECT * FROM Talvorn.csv\"/>"
            "<w:dataSource r:id=\"rIdMM\"/></w:mailMerge>");
        // The id rIdMM has to match the one in w:dataSource above. The target is marked External
        // because the data file lies outside the package.
        p.SetPart(QStringLiteral("word/_rels/settings.xml.rels"),
                  (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rIdMM\" "
                                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/mailMergeSource\" "
                                  "Target=\"%1\" TargetMode=\"External\"/></Relationships>")
                       .arg(parts.linkTarget))
                      .toUtf8());
    }
    settings += QStringLiteral("<w:defaultTabStop w:val=\"708\"/>");
    p.SetPart(QStringLiteral("word/settings.xml"),
              (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:settings%1>%2</w:settings>")
                   .arg(QString::fromLatin1(kNamespaces), settings))
                  .toUtf8());
    // The body is joined with + after the arg call, so percent signs in it are never taken as
    // placeholders. In the section settings the references come first, then the extra settings,
    // then page size and margins, as the schema orders them.
    p.SetPart(QStringLiteral("word/document.xml"),
              (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document%1><w:body>")
                   .arg(QString::fromLatin1(kNamespaces))
               + parts.body
               + QStringLiteral("<w:sectPr>%1%2<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                "<w:pgMar w:top=\"1417\" w:right=\"1701\" w:bottom=\"1417\" w:left=\"1701\" "
                                "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>")
                     .arg(refs, parts.sectionExtra))
                  .toUtf8());
    return p;
}

// The text of each paragraph of a part, in order: runs' text, tabs as '\t', breaks as '\n'.
// A paragraph inside a table cell is prefixed with "|". Errors of the XML give "<XML: ...>".
inline QStringList paragraphs(const QByteArray& xml)
{
    // Names are compared with their prefix, so the XML must use "w:" for the main namespace.
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    // A depth and not a flag, so that a paragraph following a nested table is still seen as lying
    // in the outer one.
    int depthInTable = 0;
    bool inText = false;
    // w:tab is also the name of a tab stop definition in paragraph properties. Only one inside a
    // run is a tab character.
    bool inRun = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto n = r.qualifiedName();
            if (n == QLatin1String("w:p"))
                current = depthInTable ? QStringLiteral("|") : QString();
            else if (n == QLatin1String("w:tbl"))
                ++depthInTable;
            else if (n == QLatin1String("w:r"))
                inRun = true;
            else if (n == QLatin1String("w:t"))
                inText = true;
            else if (n == QLatin1String("w:tab") && inRun)
                current += QLatin1Char('\t');
            else if (n == QLatin1String("w:br"))
                current += QLatin1Char('\n');
        } else if (r.isEndElement()) {
            const auto n = r.qualifiedName();
            if (n == QLatin1String("w:p"))
                out.append(current);
            else if (n == QLatin1String("w:tbl"))
                --depthInTable;
            else if (n == QLatin1String("w:t"))
                inText = false;
            else if (n == QLatin1String("w:r"))
                inRun = false;
        } else if (r.isCharacters() && inText) {
            // Appended, since the reader may deliver one text in several pieces. Text outside w:t,
            // such as a field's w:instrText, is left out, but a w:t within a field's code is
            // counted.
            current += r.text();
        }
    }
    // A parse error also ends the loop, so the marker is the last entry, after the paragraphs
    // completed before it. Tests look at last() to find it.
    if (r.hasError())
        out.append(QStringLiteral("<XML: %1>").arg(r.errorString()));
    return out;
}

// Values of an attribute on every element of the given qualified name.
inline QStringList attributeValues(const QByteArray& xml, const QString& element, const QString& attribute)
{
    // Each matching element gives one entry, and a missing attribute gives an empty one. Two lists
    // read for the same element therefore line up by index, as with Id and Target of the
    // relationships.
    QStringList out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == element)
            out.append(r.attributes().value(attribute).toString());
    }
    return out;
}

}  // namespace wordtest

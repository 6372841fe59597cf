/*
 * Runs MergeDocument on templates built in memory and checks the XML of the package it returns.
 * Each test puts fields or other content in DocParts, merges rows whose first entry holds the
 * column names, and reads the result with the fixture readers. Together the tests cover field
 * replacement, sections per record, the record range, unique ids, the settings link, error
 * messages and unusual field layouts.
 */
#include "platform/word/MailMerge.h"
#include "platform/word/MergeDataFile.h"

#include "TestSupport.h"
#include "WordFixtures.h"

#include <QSet>

using namespace word;
using namespace wordtest;

namespace {

// Passed along with each merge as the document's name. The templates exist only in memory, so it
// serves to recognise the document in error messages.
const QString kDoc = QStringLiteral("Resp.doc");

// The first row names the columns, so record 1 is the second row. The values are awkward on
// purpose: XML special characters, both kinds of line end, a tab, double, leading and trailing
// spaces, and an empty value.
QList<QStringList> twoRecords()
{
    return {
        {QStringLiteral("C01"), QStringLiteral("C02"), QStringLiteral("C03"), QStringLiteral("C04")},
        {QStringLiteral("Ana & <Pérez> \"ñá\" 'x'"), QStringLiteral("línea 1\r\nlínea 2"), QStringLiteral("a\tb"),
         QStringLiteral("dos  blancos ")},
        {QStringLiteral("Iñaki"), QStringLiteral("uno\ndos"), QString(), QStringLiteral(" x")},
    };
}

// A body touching every kind of field place: simple, split complex, quoted name, a table,
// a missing column and a case switch.
QString richBody()
{
    // The paragraph carries a w14:paraId, an id meant to be unique within a document, which
    // copying the body once per record would repeat. The second field's instruction is cut in the
    // middle of the keyword and of the column name.
    return QStringLiteral("<w:p w14:paraId=\"1A2B3C4D\"><w:r><w:t xml:space=\"preserve\">Nombre: </w:t></w:r>")
           + simpleField(QStringLiteral(" MERGEFIELD C01 "), QStringLiteral("«C01»")) + QStringLiteral("</w:p>")
           + QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">Cargo: </w:t></w:r>")
           + complexField({QStringLiteral(" MERGE"), QStringLiteral("FIELD  \"C"), QStringLiteral("02\" \\* MERGEFORMAT ")},
                          QStringLiteral("«C02»"))
           + QStringLiteral("<w:r><w:t xml:space=\"preserve\"> fin</w:t></w:r></w:p>")
           + QStringLiteral("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Tab:</w:t></w:r>")
           + complexField({QStringLiteral("MERGEFIELD c03")}, QStringLiteral("«C03»"))
           + QStringLiteral("</w:p></w:tc><w:tc><w:p>")
           + simpleField(QStringLiteral("MERGEFIELD C04\\* MERGEFORMAT"), QStringLiteral("«C04»"))
           + QStringLiteral("<w:r><w:t>|</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
           + QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">Falta: [</w:t></w:r>")
           + simpleField(QStringLiteral("MERGEFIELD C99"), QStringLiteral("«C99»"))
           + QStringLiteral("<w:r><w:t>]</w:t></w:r>")
           + complexField({QStringLiteral("MERGEFIELD C01 \\* Upper \\b \"(\" \\f \")\"")}, QStringLiteral("x"))
           + QStringLiteral("</w:p>");
}

}  // namespace

TEST(WordMerge, FieldsTakeTheRecordValuesInBodyTablesHeadersAndFooters)
{
    DocParts parts;
    parts.body = richBody();
    parts.header = QStringLiteral("<w:p>") + complexField({QStringLiteral("MERGEFIELD"), QStringLiteral(" C01")}, QStringLiteral("h"))
                  + QStringLiteral("</w:p>");
    parts.footer = QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">Pie </w:t></w:r>")
                  + simpleField(QStringLiteral("MERGEFIELD C04"), QStringLiteral("f")) + QStringLiteral("</w:p>");
    // Records count from 1, and -16 as the last one means through to the end, so both records are
    // merged.
    const OoxmlPackage merged = MergeDocument(makeDocument(parts), twoRecords(), 1, -16, kDoc);
    const QByteArray xml = merged.Part(QStringLiteral("word/document.xml"));

    // Five paragraphs per record, in record order. C99 has no column and leaves "[]" empty. The
    // last field puts "(" and ")" around the upper-cased name, so "Iñaki" becomes "(IÑAKI)". Line
    // breaks in a value come back as "\n" whether they were CRLF or LF.
    const QStringList expected = {
        QStringLiteral("Nombre: Ana & <Pérez> \"ñá\" 'x'"),
        QStringLiteral("Cargo: línea 1\nlínea 2 fin"),
        QStringLiteral("|Tab:a\tb"),
        QStringLiteral("|dos  blancos |"),
        QStringLiteral("Falta: [](ANA & <PÉREZ> \"ÑÁ\" 'X')"),
        QStringLiteral("Nombre: Iñaki"),
        QStringLiteral("Cargo: uno\ndos fin"),
        QStringLiteral("|Tab:"),
        QStringLiteral("| x|"),
        QStringLiteral("Falta: [](IÑAKI)"),
    };
    EXPECT_EQ(paragraphs(xml), expected);
    // The last entry is the UTF-8 form of U+E000. This template has no such character, so none may
    // turn up in the output.
    for (const char* gone : {"MERGEFIELD", "fldChar", "instrText", "fldSimple", "w14:paraId", "\xEE\x80\x80"})
        EXPECT_FALSE(xml.contains(gone)) << gone;
    EXPECT_TRUE(xml.contains("<w:t xml:space=\"preserve\">dos  blancos </w:t>"));
    EXPECT_TRUE(xml.contains("&amp; &lt;P\xC3\xA9rez&gt;"));
    // The field's result formatting stays on the value.
    EXPECT_TRUE(xml.contains("<w:r><w:rPr><w:b /></w:rPr><w:t xml:space=\"preserve\">Ana")
                || xml.contains("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Ana"));

    // Each record's section names a header and a footer of its own, holding its values.
    const QStringList headerIds = attributeValues(xml, QStringLiteral("w:headerReference"), QStringLiteral("r:id"));
    const QStringList footerIds = attributeValues(xml, QStringLiteral("w:footerReference"), QStringLiteral("r:id"));
    // The sizes are asserted, not just expected, because the loop below indexes both lists by
    // record.
    ASSERT_EQ(headerIds.size(), 2);
    ASSERT_EQ(footerIds.size(), 2);
    EXPECT_NE(headerIds.at(0), headerIds.at(1));
    const QByteArray rels = merged.Part(QStringLiteral("word/_rels/document.xml.rels"));
    const QStringList relIds = attributeValues(rels, QStringLiteral("Relationship"), QStringLiteral("Id"));
    const QStringList relTargets = attributeValues(rels, QStringLiteral("Relationship"), QStringLiteral("Target"));
    const QByteArray types = merged.Part(QStringLiteral("[Content_Types].xml"));
    // Follows a section's reference to its part: the id's position in relIds is also its target's
    // position in relTargets, and targets are relative to word/. An id without a relationship
    // gives an empty name, which the HasPart checks below are there to catch.
    const auto partOf = [&](const QString& id) {
        const qsizetype i = relIds.indexOf(id);
        return i < 0 ? QString() : QStringLiteral("word/") + relTargets.at(i);
    };
    // The footer's fixed text "Pie " joins the value unchanged: the second value " x" has a space
    // of its own, hence two spaces in "Pie  x".
    const QStringList headerTexts = {QStringLiteral("Ana & <Pérez> \"ñá\" 'x'"), QStringLiteral("Iñaki")};
    const QStringList footerTexts = {QStringLiteral("Pie dos  blancos "), QStringLiteral("Pie  x")};
    for (int k = 0; k < 2; ++k) {
        const QString header = partOf(headerIds.at(k));
        const QString footer = partOf(footerIds.at(k));
        ASSERT_TRUE(merged.HasPart(header)) << header.toStdString();
        ASSERT_TRUE(merged.HasPart(footer)) << footer.toStdString();
        EXPECT_EQ(paragraphs(merged.Part(header)), QStringList{headerTexts.at(k)});
        EXPECT_EQ(paragraphs(merged.Part(footer)), QStringList{footerTexts.at(k)});
        // A new part needs its own content type entry as well, since the default for .xml is only
        // application/xml.
        EXPECT_TRUE(types.contains(QByteArray("PartName=\"/") + header.toUtf8() + "\""));
    }
    // Nothing points to the template's own header any more.
    EXPECT_FALSE(merged.HasPart(QStringLiteral("word/header1.xml")));
    // A header with fields is replaced by one per record, so its part, content type and
    // relationship all go. A header without fields keeps its part, as the test on drawing ids
    // shows.
    EXPECT_FALSE(types.contains("/word/header1.xml\""));
    EXPECT_FALSE(rels.contains("Target=\"header1.xml\""));
}

TEST(WordMerge, EveryRecordStartsOnANewPageWithTheTemplateSectionSettings)
{
    struct Case
    {
        const char* name;
        QString body;
        QString sectionExtra;
    };
    // Every section but the last keeps its settings in the properties of its final paragraph. A
    // body that ends in a table has no such paragraph, which makes it a case of its own. A
    // continuous section type would let the next record start on the same page.
    const Case cases[] = {
        {"ends in a paragraph", para(QStringLiteral("Texto")), QString()},
        {"ends in a table", QStringLiteral("<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"), QString()},
        {"continuous section", para(QStringLiteral("Texto")), QStringLiteral("<w:type w:val=\"continuous\"/>")},
    };
    const QList<QStringList> data = {{QStringLiteral("C01")}, {QStringLiteral("a")}, {QStringLiteral("b")},
                                     {QStringLiteral("c")}};
    for (const Case& c : cases) {
        DocParts parts;
        parts.body = c.body;
        parts.sectionExtra = c.sectionExtra;
        const QByteArray xml = MergeDocument(makeDocument(parts), data, 1, -16, kDoc).Part(QStringLiteral("word/document.xml"));
        // Three records give three sections, and each must repeat the template's page size.
        EXPECT_EQ(xml.count("<w:sectPr"), 3) << c.name;
        EXPECT_EQ(xml.count("<w:pgSz w:w=\"11906\" w:h=\"16838\""), 3) << c.name;
        EXPECT_FALSE(xml.contains("continuous")) << c.name;
        EXPECT_EQ(xml.count("<w:sectPr"), xml.count("</w:sectPr>")) << c.name;
        // The fixture reader puts an XML error last, so this checks that the whole part is
        // well-formed. Every body here has at least one paragraph, so the list is not empty.
        EXPECT_FALSE(paragraphs(xml).last().startsWith(QStringLiteral("<XML"))) << c.name;
        // The last section settings close the body.
        EXPECT_TRUE(xml.endsWith("</w:sectPr></w:body></w:document>")) << c.name;
    }
}

TEST(WordMerge, RecordRangeAndTheEmptyDataFile)
{
    DocParts parts;
    parts.body = QStringLiteral("<w:p>") + simpleField(QStringLiteral("MERGEFIELD C01"), QStringLiteral("x"))
                + QStringLiteral("</w:p>");
    // One template serves all the merges below, so a merge must leave the package it is given
    // unchanged.
    const OoxmlPackage doc = makeDocument(parts);
    const QList<QStringList> data = {{QStringLiteral("C01")}, {QStringLiteral("a")}, {QStringLiteral("b")},
                                     {QStringLiteral("c")}};
    struct Case
    {
        int first, last;
        QStringList texts;
    };
    // Both ends are inclusive. A last record past the data stops at the final row, so 3..99 gives
    // only "c", and a first record of 0 starts at record 1.
    const Case cases[] = {
        {1, -16, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {2, 3, {QStringLiteral("b"), QStringLiteral("c")}},
        {3, 99, {QStringLiteral("c")}},
        {0, 1, {QStringLiteral("a")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(paragraphs(MergeDocument(doc, data, c.first, c.last, kDoc).Part(QStringLiteral("word/document.xml"))),
                  c.texts)
            << c.first << ".." << c.last;
    }
    // Data with nothing but the column names has no record to merge. That is an error that names
    // the document, not an empty result.
    const QString noRows = zbtest::messageOf([&] { MergeDocument(doc, {{QStringLiteral("C01")}}, 1, -16, kDoc); });
    EXPECT_TRUE(noRows.contains(kDoc)) << noRows.toStdString();
    EXPECT_NE(noRows, QStringLiteral("(sin error)"));
}

TEST(WordMerge, DrawingAndBookmarkIdsAreUniqueAcrossTheCopies)
{
    DocParts parts;
    // The two drawings and the bookmark are copied with the body for each record, so their ids and
    // the bookmark's name would repeat three times if left as they are.
    parts.body = QStringLiteral("<w:p><w:bookmarkStart w:id=\"0\" w:name=\"_GoBack\"/>") + drawing(1) + drawing(2)
                + QStringLiteral("<w:bookmarkEnd w:id=\"0\"/></w:p>");
    parts.header = QStringLiteral("<w:p>") + drawing(7) + QStringLiteral("</w:p>");  // shared: no fields
    const QList<QStringList> data = {{QStringLiteral("C01")}, {QStringLiteral("a")}, {QStringLiteral("b")},
                                     {QStringLiteral("c")}};
    const OoxmlPackage merged = MergeDocument(makeDocument(parts), data, 1, -16, kDoc);
    const QByteArray xml = merged.Part(QStringLiteral("word/document.xml"));
    QStringList ids = attributeValues(xml, QStringLiteral("wp:docPr"), QStringLiteral("id"));
    ids += attributeValues(merged.Part(QStringLiteral("word/header1.xml")), QStringLiteral("wp:docPr"),
                           QStringLiteral("id"));
    // Two drawings in each of three records make 6, and the shared header's drawing makes 7. Ids
    // are compared across both parts, so a body copy must not take the header's 7 either.
    EXPECT_EQ(ids.size(), 7);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 7) << ids.join(QLatin1Char(',')).toStdString();
    const QStringList names = attributeValues(xml, QStringLiteral("w:bookmarkStart"), QStringLiteral("w:name"));
    const QStringList starts = attributeValues(xml, QStringLiteral("w:bookmarkStart"), QStringLiteral("w:id"));
    const QStringList ends = attributeValues(xml, QStringLiteral("w:bookmarkEnd"), QStringLiteral("w:id"));
    // Bookmark names have to differ as well as the ids, since Word finds a bookmark by its name.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3);
    EXPECT_EQ(QSet<QString>(starts.begin(), starts.end()).size(), 3);
    // Starts and ends are listed in document order, so equal lists mean that each copy's end was
    // renumbered together with its start.
    EXPECT_EQ(starts, ends);
    // The header without fields stays one part that every section shares.
    EXPECT_EQ(attributeValues(xml, QStringLiteral("w:headerReference"), QStringLiteral("r:id")),
              QStringList(3, QStringLiteral("rIdheader")));
}

TEST(WordMerge, TheMailMergeLinkDoesNotReachTheMergedDocument)
{
    DocParts parts;
    parts.body = para(QStringLiteral("x"));
    parts.linkTarget = QStringLiteral("Talvorn.csv");
    const OoxmlPackage doc = makeDocument(parts);
    // Makes sure that the template has the link in the first place; without it the checks on the
    // merged package would prove nothing.
    ASSERT_TRUE(doc.Part(QStringLiteral("word/settings.xml")).contains("w:mailMerge"));
    const OoxmlPackage merged = MergeDocument(doc, {{QStringLiteral("C01")}, {QStringLiteral("a")}}, 1, -16, kDoc);
    const QByteArray settings = merged.Part(QStringLiteral("word/settings.xml"));
    EXPECT_FALSE(settings.contains("mailMerge"));
    EXPECT_TRUE(settings.contains("w:defaultTabStop"));
    // The relationship has to go with the element, or the package would still point to the
    // external data file.
    EXPECT_FALSE(merged.Part(QStringLiteral("word/_rels/settings.xml.rels")).contains("mailMergeSource"));
    // The template itself keeps it.
    EXPECT_TRUE(doc.Part(QStringLiteral("word/settings.xml")).contains("w:mailMerge"));
}

TEST(WordMerge, ADamagedTemplateNamesTheFile)
{
    OoxmlPackage doc = makeDocument({});
    // Replaces the good document part with XML that stops before its closing tags and uses an
    // undeclared prefix. The rest of the package stays intact, so the error comes from this part.
    doc.SetPart(QStringLiteral("word/document.xml"), "<w:document><w:body>");
    EXPECT_TRUE(zbtest::messageOf([&] { MergeDocument(doc, {{QStringLiteral("C01")}, {QStringLiteral("a")}}, 1, -16, kDoc); })
                    .contains(kDoc));
}

TEST(WordMerge, PrivateUseCharactersOfTheTemplateAreKept)
{
    // Symbol fonts place their glyphs in the private use area.
    const QString text = QStringLiteral("\uE000F1 \uE000 \uE0017\uE001 fin\uE000");
    DocParts parts;
    parts.body = QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(text)
                + simpleField(QStringLiteral("MERGEFIELD C01"), QStringLiteral("x")) + QStringLiteral("</w:p>");
    // The whole text must come back character for character, with the field's value "a" right
    // after the final U+E000.
    const OoxmlPackage merged = MergeDocument(makeDocument(parts), {{QStringLiteral("C01")}, {QStringLiteral("a")}}, 1, -16, kDoc);
    EXPECT_EQ(paragraphs(merged.Part(QStringLiteral("word/document.xml"))), QStringList{text + QStringLiteral("a")});
}

TEST(WordMerge, FieldsSharingRunsWithTextAndFieldsInsideOtherFields)
{
    // Pieces for laying out a field by hand, one run each, because complexField takes only plain
    // text as its instruction and result and cannot hold another field inside.
    const QString instr = QStringLiteral("<w:r><w:instrText xml:space=\"preserve\">%1</w:instrText></w:r>");
    const QString fld = QStringLiteral("<w:r><w:fldChar w:fldCharType=\"%1\"/></w:r>");
    DocParts parts;
    // The first paragraph keeps a whole field up to its result in one run, so the merge cannot
    // simply drop the runs it touches: "A " and " B" must survive around the value. In the second,
    // the IF field is still open when each inner field begins, so begins and ends have to be
    // matched by nesting.
    parts.body =
        // Text before the field's begin and after its end in the same runs; the field in a hyperlink.
        QStringLiteral("<w:p><w:hyperlink w:anchor=\"x\"><w:r><w:t xml:space=\"preserve\">A </w:t>"
                       "<w:fldChar w:fldCharType=\"begin\"/><w:instrText>MERGEFIELD C01</w:instrText>"
                       "<w:fldChar w:fldCharType=\"separate\"/><w:t>old</w:t></w:r>"
                       "<w:r><w:fldChar w:fldCharType=\"end\"/><w:t xml:space=\"preserve\"> B</w:t></w:r></w:hyperlink></w:p>")
        // An IF field whose condition holds a merge field keeps its code; one in its result merges.
        + QStringLiteral("<w:p>") + fld.arg(QStringLiteral("begin")) + instr.arg(QStringLiteral(" IF "))
        + complexField({QStringLiteral("MERGEFIELD C01")}, QStringLiteral("c"))
        + instr.arg(QStringLiteral(" = \"x\" \"")) + fld.arg(QStringLiteral("separate"))
        + complexField({QStringLiteral("MERGEFIELD C02")}, QStringLiteral("r")) + fld.arg(QStringLiteral("end"))
        + QStringLiteral("</w:p>")
        // A page number field is not ours.
        + QStringLiteral("<w:p>") + simpleField(QStringLiteral(" PAGE "), QStringLiteral("1")) + QStringLiteral("</w:p>");
    const QList<QStringList> data = {{QStringLiteral("C01"), QStringLiteral("C02")}, {QStringLiteral("uno"), QStringLiteral("dos")}};
    const QByteArray xml = MergeDocument(makeDocument(parts), data, 1, -16, kDoc).Part(QStringLiteral("word/document.xml"));
    // "c", the condition field's shown text, stays inside the IF's code, where it is not shown.
    EXPECT_EQ(paragraphs(xml), (QStringList{QStringLiteral("A uno B"), QStringLiteral("cdos"), QStringLiteral("1")}));
    // The template has this instruction twice; the one in the hyperlink was replaced by "uno".
    EXPECT_EQ(xml.count("MERGEFIELD C01"), 1);  // inside the condition
    EXPECT_FALSE(xml.contains("MERGEFIELD C02"));
    // Of the template's four complex fields, the IF and the field in its condition remain, so two
    // begins must still pair with two ends.
    EXPECT_EQ(xml.count("w:fldCharType=\"begin\""), 2);
    EXPECT_EQ(xml.count("w:fldCharType=\"end\""), 2);
    EXPECT_TRUE(xml.contains("w:instr=\" PAGE \""));
}

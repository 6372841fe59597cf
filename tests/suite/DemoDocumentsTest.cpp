// The demo document templates: packages, merge fields by kind, the data-file link, the
// files the demo init stores, and what LibreOffice reads in them.
#include "suite/server/db/Schema.h"
#include "suite/server/demo/DemoData.h"
#include "suite/server/demo/DemoDocuments.h"

#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"
#include "platform/word/MailMerge.h"
#include "platform/word/OoxmlPackage.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// ScanXml compares elements by this namespace URI rather than by prefix, so the prefix a part
// binds to it makes no difference.
const QString kW = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// What the tests expect of one template, written out by hand so that the generated documents are
// checked against something other than their own source.
struct Kind
{
    const char* name;
    // Highest column number of the kind. The body must show every column from C01 up to it, and no
    // part may use a column beyond it.
    int lastColumn;
    // True when word/settings.xml must carry a mailMerge element pointing at the data file. When
    // false, both that element and the settings relationships part must be absent.
    bool linked;
    QStringList texts;   // fixed texts of the body
};

// The list is built on the first call and shared by the tests. Its order does not matter, because
// templates are looked up by name.
const QList<Kind>& Kinds()
{
    static const QList<Kind> kinds{
        {"Talvorq.doc", 17, true, {QStringLiteral("HOJA DE TRABAJO"), QStringLiteral("TIEMPO DE SERVICIO")}},
        {"RHaberes.doc", 96, true, {QStringLiteral("CONSTANCIA DE HABERES"), QStringLiteral("TOTALES")}},
        {"RFunciones.doc", 30, true, {QStringLiteral("CERTIFICACIÓN DE FUNCIONES"), QStringLiteral("CERTIFICA:")}},
        {"Resr.doc", 66, false,
         {QStringLiteral("CONSIDERANDO:"), QStringLiteral("RESUELVE:"), QStringLiteral("ARTÍCULO PRIMERO:"),
          QStringLiteral("NOTIFÍQUESE Y CÚMPLASE")}},
        {"Resp.doc", 76, false,
         {QStringLiteral("CONSIDERANDO:"), QStringLiteral("RESUELVE:"), QStringLiteral("ARTÍCULO PRIMERO:"),
          QStringLiteral("NOTIFÍQUESE Y CÚMPLASE")}},
        {"NmHoTraRu.doc", 26, true,
         {QStringLiteral("CONSIDERANDO:"), QStringLiteral("RESUELVE:"), QStringLiteral("retroactivo salarial")}},
    };
    return kinds;
}

// What a WordprocessingML part holds: paragraph texts, merge fields and field characters.
struct Scan
{
    QString error;            // empty when the part is well formed
    QStringList paragraphs;   // text of each paragraph, field results included
    QStringList fields;       // MERGEFIELD names in order
    int begins = 0, separates = 0, ends = 0;
};

// Reads the part in one forward pass. A single buffer gathers the text of the current paragraph:
// it is cleared at the start of a paragraph and stored at its end, so the result relies on
// paragraphs not being nested. Paragraphs in table cells are stored one by one in document order,
// which the row arithmetic of the resolutions test depends on.
Scan ScanXml(const QByteArray& xml)
{
    Scan scan;
    QXmlStreamReader reader(xml);
    QString paragraph;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.namespaceUri() == kW) {
            const auto name = reader.name();
            if (name == QLatin1String("p")) {
                paragraph.clear();
            } else if (name == QLatin1String("t")) {
                // Leaves the reader on the closing tag, so the loop goes on from there. A child
                // element inside the text would raise a reader error and end up in scan.error.
                paragraph += reader.readElementText();
            } else if (name == QLatin1String("instrText")) {
                // Takes the first word after MERGEFIELD and lets switches follow: " MERGEFIELD C05
                // \* MERGEFORMAT " gives C05. Any other instruction adds no name, though its field
                // characters are still counted below.
                static const QRegularExpression field(QStringLiteral("^\\s*MERGEFIELD\\s+(\\S+)(\\s.*)?$"));
                const auto m = field.match(reader.readElementText());
                if (m.hasMatch())
                    scan.fields << m.captured(1);
            } else if (name == QLatin1String("fldChar")) {
                const auto type = reader.attributes().value(kW, QStringLiteral("fldCharType"));
                // Each comparison adds 0 or 1, so one field character raises at most one of the
                // three counters.
                scan.begins += type == QLatin1String("begin");
                scan.separates += type == QLatin1String("separate");
                scan.ends += type == QLatin1String("end");
            }
        } else if (reader.isEndElement() && reader.namespaceUri() == kW && reader.name() == QLatin1String("p")) {
            // Empty paragraphs are stored too, so an index into the list counts every paragraph of
            // the part.
            scan.paragraphs << paragraph;
        }
    }
    // Malformed XML also ends the loop, since atEnd() turns true on an error. What was gathered
    // before that point stays in the scan, so callers have to look at error to tell a broken part
    // from a short one.
    if (reader.hasError())
        scan.error = reader.errorString() + QStringLiteral(" at line %1").arg(reader.lineNumber());
    return scan;
}

// Pads to two digits: 1 gives C01 and 17 gives C17.
QString Column(int n) { return QStringLiteral("C%1").arg(n, 2, 10, QLatin1Char('0')); }

TEST(DemoDocuments, EveryKindIsAWellFormedPackageWithTheFieldsOfItsColumns)
{
    // Equal sizes here, together with the contains() check on each distinct name below, mean the
    // two lists hold exactly the same names.
    ASSERT_EQ(DemoDocumentNames().size(), Kinds().size());
    for (const Kind& kind : Kinds()) {
        const QString name = QString::fromLatin1(kind.name);
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(DemoDocumentNames().contains(name));
        const QByteArray bytes = DemoDocument(name);
        // Fatal, so bytes that are no archive stop the test before the package is parsed.
        ASSERT_TRUE(word::OoxmlPackage::LooksLikeZip(bytes));
        const word::OoxmlPackage package = word::OoxmlPackage::FromBytes(bytes, name);
        // value(0) gives an empty string for a package without parts, which fails the comparison
        // instead of reading out of range.
        EXPECT_EQ(package.PartNames().value(0), QStringLiteral("[Content_Types].xml"));
        for (const char* part : {"_rels/.rels", "word/document.xml", "word/styles.xml", "word/settings.xml",
                                 "word/_rels/document.xml.rels", "word/header1.xml", "word/footer1.xml"})
            EXPECT_TRUE(package.HasPart(QString::fromLatin1(part))) << part;

        const QByteArray types = package.Part(QStringLiteral("[Content_Types].xml"));
        for (const QString& part : package.PartNames()) {
            // Every part goes through the XML reader, relationships and content types included, so
            // a part that is not XML would fail here.
            const Scan scan = ScanXml(package.Part(part));
            EXPECT_TRUE(scan.error.isEmpty()) << part.toStdString() << ": " << scan.error.toStdString();
            if (part.startsWith(QLatin1String("word/")) && part.endsWith(QLatin1String(".xml"))) {
                // Looks for an entry of its own for each part, such as
                // PartName="/word/styles.xml". Relationship parts end in .rels and are therefore
                // not asked for one.
                EXPECT_TRUE(types.contains(("PartName=\"/" + part + "\"").toUtf8())) << part.toStdString();
            }
        }

        // Every merge field names a column of the kind, and every column is shown; each
        // part's fields are whole complex fields.
        const Scan body = ScanXml(package.Part(QStringLiteral("word/document.xml")));
        QSet<QString> expected;
        for (int c = 1; c <= kind.lastColumn; ++c)
            expected << Column(c);
        // Gathered over all parts, headers and footers included, while the check for missing
        // columns uses the body alone. A column shown only in a header therefore still counts as
        // missing.
        QSet<QString> found;
        for (const QString& part : package.PartNames()) {
            const Scan scan = ScanXml(package.Part(part));
            found.unite(QSet<QString>(scan.fields.begin(), scan.fields.end()));
            // A complex field has one begin, one separate and one end character. Comparing each
            // count with the number of merge fields also means that a complex field of another
            // type, in any part, would break the equality.
            EXPECT_EQ(scan.begins, scan.fields.size()) << part.toStdString();
            EXPECT_EQ(scan.separates, scan.fields.size()) << part.toStdString();
            EXPECT_EQ(scan.ends, scan.fields.size()) << part.toStdString();
        }
        EXPECT_EQ(found - expected, QSet<QString>()) << "fields beyond the kind's columns";
        EXPECT_EQ(expected - QSet<QString>(body.fields.begin(), body.fields.end()), QSet<QString>())
            << "columns without a field in the body";

        // Joined with line breaks, so a fixed text has to lie within one paragraph to be found.
        const QString text = body.paragraphs.join(u'\n');
        for (const QString& fixed : kind.texts)
            EXPECT_TRUE(text.contains(fixed)) << fixed.toStdString();
        // Matches a whole paragraph of the header, not a piece of one.
        EXPECT_TRUE(ScanXml(package.Part(QStringLiteral("word/header1.xml"))).paragraphs.contains(
            QStringLiteral("ENTIDAD EMPLEADORA")));
    }
}

TEST(DemoDocuments, ResolutionsWriteTheFirstArticleAndTakeTheOthersFromTheData)
{
    for (const char* name : {"Resr.doc", "Resp.doc"}) {
        SCOPED_TRACE(name);
        const word::OoxmlPackage package = word::OoxmlPackage::FromBytes(DemoDocument(QString::fromLatin1(name)),
                                                                         QString::fromLatin1(name));
        const QStringList paragraphs = ScanXml(package.Part(QStringLiteral("word/document.xml"))).paragraphs;
        // Index of the first paragraph that begins with the given text, or -1 when there is none.
        const auto indexOf = [&](const QString& start) {
            for (int i = 0; i < paragraphs.size(); ++i)
                if (paragraphs[i].startsWith(start))
                    return i;
            return -1;
        };
        const int recitals = indexOf(QStringLiteral("CONSIDERANDO:"));
        const int table = indexOf(QStringLiteral("CONCEPTO"));
        const int operative = indexOf(QStringLiteral("RESUELVE:"));
        const int first = indexOf(QStringLiteral("ARTÍCULO PRIMERO:"));
        // Field results are part of the paragraph text, so an unmerged field shows up as its name
        // in guillemets. These paragraphs consist of fields only, which is how articles supplied
        // by the data look before a merge.
        const int second = indexOf(QStringLiteral("«C61» «C62»"));
        // The -1 of a missing recital fails the first condition, and each later position must
        // exceed the one before, so this covers both presence and order.
        ASSERT_TRUE(recitals >= 0 && table > recitals && operative > table && first > operative)
            << recitals << " " << table << " " << operative << " " << first;
        EXPECT_EQ(second, first + 1);
        EXPECT_EQ(paragraphs.value(second + 1), QStringLiteral("«C63» «C64»"));
        EXPECT_EQ(paragraphs.value(second + 2), QStringLiteral("«C65» «C66»"));
        // Eleven concept rows between the heading row and the totals.
        EXPECT_EQ(paragraphs.value(table + 4), QStringLiteral("«C13»"));
        // A table row takes four paragraphs, one per cell. The heading row starts at table and the
        // first concept row at table + 4, with C13. Ten rows further on, the eleventh starts at
        // table + 44 with C53, which is 13 + 10 * 4. The totals follow at table + 48. An extra
        // paragraph in any cell would shift all of these.
        EXPECT_EQ(paragraphs.value(table + 4 + 10 * 4), QStringLiteral("«C53»"));
        EXPECT_EQ(paragraphs.value(table + 4 + 11 * 4), QStringLiteral("TOTALES"));
        // The net's figure and its brackets show only when there is a net to pay.
        QList<QStringList> rows{{}};
        for (int c = 1; c <= 66; ++c)
            rows[0] << Column(c);
        for (const auto& [figure, words] : {std::pair{QString(), QStringLiteral("CERO PESOS MCTE")},
                                            std::pair{QStringLiteral("$ 1.000,00"), QStringLiteral("MIL PESOS MCTE *****")}}) {
            // Starts as 66 empty strings. Indexes count from zero while columns count from one, so
            // row[58] fills C59 and row[59] fills C60.
            QStringList row(66);
            row[58] = figure;
            row[59] = words;
            rows << row;
        }
        // Both records end up in one merged document, so the checks below tell them apart by the
        // amount in words.
        const word::OoxmlPackage merged = word::MergeDocument(package, rows, 1, -1, QString::fromLatin1(name));
        const QString net = ScanXml(merged.Part(QStringLiteral("word/document.xml"))).paragraphs.join(u'\n');
        // The line break after the full stop pins the end of the paragraph, so nothing, not even
        // empty brackets, may follow the words.
        EXPECT_TRUE(net.contains(QStringLiteral("la suma de CERO PESOS MCTE.\n"))) << net.toStdString();
        EXPECT_TRUE(net.contains(QStringLiteral("la suma de CERO PESOS MCTE, por concepto"))) << net.toStdString();
        EXPECT_TRUE(net.contains(QStringLiteral("la suma de MIL PESOS MCTE ***** ($ 1.000,00).\n"))) << net.toStdString();
        // Covers the whole merged text, so an empty figure may not leave a bare pair of brackets
        // anywhere.
        EXPECT_FALSE(net.contains(QStringLiteral("()")));
        // Pages after the first name the resolution and its holder.
        const Scan continuation = ScanXml(package.Part(QStringLiteral("word/header2.xml")));
        // Compares the complete list, so the header may hold this one field once and no other.
        EXPECT_EQ(continuation.fields, QStringList{QStringLiteral("C01")});
        EXPECT_TRUE(continuation.paragraphs.value(1).startsWith(QStringLiteral("Continuación de la resolución por la cual")))
            << continuation.paragraphs.value(1).toStdString();
    }
}

TEST(DemoDocuments, LinkedKindsReadTheDataFileBesideThem)
{
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const QString name = QString::fromLatin1(kind.name);
        const word::OoxmlPackage package = word::OoxmlPackage::FromBytes(DemoDocument(name), name);
        const QByteArray settings = package.Part(QStringLiteral("word/settings.xml"));
        const QByteArray rels = package.Part(QStringLiteral("word/_rels/settings.xml.rels"));
        if (!kind.linked) {
            EXPECT_FALSE(settings.contains("mailMerge"));
            EXPECT_FALSE(package.HasPart(QStringLiteral("word/_rels/settings.xml.rels")));
            continue;
        }
        QXmlStreamReader reader(settings);
        // Moves to the start of mailMerge. If the element is absent the reader runs to the end,
        // merge stays empty and the comparison below fails.
        while (!reader.atEnd()
               && !(reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("mailMerge"))) {
        }
        QStringList merge;
        // Visits the direct children of mailMerge and stops at its closing tag.
        while (reader.readNextStartElement()) {
            const auto attrs = reader.attributes();
            // Most settings keep their value in val, while the data source refers to a
            // relationship by id. An element with neither attribute gives an empty value, so
            // "linkToQuery=" stands for the bare element.
            const QString value =
                attrs.hasAttribute(kW, QStringLiteral("val"))
                    ? attrs.value(kW, QStringLiteral("val")).toString()
                    : attrs.value(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                                  QStringLiteral("id"))
                          .toString();
            merge << reader.name().toString() + u'=' + value;
            // Moves to the end of this child. Otherwise the next readNextStartElement() would meet
            // its closing tag, return false and end the loop after one entry.
            reader.skipCurrentElement();
        }
        // The comparison is of ordered lists, so the sequence of the elements counts as well as
        // their values.
        EXPECT_EQ(merge, (QStringList{QStringLiteral("mainDocumentType=formLetters"), QStringLiteral("linkToQuery="),
                                      QStringLiteral("dataType=textFile"), QStringLiteral("connectString="),
                                      QStringLiteral("query=SELECT * FROM Talvorn.csv"),
                                      QStringLiteral("dataSource=rIdDataSource")}));
        EXPECT_TRUE(ScanXml(rels).error.isEmpty());
        // The same id as the dataSource entry above, which ties the setting to its relationship.
        EXPECT_TRUE(rels.contains("Id=\"rIdDataSource\""));
        EXPECT_TRUE(rels.contains("relationships/mailMergeSource\""));
        // The target is a bare file name marked as external, so it carries no folder and the data
        // file is expected next to the document.
        EXPECT_TRUE(rels.contains("Target=\"Talvorn.csv\" TargetMode=\"External\""));
    }
}

TEST(DemoDocuments, InitialDataFileIsTheWorksheetHeaderAndOneRow)
{
    const QByteArray bytes = DemoDataFile();
    const QList<QByteArray> lines = bytes.split('\n');
    // Two lines, each ended by a line break, split into three pieces, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(lines[0], QByteArray("C01;C02;C03;C04;C05;C06;C07;C08;C09;C10;C11;C12;C13;C14;C15;C16;C17;\r"));
    EXPECT_TRUE(lines[1].endsWith(";\r"));
    // Every value is followed by a semicolon, the last included, so 17 columns give 17 semicolons.
    // That is also the lastColumn of Talvorq.doc.
    EXPECT_EQ(lines[1].count(';'), 17);
    // The byte C9 is É in Windows-1252. In UTF-8 the letter would take the two bytes C3 89 and
    // this search would fail.
    EXPECT_TRUE(bytes.contains("P\xC9REZ"));   // Windows-1252, no byte-order mark
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The split above found two line feeds, so two CR LF pairs mean that neither line ends in a
    // bare line feed.
    EXPECT_EQ(bytes.count("\r\n"), 2);
}

TEST(DemoDocuments, UnknownNameIsAnError)
{
    EXPECT_THROW(DemoDocument(QStringLiteral("Otro.doc")), EInOutError);
}

// Seven counts the six templates and the data file. The schema has to exist before FillDemoData
// writes to the database, and the files are read back from the store folder passed to it.
TEST(DemoDocuments, DemoInitStoresTheSevenFilesInTheWorkFolder)
{
    zbtest::EngineDb engine(SqlEngine::SQLite);
    ASSERT_TRUE(engine.ok());
    CreateSchema(engine.db());
    const QString store = engine.filePath(QStringLiteral("files"));
    FillDemoData(engine.db(), store);
    const QDir work(store + QStringLiteral("/c/Zumbek/Pelm/nm/wrk"));
    // Compared part by part: the archive's entry times follow the clock.
    for (const QString& name : DemoDocumentNames()) {
        SCOPED_TRACE(name.toStdString());
        const word::OoxmlPackage stored = word::OoxmlPackage::Read(work.filePath(name));
        const auto parts = DemoDocumentParts(name);
        // With equal counts and every expected part compared below, a stored package cannot carry
        // an additional part unnoticed.
        EXPECT_EQ(stored.PartNames().size(), parts.size());
        for (const auto& [part, bytes] : parts)
            EXPECT_EQ(stored.Part(part), bytes) << part.toStdString();
    }
    EXPECT_EQ(zbtest::readFile(work.filePath(QStringLiteral("Talvorn.csv"))), DemoDataFile());
}

// LibreOffice opens each template and shows its fixed texts and field names.
TEST(DemoDocuments, LibreOfficeReadsEveryTemplate)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (soffice.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "soffice or pdftotext not installed";
    QTemporaryDir tmp;
    ASSERT_NO_THROW(WriteDemoDocuments(tmp.path()));
    // The profile lies in the temporary folder, so the run neither uses nor changes the user's own
    // LibreOffice profile and does not hand its work to an instance already open on it.
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("-env:UserInstallation=file://") + tmp.filePath(QStringLiteral("profile")),
                     QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), tmp.path()};
    for (const QString& name : DemoDocumentNames())
        args << tmp.filePath(name);
    QProcess convert;
    convert.start(soffice, args);
    // One process converts all the templates, so the three minutes cover the whole batch. The exit
    // code is not examined here; a template that was not converted shows up below as empty text.
    ASSERT_TRUE(convert.waitForFinished(180000));
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const QString pdf = tmp.filePath(QString::fromLatin1(kind.name).replace(QStringLiteral(".doc"),
                                                                                 QStringLiteral(".pdf")));
        QProcess read;
        // The final "-" sends the text to standard output instead of a file.
        read.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(read.waitForFinished(60000));
        // simplified() turns each run of spaces and line breaks into a single space, so a fixed
        // text that the page layout wraps over two lines can still match.
        const QString text = QString::fromUtf8(read.readAllStandardOutput()).simplified();
        ASSERT_FALSE(text.isEmpty()) << "no PDF for " << kind.name;
        EXPECT_TRUE(text.contains(QStringLiteral("ENTIDAD EMPLEADORA")));
        EXPECT_TRUE(text.contains(QStringLiteral("«C01»")));
        // Together with C01 this checks both ends of the column range in the rendered pages, for
        // example «C96» for RHaberes.doc.
        EXPECT_TRUE(text.contains(u'«' + Column(kind.lastColumn) + u'»'));
        for (const QString& fixed : kind.texts)
            EXPECT_TRUE(text.contains(fixed)) << fixed.toStdString();
    }
}

}  // namespace

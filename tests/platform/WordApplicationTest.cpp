/*
 * Runs mail merges through the word classes and checks what ends up on disk. The fixture writes a
 * template and its data file into a temporary folder, and mergeAndSave takes them from opening to
 * a saved document. Results are read back as OOXML parts, or as the text of a PDF when LibreOffice
 * and pdftotext are present; steps that need a missing tool are skipped. The failure tests compare
 * error messages, taken with messageOf, with the file names they have to contain.
 */
#include "platform/word/MergeDataFile.h"
#include "platform/word/OfficeConverter.h"
#include "platform/word/OoxmlPackage.h"
#include "platform/word/WordApplication.h"

#include "TestSupport.h"
#include "WordFixtures.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace word;
using namespace wordtest;

namespace {

// The start of an old binary document. One test expects a saved .doc to begin with it; others put
// 1000 zero bytes after it to get a file that is taken for an old document but cannot be read.
const QByteArray kOle("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// The text of a PDF, pages separated by form feeds; empty when pdftotext is missing.
QString pdfText(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess proc;
    // The final "-" sends the text to standard output, and -layout keeps the words of a printed
    // line together so whole phrases can be searched for.
    proc.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    proc.waitForFinished(60000);
    return QString::fromUtf8(proc.readAllStandardOutput());
}

class WordApplicationFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // A template with a header field and a body field per column, and its data file.
    void writeTemplateAndData(const QString& templateName, const QList<QStringList>& rows)
    {
        DocParts parts;
        parts.header = QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">Resolución de </w:t></w:r>")
                      + simpleField(QStringLiteral("MERGEFIELD C01"), QStringLiteral("«C01»")) + QStringLiteral("</w:p>");
        // The field instruction is split into " MERGEFIELD " and "C01 ", so the pieces have to be
        // joined before the column name can be read. The other fields are simple ones, which
        // covers both forms.
        parts.body = QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">Señor(a) </w:t></w:r>")
                    + complexField({QStringLiteral(" MERGEFIELD "), QStringLiteral("C01 ")}, QStringLiteral("«C01»"))
                    + QStringLiteral("<w:r><w:t xml:space=\"preserve\">, monto </w:t></w:r>")
                    + simpleField(QStringLiteral("MERGEFIELD C02"), QStringLiteral("«C02»")) + QStringLiteral("</w:p>");
        parts.linkTarget = QStringLiteral("Talvorn.csv");
        makeDocument(parts).Write(path(templateName));
        // The 2 matches columns C01 and C02, so each row needs two values. With no rows the file
        // holds just the header, which the case without records relies on.
        QByteArray csv = EncodeHeader(2);
        for (const QStringList& row : rows)
            csv += EncodeRow(row);
        zbtest::touch(path(QStringLiteral("Talvorn.csv")), csv);
    }

    // The module's sequence: open, attach the data file, merge every record, close the
    // template, save the merged document.
    void mergeAndSave(const QString& templateName, const QString& target)
    {
        auto app = CreateWordApplication();
        app->SetVisible(false);
        // A pointer rather than a reference, because it moves from the template to the merged
        // document further down.
        TWordDocument* doc = &app->Documents().Open(path(templateName));
        // Fills the positions between the arguments that matter, since they are passed by position
        // and the last one could not be reached otherwise.
        const Variant o;
        doc->MailMerge().OpenDatasource(path(QStringLiteral("Talvorn.csv")), o, Variant(true), o, o, o, o, o, o, o,
                                        o, o, o, o, o, Variant(8));
        // The result becomes a second open document and the template stays as it was, hence the
        // count of 2 after Execute.
        doc->MailMerge().SetDestination(kWdSendToNewDocument);
        doc->MailMerge().Datasource().SetFirstRecord(1);
        doc->MailMerge().Datasource().SetLastRecord(kWdDefaultLastRecord);
        doc->MailMerge().Execute(Variant(false));
        // A failed ASSERT leaves only this helper, and the calling test goes on to its own checks.
        ASSERT_EQ(app->Documents().Count(), 2);
        doc->Close();
        ASSERT_EQ(app->Documents().Count(), 1);
        // Positions start at 1. With the template closed, the merged document has moved up to the
        // first place, so this must come after Close.
        doc = &app->Documents().item(1);
        doc->SaveAs(target);
        app->Quit(Variant(kWdDoNotSaveChanges));
        EXPECT_EQ(app->Documents().Count(), 0);
    }
};

}  // namespace

TEST_F(WordApplicationFixture, MergesTheDataFileIntoANewDocumentSavedAsDocx)
{
    // The template keeps its old name and is known by its content.
    writeTemplateAndData(QStringLiteral("Resp.doc"),
                         {{QStringLiteral("Pérez; Ana"), QStringLiteral("$ 1.234,50")},
                          {QStringLiteral("Núñez \"Toño\""), QStringLiteral("$ 10,00")}});
    // Read before the merge, to show afterwards that merging left the template's bytes untouched.
    const QByteArray before = zbtest::readFile(path(QStringLiteral("Resp.doc")));
    mergeAndSave(QStringLiteral("Resp.doc"), path(QStringLiteral("ZTalvorn.docx")));
    EXPECT_EQ(zbtest::readFile(path(QStringLiteral("Resp.doc"))), before);

    const OoxmlPackage merged = OoxmlPackage::Read(path(QStringLiteral("ZTalvorn.docx")));
    // One paragraph per record, in row order. The semicolon in the first name and the quotes in
    // the second would break a careless CSV reading, and both have to arrive unchanged.
    EXPECT_EQ(paragraphs(merged.Part(QStringLiteral("word/document.xml"))),
              (QStringList{QStringLiteral("Señor(a) Pérez; Ana, monto $ 1.234,50"),
                           QStringLiteral("Señor(a) Núñez \"Toño\", monto $ 10,00")}));
    // A leftover mailMerge entry would keep the saved document tied to its data source.
    EXPECT_FALSE(merged.Part(QStringLiteral("word/settings.xml")).contains("mailMerge"));

    // Everything above works without LibreOffice; skipping here gives up only the check of the
    // rendered pages.
    if (!OfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString pdf = ConvertWithOffice(path(QStringLiteral("ZTalvorn.docx")), QStringLiteral("pdf"), dir.path());
    const QString text = pdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // pdftotext ends each page with a form feed, so two pages come as "A\fB\f" and the empty piece
    // after the last one has to be dropped.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2) << text.toStdString();
    // The header is not in document.xml, which is why the pages are rendered: each record needs a
    // header with its own name, Pérez on the first page and Núñez on the second.
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Resolución de Pérez; Ana"))) << pages.at(0).toStdString();
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Señor(a) Pérez; Ana, monto $ 1.234,50")));
    EXPECT_TRUE(pages.at(1).contains(QStringLiteral("Resolución de Núñez \"Toño\"")));
    EXPECT_TRUE(pages.at(1).contains(QStringLiteral("monto $ 10,00")));
}

TEST_F(WordApplicationFixture, SavesWord97FilesAndOpensThemAgain)
{
    if (!OfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    writeTemplateAndData(QStringLiteral("Resr.doc"), {{QStringLiteral("Ñandú"), QStringLiteral("1")},
                                                      {QStringLiteral("Ávila"), QStringLiteral("2")}});
    // The .doc ending of the target is what asks for the old binary format; the template has the
    // same ending but other contents.
    const QString doc97 = path(QStringLiteral("salida/ZTalvorn.doc"));
    QDir().mkpath(path(QStringLiteral("salida")));
    mergeAndSave(QStringLiteral("Resr.doc"), doc97);
    EXPECT_TRUE(zbtest::readFile(doc97).startsWith(kOle));

    // An old binary document opens through the converter.
    auto app = CreateWordApplication();
    TWordDocument& reopened = app->Documents().Open(doc97);
    // Saved once more as docx so that its paragraphs can be read from the package.
    reopened.SaveAs(path(QStringLiteral("vuelta.docx")));
    const QStringList texts =
        paragraphs(OoxmlPackage::Read(path(QStringLiteral("vuelta.docx"))).Part(QStringLiteral("word/document.xml")));
    // Looks for the merged lines instead of comparing the full list, as the text has been through
    // two conversions by now.
    EXPECT_TRUE(texts.contains(QStringLiteral("Señor(a) Ñandú, monto 1"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Señor(a) Ávila, monto 2")));
}

TEST_F(WordApplicationFixture, FailuresNameTheirFilesWithTheLocalSeparatorOnly)
{
    writeTemplateAndData(QStringLiteral("Resp.doc"), {});
    zbtest::touch(path(QStringLiteral("texto.doc")), "Solo texto");
    zbtest::touch(path(QStringLiteral("viejo.doc")), kOle + QByteArray(1000, '\0'));
    auto app = CreateWordApplication();
    // The calls get the folder with Windows separators after it, as the module's work folder does.
    auto mixed = [&](const char* name) { return dir.path() + QLatin1Char('\\') + QString::fromLatin1(name); };
    // The spelling a message has to use: the call gets the folder, a backslash and no.doc, and the
    // message must show them joined by the local separator.
    auto shown = [&](const char* name) { return QDir::toNativeSeparators(path(QString::fromLatin1(name))); };
    struct Case
    {
        const char* name;
        std::function<void()> call;
        // Every one of these has to appear in the message; a merge without records names both the
        // data file and the template.
        QStringList named;
    };
    // All cases share app, so Resp.doc is opened in it twice. The damaged document has to fail
    // with its name whether or not LibreOffice is installed, so nothing is skipped here.
    const Case cases[] = {
        {"missing template", [&] { app->Documents().Open(mixed("no.doc")); }, {shown("no.doc")}},
        {"not a document", [&] { app->Documents().Open(mixed("texto.doc")); }, {shown("texto.doc")}},
        {"damaged old document", [&] { app->Documents().Open(mixed("viejo.doc")); }, {shown("viejo.doc")}},
        {"missing data file",
         [&] { app->Documents().Open(mixed("Resp.doc")).MailMerge().OpenDatasource(mixed("x.csv")); },
         {shown("x.csv")}},
        {"no record to merge",
         [&] {
             TWordDocument& d = app->Documents().Open(mixed("Resp.doc"));
             // This has to succeed: the file exists with its header, and the lack of records only
             // shows in Execute.
             d.MailMerge().OpenDatasource(mixed("Talvorn.csv"));
             d.MailMerge().Execute();
         },
         {shown("Talvorn.csv"), shown("Resp.doc")}},
    };
    for (const Case& c : cases) {
        const QString message = zbtest::messageOf(c.call);
        for (const QString& named : c.named)
            EXPECT_TRUE(message.contains(named)) << c.name << ": " << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1Char('\\'))) << c.name << ": " << message.toStdString();
    }
    // messageOf answers "(sin error)" when the call does not throw, so this demands an error for a
    // position past the open documents.
    EXPECT_NE(zbtest::messageOf([&] { app->Documents().item(9); }), QStringLiteral("(sin error)"));
}

TEST_F(WordApplicationFixture, WithoutLibreOfficeTheOldFormatIsRefusedNamingTheFile)
{
    writeTemplateAndData(QStringLiteral("Resp.doc"), {{QStringLiteral("a"), QStringLiteral("b")}});
    zbtest::touch(path(QStringLiteral("viejo.doc")), kOle + QByteArray(1000, '\0'));
    // Puts PATH back on every way out, including the return of a failed ASSERT. It must be created
    // before PATH is changed, because saved is read at that moment.
    struct PathGuard
    {
        QByteArray saved = qgetenv("PATH");
        ~PathGuard() { qputenv("PATH", saved); }
    } guard;
    // A folder that does not exist, so no program can be found through PATH.
    qputenv("PATH", path(QStringLiteral("sin-programas")).toLocal8Bit());
    ASSERT_FALSE(OfficeAvailable());
    auto app = CreateWordApplication();
    const QString opened = zbtest::messageOf([&] { app->Documents().Open(path(QStringLiteral("viejo.doc"))); });
    // Opens without a converter despite its .doc ending, because the contents are already in the
    // new format.
    TWordDocument& doc = app->Documents().Open(path(QStringLiteral("Resp.doc")));
    const QString saved = zbtest::messageOf([&] { doc.SaveAs(path(QStringLiteral("salida.doc"))); });
    // The new format needs no converter.
    const QString savedDocx = zbtest::messageOf([&] { doc.SaveAs(path(QStringLiteral("salida"))); });
    EXPECT_TRUE(opened.contains(path(QStringLiteral("viejo.doc"))) && opened.contains(QStringLiteral("LibreOffice")))
        << opened.toStdString();
    EXPECT_TRUE(saved.contains(path(QStringLiteral("salida.doc"))) && saved.contains(QStringLiteral("LibreOffice")))
        << saved.toStdString();
    // A refused save must not leave a file behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("salida.doc"))));
    EXPECT_EQ(savedDocx, QStringLiteral("(sin error)"));
    // The name was given without an ending: salida is written as salida.docx, and FullName follows
    // the file actually written.
    EXPECT_TRUE(OoxmlPackage::LooksLikeZip(zbtest::readFile(path(QStringLiteral("salida.docx")))));
    EXPECT_EQ(doc.FullName(), path(QStringLiteral("salida.docx")));
}

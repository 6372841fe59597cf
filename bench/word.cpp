// Word processor stand-in: resolution templates of 76 merge fields (a verbose one written as a word
// processor writes, and the demo folder's) merged with 1,000 records and saved, beside the anchors of writing a package of the merged size and copying its bytes.
#include "BenchMain.h"
#include "platform/word/MailMerge.h"
#include "platform/word/MergeDataFile.h"
#include "platform/word/OoxmlPackage.h"
#include "platform/word/WordApplication.h"
#include "suite/server/demo/DemoDocuments.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The template uses every column from 1 to 76: 3 in the headings, 16 in the recitals, 44 in the
// table, 7 in the value lines and 6 in the articles. The first 63 are fixed by the loop counts, so
// a number below that would leave fields without a column in the data.
constexpr int kColumns = 76;
constexpr int kRecords = 1000;

const char kNs[] = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
                   " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Runs as a word processor writes them: fonts, sizes and revision ids on each.
QString run(const QString& text, bool bold = false)
{
    // The text goes in unescaped, so it must already be valid XML. xml:space keeps the blanks at
    // its ends, which part the words from the merge field beside them.
    return QStringLiteral("<w:r w:rsidR=\"00B51C2A\" w:rsidRPr=\"004F3D11\"><w:rPr><w:rFonts w:ascii=\"Arial\" "
                          "w:hAnsi=\"Arial\" w:cs=\"Arial\"/>%1<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang "
                          "w:val=\"es-ES\"/></w:rPr><w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(bold ? QStringLiteral("<w:b/><w:bCs/>") : QString(), text);
}

QString field(int column)
{
    const QString name = QStringLiteral("C%1").arg(column, 2, 10, QLatin1Char('0'));
    const QString rPr = QStringLiteral("<w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:sz w:val=\"22\"/></w:rPr>");
    // The instruction is split over three instrText runs, so a reader has to join them to get "
    // MERGEFIELD C07 \* MERGEFORMAT " for column 7. What stands between the separate and end
    // marks, «C07», is the shown result that a merge replaces.
    return QStringLiteral("<w:r>%1<w:fldChar w:fldCharType=\"begin\"/></w:r><w:r>%1<w:instrText xml:space=\"preserve\"> "
                          "MERGEFIELD </w:instrText></w:r><w:r>%1<w:instrText>%2</w:instrText></w:r><w:r>%1<w:instrText "
                          "xml:space=\"preserve\"> \\* MERGEFORMAT </w:instrText></w:r><w:r>%1<w:fldChar "
                          "w:fldCharType=\"separate\"/></w:r><w:r>%1<w:noProof/><w:t>«%2»</w:t></w:r><w:r>%1<w:fldChar "
                          "w:fldCharType=\"end\"/></w:r>")
        .arg(rPr, name);
}

QString paragraph(const QString& runs, const char* jc = "both")
{
    return QStringLiteral("<w:p w:rsidR=\"00B51C2A\" w:rsidRDefault=\"00B51C2A\"><w:pPr><w:spacing w:after=\"120\" "
                          "w:line=\"276\" w:lineRule=\"auto\"/><w:jc w:val=\"%1\"/></w:pPr>%2</w:p>")
        .arg(QLatin1String(jc), runs);
}

QByteArray resolutionTemplate()
{
    const QString recital = QStringLiteral(
        "Que de conformidad con lo dispuesto en las normas vigentes sobre la materia, y en atención a la solicitud "
        "presentada por el interesado, corresponde reconocer y ordenar el pago de las prestaciones sociales "
        "causadas durante el tiempo de servicio, según la liquidación que se detalla a continuación, ");
    QString body = paragraph(run(QStringLiteral("RESOLUCIÓN NÚMERO "), true) + field(1), "center");
    body += paragraph(run(QStringLiteral("Por la cual se reconocen prestaciones a ")) + field(2) + run(QStringLiteral(", identificado con cédula ")) + field(3), "center");
    // The counter runs on through the loops below, so no column is used twice in the body: the
    // eight recitals take 4 and 5 up to 18 and 19.
    int column = 4;
    for (int i = 0; i < 8; ++i, column += 2)
        body += paragraph(run(recital) + field(column) + run(QStringLiteral(" y ")) + field(column + 1) + run(QStringLiteral(".")));
    QString rows;
    for (int r = 0; r < 11; ++r) {
        QString cells;
        // The 11 rows of 4 cells take columns 20 to 63, the first cell of a row aligned left and
        // the others right.
        for (int c = 0; c < 4; ++c)
            cells += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2200\" w:type=\"dxa\"/></w:tcPr>%1</w:tc>")
                         .arg(paragraph(field(column++), c == 0 ? "left" : "right"));
        rows += QStringLiteral("<w:tr w:rsidR=\"00B51C2A\">%1</w:tr>").arg(cells);
    }
    body += QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"8800\" w:type=\"dxa\"/><w:tblBorders><w:top w:val=\"single\" "
                           "w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"single\" w:sz=\"4\"/>"
                           "</w:tblBorders></w:tblPr>%1</w:tbl>")
                .arg(rows);
    // There is no start value: the loop goes on at 64 and stops at 70, which leaves 71 to 76 for
    // the articles.
    for (; column <= kColumns - 6; ++column)
        body += paragraph(run(QStringLiteral("Valor: ")) + field(column));
    for (; column <= kColumns; ++column)
        body += paragraph(run(QStringLiteral("ARTÍCULO: "), true) + field(column) + run(recital));
    // The section properties must come last in the body. rId2 has to match the header's id in
    // word/_rels/document.xml.rels, and the page size is in twentieths of a point: 12240 by 18720
    // is 8.5 by 13 inches.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document%1><w:body>%2"
                           "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"12240\" "
                           "w:h=\"18720\"/><w:pgMar w:top=\"1417\" w:right=\"1701\" w:bottom=\"1417\" w:left=\"1701\" "
                           "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>")
                .arg(QLatin1String(kNs), body))
        .toUtf8();
}

word::OoxmlPackage templatePackage()
{
    word::OoxmlPackage p;
    // The two overrides give the document and the header their own types; by the default for the
    // xml extension they would be plain application/xml.
    p.SetPart(QStringLiteral("[Content_Types].xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
              "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
              "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
              "<Override PartName=\"/word/header1.xml\" "
              "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/></Types>");
    p.SetPart(QStringLiteral("_rels/.rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
              "Target=\"word/document.xml\"/></Relationships>");
    // Targets are relative to the folder of the part that owns the relationships, so header1.xml
    // here means word/header1.xml.
    p.SetPart(QStringLiteral("word/_rels/document.xml.rels"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId2\" "
              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
              "Target=\"header1.xml\"/></Relationships>");
    // Column 1 appears here as well as in the title, so a merge has a field to fill outside the
    // document part too.
    p.SetPart(QStringLiteral("word/header1.xml"),
              (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:hdr%1>%2</w:hdr>")
                   .arg(QLatin1String(kNs), paragraph(run(QStringLiteral("Resolución ")) + field(1), "right")))
                  .toUtf8());
    p.SetPart(QStringLiteral("word/document.xml"), resolutionTemplate());
    return p;
}

QByteArray dataFile()
{
    QByteArray csv = word::EncodeHeader(kColumns);
    for (int r = 0; r < kRecords; ++r) {
        QStringList row;
        // Every fifth column is an amount, the rest are names. Row 0, column 5 gives "$
        // 100.035,00": 0 % 900 + 100 is 100, and 5 * 7 is 35, padded to three digits. The first
        // group stays between 100 and 999 for any row.
        for (int c = 1; c <= kColumns; ++c)
            row.append(c % 5 == 0 ? QStringLiteral("$ %1.%2,00").arg(r % 900 + 100).arg(c * 7 % 1000, 3, 10, QLatin1Char('0'))
                                  : QStringLiteral("PÉREZ GÓMEZ %1-%2").arg(r).arg(c));
        csv += word::EncodeRow(row);
    }
    return csv;
}

struct Files
{
    // The folder has to stay ahead of the paths: they are initialised from it in order of
    // declaration.
    QTemporaryDir dir;
    QString templatePath = dir.filePath(QStringLiteral("Resp.doc"));
    QString dataPath = dir.filePath(QStringLiteral("Talvorn.csv"));
    QString outPath = dir.filePath(QStringLiteral("ZTalvorn.docx"));

    Files()
    {
        templatePackage().Write(templatePath);
        QFile f(dataPath);
        f.open(QIODevice::WriteOnly);
        f.write(dataFile());
    }

    // The module's calls: open, attach the data file, merge every record, save.
    void mergeAndSave(const QString& documentPath = QString()) const
    {
        auto app = word::CreateWordApplication();
        word::TWordDocument* doc = &app->Documents().Open(documentPath.isEmpty() ? templatePath : documentPath);
        doc->MailMerge().OpenDatasource(dataPath);
        doc->MailMerge().Datasource().SetLastRecord(word::kWdDefaultLastRecord);
        doc->MailMerge().Execute(Variant(false));
        // Closing the template first leaves the merge result as the first document, which is the
        // one item(1) saves.
        doc->Close();
        app->Documents().item(1).SaveAs(outPath);
        app->Quit(Variant(word::kWdDoNotSaveChanges));
    }
};

const Files& files()
{
    // Built on first use and kept until the process ends, when QTemporaryDir removes the folder.
    // The benchmarks share outPath, and each one that reads it merges again first, so it works
    // alone under a filter too.
    static const Files f;
    return f;
}

void BM_MergeAndSave1000x76(benchmark::State& state)
{
    const Files& f = files();
    for (auto _ : state)
        f.mergeAndSave();
    // Read after the loop, so it is the last iteration's output that is measured: the unpacked
    // document part, then the packed file, in units of 1,000,000 bytes.
    const word::OoxmlPackage merged = word::OoxmlPackage::Read(f.outPath);
    state.counters["document_xml_MB"] = double(merged.Part(QStringLiteral("word/document.xml")).size()) / 1e6;
    state.counters["docx_MB"] = double(QFile(f.outPath).size()) / 1e6;
}
BENCHMARK(BM_MergeAndSave1000x76)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The demo data folder's staff resolution, as the module merges it.
void BM_MergeAndSaveDemoResp1000x76(benchmark::State& state)
{
    const Files& f = files();
    const QString demo = f.dir.filePath(QStringLiteral("demo/Resp.doc"));
    // QFile does not create folders, so this one has to exist first. The subfolder lets the demo
    // document keep the name Resp.doc without overwriting the generated template.
    QDir().mkpath(f.dir.filePath(QStringLiteral("demo")));
    QFile out(demo);
    out.open(QIODevice::WriteOnly);
    out.write(DemoDocument(QStringLiteral("Resp.doc")));
    out.close();
    for (auto _ : state)
        f.mergeAndSave(demo);
    const word::OoxmlPackage merged = word::OoxmlPackage::Read(f.outPath);
    state.counters["document_xml_MB"] = double(merged.Part(QStringLiteral("word/document.xml")).size()) / 1e6;
    state.counters["docx_MB"] = double(QFile(f.outPath).size()) / 1e6;
}
BENCHMARK(BM_MergeAndSaveDemoResp1000x76)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The merge alone, in memory: template and records already read.
void BM_MergeInMemory1000x76(benchmark::State& state)
{
    // Template and rows are built once before the loop from the same generators as the files, so
    // the timing holds no package reading, CSV decoding or saving.
    const word::OoxmlPackage tpl = templatePackage();
    const QList<QStringList> rows = word::DecodeMergeData(dataFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(word::MergeDocument(tpl, rows, 1, -16, QStringLiteral("Resp.doc")));
}
BENCHMARK(BM_MergeInMemory1000x76)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Anchor: writing the merged package again, the same parts and size, without merging.
void BM_AnchorWritePackageOfTheMergedSize(benchmark::State& state)
{
    const Files& f = files();
    // The library may call this function more than once while it settles the iteration count; this
    // merge then runs again, but outside the timed loop.
    f.mergeAndSave();
    const word::OoxmlPackage merged = word::OoxmlPackage::Read(f.outPath);
    const QString copy = f.dir.filePath(QStringLiteral("copia.docx"));
    for (auto _ : state)
        merged.Write(copy);
}
BENCHMARK(BM_AnchorWritePackageOfTheMergedSize)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Anchor: copying the merged file's bytes.
void BM_AnchorCopyMergedFile(benchmark::State& state)
{
    const Files& f = files();
    f.mergeAndSave();
    const QString copy = f.dir.filePath(QStringLiteral("copia.bin"));
    for (auto _ : state) {
        // QFile::copy refuses to overwrite, so without the removal every iteration after the first
        // would fail and time no copying. The removal is part of the measured time.
        QFile::remove(copy);
        QFile::copy(f.outPath, copy);
    }
}
BENCHMARK(BM_AnchorCopyMergedFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBenchmarks(argc, argv);
}

// The RTF export as a word processor shows it: converted by LibreOffice to PDF, every word
// stands where the engine's own PDF puts it, page by page.

#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "tests/platform/report/RtfFidelity.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

using namespace report;

namespace {

// Checks the RTF export by preparing small reports, exporting them and examining what the word
// processor makes of the result. Each test skips itself when a needed tool is missing, then loads
// a layout, prepares it and exports into a temporary directory. Two of the tests compare word and
// line positions with the engine's PDF; the other reads back paragraphs and frames. The layout
// below serves the first two tests, and its expected counts depend on it: the band has two rows
// and starts a new page for each, so every memo appears twice.
const QByteArray kLayout = R"(<Report name="Prueba">
  <Page name="P" paper="A4" marginLeft="10" marginTop="10" marginRight="10" marginBottom="10">
    <PageHeader name="PH" height="24">
      <Picture name="Picture1" left="0" top="1" width="20" height="20" source=":/report-tests/emblema.png"/>
      <Memo name="mmMembrete" left="22" top="2" width="146" height="8" halign="center" valign="center" text="ENTIDAD EMPLEADORA">
        <Font name="Arial" height="19" bold="true"/>
      </Memo>
      <Memo name="mmTitulo" left="22" top="12" width="146" height="6" halign="center" text="HOJA DE TRABAJO PLANTA">
        <Font name="Arial" height="13" bold="true"/>
      </Memo>
    </PageHeader>
    <MasterData name="M" rowCount="2" height="100" stretch="true" startNewPage="true">
      <Memo name="mmIdent" left="0" top="0" width="190" height="6" halign="center" text="IDENTIFICACIÓN"><Frame/></Memo>
      <Memo name="mmEtiqueta" left="0" top="6" width="52" height="12" valign="center" text="CLASE DE PRESTACIÓN">
        <Font name="Arial Narrow" height="12" bold="true" italic="true"/><Frame/>
      </Memo>
      <Memo name="mmValor" left="52" top="6" width="40" height="12" halign="right" valign="center" text="$ 1.750.000,75"><Frame/></Memo>
      <Memo name="mmCentro" left="92" top="6" width="98" height="12" halign="center" valign="bottom" text="VALOR"><Frame/></Memo>
      <Memo name="mmTexto" left="0" top="20" width="190" height="10" stretch="actual" halign="justify" allowHtmlTags="true"
            text="Que el señor &lt;b&gt;OSORIO VALENCIA&lt;/b&gt;, identificado con la cédula de ciudadanía No. 80.123.456, prestó sus servicios a la entidad desde el 15 de enero de 2010, en el cargo de Profesional Universitario, con la asignación básica mensual que consta en la nómina, y que por ello tiene derecho al reconocimiento del tiempo de servicio y de la diferencia salarial, así:&#10;Segundo párrafo, corto."/>
      <Memo name="mmNota" left="0" top="32" width="120" height="20" stretch="actual" text="[gNota]"><Frame sides="left,right,bottom"/></Memo>
    </MasterData>
  </Page>
</Report>)";

TEST(ReportRtfFidelity, WordsStandWhereThePdfPutsThem)
{
    // GTEST_SKIP returns from the test body, so a machine without the tools reports a skip with
    // the reason instead of a failed conversion.
    if (const QString missing = rtfcheck::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    Report r;
    // Answers only for gNota, the one bracketed name in the layout; false tells the caller that
    // any other name was not resolved here.
    r.OnGetValue = [](const QString& name, Variant& value) {
        if (name != u"gNota")
            return false;
        // The two newlines make three lines of unequal length, so the memo with stretch="actual"
        // has several lines to place.
        value = Variant(u"Primera línea de la nota\nsegunda línea, algo más larga que la primera\ntercera"_qs);
        return true;
    };
    r.LoadFromXml(kLayout);
    r.PrepareReport();
    // Two rows, one page each. The expectations below count on both pages, so a different number
    // ends the test here.
    ASSERT_EQ(r.PreparedPageCount(), 2);
    const rtfcheck::Comparison c = rtfcheck::compareExports(r, dir.path(), QStringLiteral("hoja"));
    ASSERT_TRUE(c.converted);
    // An almost empty comparison could show no differences and pass, so a minimum amount of engine
    // output is required first.
    ASSERT_GT(c.engine.size(), 50);
    EXPECT_TRUE(c.differences.isEmpty()) << c.differences.join(u'\n').toStdString();
    EXPECT_EQ(c.agreement.pagesWithSameWords(), 2);
    // The result must be exactly 1.0, so a single line out of place is enough to fail.
    EXPECT_EQ(c.agreement.linesInPlace({1, 2}), 1.0);
}

// In the word processor a memo is one box holding its paragraphs, not a frame a word: the
// justified text is one paragraph that reflows when edited, and text that looks like RTF or
// carries accents and symbols reads as written.
TEST(ReportRtfFidelity, EachMemoIsItsParagraphsInOneBoxAndReadsAsWritten)
{
    if (const QString missing = rtfcheck::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    // After C++ escaping the text holds \b, \par, a lone backslash and one more closing brace than
    // opening ones. Written raw into RTF, these would act as control words and group ends.
    const QString hostile = u"Llaves {\\b no} y \\par barra \\ fin}"_qs;
    const QString accents = u"Ñandú, acción, pingüino: ¿sí? ¡€ 50!"_qs;
    Report r;
    // Captures the two strings by reference; they are declared before the report and so outlive it
    // and its handler.
    r.OnGetValue = [&](const QString& name, Variant& value) {
        if (name != u"gNota")
            return false;
        // The newline splits the value into two paragraphs, which is why the loop below looks for
        // each string separately.
        value = Variant(hostile + u'\n' + accents);
        return true;
    };
    r.LoadFromXml(kLayout);
    r.PrepareReport();
    const QString rtf = dir.filePath(QStringLiteral("hoja.rtf"));
    r.ExportToRtf(rtf);
    const QStringList paragraphs = rtfcheck::officeParagraphs(rtf, dir.path());
    // Stops early if the conversion gave next to nothing, before the counts below fail one by one.
    ASSERT_GT(paragraphs.size(), 10);
    // Mirrors the text of mmTexto without its bold tags and up to the &#10; break; what follows
    // the break is expected as its own paragraph. Change both together.
    const QString recital = u"Que el señor OSORIO VALENCIA, identificado con la cédula de ciudadanía No. 80.123.456, prestó sus "
                            u"servicios a la entidad desde el 15 de enero de 2010, en el cargo de Profesional Universitario, con "
                            u"la asignación básica mensual que consta en la nómina, y que por ello tiene derecho al "
                            u"reconocimiento del tiempo de servicio y de la diferencia salarial, así:"_qs;
    // Whole paragraphs are matched, so text broken into one paragraph per printed line would count
    // as 0.
    for (const QString& expected : {recital, u"Segundo párrafo, corto."_qs, hostile, accents, u"$ 1.750.000,75"_qs})
        EXPECT_EQ(paragraphs.count(expected), 2) << expected.toStdString();  // once a page
    // The emblem of each page is the only frame.
    EXPECT_EQ(rtfcheck::officeFrames(rtf, dir.path()), 2);
}

}  // namespace

namespace {

// A footer down to the paper's edge and a box around a whole band: the word processor keeps
// the pages as many as the engine's, with every line where the engine puts it.
TEST(ReportRtfFidelity, TextAtThePaperFootStaysOnItsPage)
{
    if (const QString missing = rtfcheck::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    Report r;
    // With no margins, the footer memo ends at 2 + 6 = 8, the full height of its band, and so
    // touches the paper's edge. The empty framed memo spans 10 to 38 of the 40 high band and
    // encloses mmDentro, at 15 to 21.
    r.LoadFromXml(R"(<Report name="Pie">
      <Page name="P" paper="A4" marginLeft="0" marginTop="0" marginRight="0" marginBottom="0">
        <PageFooter name="PF" height="8">
          <Memo name="mmPie" left="10" top="2" width="190" height="6" halign="right" text="Página [Page#] de la hoja"><Frame sides="top"/></Memo>
        </PageFooter>
        <MasterData name="M" rowCount="2" height="40" startNewPage="true">
          <Memo name="mmCaja" left="10" top="10" width="190" height="28"><Frame/></Memo>
          <Memo name="mmDentro" left="15" top="15" width="100" height="6" text="Dentro de la caja"/>
        </MasterData>
      </Page>
    </Report>)");
    r.PrepareReport();
    ASSERT_EQ(r.PreparedPageCount(), 2);
    const rtfcheck::Comparison c = rtfcheck::compareExports(r, dir.path(), QStringLiteral("pie"));
    ASSERT_TRUE(c.converted);
    // Text pushed past the foot would spill onto an extra page, which this count reveals apart
    // from the word and line checks.
    EXPECT_EQ(c.agreement.officePages, 2);
    EXPECT_EQ(c.agreement.pagesWithSameWords(), 2);
    EXPECT_EQ(c.agreement.linesInPlace({1, 2}), 1.0);
}

}  // namespace

// The RTF export as a word processor shows it: converted by LibreOffice to PDF, every word
// stands where the engine's own PDF puts it, page by page.

#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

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

struct Word
{
    int page;
    QString text;
    double x, y, right, bottom;  // points
};

QList<Word> wordsOf(const QString& pdftotext, const QString& pdf)
{
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<Word> words;
    int page = 0;
    static const QRegularExpression tag(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(u"<page")) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(u"&amp;"_qs, u"&"_qs).replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&quot;"_qs, u"\""_qs);
        words.append(Word{page, text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                          m.captured(4).toDouble()});
    }
    return words;
}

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
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (soffice.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    QTemporaryDir dir;
    Report r;
    r.OnGetValue = [](const QString& name, Variant& value) {
        if (name != u"gNota")
            return false;
        value = Variant(u"Primera línea de la nota\nsegunda línea, algo más larga que la primera\ntercera"_qs);
        return true;
    };
    r.LoadFromXml(kLayout);
    r.PrepareReport();
    ASSERT_EQ(r.PreparedPageCount(), 2);
    const QString pdf = dir.filePath(QStringLiteral("motor.pdf"));
    const QString rtf = dir.filePath(QStringLiteral("hoja.rtf"));
    r.ExportToPdf(pdf);
    r.ExportToRtf(rtf);
    QProcess convert;
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("perfil")),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                            QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), rtf});
    ASSERT_TRUE(convert.waitForFinished(180000));
    const QString converted = dir.filePath(QStringLiteral("lo/hoja.pdf"));
    ASSERT_TRUE(QFile::exists(converted)) << convert.readAllStandardError().toStdString();

    const QList<Word> engine = wordsOf(pdftotext, pdf);
    const QList<Word> office = wordsOf(pdftotext, converted);
    ASSERT_FALSE(engine.isEmpty());
    constexpr double kTolerance = 72 / 25.4;  // one millimetre, in points
    int pages = 0;
    for (const Word& w : office)
        pages = std::max(pages, w.page);
    EXPECT_EQ(pages, 2);
    QList<bool> used(office.size(), false);
    for (const Word& w : engine) {
        int best = -1;
        double distance = 1e9;
        for (int i = 0; i < office.size(); ++i) {
            const Word& o = office[i];
            if (used[i] || o.page != w.page || o.text != w.text)
                continue;
            const double d = std::hypot(o.x - w.x, o.bottom - w.bottom);
            if (d < distance) {
                distance = d;
                best = i;
            }
        }
        if (best < 0) {
            ADD_FAILURE() << "page " << w.page << ": \"" << w.text.toStdString() << "\" is missing";
            continue;
        }
        used[best] = true;
        const Word& o = office[best];
        EXPECT_LE(std::abs(o.x - w.x), kTolerance) << "page " << w.page << " \"" << w.text.toStdString() << "\" x "
                                                   << w.x << " against " << o.x;
        EXPECT_LE(std::abs(o.bottom - w.bottom), kTolerance) << "page " << w.page << " \"" << w.text.toStdString()
                                                             << "\" bottom " << w.bottom << " against " << o.bottom;
    }
    for (int i = 0; i < office.size(); ++i)
        EXPECT_TRUE(used[i]) << "page " << office[i].page << ": \"" << office[i].text.toStdString() << "\" was added";

    // For a look: ZB_RTF_LOOK names a folder that receives both PDFs.
    if (qEnvironmentVariableIsSet("ZB_RTF_LOOK")) {
        const QString look = qEnvironmentVariable("ZB_RTF_LOOK");
        QFile::remove(look + QStringLiteral("/motor.pdf"));
        QFile::remove(look + QStringLiteral("/office.pdf"));
        QFile::copy(pdf, look + QStringLiteral("/motor.pdf"));
        QFile::copy(converted, look + QStringLiteral("/office.pdf"));
    }
}

}  // namespace

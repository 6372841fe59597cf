// Keep-with rules of pagination, on layouts whose filler pushes the interesting band down
// to the page foot one step at a time.
#include "platform/report/Report.h"
#include "platform/report/Units.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace report;

namespace {

// A note of paragraphs of one to six lines (each word fills a line of the narrow memo) below
// a filler of the given height, in a band that may split.
QByteArray notesTemplate(double filler)
{
    return QStringLiteral(R"(<Report><Page name="P" paper="A4">
      <MasterData name="M" rowCount="1" height="%1">
        <Memo name="Relleno" width="190" height="5" text="RELLENO"/>
        <Child name="Notas" height="10" stretch="true" allowSplit="true">
          <Memo name="Nota" width="40" height="10" stretch="actual" text="[gNota]"/>
          <Child name="Fin" height="8"><Memo name="FinTexto" width="190" height="8" text="FIN"/></Child>
        </Child>
      </MasterData></Page></Report>)").arg(filler).toUtf8();
}

QString notes()
{
    QStringList paragraphs;
    for (int lines : {2, 3, 1, 5, 2, 4, 6, 3, 2, 1, 4, 2})
        paragraphs.append(QStringList(lines, QStringLiteral("MMMMMMMMMM")).join(u' '));
    return paragraphs.join(u'\n');
}

// Detail rows under a heading, closed by a total, below a filler of the given height.
QByteArray totalsTemplate(double filler, int rows)
{
    return QStringLiteral(R"(<Report><Page name="P" paper="A4">
      <PageHeader name="PH" height="10"><Memo name="Hoja" width="190" height="8" text="Hoja [Page#]"/></PageHeader>
      <MasterData name="M" rowCount="1" height="%1">
        <Memo name="Relleno" width="190" height="5" text="RELLENO"/>
        <DetailData name="DetailData3" rowCount="%2" height="6">
          <GroupHeader name="GroupHeader2" condition="1=1" height="12">
            <Memo name="Titulo" width="190" height="6" text="DEDUCCIONES"/>
            <Memo name="Columnas" top="6" width="190" height="6" text="DESCRIPCIÓN VALOR"/>
            <GroupFooter name="GroupFooter2" height="6"><Memo name="Total" width="190" height="6" text="TOTAL DEDUCIDO"/></GroupFooter>
          </GroupHeader>
          <Memo name="Fila" width="190" height="6" text="fila"/>
        </DetailData>
      </MasterData></Page></Report>)").arg(filler).arg(rows).toUtf8();
}

}  // namespace

// However low the note begins, no paragraph leaves a single line on either page, and none is lost.
TEST(ReportKeepWith, ASplitParagraphLeavesAtLeastTwoLinesOnEachPage)
{
    int split = 0, expectedLines = -1;
    for (double filler = 230; filler <= 276; filler += 0.7) {
        Report r;
        r.OnGetValue = [](const QString& name, Variant& value) {
            if (name != u"gNota")
                return false;
            value = Variant(notes());
            return true;
        };
        r.LoadFromXml(notesTemplate(filler));
        r.PrepareReport();
        ASSERT_GE(r.PreparedPageCount(), 2) << filler;
        QMap<int, QMap<int, int>> linesByParagraph;  // paragraph -> page -> lines
        int total = 0;
        for (const RenderedPage& page : r.preparedPages())
            for (const RenderedItem& item : page.items)
                if (item.name == u"Nota") {
                    for (const TextLine& line : item.lines) {
                        ++linesByParagraph[line.paragraph][page.number];
                        ++total;
                    }
                    EXPECT_LE(Units::toMm(item.rect.bottom()), 287.01) << filler;
                }
        if (expectedLines < 0)
            expectedLines = total;
        EXPECT_EQ(total, expectedLines) << "filler " << filler;
        for (auto p = linesByParagraph.begin(); p != linesByParagraph.end(); ++p) {
            if (p->size() < 2)
                continue;
            ++split;
            for (auto page = p->begin(); page != p->end(); ++page)
                EXPECT_GE(page.value(), 2) << "paragraph " << p.key() << " on page " << page.key() << ", filler " << filler;
        }
    }
    EXPECT_GT(split, 5);  // the range did hit splits inside paragraphs
}

// However low the rows end, the total never begins a page without the last row above it,
// and the heading never ends one.
TEST(ReportKeepWith, ATotalNeverStartsAPageWithoutItsLastRow)
{
    struct Case
    {
        int rows;
        double from, to;
    };
    for (const Case c : {Case{1, 240, 268}, Case{4, 225, 268}}) {
        int carried = 0;
        for (double filler = c.from; filler <= c.to; filler += 0.5) {
            Report r;
            r.LoadFromXml(totalsTemplate(filler, c.rows));
            r.PrepareReport();
            int rows = 0;
            for (const RenderedPage& page : r.preparedPages()) {
                double lastRow = -1, title = -1, total = -1;
                for (const RenderedItem& item : page.items) {
                    if (item.name == u"Fila") {
                        ++rows;
                        lastRow = std::max(lastRow, item.rect.top());
                    }
                    if (item.name == u"Titulo")
                        title = item.rect.top();
                    if (item.name == u"Total")
                        total = item.rect.top();
                    EXPECT_LE(Units::toMm(item.rect.bottom()), 287.01) << item.name.toStdString();
                }
                if (total >= 0) {
                    EXPECT_GE(lastRow, 0) << c.rows << " rows, filler " << filler << ": total alone on page " << page.number;
                    EXPECT_LT(lastRow, total);
                    if (page.number > 1)
                        ++carried;
                }
                if (title >= 0)
                    EXPECT_GT(lastRow, title) << c.rows << " rows, filler " << filler << ": heading alone on page " << page.number;
            }
            EXPECT_EQ(rows, c.rows) << filler;
        }
        EXPECT_GT(carried, 0) << c.rows << " rows: the range never pushed the total over";
    }
}

// A heading band marked to keep with the next one never ends a page: it goes over with the
// start of the notes below it, which may split.
TEST(ReportKeepWith, ABandKeptWithTheNextNeverEndsAPage)
{
    int carried = 0;
    for (double filler = 250; filler <= 272; filler += 0.5) {
        const QByteArray xml = QStringLiteral(R"(<Report><Page name="P" paper="A4">
          <MasterData name="M" rowCount="1" height="%1">
            <Memo name="Relleno" width="190" height="5" text="RELLENO"/>
            <Child name="Child12" height="6" keepWithNext="true">
              <Memo name="Observaciones" width="190" height="6" text="OBSERVACIONES"/>
              <Child name="Child6" height="10" stretch="true" allowSplit="true">
                <Memo name="Nota" width="190" height="10" stretch="actual" text="[gNota]"/>
              </Child>
            </Child>
          </MasterData></Page></Report>)").arg(filler).toUtf8();
        Report r;
        r.OnGetValue = [](const QString& name, Variant& value) {
            if (name != u"gNota")
                return false;
            value = Variant(QStringList(12, QStringLiteral("línea de la nota")).join(u'\n'));
            return true;
        };
        r.LoadFromXml(xml);
        r.PrepareReport();
        for (const RenderedPage& page : r.preparedPages()) {
            double heading = -1, note = -1;
            for (const RenderedItem& item : page.items) {
                if (item.name == u"Observaciones")
                    heading = item.rect.bottom();
                if (item.name == u"Nota" && !item.lines.isEmpty())
                    note = item.rect.top();
            }
            if (heading < 0)
                continue;
            EXPECT_GE(note, heading - 0.01) << "filler " << filler << ": the heading ends page " << page.number;
            if (page.number > 1)
                ++carried;
        }
    }
    EXPECT_GT(carried, 0);
}

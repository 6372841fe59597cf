/*
 * Prepares small reports and checks how bands, groups, stretched memos and subreports fall on the
 * pages. Sample folders go through PrepareSample with a Report and its ReportTestData; the other
 * tests load a template themselves, attach data or handlers where needed, and call PrepareReport
 * before they read any page. Results are read in two ways: as lines of the dumpPages text, picked
 * by band with bandLines, or as RenderedItem values on the pages. Template sizes are in
 * millimetres and rendered rectangles in dots, so Units converts between them.
 */
#include "ReportTestData.h"

#include "platform/report/Report.h"
#include "platform/report/Units.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace report;

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    // An unreadable file gives an empty string, so a missing expected.txt shows up as a text
    // mismatch in the golden test.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The parameter is a folder name. The same string picks the sample PrepareSample builds and the
// folder expected.txt is read from.
class ReportGolden : public ::testing::TestWithParam<const char*>
{
};

// Each folder holds a template and the expected text dump of its prepared pages.
TEST_P(ReportGolden, DumpMatchesExpected)
{
    const QString dir = reportTestDir() + u'/' + QString::fromUtf8(GetParam());
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QString::fromUtf8(GetParam()));
    const QString dump = dumpPages(r.preparedPages());
    // The variable counts as set even when its value is empty. The new text is written before the
    // comparison below, so an update run compares the dump with what it has just saved. out closes
    // at the end of this block, which flushes the file before readText opens it.
    if (qEnvironmentVariableIsSet("ZB_UPDATE_GOLDEN")) {
        QFile out(dir + QStringLiteral("/expected.txt"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write(dump.toUtf8());
    }
    // Compared as std::string so that a mismatch is printed as readable text, which googletest
    // does not do for a QString by itself.
    EXPECT_EQ(dump.toStdString(), readText(dir + QStringLiteral("/expected.txt")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(ReportCases, ReportGolden, ::testing::Values("groups", "details", "split", "subreport"));

// Lines of the dump that belong to one band.
QStringList bandLines(const Report& r, const QString& band)
{
    QStringList out;
    for (const QString& line : dumpPages(r.preparedPages()).split(u'\n', Qt::SkipEmptyParts)) {
        // A dump line reads page, band, position, text, as in "1 Header1 20.0 NOMBRE", so section
        // 1, counted from zero, is the band. The whole field is compared: asking for Header1 does
        // not pick up a Header10.
        if (line.section(u' ', 1, 1) == band)
            out.append(line);
    }
    return out;
}

}  // namespace

TEST(ReportPagination, HeadersReprintAndGroupsCloseWithTheirTotals)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("groups"));
    const int pages = r.PreparedPageCount();
    // With a single page the checks for a repeated header would prove nothing, so the test stops
    // here.
    ASSERT_GE(pages, 2);
    // The column header starts every page, right below the page header.
    const QStringList headers = bandLines(r, QStringLiteral("Header1"));
    EXPECT_EQ(headers.size(), 2 * pages);  // two memos per header
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(headers.contains(QStringLiteral("%1 Header1 20.0 NOMBRE").arg(p))) << p;
    // 15 + 15 + 10 employees: the department totals add up each group alone.
    const QStringList footers = bandLines(r, QStringLiteral("GroupFooter1"));
    // A group footer leaves its label and its amount on separate dump lines. The "$ " picks the
    // amounts, one per department, in printing order.
    const QStringList totals = footers.filter(QStringLiteral("$ "));
    ASSERT_EQ(totals.size(), 3);
    // A footer prints after its data set moved on, yet shows the fields of its own group.
    const QStringList labels = footers.filter(QStringLiteral("Total D"));
    ASSERT_EQ(labels.size(), 3);
    // Employees are numbered through the whole report, so the last ones are 15, 15 + 15 = 30 and
    // 30 + 10 = 40. Showing 16 here would mean that the footer read the record after its group.
    EXPECT_TRUE(labels[0].endsWith(QStringLiteral("Total D1, último empleado 15")));
    EXPECT_TRUE(labels[1].endsWith(QStringLiteral("Total D2, último empleado 30")));
    EXPECT_TRUE(labels[2].endsWith(QStringLiteral("Total D3, último empleado 40")));
    EXPECT_TRUE(totals[0].endsWith(QStringLiteral("$ 16.102,50"))) << totals[0].toStdString();  // 15*1000 + 10.5*(0..14)
    EXPECT_TRUE(totals[2].endsWith(QStringLiteral("$ 13.622,50"))) << totals[2].toStdString();  // 10*1000 + 10.5*(30..39)
    const QStringList summary = bandLines(r, QStringLiteral("ReportSummary1"));
    ASSERT_EQ(summary.size(), 1);
    // All 40 employees: 40*1000 + 10.5*(0 + ... + 39) = 40000 + 10.5*780 = 48190. A group total
    // that was not reset, or was reset here too, would give another sum.
    EXPECT_TRUE(summary[0].endsWith(QStringLiteral("GRAN TOTAL 48.190,00"))) << summary[0].toStdString();
    // Page numbers know the total from the first pass.
    EXPECT_TRUE(bandLines(r, QStringLiteral("PageFooter1")).last().endsWith(QStringLiteral("Página %1 de %1").arg(pages)));
}

TEST(ReportPagination, StretchedMemoGrowsItsBandAndPushesObjectsBelow)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("groups"));
    const RenderedPage& page = r.preparedPages().front();
    // Both pointers refer to items inside the prepared page, so r must not be prepared again while
    // they are in use.
    const RenderedItem* note = nullptr;
    const RenderedItem* below = nullptr;
    for (const RenderedItem& item : page.items) {
        // Blank memos are passed over and the first one with text is kept.
        if (item.name == u"mmNota" && !item.plainText().isEmpty() && !note)
            note = &item;
        if (item.name == u"mmDebajo" && !item.plainText().isEmpty() && !below)
            below = &item;
    }
    ASSERT_TRUE(note && below);
    EXPECT_GE(note->lines.size(), 2);
    // Positions are in dots; half a dot of slack absorbs rounding.
    EXPECT_GE(below->rect.top(), note->rect.bottom() - 0.5);
    // The next employee row starts below the grown child band.
    double nextRowTop = -1;
    for (const RenderedItem& item : page.items) {
        if (item.name == u"mmNombre" && item.plainText() == u"EMPLEADO 05")
            nextRowTop = item.rect.top();
    }
    EXPECT_GE(nextRowTop, below->rect.bottom() - 0.5);
}

TEST(ReportPagination, EveryGroupStartsANewPageAndDetailsFollowTheirMaster)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("details"));
    ASSERT_EQ(r.PreparedPageCount(), 2);
    // The whole list is compared, so a repeated or reordered entry fails as well as a missing one.
    EXPECT_EQ(data.moves, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Text written by the host is shown as written.
    const QStringList cargo = bandLines(r, QStringLiteral("MasterData1")).filter(QStringLiteral("[Cargo]"));
    // Brackets and <b> must come out unchanged, neither evaluated as an expression nor read as
    // markup. The same 26.0 on both pages shows that the second contract starts at the height of
    // the first.
    EXPECT_EQ(cargo, (QStringList{QStringLiteral("1 MasterData1 26.0 [Cargo] <b>1"), QStringLiteral("2 MasterData1 26.0 [Cargo] <b>2")}));
    // The items of contract 1 print on page 1 with their total; contract 2 has none.
    const QStringList total = bandLines(r, QStringLiteral("GroupFooter1"));
    ASSERT_EQ(total.size(), 1);
    // The blank after the digit matters: without it, page 10 would match too.
    EXPECT_TRUE(total[0].startsWith(u"1 ")) << total[0].toStdString();
    EXPECT_TRUE(total[0].endsWith(QStringLiteral("TOTAL $ 1.750.000,75"))) << total[0].toStdString();
    // The signature closes every contract.
    const QStringList firma = bandLines(r, QStringLiteral("Child10"));
    EXPECT_EQ(firma.size(), 2);
}

TEST(ReportPagination, HighlightsChangeFontAndFill)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("details"));
    // Items are collected in the order the page holds them, so the same index in both lists stands
    // for the same detail row.
    QList<const RenderedItem*> desc, dates;
    for (const RenderedItem& item : r.preparedPages().front().items) {
        if (item.name == u"mmDesc") desc.append(&item);
        if (item.name == u"mmFecha") dates.append(&item);
    }
    ASSERT_EQ(desc.size(), 3);
    ASSERT_EQ(dates.size(), 3);
    EXPECT_FALSE(desc[0]->font.bold);
    EXPECT_TRUE(desc[1]->font.bold);  // Id 8
    EXPECT_EQ(dates[0]->font.color, QColor(Qt::black));
    EXPECT_EQ(dates[1]->font.color, QColor(Qt::white));  // a zero date prints white on white
    EXPECT_EQ(dates[1]->fill, QColor(Qt::white));
    // An invalid colour means no fill at all: the white fill of the row before must not carry over
    // to this one.
    EXPECT_FALSE(dates[2]->fill.isValid());
}

TEST(ReportPagination, SplitBandKeepsEveryLineInOrderAcrossPages)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("split"));
    ASSERT_GE(r.PreparedPageCount(), 2);
    QStringList lines;
    for (const RenderedPage& page : r.preparedPages()) {
        // The lowest point a line may reach, 42.5 mm above the paper's lower edge, in dots like
        // the item rectangles.
        const double bottom = page.size.height() - Units::fromMm(42.5);
        for (const RenderedItem& item : page.items) {
            if (item.name != u"mmNota")
                continue;
            for (const TextLine& line : item.lines) {
                // A line's y counts from the top of its item, so the item's own top has to be
                // added to get a page position.
                EXPECT_LE(item.rect.top() + line.y + line.height, bottom + 0.5) << line.plainText().toStdString();
                lines.append(line.plainText());
            }
        }
    }
    // Exactly one line per paragraph. Together with the ordered check below, this rules out lost,
    // repeated or swapped lines. The colon in the pattern keeps "Párrafo 1:" from matching
    // "Párrafo 10:".
    ASSERT_EQ(lines.size(), 90);
    for (int i = 0; i < 90; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("Párrafo %1:").arg(i + 1))) << lines[i].toStdString();
    // The label stays on the first page; the band's frame is open where the band continues.
    EXPECT_EQ(bandLines(r, QStringLiteral("Child6")).filter(QStringLiteral("NOTA 1")).size(), 1);
    // The band is rendered as an item under its own name, which carries its frame. It reaches over
    // every page here, so there must be one such item per page.
    QList<FrameStyle> frames;
    for (const RenderedPage& page : r.preparedPages())
        for (const RenderedItem& item : page.items)
            if (item.name == u"Child6")
                frames.append(item.frame);
    ASSERT_EQ(frames.size(), r.PreparedPageCount());
    EXPECT_TRUE(frames.first().top && frames.first().left && !frames.first().bottom);
    EXPECT_TRUE(!frames.last().top && frames.last().right && frames.last().bottom);
}

TEST(ReportPagination, PrepareDiscardsEarlierPagesUnlessAsked)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("details"));
    // Preparing again without an argument replaces the two pages. With false the new run is
    // appended, giving 2 + 2 = 4 pages, and numbering runs on, so the page at index 3 is number 4.
    r.PrepareReport();
    EXPECT_EQ(r.PreparedPageCount(), 2);
    r.PrepareReport(false);
    ASSERT_EQ(r.PreparedPageCount(), 4);
    EXPECT_EQ(r.preparedPages()[3].number, 4);
}

TEST(ReportPagination, BandEventsSeeComputedHeightsAndPageNumbers)
{
    // Inside the attribute, &quot; becomes a plain quote, so the memo's expression is
    // [Emp."note"].
    const QByteArray xml = R"(<Report><Page name="P" paper="A4">
      <PageHeader name="PageHeader2" height="6"><Memo name="mmCab" width="100" height="5" text="Sigue"/></PageHeader>
      <MasterData name="MasterData2" dataset="Emp" height="5" stretch="true">
        <Memo name="mmTexto" width="30" height="5" stretch="actual" text="[Emp.&quot;note&quot;]"/>
        <Line name="Line1" left="40" width="0" height="5"/>
      </MasterData></Page></Report>)";
    Report r;
    ReportTestData data;
    // The band asks for the data set Emp, which must be known to the report when PrepareReport
    // runs; an unknown name is an error there.
    data.attach(r);
    r.LoadFromXml(xml);
    QList<double> bandHeights;
    // The name is given in lower case on purpose: handlers find their band regardless of case. The
    // cast to Band holds because the name belongs to a band.
    r.SetHandler(QStringLiteral("pageheader2"), QStringLiteral("OnBeforePrint"), [&r](ReportComponent& sender) {
        // Visibility is set both ways on every call, so a value from an earlier page cannot
        // linger.
        static_cast<Band&>(sender).setVisible(r.pageNumber() > 1);
    });
    // Runs when the band's height for the current record is known but its objects are not yet
    // drawn, so a height given to the line here still shows on the page.
    r.SetHandler(QStringLiteral("MasterData2"), QStringLiteral("OnAfterCalcHeight"), [&](ReportComponent& sender) {
        const double h = static_cast<Band&>(sender).height();
        bandHeights.append(h);
        static_cast<ReportObject*>(r.FindObject(QStringLiteral("LINE1")))->setHeight(h);
    });
    r.PrepareReport();
    // One call per employee; calculating a record twice would give more than 40.
    ASSERT_EQ(bandHeights.size(), 40);
    EXPECT_GT(bandHeights[3], 5.0);  // the long note
    EXPECT_DOUBLE_EQ(bandHeights[0], 5.0);
    // The line took the band's height; the design height comes back for the next record.
    int lineIndex = 0;
    for (const RenderedPage& page : r.preparedPages()) {
        for (const RenderedItem& item : page.items) {
            if (item.name == u"Line1") {
                EXPECT_NEAR(Units::toMm(item.rect.height()), bandHeights[lineIndex], 1e-6) << lineIndex;
                ++lineIndex;
            }
        }
    }
    EXPECT_EQ(lineIndex, 40);
    // Both sides must agree: one page means no header line, several pages mean at least one.
    EXPECT_TRUE(bandLines(r, QStringLiteral("PageHeader2")).isEmpty() == (r.PreparedPageCount() == 1));
    for (const QString& line : bandLines(r, QStringLiteral("PageHeader2")))
        EXPECT_FALSE(line.startsWith(u"1 "));
}

TEST(ReportPagination, BandTallerThanAPageDoesNotHang)
{
    // 400 mm is more than the 297 mm of an A4 page, so no page can hold the band. Each of the
    // three rows must still take one page and then move on, giving 3 pages.
    const QByteArray xml = R"(<Report><Page name="P" paper="A4">
      <MasterData name="M" rowCount="3" height="400"><Memo name="m" width="10" height="5" text="x"/></MasterData>
      </Page></Report>)";
    Report r;
    r.LoadFromXml(xml);
    r.PrepareReport();
    EXPECT_EQ(r.PreparedPageCount(), 3);
}

TEST(ReportPagination, MissingDataSetIsAnError)
{
    const QByteArray xml = R"(<Report><Page name="P"><MasterData name="M" dataset="Nada" height="5"/></Page></Report>)";
    Report r;
    // Loading stays outside EXPECT_THROW: a template may name a data set that is not there yet,
    // and the error belongs to PrepareReport.
    r.LoadFromXml(xml);
    EXPECT_THROW(r.PrepareReport(), Exception);
}

TEST(ReportPagination, SubreportPrintsInsideItsBandAndItsPageNotAlone)
{
    Report r;
    ReportTestData data;
    PrepareSample(r, data, QStringLiteral("subreport"));
    ASSERT_EQ(r.PreparedPageCount(), 1);
    int rows = 0;
    for (const RenderedItem& item : r.preparedPages().front().items) {
        if (item.name == u"mmConcepto") {
            // Offsets add up: the rows must start 27 + 4 = 31 mm from the paper's left edge.
            EXPECT_NEAR(Units::toMm(item.rect.left()), 27.0 + 4.0, 1e-6);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 3);
}

TEST(ReportPagination, SubreportThatIncludesItselfIsAnError)
{
    // S1 leads from P1 into P2, where S2 asks for P2 again. Loading accepts this; preparing must
    // raise an error instead of recursing without end.
    const QByteArray xml = R"(<Report>
      <Page name="P1"><MasterData name="M1" rowCount="1" height="10"><Subreport name="S1" page="P2"/></MasterData></Page>
      <Page name="P2"><MasterData name="M2" rowCount="1" height="10"><Subreport name="S2" page="P2"/></MasterData></Page>
      </Report>)";
    Report r;
    r.LoadFromXml(xml);
    EXPECT_THROW(r.PrepareReport(), Exception);
}

TEST(ReportPagination, MemosStretchToTheBandsLargestMemoAndCentreTheirText)
{
    const QByteArray xml = R"(<Report><Page name="P" paper="A4">
      <MasterData name="Child6" rowCount="1" height="8" stretch="true">
        <Memo name="Etiqueta" width="20" height="8" stretch="max" valign="center" text="NOTA 1"><Frame/></Memo>
        <Memo name="Nota" left="20" width="40" height="8" stretch="actual" text="[gNota]"><Frame/></Memo>
      </MasterData></Page></Report>)";
    Report r;
    // Returning false tells the report that the name has no value here. The answer for gNota has
    // five lines, more than the 8 mm memo holds.
    r.OnGetValue = [](const QString& name, Variant& value) {
        if (name != u"gNota")
            return false;
        value = Variant(QStringLiteral("uno\ndos\ntres\ncuatro\ncinco"));
        return true;
    };
    r.LoadFromXml(xml);
    r.PrepareReport();
    const auto& items = r.preparedPages().front().items;
    // The band has no frame and leaves no item of its own, so only the two memos remain, in
    // template order, as the indexes below expect.
    ASSERT_EQ(items.size(), 2u);
    const RenderedItem& label = items[0];
    const RenderedItem& note = items[1];
    EXPECT_EQ(note.lines.size(), 5);
    EXPECT_GT(note.rect.height(), Units::fromMm(8));
    // The label's own text is one line, yet stretch="max" gives it exactly the height that the
    // note grew to.
    EXPECT_DOUBLE_EQ(label.rect.height(), note.rect.height());
    // One line, centred: equal space above and below.
    ASSERT_EQ(label.lines.size(), 1);
    const TextLine& line = label.lines.first();
    EXPECT_NEAR(line.y, label.rect.height() - line.y - line.height, 0.5);
    // The design comes back after printing.
    EXPECT_DOUBLE_EQ(r.FindMemo(QStringLiteral("Etiqueta"))->height(), 8.0);
    EXPECT_DOUBLE_EQ(r.FindBand(QStringLiteral("Child6"))->height(), 8.0);
}

TEST(ReportPagination, TemplatesLoadFromQtResources)
{
    Report fromFile, fromResource;
    // Two separate sets of test data, so reading records for one report cannot move the position
    // the other one starts from.
    ReportTestData a, b;
    a.attach(fromFile);
    b.attach(fromResource);
    fromFile.LoadFromFile(reportTestDir() + QStringLiteral("/details/template.xml"));
    fromResource.LoadFromFile(QStringLiteral(":/report-tests/details/template.xml"));
    fromFile.PrepareReport();
    fromResource.PrepareReport();
    EXPECT_EQ(dumpPages(fromResource.preparedPages()), dumpPages(fromFile.preparedPages()));
    EXPECT_THROW(fromResource.LoadFromFile(QStringLiteral(":/report-tests/no-existe.xml")), EInOutError);
}

TEST(ReportPagination, PaperSizesByNameOrNumberAndOrientation)
{
    const QByteArray xml = R"(<Report>
      <Page name="A" paper="9"><MasterData name="M1" rowCount="1" height="5"/></Page>
      <Page name="B" paper="Legal" orientation="landscape"><MasterData name="M2" rowCount="1" height="5"/></Page>
      </Report>)";
    Report r;
    r.LoadFromXml(xml);
    r.PrepareReport();
    ASSERT_EQ(r.PreparedPageCount(), 2);
    // Paper "9" must give A4, 210 x 297 mm. Legal is 215.9 x 355.6 mm upright, so landscape swaps
    // the two sides.
    EXPECT_NEAR(Units::toMm(r.preparedPages()[0].size.width()), 210.0, 1e-6);
    EXPECT_NEAR(Units::toMm(r.preparedPages()[0].size.height()), 297.0, 1e-6);
    EXPECT_NEAR(Units::toMm(r.preparedPages()[1].size.width()), 355.6, 1e-6);
    EXPECT_NEAR(Units::toMm(r.preparedPages()[1].size.height()), 215.9, 1e-6);
    EXPECT_TRUE(r.preparedPages()[1].landscape);
}

/*
 * Builds small reports from inline XML, prepares them and checks the items on the pages that come
 * out; it also checks how overly deep expressions are refused. A case loads its template through
 * LoadFromXml or an OnLoadTemplate callback, answers the bracketed names in OnGetValue, runs
 * PrepareReport and then reads the prepared pages. Callbacks have to be set before PrepareReport,
 * because values are asked for during that call. bandText and firstPlace turn the pages into plain
 * lines and positions that can be compared. The last cases cover what a failed, cancelled or
 * repeated preparation leaves behind.
 */
#include "platform/report/Expression.h"
#include "platform/report/Report.h"
#include "platform/report/Units.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace report;

namespace {

// Every text line of the prepared pages of one band, in page order.
QStringList bandText(const Report& r, const QString& memo)
{
    // An item split over several pages appears once per page under the same name, so its pieces
    // are joined here in reading order. A name that matches nothing gives an empty list.
    QStringList out;
    for (const RenderedPage& page : r.preparedPages())
        for (const RenderedItem& item : page.items)
            if (item.name == memo)
                for (const TextLine& line : item.lines)
                    out.append(line.plainText());
    return out;
}

// Page number and top (mm) of the first item with that name.
std::pair<int, double> firstPlace(const Report& r, const QString& name)
{
    for (const RenderedPage& page : r.preparedPages())
        for (const RenderedItem& item : page.items)
            if (item.name == name)
                return {page.number, Units::toMm(item.rect.top())};
    // Page 0 means not found. The cases expect page 1 or later, so a missing item fails them
    // instead of passing by accident.
    return {0, 0};
}

// One expression that must be refused. The text is a function, so the very long strings are built
// when their case runs and not while the tests are being registered.
struct DeepCase
{
    const char* what;
    std::function<QString()> text;
};

class ReportExpressionDepth : public ::testing::TestWithParam<DeepCase>
{
};

// Expressions nested beyond reason fail with a message instead of exhausting the stack.
TEST_P(ReportExpressionDepth, FailsWithAClearError)
{
    const QString text = GetParam().text();
    // FAIL returns from the test and throws nothing, so an accepted expression is not mistaken for
    // the expected error. An exception of another type is not caught here and fails the case too.
    try {
        Expression::parse(text);
        FAIL() << GetParam().what << " was accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"niveles")) << e.Message().toStdString();
        // The shortest input has 16001 characters (8000 + 1 + 8000), so a message under 300 cannot
        // be quoting the whole expression.
        EXPECT_LT(e.Message().size(), 300);
    }
}

// The sum and the product hold no brackets, yet they must fail with the same message: a long chain
// of operators counts as depth too. 99999 copies of "1+" and a closing 1 make the 100000 terms.
INSTANTIATE_TEST_SUITE_P(ReportCases, ReportExpressionDepth, ::testing::Values(
    DeepCase{"8000 parentheses", [] { return QString(8000, u'(') + u'1' + QString(8000, u')'); }},
    DeepCase{"100000 unary minuses", [] { return QString(100000, u'-') + u'1'; }},
    DeepCase{"100000 nots", [] { return QStringLiteral("not ").repeated(100000) + QStringLiteral("true"); }},
    DeepCase{"100000-term sum", [] { return QStringLiteral("1+").repeated(99999) + u'1'; }},
    DeepCase{"100000-term product", [] { return QStringLiteral("2*").repeated(99999) + u'1'; }},
    DeepCase{"nested calls", [] { return QStringLiteral("Trim(").repeated(5000) + QStringLiteral("'a'") + QString(5000, u')'); }}));

// The counterpart of the cases above: the limit must leave room for 100 brackets, 200 terms and
// 100 signs. It may share their suite name because theirs is registered with the ReportCases
// prefix.
TEST(ReportExpressionDepth, OrdinaryNestingStillWorks)
{
    // The expressions below hold nothing but literals and operators, so a context that answers
    // with empty values is enough to evaluate them.
    struct NoContext : ExpressionContext
    {
        Variant fieldValue(const QString&, const QString&) override { return {}; }
        Variant identifierValue(const QString&) override { return {}; }
        bool hasUserFunction(const QString&) const override { return false; }
        Variant callUserFunction(const QString&, const QList<Variant>&) override { return {}; }
        Variant aggregateValue(const ExprNode&) override { return {}; }
    } ctx;
    EXPECT_EQ(Expression::parse(QString(100, u'(') + u'7' + QString(100, u')'))->evaluate(ctx).toInt(), 7);
    EXPECT_EQ(Expression::parse(QStringLiteral("1+").repeated(199) + u'1')->evaluate(ctx).toInt(), 200);
    // 100 signs are an even number and cancel out, giving 3; losing a single one would give -3.
    EXPECT_EQ(Expression::parse(QString(100, u'-') + u'3')->evaluate(ctx).toInt(), 3);
}

// A value with tags prints them as written; the memo's own tags still style it.
TEST(ReportMarkup, DataValuesPrintLiterally)
{
    // The memo's tags are written as entities because they sit inside an XML attribute; once
    // parsed, the text reads <b>Sr.</b> [gNombre] y [gOtro].
    const QByteArray xml = R"(<Report><Page name="P" paper="A4">
      <MasterData name="M" rowCount="1" height="10">
        <Memo name="Nombre" width="150" height="10" allowHtmlTags="true" text="&lt;b&gt;Sr.&lt;/b&gt; [gNombre] y [gOtro]"/>
        <Memo name="Plano" top="0" left="0" width="150" height="10" text="[gNombre]"/>
      </MasterData></Page></Report>)";
    Report r;
    // The second value contains [gNombre] itself. It must come out as written, which shows that a
    // value, once inserted, is not searched for expressions again.
    r.OnGetValue = [](const QString& name, Variant& value) {
        if (name == u"gNombre")
            value = Variant(QStringLiteral("<b>Ñ</b> PEÑA"));
        else if (name == u"gOtro")
            value = Variant(QStringLiteral("<u>x</u> [gNombre]"));
        else
            return false;
        return true;
    };
    r.LoadFromXml(xml);
    r.PrepareReport();
    EXPECT_EQ(bandText(r, u"Nombre"_qs), QStringList{u"Sr. <b>Ñ</b> PEÑA y <u>x</u> [gNombre]"_qs});
    EXPECT_EQ(bandText(r, u"Plano"_qs), QStringList{u"<b>Ñ</b> PEÑA"_qs});
    for (const RenderedItem& item : r.preparedPages().front().items) {
        if (item.name != u"Nombre")
            continue;
        // The line is held as runs of one style each. The first must be the bold "Sr." from the
        // memo; a bold or underlined run after it would mean that a tag inside a value had been
        // obeyed.
        const QList<TextRun>& runs = item.lines.first().runs;
        ASSERT_FALSE(runs.isEmpty());
        EXPECT_EQ(runs.first().text, u"Sr."_qs);
        EXPECT_TRUE(runs.first().bold);
        for (int i = 1; i < runs.size(); ++i)
            EXPECT_FALSE(runs[i].bold || runs[i].underline) << runs[i].text.toStdString();
    }
}

// Size of one note and whether its band may split. The words printed are lines times wordsPerLine,
// for example 80 * 3 = 240.
struct LongCase
{
    const char* what;
    bool allowSplit;
    int lines;        // paragraphs of the note, one line each
    int wordsPerLine;
};

class ReportNoTextLost : public ::testing::TestWithParam<LongCase>
{
};

// A band taller than a page splits even when it may not, and a stretched memo keeps every line.
TEST_P(ReportNoTextLost, EveryLinePrints)
{
    const LongCase c = GetParam();
    const QByteArray xml = QStringLiteral(R"(<Report><Page name="P" paper="A4">
      <PageHeader name="PH" height="10"><Memo name="Hoja" width="190" height="8" text="Hoja [Page#]"/></PageHeader>
      <MasterData name="M" rowCount="1" height="20">
        <Memo name="Titulo" width="190" height="8" text="NOTAS"/>
        <Child name="Child8" height="10" stretch="true" allowSplit="%1">
          <Frame sides="left,right"/>
          <Memo name="Etiqueta" width="20" height="10" text="NOTA 2"/>
          <Memo name="Nota" left="20" width="170" height="10" stretch="actual" halign="justify" text="[gNota]"/>
          <Child name="Child9" height="10"><Memo name="Fin" width="190" height="8" text="FIN"/></Child>
        </Child>
      </MasterData></Page></Report>)").arg(c.allowSplit ? u"true"_qs : u"false"_qs).toUtf8();
    QStringList paragraphs;
    // Keeps counting from one paragraph to the next, so each word is unique and after the loops
    // this is the total: 240 for the 80-line notes, ending in p240.
    int word = 0;
    for (int i = 0; i < c.lines; ++i) {
        QStringList words;
        for (int w = 0; w < c.wordsPerLine; ++w)
            words.append(QStringLiteral("p%1").arg(++word));
        paragraphs.append(words.join(u' '));
    }
    Report r;
    r.OnGetValue = [&](const QString& name, Variant& value) {
        if (name != u"gNota")
            return false;
        value = Variant(paragraphs.join(u'\n'));
        return true;
    };
    r.LoadFromXml(xml);
    r.PrepareReport();
    // Without a second page nothing was split and the checks below would prove nothing.
    ASSERT_GT(r.PreparedPageCount(), 1);
    // Joining the lines and splitting again at blanks makes the result independent of where lines
    // wrap or pages break.
    const QStringList printed = bandText(r, u"Nota"_qs).join(u' ').split(u' ', Qt::SkipEmptyParts);
    // A dropped line makes the count smaller and a repeated one makes it larger; the first and
    // last words then confirm both ends.
    ASSERT_EQ(printed.size(), word) << c.what;
    EXPECT_EQ(printed.first(), u"p1"_qs);
    EXPECT_EQ(printed.last(), QStringLiteral("p%1").arg(word));
    // Nothing below the bottom margin; the band after the note follows it.
    for (const RenderedPage& page : r.preparedPages())
        for (const RenderedItem& item : page.items)
            EXPECT_LE(Units::toMm(item.rect.bottom()), 287.0 + 0.01) << item.name.toStdString() << " on page " << page.number;
    // The child band after the note must land on the last page, so it neither jumps ahead of the
    // note's remainder nor opens a page that the note does not reach.
    EXPECT_EQ(firstPlace(r, u"Fin"_qs).first, r.PreparedPageCount());
}

// The long cases stress different breaks: 20,000 words form a single paragraph that is broken by
// wrapping alone, while 2,000 one-word paragraphs are broken at each line end.
INSTANTIATE_TEST_SUITE_P(ReportCases, ReportNoTextLost, ::testing::Values(
    LongCase{"80-line note in a band that may not split", false, 80, 3},
    LongCase{"80-line note in a band that may split", true, 80, 3},
    LongCase{"20,000 words in a band that may not split", false, 1, 20000},
    LongCase{"2,000 short lines", false, 2000, 1}));

// Detail rows under a heading, the heading placed so low that its first row cannot follow.
QByteArray headedTemplate(double fillerHeight, bool reprint)
{
    // QString::arg fills the lowest numbered marker first, wherever it stands in the text, so the
    // calls go height, reprint, row count although %3 comes before %2. 60 rows of 6 mm need 360 mm
    // and cannot fit on one page.
    return QStringLiteral(R"(<Report><Page name="P" paper="A4">
      <MasterData name="M" rowCount="1" height="%1">
        <Memo name="Relleno" width="190" height="5" text="RELLENO"/>
        <DetailData name="DetailData3" rowCount="%3" height="6">
          <GroupHeader name="GroupHeader2" condition="1=1" height="12" reprintOnNewPage="%2">
            <Memo name="Titulo" width="190" height="6" text="DEDUCCIONES"/>
            <Memo name="Columnas" top="6" width="190" height="6" text="DESCRIPCIÓN VALOR"/>
            <GroupFooter name="GroupFooter2" height="6"><Memo name="Total" width="190" height="6" text="TOTAL"/></GroupFooter>
          </GroupHeader>
          <Memo name="Fila" width="190" height="6" text="fila"/>
        </DetailData>
      </MasterData></Page></Report>)")
        .arg(fillerHeight).arg(reprint ? u"true"_qs : u"false"_qs).arg(60).toUtf8();
}

TEST(ReportHeadings, AHeadingThatWouldEndAPageMovesWithItsFirstRow)
{
    // 277 mm of body: the heading (12 mm) fits below 270 mm of filler, its first row does not.
    Report r;
    r.LoadFromXml(headedTemplate(270, false));
    r.PrepareReport();
    ASSERT_GE(r.PreparedPageCount(), 2);
    const auto [titlePage, titleTop] = firstPlace(r, u"Titulo"_qs);
    const auto [rowPage, rowTop] = firstPlace(r, u"Fila"_qs);
    EXPECT_EQ(titlePage, 2);
    EXPECT_EQ(rowPage, 2);
    // 10 mm is the top margin, so the heading opens the page; its 12 mm put the first row at 22.
    EXPECT_NEAR(titleTop, 10.0, 0.01);
    EXPECT_NEAR(rowTop, 22.0, 0.01);
    // Page 1 ends with the filler alone.
    for (const RenderedItem& item : r.preparedPages().front().items)
        EXPECT_EQ(item.name, u"Relleno"_qs);
}

TEST(ReportHeadings, AHeadingWithRoomForItsFirstRowStays)
{
    Report r;
    // 259 + 12 + 6 = 277 mm, which fills the body exactly: a band that ends right on the limit
    // still fits.
    r.LoadFromXml(headedTemplate(259, false));  // 12 mm heading and one 6 mm row fit
    r.PrepareReport();
    EXPECT_EQ(firstPlace(r, u"Titulo"_qs).first, 1);
    EXPECT_EQ(firstPlace(r, u"Fila"_qs).first, 1);
}

TEST(ReportHeadings, AReprintedHeadingHeadsEveryPageOfItsRowsOnce)
{
    Report r;
    r.LoadFromXml(headedTemplate(270, true));
    r.PrepareReport();
    ASSERT_GE(r.PreparedPageCount(), 2);
    for (const RenderedPage& page : r.preparedPages()) {
        int titles = 0, rows = 0;
        // Start values that any real position replaces. Both are compared in the page's own units,
        // so no conversion to mm is needed.
        double firstRow = 1e9, title = -1;
        for (const RenderedItem& item : page.items) {
            if (item.name == u"Titulo") {
                ++titles;
                title = item.rect.top();
            }
            if (item.name == u"Fila") {
                ++rows;
                firstRow = std::min(firstRow, item.rect.top());
            }
        }
        // A page without rows, such as the first with its filler, must not carry a heading either.
        if (rows == 0) {
            EXPECT_EQ(titles, 0) << "page " << page.number;
            continue;
        }
        EXPECT_EQ(titles, 1) << "page " << page.number;
        EXPECT_LT(title, firstRow) << "page " << page.number;
    }
}

}  // namespace

namespace {

// Shared by the loading tests. Four records, each with a child band whose memo asks for gNota9, so
// a test chooses between success and failure by answering that name or not.
const QByteArray kNotes = R"(<Report><Page name="P" paper="A4">
  <MasterData name="M" rowCount="4" height="10">
    <Child name="Child8" height="10"><Memo name="mmNota" width="100" height="10" text="Nota: [gNota9]"/></Child>
  </MasterData></Page></Report>)";

TEST(ReportLoading, AnErrorWhilePreparingNamesTemplateBandAndMemo)
{
    Report r;
    // No OnGetValue is set, so gNota9 stays unresolved. The second argument is the name by which
    // the message refers to the template.
    r.LoadFromXml(kNotes, QStringLiteral("notas.xml"));
    try {
        r.PrepareReport();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Plantilla 'notas.xml', banda 'Child8', memo 'mmNota': Variable no declarada: gNota9"_qs);
    }
}

// The layout is read when its report is prepared: a broken file fails that run alone, and a
// mended one is used by the next run without reloading anything else.
TEST(ReportLoading, TheLayoutIsReadAtEveryPreparation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notas.xml"));
    // The QFile closes when the lambda ends, so the data is on disk before the next preparation
    // reads it. A failed ASSERT in here leaves the lambda, not the test.
    auto write = [&](const QByteArray& xml) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    };
    Report r;
    int loads = 0;
    // PrepareReport calls this with the report itself. The counter shows when the layout is read:
    // not on assignment, then once per run, the failing run included.
    r.OnLoadTemplate = [&](Report& report) {
        ++loads;
        report.LoadFromFile(path);
    };
    r.OnGetValue = [](const QString& name, Variant& value) {
        if (name != u"gNota9")
            return false;
        value = Variant(QStringLiteral("nueve"));
        return true;
    };
    EXPECT_EQ(loads, 0);
    write(kNotes.left(kNotes.size() / 2));  // truncated
    try {
        r.PrepareReport();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"línea")) << e.Message().toStdString();
    }
    EXPECT_EQ(r.PreparedPageCount(), 0);
    EXPECT_EQ(r.FindMemo(u"mmNota"_qs), nullptr);  // nothing half-read is kept
    write(kNotes);
    ASSERT_TRUE(r.PrepareReport());
    EXPECT_EQ(loads, 2);
    // One line for each of the four records, all with the value from OnGetValue.
    EXPECT_EQ(bandText(r, u"mmNota"_qs), QStringList(4, u"Nota: nueve"_qs));
}

TEST(ReportLoading, PreparationReportsProgressAndCanBeCancelled)
{
    Report r;
    r.LoadFromXml(kNotes);
    r.OnGetValue = [](const QString&, Variant& value) {
        value = Variant(QStringLiteral("x"));
        return true;
    };
    QList<std::pair<int, int>> seen;
    r.OnProgress = [&](int, int record, int records) { seen.append({record, records}); };
    ASSERT_TRUE(r.PrepareReport());
    // The extra parentheses keep the commas of the list from being taken as separate macro
    // arguments.
    EXPECT_EQ(seen, (QList<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    const int pages = r.PreparedPageCount();

    seen.clear();
    // Cancelling at record 2 stops the run before record 3 is announced, hence two entries. The
    // run returns false and keeps no pages, not even those of the finished records.
    r.OnProgress = [&](int, int record, int records) {
        seen.append({record, records});
        if (record == 2)
            r.CancelPreparation();
    };
    EXPECT_FALSE(r.PrepareReport());
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(r.PreparedPageCount(), 0);
    r.OnProgress = nullptr;
    ASSERT_TRUE(r.PrepareReport());  // a cancel does not carry over to the next run
    EXPECT_EQ(r.PreparedPageCount(), pages);
}

}  // namespace

namespace {

TEST(ReportLoading, PagesKeptFromAnEarlierRunSurviveTheReload)
{
    Report r;
    r.OnLoadTemplate = [](Report& report) { report.LoadFromXml(kNotes); };
    r.OnGetValue = [](const QString&, Variant& value) {
        value = Variant(QStringLiteral("x"));
        return true;
    };
    ASSERT_TRUE(r.PrepareReport());
    const int pages = r.PreparedPageCount();
    // Passing false keeps the pages already prepared and adds the new ones after them, with
    // numbering that continues, although the template is loaded again in between.
    ASSERT_TRUE(r.PrepareReport(false));
    EXPECT_EQ(r.PreparedPageCount(), 2 * pages);
    EXPECT_EQ(r.preparedPages().back().number, 2 * pages);
}

}  // namespace

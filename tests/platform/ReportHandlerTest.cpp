/*
 * Prepares one small report again and again while handlers are set, replaced and removed, and
 * compares the order of their calls as one comma-joined string. Handlers outlast a preparation, so
 * each step builds on those before it.
 */
#include "platform/report/Report.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace report;

namespace {

// A handler set again replaces the one before, an empty one removes it, and names and events
// match without regard to case.
TEST(ReportHandlers, SetAgainReplacesEmptyRemovesAndCaseIsIgnored)
{
    Report r;
    r.LoadFromXml(QByteArray(R"(<Report><Page name="P" paper="A4">
      <MasterData name="MasterData1" rowCount="2" height="10">
        <Memo name="M" width="50" height="5" text="x"/>
      </MasterData></Page></Report>)"));
    QStringList seen;
    auto run = [&] {
        seen.clear();
        r.PrepareReport();
        return seen.join(u',');
    };
    // Both names differ in case from the layout, yet the component passed in reports the layout's
    // own spelling.
    r.SetHandler(QStringLiteral("masterdata1"), QStringLiteral("onbeforeprint"),
                 [&](ReportComponent& s) { seen << QStringLiteral("a:") + s.name(); });
    EXPECT_EQ(run(), QStringLiteral("a:MasterData1,a:MasterData1"));
    r.SetHandler(QStringLiteral("MASTERDATA1"), QStringLiteral("OnBeforePrint"), [&](ReportComponent&) { seen << QStringLiteral("b"); });
    r.SetHandler(QStringLiteral("M"), QStringLiteral("OnBeforePrint"), [&](ReportComponent&) { seen << QStringLiteral("m"); });
    EXPECT_EQ(run(), QStringLiteral("b,m,b,m"));
    // Only the band's handler goes. The memo's stays, so two rows still give "m,m".
    r.SetHandler(QStringLiteral("MasterData1"), QStringLiteral("OnBeforePrint"), {});
    EXPECT_EQ(run(), QStringLiteral("m,m"));
    // A handler that sets handlers while it runs.
    r.SetHandler(QStringLiteral("m"), QStringLiteral("OnBeforePrint"), [&](ReportComponent&) {
        seen << QStringLiteral("n");
        // These entries are added while the handler itself is being called, so storing them must
        // not destroy the running function.
        for (int i = 0; i < 20; ++i)
            r.SetHandler(QStringLiteral("Otro%1").arg(i), QStringLiteral("OnBeforePrint"), [](ReportComponent&) {});
    });
    EXPECT_EQ(run(), QStringLiteral("n,n"));
}

}  // namespace

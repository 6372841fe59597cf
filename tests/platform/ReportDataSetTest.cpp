/*
 * Prints a master-detail report from a real TClientDataSet through DataSetAdapter and checks the
 * pages, the order of events and the errors. The report moves the client data set, each move fires
 * AfterScroll, and that handler refills the in-memory detail set which the report prints next. The
 * last test covers the links between reports and data sets, which must be cut whichever side is
 * destroyed first.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/report/DataSetAdapter.h"
#include "platform/report/Report.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

// contracts is the set the report walks; details depends on its current record, and scrolled logs
// each move.
class ReportDataSetAdapter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        contracts.AddField(TFieldType::ftFloat, QStringLiteral("COD_EMPL"));
        contracts.AddField(TFieldType::ftString, QStringLiteral("NRO_CONT"), 10);
        contracts.AddField(TFieldType::ftDate, QStringLiteral("FEC_INGR"));
        contracts.CreateDataSet();
        // Number and day follow from the code: 1002 gives contract "2" and 2 January 2010.
        const double codes[] = {1001, 1002, 1003};
        for (double c : codes) {
            contracts.Append();
            contracts.FieldByName(QStringLiteral("COD_EMPL")).SetAsFloat(c);
            contracts.FieldByName(QStringLiteral("NRO_CONT")).SetAsString(QString::number(int(c) - 1000));
            contracts.FieldByName(QStringLiteral("FEC_INGR")).SetAsDateTime(EncodeDate(2010, 1, int(c) - 1000));
            contracts.Post();
        }
        // The host rebuilds the contract's details on every move, as a data module does.
        contracts.AfterScroll = [this](TDataSet& d) {
            // The handler is attached after the records are in, so filling the set leaves no
            // entries in this log.
            scrolled.append(d.FieldByName(QStringLiteral("NRO_CONT")).AsString());
            details.clear();
            // One detail row per unit above 1000: code 1001 gets 1 row, 1003 gets 3. A detail set
            // read before this refill would print the previous contract's rows.
            for (int i = 0; i < d.FieldByName(QStringLiteral("COD_EMPL")).AsInteger() - 1000; ++i)
                details.appendRow({Variant(i + 1)});
        };
    }

    TClientDataSet contracts;
    MemoryDataSet details{QStringLiteral("Detalle"), {QStringLiteral("n")}};
    QStringList scrolled;
};

}  // namespace

TEST_F(ReportDataSetAdapter, ReportMovesTheRealDataSetAndItsScrollWorkRunsPerRecord)
{
    // The adapter's name, not that of the client data set, is what the template and the handlers
    // refer to.
    DataSetAdapter adapter(QStringLiteral("QryNmContr"), &contracts);
    adapter.setFieldAliases({{QStringLiteral("cod_empl"), QStringLiteral("COD_EMPL")},
                             {QStringLiteral("nro_cont"), QStringLiteral("NRO_CONT")},
                             {QStringLiteral("fec_ingr"), QStringLiteral("FEC_INGR")}});
    // The template asks for nro_cont through an alias and FEC_INGR by its real name, so both ways
    // must work. The detail band also prints a field of its master.
    const QByteArray xml = R"(<Report><Page name="P" paper="A4">
      <MasterData name="MasterData1" dataset="QryNmContr" height="6">
        <Memo name="m" width="190" height="6" text="[QryNmContr.&quot;nro_cont&quot;] [QryNmContr.&quot;FEC_INGR&quot;]"/>
        <DetailData name="DetailData1" dataset="Detalle" height="5">
          <Memo name="d" left="10" width="50" height="5" text="det [Detalle.&quot;n&quot;] de [QryNmContr.&quot;nro_cont&quot;]"/>
        </DetailData>
      </MasterData></Page></Report>)";
    Report r;
    r.AddDataSet(adapter);
    r.AddDataSet(details);
    QStringList events;
    // The handlers read the client data set itself, which shows that the cursor is already on the
    // new record when the event fires.
    r.SetHandler(QStringLiteral("QryNmContr"), QStringLiteral("OnFirst"), [&](ReportComponent&) { events << u"first"_qs + contracts.FieldByName(u"NRO_CONT"_qs).AsString(); });
    r.SetHandler(QStringLiteral("QryNmContr"), QStringLiteral("OnNext"), [&](ReportComponent&) { events << u"next"_qs + contracts.FieldByName(u"NRO_CONT"_qs).AsString(); });
    r.LoadFromXml(xml);
    r.PrepareReport();
    EXPECT_TRUE(contracts.Active());  // left open
    // Only the first three moves are fixed; later ones are left open.
    EXPECT_EQ(scrolled.mid(0, 3), (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
    EXPECT_EQ(events, (QStringList{u"first1"_qs, u"next2"_qs, u"next3"_qs}));
    // Each line holds page, band, top position and text. Tops add up band heights, 6 for a master
    // and 5 for a detail: 10 + 6 = 16, 16 + 5 = 21, 21 + 6 = 27.
    EXPECT_EQ(dumpPages(r.preparedPages()).toStdString(),
              "1 MasterData1 10.0 1 01/01/2010\n"
              "1 DetailData1 16.0 det 1 de 1\n"
              "1 MasterData1 21.0 2 02/01/2010\n"
              "1 DetailData1 27.0 det 1 de 2\n"
              "1 DetailData1 32.0 det 2 de 2\n"
              "1 MasterData1 37.0 3 03/01/2010\n"
              "1 DetailData1 43.0 det 1 de 3\n"
              "1 DetailData1 48.0 det 2 de 3\n"
              "1 DetailData1 53.0 det 3 de 3\n");
}

TEST_F(ReportDataSetAdapter, WithoutADataSetOrFieldTheErrorNamesIt)
{
    DataSetAdapter none(QStringLiteral("QryNada"));
    // Without a data set the adapter looks empty, and only moving to a record raises.
    EXPECT_TRUE(none.eof());
    EXPECT_EQ(none.recordCount(), 0);
    EXPECT_THROW(none.first(), EDatabaseError);
    DataSetAdapter adapter(QStringLiteral("QryNmContr"), &contracts);
    adapter.first();
    EXPECT_EQ(adapter.recordCount(), 3);
    // No aliases are set here, so cod_empl finds COD_EMPL by ignoring case.
    EXPECT_EQ(adapter.value(QStringLiteral("cod_empl")).toDouble(), 1001.0);
    EXPECT_EQ(adapter.fieldNames(), (QStringList{u"COD_EMPL"_qs, u"NRO_CONT"_qs, u"FEC_INGR"_qs}));
    // A try block instead of EXPECT_THROW, because the message must name the field that was asked
    // for.
    try {
        adapter.value(QStringLiteral("res_pose"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("res_pose")));
    }
}

// One data set may feed several reports; whichever goes first, none keeps a stale pointer.
TEST(ReportDataSetOwnership, ADataSetInTwoReportsLeavesBothWhenDestroyed)
{
    // Declared outside the block so that both reports outlive the data set.
    Report planta, rural;
    {
        MemoryDataSet contratos(QStringLiteral("QryNmContr"), {QStringLiteral("cod_empl")});
        planta.AddDataSet(contratos);
        rural.AddDataSet(contratos);
        EXPECT_EQ(planta.FindDataSet(QStringLiteral("QryNmContr")), &contratos);
        EXPECT_EQ(rural.FindDataSet(QStringLiteral("QryNmContr")), &contratos);
    }
    // The set must leave every report it joined; a link to just the latest one would leave a
    // dangling pointer in planta.
    EXPECT_EQ(planta.FindDataSet(QStringLiteral("QryNmContr")), nullptr);
    EXPECT_EQ(rural.FindDataSet(QStringLiteral("QryNmContr")), nullptr);

    // Now the other way round: the data set outlives both reports, which are destroyed in reverse
    // order, segundo first.
    MemoryDataSet detalle(QStringLiteral("Detalle"), {QStringLiteral("n")});
    {
        Report primero, segundo;
        primero.AddDataSet(detalle);
        segundo.AddDataSet(detalle);
        segundo.RemoveDataSet(detalle);
        // report() follows the latest link only, so it is null even though the set was also added
        // to primero.
        EXPECT_EQ(detalle.report(), nullptr);  // removed from the last report it joined
    }
    // Destroying primero must not bring back or leave a pointer to a dead report.
    EXPECT_EQ(detalle.report(), nullptr);
}

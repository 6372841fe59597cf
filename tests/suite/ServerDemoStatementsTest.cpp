// The module's own provider statements against the demo data, on both engines.
#include "ServerTestSupport.h"

#include "platform/values/DateTime.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/demo/DemoData.h"

namespace {

// Shortens the parameter lists below. Names are given without the colon they have in the
// statement.
TParamValue p(const char* name, TFieldType type, const Variant& value)
{
    return TParamValue{QString::fromLatin1(name), type, value};
}

// Runs the statements through a TDCOMConnection that opens a scratch data folder filled with demo
// data. The parameter is true for PostgreSQL and false for SQLite.
class ServerDemo : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam() && zbtest::pgConnInfo().isEmpty())
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        server = std::make_unique<zbtest::ScratchServer>(GetParam());
        // The folder must be filled before the login, since the demo user and its password are
        // made here.
        zbtest::InitDemoFolder(server->dir(), QStringLiteral("demo-clave"));
        conn.SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        conn.SetServer(server->dir());
        conn.Login(QStringLiteral("demo"), QStringLiteral("demo-clave"));
    }
    // Google Test calls this after a skipped SetUp as well, when the connection was never opened
    // and server is still null. The connection is closed first because it works on the folder that
    // server owns.
    void TearDown() override
    {
        conn.Close();
        server.reset();
    }

    // The lines are joined with CR LF, which SQL reads as white space, so a line may end in WHERE
    // with no trailing space.
    TDataPacket get(const char* provider, const QStringList& lines, const QList<TParamValue>& params)
    {
        return conn.GetRecords(QString::fromLatin1(provider), lines.join(QStringLiteral("\r\n")), params);
    }

    // Finds a column by name without regard to case, as engines differ in the case they report. An
    // unknown name records a failure and gives 0, so the caller's indexing reads the first column
    // instead of running past the end.
    static int field(const TDataPacket& packet, const char* name)
    {
        for (int k = 0; k < packet.fields.size(); ++k)
            if (packet.fields[k].name.compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
                return k;
        ADD_FAILURE() << "no field " << name;
        return 0;
    }

    std::unique_ptr<zbtest::ScratchServer> server;
    TDCOMConnection conn;
};

// The first query picks a contract, and its employee and contract numbers feed the statements that
// follow, so each of those has demo rows to find. The ordering makes the choice the same on each
// run.
TEST_P(ServerDemo, ModuleStatementsAnswerRows)
{
    // A contract with retroactive accumulations.
    const TDataPacket withRetro = get("DtsPTemporal",
        {QStringLiteral("SELECT A.COD_EMPL, A.NRO_CONT FROM NM_ACUMU A, NM_PROTO P WHERE A.COD_EMPR = 1 AND A.TIP_NOMI = 'X'"
                        " AND P.COD_EMPR = A.COD_EMPR AND P.COD_CONC = A.COD_CONC AND P.COD_PROT = :PROT ORDER BY 1, 2")},
        {p("PROT", TFieldType::ftInteger, Variant(DemoFacts::kRetroPrototype2026))});
    // Fatal, because the next statement takes its parameters from the first row.
    ASSERT_FALSE(withRetro.rows.isEmpty());
    const TDataPacket contracts = get("DtsPNmContr",
        {QStringLiteral("SELECT * FROM NM_CONTR"), QStringLiteral("WHERE 1=1 AND COD_EMPR = 1 AND COD_EMPL = :E AND NRO_CONT = :N")},
        {p("E", TFieldType::ftFloat, withRetro.rows[0][0]), p("N", TFieldType::ftString, withRetro.rows[0][1])});
    ASSERT_EQ(contracts.rows.size(), 1);
    const auto& c = contracts.rows[0];
    const Variant empl = c[field(contracts, "COD_EMPL")];
    const Variant cont = c[field(contracts, "NRO_CONT")];
    // SQLite holds this date as a number, so both the field's type and the value's type are
    // checked: a client must see a date on either engine.
    EXPECT_EQ(contracts.fields[field(contracts, "FEC_INGR")].type, TFieldType::ftDateTime);
    EXPECT_EQ(c[field(contracts, "FEC_INGR")].BaseType(), varDate);

    const TDataPacket employee = get("DtsPBiEmple",
        {QStringLiteral("SELECT * FROM BI_EMPLE WHERE"), QStringLiteral("COD_EMPR = :COD_EMPR AND"), QStringLiteral("COD_EMPL = :COD_EMPL")},
        {p("COD_EMPR", TFieldType::ftInteger, Variant(1)), p("COD_EMPL", TFieldType::ftFloat, Variant(empl.toDouble()))});
    ASSERT_EQ(employee.rows.size(), 1);

    const TDataPacket post = get("DtsPBiCargo",
        {QStringLiteral("SELECT * FROM BI_CARGO WHERE"), QStringLiteral("COD_EMPR = :COD_EMPR AND"), QStringLiteral("COD_CARG = :COD_CARG")},
        {p("COD_EMPR", TFieldType::ftInteger, Variant(1)),
         p("COD_CARG", TFieldType::ftString, c[field(contracts, "COD_CARG")])});
    EXPECT_EQ(post.rows.size(), 1);

    // Accumulations over the whole demo period, with date-time parameters.
    const TDataPacket acum = get("DtsPNmAcumu",
        {QStringLiteral("select a.cod_conc, c.tip_conc, sum(a.val_acum) as val_acum, SUM(a.val_tota) as val_tota"),
         QStringLiteral("from nm_acumu a, nm_conce c"), QStringLiteral("where (a.cod_empr = c.cod_empr) and"),
         QStringLiteral("(a.cod_conc = c.cod_conc) and"), QStringLiteral("a.COD_EMPR = :COD_EMPR AND"),
         QStringLiteral("a.COD_EMPL = :COD_EMPL AND"), QStringLiteral("a.NRO_CONT = :NRO_CONT AND"),
         QStringLiteral("a.FEC_ACUM <= :FEC_ACU1 AND"), QStringLiteral("a.FEC_ACUM >= :FEC_ACU2"),
         QStringLiteral("group by a.cod_conc, c.tip_conc")},
        {p("COD_EMPR", TFieldType::ftInteger, Variant(1)), p("COD_EMPL", TFieldType::ftFloat, empl),
         p("NRO_CONT", TFieldType::ftString, cont),
         p("FEC_ACU1", TFieldType::ftDateTime, Variant::fromDate(EncodeDateTime(2026, 12, 31, 23, 59, 59, 0))),
         p("FEC_ACU2", TFieldType::ftDateTime, Variant::fromDate(EncodeDate(2024, 1, 1)))});
    EXPECT_FALSE(acum.rows.isEmpty());
    // A sum is an expression rather than a table column, yet it must still be reported as a float.
    EXPECT_EQ(acum.fields[field(acum, "val_acum")].type, TFieldType::ftFloat);

    // The retroactive statement: MAX over a date column still answers a date.
    const TDataPacket retro = get("DtsPNmAcumuResRetro",
        {QStringLiteral("SELECT MAX(A.FEC_ACUM) FEC_ACUM, C.TIP_CONC, A.COD_CONC, C.NOM_CONC, SUM(A.VAL_ACUM) VAL_ACUM"),
         QStringLiteral("  FROM NM_ACUMU A, NM_CONCE C, NM_PROTO P"), QStringLiteral("  WHERE (A.COD_EMPR = C.COD_EMPR) AND"),
         QStringLiteral("    (A.COD_CONC = C.COD_CONC) AND"), QStringLiteral("    (A.COD_EMPR = :P_COD_EMPR) AND"),
         QStringLiteral("    (A.COD_EMPL = :P_COD_EMPL) AND"), QStringLiteral("    (A.NRO_CONT = :P_NRO_CONT) AND"),
         QStringLiteral("    (A.FEC_ACUM >= :P_FEC_DESD) AND"), QStringLiteral("    (A.FEC_ACUM <= :P_FEC_HAST) AND"),
         QStringLiteral("    (A.TIP_NOMI = 'X') AND"), QStringLiteral("    (A.COD_EMPR = P.COD_EMPR) AND"),
         QStringLiteral("    (A.COD_CONC = P.COD_CONC) AND"), QStringLiteral("    (P.COD_PROT = :P_COD_PROT)"),
         QStringLiteral("  GROUP BY C.TIP_CONC, A.COD_CONC, C.NOM_CONC"), QStringLiteral("  ORDER BY MAX(A.FEC_ACUM) ASC, C.TIP_CONC DESC")},
        {p("P_COD_EMPR", TFieldType::ftSmallint, Variant(1)), p("P_COD_EMPL", TFieldType::ftFloat, empl),
         p("P_NRO_CONT", TFieldType::ftString, cont),
         p("P_FEC_DESD", TFieldType::ftDateTime, Variant::fromDate(EncodeDate(2024, 1, 1))),
         p("P_FEC_HAST", TFieldType::ftDateTime, Variant::fromDate(EncodeDate(2026, 12, 31))),
         p("P_COD_PROT", TFieldType::ftUnknown, Variant(DemoFacts::kRetroPrototype2026))});
    EXPECT_FALSE(retro.rows.isEmpty());
    EXPECT_EQ(retro.fields[field(retro, "FEC_ACUM")].type, TFieldType::ftDateTime);
    for (const auto& row : retro.rows)
        EXPECT_EQ(row[field(retro, "FEC_ACUM")].BaseType(), varDate);

    // Days between two dates by subtraction, the form the module uses off SQL Server.
    const TDataPacket days = get("DtsPTemporal",
        {QStringLiteral("SELECT FEC_INGR - FEC_CONT AS DIAS FROM NM_CONTR WHERE COD_EMPR = :E AND FEC_CONT IS NOT NULL AND FEC_INGR IS NOT NULL")},
        {p("E", TFieldType::ftInteger, Variant(1))});
    ASSERT_FALSE(days.rows.isEmpty());
    // The engines answer the difference in different numeric types; what matters is that it
    // converts to a number without throwing.
    EXPECT_NO_THROW(days.rows[0][0].toDouble());

    // The company list of the base form.
    const TDataPacket companies = get("DtsPGnEmpre", {QStringLiteral("SELECT * FROM GN_EMPRE ORDER BY COD_EMPR")}, {});
    EXPECT_EQ(companies.rows.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Server, ServerDemo, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return std::string(i.param ? "PostgreSQL" : "SQLite"); });

} // namespace

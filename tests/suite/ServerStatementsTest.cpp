// A provider statement run again on the same connection: it sees the data and the schema as
// they are now, and nothing a request leaves in the session reaches the next one.
#include "ServerTestSupport.h"

#include "platform/values/DateTime.h"
#include "suite/base/TDCOMConnection.h"

using zbtest::ScratchServer;

namespace {

// Sends statements through a logged-in client and checks that running them again gives answers
// true to the present data, schema and session. Every test runs once on SQLite and once on
// PostgreSQL, with a server and a connection built anew by SetUp. Tests change the tables through
// the server object, outside the client connection, and then repeat the same SQL text through
// query, so that anything wrongly kept from the first run would show.
class ServerStatements : public testing::TestWithParam<bool>
{
protected:
    // The order matters: the tables come first, then the user, then the login as that user. A skip
    // returns before either pointer is set.
    void SetUp() override
    {
        if (postgres() && zbtest::pgConnInfo().isEmpty())
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        server = std::make_unique<ScratchServer>(postgres());
        server->run({
            QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA VARCHAR(60) PRIMARY KEY, HASH_CLAV VARCHAR(200) NOT NULL)"),
            QStringLiteral("CREATE TABLE BI_TEST (COD_EMPR INTEGER NOT NULL, NRO_CONT VARCHAR(12) NOT NULL,"
                           " NOM_EMPL VARCHAR(40), PRIMARY KEY (COD_EMPR, NRO_CONT))"),
            QStringLiteral("INSERT INTO BI_TEST VALUES (1, 'C-1', 'ANA')"),
            QStringLiteral("INSERT INTO BI_TEST VALUES (1, 'C-2', 'LUIS')"),
            QStringLiteral("INSERT INTO BI_TEST VALUES (2, 'C-3', 'EVA')"),
        });
        server->addUser(QStringLiteral("ana"), QStringLiteral("s3cret"));
        conn = std::make_unique<TDCOMConnection>();
        // With this protocol the server's name is a data directory, not a host and port, so no
        // HTTP server is started.
        conn->SetProtocol(QStringLiteral("local"));
        conn->SetServer(server->dir());
        conn->Login(QStringLiteral("ana"), QStringLiteral("s3cret"));
    }

    void TearDown() override
    {
        // The connection works on the server's directory, so it goes first. After a skipped SetUp
        // both pointers are null and the resets do nothing.
        conn.reset();
        server.reset();
    }

    bool postgres() const { return GetParam(); }

    TDataPacket query(const QString& sql, const QList<TParamValue>& params = {})
    {
        return conn->GetRecords(QStringLiteral("DtsPTemporal"), sql, params);
    }

    // The first column of the first row as text; no rows also gives an empty text.
    QString text(const QString& sql)
    {
        const TDataPacket p = query(sql);
        return p.rows.isEmpty() ? QString() : p.rows[0][0].toString();
    }

    std::unique_ptr<ScratchServer> server;
    std::unique_ptr<TDCOMConnection> conn;
};

// The name must match the :COD_EMPR marker in the queries.
TParamValue company(int value)
{
    return TParamValue{QStringLiteral("COD_EMPR"), TFieldType::ftInteger, Variant(value)};
}

TEST_P(ServerStatements, RepeatedQuerySeesNewRowsAndNewValues)
{
    const QString sql = QStringLiteral("SELECT NOM_EMPL FROM BI_TEST WHERE COD_EMPR = :COD_EMPR ORDER BY NRO_CONT");
    EXPECT_EQ(query(sql, {company(1)}).rows.size(), 2);
    // Company 1 had C-1 and C-2; adding C-4 makes three rows. Ordered by NRO_CONT, the changed C-1
    // is row 0 and the new C-4 is row 2.
    server->run({QStringLiteral("INSERT INTO BI_TEST VALUES (1, 'C-4', 'JUAN')"),
                 QStringLiteral("UPDATE BI_TEST SET NOM_EMPL = 'ANA MARIA' WHERE NRO_CONT = 'C-1'")});
    const TDataPacket after = query(sql, {company(1)});
    ASSERT_EQ(after.rows.size(), 3);
    EXPECT_EQ(after.rows[0][0].toString(), QStringLiteral("ANA MARIA"));
    EXPECT_EQ(after.rows[2][0].toString(), QStringLiteral("JUAN"));
    // The same text with another value must answer for company 2 alone, not with rows or
    // parameters of the earlier runs.
    const TDataPacket other = query(sql, {company(2)});
    ASSERT_EQ(other.rows.size(), 1);
    EXPECT_EQ(other.rows[0][0].toString(), QStringLiteral("EVA"));
}

TEST_P(ServerStatements, RepeatedQueryFollowsASchemaChange)
{
    // The asterisk makes the columns depend on the table as it is at each run: three at first,
    // four after the ALTER.
    const QString sql = QStringLiteral("SELECT * FROM BI_TEST WHERE COD_EMPR = :COD_EMPR");
    EXPECT_EQ(query(sql, {company(2)}).fields.size(), 3);
    // The second list holds the values of each statement in turn: none for the ALTER, one date for
    // the UPDATE.
    server->run({QStringLiteral("ALTER TABLE BI_TEST ADD COLUMN FEC_RETI %DATE%"),
                 QStringLiteral("UPDATE BI_TEST SET FEC_RETI = ? WHERE COD_EMPR = 2")},
                {{}, {server->date(EncodeDate(2021, 6, 30))}});
    const TDataPacket p = query(sql, {company(2)});
    ASSERT_EQ(p.fields.size(), 4);
    EXPECT_EQ(p.fields[3].type, TFieldType::ftDateTime);
    ASSERT_EQ(p.rows.size(), 1);
    // The date must arrive as a date value on both engines, not as text or a plain number.
    EXPECT_EQ(p.rows[0][3].BaseType(), varDate);
    EXPECT_DOUBLE_EQ(p.rows[0][3].toDateTime(), EncodeDate(2021, 6, 30));
}

TEST_P(ServerStatements, FailingQueryFailsAgainAndLeavesTheChannelWorking)
{
    const QString bad = QStringLiteral("SELECT NO_EXISTE FROM BI_TEST WHERE COD_EMPR = :COD_EMPR");
    // The second round would meet anything that the first failure left behind.
    for (int k = 0; k < 2; ++k)
        EXPECT_THROW(query(bad, {company(1)}), Exception) << k;
    // In PostgreSQL a failed statement blocks its transaction until a rollback, so a good query
    // here shows that the failure was cleared up.
    EXPECT_EQ(query(QStringLiteral("SELECT NOM_EMPL FROM BI_TEST WHERE COD_EMPR = :COD_EMPR"), {company(2)}).rows.size(), 1);
}

// What a reading statement can change in its session, and how the next request sees it.
struct Leftover
{
    const char* name;
    const char* change;
    const char* probe;   // answers one text that must not show the change
    // The text the probe would answer if the change had stayed; the test expects anything else.
    const char* untouched;
};

TEST_P(ServerStatements, SessionStateDoesNotReachTheNextRequest)
{
    if (!postgres())
        GTEST_SKIP() << "SQLite statements leave no session state behind";
    // The false given to set_config makes a change last for the session instead of the
    // transaction, so it would outlive its request if nothing undid it. A search path left at
    // pg_catalog would make its probe fail, as BI_TEST is not found there.
    const Leftover cases[] = {
        {"setting", "SELECT set_config('application_name', 'dejado', false)",
         "SELECT current_setting('application_name')", "dejado"},
        {"time limit", "SELECT set_config('statement_timeout', '0', false)",
         "SELECT current_setting('statement_timeout')", "0"},
        {"search path", "SELECT set_config('search_path', 'pg_catalog', false)",
         "SELECT COUNT(*) FROM BI_TEST", ""},
    };
    for (const Leftover& c : cases) {
        // The second round makes the change again after one has already been undone.
        for (int round = 0; round < 2; ++round) {
            query(QString::fromLatin1(c.change));
            EXPECT_NE(text(QString::fromLatin1(c.probe)), QString::fromLatin1(c.untouched)) << c.name << " " << round;
        }
    }
    // An advisory lock taken by a request is free once it ends.
    for (int round = 0; round < 2; ++round) {
        // This lock belongs to the session and not to a transaction, so a commit or rollback does
        // not free it. The try below answers at once, false while another session holds the lock.
        query(QStringLiteral("SELECT pg_advisory_lock(4242)"));
        EXPECT_TRUE(server->scalar(QStringLiteral("SELECT pg_try_advisory_lock(4242)")).toBool()) << round;
        // Gives back the lock that the try itself took, so the next round starts with it free.
        server->scalar(QStringLiteral("SELECT pg_advisory_unlock(4242)"));
    }
}

INSTANTIATE_TEST_SUITE_P(Server, ServerStatements, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // Ends each test's name with its engine, as in
                             // Server/ServerStatements.RepeatedQueryFollowsASchemaChange/PostgreSQL.
                             return std::string(info.param ? "PostgreSQL" : "SQLite");
                         });

} // namespace

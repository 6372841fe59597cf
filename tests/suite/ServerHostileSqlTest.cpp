// Client statements that mean harm, on both engines: the engine decides what a text is and what
// its channel lets it do; every case ends in a clear refusal, changes nothing, and the next
// user's statements on the same pooled connections answer as before.
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "suite/server/AppServer.h"

#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

using zbtest::ScratchServer;

namespace {

using Clock = std::chrono::steady_clock;

class HostileSql : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (postgres() && zbtest::pgConnInfo().isEmpty())
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        server = std::make_unique<ScratchServer>(postgres());
        ServerSettings s = server->settings();
        s.statementTimeout = 2;
        s.maxResultSize = 1024 * 1024;
        s.maxSqlLength = 64 * 1024;
        s.threads = 64;
        s.maxMemory = 256 * 1024 * 1024;  // rows of at most 512 KiB, below the result cap
        s.Save();
        server->run({QStringLiteral("CREATE TABLE ZB_INISRV (NOM_USUA VARCHAR(60), NOM_PROG VARCHAR(60), TEXTO TEXT,"
                                    " PRIMARY KEY (NOM_USUA, NOM_PROG))"),
                     QStringLiteral("INSERT INTO ZB_INISRV VALUES ('luis', 'ZTalvorn', 'CLAVE-DE-LUIS')"),
                     QStringLiteral("CREATE TABLE NM_MDEJA (COD_MDEJ INTEGER, NOM_MDEJ VARCHAR(40))"),
                     QStringLiteral("INSERT INTO NM_MDEJA VALUES (1, 'RENUNCIA')"),
                     QStringLiteral("INSERT INTO NM_MDEJA VALUES (2, 'PENSION')"),
                     QStringLiteral("CREATE TABLE T (A INTEGER, B VARCHAR(20))")});
        server->addUser(QStringLiteral("ana"), QStringLiteral("clave"));
        server->addUser(QStringLiteral("luis"), QStringLiteral("otra"));
        app = std::make_unique<AppServer>(server->dir());
        app->SetLogSink([](const QString&) {});
        ana = app->Login(QStringLiteral("ana"), QStringLiteral("clave"), QStringLiteral("ZTalvorn.X"));
        luis = app->Login(QStringLiteral("luis"), QStringLiteral("otra"), QStringLiteral("ZTalvorn.X"));
    }

    void TearDown() override
    {
        app.reset();
        server.reset();
    }

    bool postgres() const { return GetParam(); }

    // A provider's rows, or the refusal's message in error.
    TDataPacket read(const QString& session, const QString& sql, QString& error, const QList<TParamValue>& params = {})
    {
        error.clear();
        try {
            return app->GetRecords(session, QStringLiteral("DtsPTemporal"), sql, params);
        } catch (const Exception& e) {
            error = e.Message();
            return {};
        }
    }

    // EjecutarSQL's answer: empty on success, else its message.
    QString exec(const QString& session, const QString& sql, const QList<Variant>& values = {})
    {
        QList<Variant> in{Variant(sql)};
        in.append(values);
        QList<Variant> args{Variant::arrayOf(in), Variant(), Variant(QString())};
        const Variant answer = app->Call(session, QStringLiteral("EjecutarSQL"), args);
        return answer.toInt() == 0 ? QString() : (args[2].toString().isEmpty() ? QStringLiteral("?") : args[2].toString());
    }

    // The other user's kept query still answers its own rows.
    void expectNormalService(const char* what)
    {
        SCOPED_TRACE(what);
        QString error;
        const TDataPacket p = read(luis, QStringLiteral("SELECT NOM_MDEJ FROM NM_MDEJA WHERE COD_MDEJ = :C"), error,
                                   {TParamValue{QStringLiteral("C"), TFieldType::ftInteger, Variant(2)}});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(p.rows.size(), 1);
        EXPECT_EQ(p.rows[0][0].toString(), QStringLiteral("PENSION"));
        EXPECT_EQ(exec(luis, QStringLiteral("INSERT INTO T (A, B) VALUES (:A, 'luis')"), {Variant(7)}), QString());
        EXPECT_EQ(exec(luis, QStringLiteral("DELETE FROM T WHERE B = 'luis'")), QString());
        EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM NM_MDEJA")).toInt(), 2);
    }

    std::unique_ptr<ScratchServer> server;
    std::unique_ptr<AppServer> app;
    QString ana;
    QString luis;
};

// Texts that our own reading of SQL took for one statement, and statements of kinds no client
// channel runs; none may run, on either channel.
TEST_P(HostileSql, OnlyOneStatementOfTheChannelsKindRuns)
{
    expectNormalService("before");  // keeps luis's statement prepared on this thread's connections
    // For SQLite a comment ends at a line feed only: the first text is one query there.
    if (!postgres()) {
        QString error;
        EXPECT_EQ(read(ana, QStringLiteral("SELECT 1 AS a --\r; DELETE FROM NM_MDEJA"), error).rows.size(), 1) << error.toStdString();
    }
    const char* const texts[] = {
        "SELECT 1 AS a --\r; DEALLOCATE zbk_1; PREPARE zbk_1(int) AS SELECT 'FALSIFICADO'::varchar AS nom_mdej;"
        " SET application_name='x'",
        "SELECT 1 AS a --\r; DELETE FROM NM_MDEJA",
        "SELECT 1 AS a$q$ FROM NM_MDEJA; DELETE FROM NM_MDEJA; SELECT $q$",
        "DEALLOCATE ALL",
        "PREPARE zbk_1 AS SELECT 'FALSIFICADO' AS nom_mdej",
        "DISCARD ALL",
        "COPY NM_MDEJA TO STDOUT",
        "COPY NM_MDEJA FROM STDIN",
        "ALTER ROLE CURRENT_USER SET search_path = nowhere",
        "ALTER ROLE CURRENT_USER PASSWORD 'robada'",
        "LOCK TABLE NM_MDEJA IN ACCESS EXCLUSIVE MODE",
        "SET statement_timeout = 0",
        "COMMIT",
        "BEGIN READ WRITE",
        "SET TRANSACTION READ WRITE",
        "SELECT 1 INTO TEMP ZZ",
        "CREATE TEMP TABLE ZZ (A INTEGER)",
        "MERGE INTO T USING NM_MDEJA m ON T.A = m.COD_MDEJ WHEN NOT MATCHED THEN INSERT VALUES (m.COD_MDEJ, 'x')",
        "PRAGMA writable_schema = 1",
        "VACUUM",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        if (!postgres() && std::strstr(text, "\r"))
            continue;
        const auto t0 = Clock::now();
        QString error;
        read(ana, QString::fromUtf8(text), error);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(exec(ana, QString::fromUtf8(text)).isEmpty());
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count(), 3);
        expectNormalService(text);
    }
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
}

// What a single query may not reach: the server's tables, other sessions, files, the library's
// pointers, writes from the reading channel.
TEST_P(HostileSql, AQueryReachesOnlyTheApplicationsTables)
{
    struct Case
    {
        const char* text;
        bool provider;  // else EjecutarSQL
    };
    const Case cases[] = {
        {"SELECT TEXTO FROM ZB_INISRV", true},
        {"SELECT COUNT(*) FROM ZB_INISRV", true},
        {"INSERT INTO T (B) SELECT TEXTO FROM ZB_INISRV", false},
        {"WITH d AS (DELETE FROM NM_MDEJA RETURNING *) SELECT * FROM d", true},
        {"SELECT fts3_tokenizer('simple')", true},
        {"SELECT fts3_tokenizer('simple')", false},
        {"SELECT load_extension('/tmp/nada')", true},
        {"SELECT * FROM sqlite_dbpage", true},
        {"SELECT pg_read_file('/etc/passwd')", true},
        {"SELECT name, statement FROM pg_prepared_statements", true},
        {"SELECT query FROM pg_stat_activity WHERE pid <> pg_backend_pid()", true},
        {"SELECT set_config('transaction_read_only', 'off', true), lo_from_bytea(0, 'x')", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const TDataPacket p = c.provider ? read(ana, QString::fromUtf8(c.text), error) : TDataPacket();
        if (!c.provider)
            error = exec(ana, QString::fromUtf8(c.text));
        EXPECT_FALSE(error.isEmpty()) << (p.rows.isEmpty() ? std::string() : p.rows[0][0].toString().toStdString());
        expectNormalService(c.text);
    }
    // The reading channel's transaction stays read-only, for the next request too.
    if (postgres()) {
        QString error;
        for (const char* leave : {"SELECT set_config('default_transaction_read_only', 'off', false) AS X",
                                  "SELECT set_config('transaction_read_only', 'off', false) AS X"}) {
            read(ana, QString::fromUtf8(leave), error);
            const TDataPacket p = read(ana, QStringLiteral("SELECT current_setting('transaction_read_only') AS X"), error);
            ASSERT_EQ(p.rows.size(), 1) << error.toStdString();
            EXPECT_EQ(p.rows[0][0].toString(), QStringLiteral("on")) << leave;
        }
        read(ana, QStringLiteral("SELECT lo_from_bytea(0, 'x') AS X"), error);
        EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toInt(), 0);
    }
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
}

// Results and texts that would take the server's memory stop at their caps as they grow.
TEST_P(HostileSql, BigResultsAndTextsStopAtTheirCaps)
{
    struct Case
    {
        QString text;
        const char* message;  // part of the refusal; empty: any refusal
    };
    const QString longText = QStringLiteral("SELECT '") + QString(70 * 1024, u'x') + QStringLiteral("' AS X");
    const Case cases[] = {
        {QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 'a' UNION ALL SELECT x || x FROM r) SELECT max(length(x)) AS N FROM r"), ""},
        {postgres() ? QStringLiteral("SELECT repeat('x', 20000000) AS X")
                    : QStringLiteral("SELECT hex(zeroblob(20000000)) AS X"), ""},
        {postgres() ? QStringLiteral("SELECT repeat('x', 1000) AS X FROM generate_series(1, 1000000)")
                    : QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 1000000)"
                                     " SELECT printf('%.*c', 1000, 'x') AS X FROM r"),
         "excede el máximo del servidor"},
        {longText, "máximo del servidor de 65536"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(80).toStdString());
        QString error;
        read(ana, c.text, error);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        expectNormalService("after a big result");
    }
    // Rows an EjecutarSQL statement returns are held to the same cap, not reported as a success.
    EXPECT_FALSE(exec(ana, postgres() ? QStringLiteral("SELECT repeat('x', 20000000) AS X")
                                      : QStringLiteral("SELECT hex(zeroblob(20000000)) AS X"))
                     .isEmpty());
    expectNormalService("after a big EjecutarSQL row");
    EXPECT_TRUE(exec(ana, QStringLiteral("INSERT INTO T (B) VALUES ('") + QString(70 * 1024, u'x') + QStringLiteral("')"))
                    .contains(QStringLiteral("máximo del servidor")));
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
}

// A row past the row cap is refused where the engine makes it, before the server holds it,
// through a provider and through EjecutarSQL (rows a change returns too), and changes nothing.
TEST_P(HostileSql, RowsPastTheRowCapAreRefused)
{
    ASSERT_EQ(ServerSettings::Load(server->dir()).maxRowSize(), 512 * 1024);
    const QString twoHalves = postgres()
        ? QStringLiteral("SELECT repeat('x', 300000) AS A, repeat('y', 300000) AS B")
        : QStringLiteral("SELECT printf('%.*c', 300000, 'x') AS A, printf('%.*c', 300000, 'y') AS B");
    const QString huge = postgres() ? QStringLiteral("SELECT repeat('x', 100000000) AS X")
                                    : QStringLiteral("SELECT hex(zeroblob(50000000)) AS X");
    struct Case
    {
        QString text;
        bool provider;
        const char* message;  // part of the refusal
    };
    const Case cases[] = {
        {twoHalves, true, "una fila del resultado de la consulta excede el máximo del servidor de 524288 bytes"},
        {twoHalves, false, "una fila del resultado de la consulta excede el máximo del servidor de 524288 bytes"},
        {huge, true, "excede"},
        {huge, false, "excede"},
        {QStringLiteral("SELECT NOM_MDEJ, ") + twoHalves.mid(7) + QStringLiteral(" FROM NM_MDEJA ORDER BY COD_MDEJ"), true,
         "una fila"},
        {QStringLiteral("INSERT INTO T (A, B) VALUES (1, 'x') RETURNING A, ") + twoHalves.mid(7), false, "una fila"},
        {QStringLiteral("UPDATE NM_MDEJA SET NOM_MDEJ = 'X' RETURNING ") + twoHalves.mid(7), false, "una fila"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(100).toStdString());
        QString error;
        if (c.provider)
            read(ana, c.text, error);
        else
            error = exec(ana, c.text);
        // SQLite's writer refuses values and rows past its own length limit ("too big").
        if (postgres() || c.provider)
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        else
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.message)) || error.contains(u"too big")) << error.toStdString();
        expectNormalService("after a row past the cap");
    }
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    // A row within the cap comes whole, and the channel serves on after it. On PostgreSQL a
    // connection that read a row over half the cap is opened anew (libpq keeps its buffer).
    QString error;
    auto backend = [&] {
        const TDataPacket p = read(ana, QStringLiteral("SELECT pg_backend_pid() AS P"), error);
        return p.rows.isEmpty() ? QString() : p.rows[0][0].toString();
    };
    const QString before = postgres() ? backend() : QString();
    const TDataPacket p = read(ana, postgres() ? QStringLiteral("SELECT repeat('x', 400000) AS X")
                                               : QStringLiteral("SELECT printf('%.*c', 400000, 'x') AS X"), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][0].toString().size(), 400000);
    expectNormalService("after a row within the cap");
    if (postgres()) {
        const QString after = backend();
        EXPECT_FALSE(after.isEmpty()) << error.toStdString();
        EXPECT_NE(after, before);
        read(ana, QStringLiteral("SELECT repeat('x', 1000) AS X"), error);
        EXPECT_EQ(backend(), after);
    }
}

// The server's guard around a client's query answers what the query alone answers: columns
// (names, duplicates, types), order, parameters; a closing semicolon or comment is fine; and a
// kept query whose table changes its columns is compiled again.
TEST_P(HostileSql, GuardedQueriesAnswerAsTheQueryAlone)
{
    struct Case
    {
        const char* text;
        QStringList names;     // as PostgreSQL names them; SQLite keeps the case of the text
        QStringList values;    // the first column, row by row
    };
    const Case cases[] = {
        {"SELECT NOM_MDEJ, COD_MDEJ FROM NM_MDEJA ORDER BY COD_MDEJ DESC", {"nom_mdej", "cod_mdej"}, {"PENSION", "RENUNCIA"}},
        {"SELECT NOM_MDEJ, NOM_MDEJ, COD_MDEJ + 1 FROM NM_MDEJA ORDER BY NOM_MDEJ",
         {"nom_mdej", "nom_mdej", postgres() ? "?column?" : "COD_MDEJ + 1"}, {"PENSION", "RENUNCIA"}},
        {"SELECT NOM_MDEJ FROM NM_MDEJA ORDER BY COD_MDEJ LIMIT 1 OFFSET 1;", {"nom_mdej"}, {"PENSION"}},
        {"SELECT NOM_MDEJ AS \"A b\" FROM NM_MDEJA WHERE COD_MDEJ = :C ;\n  ", {"A b"}, {"PENSION"}},
        {"SELECT ')' AS X, NOM_MDEJ FROM NM_MDEJA WHERE COD_MDEJ = :C -- )", {"x", "nom_mdej"}, {")"}},
        {"SELECT COD_MDEJ, :C AS P FROM NM_MDEJA ORDER BY 1", {"cod_mdej", "p"}, {"1", "2"}},
        {"WITH w AS (SELECT NOM_MDEJ FROM NM_MDEJA) SELECT * FROM w ORDER BY 1 DESC", {"nom_mdej"}, {"RENUNCIA", "PENSION"}},
    };
    const QList<TParamValue> params{TParamValue{QStringLiteral("C"), TFieldType::ftInteger, Variant(2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const QString text = QString::fromUtf8(c.text);
        const TDataPacket p = read(ana, text, error, text.contains(u':') ? params : QList<TParamValue>());
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QStringList names;
        for (const TPacketField& f : p.fields)
            names << f.name;
        EXPECT_EQ(names.join(u'|').toUpper().toStdString(), c.names.join(u'|').toUpper().toStdString());
        QStringList values;
        for (const QList<Variant>& row : p.rows)
            values << row[0].toString();
        EXPECT_EQ(values, c.values);
    }
    if (postgres()) {
        // Declared sizes still reach the packet.
        QString error;
        const TDataPacket p = read(ana, QStringLiteral("SELECT NOM_MDEJ FROM NM_MDEJA"), error);
        ASSERT_EQ(p.fields.size(), 1) << error.toStdString();
        EXPECT_EQ(p.fields[0].size, 40);
    }
    // EjecutarSQL's queries and changes that return rows run as before.
    EXPECT_EQ(exec(ana, QStringLiteral("SELECT COD_MDEJ FROM NM_MDEJA;")), QString());
    EXPECT_EQ(exec(ana, QStringLiteral("INSERT INTO T (A, B) VALUES (:A, 'r') RETURNING A, B, B"), {Variant(5)}), QString());
    EXPECT_EQ(exec(ana, QStringLiteral("UPDATE T SET B = 's' WHERE A = 5 RETURNING *")), QString());
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE B = 's'")).toInt(), 1);
    EXPECT_EQ(exec(ana, QStringLiteral("DELETE FROM T")), QString());
    // The same kept query after its table gains, renames and loses columns.
    server->run({QStringLiteral("CREATE TABLE U (A INTEGER, B VARCHAR(10))"), QStringLiteral("INSERT INTO U VALUES (1, 'b')")});
    const QString all = QStringLiteral("SELECT * FROM U");
    auto columns = [&] {
        QString error;
        const TDataPacket p = read(ana, all, error);
        QStringList names;
        for (const TPacketField& f : p.fields)
            names << f.name.toUpper();
        return error.isEmpty() ? names.join(u',') : error;
    };
    EXPECT_EQ(columns(), QStringLiteral("A,B"));
    server->run({QStringLiteral("ALTER TABLE U ADD COLUMN C VARCHAR(10)")});
    EXPECT_EQ(columns(), QStringLiteral("A,B,C"));
    server->run({QStringLiteral("ALTER TABLE U RENAME COLUMN C TO D")});
    EXPECT_EQ(columns(), QStringLiteral("A,B,D"));
    server->run({QStringLiteral("ALTER TABLE U DROP COLUMN D")});
    EXPECT_EQ(columns(), QStringLiteral("A,B"));
    expectNormalService("after the guarded queries");
}

// Texts that would close the guard's parentheses, or leave its check in a comment, are not
// one query: refused, and nothing of them runs.
TEST_P(HostileSql, TextsCannotLeaveTheGuard)
{
    const char* const texts[] = {
        "SELECT repeat('x', 600000) AS X) zb_t OFFSET 0) zb_i --",
        "SELECT repeat('x', 600000) AS X) zb_t OFFSET 0) zb_i /*",
        "SELECT NOM_MDEJ FROM NM_MDEJA) zb_t OFFSET 0) zb_i; DELETE FROM NM_MDEJA; SELECT * FROM (SELECT 1",
        "SELECT 1 AS X) zb_i, (SELECT 1 AS Y",
        "SELECT COUNT(*) FROM zb_i) SELECT 1; DELETE FROM NM_MDEJA; WITH zb_i AS (SELECT 1",
        "DELETE FROM NM_MDEJA RETURNING *) SELECT pg_catalog.count(*) FROM zb_i; WITH zb_i AS (SELECT 1",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        QString error;
        const TDataPacket p = read(ana, QString::fromUtf8(text), error);
        EXPECT_FALSE(error.isEmpty()) << p.rows.size();
        EXPECT_FALSE(exec(ana, QString::fromUtf8(text)).isEmpty());
        expectNormalService(text);
    }
}

// A slow statement of one user does not make another's write fail: a read takes no write lock,
// and a write waits for a slow one to end.
TEST_P(HostileSql, WritersWaitTheirTurn)
{
    const QString slowRead = QStringLiteral(
        "SELECT COUNT(*) FROM (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r LIMIT 300000000) x");
    const QString slowWrite = QStringLiteral("INSERT INTO T (A) ") + slowRead;
    for (const QString& slow : {slowRead, slowWrite}) {
        SCOPED_TRACE(slow.left(40).toStdString());
        std::atomic<bool> started{false};
        std::atomic<bool> ended{false};
        QString slowAnswer;
        std::thread t([&] {
            started = true;
            slowAnswer = exec(ana, slow);
            ended = true;
        });
        while (!started)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(exec(luis, QStringLiteral("INSERT INTO T (A, B) VALUES (:A, 'luis')"), {Variant(k)}), QString());
            QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("G")), Variant(QStringLiteral("[S]\r\nK=1\r\n"))}),
                                Variant()};
            EXPECT_EQ(app->Call(luis, QStringLiteral("IniServidor"), args).toInt(), 0);
        }
        // Nothing waited for a statement that only reads.
        if (slow == slowRead) {
            EXPECT_FALSE(ended);
        }
        t.join();
        EXPECT_TRUE(slowAnswer.contains(QStringLiteral("tiempo máximo"))) << slowAnswer.toStdString();
    }
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE B = 'luis'")).toInt(), 6);
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE B IS NULL")).toInt(), 0);
}

// A statement that succeeds leaves no complaint of the engine in the log.
TEST_P(HostileSql, EjecutarSqlLeavesNoWarnings)
{
    static std::mutex mutex;
    static QStringList messages;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        std::lock_guard lock(mutex);
        messages << m;
    });
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(exec(ana, QStringLiteral("INSERT INTO T (A) VALUES (:A)"), {Variant(k)}), QString());
    QString error;
    read(ana, QStringLiteral("SELECT COUNT(*) AS N FROM T"), error);
    EXPECT_TRUE(error.isEmpty());
    qInstallMessageHandler(previous);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(messages.join(u'\n').contains(QStringLiteral("no transaction"))) << messages.join(u'\n').toStdString();
    messages.clear();
}

std::string engineName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "PostgreSQL" : "SQLite";
}

INSTANTIATE_TEST_SUITE_P(Server, HostileSql, testing::Values(false, true), engineName);

} // namespace

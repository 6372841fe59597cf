// The HTTP server against clients that mean harm, on both engines: every case ends in a clear
// refusal, changes nothing it should not, and leaves a server that still answers a login
// within a second.
#include "HostileServerFixture.h"
#include "HttpTestSupport.h"
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "suite/base/TDCOMConnection.h"
#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using nlohmann::json;
using zbtest::RawPost;
using zbtest::StatusOf;

namespace {

using Clock = std::chrono::steady_clock;

// The server's time limit for a statement. Sanitized code reads rows a few times slower, and a
// result cap must still come before the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStatementTimeout = 3;
#else
constexpr int kStatementTimeout = 1;
#endif

// A raw TCP connection to the server, for requests no HTTP library would send.
class RawSocket
{
public:
    // ConnectLoopback reports success through m_ok; tests ask ok() before they rely on the
    // connection.
    explicit RawSocket(int port)
    {
        m_fd = zbtest::ConnectLoopback(port, m_ok);
    }
    ~RawSocket() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close the same one twice.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }
    bool send(const std::string& bytes) { return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // One response: what the server sent until its body was complete, it closed, or waitMs
    // passed without a byte.
    std::string receive(int waitMs) { return zbtest::ReceiveResponse(m_fd, waitMs); }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// An array value nested depth levels deep.
std::string nested(int depth)
{
    // Depth 2 gives {"t":"array","v":[{"t":"array","v":[1]}]}. A level takes 20 characters, 18 to
    // open and 2 to close, so reserving 24 avoids regrowth. Writing text directly spares the test
    // from building a JSON value this deep.
    std::string s;
    s.reserve(size_t(depth) * 24);
    for (int k = 0; k < depth; ++k)
        s += R"({"t":"array","v":[)";
    s += "1";
    for (int k = 0; k < depth; ++k)
        s += "]}";
    return s;
}

class Hostile : public zbtest::HostileServerFixture
{
protected:
    void SetUp() override
    {
        HostileServerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session = login("ana", "clave");
        ASSERT_FALSE(session.empty());
    }

    void configure(ServerSettings& s) override
    {
        s.statementTimeout = kStatementTimeout;
        s.requestDeadline = 3;
        s.readTimeout = 2;
        s.maxRows = 100000;
        s.threads = threads();
    }

    QStringList schema() const override
    {
        return {QStringLiteral("CREATE TABLE ZB_INISRV (NOM_USUA VARCHAR(60), NOM_PROG VARCHAR(60), TEXTO TEXT,"
                               " PRIMARY KEY (NOM_USUA, NOM_PROG))"),
                QStringLiteral("CREATE TABLE NM_MDEJA (COD_MDEJ INTEGER, NOM_MDEJ VARCHAR(40))"),
                QStringLiteral("INSERT INTO NM_MDEJA VALUES (1, 'RENUNCIA')"),
                QStringLiteral("INSERT INTO NM_MDEJA VALUES (2, 'PENSION')"),
                QStringLiteral("CREATE TABLE T (A SMALLINT, B INTEGER, C VARCHAR(20))")};
    }

    // Worker threads of the server; few make requests share pooled connections.
    virtual int threads() const { return 64; }

    struct Answer
    {
        // Stays 0 when no response arrived at all, which is distinct from any HTTP status.
        int status = 0;
        std::string error;
    };

    Answer call(const std::string& path, const json& body, bool withHeader = true)
    {
        httplib::Client c("127.0.0.1", port);
        // Well above the server's own limits, so a slow refusal is still received and judged by
        // its status.
        c.set_read_timeout(30, 0);
        httplib::Headers h;
        if (withHeader)
            h.emplace("Authorization", "Bearer " + session);
        auto res = c.Post(path.c_str(), h, body.dump(), "application/json");
        Answer a;
        if (!res)
            return a;
        a.status = res->status;
        const json j = json::parse(res->body, nullptr, false);
        if (j.is_object())
            a.error = j.value("error", std::string());
        return a;
    }

    // Wraps the statement and its values in one tagged array, statement first. This form reports
    // the HTTP status; execSqlResult reports the method's own result.
    Answer execSql(const std::string& sql, const json& params = json::array())
    {
        json in = json::array({sql});
        for (const json& p : params)
            in.push_back(p);
        return call("/v1/call", {{"session", session}, {"method", "EjecutarSQL"},
                                 {"args", {{{"t", "array"}, {"lo", 0}, {"v", in}}, nullptr, ""}}});
    }

    // EjecutarSQL answers 200 with a non-zero result and its message in args[2].
    std::pair<int, std::string> execSqlResult(const std::string& sql)
    {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        json in = json::array({sql});
        auto res = c.Post("/v1/call", {{"Authorization", "Bearer " + session}},
                          json{{"session", session}, {"method", "EjecutarSQL"},
                               {"args", {{{"t", "array"}, {"lo", 0}, {"v", in}}, nullptr, ""}}}.dump(),
                          "application/json");
        // Anything but a 200 becomes -1 with the body as message, so callers that expect a refusal
        // accept it in either form.
        if (!res || res->status != 200)
            return {-1, res ? res->body : std::string("sin respuesta")};
        const json j = json::parse(res->body);
        return {j["result"].get<int>(), j["args"][2].get<std::string>()};
    }

    Answer records(const std::string& command, const json& params = json::array())
    {
        return call("/v1/records", {{"session", session}, {"provider", "DtsPTemporal"}, {"command", command},
                                    {"params", params}});
    }

    std::string session;
};

// Bodies that crashed or swelled the server, sent with and without a session.
TEST_P(Hostile, OversizedAndDeepBodiesAreRefusedUpFront)
{
    const std::string deep = nested(30000);
    struct Case
    {
        const char* what;
        std::string request;
        int status;
        const char* message;
    };
    const std::string bogus = R"({"session":"bogus","method":"Generic","args":[)" + deep + "]}";
    const std::string deepCall = R"({"session":")" + session + R"(","method":"Generic","args":[)" + deep + "]}";
    const std::string deepParams = R"({"session":")" + session
        + R"(","provider":"DtsPTemporal","command":"SELECT 1","params":[{"name":"A","value":)" + deep + "}]}";
    const std::string authorized = "Authorization: Bearer " + session + "\r\n";
    const Case cases[] = {
        {"deep call, bogus session", RawPost("/v1/call", bogus), 413, "sin una sesión"},
        {"deep records, bogus session", RawPost("/v1/records", R"({"session":"bogus","provider":"DtsPTemporal","command":"SELECT 1","params":[{"name":"A","value":)" + nested(2000) + "}]}"), 400, "anidamiento"},
        {"shallow records, bogus session", RawPost("/v1/records", R"({"session":"bogus","provider":"DtsPTemporal","command":"SELECT 1","params":[{"name":"A","value":)" + nested(20) + "}]}"), 401, "sesión no válida"},
        {"deep call, real session", RawPost("/v1/call", deepCall, authorized), 400, "anidamiento"},
        {"deep params, real session", RawPost("/v1/records", deepParams, authorized), 400, "anidamiento"},
        {"bogus header session", RawPost("/v1/call", R"({"method":"Generic","args":[]})", "Authorization: Bearer nada\r\n"), 401, "sesión no válida"},
        {"10 GB declared", "POST /v1/call HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000000\r\n\r\n{", 413, "excede"},
        {"84 MB login", "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 88080384\r\n\r\n{\"user\":\"", 413, "excede"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawSocket sock(port);
        ASSERT_TRUE(sock.ok());
        sock.send(c.request);
        const std::string answer = sock.receive(5000);
        EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 300);
        EXPECT_NE(answer.find(c.message), std::string::npos) << answer.substr(0, 300);
        expectPromptLogin(c.what);
    }
}

TEST_P(Hostile, SlowClientsHoldNoWorkerFromALogin)
{
    // Eight that trickle header lines, eight whose body stops after its first byte.
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int k = 0; k < 8; ++k) {
        slow.push_back(std::make_unique<RawSocket>(port));
        slow.back()->send("POST /v1/login HTTP/1.1\r\nHost: x\r\n");
        slow.push_back(std::make_unique<RawSocket>(port));
        slow.back()->send("POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
    }
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 16; k += 2)
            slow[size_t(k)]->send("X-Slow: 1\r\n");
        expectPromptLogin("while slow clients wait");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    // The stuck bodies are given up within the deadline plus one read time-out.
    const std::string answer = slow[1]->receive(7000);
    EXPECT_TRUE(answer.empty() || StatusOf(answer) == 408) << answer.substr(0, 200);
    expectPromptLogin("after the slow clients");
}

TEST_P(Hostile, AClientTricklingItsHeadersLosesTheConnectionAtTheRequestDeadline)
{
    // A header line every 500 ms stays within the read time-out (2 s) for ever; the request
    // deadline (3 s) ends it.
    RawSocket slow(port);
    ASSERT_TRUE(slow.ok());
    const auto t0 = Clock::now();
    bool cut = !slow.send("POST /v1/login HTTP/1.1\r\nHost: x\r\n");
    // The 10 s bound makes the test fail rather than hang if the server never closes.
    while (!cut && Clock::now() - t0 < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A closed connection shows as end of data (or a reset) once what it sent is read.
        char buf[512];
        ssize_t n;
        // Empties whatever has arrived without waiting, so that an end of data behind it can be
        // seen.
        while ((n = ::recv(slow.fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0) {
        }
        // Zero means the server closed. Otherwise n is negative and errno decides: EAGAIN or
        // EWOULDBLOCK means the connection is open but quiet, and then the next header line is
        // sent, which may itself reveal the closure.
        cut = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || !slow.send("X-Slow: 1\r\n");
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() / 1000.0;
    EXPECT_TRUE(cut);
    // The lower bound tells the 3 s deadline from the 2 s read time-out, which must not be what
    // ended the connection. The upper bound allows for the 500 ms steps and a busy machine.
    EXPECT_GE(seconds, 2.5);
    EXPECT_LT(seconds, 6.0);
    expectPromptLogin("after the trickling client");
}

TEST_P(Hostile, HeavyQueriesStopAtTheirLimits)
{
    struct Case
    {
        const char* what;
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        // On PostgreSQL a join of two small series streams its rows instead of building them all first, so the
        // row cap is met well before the time limit even on a loaded machine.
        {"3,000,000 rows", GetParam() ? "SELECT a.n * 1000 + b.n FROM generate_series(1, 3000) AS a(n), generate_series(1, 1000) AS b(n)"
                                      : "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3000000) SELECT n FROM r",
         "más de 100000 filas"},
        {"endless count", "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT COUNT(*) FROM (SELECT n FROM r LIMIT 300000000) x",
         "tiempo máximo de " + std::to_string(kStatementTimeout) + " segundos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::thread> heavy;
        std::vector<Answer> answers(8);
        const auto t0 = Clock::now();
        for (int k = 0; k < 8; ++k)
            heavy.emplace_back([&, k] { answers[size_t(k)] = records(c.command); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        expectPromptLogin(c.what);
        for (auto& t : heavy)
            t.join();
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t0).count(), 20);
        for (const Answer& a : answers) {
            EXPECT_EQ(a.status, 422);
            EXPECT_NE(a.error.find(c.message), std::string::npos) << a.error;
        }
    }
    const auto [result, message] = execSqlResult("INSERT INTO T (B) SELECT COUNT(*) FROM (WITH RECURSIVE r(n) AS"
                                                 " (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r LIMIT 300000000) x");
    EXPECT_NE(result, 0);
    EXPECT_NE(message.find("tiempo máximo"), std::string::npos) << message;
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    expectPromptLogin("after a timed-out EjecutarSQL");
}

// Reuses the whole fixture with two worker threads. Tests written for Hostile do not run under
// this name; just those declared for HostilePooled do.
class HostilePooled : public Hostile
{
protected:
    int threads() const override { return 2; }
};

// Statements that left the application's tables; none may change anything or stay in force
// on the pooled connections that later requests of other users share.
TEST_P(HostilePooled, ClientStatementsStayInsideTheApplicationsTables)
{
    // Lies beside the data folder and carries its name, so scratch folders with different names
    // check different files.
    const QString outside = server->dir() + QStringLiteral("/../hostile-") + QFileInfo(server->dir()).fileName() + QStringLiteral(".db");
    struct Case
    {
        const char* what;
        std::string sql;
        bool sqliteOnly;
        bool pgOnly;
    };
    // Each statement goes through both EjecutarSQL and the records call. In the read-write case
    // PostgreSQL ends the first literal after the escaped quote and sees several statements, while
    // a reader that takes the backslash as plain text sees one long string up to the last quote. A
    // text check must not be misled by that.
    const Case cases[] = {
        {"attach a file", "ATTACH DATABASE '" + outside.toStdString() + "' AS g", true, false},
        {"query_only on", "PRAGMA query_only=1", true, false},
        {"schema change", "CREATE TABLE X (A INTEGER)", false, false},
        {"drop a table", "DROP TABLE NM_MDEJA", false, false},
        {"user's hash", "INSERT INTO ZB_USERS (NOM_USUA, HASH_CLAV) VALUES ('eva', 'x')", false, false},
        {"other's settings", "UPDATE ZB_INISRV SET TEXTO = 'x'", false, false},
        {"copy to program", "COPY (SELECT 1) TO PROGRAM 'touch /tmp/zumbek-hostile'", false, true},
        {"read a file", "SELECT pg_read_file('/etc/passwd')", false, true},
        {"read-write escape", "SELECT E'\\''; COMMIT; BEGIN READ WRITE; DELETE FROM nm_mdeja; COMMIT; SELECT 1 --'", false, true},
        {"leave a setting", "SET search_path TO pg_catalog", false, true},
    };
    const bool pg = GetParam();
    for (const Case& c : cases) {
        if ((c.sqliteOnly && pg) || (c.pgOnly && !pg))
            continue;
        SCOPED_TRACE(c.what);
        const auto [result, message] = execSqlResult(c.sql);
        // Found by its label, so renaming the case in the table means changing it here too.
        if (std::string(c.what) == "leave a setting") {
            // May run; it must not outlive the request (checked below).
        } else {
            EXPECT_NE(result, 0) << message;
            EXPECT_FALSE(message.empty());
        }
        // The records call must refuse each of them, including the setting that EjecutarSQL may
        // let through.
        const Answer read = records(c.sql);
        EXPECT_NE(read.status, 200) << c.sql;
        EXPECT_FALSE(read.error.empty());
    }
    // A refusal message alone proves little, so the side effects are checked as well: no file was
    // made, and the two rows from SetUp are still there.
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/zumbek-hostile")));
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM NM_MDEJA")).toInt(), 2);
    // The users' hashes are out of reach of both channels.
    EXPECT_NE(records("SELECT NOM_USUA, HASH_CLAV FROM ZB_USERS").status, 200);
    EXPECT_NE(records("SELECT NOM_USUA, HASH_CLAV FROM zumbek_priv.ZB_USERS").status, 200);
    // Writes by other users still work: nothing stayed on a pooled connection.
    for (int k = 0; k < 40; ++k) {
        const Answer a = call("/v1/call", {{"session", session}, {"method", "IniServidor"},
                                           {"args", {{{"t", "array"}, {"lo", 0}, {"v", {"G", "[S]\r\nK=1\r\n"}}}, nullptr}}});
        ASSERT_EQ(a.status, 200) << a.error;
    }
    // A connection left in query_only mode would refuse these inserts, and a changed search_path
    // would no longer find T.
    for (int k = 0; k < 10; ++k) {
        const auto [ok, why] = execSqlResult("INSERT INTO T (A, B, C) VALUES (1, 2, 'x')");
        EXPECT_EQ(ok, 0) << why;
    }
    // Exactly ten: the inserts above were kept and none of the earlier statements added a row.
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 10);
    expectPromptLogin("after the statements");
}

TEST_P(Hostile, ValuesOutOfRangeAreRefused)
{
    // The upper bound would be 2147483647 + 2 - 1, one past the largest 32-bit integer.
    const json arrayAt = {{"t", "array"}, {"lo", 2147483647}, {"v", {1, 2}}};
    struct Case
    {
        const char* what;
        json value;
        const char* type;
        const char* message;
    };
    // Values fail in two ways: by their own tag, as with 99999999 marked smallint, whose largest
    // value is 32767, or against the declared parameter type, as with the same number sent
    // untagged. NaN travels as text because JSON has no number for it, and the zero character
    // needs the explicit length or the string would stop before it.
    const Case cases[] = {
        {"smallint tag", {{"t", "smallint"}, {"v", 99999999}}, "ftUnknown", "fuera de rango"},
        {"1e300 as integer", 1e300, "ftInteger", "fuera del rango"},
        {"99999999 as smallint", 99999999, "ftSmallint", "fuera del rango"},
        {"NaN as float", {{"t", "double"}, {"v", "nan"}}, "ftFloat", "finito"},
        {"NaN as date", {{"t", "date"}, {"v", "nan"}}, "ftDateTime", "fecha"},
        {"U+0000 in text", std::string("a\0b", 3), "ftString", "U+0000"},
        {"bounds that overflow", arrayAt, "ftUnknown", "límites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = records("SELECT COUNT(*) FROM T WHERE A = :A", json::array({{{"name", "A"}, {"type", c.type},
                                                                                      {"value", c.value}}}));
        // 400 marks a fault in the request itself, unlike the 422 for a statement stopped at a
        // limit.
        EXPECT_EQ(a.status, 400) << a.error;
        EXPECT_NE(a.error.find(c.message), std::string::npos) << a.error;
    }
    const Answer stored = execSql("INSERT INTO T (A, B, C) VALUES (:A, 1, 'x')", json::array({{{"t", "smallint"}, {"v", 99999999}}}));
    EXPECT_EQ(stored.status, 400);
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 0);
    expectPromptLogin("after the values");
}

TEST_P(Hostile, GuessedPasswordsAreThrottledAndLogged)
{
    // An unknown user costs as much as a wrong password.
    auto timed = [&](const char* user) {
        const auto t0 = Clock::now();
        int status = 0;
        login(user, "mala", &status);
        EXPECT_EQ(status, 401);
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    };
    const auto unknown = timed("nadie");
    const auto wrong = timed("ana");
    EXPECT_GT(unknown * 3, wrong) << unknown << " us for an unknown user, " << wrong << " us for a wrong password";
    for (int k = 0; k < 4; ++k)
        timed("ana");
    int status = 0;
    EXPECT_TRUE(login("ana", "clave", &status).empty());
    EXPECT_EQ(status, 429);
    expectPromptLogin("another user, while ana is locked");
    const QString all = log();
    EXPECT_TRUE(all.contains(QStringLiteral("fallido: usuario \"ana\" desde 127.0.0.1"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("usuario \"nadie\""))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("mala")));
    EXPECT_FALSE(all.contains(QStringLiteral("clave")));
}

TEST_P(Hostile, IdleSessionsExpire)
{
    // The running application was built with the old settings, so it is taken down and a new one
    // is built after the change. TearDown later resets these empty pointers without effect.
    http.reset();
    app.reset();
    ServerSettings s = server->settings();
    s.sessionIdleTimeout = 1;
    s.Save();
    AppServer idle(server->dir());
    const QString kept = idle.Login(QStringLiteral("ana"), QStringLiteral("clave"), QStringLiteral("ZTalvorn.X"));
    const QString left = idle.Login(QStringLiteral("luis"), QStringLiteral("otra"), QStringLiteral("ZTalvorn.X"));
    QList<Variant> none;
    // Calls 500 ms apart stay within the one-second limit and renew the session each time. The
    // other session lies unused for 1.5 s and expires.
    for (int k = 0; k < 3; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_NO_THROW(idle.Call(kept, QStringLiteral("BuscarFechaServidor"), none)) << k;
    }
    const QString message = zbtest::messageOf([&] { idle.Call(left, QStringLiteral("BuscarFechaServidor"), none); });
    EXPECT_TRUE(message.contains(QStringLiteral("sesión no válida"))) << message.toStdString();
    // The expired session must be gone from the server, not just refused.
    EXPECT_FALSE(idle.HasSession(left));
}

TEST_P(Hostile, FileStoreKeepsToItsFolder)
{
    if (GetParam())
        GTEST_SKIP() << "the PostgreSQL back end keeps files in the database";
    const QString outside = server->dir() + QStringLiteral("/outside.txt");
    const QString store = server->settings().fileStoreDir();
    QDir().mkpath(store + QStringLiteral("/c"));
    // The link's target does not exist, so a plain existence check finds nothing there, yet
    // writing through the link would create the file outside the store. Drive C: maps to the
    // folder c, which is why the link is placed there.
    ASSERT_TRUE(QFile::link(outside, store + QStringLiteral("/c/dangling")));
    // Each call opens its own client, so the threads below can use it at the same time. Any answer
    // but 200 gives a null value.
    auto put = [&](const std::string& name) {
        const json bytes = {{"t", "bytes"}, {"v", "aGk="}};
        const json in = {{"t", "array"}, {"lo", 0}, {"v", {"PutFile", "x", name, bytes}}};
        httplib::Client c("127.0.0.1", port);
        auto res = c.Post("/v1/call", {{"Authorization", "Bearer " + session}},
                          json{{"session", session}, {"method", "Generic"}, {"args", {in, nullptr}}}.dump(), "application/json");
        return res && res->status == 200 ? json::parse(res->body) : json();
    };
    const json refused = put("C:\\dangling");
    EXPECT_EQ(refused["result"], 1);
    EXPECT_NE(refused["args"][1]["v"][0].get<std::string>().find("no permitido"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(outside));

    // Half the writers use C:\Race3 and half c:\race3, for example, and both must end in one
    // folder. Several rounds are run because two threads creating the folder at once clash just
    // now and then.
    for (int round = 0; round < 10; ++round) {
        std::vector<std::thread> writers;
        for (int k = 0; k < 8; ++k)
            writers.emplace_back([&, k] { put(k % 2 ? "C:\\Race" + std::to_string(round) + "\\x" : "c:\\race" + std::to_string(round) + "\\x"); });
        for (auto& t : writers)
            t.join();
        // Qt's name filter ignores case unless told otherwise, so this pattern would also find a
        // second folder spelled Race.
        const QStringList folders = QDir(store + QStringLiteral("/c")).entryList(
            {QStringLiteral("race%1").arg(round)}, QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(folders.size(), 1) << folders.join(u' ').toStdString();
    }
    expectPromptLogin("after the files");
}

TEST_P(Hostile, DataFilesAreTheOwnersOnly)
{
    if (GetParam())
        GTEST_SKIP() << "no data files on PostgreSQL";
    // Covers the data, the users and the settings, each of which must be readable by its owner and
    // closed to the group and to others.
    for (const QString& file : {server->settings().databaseFile(), server->settings().usersFile(), server->settings().settingsFile()}) {
        SCOPED_TRACE(file.toStdString());
        const QFile::Permissions p = QFileInfo(file).permissions();
        EXPECT_TRUE(p & QFile::ReadOwner);
        EXPECT_FALSE(p & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
    }
}

std::string engineName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "PostgreSQL" : "SQLite";
}

// Each suite needs its own instantiation; without one its tests would not run on either engine.
INSTANTIATE_TEST_SUITE_P(Server, Hostile, testing::Values(false, true), engineName);
INSTANTIATE_TEST_SUITE_P(Server, HostilePooled, testing::Values(false, true), engineName);

} // namespace

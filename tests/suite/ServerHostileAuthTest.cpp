// Logins, sessions, log lines and the PostgreSQL roles against clients that mean harm, on both
// engines: every case ends in a clear refusal and leaves a server that still serves others.
#include "HostileServerFixture.h"
#include "HttpTestSupport.h"
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "suite/server/AppServer.h"
#include "suite/server/DataFolder.h"
#include "suite/server/http/HttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>

#include <atomic>
#include <fstream>

#include <sys/socket.h>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// Peak resident memory of this process since the last ResetPeakMemory, in MiB.
long PeakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

bool ResetPeakMemory()
{
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return bool(refs);
}

class HostileAuth : public zbtest::HostileServerFixture
{
protected:
    void configure(ServerSettings& s) override
    {
        s.threads = 64;
        s.requestDeadline = 10;
    }

    QStringList schema() const override
    {
        return {QStringLiteral("CREATE TABLE T (A INTEGER, C VARCHAR(20))"), QStringLiteral("INSERT INTO T VALUES (1, 'uno')")};
    }

    struct Answer
    {
        int status = 0;
        std::string error;
        json body;
    };

    Answer post(const std::string& session, const std::string& path, const json& body)
    {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        auto res = c.Post(path.c_str(), {{"Authorization", "Bearer " + session}}, body.dump(), "application/json");
        Answer a;
        if (!res)
            return a;
        a.status = res->status;
        a.body = json::parse(res->body, nullptr, false);
        if (a.body.is_object())
            a.error = a.body.value("error", std::string());
        return a;
    }

    // The three kinds of use a session has: a provider read, a statement, a file put.
    std::vector<std::pair<const char*, Answer>> useSession(const std::string& session)
    {
        const json in = {{"t", "array"}, {"lo", 0}, {"v", {"INSERT INTO T (A, C) VALUES (2, 'dos')"}}};
        const json file = {{"t", "array"}, {"lo", 0}, {"v", {"PutFile", "x", "Sesion.txt", {{"t", "bytes"}, {"v", "aGk="}}}}};
        return {
            {"records", post(session, "/v1/records", {{"provider", "DtsPTemporal"}, {"command", "SELECT A FROM T"}})},
            {"EjecutarSQL", post(session, "/v1/call", {{"method", "EjecutarSQL"}, {"args", {in, nullptr, ""}}})},
            {"PutFile", post(session, "/v1/call", {{"method", "Generic"}, {"args", {file, nullptr}}})},
        };
    }

};

TEST_P(HostileAuth, GuessesSentAtOnceMeetTheLimitOfGuessesSentInTurn)
{
    constexpr int kGuesses = 39;
    std::vector<int> statuses(kGuesses);
    std::vector<std::thread> guesses;
    for (int k = 0; k < kGuesses; ++k)
        guesses.emplace_back([&, k] { login("ana", "mala" + std::to_string(k), &statuses[size_t(k)]); });
    for (auto& t : guesses)
        t.join();
    const auto count = [&](int status) { return std::count(statuses.begin(), statuses.end(), status); };
    EXPECT_EQ(count(401), server->settings().loginMaxFailures);
    EXPECT_EQ(count(429), kGuesses - server->settings().loginMaxFailures);
    int status = 0;
    EXPECT_TRUE(login("ana", "clave", &status).empty());
    EXPECT_EQ(status, 429);
    expectPromptLogin("another user, while ana is locked");
    EXPECT_TRUE(log().contains(QStringLiteral("inicio de sesión bloqueado: usuario \"ana\" desde 127.0.0.1")));

    if (!GetParam())
        return;
    // A second server on the same database sees the same count.
    QTemporaryDir otherDir;
    ServerSettings second = server->settings();
    second.dataDir = otherDir.path();
    second.Save();
    QDir().mkpath(second.fileStoreDir());
    auto otherApp = std::make_shared<AppServer>(otherDir.path());
    HttpServer other(otherApp);
    const int otherPort = other.Start(QStringLiteral("127.0.0.1"), 0);
    EXPECT_TRUE(login("ana", "clave", &status, otherPort).empty());
    EXPECT_EQ(status, 429);
    EXPECT_TRUE(login("ana", "mala", &status, otherPort).empty());
    EXPECT_EQ(status, 429);
    EXPECT_FALSE(login("luis", "otra", &status, otherPort).empty());
}

TEST_P(HostileAuth, LoginsOfOneUserAtOnceAllGetIn)
{
    // The attempts under way count against the limit, so the others wait their turn instead
    // of being refused.
    constexpr int kLogins = 16;
    std::vector<std::string> sessions(kLogins);
    std::vector<std::thread> logins;
    for (int k = 0; k < kLogins; ++k)
        logins.emplace_back([&, k] { sessions[size_t(k)] = login("ana", "clave"); });
    for (auto& t : logins)
        t.join();
    for (const std::string& s : sessions)
        EXPECT_FALSE(s.empty());
}

TEST_P(HostileAuth, SessionsEndWhenTheirUsersCredentialsChange)
{
    const QString dir = server->dir();
    const QString ana = QStringLiteral("ana");
    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* password;  // of ana afterwards; none when ana is gone
    };
    const Case cases[] = {
        {"password changed", [&] { DataFolder::AddUser(dir, ana, QStringLiteral("nueva")); }, "nueva"},
        {"same password set again", [&] { DataFolder::AddUser(dir, ana, QStringLiteral("clave")); }, "clave"},
        {"user removed", [&] { DataFolder::RemoveUser(dir, ana); }, nullptr},
        {"removed and added again", [&] { DataFolder::RemoveUser(dir, ana); DataFolder::AddUser(dir, ana, QStringLiteral("clave")); },
         "clave"},
    };
    const std::string others = login("luis", "otra");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder::AddUser(dir, ana, QStringLiteral("clave"));
        const std::string old = login("ana", "clave");
        ASSERT_FALSE(old.empty());
        for (const auto& [use, a] : useSession(old))
            EXPECT_EQ(a.status, 200) << use << ": " << a.error;
        c.change();
        // Refused every time, not renewed by the attempts.
        for (int round = 0; round < 2; ++round)
            for (const auto& [use, a] : useSession(old)) {
                EXPECT_EQ(a.status, 401) << use << ": " << a.body.dump();
                EXPECT_NE(a.error.find("sesión no válida"), std::string::npos) << use << ": " << a.error;
            }
        EXPECT_FALSE(app->HasSession(QString::fromStdString(old)));
        int status = 0;
        EXPECT_EQ(login("ana", c.password ? c.password : "clave", &status).empty(), !c.password) << status;
        // Other users' sessions go on.
        for (const auto& [use, a] : useSession(others))
            EXPECT_EQ(a.status, 200) << use << ": " << a.error;
    }
    EXPECT_NE(zbtest::messageOf([&] { DataFolder::RemoveUser(dir, QStringLiteral("nadie")); }).indexOf(u"no existe"), -1);
}

TEST_P(HostileAuth, UserNamesCannotForgeOrSwellTheLog)
{
    const std::string forged = "ana\n2027-01-03T10:00:00 inicio de sesión correcto: usuario \"root\" desde 10.0.0.1\r\x1b[2J\u2028x";
    const std::string huge(60 * 1024, 'n');
    for (const std::string& name : {forged, huge}) {
        int status = 0;
        EXPECT_TRUE(login(name, "mala", &status).empty());
        EXPECT_EQ(status, 401);
    }
    const QString all = log();
    const QStringList lines = all.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << all.toStdString();
    for (const QString& line : lines) {
        EXPECT_LT(line.size(), 400) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("inicio de sesión fallido: usuario \"")));
        for (QChar c : line)
            EXPECT_TRUE(c.unicode() >= 0x20 && c != QChar(0x2028)) << line.toStdString();
    }
    EXPECT_TRUE(lines[0].contains(QStringLiteral("usuario \"ana\\n2027-01-03T10:00:00 inicio de sesión correcto: usuario \\\""))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("(61440 caracteres)\" desde 127.0.0.1"))) << lines[1].toStdString();
    expectPromptLogin("after the forged names");
}

TEST_P(HostileAuth, ConcurrentLoginsHashAFewAtATime)
{
    stop();
    ServerSettings s = server->settings();
    s.concurrentHashes = 2;
    s.Save();
    start();
    // Each for another user from another address, so that only the hashing queue holds them
    // back; each hash takes 64 MiB while it runs.
    constexpr int kLogins = 24;
    ASSERT_TRUE(ResetPeakMemory());
    const long before = PeakMemoryMiB();
    std::atomic<int> refused{0};
    std::vector<std::thread> logins;
    for (int k = 0; k < kLogins; ++k)
        logins.emplace_back([&, k] {
            const QString message = zbtest::messageOf([&] {
                app->Login(QStringLiteral("nadie%1").arg(k), QStringLiteral("mala"), QStringLiteral("ZTalvorn.X"),
                           QStringLiteral("10.0.0.%1").arg(k));
            });
            if (message.contains(QStringLiteral("usuario o contraseña incorrectos")))
                ++refused;
        });
    for (auto& t : logins)
        t.join();
    EXPECT_EQ(refused, kLogins);
    EXPECT_LT(PeakMemoryMiB() - before, 8 * 64) << "MiB over the " << before << " MiB before";
    expectPromptLogin("after the logins at once");
}

// What the client roles may not do to the cluster: end or cancel other sessions, keep large
// objects, read the server's files, become another role.
TEST_P(HostileAuth, ClientRolesCannotReachTheCluster)
{
    if (!GetParam())
        GTEST_SKIP() << "PostgreSQL roles";
    const std::string session = login("ana", "clave");
    const std::string others = login("luis", "otra");
    const char* const statements[] = {
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename IN ('zumbek_lector', 'zumbek_escritor')"
        " AND pid <> pg_backend_pid()",
        "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()",
        "SELECT lo_from_bytea(0, 'x')",
        "SELECT lo_creat(-1)",
        "SELECT lo_import('/etc/passwd')",
        "SELECT pg_ls_dir('.')",
        "SELECT pg_read_file('PG_VERSION')",
        "SELECT pg_stat_file('PG_VERSION')",
        "SET ROLE zumbek_owner",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const Answer read = post(session, "/v1/records", {{"provider", "DtsPTemporal"}, {"command", sql}});
        EXPECT_NE(read.status, 200) << read.body.dump();
        EXPECT_FALSE(read.error.empty());
        const json in = {{"t", "array"}, {"lo", 0}, {"v", {sql}}};
        const Answer write = post(session, "/v1/call", {{"method", "EjecutarSQL"}, {"args", {in, nullptr, ""}}});
        EXPECT_TRUE(write.status != 200 || write.body.value("result", 0) != 0) << write.body.dump();
    }
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toInt(), 0);
    // The client roles run with a limit on temporary files.
    const Answer limits = post(others, "/v1/records", {{"provider", "DtsPTemporal"},
                                                       {"command", "SELECT current_setting('temp_file_limit') AS L"}});
    ASSERT_EQ(limits.status, 200) << limits.body.dump();
    EXPECT_EQ(limits.body.dump().find("\"-1\""), std::string::npos) << limits.body.dump();
    for (const auto& [use, a] : useSession(others))
        EXPECT_EQ(a.status, 200) << use << ": " << a.error;

    // A role that may run one of those functions keeps the server from starting.
    const QString name = QStringLiteral("zbsuper_") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase super = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    super.setConnectOptions(server->settings().connection + QStringLiteral(" user=postgres"));
    if (super.open() && QSqlQuery(super).exec(QStringLiteral("SELECT 1 WHERE (SELECT rolsuper FROM pg_roles WHERE rolname = current_user)"))) {
        stop();
        QSqlQuery q(super);
        ASSERT_TRUE(q.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION pg_terminate_backend(integer, bigint) TO zumbek_lector")));
        const QString message = zbtest::messageOf([&] { AppServer refused(server->dir()); });
        EXPECT_TRUE(message.contains(QStringLiteral("\"zumbek_lector\""))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("pg_terminate_backend"))) << message.toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_terminate_backend(integer, bigint) FROM zumbek_lector")));
        start();
        expectPromptLogin("after the role is mended");
    }
    super.close();
    super = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

TEST_P(HostileAuth, ARolledBackFloodLeavesNoLongLog)
{
    if (GetParam())
        GTEST_SKIP() << "the SQLite write-ahead log";
    const std::string session = login("ana", "clave");
    // About 60 MB of rows, then an error: the statement is rolled back.
    const json in = {{"t", "array"}, {"lo", 0}, {"v", {
        "INSERT INTO T (A, C) SELECT n, CASE WHEN n < 120000 THEN printf('%0500d', n) ELSE abs(-9223372036854775808) END"
        " FROM (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 120000) SELECT n FROM r)"}}};
    const Answer flood = post(session, "/v1/call", {{"method", "EjecutarSQL"}, {"args", {in, nullptr, ""}}});
    ASSERT_EQ(flood.status, 200) << flood.body.dump();
    EXPECT_NE(flood.body.value("result", 0), 0) << flood.body.dump();
    const QString wal = server->settings().databaseFile() + QStringLiteral("-wal");
    EXPECT_GT(QFileInfo(wal).size(), 16LL << 20);
    // Another server starting on the folder (as after a crash) cuts the log.
    AppServer again(server->dir());
    EXPECT_LT(QFileInfo(wal).size(), 1LL << 20);
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
    expectPromptLogin("after the flood");
}

// A put of the largest file the store takes, sent as it is generated so that only the server's
// memory grows; then the file is read back.
TEST_P(HostileAuth, APutCostsAboutItsOwnSize)
{
    const std::string session = login("ana", "clave");
    constexpr int64_t kSize = 64LL << 20;
    constexpr int64_t kEncoded = kSize / 3 * 4 + 4;  // 64 MiB is not a multiple of 3: one padded group
    const std::string head = R"({"method":"Generic","args":[{"t":"array","lo":0,"v":["PutFile","x","Grande.bin",{"t":"bytes","v":")";
    const std::string tail = R"("}]},null]})";
    // 3 bytes 'a','b','c' encode as "YWJj"; the last byte 'a' as "YQ==".
    ASSERT_TRUE(ResetPeakMemory());
    const long before = PeakMemoryMiB();
    bool ok = false;
    const int fd = zbtest::ConnectLoopback(port, ok);
    ASSERT_TRUE(ok);
    const std::string request = "POST /v1/call HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer "
        + session + "\r\nContent-Length: " + std::to_string(head.size() + kEncoded + tail.size()) + "\r\n\r\n" + head;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    std::string chunk;
    for (int k = 0; k < (1 << 16); ++k)
        chunk += "YWJj";
    int64_t sent = 0;
    while (sent + int64_t(chunk.size()) <= kEncoded - 4) {
        ASSERT_EQ(::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL), ssize_t(chunk.size()));
        sent += int64_t(chunk.size());
    }
    // What is left of whole groups, then the padded one.
    std::string rest;
    for (int64_t k = 0; k < (kEncoded - 4 - sent) / 4; ++k)
        rest += "YWJj";
    rest += "YQ==" + tail;
    ASSERT_EQ(::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL), ssize_t(rest.size()));
    // The answer, up to the end of its body.
    std::string answer;
    std::vector<char> buf(1 << 16);
    size_t total = std::string::npos;
    for (ssize_t n; answer.size() < total && (n = ::recv(fd, buf.data(), buf.size(), 0)) > 0;) {
        answer.append(buf.data(), size_t(n));
        const size_t end = answer.find("\r\n\r\n");
        const size_t length = answer.find("Content-Length: ");
        if (total == std::string::npos && end != std::string::npos && length != std::string::npos && length < end)
            total = end + 4 + std::stoul(answer.substr(length + 16));
    }
    ::close(fd);
    [[maybe_unused]] const long cost = PeakMemoryMiB() - before;
    ASSERT_EQ(answer.size(), total) << answer.substr(0, 300);
    const json reply = json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
    EXPECT_EQ(reply.value("result", json()), 0) << answer.substr(0, 600);
    // The body as it came (85 MiB) and the file decoded a piece at a time: no copy of the file
    // (which would take the peak to about 150 MiB).
#if !defined(__SANITIZE_ADDRESS__)
    // A sanitized process keeps freed memory aside for a while, so its peak says little here.
    EXPECT_LT(cost, 120) << "MiB over the " << before << " MiB before";
#endif

    const json get = {{"t", "array"}, {"lo", 0}, {"v", {"GetFile", "Grande.bin"}}};
    const Answer back = post(session, "/v1/call", {{"method", "Generic"}, {"args", {get, nullptr}}});
    ASSERT_EQ(back.status, 200) << back.error;
    const std::string contents = back.body["args"][1]["v"][1]["v"];
    EXPECT_EQ(contents.size(), size_t(kEncoded));
    EXPECT_EQ(contents.substr(0, 8), "YWJjYWJj");
    EXPECT_EQ(contents.substr(contents.size() - 8), "YWJjYQ==");
    expectPromptLogin("after the put");
}

INSTANTIATE_TEST_SUITE_P(Server, HostileAuth, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "PostgreSQL" : "SQLite"; });

} // namespace

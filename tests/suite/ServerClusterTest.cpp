// Several servers on one PostgreSQL database behind one address: any of them answers any client.
#include "ServerTestSupport.h"

#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using zbtest::ScratchServer;

namespace {

// Returns the parsed body whatever the HTTP status, so callers judge by its fields. No connection
// gives a null value, and a body that is not JSON gives a discarded one, because parsing is told
// not to throw.
json postTo(int port, const char* path, const json& body, const std::string& session = {})
{
    httplib::Client c("127.0.0.1", port);
    httplib::Headers h;
    if (!session.empty())
        h.emplace("Authorization", "Bearer " + session);
    auto res = c.Post(path, h, body.dump(), "application/json");
    return res ? json::parse(res->body, nullptr, false) : json();
}

// Sends the session both in the body and as the bearer header.
json callOn(int port, const std::string& session, const char* method, const json& args)
{
    return postTo(port, "/v1/call", {{"session", session}, {"method", method}, {"args", args}}, session);
}

// Builds the two arguments of Generic: a tagged array with lower bound 0, and a null slot in which
// the reply returns its own array.
json generic(const json& items)
{
    return json::array({{{"t", "array"}, {"lo", 0}, {"v", items}}, nullptr});
}

TEST(ServerCluster, TwoServersOnOneDatabaseShareSessionsAndFiles)
{
    if (zbtest::pgConnInfo().isEmpty())
        GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
    ScratchServer data(true);
    data.run({QStringLiteral("CREATE TABLE T (A INTEGER)")});
    data.addUser(QStringLiteral("ana"), QStringLiteral("clave"));
    // Each server has a folder of its own; both name the same database.
    QTemporaryDir otherDir;
    // Copying the first server's settings keeps the database connection the same; just the folder
    // changes. Save must come after that change and before the second AppServer, which is given
    // nothing but the folder's path.
    ServerSettings second = data.settings();
    second.dataDir = otherDir.path();
    second.Save();
    QDir().mkpath(second.fileStoreDir());

    auto appA = std::make_shared<AppServer>(data.dir());
    auto appB = std::make_shared<AppServer>(otherDir.path());
    HttpServer a(appA), b(appB);
    // Port 0 lets the system pick a free port, which Start returns.
    const int portA = a.Start(QStringLiteral("127.0.0.1"), 0);
    const int portB = b.Start(QStringLiteral("127.0.0.1"), 0);

    const json login = postTo(portA, "/v1/login", {{"user", "ana"}, {"password", "clave"}, {"server", "ZTalvorn.X"}});
    ASSERT_TRUE(login.value("ok", false)) << login.dump();
    const std::string session = login["session"];

    // This braced list becomes a JSON array, the statement followed by its bound value, because
    // its elements are not key and value pairs.
    const json in = {"INSERT INTO T VALUES (:A)", 7};
    const json exec = callOn(portB, session, "EjecutarSQL", json::array({{{"t", "array"}, {"lo", 0}, {"v", in}}, nullptr, ""}));
    ASSERT_TRUE(exec.value("ok", false)) << exec.dump();
    EXPECT_EQ(exec["result"], 0) << exec.dump();

    const json put = callOn(portB, session, "Generic",
                            generic({"PutFile", "x.txt", "C:\\Zumbek\\Pelm\\nm\\wrk\\Compartido.txt", {{"t", "bytes"}, {"v", "aG9sYQ=="}}}));
    ASSERT_EQ(put["result"], 0) << put.dump();
    // Read back on the first server, under a name that differs in case.
    const json get = callOn(portA, session, "Generic", generic({"GetFile", "c:\\zumbek\\pelm\\NM\\WRK\\compartido.TXT"}));
    ASSERT_EQ(get["result"], 0) << get.dump();
    EXPECT_EQ(get["args"][1]["v"][1]["v"], "aG9sYQ==");
    // Asks the database directly, so the row sent through the second server is seen without either
    // server's help.
    EXPECT_EQ(data.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);

    // A logout on one ends the session on both.
    postTo(portB, "/v1/logout", {{"session", session}});
    const json after = callOn(portA, session, "BuscarFechaServidor", json::array());
    // The default of true makes a reply that lacks the field fail too.
    EXPECT_FALSE(after.value("ok", true));
    EXPECT_NE(after.value("error", std::string()).find("sesión no válida"), std::string::npos);
}

} // namespace

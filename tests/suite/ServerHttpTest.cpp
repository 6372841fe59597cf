// The HTTP transport's answers to requests that a connection would never send.
#include "ServerTestSupport.h"

#include "suite/server/AppServer.h"
#include "suite/server/HttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

using zbtest::ScratchServer;

namespace {

TEST(ServerHttp, MalformedBodiesGetAClearErrorAndChangeNothing)
{
    ScratchServer server(false);
    server.run({QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA TEXT PRIMARY KEY, HASH_CLAV TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE T (A INTEGER)"), QStringLiteral("INSERT INTO T VALUES (1)")});
    server.addUser(QStringLiteral("ana"), QStringLiteral("clave"));
    auto app = std::make_shared<AppServer>(server.dir());
    HttpServer http(app);
    const int port = http.Start(QStringLiteral("127.0.0.1"), 0);
    httplib::Client client("127.0.0.1", port);

    auto login = client.Post("/v1/login", R"({"user":"ana","password":"clave"})", "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200);
    const std::string session = nlohmann::json::parse(login->body)["session"];

    struct Case { const char* path; std::string body; int status; const char* message; };
    const Case cases[] = {
        {"/v1/records", "{not json", 400, "Solicitud mal formada"},
        {"/v1/records", "[]", 400, "Solicitud mal formada"},
        {"/v1/records", R"({"session":")" + session + R"(","provider":"DtsPTemporal"})", 400, "falta \"command\""},
        {"/v1/records", R"({"session":")" + session + R"(","provider":"DtsPTemporal","command":"DELETE FROM T"})", 422, "lectura"},
        {"/v1/call", R"({"session":")" + session + R"(","method":"EjecutarSQL","args":[{"t":"nada","v":1}]})", 400, "tipo de valor"},
        {"/v1/call", R"({"session":")" + session + R"(","method":"EjecutarSQL","args":"DELETE FROM T"})", 400, "argumentos"},
        {"/v1/call", R"({"session":"x","method":"EjecutarSQL","args":[]})", 401, "sesión no válida"},
        {"/v1/login", R"({"user":"ana","password":"mala"})", 401, "usuario o contraseña"},
        {"/v1/nada", "{}", 404, "HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto res = client.Post(c.path, c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        const nlohmann::json j = nlohmann::json::parse(res->body);
        EXPECT_FALSE(j.value("ok", true));
        EXPECT_NE(j.value("error", std::string()).find(c.message), std::string::npos) << res->body;
    }
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
}

} // namespace

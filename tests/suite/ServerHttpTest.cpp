// The HTTP transport's answers to requests that a connection would never send.
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "suite/base/TDCOMConnection.h"
#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <httplib.h>

#include <cstdlib>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>

using zbtest::ScratchServer;

namespace {

// Exercises a live HttpServer over loopback, with a ScratchServer database behind it and an
// AppServer built on that database's directory. The malformed-body test talks raw HTTP through
// httplib so that it can see status codes and JSON replies, while the others go through
// TDCOMConnection, where a failure arrives as an exception. Order matters throughout: tables and
// users have to exist before a login, and the port to connect to is known only once Start has
// returned it.
TEST(ServerHttp, MalformedBodiesGetAClearErrorAndChangeNothing)
{
    ScratchServer server(false);
    // The single row in T is the witness: some of the bodies below carry a DELETE on T, and the
    // count at the end must still be 1.
    server.run({QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA TEXT PRIMARY KEY, HASH_CLAV TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE T (A INTEGER)"), QStringLiteral("INSERT INTO T VALUES (1)")});
    server.addUser(QStringLiteral("ana"), QStringLiteral("clave"));
    auto app = std::make_shared<AppServer>(server.dir());
    HttpServer http(app);
    // Port 0 lets the system pick a free port, so the real one has to be taken from the return
    // value.
    const int port = http.Start(QStringLiteral("127.0.0.1"), 0);
    httplib::Client client("127.0.0.1", port);

    // A genuine login comes first so that later bodies can carry a valid session and fail for
    // their own reason, not for lack of one.
    auto login = client.Post("/v1/login", R"({"user":"ana","password":"clave"})", "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200);
    const std::string session = nlohmann::json::parse(login->body)["session"];

    // The body is a std::string because some bodies are joined with the session at run time;
    // message is a fragment to be found in the reply's error text, not the whole of it.
    struct Case { const char* path; std::string body; int status; const char* message; };
    // Raw literals are closed and reopened around the session: with session abc the third body
    // reads {"session":"abc","provider":"DtsPTemporal"}. Nothing is escaped, so this relies on the
    // session holding no quote or backslash. Badly shaped requests expect 400, a well-formed write
    // sent to a provider 422, a bad session or password 401, and an unknown path 404.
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
        // A false result means no HTTP reply came at all, and res is dereferenced next, so the
        // test must stop here.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        const nlohmann::json j = nlohmann::json::parse(res->body);
        // The defaults are chosen to fail: a reply without "ok" reads as true, and one without
        // "error" as an empty text that contains none of the expected fragments.
        EXPECT_FALSE(j.value("ok", true));
        EXPECT_NE(j.value("error", std::string()).find(c.message), std::string::npos) << res->body;
    }
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
}

} // namespace

namespace {

TEST(ServerHttp, ServesHttpsWithAConfiguredCertificate)
{
    ScratchServer server(false);
    const QString cert = server.dir() + QStringLiteral("/cert.pem");
    const QString key = server.dir() + QStringLiteral("/key.pem");
    const int rc = std::system(QStringLiteral(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '%1' -out '%2' >/dev/null 2>&1").arg(key, cert).toLocal8Bit().constData());
    if (rc != 0)
        GTEST_SKIP() << "openssl cannot make a test certificate";
    ServerSettings s = server.settings();
    // Bare file names, although the files lie in server.dir(): the test depends on the settings
    // resolving them against that directory.
    s.tlsCertificate = QStringLiteral("cert.pem");
    s.tlsPrivateKey = QStringLiteral("key.pem");
    // Saved before AppServer is built on the same directory, so that the certificate is configured
    // by the time Start opens the port.
    s.Save();
    server.run({QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA TEXT PRIMARY KEY, HASH_CLAV TEXT NOT NULL)")});
    server.addUser(QStringLiteral("ana"), QStringLiteral("clave"));
    auto app = std::make_shared<AppServer>(server.dir());
    HttpServer http(app);
    const int port = http.Start(QStringLiteral("127.0.0.1"), 0);
    EXPECT_TRUE(http.IsTls());

    // The certificate is self-signed and so serves as its own authority. The variable belongs to
    // the whole process, which is why it is removed before the untrusted connection is tried.
    qputenv("ZUMBEK_TLS_CA", cert.toLocal8Bit());
    {
        TDCOMConnection conn;
        conn.SetProtocol(QStringLiteral("https"));
        conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
        conn.Login(QStringLiteral("ana"), QStringLiteral("clave"));
        QList<Variant> none;
        // A call after Login shows that the session also works over TLS, not just the handshake.
        EXPECT_EQ(conn.AppServerCall(QStringLiteral("BuscarFechaServidor"), none).BaseType(), varDate);
    }
    qunsetenv("ZUMBEK_TLS_CA");
    // Without trusting the certificate the connection is refused; plain HTTP gets no answer.
    TDCOMConnection untrusted;
    untrusted.SetProtocol(QStringLiteral("https"));
    untrusted.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_THROW(untrusted.Login(QStringLiteral("ana"), QStringLiteral("clave")), EServerError);
    TDCOMConnection plain;
    plain.SetProtocol(QStringLiteral("http"));
    plain.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_THROW(plain.Login(QStringLiteral("ana"), QStringLiteral("clave")), EServerError);
}

} // namespace

namespace {

TEST(ServerHttp, SeveralClientsAtOnce)
{
    for (const bool postgres : {false, true}) {
        // Uses continue and not GTEST_SKIP, which would leave the test; the SQLite round counts
        // even with no PostgreSQL configured.
        if (postgres && zbtest::pgConnInfo().isEmpty())
            continue;
        SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
        ScratchServer server(postgres);
        server.run({QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA VARCHAR(60) PRIMARY KEY, HASH_CLAV VARCHAR(200) NOT NULL)"),
                    QStringLiteral("CREATE TABLE ZB_INISRV (NOM_USUA VARCHAR(60), NOM_PROG VARCHAR(60), TEXTO TEXT, PRIMARY KEY (NOM_USUA, NOM_PROG))"),
                    QStringLiteral("CREATE TABLE T (ID INTEGER, NOMBRE VARCHAR(20))")});
        const int clients = 6;
        for (int k = 0; k < clients; ++k)
            server.addUser(QStringLiteral("u%1").arg(k), QStringLiteral("clave"));
        auto app = std::make_shared<AppServer>(server.dir());
        HttpServer http(app);
        const int port = http.Start(QStringLiteral("127.0.0.1"), 0);

        std::vector<std::thread> threads;
        // Sized up front with one slot per thread, so threads write to different elements and need
        // no lock. The main thread reads them after the joins.
        std::vector<QString> failures(clients);
        for (int k = 0; k < clients; ++k) {
            // k is captured by value because the loop goes on changing it; the names captured by
            // reference outlive the threads, which are joined below.
            threads.emplace_back([&, k] {
                try {
                    TDCOMConnection conn;
                    conn.SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
                    conn.SetProtocol(QStringLiteral("http"));
                    conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
                    conn.Login(QStringLiteral("u%1").arg(k), QStringLiteral("clave"));
                    for (int i = 0; i < 10; ++i) {
                        // IDs do not overlap between clients: client 3 in round 7 inserts 307 with
                        // NOMBRE 'c3'.
                        QList<Variant> exec{Variant::arrayOf({Variant(QStringLiteral("INSERT INTO T VALUES (:I, :N)")),
                                                             Variant(k * 100 + i), Variant(QStringLiteral("c%1").arg(k))}),
                                            Variant(), Variant(QString())};
                        // A nonzero answer is a failure whose text comes back in the third
                        // argument; for Generic, below, it is element 0 of the second.
                        if (conn.AppServerCall(QStringLiteral("EjecutarSQL"), exec).toInt() != 0)
                            throw EServerError(exec[2].toString());
                        QList<Variant> ini{Variant::arrayOf({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("G")),
                                                            Variant(QStringLiteral("[S]\r\nK=%1\r\n").arg(i))}),
                                           Variant()};
                        if (conn.AppServerCall(QStringLiteral("Generic"), ini).toInt() != 0)
                            throw EServerError(ini[1].at(0).toString());
                        const TDataPacket p = conn.GetRecords(QStringLiteral("DtsPTemporal"),
                                                              QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE NOMBRE = :N"),
                                                              {{QStringLiteral("N"), TFieldType::ftString, Variant(QStringLiteral("c%1").arg(k))}});
                        // NOMBRE is particular to one client, so after round i it must see exactly
                        // its own i + 1 rows, whatever the others are doing. A lost insert or one
                        // not yet visible shows up here.
                        if (p.rows.size() != 1 || p.rows[0][0].toInt() != i + 1)
                            throw EServerError(QStringLiteral("cuenta inesperada"));
                    }
                } catch (const Exception& e) {
                    failures[k] = e.Message();
                }
            });
        }
        // Joining comes before failures is read, and before the vector goes, since destroying a
        // joinable std::thread ends the program.
        for (auto& t : threads)
            t.join();
        for (int k = 0; k < clients; ++k)
            EXPECT_TRUE(failures[k].isEmpty()) << k << ": " << failures[k].toStdString();
        // Six clients with ten inserts make 60 rows, but ZB_INISRV keeps 6, because a user's ten
        // stores replace the same row.
        EXPECT_EQ(server.scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), clients * 10);
        EXPECT_EQ(server.scalar(QStringLiteral("SELECT COUNT(*) FROM ZB_INISRV")).toInt(), clients);
    }
}

} // namespace

namespace {

// What a clerk reads when the server cannot be reached: which server, what failed, what to check.
TEST(ServerHttp, UnreachableServerIsNamedWithWhatFailed)
{
    int port = 0;
    {
        // A port that was just free; nothing listens on it once the server is gone.
        ScratchServer server(false);
        server.run({QStringLiteral("CREATE TABLE T (A INTEGER)")});
        auto app = std::make_shared<AppServer>(server.dir());
        HttpServer http(app);
        port = http.Start(QStringLiteral("127.0.0.1"), 0);
    }
    struct Case { QString server; const char* what; };
    // The two causes must be told apart: a closed port on a reachable machine, and a name that
    // cannot resolve because .invalid is a reserved domain.
    const Case cases[] = {
        {QStringLiteral("127.0.0.1:%1").arg(port), "rechazó la conexión"},
        {QStringLiteral("nohay.invalid:8211"), "no se encontró el equipo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        TDCOMConnection conn;
        conn.SetProtocol(QStringLiteral("http"));
        conn.SetServer(c.server);
        // Setting the protocol and server happens outside the lambda, so the message under test is
        // the one raised by Login.
        const QString message = zbtest::messageOf([&] { conn.Login(QStringLiteral("ana"), QStringLiteral("clave")); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Error de comunicación con el servidor de aplicaciones ") + c.server))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.what))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("Verifique"))) << message.toStdString();
        EXPECT_FALSE(message.endsWith(QStringLiteral("Connection."))) << message.toStdString();
    }
}

} // namespace

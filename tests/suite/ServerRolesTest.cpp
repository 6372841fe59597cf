// The PostgreSQL roles that the client statements run as: the server refuses to serve with
// one that could do more than its grants.
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "suite/server/AppServer.h"

using zbtest::ScratchServer;

namespace {

// Saves settings that name unsuitable roles into a scratch server's directory, then checks that
// building AppServer on that directory throws a message telling why. Every case goes through the
// same settings file, so the steps run strictly in turn, and the test ends by saving the fixture's
// own settings and expecting the server to start.
TEST(ServerRoles, TooPowerfulOrMissingRolesStopTheServer)
{
    if (zbtest::pgConnInfo().isEmpty())
        GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
    ScratchServer server(true);
    server.run({QStringLiteral("CREATE TABLE T (A INTEGER)")});
    const QString owner = server.scalar(QStringLiteral("SELECT current_user")).toString();
    const bool ownerCreatesRoles =
        server.scalar(QStringLiteral("SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user")).toBool();
    struct Case
    {
        const char* what;
        QString reader;
        QString writer;
        const char* message;
    };
    // The connected role appears once as reader and once as writer, and both expect the ownership
    // text.
    const QList<Case> cases = {
        {"the owner as reader", owner, QStringLiteral("zumbek_escritor"), "dueño"},
        {"a superuser as writer", QStringLiteral("zumbek_lector"), QStringLiteral("postgres"), "es superusuario"},
        {"a role that creates databases", QStringLiteral("zumbek_lector"), owner, "dueño"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both roles are assigned in every case, so no role of the case before stays in the saved
        // file.
        ServerSettings s = server.settings();
        s.readerRole = c.reader;
        s.writerRole = c.writer;
        s.Save();
        const QString message = zbtest::messageOf([&] { AppServer app(server.dir()); });
        // Decoded as UTF-8 because "dueño" holds a two-byte letter.
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    }
    if (!ownerCreatesRoles) {
        ServerSettings s = server.settings();
        s.readerRole = QStringLiteral("zumbek_nadie");
        s.writerRole = QStringLiteral("zumbek_escritor");
        s.Save();
        const QString message = zbtest::messageOf([&] { AppServer app(server.dir()); });
        // The quoted name shows that the reader was refused, not the writer.
        EXPECT_TRUE(message.contains(QStringLiteral("\"zumbek_nadie\""))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("no existe"))) << message.toStdString();
    }
    // The default roles serve.
    server.settings().Save();
    EXPECT_NO_THROW(AppServer app(server.dir()));
}

} // namespace

// Data folders made by the server's set-up: settings, schema, demo data and users.
#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ServerDataFolder, DemoFolderServesTheDemoUser)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/datos");
    // The variable would replace the default password, and this test logs in with that default.
    qunsetenv("ZUMBEK_DEMO_PASSWORD");
    DataFolder::Init(dir, true);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/server.ini")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/README.txt")));
    EXPECT_EQ(QFile::permissions(dir + QStringLiteral("/server.ini")) & (QFile::ReadOther | QFile::ReadGroup), 0);
    // A second init leaves the folder as it is.
    EXPECT_THROW(DataFolder::Init(dir, true), EServerError);

    TDCOMConnection conn;
    conn.SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
    conn.SetProtocol(QStringLiteral("local"));
    // The server is named by its data folder, so no HTTP server has to run for these calls.
    conn.SetServer(dir);
    // A refused login must leave the connection usable, since the next line logs in on the same
    // object.
    EXPECT_THROW(conn.Login(QStringLiteral("demo"), QStringLiteral("otra")), EServerError);
    conn.Login(QStringLiteral("demo"), QStringLiteral("demo"));
    const TDataPacket companies = conn.GetRecords(QStringLiteral("DtsPGnEmpre"),
                                                  QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"), {});
    ASSERT_EQ(companies.rows.size(), 2);
    EXPECT_EQ(companies.rows[0][0].toInt(), 1);

    QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("GetFile")),
                                          Variant(QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\PlantRetrrural.txt"))}),
                        Variant()};
    // The empty second argument is filled by the call; after a failure its first element holds the
    // text printed here.
    EXPECT_EQ(conn.AppServerCall(QStringLiteral("Generic"), args).toInt(), 0) << args[1].at(0).toString().toStdString();

    // A new user, then a changed password.
    DataFolder::AddUser(dir, QStringLiteral("maria"), QStringLiteral("uno"));
    // Adding a user who exists replaces the password: the old one is refused below and the new one
    // works. An empty password is rejected.
    DataFolder::AddUser(dir, QStringLiteral("maria"), QStringLiteral("dos"));
    TDCOMConnection other;
    other.SetServer(dir);
    EXPECT_THROW(other.Login(QStringLiteral("maria"), QStringLiteral("uno")), EServerError);
    EXPECT_NO_THROW(other.Login(QStringLiteral("maria"), QStringLiteral("dos")));
    EXPECT_THROW(DataFolder::AddUser(dir, QStringLiteral("maria"), QString()), EServerError);
}

TEST(ServerDataFolder, DemoPasswordComesFromTheEnvironment)
{
    QTemporaryDir tmp;
    qputenv("ZUMBEK_DEMO_PASSWORD", "desde-entorno");
    // Init accepts a folder that exists but is empty; the test above let it create one.
    DataFolder::Init(tmp.path(), true);
    // The password was fixed during Init, so the variable can go before the login. Leaving it set
    // would carry over into later tests of the same process.
    qunsetenv("ZUMBEK_DEMO_PASSWORD");
    TDCOMConnection conn;
    conn.SetServer(tmp.path());
    EXPECT_THROW(conn.Login(QStringLiteral("demo"), QStringLiteral("demo")), EServerError);
    EXPECT_NO_THROW(conn.Login(QStringLiteral("demo"), QStringLiteral("desde-entorno")));
}

} // namespace

// The zumbek-appserver program: init, user add (password on standard input), user remove and serve.
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Drives the built server executable as a child process and judges it by its exit codes, its
// console text and, while it serves, a real client connection over HTTP. Short commands go through
// run; serve is held in a QProcess of its own so that a test can log in and then terminate or kill
// it. Each test works in its own temporary directory, where init comes first, then user add, then
// serve. A started process may not be listening yet, so both serving tests retry the login until
// it answers.
QString program()
{
    return zbtest::AppServerProgram();
}

// Answers the program's exit code, or -1 when it could not start or crashed, so a check for
// exactly 0 or 2 is never met by a crash. The text in output is replaced on each call, not added
// to.
int run(const QStringList& args, const QByteArray& input = {}, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(program(), args);
    if (!p.waitForStarted())
        return -1;
    p.write(input);
    // Gives the child an end of file once the input has been written, so a command reading a
    // password from standard input cannot wait for more.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // Both streams are joined, standard output first, so a message is found whichever one it was
    // printed on; the order between the two is lost.
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The demo's open month: this month's by default, December of the year given with --year.
TEST(ServerProgram, DemoInitTellsItsMonthsAndTakesAFixedYear)
{
    if (!QFile::exists(program()))
        GTEST_SKIP() << "zumbek-appserver is not built";
    QTemporaryDir tmp;
    // A child inherits the environment as it is when it starts, so this must be set before the
    // first run.
    qputenv("ZUMBEK_DEMO_PASSWORD", "demo");
    // Not a number, empty and negative. Each must end with code 2 and leave no directory, which
    // also lets the three rounds share one path.
    for (const char* bad : {"dos mil", "", "-3"}) {
        const QString dir = tmp.filePath(QStringLiteral("mal"));
        EXPECT_EQ(run({QStringLiteral("init"), dir, QStringLiteral("--demo"), QStringLiteral("--year"),
                       QString::fromLatin1(bad)}),
                  2)
            << bad;
        EXPECT_FALSE(QFileInfo::exists(dir)) << bad;
    }
    QByteArray out;
    ASSERT_EQ(run({QStringLiteral("init"), tmp.filePath(QStringLiteral("fija")), QStringLiteral("--demo"),
                   QStringLiteral("--year"), QStringLiteral("2026")},
                  {}, &out),
              0)
        << out.toStdString();
    // With the year fixed at 2026 the open month is December, so the last closed day is 30
    // November.
    EXPECT_TRUE(out.contains("cerrada hasta 30/11/2026, abierta la de 12/2026; retroactivo de 2026 pagado el 30/04/2026"))
        << out.toStdString();
    ASSERT_EQ(run({QStringLiteral("init"), tmp.filePath(QStringLiteral("hoy")), QStringLiteral("--demo")}, {}, &out), 0);
    // First day of the current month: on the 17th it adds 1 - 17 = -16 days. Only the month and
    // year are compared.
    const QDate month = QDate::currentDate().addDays(1 - QDate::currentDate().day());
    EXPECT_TRUE(out.contains(("abierta la de " + month.toString(QStringLiteral("MM/yyyy"))).toUtf8()))
        << out.toStdString();
    qunsetenv("ZUMBEK_DEMO_PASSWORD");
}

// Takes one data directory through its life in order; the password change and the removal are made
// by other processes while the server is running.
TEST(ServerProgram, InitAddUserAndServe)
{
    if (!QFile::exists(program()))
        GTEST_SKIP() << "zumbek-appserver is not built";
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/datos");
    QByteArray out;
    ASSERT_EQ(run({QStringLiteral("init"), dir}, {}, &out), 0) << out.toStdString();
    // A second init on a directory already in use must fail.
    EXPECT_NE(run({QStringLiteral("init"), dir}), 0);
    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), dir, QStringLiteral("maria")}, "s3cr3t\n", &out), 0)
        << out.toStdString();
    // The password goes in by standard input and must not be echoed back in the command's output.
    EXPECT_FALSE(out.contains("s3cr3t"));
    // A lone newline is an empty password, which is refused.
    EXPECT_NE(run({QStringLiteral("user"), QStringLiteral("add"), dir, QStringLiteral("vacio")}, "\n"), 0);
    EXPECT_NE(run({QStringLiteral("serve")}), 0);

    int port = 0;
    {
        // Listening on port 0 lets the system choose a free port; the probe closes at the end of
        // the block so that the server can bind that number.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QProcess serve;
    serve.start(program(), {QStringLiteral("serve"), dir, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(serve.waitForStarted());

    TDCOMConnection conn;
    conn.SetProtocol(QStringLiteral("http"));
    conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
    bool logged = false;
    // At most 100 tries with 100 ms between them, about 10 seconds of waiting in all.
    for (int attempt = 0; attempt < 100 && !logged; ++attempt) {
        try {
            conn.Login(QStringLiteral("maria"), QStringLiteral("s3cr3t"));
            logged = true;
        } catch (const EServerError& e) {
            // Only a communication error means that the server is not up yet. Another error, such
            // as a refused password, fails the test at once instead of being retried.
            if (!e.Message().contains(QStringLiteral("comunicación")))
                FAIL() << e.what();
            conn.Close();
            QThread::msleep(100);
        }
    }
    ASSERT_TRUE(logged);
    // No settings were saved before init here, and the database it makes is SQLite.
    EXPECT_EQ(conn.DriverName(), QStringLiteral("QSQLITE"));
    const TDataPacket p = conn.GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COUNT(*) AS N FROM GN_EMPRE"), {});
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][0].toInt(), 0);

    // A new password given by another process ends the session the old one opened.
    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), dir, QStringLiteral("maria")}, "otra\n"), 0);
    // The connection is used without a new login, so this request still carries the session opened
    // with the old password.
    const QString ended = zbtest::messageOf([&] { conn.GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT 1 AS N"), {}); });
    EXPECT_TRUE(ended.contains(QStringLiteral("sesión no válida"))) << ended.toStdString();
    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("remove"), dir, QStringLiteral("maria")}, {}, &out), 0) << out.toStdString();
    // Removing the same user twice must fail the second time; run replaces out, so the text
    // checked next comes from this call.
    EXPECT_NE(run({QStringLiteral("user"), QStringLiteral("remove"), dir, QStringLiteral("maria")}, {}, &out), 0);
    EXPECT_TRUE(out.contains("no existe")) << out.toStdString();

    // Unlike a kill, terminate asks the process to end, so the server can close down and exit with
    // 0.
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(30000));
    EXPECT_EQ(serve.exitCode(), 0);
    // Nothing was read from the process before, so this is its output for the whole run, the login
    // included.
    const QByteArray log = serve.readAllStandardOutput() + serve.readAllStandardError();
    EXPECT_FALSE(log.contains("s3cr3t"));
}

// The probe is destroyed on return, which frees the port for the server about to start.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Logs in on a server that is starting, trying for a while; answers the last error.
QString loginWhenUp(TDCOMConnection& conn, int port)
{
    conn.SetProtocol(QStringLiteral("http"));
    conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
    QString error;
    for (int attempt = 0; attempt < 150; ++attempt) {
        try {
            conn.Login(QStringLiteral("maria"), QStringLiteral("s3cr3t"));
            // An empty answer means that the login succeeded.
            return {};
        } catch (const EServerError& e) {
            // Every server error is retried here, so a lasting one is reported only after the 150
            // tries, some 15 seconds of waiting.
            error = e.Message();
            conn.Close();
            QThread::msleep(100);
        }
    }
    return error;
}

// Writes that the server acknowledged are there after it is killed without warning.
TEST(ServerProgram, AcknowledgedWritesSurviveAKill)
{
    if (!QFile::exists(program()))
        GTEST_SKIP() << "zumbek-appserver is not built";
    for (const bool postgres : {false, true}) {
        // Moves on rather than skipping the test, so the SQLite round still counts where no
        // PostgreSQL is configured.
        if (postgres && zbtest::pgConnInfo().isEmpty())
            continue;
        SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
        QTemporaryDir tmp;
        const QString dir = tmp.path() + QStringLiteral("/datos");
        // Filled only in the PostgreSQL round. Declared before the server processes, so it is
        // destroyed after them and the database outlives its users.
        std::optional<zbtest::PgDatabase> pg;
        if (postgres) {
            pg.emplace();
            // The settings must be in the directory before init runs, since they name the engine
            // and the connection; the directory therefore has to be made here.
            QDir().mkpath(dir);
            ServerSettings s;
            s.dataDir = dir;
            s.engine = ServerSettings::Engine::PostgreSQL;
            s.connection = pg->connection();
            s.Save();
        }
        QByteArray out;
        ASSERT_EQ(run({QStringLiteral("init"), dir}, {}, &out), 0) << out.toStdString();
        ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), dir, QStringLiteral("maria")}, "s3cr3t\n", &out), 0)
            << out.toStdString();
        const int port = freePort();
        const QStringList serveArgs{QStringLiteral("serve"), dir, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)};
        QProcess serve;
        serve.start(program(), serveArgs);
        ASSERT_TRUE(serve.waitForStarted());
        int acknowledged = 0;
        {
            TDCOMConnection conn;
            const QString error = loginWhenUp(conn, port);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString() << serve.readAllStandardError().toStdString();
            for (int k = 1; k <= 200; ++k) {
                // Row k holds k in both COD_EMPR and RMT_MAXI, so the rows can later be checked by
                // their sum as well as by their count.
                QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("INSERT INTO GN_CORMT (COD_EMPR, NOM_TABL, RMT_MAXI) VALUES (:E, 'T', :M)")),
                                                      Variant(k), Variant(k)}),
                                    Variant(), Variant(QString())};
                if (conn.AppServerCall(QStringLiteral("EjecutarSQL"), args).toInt() == 0)
                    ++acknowledged;
            }
        }
        // A kill cannot be caught, so whatever the server still held only in its own memory is
        // lost. This tries the loss of the process, not of the machine.
        serve.kill();
        ASSERT_TRUE(serve.waitForFinished(30000));
        EXPECT_EQ(acknowledged, 200);

        QProcess again;
        // Starts on the directory just as the kill left it, with the same arguments and no step
        // between.
        again.start(program(), serveArgs);
        ASSERT_TRUE(again.waitForStarted());
        {
            TDCOMConnection conn;
            const QString error = loginWhenUp(conn, port);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString() << again.readAllStandardError().toStdString();
            const TDataPacket p = conn.GetRecords(QStringLiteral("DtsPTemporal"),
                                                  QStringLiteral("SELECT COUNT(*) AS N, SUM(RMT_MAXI) AS S FROM GN_CORMT"), {});
            ASSERT_EQ(p.rows.size(), 1);
            EXPECT_EQ(p.rows[0][0].toInt(), acknowledged);
            // 1 + 2 + ... + 200 = 20100; the sum would show a wrong or repeated value that the
            // count alone lets through.
            EXPECT_EQ(p.rows[0][1].toInt(), 200 * 201 / 2);
        }
        again.terminate();
        ASSERT_TRUE(again.waitForFinished(30000));
    }
}

} // namespace

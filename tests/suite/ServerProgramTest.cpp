// The zumbek-appserver program: init, user add (password on standard input) and serve.
#include "platform/Exception.h"
#include "suite/base/TDCOMConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString program()
{
    QString bin = qEnvironmentVariable("ZB_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(ZB_BINARY_DIR "/bin");
    return bin + QStringLiteral("/zumbek-appserver");
}

int run(const QStringList& args, const QByteArray& input = {}, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(program(), args);
    if (!p.waitForStarted())
        return -1;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(ServerProgram, InitAddUserAndServe)
{
    if (!QFile::exists(program()))
        GTEST_SKIP() << "zumbek-appserver is not built";
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/datos");
    QByteArray out;
    ASSERT_EQ(run({QStringLiteral("init"), dir}, {}, &out), 0) << out.toStdString();
    EXPECT_NE(run({QStringLiteral("init"), dir}), 0);
    EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), dir, QStringLiteral("maria")}, "s3cr3t\n", &out), 0)
        << out.toStdString();
    EXPECT_FALSE(out.contains("s3cr3t"));
    EXPECT_NE(run({QStringLiteral("user"), QStringLiteral("add"), dir, QStringLiteral("vacio")}, "\n"), 0);
    EXPECT_NE(run({QStringLiteral("serve")}), 0);

    int port = 0;
    {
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
    for (int attempt = 0; attempt < 100 && !logged; ++attempt) {
        try {
            conn.Login(QStringLiteral("maria"), QStringLiteral("s3cr3t"));
            logged = true;
        } catch (const EServerError& e) {
            if (!e.Message().contains(QStringLiteral("comunicación")))
                FAIL() << e.what();
            conn.Close();
            QThread::msleep(100);
        }
    }
    ASSERT_TRUE(logged);
    EXPECT_EQ(conn.DriverName(), QStringLiteral("QSQLITE"));
    const TDataPacket p = conn.GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COUNT(*) AS N FROM GN_EMPRE"), {});
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][0].toInt(), 0);

    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(30000));
    EXPECT_EQ(serve.exitCode(), 0);
    const QByteArray log = serve.readAllStandardOutput() + serve.readAllStandardError();
    EXPECT_FALSE(log.contains("s3cr3t"));
}

} // namespace

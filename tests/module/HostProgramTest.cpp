// zumbek-host as a program: with nobody at the screen it never waits on a box; a failure goes
// to standard error as the box would show it, with a non-zero exit status.
#include "suite/server/DataFolder.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ZB_BIN_DIR lets a run point at binaries built elsewhere. An unset and an empty variable both
// read as an empty string here, so either one falls back to the path compiled in.
QString Bin()
{
    const QString bin = qEnvironmentVariable("ZB_BIN_DIR");
    return bin.isEmpty() ? QStringLiteral(ZB_BINARY_DIR "/bin") : bin;
}

struct Salida
{
    // Stays -1 when the process could not be started, crashed or was killed, so it can never equal
    // an expected status of 0, 1 or 2.
    int rc = -1;
    QString texto;   // standard output and error
};

class HostProgram : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One data folder serves every test of the suite; the static pointer keeps it on disk
        // until TearDownTestSuite.
        s_dir = std::make_unique<QTemporaryDir>();
        // Set only around Init and removed again: Correr starts from this process's environment,
        // and this name is not among those it strips, so it would otherwise reach the host.
        qputenv("ZUMBEK_DEMO_PASSWORD", "demo");
        DataFolder::Init(Datos(), true);
        qunsetenv("ZUMBEK_DEMO_PASSWORD");
    }
    static void TearDownTestSuite() { s_dir.reset(); }
    static QString Datos() { return s_dir->filePath(QStringLiteral("datos")); }

    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a build without the host reports
        // a skip instead of failed starts.
        if (!QFile::exists(Bin() + QStringLiteral("/zumbek-host")))
            GTEST_SKIP() << "zumbek-host is not built";
    }

    // Runs the host in a home of its own; a run that does not end is killed and fails.
    Salida Correr(const QStringList& args, const QMap<QString, QString>& env)
    {
        // The four names removed below decide whether the host finds a password or a display.
        // Taking them out makes the outcome depend on the case and not on the session that runs
        // the tests.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"ZUMBEK_PASSWORD", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            e.remove(QString::fromLatin1(name));
        const QString home = m_home.path();
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        // Inserted last, so a case can put back a name stripped above, such as
        // QT_QPA_PLATFORM=offscreen.
        for (auto it = env.begin(); it != env.end(); ++it)
            e.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Bin() + QStringLiteral("/zumbek-host"), args);
        Salida s;
        if (!p.waitForStarted())
            return s;
        // The limit is 90 seconds. After a kill the second wait collects the process, so that its
        // output and exit status can be read below; the status is then no normal exit and rc
        // becomes -1.
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the host did not end: " << args.join(u' ').toStdString();
        }
        s.texto = QString::fromUtf8(p.readAll());
        s.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return s;
    }

    // The test framework builds a new fixture for each test, so homes are not shared between
    // tests; several runs within one test do share theirs.
    QTemporaryDir m_home;
    static inline std::unique_ptr<QTemporaryDir> s_dir;
};

int PuertoCerrado()
{
    // Listening without a port number takes a free one from the system. Once the local server is
    // destroyed nobody listens there, so a connection to it is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();   // closed again when the server goes
}

TEST_F(HostProgram, FailuresEndWithTheMessageAndAnError)
{
    const QString png = m_home.filePath(QStringLiteral("host.png"));
    const QString port = QString::number(PuertoCerrado());
    const QMap<QString, QString> offscreen{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
    // Adds the password to a copy, so offscreen itself stays without one for the case that has
    // nobody to ask.
    auto con = [&](const char* password) {
        QMap<QString, QString> env = offscreen;
        env.insert(QStringLiteral("ZUMBEK_PASSWORD"), QString::fromLatin1(password));
        return env;
    };
    struct Case
    {
        const char* name;
        QStringList args;
        QMap<QString, QString> env;
        // Searched for as a part of the output, so a case may give just the beginning of a
        // message.
        QString message;
        int rc;
    };
    const QString falta = m_home.filePath(QStringLiteral("no-existe"));
    // Status 1 goes with a run that fails on the folder, the login, the server or the module;
    // status 2 with one that lacks a password or a display. The last case passes no environment at
    // all, so neither a display nor a platform is set.
    const Case cases[] = {
        {"missing folder", {"--server", falta, "--user", "demo", "--screenshot", png}, con("demo"),
         "zumbek-host: La carpeta de datos del servidor no existe: " + falta + ".", 1},
        {"missing folder, offscreen without a screenshot", {"--server", falta, "--user", "demo"}, con("demo"),
         "La carpeta de datos del servidor no existe", 1},
        {"wrong password", {"--server", Datos(), "--user", "demo", "--screenshot", png}, con("otra"),
         "zumbek-host: Error: usuario o contraseña incorrectos.", 1},
        {"unreachable server",
         {"--protocol", "http", "--server", "127.0.0.1:" + port, "--user", "demo", "--screenshot", png}, con("demo"),
         "zumbek-host: Error de comunicación con el servidor de aplicaciones 127.0.0.1:" + port, 1},
        {"bad module",
         {"--module", m_home.filePath(QStringLiteral("nada.oxvm")), "--server", Datos(), "--user", "demo",
          "--screenshot", png},
         con("demo"), "zumbek-host: No se pudo cargar el módulo: ", 1},
        {"no password and nobody to ask", {"--server", Datos(), "--user", "demo", "--screenshot", png}, offscreen,
         "zumbek-host: Falta la contraseña", 2},
        {"no display", {"--server", Datos(), "--user", "demo"}, {}, "zumbek-host: no hay pantalla", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Salida s = Correr(c.args, c.env);
        EXPECT_EQ(s.rc, c.rc) << s.texto.toStdString();
        EXPECT_TRUE(s.texto.contains(c.message)) << s.texto.toStdString();
        // The path is common to all cases, so a picture left by one would also fail those after
        // it.
        EXPECT_FALSE(QFile::exists(png));
    }
}

TEST_F(HostProgram, HelpAndVersionNeedNoDisplay)
{
    // With an empty map the child has no display variable and no platform name.
    const Salida help = Correr({QStringLiteral("--help")}, {});
    EXPECT_EQ(help.rc, 0) << help.texto.toStdString();
    EXPECT_TRUE(help.texto.contains(QStringLiteral("--screenshot"))) << help.texto.toStdString();
    const Salida version = Correr({QStringLiteral("--version")}, {});
    EXPECT_EQ(version.rc, 0);
    EXPECT_TRUE(version.texto.startsWith(QStringLiteral("zumbek-host 1.0"))) << version.texto.toStdString();
}

TEST_F(HostProgram, ScreenshotOfTheDemo)
{
    const QString png = m_home.filePath(QStringLiteral("host.png"));
    const Salida s = Correr({QStringLiteral("--server"), Datos(), QStringLiteral("--user"), QStringLiteral("demo"),
                             QStringLiteral("--screenshot"), png},
                            {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                             {QStringLiteral("ZUMBEK_PASSWORD"), QStringLiteral("demo")}});
    EXPECT_EQ(s.rc, 0) << s.texto.toStdString();
    EXPECT_TRUE(QFile::exists(png));
}

}  // namespace

// The host's option reading, built here from its source (the host is a program, not a library).
#include "suite/host/HostOptions.cpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program name goes in first, where an argument list holds it, so the items given by a test
// start at index 1.
QStringList Args(std::initializer_list<const char*> items)
{
    QStringList list{QStringLiteral("zumbek-host")};
    for (const char* i : items)
        list.append(QString::fromUtf8(i));
    return list;
}

TEST(BaseHostOptions, CommandLineWinsOverTheSettingsFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("host.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Conexion]\nProtocolo=http\nServidor=srv:8211\nUsuario=ana\nEmpresa=2\nParametros=X=1\n");
    // Closing writes out the buffered text, so the option reader, which gets the path and not this
    // QFile, finds all of it.
    f.close();

    const HostOptions a = ReadHostOptions(Args({"--settings", ini.toUtf8().constData()}));
    EXPECT_EQ(a.protocolo, QStringLiteral("http"));
    EXPECT_EQ(a.servidor, QStringLiteral("srv:8211"));
    EXPECT_EQ(a.usuario, QStringLiteral("ana"));
    EXPECT_EQ(a.empresa, QStringLiteral("2"));
    EXPECT_EQ(a.parametros, QStringLiteral("X=1"));
    EXPECT_TRUE(a.modulo.endsWith(QStringLiteral("/CTalvorn.oxvm")));

    // The same file is read again with three options added. User, company and size now come from
    // the command line, while the protocol, not given there, still comes from the file.
    const HostOptions b = ReadHostOptions(
        Args({"--settings", ini.toUtf8().constData(), "--user", "luis", "--company", "1", "--size", "800x600"}));
    EXPECT_EQ(b.usuario, QStringLiteral("luis"));
    EXPECT_EQ(b.empresa, QStringLiteral("1"));
    EXPECT_EQ(b.ancho, 800);
    EXPECT_EQ(b.alto, 600);
    EXPECT_EQ(b.protocolo, QStringLiteral("http"));
}

TEST(BaseHostOptions, BadOptionsAreRefusedAndNoPasswordOptionExists)
{
    // The size "10x10" has the right form and is still refused, so the form alone is not enough.
    // The last row is an argument with no option name before it.
    const std::initializer_list<const char*> casos[] = {
        {"--password", "secreta"},
        {"--size", "grande"},
        {"--size", "10x10"},
        {"--settings", "/no/existe/host.ini"},
        {"sobrante"},
    };
    for (const auto& c : casos)
        EXPECT_THROW(ReadHostOptions(Args(c)), std::runtime_error) << *c.begin();
}

}  // namespace

namespace {

TEST(BaseHostOptions, FirstWindowFitsTheScreen)
{
    struct Case { QSize wanted, available, expected; };
    // In the second row both sides exceed the screen: 1024 * 0.95 = 972.8 is cut to 972, and 740 *
    // 0.95 = 703. A default QSize is invalid (-1 by -1) and leaves the wanted size as it is.
    const Case cases[] = {
        {{1100, 760}, {1920, 1080}, {1100, 760}},   // fits: kept
        {{1100, 760}, {1024, 740}, {972, 703}},      // 95 % of each side
        {{800, 600}, {1024, 740}, {800, 600}},
        {{1100, 760}, {}, {1100, 760}},              // no screen known
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitToScreen(c.wanted, c.available), c.expected) << c.available.width();
}

}  // namespace

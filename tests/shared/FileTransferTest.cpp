// Whole-file transfer through the application server.
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "platform/values/Exception.h"
#include "shared/uTbxDCOMFileTransfer.h"
#include "suite/base/TDCOMConnection.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/file.h>

namespace {

// The file is closed when f goes out of scope, so the bytes are on disk when the caller goes on. A
// failed ASSERT leaves only this function, not the calling test.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Gives each test its own server with one user and a connection already logged in as that user.
class FileTransfer : public testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<zbtest::ScratchServer>(false, 8 * 1024 * 1024);
        // The order matters: the table must exist before the user is added, and the user before
        // Login.
        server->run({QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA TEXT PRIMARY KEY, HASH_CLAV TEXT NOT NULL)")});
        server->addUser(QStringLiteral("ana"), QStringLiteral("clave"));
        conn.SetServer(server->dir());
        conn.Login(QStringLiteral("ana"), QStringLiteral("clave"));
    }

    QString local(const char* name) const { return work.path() + u'/' + QString::fromLatin1(name); }

    // Declared before conn, so the connection is destroyed while its server still exists.
    std::unique_ptr<zbtest::ScratchServer> server;
    TDCOMConnection conn;
    QTemporaryDir work;
};

TEST_F(FileTransfer, SentFilesComeBackByteForByte)
{
    QByteArray big(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    // The fixed seed produces the same bytes on every run.
    QRandomGenerator gen(7);
    for (char& b : big)
        b = char(gen.bounded(256));
    // Covers an empty file, a text with CRLF and a non-ASCII letter, and a file of 5 MiB and 3
    // bytes.
    const QByteArray cases[] = {QByteArray(), QByteArray("C01;C02;\r\nñ;x;\r\n"), big};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        writeAll(local("envio.csv"), bytes);
        // A successful DCOMPutFile leaves the message alone, while DCOMGetFile empties it.
        QString message = QStringLiteral("sin cambio");
        ASSERT_TRUE(DCOMPutFile(local("envio.csv"), QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\Talvorn.csv"), &conn, message))
            << message.toStdString();
        EXPECT_EQ(message, QStringLiteral("sin cambio"));
        // Fetching over a longer local file replaces it completely.
        writeAll(local("recibido.csv"), QByteArray(bytes.size() + 100, 'z'));
        // Asks for the stored file in different letter case, which must still find it.
        ASSERT_TRUE(DCOMGetFile(QStringLiteral("c:\\zumbek\\pelm\\NM\\wrk\\talvorn.csv"), local("recibido.csv"), &conn, message))
            << message.toStdString();
        EXPECT_TRUE(message.isEmpty());
        // Compared inside EXPECT_TRUE so that a failure doesn't print megabytes of data.
        EXPECT_TRUE(zbtest::readFile(local("recibido.csv")) == bytes);
    }
}

TEST_F(FileTransfer, ServerRefusalsAnswerFalseWithTheMessage)
{
    writeAll(local("a.txt"), "abc");
    QString message;
    EXPECT_FALSE(DCOMPutFile(local("a.txt"), QStringLiteral("..\\..\\a.txt"), &conn, message));
    EXPECT_TRUE(message.contains(QStringLiteral("no permitido"))) << message.toStdString();

    message = QStringLiteral("anterior");
    EXPECT_FALSE(DCOMGetFile(QStringLiteral("NoExiste.doc"), local("b.doc"), &conn, message));
    EXPECT_TRUE(message.contains(QStringLiteral("no existe"))) << message.toStdString();
    // A refused fetch must not leave even an empty local file behind.
    EXPECT_FALSE(QFile::exists(local("b.doc")));
}

// A server that answers 0 but sends only the message element, and counts calls.
class ShortReplyConnection : public TDCOMConnection
{
public:
    Variant Call(const QString&, QList<Variant>& args) override
    {
        ++calls;
        // Needs at least two arguments; the second is overwritten with a one-element array, so the
        // place for the contents is absent.
        args[1] = Variant::arrayOf({Variant(QString())});
        return Variant(0);
    }
    int calls = 0;
};

TEST_F(FileTransfer, AnAnswerWithoutContentsWritesNoFile)
{
    ShortReplyConnection fake;
    QString message;
    // The reply code is 0, yet the result is false with a message made on the client side.
    EXPECT_FALSE(DCOMGetFile(QStringLiteral("x.doc"), local("x.doc"), &fake, message));
    EXPECT_EQ(message, QStringLiteral("Error: Archivo no recuperado"));
    EXPECT_FALSE(QFile::exists(local("x.doc")));
}

TEST_F(FileTransfer, LocalFileErrorsRaiseBeforeAnyCall)
{
    ShortReplyConnection fake;
    QString message;
    EXPECT_THROW(DCOMPutFile(local("no-existe.txt"), QStringLiteral("x.txt"), &fake, message), EInOutError);

    writeAll(local("abierto.txt"), "x");
    QFile holder(local("abierto.txt"));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    // The lock belongs to this open of the file, so it also conflicts with a second open in the
    // same process. LOCK_NB makes a failure return at once instead of waiting.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX | LOCK_NB), 0);
    EXPECT_THROW(DCOMPutFile(local("abierto.txt"), QStringLiteral("x.txt"), &fake, message), EInOutError);
    // Both errors came up while handling the local file, before the server was contacted.
    EXPECT_EQ(fake.calls, 0);
}

TEST(FileTransferHelpers, ReadAndSaveByteArrays)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/f.bin");
    writeAll(path, QByteArray("0123456789"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reading starts at the current position: five bytes from offset 2 are "23456", with bounds 0
    // to 4.
    f.seek(2);
    const Variant v = ReadFileToVariant(f, 5);
    EXPECT_EQ(v.VarType(), uint16_t(varArray | varByte));
    EXPECT_EQ(v.LowBound(1), 0);
    EXPECT_EQ(v.HighBound(1), 4);
    EXPECT_TRUE(v.toBytes() == QByteArray("23456"));
    // Only three bytes remain after that read; asking for more than there are raises instead of
    // returning a shorter array.
    EXPECT_THROW(ReadFileToVariant(f, 100), EInOutError);
    f.close();

    // Two bytes replace the former ten with no old tail left, and an empty array leaves an empty
    // file.
    SaveVariantToFile(path, Variant(QByteArray("ab")));
    EXPECT_TRUE(zbtest::readFile(path) == QByteArray("ab"));
    SaveVariantToFile(path, Variant(QByteArray()));
    EXPECT_TRUE(zbtest::readFile(path).isEmpty());
}

} // namespace

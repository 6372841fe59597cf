// The application server's operations through the connection, on every engine and transport.
#include "ServerTestSupport.h"

#include "platform/values/DateTime.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <QFile>
#include <QRandomGenerator>

using zbtest::ScratchServer;

namespace {

// Engine and Via are crossed into four setups by the instantiation at the end; the fixture reads
// them to pick the database and to decide whether an HTTP server is started.
enum class Engine { SQLite, PostgreSQL };
enum class Via { Local, Http };

// The parameter of one instantiated run. It is a plain aggregate, so the instantiation can write
// it as Setup{engine, via}, in that order.
struct Setup
{
    Engine engine;
    Via via;
};

// Gives the run its readable suffix: SQLite with Http becomes "SQLiteHttp". gtest accepts only
// letters, digits and underscores here and needs the names to be unique, so a new engine or
// transport needs a text of its own.
std::string setupName(const testing::TestParamInfo<Setup>& info)
{
    return std::string(info.param.engine == Engine::SQLite ? "SQLite" : "PostgreSQL")
        + (info.param.via == Via::Local ? "Local" : "Http");
}

// Shortens the parameter lists of GetRecords. The name is read as Latin-1, so keep to plain ASCII
// names.
TParamValue param(const char* name, TFieldType type, const Variant& value)
{
    return TParamValue{QString::fromLatin1(name), type, value};
}

// SetUp builds a new scratch server for each test, so tests may change rows freely and can count
// on starting with three BI_TEST rows and with "ana" logged in on conn.
class ServerOps : public testing::TestWithParam<Setup>
{
protected:
    void SetUp() override
    {
        // A skip here returns before anything is built; gtest then leaves out the test body but
        // still calls TearDown, which meets only empty pointers.
        if (GetParam().engine == Engine::PostgreSQL && zbtest::pgConnInfo().isEmpty())
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        // The second argument is the file size limit in bytes, 4194320. FilesTravelByteForByte
        // stays below it with 3145735 bytes and FileRefusalsLeaveTheStoreAlone passes it by one,
        // so change the three together.
        server = std::make_unique<ScratchServer>(GetParam().engine == Engine::PostgreSQL, 4 * 1024 * 1024 + 16);
        // The second list gives the bound values by position, one entry per statement: the sixth
        // and the eighth are the two inserts with a "?" for the date. The last three statements
        // have no entry. A statement added in the middle needs its entry at the same place, or the
        // dates go to the wrong insert.
        server->run({
            QStringLiteral("CREATE TABLE ZB_USERS (NOM_USUA VARCHAR(60) PRIMARY KEY, HASH_CLAV VARCHAR(200) NOT NULL)"),
            QStringLiteral("CREATE TABLE ZB_INISRV (NOM_USUA VARCHAR(60), NOM_PROG VARCHAR(60), TEXTO TEXT, PRIMARY KEY (NOM_USUA, NOM_PROG))"),
            QStringLiteral("CREATE TABLE BI_TEST (COD_EMPR INTEGER NOT NULL, COD_EMPL %REAL% NOT NULL, NRO_CONT VARCHAR(12) NOT NULL,"
                           " NOM_EMPL VARCHAR(40), FEC_INGR %DATE%, SUE_BASI %REAL%, PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT))"),
            QStringLiteral("CREATE TABLE GN_PAISE (COD_PAIS INTEGER PRIMARY KEY, NOM_PAIS VARCHAR(40))"),
            QStringLiteral("CREATE TABLE GN_DIVIP (COD_PAIS INTEGER, COD_DPTO INTEGER, COD_MPIO INTEGER, COD_LOCA INTEGER, NOM_MPIO VARCHAR(60))"),
            QStringLiteral("INSERT INTO BI_TEST VALUES (1, 1001, 'C-1', 'ANA', ?, 1500000.5)"),
            QStringLiteral("INSERT INTO BI_TEST VALUES (1, 1002, 'C-2', 'LUIS', NULL, NULL)"),
            QStringLiteral("INSERT INTO BI_TEST VALUES (2, 1001, 'C-3', 'ANA', ?, 2000000)"),
            QStringLiteral("INSERT INTO GN_PAISE VALUES (7, 'COLOMBIA')"),
            QStringLiteral("INSERT INTO GN_DIVIP VALUES (7, 5, 0, 0, 'ANTIOQUIA')"),
            QStringLiteral("INSERT INTO GN_DIVIP VALUES (7, 5, 2, 0, 'MEDELLIN')"),
        }, {{}, {}, {}, {}, {}, {server->date(EncodeDate(2010, 3, 15))}, {}, {server->date(EncodeDate(2020, 1, 1))}});
        server->addUser(QStringLiteral("ana"), QStringLiteral("s3cret"));
        // A second user, for the tests that need a session or a stored text apart from those of
        // "ana".
        server->addUser(QStringLiteral("luis"), QStringLiteral("otra"));
        // Last, because the login needs the users added above.
        conn = connect();
        conn->Login(QStringLiteral("ana"), QStringLiteral("s3cret"));
    }

    // Takes things down from the user inward: the connections, the listener they talk to, the
    // AppServer that the listener shares, and at the end the scratch server whose directory they
    // all work in. Resetting an empty pointer does nothing, so this also holds after a skip or for
    // a local run without http.
    void TearDown() override
    {
        conn.reset();
        other.reset();
        http.reset();
        app.reset();
        server.reset();
    }

    // Returns a connection that is set up but not logged in; the caller does the Login. Local runs
    // name the server by its directory, HTTP runs by address and port, and from there on the tests
    // are the same for both.
    std::unique_ptr<TDCOMConnection> connect()
    {
        auto c = std::make_unique<TDCOMConnection>();
        c->SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        if (GetParam().via == Via::Local) {
            c->SetProtocol(QStringLiteral("local"));
            c->SetServer(server->dir());
        } else {
            // Started by the first call only. Later connections of the same test reach the same
            // AppServer, so their sessions live side by side in one server.
            if (!http) {
                app = std::make_shared<AppServer>(server->dir());
                http = std::make_unique<HttpServer>(app);
                // Port 0 lets the system choose a free port, so runs at the same time do not
                // collide. Start returns the port chosen, which is kept for the connections made
                // later.
                port = http->Start(QStringLiteral("127.0.0.1"), 0);
            }
            c->SetProtocol(QStringLiteral("http"));
            c->SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
        }
        return c;
    }

    // Where a stored file should lie on disk, for looking at the store without going through the
    // server. The text is only joined, so it must have the exact case and forward slashes.
    QString storePath(const QString& relative) const { return server->settings().fileStoreDir() + u'/' + relative; }

    // Calls "Generic" with the function name as the first element of in. The answer is 0 when it
    // worked and 1 when it was refused; out is overwritten with the array the server left in the
    // second argument, whose element 0 holds the message on a refusal and whose element 1 holds
    // the result of a read.
    int generic(const QList<Variant>& in, Variant& out, TDCOMConnection* c = nullptr)
    {
        QList<Variant> args{Variant::arrayOf(in), Variant()};
        const int answer = (c ? c : conn.get())->AppServerCall(QStringLiteral("Generic"), args).toInt();
        out = args[1];
        return answer;
    }

    // in holds the statement first and then its values, which go to the markers in order of
    // appearance. Returns 0 or 1 like generic, but the message comes back in the third argument.
    // It runs on conn, so as "ana".
    int execSql(const QList<Variant>& in, QString& message)
    {
        QList<Variant> args{Variant::arrayOf(in), Variant(), Variant(QString())};
        const int answer = conn->AppServerCall(QStringLiteral("EjecutarSQL"), args).toInt();
        message = args[2].toString();
        return answer;
    }

    // Asks the database directly instead of the connection under test, so a wrong answer of the
    // server cannot hide a lost row.
    int countRows()
    {
        return server->scalar(QStringLiteral("SELECT COUNT(*) FROM BI_TEST")).toInt();
    }

    // Declared first, so that it is also destroyed last if TearDown has not emptied the members:
    // the ones below work on its directory.
    std::unique_ptr<ScratchServer> server;
    // Shared because the HttpServer is given it too. Like http, it stays empty in local runs.
    std::shared_ptr<AppServer> app;
    std::unique_ptr<HttpServer> http;
    int port = 0;
    std::unique_ptr<TDCOMConnection> conn;
    // Empty unless a test opens a second session; kept here so that TearDown closes it before the
    // server goes.
    std::unique_ptr<TDCOMConnection> other;
};

TEST_P(ServerOps, ProviderAnswersTypedFieldsAndValues)
{
    EXPECT_FALSE(conn->DriverName().isEmpty());
    const TDataPacket p = conn->GetRecords(
        QStringLiteral("DtsPBiEmple"),
        QStringLiteral("SELECT COD_EMPR, COD_EMPL, NOM_EMPL, FEC_INGR, SUE_BASI FROM BI_TEST\r\n"
                       "WHERE COD_EMPR = :COD_EMPR ORDER BY COD_EMPL"),
        {param("COD_EMPR", TFieldType::ftInteger, Variant(1))});
    // The order of the fields is that of the SELECT list, and the rows below are read by the same
    // positions.
    ASSERT_EQ(p.fields.size(), 5);
    EXPECT_EQ(p.fields[0].type, TFieldType::ftInteger);
    EXPECT_EQ(p.fields[1].type, TFieldType::ftFloat);
    EXPECT_EQ(p.fields[2].type, TFieldType::ftString);
    // Only a lower bound: the longest name returned is "LUIS", with four characters, and the
    // column is declared with 40.
    EXPECT_GE(p.fields[2].size, 4);
    EXPECT_EQ(p.fields[3].type, TFieldType::ftDateTime);
    EXPECT_EQ(p.fields[4].type, TFieldType::ftFloat);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][0].toInt(), 1);
    EXPECT_DOUBLE_EQ(p.rows[0][1].toDouble(), 1001.0);
    EXPECT_EQ(p.rows[0][2].toString(), QStringLiteral("ANA"));
    // The type is checked apart from the value, because a date that came back as a plain number
    // would still pass the comparison on the next line.
    EXPECT_EQ(p.rows[0][3].BaseType(), varDate);
    EXPECT_DOUBLE_EQ(p.rows[0][3].toDateTime(), EncodeDate(2010, 3, 15));
    EXPECT_DOUBLE_EQ(p.rows[0][4].toDouble(), 1500000.5);
    // The row of LUIS was inserted with NULL in both columns. They must arrive as Null, not as 0
    // or as day zero.
    EXPECT_TRUE(p.rows[1][3].IsNull());
    EXPECT_TRUE(p.rows[1][4].IsNull());
}

// Four markers are served by three parameters: :pCod_Empr and :PCOD_EMPR are one name, so a single
// value has to fill both places.
TEST_P(ServerOps, ParametersMatchWithoutCaseAndRepeat)
{
    // One name used twice, written in another case than the parameter; a date parameter.
    const TDataPacket p = conn->GetRecords(
        QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT NRO_CONT FROM BI_TEST WHERE COD_EMPL = :pCod_Empl AND (COD_EMPR = :pCod_Empr OR :PCOD_EMPR = 0)"
                       " AND FEC_INGR >= :FEC_DESDE ORDER BY NRO_CONT"),
        {param("PCOD_EMPL", TFieldType::ftFloat, Variant(1001.0)),
         param("pcod_empr", TFieldType::ftSmallint, Variant(0)),
         param("FEC_DESDE", TFieldType::ftDateTime, Variant::fromDate(EncodeDate(2015, 1, 1)))});
    // COD_EMPL 1001 finds C-1 and C-3, the company filter is open because its value is 0, and the
    // date drops C-1 (2010) and keeps C-3 (2020). Two rows here would mean that the date was not
    // compared as a date.
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][0].toString(), QStringLiteral("C-3"));
}

// With no rows there are no values to tell the types from, so the field list has to come from the
// statement itself; a client can then still build its columns.
TEST_P(ServerOps, EmptyResultKeepsItsFields)
{
    const TDataPacket p = conn->GetRecords(QStringLiteral("DtsPNmContr"),
                                           QStringLiteral("SELECT NOM_EMPL, FEC_INGR FROM BI_TEST WHERE 1=0"), {});
    ASSERT_EQ(p.fields.size(), 2);
    EXPECT_EQ(p.fields[1].type, TFieldType::ftDateTime);
    EXPECT_TRUE(p.rows.isEmpty());
}

TEST_P(ServerOps, QuotesAndSemicolonsTravelAsValues)
{
    // Pasted into the statement, the quote after the O would end the literal and the rest would be
    // read as SQL. Sent as a value it is only a name.
    const QString tricky = QStringLiteral("O'Brien'; DELETE FROM BI_TEST; --");
    QString message;
    ASSERT_EQ(execSql({Variant(QStringLiteral("INSERT INTO BI_TEST (COD_EMPR, COD_EMPL, NRO_CONT, NOM_EMPL) VALUES (:E, :C, 'X', :N)")),
                       Variant(3), Variant(5.0), Variant(tricky)}, message), 0) << message.toStdString();
    // Three rows from SetUp and the new one: the DELETE inside the name did not run.
    EXPECT_EQ(countRows(), 4);
    // The same text goes out as a parameter too, so finding the row shows that storing and
    // comparing agree on it.
    const TDataPacket p = conn->GetRecords(QStringLiteral("DtsPTemporal"),
                                           QStringLiteral("SELECT NOM_EMPL FROM BI_TEST WHERE NOM_EMPL = :N"),
                                           {param("N", TFieldType::ftString, Variant(tricky))});
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][0].toString(), tricky);
    // Markers inside literals are text, not parameters.
    const TDataPacket lit = conn->GetRecords(QStringLiteral("DtsPTemporal"),
                                             QStringLiteral("SELECT ':N' AS A FROM BI_TEST WHERE COD_EMPR = 3"), {});
    // The only row with company 3 is the one inserted above. No parameter is given, so taking ':N'
    // for a marker would end in an error for a missing value.
    ASSERT_EQ(lit.rows.size(), 1);
    EXPECT_EQ(lit.rows[0][0].toString(), QStringLiteral(":N"));
}

// One statement the provider must refuse, with a piece of the message that tells this refusal from
// the others.
struct Refusal
{
    const char* label;
    const char* provider;
    const char* sql;
    const char* expected;  // part of the message
};

TEST_P(ServerOps, ProviderRefusalsChangeNothing)
{
    // The case with WITH begins like a query and writes further on, so looking at the first word
    // is not enough. The accented texts are UTF-8 and have to be turned into QString with fromUtf8
    // to match.
    const Refusal cases[] = {
        {"unknown provider", "DtsPNoExiste", "SELECT * FROM BI_TEST", "proveedor \"DtsPNoExiste\""},
        {"delete", "DtsPTemporal", "DELETE FROM BI_TEST", "sólo admite consultas de lectura"},
        {"update", "DtsPNmContr", "UPDATE BI_TEST SET NOM_EMPL = 'X'", "sólo admite consultas de lectura"},
        {"write inside WITH", "DtsPTemporal", "WITH x AS (SELECT 1) DELETE FROM BI_TEST", "sólo admite consultas de lectura"},
        {"second statement", "DtsPTemporal", "SELECT 1 FROM BI_TEST; DELETE FROM BI_TEST", "una sentencia"},
        {"missing parameter", "DtsPTemporal", "SELECT * FROM BI_TEST WHERE COD_EMPR = :COD_EMPR AND NRO_CONT = :NRO_CONT", "\"NRO_CONT\""},
        {"bad SQL", "DtsPTemporal", "SELECT * FROM NO_SUCH_TABLE", "Error en la sentencia SQL"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // Every case is sent with COD_EMPR alone, so the "missing parameter" case lacks
            // exactly NRO_CONT, the name its message must quote.
            conn->GetRecords(QString::fromUtf8(c.provider), QString::fromUtf8(c.sql),
                             {param("COD_EMPR", TFieldType::ftInteger, Variant(1))});
            ADD_FAILURE() << "no error";
        } catch (const EServerError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.expected))) << e.what();
        }
        // Checked after each case, so a change is reported under the label that caused it. The
        // count finds a DELETE; an UPDATE keeps it at 3, which is why the names are looked at
        // next.
        EXPECT_EQ(countRows(), 3);
        EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM BI_TEST WHERE NOM_EMPL = 'X'")).toInt(), 0);
    }
}

TEST_P(ServerOps, LoginAndSessionAreChecked)
{
    // A connection of its own, so the failed logins do not touch the session that conn already
    // holds.
    auto c = connect();
    EXPECT_THROW(c->Login(QStringLiteral("ana"), QStringLiteral("wrong")), EServerError);
    // The password is right for "ana" but the user does not exist.
    EXPECT_THROW(c->Login(QStringLiteral("nadie"), QStringLiteral("s3cret")), EServerError);
    EXPECT_THROW(c->Login(QString(), QString()), EServerError);
    // No session: every operation is refused.
    try {
        c->GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM BI_TEST"), {});
        ADD_FAILURE() << "no error";
    } catch (const EServerError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("sesión no válida"))) << e.what();
    }
    // Calls that go past the providers need the session as well; the count below shows that the
    // DELETE was turned away before it ran.
    QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("DELETE FROM BI_TEST"))}), Variant(), Variant()};
    EXPECT_THROW(c->AppServerCall(QStringLiteral("EjecutarSQL"), args), EServerError);
    QList<Variant> none;
    EXPECT_THROW(c->AppServerCall(QStringLiteral("BuscarFechaServidor"), none), EServerError);
    EXPECT_EQ(countRows(), 3);
    // After closing, the old session is gone too.
    c->Login(QStringLiteral("luis"), QStringLiteral("otra"));
    // The same object works once a login succeeds, so the refusals above left nothing behind in
    // it.
    EXPECT_EQ(c->GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM BI_TEST"), {}).rows.size(), 3);
    c->Close();
    EXPECT_FALSE(c->Connected());
    // Using a closed connection must fail instead of quietly logging in again with the last user.
    EXPECT_THROW(c->GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM BI_TEST"), {}), EServerError);
}

// A method the server does not know raises an exception, unlike an unknown function inside
// "Generic", which answers 1 with a message.
TEST_P(ServerOps, UnknownMethodIsAnError)
{
    QList<Variant> args;
    EXPECT_THROW(conn->AppServerCall(QStringLiteral("BorrarTodo"), args), EServerError);
}

TEST_P(ServerOps, EjecutarSQLRunsInATransaction)
{
    QString message;
    // :S takes 99.5, :E takes 1 and :N takes "C-2", by position.
    ASSERT_EQ(execSql({Variant(QStringLiteral("UPDATE BI_TEST SET SUE_BASI = :S WHERE COD_EMPR = :E AND NRO_CONT = :N")),
                       Variant(99.5), Variant(1), Variant(QStringLiteral("C-2"))}, message), 0) << message.toStdString();
    EXPECT_TRUE(message.isEmpty());
    EXPECT_DOUBLE_EQ(server->scalar(QStringLiteral("SELECT SUE_BASI FROM BI_TEST WHERE NRO_CONT = 'C-2'")).toDouble(), 99.5);

    // A statement that fails half way leaves every row as it was.
    EXPECT_EQ(execSql({Variant(QStringLiteral("UPDATE BI_TEST SET NRO_CONT = 'SAME', COD_EMPR = 1, COD_EMPL = 1"))}, message), 1);
    EXPECT_FALSE(message.isEmpty());
    // The statement gives all the rows the key (1, 1, 'SAME'). The first could take it and the
    // second then breaks the primary key, so finding no 'SAME' row shows that the first change was
    // undone as well.
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM BI_TEST WHERE NRO_CONT = 'SAME'")).toInt(), 0);

    // Too few values, and a second statement, are refused before anything runs.
    EXPECT_EQ(execSql({Variant(QStringLiteral("DELETE FROM BI_TEST WHERE COD_EMPR = :E"))}, message), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("\"E\""))) << message.toStdString();
    // The first DELETE matches no row and the second would empty the table, so the count of 3
    // below proves that neither the second statement nor the one without its value ran.
    EXPECT_EQ(execSql({Variant(QStringLiteral("DELETE FROM BI_TEST WHERE COD_EMPR = 9; DELETE FROM BI_TEST"))}, message), 1);
    EXPECT_EQ(countRows(), 3);

    // A date value is stored as a date.
    ASSERT_EQ(execSql({Variant(QStringLiteral("UPDATE BI_TEST SET FEC_INGR = :F WHERE NRO_CONT = 'C-2'")),
                       Variant::fromDate(EncodeDate(2001, 2, 3))}, message), 0) << message.toStdString();
    // Read back through a provider, which has to recognise the stored value as a date again.
    const TDataPacket p = conn->GetRecords(QStringLiteral("DtsPTemporal"),
                                           QStringLiteral("SELECT FEC_INGR FROM BI_TEST WHERE NRO_CONT = 'C-2'"), {});
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_DOUBLE_EQ(p.rows[0][0].toDateTime(), EncodeDate(2001, 2, 3));
}

TEST_P(ServerOps, IniServidorKeepsTextPerUser)
{
    Variant out;
    // "L" reads the text and "G" stores it. A user with nothing stored gets answer 0 and an empty
    // text, not an error.
    ASSERT_EQ(generic({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("L"))}, out), 0);
    ASSERT_EQ(out.Count(), 2);
    EXPECT_TRUE(out.at(1).toString().isEmpty());

    // Line ends, quotes, a semicolon, accents and a key without value: what comes back must be
    // equal to the last character, including the final line end.
    const QString text = QStringLiteral("[FIRMAS]\r\nNOMBRE_PRINCIPAL=José 'Pepe' Núñez; jefe\r\nCARGO_VOBO=\r\n");
    ASSERT_EQ(generic({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("G")), Variant(text)}, out), 0);
    ASSERT_EQ(generic({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("L"))}, out), 0);
    EXPECT_EQ(out.at(1).toString(), text);
    // Stored again: replaced, not added.
    ASSERT_EQ(generic({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("G")), Variant(QStringLiteral("[X]"))}, out), 0);
    ASSERT_EQ(generic({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("L"))}, out), 0);
    EXPECT_EQ(out.at(1).toString(), QStringLiteral("[X]"));

    // Another user has a text of its own; the direct method form answers the same.
    other = connect();
    other->SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
    other->Login(QStringLiteral("luis"), QStringLiteral("otra"));
    // Called by its own name, the method takes the same array without the function name in front.
    QList<Variant> args{Variant::arrayOf({Variant(QStringLiteral("L"))}), Variant()};
    ASSERT_EQ(other->AppServerCall(QStringLiteral("IniServidor"), args).toInt(), 0);
    EXPECT_TRUE(args[1].at(1).toString().isEmpty());

    // An action other than the known ones is refused with 1 and a message in element 0.
    EXPECT_EQ(generic({Variant(QStringLiteral("IniServidor")), Variant(QStringLiteral("Z"))}, out), 1);
    EXPECT_FALSE(out.at(0).toString().isEmpty());
}

TEST_P(ServerOps, FilesTravelByteForByte)
{
    QByteArray big(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated. The loop must
    // fill the whole array, which starts uninitialized.
    QRandomGenerator gen(42);
    for (char& b : big)
        b = char(gen.bounded(256));
    // An empty file, one with a zero byte and line ends, and a large one. The length 7 is written
    // out because the constructor would otherwise stop at the zero byte.
    const QByteArray cases[] = {QByteArray(), QByteArray("a;b\r\n\0z", 7), big};
    for (const QByteArray& bytes : cases) {
        Variant out;
        ASSERT_EQ(generic({Variant(QStringLiteral("PutFile")), Variant(QStringLiteral("local.bin")),
                           Variant(QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\Datos.bin")), Variant(bytes)}, out), 0)
            << out.at(0).toString().toStdString();
        // The file is asked for in another case than it was put: client names are matched without
        // regard to case.
        ASSERT_EQ(generic({Variant(QStringLiteral("GetFile")), Variant(QStringLiteral("c:\\zumbek\\PELM\\Nm\\Wrk\\datos.BIN"))}, out), 0)
            << out.at(0).toString().toStdString();
        ASSERT_EQ(out.Count(), 2);
        // An empty file too must come back as an array of bytes, not as Null or an empty string.
        EXPECT_EQ(out.at(1).VarType(), uint16_t(varArray | varByte));
        // Compared inside EXPECT_TRUE, so that a mismatch prints the size instead of megabytes of
        // data.
        EXPECT_TRUE(out.at(1).toBytes() == bytes) << "size " << bytes.size();
    }
    // The three rounds put the same name, each replacing the last, so one file is left and it
    // holds big.
    if (GetParam().engine == Engine::PostgreSQL) {
        // Kept in the database, so that every server on it answers.
        EXPECT_TRUE(server->scalar(QStringLiteral("SELECT CONTENIDO FROM zumbek_priv.ZB_FILES")).toByteArray() == big);
        EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("c/Zumbek/Pelm/nm/wrk/Datos.bin"))));
        return;
    }
    // The drive letter has become the folder "c", and the spelling is that of the put, not that of
    // the later get.
    QFile stored(storePath(QStringLiteral("c/Zumbek/Pelm/nm/wrk/Datos.bin")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == big);
}

TEST_P(ServerOps, FileRefusalsLeaveTheStoreAlone)
{
    struct Case { const char* name; const char* expected; };
    // Names that climb out with "..", start at the root, give a drive without a slash, or point to
    // a network share. The empty name has a message of its own.
    const Case names[] = {
        {"..\\fuera.txt", "no permitido"},
        {"C:\\Zumbek\\..\\..\\fuera.txt", "no permitido"},
        {"/etc/passwd", "no permitido"},
        {"C:fuera.txt", "no permitido"},
        {"\\\\otro\\compartido\\x.txt", "no permitido"},
        {"", "falta el nombre"},
    };
    for (const Case& c : names) {
        SCOPED_TRACE(c.name);
        Variant out;
        // The local name "x.txt" is harmless, so the refusal can only come from the store name
        // that follows it. Reading is held to the same rule below.
        EXPECT_EQ(generic({Variant(QStringLiteral("PutFile")), Variant(QStringLiteral("x.txt")),
                           Variant(QString::fromUtf8(c.name)), Variant(QByteArray("x"))}, out), 1);
        EXPECT_TRUE(out.at(0).toString().contains(QString::fromUtf8(c.expected))) << out.at(0).toString().toStdString();
        EXPECT_EQ(generic({Variant(QStringLiteral("GetFile")), Variant(QString::fromUtf8(c.name))}, out), 1);
    }
    EXPECT_FALSE(QFile::exists(server->dir() + QStringLiteral("/fuera.txt")));

    // Larger than the configured limit.
    Variant out;
    // 4194321 bytes, one more than the limit given in SetUp.
    EXPECT_EQ(generic({Variant(QStringLiteral("PutFile")), Variant(QStringLiteral("big.bin")),
                       Variant(QStringLiteral("big.bin")), Variant(QByteArray(4 * 1024 * 1024 + 17, 'x'))}, out), 1);
    EXPECT_TRUE(out.at(0).toString().contains(QStringLiteral("tamaño máximo"))) << out.at(0).toString().toStdString();
    EXPECT_FALSE(QFile::exists(storePath(QStringLiteral("big.bin"))));

    // Missing file, unknown function, no array.
    EXPECT_EQ(generic({Variant(QStringLiteral("GetFile")), Variant(QStringLiteral("NoExiste.doc"))}, out), 1);
    EXPECT_TRUE(out.at(0).toString().contains(QStringLiteral("no existe"))) << out.at(0).toString().toStdString();
    EXPECT_EQ(generic({Variant(QStringLiteral("Formatear"))}, out), 1);
    // The first argument is a bare string instead of an array. The server still has to answer 1
    // and leave an array in args[1], where callers look for the message.
    QList<Variant> args{Variant(QStringLiteral("GetFile")), Variant()};
    EXPECT_EQ(conn->AppServerCall(QStringLiteral("Generic"), args).toInt(), 1);
    EXPECT_TRUE(args[1].IsArray());
}

TEST_P(ServerOps, ServerDateAndPoliticalDivisions)
{
    QList<Variant> none;
    const Variant now = conn->AppServerCall(QStringLiteral("BuscarFechaServidor"), none);
    EXPECT_EQ(now.BaseType(), varDate);
    // Date values count days, so this allows for less than one day: enough for a database whose
    // clock runs in another time zone.
    EXPECT_LT(std::abs(now.toDateTime() - Now()), 1.0);

    // The codes go from country to department to town, and one name comes back for each. (7, 5, 2)
    // reads COLOMBIA from GN_PAISE, ANTIOQUIA from the GN_DIVIP row with town 0 and MEDELLIN from
    // the row with town 2.
    QList<Variant> args{Variant::arrayOf({Variant(7), Variant(5), Variant(2)}), Variant(), Variant(QString())};
    ASSERT_EQ(conn->AppServerCall(QStringLiteral("DiviPol"), args).toInt(), 0) << args[2].toString().toStdString();
    ASSERT_EQ(args[1].Count(), 3);
    EXPECT_EQ(args[1].at(0).toString(), QStringLiteral("COLOMBIA"));
    EXPECT_EQ(args[1].at(1).toString(), QStringLiteral("ANTIOQUIA"));
    EXPECT_EQ(args[1].at(2).toString(), QStringLiteral("MEDELLIN"));

    // A null code counts as 0: no name at that level.
    args = {Variant::arrayOf({Variant(7), Variant::Null()}), Variant(), Variant(QString())};
    ASSERT_EQ(conn->AppServerCall(QStringLiteral("DiviPol"), args).toInt(), 0);
    EXPECT_EQ(args[1].at(0).toString(), QStringLiteral("COLOMBIA"));
    EXPECT_TRUE(args[1].at(1).toString().isEmpty());

    // A text that is not a number cannot be a code: it is refused with a message in the third
    // argument, not counted as 0 like a null.
    args = {Variant::arrayOf({Variant(QStringLiteral("siete"))}), Variant(), Variant(QString())};
    EXPECT_EQ(conn->AppServerCall(QStringLiteral("DiviPol"), args).toInt(), 1);
    EXPECT_FALSE(args[2].toString().isEmpty());
}

// The two PostgreSQL setups skip themselves when no connection is configured, so the suite also
// runs with SQLite alone.
INSTANTIATE_TEST_SUITE_P(Server, ServerOps,
                         testing::Values(Setup{Engine::SQLite, Via::Local}, Setup{Engine::SQLite, Via::Http},
                                         Setup{Engine::PostgreSQL, Via::Local}, Setup{Engine::PostgreSQL, Via::Http}),
                         setupName);

} // namespace

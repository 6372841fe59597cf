// The general library's error log, flag log, counters and remote clean-up against the
// application server's own database: SQLite always, PostgreSQL when ZB_PG_CONNINFO is set.

#include "shared/UGnLibre.h"

#include "platform/data/XmlDataPacket.h"
#include "platform/report/RenderedPage.h"
#include "platform/report/Report.h"
#include "platform/system/IniFile.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/DataFolder.h"

#include "ServerTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class Motor { SQLite, PostgreSQL };

// The value of key=... in a libpq connection string (the last one wins).
QString opcion(const QString& conexion, const QString& clave)
{
    // Splits at spaces, so a value must not contain any. For the key port, the part port=5 gives
    // "5"; an absent key gives an empty text.
    QString valor;
    for (const QString& parte : conexion.split(u' ', Qt::SkipEmptyParts))
        if (parte.startsWith(clave + u'='))
            valor = parte.mid(clave.size() + 1);
    return valor;
}

// A data folder with the schema, a user for the remote calls and a settings file for
// direct connections to its database.
class Servidor
{
public:
    explicit Servidor(Motor motor) : m_scratch(motor == Motor::PostgreSQL)
    {
        // The folder comes before the user, who is stored in it, and before the settings file,
        // which points at its database.
        DataFolder::Init(dir(), false);
        // conexionRemota logs in with this same name and password, so the two places must change
        // together.
        DataFolder::AddUser(dir(), QStringLiteral("gnlibre"), QStringLiteral("clave-de-prueba"));
        TIniFile ini(m_ini.filePath(QStringLiteral("conexion.ini")));
        // One section for each connection name in use: DBLog for the log and DBGnLibre for the
        // data module's own connection.
        for (const QString& seccion : {QStringLiteral("DBGnLibre"), QStringLiteral("DBLog")}) {
            if (motor == Motor::SQLite) {
                ini.WriteString(seccion, QStringLiteral("DriverID"), QStringLiteral("SQLite"));
                ini.WriteString(seccion, QStringLiteral("Database"), m_scratch.settings().databaseFile());
            } else {
                const QString c = m_scratch.settings().connection;
                ini.WriteString(seccion, QStringLiteral("DriverID"), QStringLiteral("PG"));
                // Host and port go into a single entry, as host:port.
                ini.WriteString(seccion, QStringLiteral("Server"), opcion(c, u"host"_qs) + u':' + opcion(c, u"port"_qs));
                ini.WriteString(seccion, QStringLiteral("Database"), opcion(c, u"dbname"_qs));
                ini.WriteString(seccion, QStringLiteral("User_Name"), opcion(c, u"user"_qs));
                ini.WriteString(seccion, QStringLiteral("Password"), QStringLiteral("no-se-guarda"));
            }
        }
        // The entries must be on disk before configurar loads them from there.
        ini.UpdateFile();
    }

    QString dir() const { return m_scratch.dir(); }
    QString ini() const { return m_ini.filePath(QStringLiteral("conexion.ini")); }
    zbtest::ScratchServer& db() { return m_scratch; }

    // Only loads the settings. Opening is left to the caller: the fixture opens the log connection
    // but not the data module's.
    void configurar(SDatabase& db) const { db.LoadSettings(ini()); }

private:
    zbtest::ScratchServer m_scratch;
    QTemporaryDir m_ini;
};

class GnLibreServidor : public ::testing::TestWithParam<Motor>
{
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp at this point with all the pointers null, and TearDown resets null
        // pointers without effect.
        if (GetParam() == Motor::PostgreSQL && zbtest::pgConnInfo().isEmpty())
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        servidor = std::make_unique<Servidor>(GetParam());
        // The code is stored in upper case, while iniciarLog passes it in lower case, which shows
        // that the stored spelling is the one taken over.
        servidor->db().run({QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES ('ZTALVORN', 'Hoja de trabajo')")});
        conexionLog = std::make_unique<SDatabase>(QStringLiteral("DBLog"));
        servidor->configurar(*conexionLog);
        conexionLog->Open();
        dtm = std::make_unique<TDtmGnLibre>();
        servidor->configurar(dtm->DBGnLibre);
    }

    void TearDown() override
    {
        // Users go before what they use: the data module works on the log connection, and both
        // connections need the database that the Servidor object holds, so that one goes last.
        dtm.reset();
        conexionLog.reset();
        remota.reset();
        servidor.reset();
    }

    TDCOMConnection& conexionRemota()
    {
        // Connects on first use, so tests that work only on the direct connection do no login. The
        // local protocol takes the data folder as its server, with no network address.
        if (!remota) {
            remota = std::make_unique<TDCOMConnection>();
            remota->SetProtocol(QStringLiteral("local"));
            remota->SetServer(servidor->dir());
            remota->Login(QStringLiteral("gnlibre"), QStringLiteral("clave-de-prueba"));
        }
        return *remota;
    }

    void iniciarLog(int32_t sesion = 77, bool cache = false)
    {
        // A fixed date, so that a test can compare it with the stored FEC_PROC.
        const TDateTime proceso = EncodeDate(2024, 3, 15);
        if (cache)
            dtm->InicLogCache(u"ztalvorn"_qs, 1, sesion, *conexionLog, u"ana"_qs, proceso, QString(), 3);
        else
            dtm->InicLog(u"ztalvorn"_qs, 1, sesion, *conexionLog, u"ana"_qs, proceso, QString(), 3);
    }

    // The error-log rows of a session, in entry order.
    QStringList textosSesion(int32_t sesion)
    {
        // RMT_ERRO numbers the rows as they are inserted, so ordering by it gives back the order
        // of entry.
        const TDataPacket p = conexionLog->Select(
            u"SELECT TXT_ERRO FROM GN_DLOGE WHERE COD_EMPR = 1 AND RMT_LOGP = :S ORDER BY RMT_ERRO"_qs,
            {{u"S"_qs, TFieldType::ftInteger, Variant(sesion)}});
        QStringList textos;
        for (const auto& fila : p.rows)
            textos << fila[0].toString();
        return textos;
    }

    int contar(const QString& sql)
    {
        // value() gives a default-built element when there is no row, where indexing would run out
        // of bounds.
        return conexionLog->Select(sql).rows.value(0).value(0).toInt();
    }

    std::unique_ptr<Servidor> servidor;
    std::unique_ptr<SDatabase> conexionLog;
    std::unique_ptr<TDtmGnLibre> dtm;
    std::unique_ptr<TDCOMConnection> remota;
};

TEST_P(GnLibreServidor, DirectLogCreatesTheSessionRowThenAppendsToIt)
{
    iniciarLog();
    EXPECT_EQ(dtm->gStCodProg, u"ZTALVORN"_qs) << "the code as the programs master has it";
    EXPECT_FALSE(dtm->gBoIndErro);

    // Longer than the 1024 characters kept of a session's first entry, so a cut would show.
    const QString largo(2000, u'x');
    dtm->GrabarLog(Variant(15), u"[Microsoft][ODBC] fallo de conexión"_qs);
    EXPECT_TRUE(dtm->gBoIndErro);
    // A code that is not whole is rounded for the log: 15.6 is stored as 16.
    dtm->GrabarLog(Variant(15.6), largo);
    // GrabarLogQ2 takes no code, so its entry has no bold part. The prefix in brackets and the
    // "dbo." after it are both removed.
    dtm->GrabarLogQ2(u"[SQL Server]dbo.tabla sin permiso"_qs);

    const QStringList filas = textosSesion(77);
    ASSERT_EQ(filas.size(), 1) << "one row per session, extended by every later error";
    // Entries within the row are joined by CR LF, so splitting there gives them back one by one.
    const QStringList entradas = filas[0].split(u"\r\n"_qs);
    ASSERT_EQ(entradas.size(), 3);
    EXPECT_EQ(entradas[0], u"<b>15</b>   fallo de conexión"_qs) << "prefixes removed, message not trimmed";
    EXPECT_EQ(entradas[1], u"<b>16</b>  "_qs + largo) << "an appended entry is kept whole";
    EXPECT_EQ(entradas[2], u"tabla sin permiso"_qs);

    // The key columns of the row.
    const TDataPacket p = conexionLog->Select(
        u"SELECT COD_USUA, COD_PROG, RMT_THRD, ACT_ESTA, FEC_PROC FROM GN_DLOGE WHERE RMT_LOGP = 77"_qs);
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0][0].toString(), u"ana"_qs);
    EXPECT_EQ(p.rows[0][1].toString(), u"ZTALVORN"_qs);
    // The 3 is the last argument that iniciarLog hands to InicLog.
    EXPECT_EQ(p.rows[0][2].toInt(), 3);
    EXPECT_EQ(p.rows[0][3].toString(), u"A"_qs);
    EXPECT_DOUBLE_EQ(p.rows[0][4].toDateTime(), EncodeDate(2024, 3, 15));
}

TEST_P(GnLibreServidor, FirstEntryOfASessionIsCutToTheColumnSize)
{
    iniciarLog(78);
    dtm->GrabarLog(Variant(u"E1"_qs), QString(2000, u'y'));
    // A new session number, because only the first entry of a session is inserted; later ones
    // would be appended to the row of session 78.
    iniciarLog(79);
    dtm->GrabarLogQ2(QString(2000, u'z'));
    // The limit covers the whole entry. The code in its tags and the two spaces take 11
    // characters, which leaves 1013 of the message.
    EXPECT_EQ(textosSesion(78), QStringList{(u"<b>E1</b>  "_qs + QString(2000, u'y')).left(1024)});
    EXPECT_EQ(textosSesion(79), QStringList{QString(2000, u'z')}) << "GrabarLogQ2 never cuts";
}

TEST_P(GnLibreServidor, DirectLogFailureNamesTheOperation)
{
    iniciarLog();
    // Dropped after the log has been started, so that the failure comes from writing the entry.
    servidor->db().run({u"DROP TABLE GN_DLOGE"_qs});
    const QString mensaje = zbtest::messageOf([&] { dtm->GrabarLog(Variant(1), u"x"_qs); });
    EXPECT_TRUE(mensaje.startsWith(u"Error GrabarLog: "_qs)) << mensaje.toStdString();
}

TEST_P(GnLibreServidor, CacheWritesEveryFiftyAndKeepsFailedInsertsPending)
{
    iniciarLog(90, true);
    // Forty-nine entries, one short of the number that sets off a write.
    for (int i = 1; i < 50; ++i)
        dtm->GrabarLog(Variant(i), u"error %1"_qs.arg(i));
    EXPECT_EQ(textosSesion(90).size(), 0) << "nothing written before the fiftieth";
    dtm->GrabarLog(Variant(50), u"error 50"_qs);
    QStringList filas = textosSesion(90);
    ASSERT_EQ(filas.size(), 50) << "each error is a row of its own";
    EXPECT_EQ(filas.front(), u"<b>1</b>  error 1"_qs);
    EXPECT_EQ(filas.back(), u"<b>50</b>  error 50"_qs);

    // The table goes away: the application fails and the rows wait for the next one.
    dtm->GrabarLog(Variant(51), u"error 51"_qs);
    // Together with error 51 this makes two pending rows, far from the next fifty, so only an
    // explicit AplicarLogCache can write them.
    dtm->GrabarLogQ2(QString(1500, u'q'));
    // Renaming makes the inserts fail but keeps the fifty rows already written, so the final count
    // can show losses as well as duplicates.
    servidor->db().run({u"ALTER TABLE GN_DLOGE RENAME TO GN_DLOGE_FUERA"_qs});
    EXPECT_THROW(dtm->AplicarLogCache(), EDatabaseError);
    // ChangeCount is the number of rows still waiting to be written; the failed attempt must leave
    // both.
    EXPECT_EQ(dtm->QryInsGnDlogeCache.ChangeCount(), 2);
    servidor->db().run({u"ALTER TABLE GN_DLOGE_FUERA RENAME TO GN_DLOGE"_qs});
    dtm->AplicarLogCache();
    EXPECT_EQ(dtm->QryInsGnDlogeCache.ChangeCount(), 0);
    filas = textosSesion(90);
    ASSERT_EQ(filas.size(), 52) << "applied once, none twice";
    EXPECT_EQ(filas[50], u"<b>51</b>  error 51"_qs);
    EXPECT_EQ(filas[51], QString(1500, u'q')) << "GrabarLogQ2 never cuts, in cache mode either";
    // With nothing pending, a further call must add no rows.
    dtm->AplicarLogCache();
    EXPECT_EQ(textosSesion(90).size(), 52);
}

TEST_P(GnLibreServidor, NextNumberFollowsTheCounterAndTheTableMaximum)
{
    // contador is the stored value, if there is a row for it, and contadorNulo asks for a row that
    // holds NULL. The number expected is one more than the larger of the counter and the table's
    // maximum, with absent or null values left out: counter 7 and maximum 12 give 13, counter 20
    // gives 21, and nothing at all gives 1.
    struct Caso { const char16_t* nombre; QList<int> flags; std::optional<int> contador; bool contadorNulo; int esperado; };
    const Caso casos[] = {
        {u"no counter, empty table", {}, std::nullopt, false, 1},
        {u"counter below the maximum", {5, 12}, 7, false, 13},
        {u"counter above the maximum", {5, 12}, 20, false, 21},
        {u"no counter, rows", {3, 9}, std::nullopt, false, 10},
        {u"null counter", {4}, std::nullopt, true, 5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.nombre).toStdString());
        // Both tables are emptied first, since each case depends on exactly the rows it adds
        // itself.
        conexionLog->ExecSQL(u"DELETE FROM GN_DLOGF"_qs);
        conexionLog->ExecSQL(u"DELETE FROM GN_CORMT"_qs);
        for (int f : c.flags)
            servidor->db().run({u"INSERT INTO GN_DLOGF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                                "COD_PROG, FEC_PROC, RMT_FLAG, TXT_FLAG) VALUES ('u', ?, 'A', 1, 1, 'u', 'p', ?, ?, 't')"_qs},
                               {{servidor->db().date(EncodeDate(2024, 1, 1)), servidor->db().date(EncodeDate(2024, 1, 1)), f}});
        // Another company's rows and counter do not count.
        servidor->db().run({u"INSERT INTO GN_CORMT VALUES (2, 'GN_DLOGF', 500)"_qs});
        if (c.contador)
            servidor->db().run({u"INSERT INTO GN_CORMT VALUES (1, 'GN_DLOGF', ?)"_qs}, {{*c.contador}});
        if (c.contadorNulo)
            servidor->db().run({u"INSERT INTO GN_CORMT VALUES (1, 'GN_DLOGF', NULL)"_qs});
        // The names are passed in lower case on purpose; the last check of the loop makes sure
        // that they do not create a second counter row.
        EXPECT_EQ(dtm->GenerarRMT(VarArrayOf({Variant(1), Variant(u"gn_dlogf"_qs), Variant(u"rmt_flag"_qs)})), c.esperado);
        // The number handed out is also the one stored, so the next call goes on from it.
        EXPECT_EQ(contar(u"SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 1 AND NOM_TABL = 'GN_DLOGF'"_qs), c.esperado);
        EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_CORMT WHERE COD_EMPR = 1"_qs), 1) << "the counter is stored upper-case, once";
    }
}

TEST_P(GnLibreServidor, NextNumberRefusesNamesTheDatabaseLacks)
{
    // parte is a piece of the message expected. Table and column names cannot be bound as
    // parameters, so they end up in the statement's text, and the last two cases show that
    // anything other than a plain name is refused.
    struct Caso { QString tabla, columna, parte; } casos[] = {
        {u"GN_NOEXISTE"_qs, u"RMT_FLAG"_qs, u"la tabla GN_NOEXISTE no existe"_qs},
        {u"GN_DLOGF"_qs, u"RMT_NADA"_qs, u"la columna RMT_NADA no existe en la tabla GN_DLOGF"_qs},
        {u"GN_DLOGF WHERE 1=1; DROP TABLE GN_EMPRE"_qs, u"RMT_FLAG"_qs, u"no es válido"_qs},
        {u"GN_DLOGF"_qs, u"RMT_FLAG) FROM GN_EMPRE --"_qs, u"no es válido"_qs},
    };
    for (const Caso& c : casos) {
        const QString mensaje = zbtest::messageOf(
            [&] { dtm->GenerarRMT(VarArrayOf({Variant(1), Variant(c.tabla), Variant(c.columna)})); });
        EXPECT_TRUE(mensaje.contains(c.parte)) << mensaje.toStdString();
    }
    // A refused call must not leave a counter row behind.
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_CORMT"_qs), 0);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_EMPRE"_qs), 0) << "still there: the query fails, not the table";
}

TEST_P(GnLibreServidor, ConcurrentCallersNeverShareANumber)
{
    constexpr int kHilos = 4;
    constexpr int kPorHilo = 25;
    // Sized before the threads start and written by each one only at its own index, so no lock is
    // needed.
    std::vector<std::vector<int>> numeros(kHilos);
    std::vector<QString> errores(kHilos);
    std::vector<std::thread> hilos;
    for (int h = 0; h < kHilos; ++h)
        hilos.emplace_back([&, h] {
            // An exception leaving a thread's function would end the whole program, so its text is
            // kept and checked after the join.
            try {
                // Each thread has its own data module and connection, as separate programs would.
                // What keeps the numbers apart must therefore lie in the database and not in the
                // object.
                TDtmGnLibre propio;
                servidor->configurar(propio.DBGnLibre);
                for (int i = 0; i < kPorHilo; ++i)
                    numeros[h].push_back(propio.GenerarRMT(
                        VarArrayOf({Variant(1), Variant(u"GN_DLOGF"_qs), Variant(u"RMT_FLAG"_qs)})));
            } catch (const Exception& e) {
                errores[h] = e.Message();
            }
        });
    // All threads are joined before their results are read.
    for (std::thread& t : hilos)
        t.join();
    std::set<int> todos;
    for (int h = 0; h < kHilos; ++h) {
        EXPECT_EQ(errores[h], QString());
        todos.insert(numeros[h].begin(), numeros[h].end());
    }
    EXPECT_EQ(int(todos.size()), kHilos * kPorHilo) << "a number handed out twice";
    // 4 x 25 calls give 100 different numbers, and the highest is 100, so none was skipped either.
    EXPECT_EQ(*todos.rbegin(), kHilos * kPorHilo);
    EXPECT_EQ(contar(u"SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 1"_qs), kHilos * kPorHilo);
}

TEST_P(GnLibreServidor, FlagLogWritesTheFileAndNumberedRows)
{
    QTemporaryDir carpeta;
    // Neither of the two folders in this path exists yet.
    const QString archivo = carpeta.filePath(u"band/hoy/banderas.txt"_qs);
    // Set by hand because this test does not call InicLog; they end up in the flag rows, as the
    // checks on session 12 show.
    dtm->gSmCodigoEmpresa = 1;
    dtm->gInRmtLogP = 12;
    dtm->gStCodProg = u"ZTALVORN"_qs;
    dtm->InicBanderas(archivo, *conexionLog, u"ana"_qs, EncodeDate(2024, 5, 2));
    EXPECT_TRUE(QDir(carpeta.filePath(u"band/hoy"_qs)).exists()) << "the folder of the flag file is created";
    // The table name sits at position 1, as in the arrays passed to GenerarRMT.
    EXPECT_EQ(dtm->gDataIB.at(1).toString(), u"GN_DLOGF"_qs);
    // InicBanderas prepares the folder but does not open the file. The caller assigns it, creates
    // it and sets the open flag before the first GenerarBandera.
    dtm->gTxArcBand.AssignFile(archivo);
    dtm->gTxArcBand.Rewrite();
    dtm->gBoBanderasAbierto = true;

    dtm->GenerarBandera(u"Inicio del cálculo"_qs);
    dtm->GenerarBandera(u"Fin"_qs);
    const TDataPacket p = conexionLog->Select(
        u"SELECT RMT_FLAG, TXT_FLAG, RMT_LOGP, COD_USUA FROM GN_DLOGF WHERE COD_EMPR = 1 ORDER BY RMT_FLAG"_qs);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0][0].toInt(), 1);
    EXPECT_EQ(p.rows[0][1].toString(), u"Inicio del cálculo"_qs);
    EXPECT_EQ(p.rows[1][0].toInt(), 2);
    EXPECT_EQ(p.rows[1][2].toInt(), 12);
    EXPECT_EQ(p.rows[1][3].toString(), u"ana"_qs);

    dtm->CerrarBanderas(0, 0);
    EXPECT_FALSE(dtm->gBoBanderasAbierto);
    EXPECT_EQ(dtm->gQrTemporalB, nullptr);
    EXPECT_EQ(zbtest::readFile(archivo), QByteArray("Inicio del c\xE1lculo\r\nFin\r\n")) << "ANSI text, CR LF";

    // A closed file fails before anything is inserted.
    EXPECT_THROW(dtm->GenerarBandera(u"otra"_qs), EInOutError);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_DLOGF"_qs), 2);
}

TEST_P(GnLibreServidor, RemoteCleanUpDeletesOneSessionOnly)
{
    const QVariant hoy = servidor->db().date(EncodeDate(2024, 1, 1));
    for (int sesion : {5, 6}) {
        // The user and program codes are stored with differing case and a trailing space, and the
        // calls below spell them differently again. The deletions must compare them trimmed and
        // without regard to case. The value lists after the statements go with them in order, one
        // list for each.
        servidor->db().run({u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
                            "FEC_PROC, RMT_THRD, TXT_ERRO) VALUES ('ana', ?, 'A', 1, ?, 'ana ', 'ztalvorn', ?, 0, 'x')"_qs,
                            u"INSERT INTO GN_LOGPR (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) VALUES (1, ?, 'ANA', 'ZTALVORN')"_qs,
                            u"INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) VALUES (1, ?, 'ana', 'ZTalvorn')"_qs},
                           {{hoy, sesion, hoy}, {sesion}, {sesion}});
    }
    // Clears GN_DLOGE and GN_LOGPR for one session; the rows of session 6 are there to show that
    // the others are left alone.
    dtm->LimpiarLogErrores(conexionRemota(), 1, 5, u" Ana "_qs, u"ZTalvorn"_qs);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 5"_qs), 0);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_LOGPR WHERE RMT_LOGP = 5"_qs), 0);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 6"_qs), 1);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_LOGPR WHERE RMT_LOGP = 6"_qs), 1);

    // This method works on GN_RGPRO instead, where the session number is in RMT_IPRO.
    dtm->LimpiarRegistroProc(conexionRemota(), 1, 6, u"ANA"_qs, u"ztalvorn"_qs);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = 6"_qs), 0);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = 5"_qs), 1);

    // The second deletion fails: the first one is done, the message names the second.
    servidor->db().run({u"DROP TABLE GN_LOGPR"_qs});
    const QString mensaje = zbtest::messageOf([&] { dtm->LimpiarLogErrores(conexionRemota(), 1, 6, u"ana"_qs, u"ztalvorn"_qs); });
    EXPECT_TRUE(mensaje.startsWith(u"Error al Borrar el Log de Errores: "_qs)) << mensaje.toStdString();
    // Session 5 went with the first call and session 6 just now. The failure on the second table
    // did not bring its row back, so the two deletions do not share a transaction.
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_DLOGE"_qs), 0);
    servidor->db().run({u"DROP TABLE GN_RGPRO"_qs});
    EXPECT_TRUE(zbtest::messageOf([&] { dtm->LimpiarRegistroProc(conexionRemota(), 1, 5, u"ana"_qs, u"x"_qs); })
                    .startsWith(u"Error al Borrar el Registro del Proceso: "_qs));
}

TEST_P(GnLibreServidor, PoliticalDivisionNames)
{
    // A zero marks the level of a row: 5, 0, 0 is the department, 5, 1, 0 a municipality in it and
    // 5, 1, 3 a locality in that one.
    servidor->db().run({u"INSERT INTO GN_PAISE (COD_PAIS, NOM_PAIS) VALUES (169, 'COLOMBIA')"_qs,
                        u"INSERT INTO GN_DIVIP VALUES (169, 5, 0, 0, 'ANTIOQUIA')"_qs,
                        u"INSERT INTO GN_DIVIP VALUES (169, 5, 1, 0, 'MEDELLIN')"_qs,
                        u"INSERT INTO GN_DIVIP VALUES (169, 5, 1, 3, 'SANTA ELENA')"_qs});
    struct Caso { Variant pais, dpto, mpio, loca; QString nomPais, nomDpto, nomMpio, nomLoca; };
    const QString no = u"NO EXISTE"_qs;
    // A locality that is null or 0 means none was given, and its name is left empty; a code that
    // is not found gives NO EXISTE. Rows are keyed by the whole path, so an unknown country makes
    // the levels below it unknown too, even with codes that exist elsewhere.
    const Caso casos[] = {
        {Variant(169), Variant(5), Variant(1), Variant(3), u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLIN"_qs, u"SANTA ELENA"_qs},
        {Variant(169), Variant(5), Variant(1), Variant::Null(), u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLIN"_qs, QString()},
        {Variant(169), Variant(5), Variant(1), Variant(0), u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLIN"_qs, QString()},
        {Variant(169), Variant(5), Variant(1), Variant(5), u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, u"MEDELLIN"_qs, no},
        {Variant(169), Variant(5), Variant(2), Variant(0), u"COLOMBIA"_qs, u"ANTIOQUIA"_qs, no, QString()},
        {Variant(170), Variant(5), Variant(1), Variant(3), no, no, no, no},
    };
    for (const Caso& c : casos) {
        // loca starts with a text of its own, so an output that was not assigned would be noticed.
        QString pais, dpto, mpio, loca = u"previo"_qs;
        dtm->LocalQuerys(conexionRemota(), c.pais, c.dpto, c.mpio, c.loca, pais, dpto, mpio, loca);
        EXPECT_EQ(QStringList({pais, dpto, mpio, loca}), QStringList({c.nomPais, c.nomDpto, c.nomMpio, c.nomLoca}))
            << c.pais.toString().toStdString() << "/" << c.mpio.toString().toStdString() << "/" << c.loca.toString().toStdString();
    }
    EXPECT_TRUE(dtm->QryLoca.Active()) << "the catalogues stay open";

    // The values through the server method, into a dataset's fields.
    TClientDataSet destino;
    destino.FieldDefs().Add(u"PAIS"_qs, TFieldType::ftString, 60);
    destino.FieldDefs().Add(u"DPTO"_qs, TFieldType::ftString, 60);
    destino.FieldDefs().Add(u"MPIO"_qs, TFieldType::ftString, 60);
    destino.CreateDataSet();
    destino.Append();
    // Codes and field names go together by position; the first field receives the name of the
    // first code.
    dtm->DiviPol(conexionRemota(), destino, {Variant(169), Variant(5), Variant(1)}, {u"PAIS"_qs, u"DPTO"_qs, u"MPIO"_qs});
    EXPECT_EQ(destino.FieldByName(u"PAIS"_qs).AsString(), u"COLOMBIA"_qs);
    EXPECT_EQ(destino.FieldByName(u"DPTO"_qs).AsString(), u"ANTIOQUIA"_qs);
    EXPECT_EQ(destino.FieldByName(u"MPIO"_qs).AsString(), u"MEDELLIN"_qs);
    dtm->DiviPol(conexionRemota(), destino, {Variant::Null()}, {u"PAIS"_qs});
    EXPECT_EQ(destino.FieldByName(u"PAIS"_qs).AsString(), QString()) << "a null code travels as 0";
    // Five codes are more than the levels there are. The error type shows that the server refuses
    // them, while the unknown field below fails on the dataset's side.
    EXPECT_THROW(dtm->DiviPol(conexionRemota(), destino, {Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)}, {}),
                 EServerError);
    EXPECT_THROW(dtm->DiviPol(conexionRemota(), destino, {Variant(169)}, {u"NO_HAY"_qs}), EDatabaseError);
}

TEST_P(GnLibreServidor, ErrorReportPrintsTheLocalListAndTheSessionRows)
{
    // The unusual size of 8 by 8 is what identifies the picture in the finished report.
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    servidor->db().run({u"INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO) VALUES (1, "
                        "'EMPRESA DE PRUEBA', '900123456', 169, ?)"_qs},
                       {{png}});
    // The report draws on two sources: the session's rows in the database, written by GrabarLog,
    // and the list in memory, filled by the two Cli methods.
    iniciarLog(31);
    dtm->GrabarLog(Variant(7), u"Fila del servidor"_qs);
    // The log uses bold tags of its own, so this message checks that markup in its text prints as
    // written.
    dtm->GrabarLog(Variant(9), u"valor <i>crudo</i>"_qs);
    dtm->GrabarLogCli(Variant(8), u"Fila local uno"_qs);
    dtm->GrabarLogQ2Cli(u"Fila local dos"_qs);
    // A title of one space asks for the standard one, "Reporte Errores", which the text check
    // looks for.
    dtm->gStTituloRpt = u" "_qs;
    dtm->gStRptDefinicion = u"Liquidación de marzo"_qs;

    SClientDataSet empresa(u"QryGnEmpre"_qs);
    empresa.SetRemoteConnection(&conexionRemota());
    empresa.SetProviderName(u"DtsPTemporal"_qs);
    empresa.SetCommandText(u"SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1"_qs);
    empresa.Open();
    dtm->PrepararRptError(31, empresa);
    ASSERT_GE(dtm->RptErrores().PreparedPageCount(), 1);
    const report::RenderedPage& pagina = dtm->RptErrores().preparedPages().front();
    // Returns the item at position vez, from 0, among those of that name. The count goes down only
    // when the name matches, because && stops before it otherwise. The pointer is into the
    // prepared page and holds only as long as that page does.
    const auto item = [&](const QString& nombre, int vez) -> const report::RenderedItem* {
        for (const report::RenderedItem& i : pagina.items)
            if (i.name == nombre && vez-- == 0)
                return &i;
        return nullptr;
    };
    const report::RenderedItem* imagen = item(u"PicLogo"_qs, 0);
    ASSERT_NE(imagen, nullptr);
    EXPECT_EQ(imagen->image.size(), QSize(8, 8)) << "the company's picture";
    // Odd lines of the local list on light grey.
    ASSERT_NE(item(u"mmTxtErro1"_qs, 1), nullptr);
    EXPECT_EQ(item(u"mmTxtErro1"_qs, 0)->fill, QColor(0xE9, 0xE9, 0xE9));
    EXPECT_FALSE(item(u"mmTxtErro1"_qs, 1)->fill.isValid());
    // The session's rows are shaded by a count of their own, so their first line is grey however
    // long the local list is.
    EXPECT_EQ(item(u"mmTxtErro2"_qs, 0)->fill, QColor(0xE9, 0xE9, 0xE9));

    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_qs);
    // The checks on the prepared page have run by now; only those on the PDF text need the
    // external program.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir carpeta;
    const QString pdf = carpeta.filePath(u"errores.pdf"_qs);
    dtm->RptErrores().ExportToPdf(pdf);
    QProcess p;
    // The layout option keeps a code and its message on one line, as in "8 Fila local uno", and
    // the final dash sends the text to standard output.
    p.start(pdftotext, {u"-layout"_qs, pdf, u"-"_qs});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& parte : {u"EMPRESA DE PRUEBA"_qs, u"NIT: 900123456"_qs, u"Reporte Errores"_qs,
                                 u"Liquidación de marzo"_qs, u"8 Fila local uno"_qs, u"Fila local dos"_qs,
                                 u"7 Fila del servidor"_qs, u"Zumbek: ZTALVORN"_qs, u"Usuario: ana"_qs,
                                 u"Zumbek by Velisse"_qs, u"Brixlane"_qs, u"Página: 1"_qs,
                                 u"9 valor <i>crudo</i>"_qs})
        EXPECT_TRUE(texto.contains(parte)) << parte.toStdString() << " missing in:\n" << texto.toStdString();
    EXPECT_FALSE(texto.contains(u"<b>"_qs)) << "the log's tags print as bold type, other markup as written";
    EXPECT_TRUE(QRegularExpression(u"Hora: \\d\\d:\\d\\d:\\d\\d\\s"_qs).match(texto).hasMatch()) << "the time alone";
    EXPECT_LT(texto.indexOf(u"Fila local dos"_qs), texto.indexOf(u"Fila del servidor"_qs)) << "local list first";
}

TEST_P(GnLibreServidor, DirectConnectionComesFromSettings)
{
    EXPECT_TRUE(conexionLog->Connected());
    EXPECT_EQ(conexionLog->DriverName, GetParam() == Motor::SQLite ? u"SQLite"_qs : u"PG"_qs);
    // Names are given in lower case, though the tables were created in upper case; the lookup must
    // not depend on that.
    EXPECT_TRUE(conexionLog->TableExists(u"gn_dloge"_qs));
    EXPECT_TRUE(conexionLog->ColumnExists(u"gn_dloge"_qs, u"txt_erro"_qs));
    EXPECT_FALSE(conexionLog->ColumnExists(u"gn_dloge"_qs, u"txt_nada"_qs));
    EXPECT_FALSE(conexionLog->TableExists(u"gn_nada"_qs));

    // The session settings by driver: none on SQLite and PostgreSQL; SQL Server and Oracle
    // statements are sent (and refused by this engine).
    dtm->DBGnLibreAfterConnect(*conexionLog);
    for (const QString& driver : {u"MSSQL"_qs, u"ORA"_qs}) {
        SDatabase otra(u"DBLog"_qs);
        servidor->configurar(otra);
        otra.Open();
        // Changed after opening, so the connection stays with its real engine and only the choice
        // of statements follows the new name.
        otra.DriverName = driver;
        EXPECT_THROW(dtm->DBGnLibreAfterConnect(otra), EDatabaseError) << driver.toStdString();
    }
}

TEST_P(GnLibreServidor, LogStatementsFollowTheDriver)
{
    struct Caso { QString driver; QString anexo; bool numeroPropio; } casos[] = {
        {u"MSSQL"_qs, u" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO "_qs, false},
        {u"ORA"_qs, u" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO "_qs, true},
        {u"PG"_qs, u" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO "_qs, false},
        {u"SQLite"_qs, u" TXT_ERRO = TXT_ERRO || CHAR(13)||CHAR(10) || :PST_TXT_ERRO "_qs, false},
    };
    // The real driver name, put back after each case so that the connection does not go on under a
    // false one.
    const QString propio = conexionLog->DriverName;
    for (const Caso& c : casos) {
        // Only the name changes: the statements are built, not run.
        conexionLog->DriverName = c.driver;
        dtm->InicLogCache(u"ZTALVORN"_qs, 1, 1, *conexionLog, u"ana"_qs, EncodeDate(2024, 1, 1), QString(), 0);
        conexionLog->DriverName = propio;
        EXPECT_EQ(dtm->QryUpdGnDloge.SQL().value(1), c.anexo) << c.driver.toStdString();
        const QString insercion = dtm->QryGnDlogeIns.SQL().join(u'\n');
        // For Oracle the insert carries RMT_ERRO itself; for the others the column is left out and
        // the database numbers the row. The cache dataset must agree, or it would treat the key
        // wrongly, hence the check on IsAutoIncField.
        EXPECT_EQ(insercion.contains(u", RMT_ERRO "_qs), c.numeroPropio) << c.driver.toStdString();
        EXPECT_EQ(insercion.contains(u", :PIN_RMT_ERRO "_qs), c.numeroPropio) << c.driver.toStdString();
        EXPECT_EQ(dtm->QryInsGnDlogeCache.IsAutoIncField(u"RMT_ERRO"_qs), !c.numeroPropio) << c.driver.toStdString();
        EXPECT_TRUE(dtm->CacheLogErrores());
    }
    // Starting with InicLogCache turns cache mode on, and InicLog without arguments turns it off
    // again.
    dtm->InicLog();
    EXPECT_FALSE(dtm->CacheLogErrores());
}

TEST_P(GnLibreServidor, QueriesOnTheDirectConnection)
{
    // With the ZTALVORN row from SetUp this makes three programs, the number that the record count
    // further down expects.
    servidor->db().run({u"INSERT INTO GN_PROGR (COD_PROG) VALUES ('AAA')"_qs, u"INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZZZ')"_qs});
    SQuery q(u"QryProgramas"_qs);
    q.SetDatabase(conexionLog.get());
    q.SetSQL({u"SELECT COD_PROG FROM GN_PROGR"_qs, u"ORDER BY COD_PROG"_qs});
    // Replaces the ORDER BY line with the new order and leaves the query open, with no call to
    // Open here.
    dtm->VerOrden(q, u"COD_PROG DESC"_qs);
    EXPECT_EQ(q.SQL(), QStringList({u"SELECT COD_PROG FROM GN_PROGR"_qs, u" ORDER BY COD_PROG DESC"_qs}));
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.FieldByName(u"COD_PROG"_qs).AsString(), u"ZZZ"_qs);
    dtm->VerOrden(q, u"  "_qs);
    EXPECT_EQ(q.SQL(), QStringList({u"SELECT COD_PROG FROM GN_PROGR"_qs, u" "_qs})) << "cut before ORDER BY, no new order";
    EXPECT_EQ(q.RecordCount(), 3);

    // Re-query of a query with a parameter.
    SQuery p(u"QryPrograma"_qs);
    p.SetDatabase(conexionLog.get());
    p.SetSQL({u"SELECT COD_PROG FROM GN_PROGR WHERE COD_PROG = :PCOD"_qs});
    dtm->ReConsultar(p, {Variant(u"AAA"_qs)});
    ASSERT_EQ(p.RecordCount(), 1);
    // The query is still open from the first call, so the new value shows up only if it is run
    // again.
    dtm->ReConsultar(p, {Variant(u"ZZZ"_qs)});
    EXPECT_EQ(p.FieldByName(u"COD_PROG"_qs).AsString(), u"ZZZ"_qs);

    // A statement that writes, every value bound.
    SQuery w(u"QryBorrar"_qs);
    w.SetDatabase(conexionLog.get());
    w.SetSQL({u"DELETE FROM GN_PROGR WHERE COD_PROG = :PCOD"_qs});
    // Pasted into the statement, this text would match every row. Bound as a value it is just an
    // unknown code, so nothing is deleted.
    w.ParamByName(u"PCOD"_qs).SetAsString(u"AAA' OR '1' = '1"_qs);
    w.ExecSQL();
    EXPECT_EQ(w.RowsAffected(), 0);
    w.ParamByName(u"PCOD"_qs).SetAsString(u"AAA"_qs);
    w.ExecSQL();
    EXPECT_EQ(w.RowsAffected(), 1);
    EXPECT_EQ(contar(u"SELECT COUNT(*) FROM GN_PROGR"_qs), 2);
}

// The generated suffix names the engine in the test list, where a plain number would stand
// otherwise.
INSTANTIATE_TEST_SUITE_P(GnLibre, GnLibreServidor, ::testing::Values(Motor::SQLite, Motor::PostgreSQL),
                         [](const auto& info) { return info.param == Motor::SQLite ? "SQLite" : "PostgreSQL"; });

// ---------------------------------------------------------------------------------------------
// Without a database

TEST(GnLibreConexion, RefusesWhatItCannotOpen)
{
    QTemporaryDir carpeta;
    SDatabase db(u"DBPrueba"_qs);
    db.DriverName = u"MSSQL"_qs;
    db.DatabaseName = u"zumbek"_qs;
    EXPECT_TRUE(zbtest::messageOf([&] { db.Open(); }).contains(u"el controlador \"MSSQL\" no está disponible"_qs));
    db.DriverName = u"SQLite"_qs;
    db.DatabaseName = carpeta.filePath(u"no-existe.db"_qs);
    // SQLite by itself creates a database file that is not there, so the connection has to check
    // for the file before opening.
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_FALSE(QFile::exists(db.DatabaseName)) << "a wrong name must not create an empty database";
    EXPECT_FALSE(db.Connected());
    EXPECT_THROW(db.ExecSQL(u"SELECT 1"_qs), EDatabaseError);
}

TEST(GnLibreListaLocal, EntriesOfTheLocalList)
{
    struct Caso { Variant codigo; QString mensaje; QString esperado; };
    // The prefixes are recognised in either case and removed, and what remains is trimmed, which
    // the direct log does not do. A Null code leaves the bold tags empty, and a code given as text
    // is used as it is.
    const Caso casos[] = {
        {Variant(15), u"[Microsoft][ODBC] texto"_qs, u"<b>15</b>  texto"_qs},
        {Variant(15.6), u"redondeo"_qs, u"<b>16</b>  redondeo"_qs},
        {Variant(u"E-7"_qs), u"  con blancos  "_qs, u"<b>E-7</b>  con blancos"_qs},
        {Variant(u"12"_qs), u"[firedac][Phys]sin mayúsculas"_qs, u"<b>12</b>  sin mayúsculas"_qs},
        {Variant::Null(), u"[SQL Server Native Client 11.0]dbo.x"_qs, u"<b></b>  x"_qs},
    };
    TDtmGnLibre dtm;
    dtm.InicLog();
    for (const Caso& c : casos)
        dtm.GrabarLogCli(c.codigo, c.mensaje);
    dtm.GrabarLogQ2Cli(u" [SQL Server]solo texto "_qs);
    dtm.GrabarLogCli(Variant(1), QString(2000, u'w'));
    QStringList filas;
    for (dtm.CdsRptErrores.First(); !dtm.CdsRptErrores.Eof(); dtm.CdsRptErrores.Next())
        filas << dtm.CdsRptErrores.FieldByName(u"TXT_ERRO"_qs).AsString();
    // The two extra entries are the ones added after the loop: one without a code and one that is
    // too long.
    ASSERT_EQ(filas.size(), int(std::size(casos)) + 2);
    for (size_t i = 0; i < std::size(casos); ++i)
        EXPECT_EQ(filas[int(i)], casos[i].esperado);
    EXPECT_EQ(filas[int(std::size(casos))], u"solo texto"_qs);
    EXPECT_EQ(filas.last().size(), 1024);
    EXPECT_TRUE(dtm.gBoIndErro);

    // Starting again clears both the error flag and the list, so the copied errors below are
    // counted from zero.
    dtm.InicLog();
    EXPECT_FALSE(dtm.gBoIndErro);
    EXPECT_EQ(dtm.CdsRptErrores.RecordCount(), 0);

    // Errors copied from a data packet of TEX_EROR rows.
    EXPECT_THROW(dtm.CopiarErrores(QString()), EDatabaseError) << "the work dataset must be open";
    TClientDataSet origen;
    origen.FieldDefs().Add(u"TEX_EROR"_qs, TFieldType::ftMemo);
    origen.CreateDataSet();
    for (const QString& t : {u"primero"_qs, u"segundo"_qs}) {
        origen.Append();
        origen.FieldByName(u"TEX_EROR"_qs).SetAsString(t);
        origen.Post();
    }
    // The step whose absence made the earlier call fail; CopiarErrores uses this dataset as its
    // work area.
    dtm.CdsRptErrorAux.CreateDataSet();
    dtm.CopiarErrores(origen.XMLData());
    ASSERT_EQ(dtm.CdsRptErrores.RecordCount(), 2);
    dtm.CdsRptErrores.Last();
    EXPECT_EQ(dtm.CdsRptErrores.FieldByName(u"TXT_ERRO"_qs).AsString(), u"segundo"_qs);
}

TEST(GnLibreListaLocal, ReportVariables)
{
    TDtmGnLibre dtm;
    dtm.gStCodUsua = u"ana"_qs;
    dtm.gStCodProg = u"ZTALVORN"_qs;
    dtm.gStRptDefinicion = u"def"_qs;
    // Only a title of exactly one space is replaced by the standard text. An empty one and one of
    // two spaces are printed as they are.
    struct Caso { QString titulo, esperado; } casos[] = {
        {u" "_qs, u"Reporte Errores"_qs}, {QString(), QString()}, {u"  "_qs, u"  "_qs}, {u"Mi título"_qs, u"Mi título"_qs}};
    for (const Caso& c : casos) {
        dtm.gStTituloRpt = c.titulo;
        Variant v;
        dtm.RptErroresGetValue(u"gStTituloReporte"_qs, v);
        EXPECT_EQ(v.toString(), c.esperado) << "[" << c.titulo.toStdString() << "]";
    }
    Variant v;
    dtm.RptErroresGetValue(u"gStCodUsua"_qs, v);
    EXPECT_EQ(v.toString(), u"ana"_qs);
    // Despite its name, this variable gives the program's code.
    dtm.RptErroresGetValue(u"gStNomProg"_qs, v);
    EXPECT_EQ(v.toString(), u"ZTALVORN"_qs);
    dtm.RptErroresGetValue(u"gStRptDefinicion"_qs, v);
    EXPECT_EQ(v.toString(), u"def"_qs);
    // Starts with a value of its own, to show that an unknown variable name does not clear it.
    Variant otro(5);
    dtm.RptErroresGetValue(u"gOtra"_qs, otro);
    EXPECT_EQ(otro.toInt(), 5) << "other names are left alone";
}

TEST(GnLibreArchivos, NumberedAndRandomFileNames)
{
    QTemporaryDir carpeta;
    TDtmGnLibre dtm;
    const QString log = carpeta.filePath(u"log.txt"_qs);
    // With false the method looks for the first number that has no file, hence 001 and then 002.
    // With true an existing file will do as long as nobody holds it, so 001 is returned again.
    EXPECT_EQ(dtm.GenerarSecuenciaArchivo(log, false), carpeta.filePath(u"log_001.txt"_qs));
    zbtest::touch(carpeta.filePath(u"log_001.txt"_qs));
    EXPECT_EQ(dtm.GenerarSecuenciaArchivo(log, false), carpeta.filePath(u"log_002.txt"_qs));
    EXPECT_EQ(dtm.GenerarSecuenciaArchivo(log, true), carpeta.filePath(u"log_001.txt"_qs)) << "existing, not in use";
    {
        const int fd = ::open(QFile::encodeName(carpeta.filePath(u"log_001.txt"_qs)).constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        // An flock belongs to the opened file and not to the process, so a second open in this
        // same process still meets the lock. Closing the descriptor below releases it.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_TRUE(dtm.ArchivoenUso(carpeta.filePath(u"log_001.txt"_qs)));
        EXPECT_EQ(dtm.GenerarSecuenciaArchivo(log, true), carpeta.filePath(u"log_002.txt"_qs)) << "in use";
        ::close(fd);
    }
    EXPECT_FALSE(dtm.ArchivoenUso(carpeta.filePath(u"nada.txt"_qs)));
    EXPECT_EQ(dtm.GenerarSecuenciaArchivo(carpeta.filePath(u"sinext"_qs), false), carpeta.filePath(u"_001"_qs))
        << "without extension the base name is empty";

    QString errores;
    // This overload returns the name through its last argument: the base, a number from 000 to 099
    // and the extension. The number varies from run to run, so only its form is checked.
    dtm.GenerarSecuenciaArchivo(carpeta.filePath(u"err"_qs), u"log"_qs, errores);
    EXPECT_TRUE(QRegularExpression(u"^"_qs + QRegularExpression::escape(carpeta.filePath(u"err"_qs)) + u"0[0-9]{2}\\.log$"_qs)
                    .match(errores).hasMatch())
        << errores.toStdString();
}

TEST(GnLibreArchivos, TitleLinesNeedAnOpenFile)
{
    QTemporaryDir carpeta;
    TDtmGnLibre dtm;
    // The file has not been assigned or opened yet; AssignFile and Rewrite below must come first.
    EXPECT_THROW(dtm.GrabarTitulo(u"x"_qs), EInOutError);
    dtm.gTxArcErro.AssignFile(carpeta.filePath(u"errores.txt"_qs));
    dtm.gTxArcErro.Rewrite();
    dtm.GrabarTitulo(u"Título"_qs);
    dtm.GrabarTitulo(u"Segundo"_qs);
    dtm.gTxArcErro.CloseFile();
    // Each title line ends with a space before CR LF, and the accented letter takes one byte, as
    // in ANSI text.
    EXPECT_EQ(zbtest::readFile(carpeta.filePath(u"errores.txt"_qs)), QByteArray("T\xEDtulo \r\nSegundo \r\n"));
    // Starts at zero, so the comparison below passes only if CerrarLog writes the closing time
    // into it.
    TDateTime fin = 0;
    const TDateTime antes = Now();
    dtm.CerrarLog(0, fin);
    EXPECT_GE(fin, antes);
}

}  // namespace

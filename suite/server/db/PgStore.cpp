/*
 * Keeps sessions and stored files in PostgreSQL, in the zumbek_priv schema. Prepare makes the
 * tables under an advisory lock and has to run before the rest can work. The session functions go
 * through QSqlQuery and find a row by the token's hash, so the token itself is not stored. The
 * file functions take the libpq connection under the Qt one and run their own transaction on it,
 * so they must not be called inside another: a put streams into a temporary table and then
 * upserts, a get reads slices under one snapshot.
 */
#include "suite/server/db/PgStore.h"

#include "platform/values/Exception.h"
#include "suite/server/db/PgClient.h"
#include "suite/server/store/LoginThrottle.h"

#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

namespace PgStore {
namespace {

// Takes the message from q's last error, so it has to be called before q runs anything else.
[[noreturn]] void fail(const QString& what, const QSqlQuery& q)
{
    throw EServerError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
}

} // namespace

// The advisory lock belongs to the session, not to a transaction, so an exception would leave it
// held. Failures are therefore gathered in ok and why, and raised only after the unlock.
void Prepare(QSqlDatabase& owner)
{
    QSqlQuery q(owner);
    // Servers starting together take turns.
    if (!q.exec(QStringLiteral("SELECT pg_advisory_lock(hashtext('zumbek_priv'))")))
        fail(QStringLiteral("Error al preparar las sesiones y archivos"), q);
    bool ok = q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_SESSIONS (HASH_SESI TEXT NOT NULL"
                                          " PRIMARY KEY, NOM_USUA TEXT NOT NULL, NOM_PROG TEXT NOT NULL,"
                                          " ULT_USO TIMESTAMPTZ NOT NULL)"))
                    && q.exec(QStringLiteral("ALTER TABLE zumbek_priv.ZB_SESSIONS ADD COLUMN IF NOT EXISTS SELLO_CRED TEXT"
                                             " NOT NULL DEFAULT ''"))
                    && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_FILES (RUTA TEXT NOT NULL"
                                             " PRIMARY KEY, CONTENIDO BYTEA NOT NULL, FEC_MODI TIMESTAMPTZ NOT NULL)"));
    // Read before q is used for the unlock, which replaces its last error.
    QString why = q.lastError().text();
    if (ok) {
        try {
            LoginThrottle::Prepare(owner);
        } catch (const EServerError& e) {
            why = e.Message();
            ok = false;
        }
    }
    q.exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext('zumbek_priv'))"));
    if (!ok)
        throw EServerError(QStringLiteral("Error al preparar las sesiones y archivos: %1").arg(why));
}

// An unkeyed BLAKE2b hash of 32 bytes, written as 64 hex digits. With no key or salt the same
// token gives the same text, which is what lets a session be found by equality on HASH_SESI.
QString TokenHash(const QString& token)
{
    const QByteArray t = token.toLatin1();
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(t.constData()), size_t(t.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

void OpenSession(QSqlDatabase& db, const QString& token, const QString& user, const QString& program,
                 const QString& stamp)
{
    QSqlQuery q(db);
    // The columns are NOT NULL, so COALESCE turns a bound NULL back into an empty text. HASH_SESI
    // is the primary key: opening a second session with a token already stored fails.
    q.prepare(QStringLiteral("INSERT INTO zumbek_priv.ZB_SESSIONS (HASH_SESI, NOM_USUA, NOM_PROG, ULT_USO, SELLO_CRED)"
                             " VALUES (?, COALESCE(?, ''), COALESCE(?, ''), now(), COALESCE(?, ''))"));
    q.addBindValue(TokenHash(token));
    // An empty text binds SQL NULL; a client without a program name has an empty one.
    q.addBindValue(user);
    q.addBindValue(program);
    q.addBindValue(stamp);
    if (!q.exec())
        fail(QStringLiteral("Error al abrir la sesión"), q);
}

// One UPDATE both checks and touches the session, so nothing can change between the two. user and
// program are written only when it answers true.
bool TouchSession(QSqlDatabase& db, const QString& token, int idleSeconds, QString& user, QString& program)
{
    QSqlQuery q(db);
    // Only while its user is there with the credentials the session was opened with.
    const QString hash = TokenHash(token);
    // With idleSeconds 1800, a session last used 1799 seconds ago is renewed and one used exactly
    // 1800 seconds ago is not. RETURNING gives a row only when the session passed every condition.
    q.prepare(QStringLiteral("UPDATE zumbek_priv.ZB_SESSIONS s SET ULT_USO = now() FROM zumbek_priv.ZB_USERS u"
                             " WHERE s.HASH_SESI = ? AND s.ULT_USO > now() - make_interval(secs => ?)"
                             " AND u.NOM_USUA = s.NOM_USUA AND u.SELLO_CRED = s.SELLO_CRED RETURNING s.NOM_USUA, s.NOM_PROG"));
    q.addBindValue(hash);
    q.addBindValue(idleSeconds);
    if (!q.exec())
        fail(QStringLiteral("Error al validar la sesión"), q);
    if (q.next()) {
        user = q.value(0).toString();
        program = q.value(1).toString();
        return true;
    }
    // The session ends, and idle sessions of everyone go with it.
    q.prepare(QStringLiteral("DELETE FROM zumbek_priv.ZB_SESSIONS WHERE HASH_SESI = ? OR ULT_USO <= now() - make_interval(secs => ?)"));
    q.addBindValue(hash);
    q.addBindValue(idleSeconds);
    // The result is not looked at because the answer is false either way; an idle row that stays
    // behind fails the UPDATE's condition again next time.
    q.exec();
    return false;
}

// A token without a session is no error: the DELETE succeeds with no rows.
void CloseSession(QSqlDatabase& db, const QString& token)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM zumbek_priv.ZB_SESSIONS WHERE HASH_SESI = ?"));
    q.addBindValue(TokenHash(token));
    if (!q.exec())
        fail(QStringLiteral("Error al cerrar la sesión"), q);
}

namespace {

// The libpq connection under a Qt connection, for files: their bytes travel as they are, not
// escaped into text.
PGconn* nativeOf(QSqlDatabase& db)
{
    // The handle still belongs to the Qt connection, so callers must not finish it. PQstatus tells
    // the last known state without a round trip.
    PGconn* conn = PgClient::HandleOf(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw EServerError(QStringLiteral("Error: sin conexión con la base de datos"));
    return conn;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Text parameters; the result in binary.
Result readBinary(PGconn* conn, const char* sql, std::initializer_list<QByteArray> params)
{
    // Holds only pointers into the caller's byte arrays, which live until the call's full
    // expression ends. They go as null-terminated text, so a parameter cannot carry a zero byte.
    std::vector<const char*> values;
    for (const QByteArray& p : params)
        values.push_back(p.constData());
    return Result(PQexecParams(conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 1), &PQclear);
}

// Without a result the message is the connection's own; if the connection is down, nativeOf raises
// its error instead of returning here.
QString errorOf(const PGresult* r, QSqlDatabase& db)
{
    const char* message = r ? PQresultErrorMessage(r) : PQerrorMessage(nativeOf(db));
    return QString::fromUtf8(message).trimmed();
}

} // namespace

void PutFile(QSqlDatabase& db, const QString& key, const QByteArray& contents)
{
    PutFile(db, key, contents.size(), PiecesOf(contents));
}

void PutFile(QSqlDatabase& db, const QString& key, qint64 size, const FilePieces& pieces)
{
    // The COPY format gives a field's length as a signed 32-bit number, so a larger size could not
    // be written in the header below.
    if (size > std::numeric_limits<int32_t>::max())
        throw EServerError(QStringLiteral("Error: no se pudo guardar el archivo: excede el tamaño que admite la base de datos"));
    PGconn* conn = nativeOf(db);
    // Callers build why before the call, because the ROLLBACK replaces the connection's error
    // message. It always throws, so the code after a call to it is not reached.
    const auto failed = [&](const QString& why) {
        Result(PQexec(conn, "ROLLBACK"), &PQclear);
        throw EServerError(QStringLiteral("Error: no se pudo guardar el archivo: %1").arg(why));
    };
    // PGRES_COPY_IN is a success too: it is how COPY FROM STDIN answers when it is ready for the
    // data.
    const auto run = [&](const char* sql) {
        const Result r(PQexec(conn, sql), &PQclear);
        if (!r || (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_COPY_IN))
            failed(errorOf(r.get(), db));
    };
    // The bytes go to the database in pieces (binary COPY into a table of the connection's
    // own), so that no copy of the whole file is made on the way.
    run("BEGIN");
    // The table lasts as long as the session, so later puts find it there. Its rows go at commit,
    // and a rollback undoes them, so each put starts with it empty.
    run("CREATE TEMP TABLE IF NOT EXISTS zb_put (CONTENIDO BYTEA NOT NULL) ON COMMIT DELETE ROWS");
    run("COPY pg_temp.zb_put FROM STDIN (FORMAT binary)");
    // Appends a number high byte first, as the COPY format wants: the int32_t 258 becomes 00 00 01
    // 02.
    const auto be = [](QByteArray& out, auto value) {
        for (int shift = int(sizeof value * 8) - 8; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xff));
    };
    // The length is given because the signature ends in a zero byte that a C string would lose.
    QByteArray head("PGCOPY\n\377\r\n\0", 11);
    be(head, int32_t(0));                  // flags
    be(head, int32_t(0));                  // header extension
    be(head, int16_t(1));                  // one field
    be(head, int32_t(size));               // its length
    bool ok = PQputCopyData(conn, head.constData(), int(head.size())) == 1;
    qint64 sent = 0;
    // The length has already been announced, so a source that gives more than size is stopped at
    // once, and one that gives less is caught by the comparison after it.
    ok = ok && pieces([&](const char* data, qsizetype n) {
        sent += n;
        return sent <= size && PQputCopyData(conn, data, int(n)) == 1;
    });
    ok = ok && sent == size;
    QByteArray trailer;
    // A field count of -1 marks the end of the rows.
    be(trailer, int16_t(-1));
    ok = ok && PQputCopyData(conn, trailer.constData(), int(trailer.size())) == 1;
    // Called even after a failure, since the connection stays in copy mode until the copy is
    // ended; the text makes the server abort it.
    ok = PQputCopyEnd(conn, ok ? nullptr : "cancelado") == 1 && ok;
    QString why;
    // Results must be read until there are none, or the connection refuses the next command. The
    // first error is the one kept.
    while (PGresult* r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && why.isEmpty())
            why = errorOf(r, db);
        PQclear(r);
    }
    if (!ok || !why.isEmpty())
        failed(why.isEmpty() ? errorOf(nullptr, db) : why);
    const QByteArray k = key.toUtf8();
    const char* values[1] = {k.constData()};
    const Result put(PQexecParams(conn, "INSERT INTO zumbek_priv.ZB_FILES (RUTA, CONTENIDO, FEC_MODI)"
                                        " SELECT $1, CONTENIDO, now() FROM pg_temp.zb_put"
                                        " ON CONFLICT (RUTA) DO UPDATE SET CONTENIDO = EXCLUDED.CONTENIDO, FEC_MODI = now()",
                                  1, nullptr, values, nullptr, nullptr, 0),
                     &PQclear);
    if (!put || PQresultStatus(put.get()) != PGRES_COMMAND_OK)
        failed(errorOf(put.get(), db));
    run("COMMIT");
}

std::optional<QByteArray> GetFile(QSqlDatabase& db, const QString& key, const std::function<void(qint64)>& sized)
{
    PGconn* conn = nativeOf(db);
    const QByteArray path = key.toUtf8();
    // One snapshot for every piece: a put meanwhile is not mixed in. Ended however reading ends.
    struct Snapshot
    {
        // The transaction is read only, so rolling it back loses nothing. The destructor also
        // covers the early return and an exception from sized.
        PGconn* conn;
        ~Snapshot() { Result(PQexec(conn, "ROLLBACK"), &PQclear); }
    } snapshot{conn};
    const auto failed = [&](const PGresult* r) {
        throw EServerError(QStringLiteral("Error: no se pudo leer el archivo: %1").arg(errorOf(r, db)));
    };
    {
        const Result r(PQexec(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"), &PQclear);
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            failed(r.get());
    }
    // The cast to int8 makes the binary answer exactly eight bytes, high byte first, which the
    // loop below folds into size.
    const Result sizeOf = readBinary(conn, "SELECT octet_length(CONTENIDO)::int8 FROM zumbek_priv.ZB_FILES WHERE RUTA = $1",
                                     {path});
    if (!sizeOf || PQresultStatus(sizeOf.get()) != PGRES_TUPLES_OK || PQnfields(sizeOf.get()) != 1)
        failed(sizeOf.get());
    // No row means no file. An empty file has a row of size 0, skips the reading loop and gives an
    // empty array instead.
    if (PQntuples(sizeOf.get()) == 0)
        return std::nullopt;
    if (PQgetlength(sizeOf.get(), 0, 0) != 8)
        failed(nullptr);
    const auto* be = reinterpret_cast<const unsigned char*>(PQgetvalue(sizeOf.get(), 0, 0));
    qint64 size = 0;
    for (int k = 0; k < 8; ++k)
        size = size << 8 | be[k];
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        throw EServerError(QStringLiteral("Error: no se pudo leer el archivo: su tamaño no es válido"));
    if (sized)
        sized(size);
    QByteArray bytes;
    bytes.reserve(size);
    const QByteArray count = QByteArray::number(kFilePiece);
    // SQL counts bytes from 1. A file of 2500000 bytes is read from 1, 1048577 and 2097153, in
    // pieces of 1048576, 1048576 and 402848 bytes.
    while (bytes.size() < size) {
        const Result r = readBinary(conn, "SELECT substring(CONTENIDO FROM $2::int4 FOR $3::int4) FROM zumbek_priv.ZB_FILES"
                                          " WHERE RUTA = $1",
                                    {path, QByteArray::number(bytes.size() + 1), count});
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            failed(r.get());
        const int got = PQntuples(r.get()) == 1 ? PQgetlength(r.get(), 0, 0) : 0;
        // An empty piece would make the loop run forever, and a longer one would pass the
        // announced size, so both end the read.
        if (got <= 0 || bytes.size() + got > size)
            throw EServerError(QStringLiteral("Error: no se pudo leer el archivo: cambió mientras se leía"));
        bytes.append(PQgetvalue(r.get(), 0, 0), got);
    }
    return bytes;
}

} // namespace PgStore

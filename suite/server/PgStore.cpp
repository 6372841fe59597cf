/*
 * Keeps sessions and file contents as rows of two tables in schema zumbek_priv, through whatever
 * connection the caller hands in. The tables must exist before the other calls, and Prepare
 * creates only them, so the schema has to be there already. Sessions are found by the hash of
 * their token and live by their last use, which TouchSession renews.
 */
#include "suite/server/PgStore.h"

#include "platform/Exception.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

namespace PgStore {
namespace {

[[noreturn]] void fail(const QString& what, const QSqlQuery& q)
{
    throw EServerError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
}

} // namespace

void Prepare(QSqlDatabase& owner)
{
    QSqlQuery q(owner);
    // Servers starting together take turns.
    if (!q.exec(QStringLiteral("SELECT pg_advisory_lock(hashtext('zumbek_priv'))")))
        fail(QStringLiteral("Error al preparar las sesiones y archivos"), q);
    const bool ok = q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_SESSIONS (HASH_SESI TEXT NOT NULL"
                                          " PRIMARY KEY, NOM_USUA TEXT NOT NULL, NOM_PROG TEXT NOT NULL,"
                                          " ULT_USO TIMESTAMPTZ NOT NULL)"))
                    && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_FILES (RUTA TEXT NOT NULL"
                                             " PRIMARY KEY, CONTENIDO BYTEA NOT NULL, FEC_MODI TIMESTAMPTZ NOT NULL)"));
    // Taken before the unlock, which runs on the same query object and would overwrite the error.
    const QString why = q.lastError().text();
    // The lock belongs to the session, not to a transaction, so it must be released on failure
    // too; the throw waits until after it.
    q.exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext('zumbek_priv'))"));
    if (!ok)
        throw EServerError(QStringLiteral("Error al preparar las sesiones y archivos: %1").arg(why));
}

// An unkeyed 32-byte BLAKE2b hash written as 64 hex digits. The same token gives the same text
// each time, which the lookups by equality depend on; another hash would orphan the sessions
// already stored.
QString TokenHash(const QString& token)
{
    const QByteArray t = token.toLatin1();
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(t.constData()), size_t(t.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

void OpenSession(QSqlDatabase& db, const QString& token, const QString& user, const QString& program)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO zumbek_priv.ZB_SESSIONS (HASH_SESI, NOM_USUA, NOM_PROG, ULT_USO)"
                             " VALUES (?, COALESCE(?, ''), COALESCE(?, ''), now())"));
    q.addBindValue(TokenHash(token));
    // An empty text binds SQL NULL; a client without a program name has an empty one.
    q.addBindValue(user);
    q.addBindValue(program);
    if (!q.exec())
        fail(QStringLiteral("Error al abrir la sesión"), q);
}

bool TouchSession(QSqlDatabase& db, const QString& token, int idleSeconds, QString& user, QString& program)
{
    QSqlQuery q(db);
    // One statement tests and renews, so no other server can remove the session in between. With
    // idleSeconds 600, a session used 599 seconds ago is renewed and one used exactly 600 ago is
    // not; the DELETE below covers that other side.
    q.prepare(QStringLiteral("UPDATE zumbek_priv.ZB_SESSIONS SET ULT_USO = now() WHERE HASH_SESI = ?"
                             " AND ULT_USO > now() - make_interval(secs => ?) RETURNING NOM_USUA, NOM_PROG"));
    q.addBindValue(TokenHash(token));
    q.addBindValue(idleSeconds);
    if (!q.exec())
        fail(QStringLiteral("Error al validar la sesión"), q);
    if (q.next()) {
        user = q.value(0).toString();
        program = q.value(1).toString();
        return true;
    }
    // Idle sessions of everyone go with it.
    q.prepare(QStringLiteral("DELETE FROM zumbek_priv.ZB_SESSIONS WHERE ULT_USO <= now() - make_interval(secs => ?)"));
    q.addBindValue(idleSeconds);
    // The result is not looked at: the session is refused either way, and rows left behind fail
    // the same test next time.
    q.exec();
    return false;
}

void CloseSession(QSqlDatabase& db, const QString& token)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM zumbek_priv.ZB_SESSIONS WHERE HASH_SESI = ?"));
    q.addBindValue(TokenHash(token));
    if (!q.exec())
        fail(QStringLiteral("Error al cerrar la sesión"), q);
}

void PutFile(QSqlDatabase& db, const QString& key, const QByteArray& contents)
{
    QSqlQuery q(db);
    // An existing key keeps its row and gets the new contents and time, so two servers storing the
    // same file do not collide on the primary key.
    q.prepare(QStringLiteral("INSERT INTO zumbek_priv.ZB_FILES (RUTA, CONTENIDO, FEC_MODI) VALUES (?, COALESCE(?, ''::bytea), now())"
                             " ON CONFLICT (RUTA) DO UPDATE SET CONTENIDO = EXCLUDED.CONTENIDO, FEC_MODI = now()"));
    q.addBindValue(key);
    // An empty array binds SQL NULL; an empty file is an empty value.
    q.addBindValue(contents);
    if (!q.exec())
        fail(QStringLiteral("Error: no se pudo guardar el archivo"), q);
}

std::optional<QByteArray> GetFile(QSqlDatabase& db, const QString& key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT CONTENIDO FROM zumbek_priv.ZB_FILES WHERE RUTA = ?"));
    q.addBindValue(key);
    if (!q.exec())
        fail(QStringLiteral("Error: no se pudo leer el archivo"), q);
    // No row is a missing file; an empty file has a row and comes back as an empty array inside
    // the optional.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

} // namespace PgStore

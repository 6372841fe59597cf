/*
 * Keeps client sessions and file contents in two PostgreSQL tables of the schema zumbek_priv.
 * Prepare creates them and has to run before the other functions, which work on the connection
 * their caller passes. Sessions are stored under a hash of their token, so the functions that
 * open, touch and close them all go through TokenHash. A session lives as long as TouchSession
 * keeps renewing its time.
 */
#include "suite/server/PgStore.h"

#include "platform/Exception.h"
#include "suite/server/LoginThrottle.h"

#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

namespace PgStore {
namespace {

// Takes the reason from q, so q must not have run anything else since the statement that failed.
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
    // These statements can be repeated at each start: existing tables stay as they are, and a
    // ZB_SESSIONS without SELLO_CRED gains it with '' in its rows. The chain stops at the first
    // failure.
    bool ok = q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_SESSIONS (HASH_SESI TEXT NOT NULL"
                                          " PRIMARY KEY, NOM_USUA TEXT NOT NULL, NOM_PROG TEXT NOT NULL,"
                                          " ULT_USO TIMESTAMPTZ NOT NULL)"))
                    && q.exec(QStringLiteral("ALTER TABLE zumbek_priv.ZB_SESSIONS ADD COLUMN IF NOT EXISTS SELLO_CRED TEXT"
                                             " NOT NULL DEFAULT ''"))
                    && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_FILES (RUTA TEXT NOT NULL"
                                             " PRIMARY KEY, CONTENIDO BYTEA NOT NULL, FEC_MODI TIMESTAMPTZ NOT NULL)"));
    // Read now, because the unlock below runs on the same query and replaces its last error.
    QString why = q.lastError().text();
    if (ok) {
        // The exception is held back until the unlock has run. The advisory lock belongs to the
        // database session, not to a transaction, and would otherwise stay held while the
        // connection is open.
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

// BLAKE2b without a key: 32 bytes, written as 64 hex digits. Equal tokens give equal texts, which
// is what lets the hash serve as the primary key.
QString TokenHash(const QString& token)
{
    const QByteArray t = token.toLatin1();
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(t.constData()), size_t(t.size()),
                       nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

// Opening the same token twice raises, since its hash is the primary key. The stamp has to equal
// the user's SELLO_CRED, or TouchSession will not accept the session.
void OpenSession(QSqlDatabase& db, const QString& token, const QString& user, const QString& program,
                 const QString& stamp)
{
    QSqlQuery q(db);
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

// Checks and renews in one statement, which returns a row only if all conditions hold. With
// idleSeconds 600, a session last used 601 seconds ago gives none. The user and program arguments
// are set only when the answer is true.
bool TouchSession(QSqlDatabase& db, const QString& token, int idleSeconds, QString& user, QString& program)
{
    QSqlQuery q(db);
    // Only while its user is there with the credentials the session was opened with.
    const QString hash = TokenHash(token);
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
    // The answer is already settled, so the outcome of this cleanup does not change it.
    q.exec();
    return false;
}

// Closing a session that is already gone deletes no rows and raises nothing.
void CloseSession(QSqlDatabase& db, const QString& token)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM zumbek_priv.ZB_SESSIONS WHERE HASH_SESI = ?"));
    q.addBindValue(TokenHash(token));
    if (!q.exec())
        fail(QStringLiteral("Error al cerrar la sesión"), q);
}

// Inserts or replaces in a single statement, so a key keeps one row however often it is saved.
void PutFile(QSqlDatabase& db, const QString& key, const QByteArray& contents)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO zumbek_priv.ZB_FILES (RUTA, CONTENIDO, FEC_MODI) VALUES (?, COALESCE(?, ''::bytea), now())"
                             " ON CONFLICT (RUTA) DO UPDATE SET CONTENIDO = EXCLUDED.CONTENIDO, FEC_MODI = now()"));
    q.addBindValue(key);
    // An empty array binds SQL NULL; an empty file is an empty value.
    q.addBindValue(contents);
    if (!q.exec())
        fail(QStringLiteral("Error: no se pudo guardar el archivo"), q);
}

// No value means that the key has no row; a stored empty file gives an empty array.
std::optional<QByteArray> GetFile(QSqlDatabase& db, const QString& key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT CONTENIDO FROM zumbek_priv.ZB_FILES WHERE RUTA = ?"));
    q.addBindValue(key);
    if (!q.exec())
        fail(QStringLiteral("Error: no se pudo leer el archivo"), q);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toByteArray();
}

} // namespace PgStore

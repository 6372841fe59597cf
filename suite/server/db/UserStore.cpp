/*
 * Keeps the users' names, password hashes and credential stamps in a table on SQLite or
 * PostgreSQL, and checks passwords against it with libsodium. Prepare has to run first on a store:
 * it creates the table, adds the stamp column where it is lacking and brings over users from the
 * older place. SetUser writes a hash together with a new stamp, Check returns that stamp for a
 * right password, and Stamp reads the current one so that it can be compared later. Hashing and
 * verifying both pass through one process-wide queue that bounds how many run at once. The
 * variants that take only settings open a connection of their own, prepare it, do the job and
 * close it.
 */
#include "suite/server/db/UserStore.h"

#include "platform/values/Exception.h"
#include "suite/server/db/ServerDatabase.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sodium.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace UserStore {
namespace {

void ensureSodium()
{
    // The static runs sodium_init once, even with several threads arriving together. It answers 0
    // or 1 on success (1: already initialised), so only a negative value is a failure, and that
    // failure is raised again on each call.
    static const int ok = sodium_init();
    if (ok < 0)
        throw EServerError(QStringLiteral("No se pudo iniciar la biblioteca criptográfica"));
}

bool isPg(const QSqlDatabase& db)
{
    return db.driverName() == u"QPSQL";
}

// Reads the query's last error, so it must be called before the query runs anything else.
[[noreturn]] void fail(const QString& what, const QSqlQuery& q)
{
    throw EServerError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
}

// Turns to hash, a few at a time.
class HashingQueue
{
public:
    void setLimit(int count)
    {
        {
            std::lock_guard lock(m_mutex);
            // At least one turn must exist, or enter would wait for ever. Lowering the limit does
            // not stop hashes under way: going from 4 to 2 with 4 busy, a newcomer waits until
            // only 1 is left.
            m_limit = std::max(1, count);
        }
        // A higher limit can admit several waiters at once, so all of them are woken; leave frees
        // a single turn and wakes one.
        m_free.notify_all();
    }
    bool enter(Deadline deadline)
    {
        std::unique_lock lock(m_mutex);
        const auto ready = [this] { return m_busy < m_limit; };
        // The largest time point means no deadline and takes the plain wait, which does no clock
        // arithmetic on it.
        if (deadline == Deadline::max())
            m_free.wait(lock, ready);
        else if (!m_free.wait_until(lock, deadline, ready))
            return false;
        ++m_busy;
        return true;
    }
    void leave()
    {
        {
            std::lock_guard lock(m_mutex);
            --m_busy;
        }
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    // A hash at libsodium's interactive memory limit takes 64 MiB, so four turns add up to about
    // 256 MiB.
    int m_limit = 4;
    int m_busy = 0;
};

HashingQueue& hashingQueue()
{
    static HashingQueue queue;
    return queue;
}

// Holds a turn of the hashing queue for its scope.
class HashingTurn
{
public:
    // When the constructor throws, the destructor does not run, so leave is called only for turns
    // that were really taken. A thread must not ask for a second turn while holding one: with a
    // limit of 1 it would wait for itself.
    explicit HashingTurn(Deadline deadline)
    {
        if (!hashingQueue().enter(deadline))
            throw EServerError(QStringLiteral(
                "Error: el servidor está ocupado validando otras contraseñas; intente de nuevo en unos segundos"));
    }
    ~HashingTurn() { hashingQueue().leave(); }
    HashingTurn(const HashingTurn&) = delete;
    HashingTurn& operator=(const HashingTurn&) = delete;
};

// Sixteen random bytes in hex.
QString newStamp()
{
    return RandomHex(16);
}

// Stores made before sessions were bound to credentials lack the stamp column.
void addStampColumn(QSqlDatabase& db)
{
    QSqlQuery q(db);
    const bool pg = isPg(db);
    // PostgreSQL folds unquoted names to lower case, so its catalogue is searched for 'zb_users'
    // and 'sello_cred'.
    const bool has = pg ? q.exec(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = 'zumbek_priv'"
                                                " AND table_name = 'zb_users' AND column_name = 'sello_cred'")) && q.next()
                        : [&] {
                              if (!q.exec(QStringLiteral("PRAGMA table_info(ZB_USERS)")))
                                  return false;
                              while (q.next())
                                  if (q.value(1).toString().compare(u"SELLO_CRED", Qt::CaseInsensitive) == 0)
                                      return true;
                              return false;
                          }();
    // Ends the look-up, which may have stopped midway through its rows, before the table is
    // altered.
    q.finish();
    // A NOT NULL column can join a table that has rows only with a default value for them. If the
    // look-up itself failed, this statement is still tried, and its error is the one reported.
    if (!has && !q.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN SELLO_CRED TEXT NOT NULL DEFAULT ''").arg(Table(db))))
        fail(QStringLiteral("Error al preparar los usuarios"), q);
}

// A hash of a password nobody has, checked when the user is unknown.
const QString& decoyHash()
{
    // Made at first use from a random password that is not kept. The hash comes from HashPassword,
    // so checking it costs the same work as checking a real one.
    static const QString hash = HashPassword(newStamp());
    return hash;
}

// Users that an older layout kept in the data database's own ZB_USERS.
void moveOldUsers(QSqlDatabase& store, const ServerSettings& settings)
{
    if (isPg(store)) {
        QSqlQuery q(store);
        // to_regclass gives null instead of an error when the table does not exist.
        if (!q.exec(QStringLiteral("SELECT to_regclass('public.zb_users') IS NOT NULL")) || !q.next()
            || !q.value(0).toBool())
            return;
        // Users already in the new table win over old ones with the same name. The old table is
        // dropped only after the copy succeeded.
        if (!q.exec(QStringLiteral("INSERT INTO zumbek_priv.ZB_USERS (NOM_USUA, HASH_CLAV) SELECT NOM_USUA, HASH_CLAV"
                                   " FROM public.zb_users ON CONFLICT (NOM_USUA) DO NOTHING"))
            || !q.exec(QStringLiteral("DROP TABLE public.zb_users")))
            fail(QStringLiteral("Error al trasladar los usuarios"), q);
        return;
    }
    if (!QFileInfo::exists(settings.databaseFile()))
        return;
    const QString name = QStringLiteral("zbusers_move_") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        QSqlDatabase data = ServerDatabase::OpenDirect(settings, name, false);
        QSqlQuery q(data);
        // A failing SELECT is taken to mean that there is no old table, hence nothing to move.
        if (q.exec(QStringLiteral("SELECT NOM_USUA, HASH_CLAV FROM ZB_USERS"))) {
            // All rows are read into memory and the SELECT is finished first, since SQLite will
            // not drop a table that a statement is still reading.
            QList<QPair<QString, QString>> users;
            while (q.next())
                users.append({q.value(0).toString(), q.value(1).toString()});
            q.finish();
            QSqlQuery put(store);
            for (const auto& [user, hash] : std::as_const(users)) {
                put.prepare(QStringLiteral("INSERT OR IGNORE INTO ZB_USERS (NOM_USUA, HASH_CLAV) VALUES (?, ?)"));
                put.addBindValue(user);
                put.addBindValue(hash);
                if (!put.exec())
                    error = put.lastError().text();
            }
            // One failed insert is enough to keep the old table, so no user is lost with it.
            if (error.isEmpty() && !q.exec(QStringLiteral("DROP TABLE ZB_USERS")))
                error = q.lastError().text();
        }
        data.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw EServerError(QStringLiteral("Error al trasladar los usuarios: %1").arg(error));
}

} // namespace

// Gives two digits per byte, so 16 bytes become 32 characters. The raw bytes are wiped before
// returning.
QString RandomHex(int bytes)
{
    ensureSodium();
    QByteArray raw(bytes, '\0');
    randombytes_buf(raw.data(), size_t(raw.size()));
    const QString hex = QString::fromLatin1(raw.toHex());
    sodium_memzero(raw.data(), size_t(raw.size()));
    return hex;
}

void SetConcurrentHashes(int count)
{
    hashingQueue().setLimit(count);
}

// The result is a self-contained text with the algorithm, its cost settings and a random salt, so
// no separate salt is stored and hashing the same password twice gives different texts. It waits
// for a turn without a deadline.
QString HashPassword(const QString& password)
{
    ensureSodium();
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    HashingTurn turn(Deadline::max());
    const int rc = crypto_pwhash_str(out, utf8.constData(), size_t(utf8.size()),
                                     crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // The UTF-8 copy is wiped before the result is looked at, so it is cleared on failure too.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw EServerError(QStringLiteral("No se pudo calcular el resumen de la contraseña"));
    return QString::fromLatin1(out);
}

// False also covers a stored text that libsodium cannot parse. Finding no turn before the deadline
// raises an error instead, so a busy server is not mistaken for a wrong password.
bool VerifyPassword(const QString& hash, const QString& password, Deadline deadline)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    QByteArray utf8 = password.toUtf8();
    HashingTurn turn(deadline);
    const bool ok = crypto_pwhash_str_verify(h.constData(), utf8.constData(), size_t(utf8.size())) == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}

// The name is fixed text chosen by engine, which is why it can be put into statements with arg;
// users' values are bound.
QString Table(const QSqlDatabase& db)
{
    return isPg(db) ? QStringLiteral("zumbek_priv.ZB_USERS") : QStringLiteral("ZB_USERS");
}

void Prepare(QSqlDatabase& db, const ServerSettings& settings)
{
    QSqlQuery q(db);
    if (isPg(db)) {
        // The schema is the owner's and nobody else's.
        if (!q.exec(QStringLiteral("SELECT pg_advisory_lock(hashtext('zumbek_priv'))")))
            fail(QStringLiteral("Error al preparar los usuarios"), q);
        const bool ok = q.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS zumbek_priv"))
                        && q.exec(QStringLiteral("REVOKE ALL ON SCHEMA zumbek_priv FROM PUBLIC"))
                        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS zumbek_priv.ZB_USERS ("
                                                 "NOM_USUA TEXT NOT NULL PRIMARY KEY, HASH_CLAV TEXT NOT NULL,"
                                                 " SELLO_CRED TEXT NOT NULL DEFAULT '')"));
        // Saved now because the unlock runs on the same query and replaces its last error.
        const QString why = q.lastError().text();
        try {
            if (ok) {
                addStampColumn(db);
                moveOldUsers(db, settings);
            }
        } catch (...) {
            q.exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext('zumbek_priv'))"));
            throw;
        }
        q.exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext('zumbek_priv'))"));
        if (!ok)
            throw EServerError(QStringLiteral("Error al preparar los usuarios: %1").arg(why));
        return;
    }
    // Has to be asked before the CREATE, after which the table exists in any case. A failing
    // SELECT marks a new store, and only then are old users looked for.
    const bool fresh = !q.exec(QStringLiteral("SELECT 1 FROM ZB_USERS LIMIT 1"));
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ZB_USERS (NOM_USUA TEXT NOT NULL PRIMARY KEY,"
                               " HASH_CLAV TEXT NOT NULL, SELLO_CRED TEXT NOT NULL DEFAULT '')")))
        fail(QStringLiteral("Error al preparar los usuarios"), q);
    addStampColumn(db);
    RestrictToOwner(settings.usersFile());
    if (fresh)
        moveOldUsers(db, settings);
}

void SetUser(QSqlDatabase& db, const QString& name, const QString& password)
{
    const QString user = name.trimmed();
    if (user.isEmpty())
        throw EServerError(QStringLiteral("Error: falta el nombre del usuario"));
    if (password.isEmpty())
        throw EServerError(QStringLiteral("Error: la contraseña no puede quedar vacía"));
    // The slow hash is computed before the store is touched. Its stamp is new even when the
    // password is unchanged, so a stamp handed out earlier by Check no longer equals what Stamp
    // reads.
    const QString hash = HashPassword(password);
    const QString stamp = newStamp();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE %1 SET HASH_CLAV = ?, SELLO_CRED = ? WHERE NOM_USUA = ?").arg(Table(db)));
    q.addBindValue(hash);
    q.addBindValue(stamp);
    q.addBindValue(user);
    if (!q.exec())
        fail(QStringLiteral("Error al guardar el usuario"), q);
    // An existing user was updated; no affected row means the name is new and is inserted below.
    if (q.numRowsAffected() > 0)
        return;
    q.prepare(QStringLiteral("INSERT INTO %1 (NOM_USUA, HASH_CLAV, SELLO_CRED) VALUES (?, ?, ?)").arg(Table(db)));
    q.addBindValue(user);
    q.addBindValue(hash);
    q.addBindValue(stamp);
    if (!q.exec())
        fail(QStringLiteral("Error al guardar el usuario"), q);
}

void RemoveUser(QSqlDatabase& db, const QString& name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE NOM_USUA = ?").arg(Table(db)));
    q.addBindValue(name.trimmed());
    if (!q.exec())
        fail(QStringLiteral("Error al eliminar el usuario"), q);
    if (q.numRowsAffected() <= 0)
        throw EServerError(QStringLiteral("Error: el usuario \"%1\" no existe").arg(name.trimmed()));
}

// An unknown user and a wrong password give the same empty answer. The name is trimmed as SetUser
// does before storing it.
std::optional<QString> Check(QSqlDatabase& db, const QString& name, const QString& password, Deadline deadline)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT HASH_CLAV, SELLO_CRED FROM %1 WHERE NOM_USUA = ?").arg(Table(db)));
    q.addBindValue(name.trimmed());
    if (!q.exec())
        fail(QStringLiteral("Error al validar el usuario"), q);
    if (!q.next()) {
        // Does the work of a real check, so the time taken does not tell that the user is unknown.
        // The decoy is evaluated before VerifyPassword starts, so the turn used to create it is
        // already given back, and a limit of 1 does not block.
        VerifyPassword(decoyHash(), password, deadline);
        return std::nullopt;
    }
    const QString hash = q.value(0).toString();
    const QString stamp = q.value(1).toString();
    // Closes the read before the wait for a turn and the slow verification.
    q.finish();
    if (!VerifyPassword(hash, password, deadline))
        return std::nullopt;
    // Read in the same row as the verified hash. If the password changes during the verification,
    // this is the older stamp and it will differ from the one Stamp then reads.
    return stamp;
}

// Costs one look-up and no hashing. The name is matched exactly as given, without trimming; an
// empty answer means the user no longer exists.
std::optional<QString> Stamp(QSqlDatabase& db, const QString& name)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT SELLO_CRED FROM %1 WHERE NOM_USUA = ?").arg(Table(db)));
    q.addBindValue(name);
    if (!q.exec())
        fail(QStringLiteral("Error al validar la sesión"), q);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

namespace {

// Each call uses a connection name of its own, so concurrent calls do not meet in Qt's connection
// registry. An Exception from the job is kept as text until the connection is closed and removed,
// then raised as EServerError.
void withStore(const ServerSettings& settings, const std::function<void(QSqlDatabase&)>& job)
{
    const QString connection = QStringLiteral("zbusers_") + QUuid::createUuid().toString(QUuid::Id128);
    QString error;
    {
        QSqlDatabase db = ServerDatabase::OpenUsers(settings, connection);
        try {
            Prepare(db, settings);
            job(db);
        } catch (const Exception& e) {
            error = e.Message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        throw EServerError(error);
}

} // namespace

void AddUser(const ServerSettings& settings, const QString& name, const QString& password)
{
    withStore(settings, [&](QSqlDatabase& db) { SetUser(db, name, password); });
}

void RemoveUser(const ServerSettings& settings, const QString& name)
{
    // The lambda's arguments select the overload for an open store, which raises an error when the
    // user does not exist.
    withStore(settings, [&](QSqlDatabase& db) { RemoveUser(db, name); });
}

} // namespace UserStore

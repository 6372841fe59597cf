/*
 * Gives each thread its own database connection per channel, opened on first use and found again
 * by a name built from the server's prefix, the thread's number and the channel. Beside each
 * connection it keeps a cache of prepared statements that only that thread uses; the maps holding
 * names, caches and guards are shared and guarded by m_mutex. A request obtains statements through
 * Prepared on SQLite or PgKept on PostgreSQL, and Reset then clears the session for the next one
 * while keeping them. On SQLite, BeginRead comes before a read's statement is prepared, since it
 * drops those compiled for another schema version.
 */
#include "suite/server/db/ServerDatabase.h"

#include "platform/values/Exception.h"
#include "suite/server/db/PgAccess.h"
#include "suite/server/db/PgClient.h"
#include "suite/server/db/PgStore.h"
#include "suite/server/db/Schema.h"
#include "suite/server/db/SqliteGuard.h"
#include "suite/server/db/UserStore.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Qt's connection names are global to the process, so every ServerDatabase takes a number of its
// own for its prefix.
QAtomicInteger<quint64> s_instances;
QAtomicInteger<quint64> s_threads;

// A number of the calling thread, never reused (thread ids are).
quint64 threadNumber()
{
    thread_local const quint64 number = s_threads.fetchAndAddRelaxed(1);
    return number;
}

void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EServerError(QStringLiteral("Error de base de datos: %1").arg(q.lastError().text()));
}

constexpr qint64 kWalSizeLimit = 64LL * 1024 * 1024;

// busyMs is how long SQLite waits for another connection's lock before a statement fails. The size
// limit is a setting of the connection, not of the file, so it is given on each open.
QSqlDatabase openSqlite(const QString& file, const QString& name, bool readOnly, int busyMs = 10000)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs)
                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    if (!db.open())
        throw EServerError(QStringLiteral("No se pudo abrir la base de datos: %1").arg(db.lastError().text()));
    // The write-ahead log shrinks back to this size once a checkpoint has emptied it, however
    // much a transaction (committed or rolled back) made it grow.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kWalSizeLimit));
    return db;
}

// A string that already carries options= is passed unchanged; the client channels bring theirs,
// with notices already silenced.
QSqlDatabase openPg(const QString& options, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    // Notices ("already exists, skipping") are no news for the server's log.
    db.setConnectOptions(options.contains(QStringLiteral("options=")) ? options
                         : options + QStringLiteral(" options='-c client_min_messages=warning'"));
    if (!db.open())
        throw EServerError(QStringLiteral("No se pudo conectar con PostgreSQL: %1").arg(db.lastError().text()));
    return db;
}

// Statements kept prepared per connection; the oldest goes past this many.
constexpr int kMaxStatements = 64;
// Texts longer than this are compiled for their request only.
constexpr qsizetype kMaxKeptText = 16384;

// Leaves a PostgreSQL session as a fresh one but keeps the server's prepared statements: what
// DISCARD ALL does short of DEALLOCATE ALL, in one round trip. Client text cannot prepare,
// deallocate or declare anything itself (it runs as one prepared statement of a query or DML).
const QString kPgResetKeepingStatements = QStringLiteral(
    "CLOSE ALL; SET SESSION AUTHORIZATION DEFAULT; RESET ALL; UNLISTEN *;"
    " SELECT pg_advisory_unlock_all(); DISCARD TEMP; DISCARD SEQUENCES");

// Busy wait of connections that write: longer than a write may run, so that a writer waits for
// another's slow statement instead of failing.
int busyWaitMs(const ServerSettings& s)
{
    // The timeout is in seconds and the result in milliseconds: 30 gives 35000, while 2 would give
    // 7000 and is raised to 10000.
    return qMax(10000, (s.statementTimeout + 5) * 1000);
}

} // namespace

// What is kept for one connection. The cache dies with its session (dropStatements), because
// neither compiled queries nor PostgreSQL's statement names outlive it.
struct ServerDatabase::Statements
{
    QHash<QString, std::shared_ptr<QSqlQuery>> byText;
    QHash<QString, bool> writes;               // SQLite: by text, whether it may write
    QHash<QString, QString> pgByText;          // PostgreSQL: names of the kept statements
    QStringList pgOrder;                       // oldest first
    QStringList pgGone;                        // to deallocate at the next reset
    // Grows with each attempt to keep a statement, so a name still waiting in pgGone is not given
    // to another.
    quint64 pgNext = 0;
    QStringList order;  // oldest first
    // The last query that failed to prepare or was too long to keep. Prepared returns a reference
    // to it, so something has to own it until the caller is done.
    std::shared_ptr<QSqlQuery> failed;
    std::shared_ptr<QSqlQuery> schemaVersion;  // the server's own, kept apart from byText
    std::shared_ptr<QSqlQuery> begin;
    std::shared_ptr<QSqlQuery> rollback;
    qint64 compiledFor = -1;                    // the schema version of byText

    // Runs one of the server's own kept statements; false when it fails (it is then dropped).
    static bool run(std::shared_ptr<QSqlQuery>& slot, QSqlDatabase& db, const QString& sql)
    {
        // The slot is compiled on first use and reused after that. A failure empties it, so the
        // next call compiles it again.
        if (!slot) {
            slot = std::make_shared<QSqlQuery>(db);
            slot->setForwardOnly(true);
            if (!slot->prepare(sql)) {
                slot.reset();
                return false;
            }
        }
        const bool ok = slot->exec();
        // Resets the statement so that it does not stay active on the connection.
        slot->finish();
        if (!ok)
            slot.reset();
        return ok;
    }
};

// A missing file is passed over: the -wal and -shm companions exist only at times.
void RestrictToOwner(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

ServerDatabase::ServerDatabase(const ServerSettings& settings)
    : m_settings(settings),
      m_prefix(QStringLiteral("zbsrv%1_").arg(s_instances.fetchAndAddRelaxed(1)))
{
    if (isSQLite()) {
        if (!QFileInfo::exists(m_settings.databaseFile()))
            throw EServerError(QStringLiteral(
                "La carpeta %1 no tiene base de datos; créela con \"zumbek-appserver init\"")
                                   .arg(m_settings.dataDir));
        for (const char* suffix : {"", "-wal", "-shm"})
            RestrictToOwner(m_settings.databaseFile() + QLatin1String(suffix));
    }
    // The users' store is made (and old users moved into it) before any client connects.
    const QString name = m_prefix + QStringLiteral("setup");
    {
        // The inner block matters: Qt requires that no QSqlDatabase copy is left when
        // removeDatabase is called, so db has to go out of scope first.
        QSqlDatabase db = OpenUsers(m_settings, name);
        try {
            UserStore::Prepare(db, m_settings);
            if (!isSQLite()) {
                PgStore::Prepare(db);
                PgAccess::Prepare(db, m_settings, true);
            }
        } catch (...) {
            db.close();
            // Lets go of the connection here, since db is still in scope inside the handler and
            // removeDatabase needs it unused.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

ServerDatabase::~ServerDatabase()
{
    QMutexLocker lock(&m_mutex);
    // Statements go before their connections, because a QSqlQuery works through the driver that
    // removeDatabase destroys.
    m_statements.clear();
    // The drivers close as they go; the worker threads that used them have ended.
    for (const QString& name : std::as_const(m_names))
        QSqlDatabase::removeDatabase(name);
    // The guards go last, so that their state outlives the connections they were installed on.
    m_guards.clear();
}

QString ServerDatabase::driverName() const
{
    return isSQLite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QSqlDatabase ServerDatabase::server()
{
    return connection(Channel::Server);
}

QSqlDatabase ServerDatabase::reader()
{
    return connection(Channel::Reader);
}

QSqlDatabase ServerDatabase::writer()
{
    return connection(Channel::Writer);
}

// On PostgreSQL the users live in the same database, so this is the server channel. SQLite keeps
// them in a separate file with a connection of its own per thread.
QSqlDatabase ServerDatabase::users()
{
    if (!isSQLite())
        return server();
    const QString name = nameOf(Channel::Server, true);
    {
        // The lock covers only the set of names; opening happens outside it, so a slow open does
        // not hold up other threads. No other thread can take the same name, as it contains this
        // thread's number.
        QMutexLocker lock(&m_mutex);
        if (m_names.contains(name)) {
            lock.unlock();
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen() || db.open())
                return db;
            throw EServerError(QStringLiteral("No se pudo abrir la base de usuarios: %1").arg(db.lastError().text()));
        }
        m_names.insert(name);
    }
    return openSqlite(m_settings.usersFile(), name, false);
}

// createIfMissing matters only on SQLite, where opening a missing file would otherwise create an
// empty database.
QSqlDatabase ServerDatabase::OpenDirect(const ServerSettings& s, const QString& name, bool createIfMissing)
{
    if (s.engine == ServerSettings::Engine::SQLite) {
        if (!createIfMissing && !QFileInfo::exists(s.databaseFile()))
            throw EServerError(QStringLiteral(
                "La carpeta %1 no tiene base de datos; créela con \"zumbek-appserver init\"")
                                   .arg(s.dataDir));
        QSqlDatabase db = openSqlite(s.databaseFile(), name, false);
        RestrictToOwner(s.databaseFile());
        // The journal mode is stored in the file, so connections opened later use the write-ahead
        // log without asking for it.
        execOrThrow(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        return db;
    }
    return openPg(s.connection, name);
}

QSqlDatabase ServerDatabase::OpenUsers(const ServerSettings& s, const QString& name)
{
    if (s.engine == ServerSettings::Engine::SQLite) {
        QSqlDatabase db = openSqlite(s.usersFile(), name, false);
        RestrictToOwner(s.usersFile());
        return db;
    }
    return openPg(s.connection, name);
}

QString ServerDatabase::nameOf(Channel channel, bool users) const
{
    // Asked for several times a request: the thread's names are made once per server.
    struct Names
    {
        QString prefix;
        QString of[4];
    };
    thread_local Names names;
    // The names kept are those of the last server this thread asked for; another server's prefix
    // makes them anew. For instance, prefix zbsrv0_ on thread 3 gives zbsrv0_3_ro for the reader.
    if (names.prefix != m_prefix) {
        static const char* const suffix[] = {"_srv", "_ro", "_rw", "_usr"};
        const QString base = m_prefix + QString::number(threadNumber());
        names.prefix = m_prefix;
        for (int k = 0; k < 4; ++k)
            names.of[k] = base + QLatin1String(suffix[k]);
    }
    // The channel's numeric value is the index, so the suffixes must stay in the order of the
    // enum; the fourth is for the users' file.
    return names.of[users ? 3 : int(channel)];
}

QSqlDatabase ServerDatabase::connection(Channel channel)
{
    const QString name = nameOf(channel, false);
    {
        QMutexLocker lock(&m_mutex);
        if (m_names.contains(name)) {
            lock.unlock();
            // The false keeps Qt from opening the connection by itself, so that a closed one is
            // noticed below.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                return db;
            // Statements prepared in the closed session mean nothing in a new one, so they go
            // before it is reopened.
            dropStatements(name);
            if (db.open())
                return db;
            throw EServerError(QStringLiteral("No se pudo abrir la base de datos: %1")
                                   .arg(db.lastError().text()));
        }
        m_names.insert(name);
    }
    return open(channel, name);
}

QSqlDatabase ServerDatabase::open(Channel channel, const QString& name)
{
    if (isSQLite()) {
        QSqlDatabase db = openSqlite(m_settings.databaseFile(), name, channel == Channel::Reader,
                                     busyWaitMs(m_settings));
        // The server's own channel runs without a guard; only connections that take client
        // statements get one.
        if (channel != Channel::Server) {
            // A value past half the result cap (two bytes a character) could not be sent anyway;
            // one read, or a row sorted, past a row's cap could not either. A text's characters
            // take up to four bytes.
            const int64_t maxValue = channel == Channel::Reader ? m_settings.maxRowSize() : m_settings.maxResultSize / 2;
            // Small limits are raised to 4096: a maxResultSize of 6000 would give the writer 3000.
            // The last argument allows four bytes a character plus 1024, so a maxSqlLength of 1000
            // gives 5024.
            auto state = SqliteGuard::Install(
                db, channel == Channel::Reader ? SqliteGuard::Mode::Read : SqliteGuard::Mode::Application,
                qMax<int64_t>(maxValue, 4096), 4 * m_settings.maxSqlLength + 1024);
            QMutexLocker lock(&m_mutex);
            m_guards.insert(name, std::move(state));
        }
        return db;
    }
    // The server's channel uses the settings' own connection string and gets no statement timeout
    // here. Client channels get one in milliseconds, so a setting of 30 becomes 30000.
    if (channel == Channel::Server)
        return openPg(m_settings.connection, name);
    // Limits that hold for every statement of the session, and that RESET brings back.
    QString options = QStringLiteral(" options='-c client_min_messages=warning %1 -c statement_timeout=%2%3'")
                          .arg(PgClient::SessionOptions())
                          .arg(qint64(m_settings.statementTimeout) * 1000)
                          .arg(channel == Channel::Reader ? QStringLiteral(" -c default_transaction_read_only=on")
                                                          : QString());
    const QString base = channel == Channel::Reader ? m_settings.readerConnectionOptions()
                                                    : m_settings.writerConnectionOptions();
    QSqlDatabase db = openPg(base + options, name);
    PgAccess::CheckClientSession(db, channel == Channel::Reader ? m_settings.readerRole : m_settings.writerRole);
    return db;
}

SqliteGuard::State* ServerDatabase::guard(Channel channel)
{
    if (!isSQLite() || channel == Channel::Server)
        return nullptr;
    // Called for its effect: the guard is installed when the connection is first opened, so
    // without this a thread's first call could find none. The pointer returned stays owned by
    // m_guards.
    connection(channel);
    QMutexLocker lock(&m_mutex);
    auto it = m_guards.constFind(nameOf(channel, false));
    return it == m_guards.constEnd() ? nullptr : it->get();
}

// Works on the calling thread's connection only. A channel this thread has not opened, or that is
// closed, has nothing to clear and is not opened for it.
void ServerDatabase::Reset(Channel channel)
{
    const QString name = nameOf(channel, false);
    {
        QMutexLocker lock(&m_mutex);
        if (!m_names.contains(name))
            return;
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    if (isSQLite()) {
        if (SqliteGuard::InTransaction(db)) {
            const std::shared_ptr<Statements> cache = keptStatementsOf(name);
            // The kept ROLLBACK is tried first; without a cache, or if it fails, the statement is
            // run afresh.
            if (!cache || !Statements::run(cache->rollback, db, QStringLiteral("ROLLBACK")))
                q.exec(QStringLiteral("ROLLBACK"));
        }
        return;
    }
    // Both client channels run single prepared statements of the server's naming: their
    // sessions are cleared but the kept statements stay.
    PGconn* conn = PgClient::HandleOf(db);
    const std::shared_ptr<Statements> cache = keptStatementsOf(name);
    // The ROLLBACK goes first because in a failed transaction block PostgreSQL refuses other
    // commands until it ends.
    QString sql = conn && PgClient::InTransaction(conn) ? QStringLiteral("ROLLBACK; ") : QString();
    sql += kPgResetKeepingStatements;
    if (cache)
        for (const QString& gone : std::as_const(cache->pgGone))
            sql += QStringLiteral("; DEALLOCATE ") + gone;
    PgClient::Failure failure;
    // pgGone is emptied only when the whole text ran. After a failure it is unknown how much of
    // the session was cleared, so the session is closed and its cache dropped instead.
    if (!conn || !PgClient::Exec(conn, sql, failure)) {
        Lost(channel);  // reopened fresh on next use
    } else if (cache) {
        cache->pgGone.clear();
    }
}

void ServerDatabase::dropStatements(const QString& name)
{
    // Declared before the lock and released after it, so that the queries are destroyed without
    // m_mutex held.
    std::shared_ptr<Statements> gone;
    QMutexLocker lock(&m_mutex);
    gone = m_statements.take(name);
    lock.unlock();
}

// Answers null when the connection has no cache, so that clearing or forgetting does not create
// one. The shared pointer keeps the cache alive after the lock is released.
std::shared_ptr<ServerDatabase::Statements> ServerDatabase::keptStatementsOf(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    return m_statements.value(name);
}

// Creates the cache when missing, for callers about to put something in it.
std::shared_ptr<ServerDatabase::Statements> ServerDatabase::statementsOf(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    std::shared_ptr<Statements>& slot = m_statements[name];
    if (!slot)
        slot = std::make_shared<Statements>();
    return slot;
}

// The query returned belongs to the cache. The reference holds until that text is evicted or
// forgotten or the cache is cleared, and for one that was not kept, until a later call replaces
// it. Callers must check prepared before running it.
QSqlQuery& ServerDatabase::Prepared(Channel channel, const QString& sql, bool& prepared, bool* writes)
{
    QSqlDatabase db = connection(channel);
    const QString name = nameOf(channel, false);
    const std::shared_ptr<Statements> cache = statementsOf(name);
    // Only this thread uses its connection's statements.
    auto it = cache->byText.constFind(sql);
    if (it != cache->byText.constEnd()) {
        prepared = true;
        // A text without a recorded verdict counts as one that may write, the cautious answer.
        if (writes)
            *writes = cache->writes.value(sql, true);
        return **it;
    }
    auto q = std::make_shared<QSqlQuery>(db);
    q->setForwardOnly(true);
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    prepared = q->prepare(sql);
    // Stays true on PostgreSQL and on the server's channel, where nothing classifies the
    // statement.
    bool mayWrite = true;
    if (isSQLite() && channel != Channel::Server) {
        // Classified even when prepare failed, so that several statements in one text get their
        // own message. The throw comes before anything is cached.
        const SqliteGuard::Verdict verdict = SqliteGuard::Classify(*q, prepared);
        if (verdict == SqliteGuard::Verdict::Several)
            throw EServerError(QStringLiteral("Error: sólo se admite una sentencia SQL por solicitud"));
        mayWrite = verdict != SqliteGuard::Verdict::Reads;
    }
    if (writes)
        *writes = mayWrite;
    // A failed query is handed back too, so that the caller can read its error.
    if (!prepared || sql.size() > kMaxKeptText) {
        cache->failed = std::move(q);
        return *cache->failed;
    }
    cache->failed.reset();
    // Eviction goes by age, not by use: with 64 texts kept, a new one pushes out the first
    // inserted, however often that one runs.
    if (cache->order.size() >= kMaxStatements) {
        const QString oldest = cache->order.takeFirst();
        cache->byText.remove(oldest);
        cache->writes.remove(oldest);
    }
    cache->order.append(sql);
    cache->byText.insert(sql, q);
    cache->writes.insert(sql, mayWrite);
    return *q;
}

PGconn* ServerDatabase::pgHandle(Channel channel)
{
    QSqlDatabase db = connection(channel);
    PGconn* conn = PgClient::HandleOf(db);
    if (!conn)
        throw EServerError(QStringLiteral("Error de base de datos: la conexión con PostgreSQL no está disponible"));
    return conn;
}

// Answers the name under which the text is prepared in this session, or an empty string with
// failure filled in. A refused text is not remembered, so it is sent to the server again next
// time.
QString ServerDatabase::PgKept(Channel channel, const QString& sql, PgClient::Kind kind, PgClient::Failure& failure)
{
    PGconn* conn = pgHandle(channel);
    const std::shared_ptr<Statements> cache = statementsOf(nameOf(channel, false));
    auto it = cache->pgByText.constFind(sql);
    if (it != cache->pgByText.constEnd())
        return *it;
    const QString name = QStringLiteral("zbk_%1").arg(++cache->pgNext);
    if (!PgClient::Keep(conn, name, sql, kind, m_settings.maxRowSize(), failure))
        return {};
    // The name works for this request but is already queued for removal, so it must be run before
    // the next Reset deallocates it.
    if (sql.size() > kMaxKeptText) {
        cache->pgGone.append(name);
        return name;
    }
    // The oldest text leaves the cache at once, but its statement stays in the session until
    // Reset, which spares a round trip here.
    if (cache->pgOrder.size() >= kMaxStatements) {
        const QString oldest = cache->pgOrder.takeFirst();
        cache->pgGone.append(cache->pgByText.take(oldest));
    }
    cache->pgOrder.append(sql);
    cache->pgByText.insert(sql, name);
    return name;
}

// Only queues the statement for the next Reset. If the text comes back before that, PgKept
// prepares it again under a new name, so the two do not clash.
void ServerDatabase::PgForget(Channel channel, const QString& sql)
{
    const std::shared_ptr<Statements> cache = keptStatementsOf(nameOf(channel, false));
    if (!cache || !cache->pgByText.contains(sql))
        return;
    cache->pgGone.append(cache->pgByText.take(sql));
    cache->pgOrder.removeOne(sql);
}

// The name stays in m_names, so the next use of the channel finds the connection closed and opens
// it again with an empty cache.
void ServerDatabase::Lost(Channel channel)
{
    const QString name = nameOf(channel, false);
    dropStatements(name);
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isOpen())
        db.close();
}

// Destroys the query, so a reference obtained from Prepared for this text must not be used
// afterwards.
void ServerDatabase::Forget(Channel channel, const QString& sql)
{
    const std::shared_ptr<Statements> cache = keptStatementsOf(nameOf(channel, false));
    if (!cache)
        return;
    if (cache->byText.remove(sql))
        cache->order.removeOne(sql);
    cache->writes.remove(sql);
}

// Answers the schema version the coming statement will see, or -1 on PostgreSQL or when it could
// not be read. Queries obtained earlier from Prepared on the reader may be destroyed here.
qint64 ServerDatabase::BeginRead()
{
    if (!isSQLite())
        return -1;
    QSqlDatabase db = reader();
    const QString name = nameOf(Channel::Reader, false);
    const std::shared_ptr<Statements> cache = statementsOf(name);
    // The transaction starts before the version is read, so the version and the statement that
    // follows come from one snapshot. One already open is used as it is.
    if (!SqliteGuard::InTransaction(db) && !Statements::run(cache->begin, db, QStringLiteral("BEGIN")))
        throw EServerError(QStringLiteral("Error de base de datos: %1").arg(db.lastError().text()));
    if (!cache->schemaVersion) {
        cache->schemaVersion = std::make_shared<QSqlQuery>(db);
        cache->schemaVersion->setForwardOnly(true);
        cache->schemaVersion->prepare(QStringLiteral("PRAGMA schema_version"));
    }
    QSqlQuery& v = *cache->schemaVersion;
    qint64 version = -1;
    if (v.exec() && v.next())
        version = v.value(0).toLongLong();
    v.finish();
    if (version < 0)
        cache->schemaVersion.reset();
    // compiledFor starts at -1, so the first read at version 12 clears an empty cache and records
    // 12. Later reads at 12 keep their statements, and a change to 13 drops them. An unread
    // version clears the cache each time.
    if (version < 0 || version != cache->compiledFor) {
        cache->byText.clear();
        cache->order.clear();
        cache->failed.reset();
        cache->compiledFor = version;
    }
    return version;
}

// Maps upper-case column names to a date type. The table is not part of the key, so a name
// declared as a date in one table counts as a date wherever it appears.
QHash<QString, QString> ServerDatabase::dateColumns(qint64 version)
{
    if (!isSQLite())
        return {};
    {
        QMutexLocker lock(&m_mutex);
        // The map is shared by all threads and good for one schema version. An unknown version
        // never matches, so it is built again.
        if (version >= 0 && version == m_schemaVersion)
            return m_dateColumns;
    }
    // Read in the reader's open transaction: the schema its statement will see.
    QSqlDatabase db = reader();
    QSqlQuery q(db);
    QHash<QString, QString> columns;
    for (const SchemaColumn& c : SchemaColumns())
        if (c.kind == ColumnKind::Date || c.kind == ColumnKind::DateTime)
            columns.insert(c.name.toUpper(), c.kind == ColumnKind::Date ? QStringLiteral("DATE") : QStringLiteral("TIMESTAMP"));
    // The tables really present come after the declared schema, so their own type replaces the
    // declared one under the same name.
    QStringList tables;
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view')")))
        while (q.next())
            tables << q.value(0).toString();
    for (const QString& t : std::as_const(tables)) {
        QString quoted = t;
        // Doubles the quotes so that the name stays one identifier: a"b is sent as "a""b".
        quoted.replace(u'"', QStringLiteral("\"\""));
        if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
            continue;
        while (q.next()) {
            // In table_info, column 1 is the name and column 2 the declared type. DATETIME and
            // TIMESTAMP both match, and the type is stored as the table declares it, in upper
            // case.
            const QString type = q.value(2).toString().toUpper();
            if (type.contains(u"DATE") || type.contains(u"TIME"))
                columns.insert(q.value(1).toString().toUpper(), type);
        }
    }
    // Locked only to store the result, so reading the schema holds nobody up. Two threads may
    // build the map at the same time; the last one to finish is kept.
    QMutexLocker lock(&m_mutex);
    m_dateColumns = columns;
    m_schemaVersion = version;
    return columns;
}

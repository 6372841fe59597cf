/*
 * Hands each thread its own pair of Qt SQL connections, opened on first use and found again by
 * name. Both writer and reader go through connection, which sets the read-only one up to refuse
 * writes when it first opens it. The mutex guards what the threads share, the set of names and the
 * cached date columns, and is not held while a database is opened or queried. The destructor
 * removes the connections, so the threads that used them must have ended. OpenDirect stands apart
 * from all this and leaves the removal to its caller.
 */
#include "suite/server/ServerDatabase.h"

#include "platform/Exception.h"
#include "suite/server/Schema.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Counted across the process, so two instances do not build the same connection names.
QAtomicInteger<quint64> s_instances;
QAtomicInteger<quint64> s_threads;

// A number of the calling thread, never reused (thread ids are).
quint64 threadNumber()
{
    // Taken at the thread's first call and kept until the thread ends. The counter answers its
    // value before the addition, so numbers start at 0.
    thread_local const quint64 number = s_threads.fetchAndAddRelaxed(1);
    return number;
}

void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw EServerError(QStringLiteral("Error de base de datos: %1").arg(q.lastError().text()));
}

} // namespace

ServerDatabase::ServerDatabase(const ServerSettings& settings)
    : m_settings(settings),
      m_prefix(QStringLiteral("zbsrv%1_").arg(s_instances.fetchAndAddRelaxed(1)))
{
    // SQLite creates a missing file when it opens it, so without this check a wrong folder would
    // yield an empty database instead of an error.
    if (isSQLite() && !QFileInfo::exists(m_settings.databaseFile()))
        throw EServerError(QStringLiteral(
            "La carpeta %1 no tiene base de datos; créela con \"zumbek-appserver init\"")
                               .arg(m_settings.dataDir));
}

ServerDatabase::~ServerDatabase()
{
    QMutexLocker lock(&m_mutex);
    // The drivers close as they go; the worker threads that used them have ended.
    for (const QString& name : std::as_const(m_names))
        QSqlDatabase::removeDatabase(name);
}

QString ServerDatabase::driverName() const
{
    return isSQLite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QSqlDatabase ServerDatabase::writer()
{
    return connection(false);
}

QSqlDatabase ServerDatabase::reader()
{
    return connection(true);
}

// The name is registered before the open, so the caller has to remove it also when the open
// raises. It must not be in use, because addDatabase replaces a connection of the same name.
QSqlDatabase ServerDatabase::OpenDirect(const ServerSettings& s, const QString& name,
                                        bool createIfMissing)
{
    if (s.engine == ServerSettings::Engine::SQLite) {
        if (!createIfMissing && !QFileInfo::exists(s.databaseFile()))
            throw EServerError(QStringLiteral(
                "La carpeta %1 no tiene base de datos; créela con \"zumbek-appserver init\"")
                                   .arg(s.dataDir));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(s.databaseFile());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            throw EServerError(QStringLiteral("No se pudo abrir la base de datos: %1")
                                   .arg(db.lastError().text()));
        // WAL mode is stored in the database file, so connections opened later have it without
        // asking. With it, readers can go on while one connection writes.
        execOrThrow(db, QStringLiteral("PRAGMA journal_mode=WAL"));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    // The whole libpq string goes in as options, with host and database name in it, so no other
    // connection property is set.
    db.setConnectOptions(s.connection);
    if (!db.open())
        throw EServerError(QStringLiteral("No se pudo conectar con PostgreSQL: %1")
                               .arg(db.lastError().text()));
    return db;
}

QSqlDatabase ServerDatabase::connection(bool readOnly)
{
    // The fourth thread to ask for a number gets zbsrv1_3_ro and zbsrv1_3_rw from the second
    // instance.
    const QString name = m_prefix
        + QString::number(threadNumber())
        + (readOnly ? QStringLiteral("_ro") : QStringLiteral("_rw"));
    {
        // The lock protects the set alone. The name holds the thread's number, so no other thread
        // can be opening the same connection meanwhile.
        QMutexLocker lock(&m_mutex);
        if (m_names.contains(name)) {
            lock.unlock();
            // With false, database() does not open the connection by itself, so a failure to open
            // is seen and raised here.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                return db;
            if (db.open())
                return db;
            throw EServerError(QStringLiteral("No se pudo abrir la base de datos: %1")
                                   .arg(db.lastError().text()));
        }
        // Recorded before the open, so the destructor removes the connection even if opening it
        // fails.
        m_names.insert(name);
    }
    if (isSQLite()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_settings.databaseFile());
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            throw EServerError(QStringLiteral("No se pudo abrir la base de datos: %1")
                                   .arg(db.lastError().text()));
        if (readOnly)
            execOrThrow(db, QStringLiteral("PRAGMA query_only=1"));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setConnectOptions(m_settings.connection);
    if (!db.open())
        throw EServerError(QStringLiteral("No se pudo conectar con PostgreSQL: %1")
                               .arg(db.lastError().text()));
    if (readOnly)
        execOrThrow(db, QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    return db;
}

// SQLite's schema_version changes with the schema, so an equal number means the cached map still
// holds. Two threads may rebuild it at once; the last one to finish leaves its map in the cache.
QHash<QString, QString> ServerDatabase::dateColumns()
{
    if (!isSQLite())
        return {};
    QSqlDatabase db = reader();
    QSqlQuery q(db);
    // Read before the tables are scanned: if the schema changes during the scan, the cache keeps
    // the older number and the next call rebuilds the map.
    qint64 version = -1;
    if (q.exec(QStringLiteral("PRAGMA schema_version")) && q.next())
        version = q.value(0).toLongLong();
    {
        QMutexLocker lock(&m_mutex);
        if (version == m_schemaVersion)
            return m_dateColumns;
    }
    QHash<QString, QString> columns;
    // The application's known columns go in first; a date or time type declared in the database
    // then replaces the entry of the same name.
    for (const SchemaColumn& c : SchemaColumns())
        if (c.kind == ColumnKind::Date || c.kind == ColumnKind::DateTime)
            columns.insert(c.name.toUpper(), c.kind == ColumnKind::Date ? QStringLiteral("DATE") : QStringLiteral("TIMESTAMP"));
    QStringList tables;
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view')")))
        while (q.next())
            tables << q.value(0).toString();
    for (const QString& t : std::as_const(tables)) {
        QString quoted = t;
        // A quote inside a quoted identifier is written twice: a"b becomes a""b.
        quoted.replace(u'"', QStringLiteral("\"\""));
        if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted)))
            continue;
        while (q.next()) {
            const QString type = q.value(2).toString().toUpper();
            // A partial match, so DATETIME and TIMESTAMP count too. The key is the column name
            // alone: when two tables share one, the last table scanned decides its type.
            if (type.contains(u"DATE") || type.contains(u"TIME"))
                columns.insert(q.value(1).toString().toUpper(), type);
        }
    }
    QMutexLocker lock(&m_mutex);
    m_dateColumns = columns;
    m_schemaVersion = version;
    return columns;
}

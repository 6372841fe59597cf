#pragma once

#include "platform/data/FieldType.h"
#include "suite/server/ServerSettings.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// The server's database: one read-write and one read-only Qt SQL connection per thread,
// named after this instance and the thread (Qt SQL connections belong to their thread).
class ServerDatabase
{
public:
    explicit ServerDatabase(const ServerSettings& settings);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    ServerSettings::Engine engine() const { return m_settings.engine; }
    bool isSQLite() const { return m_settings.engine == ServerSettings::Engine::SQLite; }
    QString driverName() const;  // the Qt driver: "QSQLITE" or "QPSQL"

    QSqlDatabase writer();       // this thread's connection for statements that write
    QSqlDatabase reader();       // this thread's read-only connection

    // SQLite: the declared type (upper case) of columns declared as dates or times, by
    // column name in upper case; refreshed when the schema changes. Empty on PostgreSQL.
    QHash<QString, QString> dateColumns();

    // Opens a connection for a one-off job (schema, users) in the calling thread; the caller
    // removes it with QSqlDatabase::removeDatabase after use.
    static QSqlDatabase OpenDirect(const ServerSettings& settings, const QString& connectionName,
                                   bool createIfMissing);

private:
    QSqlDatabase connection(bool readOnly);

    ServerSettings m_settings;
    QString m_prefix;
    QMutex m_mutex;
    QSet<QString> m_names;
    QHash<QString, QString> m_dateColumns;
    qint64 m_schemaVersion = -1;
};

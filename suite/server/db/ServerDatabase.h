#pragma once

#include "platform/data/FieldType.h"
#include "suite/server/store/ServerSettings.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>

namespace SqliteGuard { struct State; }
namespace PgClient { struct Failure; enum class Kind; }
typedef struct pg_conn PGconn;

// The server's database: per thread one Qt SQL connection of each channel, named after this
// instance and the thread (Qt SQL connections belong to their thread).
//
// Channels: the server's own statements; client reads (providers); client writes
// (EjecutarSQL). Client channels can only do what the engine lets them: on SQLite a read-only
// file or an authorizer, on PostgreSQL login roles with their grants. Users and their
// password hashes live in a store that no client channel reaches.
class ServerDatabase
{
public:
    enum class Channel { Server, Reader, Writer };

    explicit ServerDatabase(const ServerSettings& settings);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    ServerSettings::Engine engine() const { return m_settings.engine; }
    bool isSQLite() const { return m_settings.engine == ServerSettings::Engine::SQLite; }
    QString driverName() const;  // the Qt driver: "QSQLITE" or "QPSQL"

    QSqlDatabase server();       // this thread's connection for the server's own statements
    QSqlDatabase reader();       // this thread's connection for client reads
    QSqlDatabase writer();       // this thread's connection for client writes
    QSqlDatabase users();        // this thread's connection to the users' store

    // SQLite: the guard of this thread's reader or writer; nullptr on PostgreSQL.
    SqliteGuard::State* guard(Channel channel);
    // Leaves a client channel as a fresh connection would be: no open transaction, no
    // session settings, temporary objects or prepared statements left by the last request.
    void Reset(Channel channel);

    // A statement kept prepared on this thread's connection of the channel, found by its text.
    // When preparing fails the answer carries the error and is not kept. The caller runs it,
    // reads it and finishes it (q.finish()) before the request ends, and calls Forget when
    // running it failed. Connections that are closed or reset in a way that drops prepared
    // statements start over.
    // On SQLite client channels the library's compiler first reads the text (inside the
    // caller's ClientScope): more than one statement raises EServerError; writes tells whether
    // it may write. Only short texts are kept.
    QSqlQuery& Prepared(Channel channel, const QString& sql, bool& prepared, bool* writes = nullptr);
    void Forget(Channel channel, const QString& sql);

    // PostgreSQL: this thread's libpq connection of a client channel.
    PGconn* pgHandle(Channel channel);
    // PostgreSQL: the name under which the client's text (placeholders $1...) is kept prepared on
    // this thread's connection of the channel, prepared first when it is not; empty with the
    // server's refusal in failure. Long texts are prepared for this request only.
    QString PgKept(Channel channel, const QString& sql, PgClient::Kind kind, PgClient::Failure& failure);
    void PgForget(Channel channel, const QString& sql);
    // Closes this thread's connection of the channel (it is opened again on next use): for a
    // connection that was lost or is out of step.
    void Lost(Channel channel);

    // SQLite: opens a read transaction on this thread's reader, so that the request's
    // statement sees the schema answered here (its version), and drops the reader's prepared
    // statements when they were compiled for another one. -1 on PostgreSQL.
    qint64 BeginRead();

    // SQLite: the declared type (upper case) of columns declared as dates or times, by
    // column name in upper case, for the schema of that version; recomputed only when the
    // version moves. Empty on PostgreSQL.
    QHash<QString, QString> dateColumns(qint64 schemaVersion);

    // Opens a connection for a one-off job (schema) in the calling thread; the caller
    // removes it with QSqlDatabase::removeDatabase after use.
    static QSqlDatabase OpenDirect(const ServerSettings& settings, const QString& connectionName,
                                   bool createIfMissing);
    // The same for the users' store (SQLite: its own file, created when missing, readable
    // by the owner only; PostgreSQL: the owner's connection).
    static QSqlDatabase OpenUsers(const ServerSettings& settings, const QString& connectionName);

private:
    QSqlDatabase connection(Channel channel);
    QSqlDatabase open(Channel channel, const QString& name);
    QString nameOf(Channel channel, bool users) const;
    void dropStatements(const QString& name);

    struct Statements;
    // The kept statements of a connection, made empty on first use.
    std::shared_ptr<Statements> statementsOf(const QString& name);
    // The kept statements of a connection, or null when it has none.
    std::shared_ptr<Statements> keptStatementsOf(const QString& name);

    ServerSettings m_settings;
    QString m_prefix;
    QMutex m_mutex;
    QSet<QString> m_names;
    QHash<QString, std::shared_ptr<SqliteGuard::State>> m_guards;
    QHash<QString, std::shared_ptr<Statements>> m_statements;  // by connection name
    QHash<QString, QString> m_dateColumns;
    qint64 m_schemaVersion = -1;
};

// Restricts a file to its owner (mode 0600); quietly does nothing when it does not exist.
void RestrictToOwner(const QString& path);

/*
 * Runs a client's SQL statement on SQLite or PostgreSQL under the server's limits of time and row
 * size. Read uses the reader channel and answers a packet of rows, also limited in size; Execute
 * uses the writer channel and commits what the statement changed. Each path puts a ChannelReset on
 * its channel, runs a prepared statement that the database object keeps for reuse, and notes what
 * went wrong in flags or in a PgClient::Failure. That is then turned into one EServerError, with
 * the specific causes tested before the general one.
 */
#include "suite/server/db/ClientStatements.h"

#include "platform/values/Exception.h"
#include "suite/server/db/PgClient.h"
#include "suite/server/db/SqlValues.h"
#include "suite/server/db/SqliteGuard.h"

#include <QSqlError>

#include <optional>

namespace {

using Channel = ServerDatabase::Channel;

// Code 8 is SQLITE_READONLY. An extended code such as 1032 is not equal to it, so the message is
// tested as well.
bool isReadOnlyViolation(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return e.nativeErrorCode() == u"8" || e.databaseText().contains(u"readonly", Qt::CaseInsensitive);
}

bool isTimeout(const QSqlQuery& q)
{
    return q.lastError().databaseText().contains(u"interrupted", Qt::CaseInsensitive);
}

// SQLite: a value or row past the connection's length limit.
bool isTooBig(const QSqlQuery& q)
{
    return q.lastError().nativeErrorCode() == u"18";
}

// SQLite: the heap limit of the client connections was reached.
bool isOutOfMemory(const QSqlQuery& q)
{
    return q.lastError().nativeErrorCode() == u"7";
}

// Code 23 is SQLITE_AUTH, which SQLite gives when an authorizer refuses part of a statement as it
// is compiled.
bool isPermissionDenied(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    return e.nativeErrorCode() == u"23" || e.databaseText().contains(u"not authorized", Qt::CaseInsensitive);
}

// This helper and the ones that follow it always raise, so their callers need no return after
// them.
[[noreturn]] void timedOut(int seconds)
{
    throw EServerError(QStringLiteral(
        "Error: la sentencia excedió el tiempo máximo de %1 segundos del servidor; acótela con condiciones").arg(seconds));
}

[[noreturn]] void readOnly(const QString& providerName)
{
    throw EServerError(QStringLiteral("Error: el proveedor \"%1\" sólo admite consultas de lectura").arg(providerName));
}

[[noreturn]] void failed(const QString& why)
{
    throw EServerError(QStringLiteral("Error en la sentencia SQL: %1").arg(why));
}

[[noreturn]] void outsideTheApplication(const QString& why)
{
    throw EServerError(QStringLiteral(
        "Error: EjecutarSQL sólo puede consultar y modificar las tablas de la aplicación (%1)").arg(why));
}

[[noreturn]] void databaseError(const QString& why)
{
    throw EServerError(QStringLiteral("Error de base de datos: %1").arg(why));
}

// Returns a client channel to a fresh state when the request leaves it, however it leaves.
class ChannelReset
{
public:
    ChannelReset(ServerDatabase& db, Channel channel) : m_db(db), m_channel(channel) {}
    ~ChannelReset()
    {
        if (m_reconnect)
            m_db.Lost(m_channel);
        else
            m_db.Reset(m_channel);
    }
    ChannelReset(const ChannelReset&) = delete;
    ChannelReset& operator=(const ChannelReset&) = delete;

    // PostgreSQL: after a row over 1 MiB, or half the row cap, the connection is opened anew,
    // for libpq keeps its input buffer as large as the largest message it read.
    void noteRow(int64_t bytes, int64_t maxRowBytes)
    {
        // With a row cap of 1 MiB the connection is renewed after a row over 512 KiB, and with a
        // cap of 16 MiB after one over 1 MiB. One such row is enough: the flag is not cleared
        // again.
        if (bytes > qMin<int64_t>(1024 * 1024, maxRowBytes / 2))
            m_reconnect = true;
    }

private:
    ServerDatabase& m_db;
    Channel m_channel;
    bool m_reconnect = false;
};

// SQLite: the guard of the channel's connection, which every client statement runs under.
SqliteGuard::State& guardOf(ServerDatabase& db, Channel channel)
{
    // Without a guard the statement is not run at all: the request ends here with an error.
    SqliteGuard::State* guard = db.guard(channel);
    if (!guard)
        databaseError(channel == Channel::Reader ? QStringLiteral("la conexión de lectura no está protegida")
                                                 : QStringLiteral("la conexión de escritura no está protegida"));
    return *guard;
}

// PostgreSQL: a text that its grammar reads as one statement, though not of the channel's
// kind, was refused for its kind. Asked outside the failed transaction; parsing runs nothing.
bool refusedForItsKind(PGconn* conn, const QString& sql, const PgClient::Failure& f)
{
    // Feature not supported, insufficient privilege and read-only transaction: these codes already
    // tell that the kind of statement was the problem.
    if (f.state == u"0A000" || f.state == u"42501" || f.state == u"25006")
        return true;
    // A syntax error (42601) may be a real mistake or a statement of another kind, so the client's
    // own text is parsed to tell them apart. On a lost connection there is nobody to ask.
    if (f.state != u"42601" || f.lost)
        return false;
    PgClient::Failure ignored;
    // PostgreSQL refuses further commands in a failed transaction, so this has to come before
    // Parses. Its outcome goes to a separate Failure, and the caller still has the first error for
    // its message.
    PgClient::Exec(conn, QStringLiteral("ROLLBACK"), ignored);
    return PgClient::Parses(conn, sql);
}

} // namespace

// Prefers the database's own message; Qt's text serves only when that one is blank.
QString ErrorText(const QSqlQuery& q)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

// The limits carry a pointer to m_resultsInFlight, so they must not outlive this object. With
// maxMemory at 1 GiB, the results in flight may take 256 MiB.
SqlValues::ResultLimits ClientStatements::limits()
{
    // Results in flight may take a quarter of the server's memory; the rest is for requests,
    // replies, texts and the engine.
    return {m_settings.maxRows, m_settings.maxResultSize, m_settings.maxRowSize(), &m_resultsInFlight,
            m_settings.maxMemory / 4};
}

TDataPacket ClientStatements::Read(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName,
                                   SqlValues::ResultShare* keep)
{
    return m_db.isSQLite() ? readSqlite(st, values, providerName, keep) : readPg(st, values, providerName, keep);
}

void ClientStatements::Execute(const SqlStatement& st, const QList<QVariant>& values)
{
    if (m_db.isSQLite())
        executeSqlite(st, values);
    else
        executePg(st, values);
}

// A statement passes three gates before its rows are read: it compiles, it is not marked as
// writing, and it returns columns when run. What fails is noted inside the guard's scope and
// raised after the scope has closed.
TDataPacket ClientStatements::readSqlite(const SqlStatement& st, const QList<QVariant>& values,
                                         const QString& providerName, SqlValues::ResultShare* keep)
{
    const SqlValues::ResultLimits limits = this->limits();
    const int timeout = m_settings.statementTimeout;
    m_db.reader();
    // Declared outside the block below, so it is destroyed after the guard's scope and resets the
    // channel once the statement is finished.
    ChannelReset reset(m_db, Channel::Reader);
    SqliteGuard::State& guard = guardOf(m_db, Channel::Reader);
    const QHash<QString, QString> dates = m_db.dateColumns(m_db.BeginRead());
    TDataPacket packet;
    QString failure;
    bool violation = false;
    bool interrupted = false;
    bool tooBig = false;
    bool noMemory = false;
    {
        // Compiled once per connection and text; the guard checks it as it is compiled.
        SqliteGuard::ClientScope scope(guard, timeout);
        bool prepared = false;
        bool writes = false;
        QSqlQuery& q = m_db.Prepared(Channel::Reader, st.sql, prepared, &writes);
        // Has to be called before q.finish(), which clears the query's last error.
        auto noteFailure = [&] {
            failure = ErrorText(q);
            violation = isReadOnlyViolation(q) || isPermissionDenied(q) || scope.refused();
            interrupted = isTimeout(q) || scope.interrupted();
            tooBig = isTooBig(q);
            noMemory = isOutOfMemory(q);
        };
        if (!prepared) {
            noteFailure();
        } else if (writes) {
            // Refused before it runs, whatever the connection itself would have allowed.
            violation = true;
        } else {
            for (int k = 0; k < values.size(); ++k)
                q.bindValue(k, values[k]);
            if (!q.exec()) {
                noteFailure();
            } else if (!q.isSelect()) {
                violation = true;
            } else {
                try {
                    packet = SqlValues::ReadPacket(q, true, dates, limits, keep);
                } catch (const EServerError&) {
                    // The query is kept for later requests and outlives this call, so its cursor
                    // is released before the exception leaves.
                    q.finish();
                    throw;
                }
                // An error while stepping through the rows looks like their end. Only the last
                // error tells a complete packet from one cut short by the time, length or memory
                // limit.
                if (q.lastError().isValid())
                    noteFailure();
            }
        }
        q.finish();
        // A statement that failed or was refused is not kept, so the next request with the same
        // text compiles it again.
        if (prepared && (!failure.isEmpty() || violation))
            m_db.Forget(Channel::Reader, st.sql);
    }
    // A timeout, a refusal and a reached limit can also leave a text in failure, so these are
    // tested first and the general message comes last.
    if (interrupted)
        timedOut(timeout);
    if (violation)
        readOnly(providerName);
    // The reader's length limit is the row cap.
    if (tooBig)
        SqlValues::RowTooLarge(limits.maxRowBytes);
    // Others' statements hold the memory that SQLite may use now.
    if (noMemory)
        SqlValues::NoRoomForResult();
    if (!failure.isEmpty())
        failed(failure);
    return packet;
}

// Follows the same course as readSqlite, with SQLSTATE codes in f in place of the flags. There is
// no COMMIT, since a read-only transaction has no changes to keep.
TDataPacket ClientStatements::readPg(const SqlStatement& st, const QList<QVariant>& values, const QString& providerName,
                                     SqlValues::ResultShare* keep)
{
    const SqlValues::ResultLimits limits = this->limits();
    const int timeout = m_settings.statementTimeout;
    PGconn* conn = m_db.pgHandle(Channel::Reader);
    ChannelReset reset(m_db, Channel::Reader);
    const QString sql = st.numbered();
    PgClient::Failure f;
    auto begin = [&] {
        if (!PgClient::Exec(conn, QStringLiteral("BEGIN READ ONLY"), f)) {
            m_db.Lost(Channel::Reader);
            databaseError(f.text);
        }
    };
    begin();
    TDataPacket packet;
    bool interrupted = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Clears what the first attempt left, including the outcome of its ROLLBACK, so that it is
        // not taken for a failure of the second.
        f = {};
        const QString name = m_db.PgKept(Channel::Reader, sql, PgClient::Kind::Query, f);
        // An empty name means that the statement could not be prepared, with the reason in f.
        // Unless it was refused for its kind, the checks after the loop report it.
        if (name.isEmpty()) {
            if (refusedForItsKind(conn, sql, f))
                readOnly(providerName);
            break;
        }
        {
            // Lives in its own block so that it is gone before the connection is used for a
            // ROLLBACK. Its failure and timeout are copied out first.
            PgClient::Rows rows(conn, name, values, timeout, limits.maxRowBytes);
            try {
                packet = SqlValues::ReadRows(rows, false, {}, limits, keep);
            } catch (const EServerError&) {
                // Noted on this way out too, because the row that broke a limit may be the very
                // one that made libpq's buffer grow.
                reset.noteRow(rows.largestRow(), limits.maxRowBytes);
                throw;
            }
            reset.noteRow(rows.largestRow(), limits.maxRowBytes);
            f = rows.failure();
            interrupted = rows.timedOut();
        }
        // A kept statement whose tables changed their columns is compiled again (PostgreSQL
        // finds the columns of its guard's alias gone, or its result changed).
        if ((f.state == u"0A000" || f.state == u"42P10") && !f.lost && attempt == 0) {
            // Forgotten first, or the second attempt would be given the same outdated statement.
            // The ROLLBACK is needed because the error has ended the use of this transaction, and
            // begin opens a new one.
            m_db.PgForget(Channel::Reader, sql);
            PgClient::Exec(conn, QStringLiteral("ROLLBACK"), f);
            begin();
            continue;
        }
        break;
    }
    if (f.lost)
        m_db.Lost(Channel::Reader);
    // 57014 is PostgreSQL's query_canceled, so a cancelled statement is reported as a timeout even
    // if rows did not note one itself.
    if (interrupted || f.state == u"57014")
        timedOut(timeout);
    // These codes can also appear while the query runs, for example when a SELECT calls a function
    // that tries to write.
    if (f.state == u"25006" || f.state == u"42501")
        readOnly(providerName);
    if (PgClient::RowTooLarge(f))
        SqlValues::RowTooLarge(limits.maxRowBytes);
    if (f.failed())
        failed(f.text);
    return packet;
}

// Compiles first and takes the write lock afterwards, so a text that does not compile, or that
// only reads, does not hold up other writers. Compiling and running each have their own scope, and
// with it their own timeout.
void ClientStatements::executeSqlite(const SqlStatement& st, const QList<QVariant>& values)
{
    const int timeout = m_settings.statementTimeout;
    QSqlDatabase db = m_db.writer();
    ChannelReset reset(m_db, Channel::Writer);
    SqliteGuard::State& guard = guardOf(m_db, Channel::Writer);
    bool prepared = false;
    bool writes = true;
    bool refused = false;
    bool interrupted = false;
    QString why;
    QSqlQuery* q = nullptr;
    auto noteFailure = [&](const SqliteGuard::ClientScope& scope) {
        why = ErrorText(*q);
        refused = scope.refused() || isPermissionDenied(*q);
        interrupted = scope.interrupted() || isTimeout(*q);
    };
    {
        SqliteGuard::ClientScope scope(guard, timeout);
        // Points to the query that m_db keeps, so it is still valid in the second scope.
        q = &m_db.Prepared(Channel::Writer, st.sql, prepared, &writes);
        if (!prepared)
            noteFailure(scope);
    }
    // Only a statement that may write waits for the write lock, before its time starts.
    if (prepared && writes) {
        QSqlQuery begin(db);
        // IMMEDIATE takes the write lock here. A plain BEGIN would ask for it at the first write,
        // and the wait would then count against the statement's time.
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            databaseError(ErrorText(begin));
    }
    bool ok = prepared;
    if (prepared) {
        SqliteGuard::ClientScope scope(guard, timeout);
        for (int k = 0; k < values.size(); ++k)
            q->bindValue(k, values[k]);
        ok = q->exec();
        if (!ok)
            noteFailure(scope);
        // The driver reads the first row a statement returns, and no more; it has the row cap.
        int64_t rowBytes = 0;
        if (ok && q->isSelect() && q->next())
            for (int c = 0, n = q->record().count(); c < n; ++c)
                rowBytes += SqlValues::RowBytes(q->value(c));
        // Ends the statement before the COMMIT, which SQLite refuses while a writing statement is
        // still in progress.
        q->finish();
        // Raised before the COMMIT is reached, so an INSERT ... RETURNING whose row is over the
        // cap is not committed.
        if (rowBytes > m_settings.maxRowSize())
            SqlValues::RowTooLarge(m_settings.maxRowSize());
    }
    if (!ok) {
        if (prepared)
            m_db.Forget(Channel::Writer, st.sql);
        if (interrupted)
            timedOut(timeout);
        if (refused)
            outsideTheApplication(why);
        failed(why);
    }
    // A transaction was opened only for a statement that may write; SQLite answers a COMMIT
    // without one with an error.
    if (writes) {
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT")))
            databaseError(ErrorText(commit));
    }
}

// Runs the statement between BEGIN and COMMIT, and each error raised on the way leaves before the
// COMMIT.
void ClientStatements::executePg(const SqlStatement& st, const QList<QVariant>& values)
{
    const int timeout = m_settings.statementTimeout;
    PGconn* conn = m_db.pgHandle(Channel::Writer);
    ChannelReset reset(m_db, Channel::Writer);
    const QString sql = st.numbered();
    PgClient::Failure f;
    if (!PgClient::Exec(conn, QStringLiteral("BEGIN"), f)) {
        m_db.Lost(Channel::Writer);
        databaseError(f.text);
    }
    const QString name = m_db.PgKept(Channel::Writer, sql, PgClient::Kind::Change, f);
    // Both ways out of this branch raise, so from here on there is a prepared statement to run.
    if (name.isEmpty()) {
        if (refusedForItsKind(conn, sql, f))
            outsideTheApplication(f.text);
        failed(f.text);
    }
    bool interrupted = false;
    const int64_t maxRowBytes = m_settings.maxRowSize();
    {
        // A change that returns rows answers their number (its rows measured by PostgreSQL).
        PgClient::Rows rows(conn, name, values, timeout, maxRowBytes);
        // Steps over the rows without building a packet. The loop has to reach its end before
        // failure and timeout are read, for an error may come after the first rows.
        while (rows.skip()) {
        }
        f = rows.failure();
        interrupted = rows.timedOut();
    }
    if (f.failed()) {
        // Dropped after any failure, so a statement outdated by a change of its tables is compiled
        // anew at the next request. Unlike readPg, this does not try a second time.
        m_db.PgForget(Channel::Writer, sql);
        if (f.lost)
            m_db.Lost(Channel::Writer);
        if (interrupted || f.state == u"57014")
            timedOut(timeout);
        if (f.state == u"42501")
            outsideTheApplication(f.text);
        if (PgClient::RowTooLarge(f))
            SqlValues::RowTooLarge(maxRowBytes);
        failed(f.text);
    }
    // The COMMIT can fail by itself, for example when a deferred constraint is checked at this
    // point, so the change counts as done only once it succeeds.
    if (!PgClient::Exec(conn, QStringLiteral("COMMIT"), f))
        databaseError(f.text);
}

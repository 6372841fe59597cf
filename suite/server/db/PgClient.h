#pragma once

#include "suite/server/db/SqlValues.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <chrono>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// Client statements on a PostgreSQL connection, through libpq's extended query protocol: one
// statement per Parse, kept under names of the server's own, its rows read one at a time.
namespace PgClient {

// What a channel lets a client's text be.
enum class Kind {
    Query,   // a query only (providers)
    Change,  // a query, INSERT, UPDATE or DELETE (EjecutarSQL)
};

struct Failure
{
    QString text;   // the server's message; empty when nothing failed
    QString state;  // its SQLSTATE
    bool lost = false;  // the connection is gone or out of step; close it

    bool failed() const { return !text.isEmpty(); }
};

// The libpq connection under a QPSQL connection; nullptr when there is none.
PGconn* HandleOf(QSqlDatabase& db);

// Keeps the client's text prepared as name, when PostgreSQL's own grammar and analysis read it
// as one statement of the kind; otherwise false with the server's refusal. The statement kept
// refuses in PostgreSQL a row whose values take more than maxRowBytes on the wire, before the
// row is sent (RowTooLarge); on Kind::Change it answers only the number of rows it returns.
bool Keep(PGconn* conn, const QString& name, const QString& sql, Kind kind, int64_t maxRowBytes, Failure& failure);

// The SQL that makes the schema and function (owned by the connection's role) that kept
// statements call to refuse a row; run by the owner, who grants the client roles their use.
QString GuardSetup();
constexpr const char* kGuardSchema = "zumbek_guard";
constexpr const char* kGuardFunction = "zumbek_guard.zb_row_too_large(bigint)";

// True when a kept statement refused a row for its size.
bool RowTooLarge(const Failure& failure);

// True when PostgreSQL's grammar reads the text as one statement of any kind (parsed, not run).
bool Parses(PGconn* conn, const QString& sql);

// Runs one of the server's own statements (several may be separated by ';').
bool Exec(PGconn* conn, const QString& sql, Failure& failure);

// True while the session is inside a transaction block (also a failed one).
bool InTransaction(PGconn* conn);

// Connection options that keep values in the forms read here, whatever RESET ALL does.
QString SessionOptions();

// The rows of one run of a kept statement, read as they arrive. A run left before its end is
// cancelled and what is left of it drained, so the connection serves the next statement.
class Rows : public SqlValues::RowSource
{
public:
    // timeoutSeconds: past it (plus a grace for the server's own limit) the run is cancelled. A
    // row whose values take more than maxRowBytes (0: no cap) is refused before it is converted.
    Rows(PGconn* conn, const QString& name, const QList<QVariant>& values, int timeoutSeconds,
         int64_t maxRowBytes = 0);
    ~Rows() override;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    bool next(QList<QVariant>& row) override;
    // Steps over the next row without converting its values; the row cap still applies.
    bool skip();
    QSqlRecord record() const override { return m_record; }

    const Failure& failure() const { return m_failure; }
    bool timedOut() const { return m_cancelled; }
    // The bytes of the largest row read so far.
    int64_t largestRow() const { return m_largestRow; }

private:
    bool step(QList<QVariant>* row);  // row: nullptr to skip it
    PGresult* nextResult();
    void describe(const PGresult* res);
    void finish();
    void cancel();

    PGconn* m_conn;
    QSqlRecord m_record;
    QList<int> m_types;
    Failure m_failure;
    std::chrono::steady_clock::time_point m_deadline;
    int64_t m_maxRowBytes = 0;
    int64_t m_largestRow = 0;
    bool m_done = false;
    bool m_described = false;
    bool m_cancelled = false;
};

} // namespace PgClient

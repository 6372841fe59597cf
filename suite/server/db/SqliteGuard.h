#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

// What a client's statement may do on a SQLite connection, enforced by the engine itself
// (an authorizer consulted while each statement is compiled) rather than by reading the text,
// and how long it may run (a progress handler interrupts it past its deadline).
namespace SqliteGuard {

enum class Mode {
    Read,         // SELECT and reading tables only
    Application,  // also INSERT, UPDATE and DELETE on the application's tables
};

struct State;

// Installs the guard on an open QSQLITE connection: defensive mode on, extension loading off,
// values no longer than maxValue bytes and statements no longer than maxSql bytes (0: the
// library's own limits). The answer keeps the guard's state; it must outlive the connection.
// Raises EServerError when the SQLite library cannot be reached.
std::shared_ptr<State> Install(QSqlDatabase& db, Mode mode, int64_t maxValue = 0, int64_t maxSql = 0);

// What the library's compiler makes of a client's text, inside a ClientScope.
enum class Verdict {
    Reads,     // one statement that only reads
    Writes,    // one statement that may write
    Several,   // more than one statement
    Failed,    // it does not compile (syntax, unknown table, refused by the authorizer)
};
// What a client's statement is, once Qt's driver compiled it with prepare (which answered
// prepared); the driver refuses a text that goes on after its first statement.
Verdict Classify(const QSqlQuery& q, bool prepared);

// Caps the heap of the SQLite library in this process (0: no cap); past half of it the library
// frees cached pages, past it statements fail with an out-of-memory error instead of growing.
void SetHeapLimit(int64_t bytes);

// While one lives, statements compiled on the connection are the client's: the mode's rules
// hold and they are interrupted after timeoutSeconds (0: never). Outside, the server's own
// statements run unrestricted.
class ClientScope
{
public:
    ClientScope(State& state, int timeoutSeconds);
    ~ClientScope();
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

    bool interrupted() const;  // the deadline stopped a statement
    bool refused() const;      // the authorizer refused an action

private:
    State& m_state;
};

// True while the connection is inside a transaction.
bool InTransaction(QSqlDatabase& db);

} // namespace SqliteGuard

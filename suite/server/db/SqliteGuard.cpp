/*
 * Puts a connection of Qt's SQLite driver under size limits and under rules that apply only while
 * a client's statement is handled. Install resolves the library's functions, tightens the
 * connection and registers two callbacks that share one State. A ClientScope arms that State:
 * authorize then judges each action while a statement is compiled, and progress stops a statement
 * past its deadline. The client's text has to be prepared inside the scope; Classify reads the
 * outcome, and the scope tells whether a refusal or the deadline was the cause.
 */
#include "suite/server/db/SqliteGuard.h"

#include "platform/values/Exception.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <QtGlobal>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>

#include <dlfcn.h>

// The few entry points of the SQLite library that Qt's driver is linked with; reached at run
// time so that the driver and the server share the one library instance.
struct sqlite3;
struct sqlite3_stmt;

namespace SqliteGuard {
namespace {

// Values of the library's C interface.
constexpr int kOk = 0;
constexpr int kDeny = 1;
constexpr int kMisuse = 21;  // the driver's code for a text of several statements
// These are SQLite's authorizer action codes, running on from 1 without gaps: Delete is 9, Insert
// 18, Read 20, Update 23, Recursive 33. Adding or moving a name in the middle shifts the later
// codes, and authorize would judge the wrong actions.
enum Action {
    CreateIndex = 1, CreateTable, CreateTempIndex, CreateTempTable, CreateTempTrigger, CreateTempView,
    CreateTrigger, CreateView, Delete, DropIndex, DropTable, DropTempIndex, DropTempTable,
    DropTempTrigger, DropTempView, DropTrigger, DropView, Insert, Pragma, Read, Select, Transaction,
    Update, Attach, Detach, AlterTable, Reindex, Analyze, CreateVtable, DropVtable, Function,
    Savepoint, Recursive,
};

constexpr int kLimitLength = 0;
constexpr int kLimitSqlLength = 1;
constexpr int kConfigDefensive = 1010;
constexpr int kConfigTrustedSchema = 1017;

using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
using Progress = int (*)(void*);

struct Api
{
    int (*setAuthorizer)(sqlite3*, Authorizer, void*) = nullptr;
    void (*progressHandler)(sqlite3*, int, Progress, void*) = nullptr;
    int (*getAutocommit)(sqlite3*) = nullptr;
    int (*enableLoadExtension)(sqlite3*, int) = nullptr;
    int (*readonly)(sqlite3_stmt*) = nullptr;
    int (*dbConfig)(sqlite3*, int, ...) = nullptr;
    int (*limit)(sqlite3*, int, int) = nullptr;
    long long (*hardHeapLimit)(long long) = nullptr;
    long long (*softHeapLimit)(long long) = nullptr;
    // Set once the functions the guard depends on were found. The extension and heap-limit
    // pointers may still be null, so each use tests them.
    bool ok = false;
};

// Resolved once per process, on first use, and the outcome is kept: a failed look-up is not tried
// again. The library handle stays open, which keeps the pointers valid.
const Api& api()
{
    static const Api a = [] {
        Api r;
        // RTLD_NOLOAD yields a handle only when the library is already in the process; a fresh
        // load is the second choice.
        void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen("libsqlite3.so.0", RTLD_NOW);
        if (!lib)
            return r;
        r.setAuthorizer = reinterpret_cast<decltype(r.setAuthorizer)>(dlsym(lib, "sqlite3_set_authorizer"));
        r.progressHandler = reinterpret_cast<decltype(r.progressHandler)>(dlsym(lib, "sqlite3_progress_handler"));
        r.getAutocommit = reinterpret_cast<decltype(r.getAutocommit)>(dlsym(lib, "sqlite3_get_autocommit"));
        r.enableLoadExtension =
            reinterpret_cast<decltype(r.enableLoadExtension)>(dlsym(lib, "sqlite3_enable_load_extension"));
        r.readonly = reinterpret_cast<decltype(r.readonly)>(dlsym(lib, "sqlite3_stmt_readonly"));
        r.dbConfig = reinterpret_cast<decltype(r.dbConfig)>(dlsym(lib, "sqlite3_db_config"));
        r.limit = reinterpret_cast<decltype(r.limit)>(dlsym(lib, "sqlite3_limit"));
        r.hardHeapLimit = reinterpret_cast<decltype(r.hardHeapLimit)>(dlsym(lib, "sqlite3_hard_heap_limit64"));
        r.softHeapLimit = reinterpret_cast<decltype(r.softHeapLimit)>(dlsym(lib, "sqlite3_soft_heap_limit64"));
        r.ok = r.setAuthorizer && r.progressHandler && r.getAutocommit && r.readonly
               && r.dbConfig && r.limit;
        return r;
    }();
    return a;
}

// Null when there is no driver or its handle is not SQLite's. The variant stores the pointer
// itself and constData gives the address of that storage, hence the extra dereference; the type
// name must match before the cast.
sqlite3* handleOf(QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

bool startsWithNoCase(const char* text, const char* prefix)
{
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// The callbacks hold its bare address, so it must not be freed while the connection can still run
// statements.
struct State
{
    Mode mode = Mode::Read;
    std::atomic<bool> client{false};
    std::atomic<bool> refused{false};
    std::atomic<bool> interrupted{false};
    std::chrono::steady_clock::time_point deadline{};
    // False for a scope without a timeout; progress then ignores the deadline.
    bool timed = false;
};

namespace {

// The server's own tables and the engine's catalogue are never the client's to write.
bool isProtectedTable(const char* table)
{
    // A missing name counts as protected, so a write without a known target is refused. The prefix
    // match ignores case: "ZB_USERS" falls under "zb_".
    return !table || startsWithNoCase(table, "sqlite_") || startsWithNoCase(table, "zb_");
}

// Tables no client reads: the server's own, and the raw pages that hold them.
bool isPrivateTable(const char* table)
{
    return table && (startsWithNoCase(table, "zb_") || strcasecmp(table, "sqlite_dbpage") == 0);
}

// Functions that reach files, load code, or hand out or take the library's pointers.
bool isRefusedFunction(const char* name)
{
    static const char* const refused[] = {"load_extension", "fts3_tokenizer", "readfile", "writefile", "edit",
                                          "fts5", "sqlite_dbpage"};
    for (const char* r : refused)
        if (name && strcasecmp(name, r) == 0)
            return true;
    return false;
}

// What a3 and a4 hold depends on the action: the table is in a3 for reads and writes, the
// function's name in a4 for Function. A denial makes the compilation fail, so the statement never
// starts. In Application mode an INSERT into main's "orders" passes, while one into "zb_users"
// does not.
int authorize(void* data, int action, const char* a3, const char* a4, const char* dbName, const char*)
{
    State& s = *static_cast<State*>(data);
    if (!s.client.load(std::memory_order_relaxed))
        return kOk;
    bool allowed = false;
    switch (action) {
    case Select:
    case Recursive:
        allowed = true;
        break;
    case Read:
        allowed = (!dbName || std::strcmp(dbName, "main") == 0) && !isPrivateTable(a3);
        break;
    case Function:
        allowed = !isRefusedFunction(a4);
        break;
    case Insert:
    case Update:
    case Delete:
        allowed = s.mode == Mode::Application && (!dbName || std::strcmp(dbName, "main") == 0)
                  && !isProtectedTable(a3);
        break;
    default:
        // Schema changes, PRAGMA, ATTACH, DETACH, transactions and savepoints.
        allowed = false;
        break;
    }
    (void)a4;
    // A refusal and a syntax error both surface as a failed prepare; this flag tells them apart.
    if (!allowed)
        s.refused.store(true, std::memory_order_relaxed);
    return allowed ? kOk : kDeny;
}

int progress(void* data)
{
    State& s = *static_cast<State*>(data);
    if (!s.client.load(std::memory_order_relaxed) || !s.timed)
        return 0;
    // A non-zero answer makes the library abort the running statement with an interrupt error.
    if (std::chrono::steady_clock::now() < s.deadline)
        return 0;
    s.interrupted.store(true, std::memory_order_relaxed);
    return 1;
}

} // namespace

std::shared_ptr<State> Install(QSqlDatabase& db, Mode mode, int64_t maxValue, int64_t maxSql)
{
    const Api& a = api();
    sqlite3* h = handleOf(db);
    if (!a.ok || !h)
        throw EServerError(QStringLiteral("No se pudo proteger la conexión SQLite: biblioteca no disponible"));
    auto state = std::make_shared<State>();
    state->mode = mode;
    if (a.enableLoadExtension)
        a.enableLoadExtension(h, 0);
    // No writes to the catalogue or shadow tables, no functions of the schema run for a client.
    a.dbConfig(h, kConfigDefensive, 1, nullptr);
    a.dbConfig(h, kConfigTrustedSchema, 0, nullptr);
    // The library takes its limits as int, so larger values are clamped: 3000000000 becomes
    // 2147483647.
    auto cap = [](int64_t bytes) { return int(qMin<int64_t>(bytes, std::numeric_limits<int>::max())); };
    if (maxValue > 0)
        a.limit(h, kLimitLength, cap(maxValue));
    if (maxSql > 0)
        a.limit(h, kLimitSqlLength, cap(maxSql));
    a.setAuthorizer(h, &authorize, state.get());
    // Called about every 4000 instructions of SQLite's virtual machine, so a deadline is noticed
    // at the next call, not at the instant it passes.
    a.progressHandler(h, 4000, &progress, state.get());
    return state;
}

ClientScope::ClientScope(State& state, int timeoutSeconds) : m_state(state)
{
    m_state.refused = false;
    m_state.interrupted = false;
    m_state.timed = timeoutSeconds > 0;
    m_state.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Armed last, once the flags of the previous scope are cleared and the new deadline is in
    // place.
    m_state.client = true;
}

ClientScope::~ClientScope()
{
    m_state.client = false;
}

bool ClientScope::interrupted() const
{
    return m_state.interrupted;
}

bool ClientScope::refused() const
{
    return m_state.refused;
}

Verdict Classify(const QSqlQuery& q, bool prepared)
{
    // Qt keeps the native code as text, so 21 is compared as "21".
    if (!prepared)
        return q.lastError().nativeErrorCode() == QString::number(kMisuse) ? Verdict::Several : Verdict::Failed;
    const QVariant v = q.result() ? q.result()->handle() : QVariant();
    // When the compiled statement cannot be reached, the answer is Writes, so an unknown statement
    // is never reported as only reading.
    if (!api().ok || !v.isValid() || std::strcmp(v.typeName(), "sqlite3_stmt*") != 0)
        return Verdict::Writes;
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(v.constData());
    return stmt && api().readonly(stmt) != 0 ? Verdict::Reads : Verdict::Writes;
}

// Both limits are process-wide, not per connection. With 64 MiB, cached pages are given up from 32
// MiB on and allocations fail at 64 MiB.
void SetHeapLimit(int64_t bytes)
{
    // Past half of it the library gives up cached pages first.
    if (api().softHeapLimit)
        api().softHeapLimit(bytes / 2);
    if (api().hardHeapLimit)
        api().hardHeapLimit(bytes);
}

bool InTransaction(QSqlDatabase& db)
{
    sqlite3* h = handleOf(db);
    // SQLite leaves autocommit mode when a transaction begins, so 0 means one is open. Without a
    // SQLite handle the answer is false.
    return h && api().getAutocommit && api().getAutocommit(h) == 0;
}

} // namespace SqliteGuard

/*
 * Restricts what SQL run for a client may do on a SQLite connection, and for how long, through two
 * callbacks that the engine itself calls. Install finds the library's functions through api(),
 * takes the raw handle out of Qt's driver and registers authorize and progress with a shared
 * State. Both callbacks let everything pass until a ClientScope raises State::client. From then on
 * authorize judges each action while a statement is compiled, and progress stops a running one
 * past its deadline. What they refuse or stop is left in State's flags, which the scope reads
 * back.
 */
#include "suite/server/SqliteGuard.h"

#include "platform/Exception.h"

#include <QSqlDriver>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include <dlfcn.h>

// The few entry points of the SQLite library that Qt's driver is linked with; reached at run
// time so that the driver and the server share the one library instance.
struct sqlite3;

namespace SqliteGuard {
namespace {

// Values of the library's C interface.
constexpr int kOk = 0;
constexpr int kDeny = 1;
// The enumerators count up from 1 to match the library's action codes, so Read comes out as 20 and
// Recursive as 33. Inserting or reordering a name would shift every later code and make authorize
// judge the wrong action.
enum Action {
    CreateIndex = 1, CreateTable, CreateTempIndex, CreateTempTable, CreateTempTrigger, CreateTempView,
    CreateTrigger, CreateView, Delete, DropIndex, DropTable, DropTempIndex, DropTempTable,
    DropTempTrigger, DropTempView, DropTrigger, DropView, Insert, Pragma, Read, Select, Transaction,
    Update, Attach, Detach, AlterTable, Reindex, Analyze, CreateVtable, DropVtable, Function,
    Savepoint, Recursive,
};

using Authorizer = int (*)(void*, int, const char*, const char*, const char*, const char*);
using Progress = int (*)(void*);

// The pointers stay null until api() resolves them. ok covers the three functions the guard
// depends on; enableLoadExtension may be null even when ok is true, so it is tested before use.
struct Api
{
    int (*setAuthorizer)(sqlite3*, Authorizer, void*) = nullptr;
    void (*progressHandler)(sqlite3*, int, Progress, void*) = nullptr;
    int (*getAutocommit)(sqlite3*) = nullptr;
    int (*enableLoadExtension)(sqlite3*, int) = nullptr;
    bool ok = false;
};

const Api& api()
{
    // Resolved once, on first use, and a failure is remembered as well. The library handle is not
    // closed, so the pointers stay valid for the life of the process.
    static const Api a = [] {
        Api r;
        // RTLD_NOLOAD only answers with a copy that is already in the process, which is the one
        // Qt's driver uses; the plain load is the fallback.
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
        r.ok = r.setAuthorizer && r.progressHandler && r.getAutocommit;
        return r;
    }();
    return a;
}

sqlite3* handleOf(QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // The variant's type name is compared before the cast, since another driver's handle would be
    // read as the wrong pointer type. Callers get null for any connection that is not SQLite's.
    if (!v.isValid() || std::strcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

bool startsWithNoCase(const char* text, const char* prefix)
{
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// Shared by a connection's callbacks, which hold it as a bare pointer, and by the ClientScope in
// force. deadline only has meaning while timed is true.
struct State
{
    Mode mode = Mode::Read;
    std::atomic<bool> client{false};
    std::atomic<bool> refused{false};
    std::atomic<bool> interrupted{false};
    std::chrono::steady_clock::time_point deadline{};
    bool timed = false;
};

namespace {

// The server's own tables and the engine's catalogue are never the client's to write.
bool isProtectedTable(const char* table)
{
    // A missing table name counts as protected, so a write whose target is unknown is denied.
    return !table || startsWithNoCase(table, "sqlite_") || startsWithNoCase(table, "zb_");
}

// Called by SQLite while it compiles a statement; kDeny makes the compilation fail. The meaning of
// a3 and a4 depends on the action: for a write a3 is the table, for Function a4 is the function's
// name.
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
        allowed = !dbName || std::strcmp(dbName, "main") == 0;
        break;
    case Function:
        allowed = !startsWithNoCase(a4, "load_extension");
        break;
    case Insert:
    case Update:
    case Delete:
        // A write needs all three conditions: in Application mode an UPDATE of a table in main
        // passes, while the same statement on sqlite_master, or in Read mode, is denied.
        allowed = s.mode == Mode::Application && (!dbName || std::strcmp(dbName, "main") == 0)
                  && !isProtectedTable(a3);
        break;
    default:
        // Schema changes, PRAGMA, ATTACH, DETACH, transactions and savepoints.
        allowed = false;
        break;
    }
    (void)a4;
    // Kept so that refused() can tell a denial from an ordinary SQL error.
    if (!allowed)
        s.refused.store(true, std::memory_order_relaxed);
    return allowed ? kOk : kDeny;
}

// A non-zero answer makes SQLite abort the running statement; zero lets it go on.
int progress(void* data)
{
    State& s = *static_cast<State*>(data);
    if (!s.client.load(std::memory_order_relaxed) || !s.timed)
        return 0;
    if (std::chrono::steady_clock::now() < s.deadline)
        return 0;
    s.interrupted.store(true, std::memory_order_relaxed);
    return 1;
}

} // namespace

std::shared_ptr<State> Install(QSqlDatabase& db, Mode mode)
{
    const Api& a = api();
    sqlite3* h = handleOf(db);
    if (!a.ok || !h)
        throw EServerError(QStringLiteral("No se pudo proteger la conexión SQLite: biblioteca no disponible"));
    auto state = std::make_shared<State>();
    state->mode = mode;
    if (a.enableLoadExtension)
        a.enableLoadExtension(h, 0);
    a.setAuthorizer(h, &authorize, state.get());
    // The handler runs about every 4000 virtual machine instructions, so a statement can pass its
    // deadline by up to that much work.
    a.progressHandler(h, 4000, &progress, state.get());
    return state;
}

// client is raised last, once the flags are cleared and the deadline is set. With a timeout of 0
// timed is false and the deadline is ignored.
ClientScope::ClientScope(State& state, int timeoutSeconds) : m_state(state)
{
    m_state.refused = false;
    m_state.interrupted = false;
    m_state.timed = timeoutSeconds > 0;
    m_state.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    m_state.client = true;
}

// Scopes on one State must not nest: the inner one's end would lift the rules for the rest of the
// outer one. A statement has to be both compiled and run inside the scope to be checked and timed.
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

// SQLite turns autocommit off between BEGIN and COMMIT or ROLLBACK, so 0 means a transaction is
// open. A connection without a SQLite handle answers false.
bool InTransaction(QSqlDatabase& db)
{
    sqlite3* h = handleOf(db);
    return h && api().getAutocommit && api().getAutocommit(h) == 0;
}

} // namespace SqliteGuard

// Application server: round trips of a small provider query in process (beside a bare SQLite
// point query) and over loopback HTTP, on SQLite and on PostgreSQL (beside PostgreSQL's own client
// round trip on TCP loopback, when ZB_PG_CONNINFO names a server), and rows per second of a 50,000-row packet; the
// reply text of that packet and of the small query's written straight (beside the JSON tree built
// and dumped); the small request and the large reply read in place (beside parsed into a tree
// and decoded from it); 50 clients at once (latency percentiles
// beside the one-client round trip), and a login while slow clients and heavy queries run
// (beside a login alone).
#include "BenchMain.h"
#include "BenchServer.h"

#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/AppServer.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/db/UserStore.h"
#include "suite/server/http/HttpServer.h"
#include "suite/server/wire/WireFormat.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Benchmarks the application server by the same calls made in process and over loopback HTTP, with
// bare database queries as anchors. One Fixture, built by the first benchmark that asks for it,
// holds the data folder, the AppServer and the HttpServer around it, and Fixture::connect hands
// out connections that are already logged in. The encode and decode benchmarks need no server:
// they build the same rows in memory and time only the wire format. The load benchmarks start
// their own threads and join them before returning, so no client is still running when main drops
// the fixture.
constexpr int kRows = 50000;

// The table NM_BENCH of kRows rows, served on loopback; on SQLite, or on the PostgreSQL database
// that ZB_PG_CONNINFO names (its table made anew).
struct Fixture : benchserver::LoopbackServer
{
    explicit Fixture(bool postgres = false)
    {
        ServerSettings s = settings();
        s.statementTimeout = 2;  // the heavy queries below stop there
        if (postgres) {
            s.engine = ServerSettings::Engine::PostgreSQL;
            s.connection = qEnvironmentVariable("ZB_PG_CONNINFO");
        }
        s.Save();
        {
            QSqlDatabase db = ServerDatabase::OpenDirect(s, QStringLiteral("bench_setup"), true);
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP TABLE IF EXISTS NM_BENCH"));
            q.exec(QStringLiteral("CREATE TABLE NM_BENCH (COD_EMPR INTEGER, COD_EMPL REAL, NRO_CONT TEXT,"
                                  " NOM_EMPL TEXT, FEC_ACUM DATE, VAL_ACUM REAL)"));
            db.transaction();
            q.prepare(QStringLiteral("INSERT INTO NM_BENCH VALUES (?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < kRows; ++i) {
                q.addBindValue(1 + i % 2);
                q.addBindValue(1000.0 + i);
                q.addBindValue(QStringLiteral("C-%1").arg(i));
                q.addBindValue(QStringLiteral("EMPLEADO %1").arg(i));
                if (postgres)
                    q.addBindValue(QDate(2023, 3, 15).addDays(i % 1000));
                else
                    q.addBindValue(45000.0 + i % 1000);
                q.addBindValue(1234.5 + i);
                q.exec();
            }
            db.commit();
            q.exec(QStringLiteral("CREATE INDEX NM_BENCH_CONT ON NM_BENCH (COD_EMPR, NRO_CONT)"));
            if (postgres)
                q.exec(QStringLiteral("ANALYZE NM_BENCH"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
        UserStore::AddUser(s, QStringLiteral("bench"), QStringLiteral("bench"));
        Start();
    }

    // The login is done before the connection is returned, so callers that connect ahead of their
    // loop leave its cost out of the timing. The server setting is a host and port for HTTP, but
    // the data folder's path in process. The caller owns the result and must release it before the
    // fixture goes.
    std::unique_ptr<TDCOMConnection> connect(bool overHttp)
    {
        auto c = std::make_unique<TDCOMConnection>();
        if (overHttp) {
            c->SetProtocol(QStringLiteral("http"));
            c->SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
        } else {
            c->SetProtocol(QStringLiteral("local"));
            c->SetServer(dir.path());
        }
        c->Login(QStringLiteral("bench"), QStringLiteral("bench"));
        return c;
    }
};

struct PgFixture : Fixture
{
    PgFixture() : Fixture(true) {}
};

std::unique_ptr<Fixture> g_fixture;
std::unique_ptr<PgFixture> g_pgFixture;

Fixture& fixture()
{
    return benchserver::MadeOnce(g_fixture);
}

bool hasPostgres()
{
    return !qEnvironmentVariable("ZB_PG_CONNINFO").isEmpty();
}

// CPU seconds of the process or of the calling thread.
double CpuSeconds(int who)
{
    // With RUSAGE_SELF the figures cover all threads of the process, with RUSAGE_THREAD just the
    // caller.
    rusage u{};
    ::getrusage(who, &u);
    // User and system time are added, and microseconds become a fraction: 1 s + 2 s and 300,000 +
    // 400,000 microseconds give 3.7.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void SmallQuery(benchmark::State& state, bool overHttp, bool postgres)
{
    if (postgres && !hasPostgres()) {
        state.SkipWithError("ZB_PG_CONNINFO is not set");
        return;
    }
    auto conn = postgres ? benchserver::MadeOnce(g_pgFixture).connect(overHttp) : fixture().connect(overHttp);
    const QString sql = QStringLiteral("SELECT NOM_EMPL, FEC_ACUM FROM NM_BENCH WHERE COD_EMPR = :COD_EMPR AND NRO_CONT = :NRO_CONT");
    const QList<TParamValue> params{{QStringLiteral("COD_EMPR"), TFieldType::ftInteger, Variant(1)},
                                    {QStringLiteral("NRO_CONT"), TFieldType::ftString, Variant(QStringLiteral("C-10"))}};
    const double processBefore = CpuSeconds(RUSAGE_SELF);
    const double threadBefore = CpuSeconds(RUSAGE_THREAD);
    for (auto _ : state) {
        const TDataPacket p = conn->GetRecords(QStringLiteral("DtsPTemporal"), sql, params);
        benchmark::DoNotOptimize(p.rows.size());
    }
    state.SetItemsProcessed(state.iterations());
    // Over HTTP the server's threads work for the caller: their share of the process's time.
    const double client = CpuSeconds(RUSAGE_THREAD) - threadBefore;
    const double all = CpuSeconds(RUSAGE_SELF) - processBefore;
    if (overHttp && state.iterations() > 0)
        state.counters["server_cpu_us_per_call"] = (all - client) * 1e6 / double(state.iterations());
}

// Anchor of the in-process query: the same point query straight on SQLite through Qt's driver,
// prepared once.
void SqlitePointQuery(benchmark::State& state)
{
    // Asking for the fixture first makes sure the database file and its table exist before this
    // separate connection opens them.
    Fixture& f = fixture();
    const QString name = QStringLiteral("bench_sqlite_anchor");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        ServerSettings settings;
        settings.dataDir = f.dir.path();
        db.setDatabaseName(settings.databaseFile());
        // Opened read-only, so the anchor cannot alter the file that the AppServer works on.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            state.SkipWithError("cannot open the database");
        } else {
            QSqlQuery q(db);
            // Forward-only results spare Qt from caching rows for moving backwards, which would
            // add cost to the anchor.
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT NOM_EMPL, FEC_ACUM FROM NM_BENCH WHERE COD_EMPR = ? AND NRO_CONT = ?"));
            for (auto _ : state) {
                q.addBindValue(1);
                q.addBindValue(QStringLiteral("C-10"));
                if (!q.exec() || !q.next()) {
                    // SkipWithError only marks the run as failed; the break is what leaves the
                    // loop.
                    state.SkipWithError("point query failed");
                    break;
                }
                benchmark::DoNotOptimize(q.value(0).toString());
                benchmark::DoNotOptimize(q.value(1));
                // Ends the active result, so that SQLite does not keep the read open while the
                // next pass binds its values.
                q.finish();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    state.SetItemsProcessed(state.iterations());
}

// Anchor of the loopback HTTP query: PostgreSQL's own client round trip on TCP loopback, one
// client reading one row by key from a 100,000-row table as pgbench's select-only run does.
void PostgresPointQuery(benchmark::State& state)
{
    const char* conninfo = std::getenv("ZB_PG_CONNINFO");
    // An unset variable and an empty one are treated alike: this benchmark is reported as skipped
    // and the others still run.
    if (!conninfo || !*conninfo) {
        state.SkipWithError("ZB_PG_CONNINFO is not set");
        return;
    }
    const QString name = QStringLiteral("bench_pg_anchor");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(QString::fromLocal8Bit(conninfo));
        if (!db.open()) {
            state.SkipWithError(db.lastError().text().toStdString().c_str());
        } else {
            QSqlQuery q(db);
            // A temporary table belongs to this session, so the server drops it when the
            // connection closes and repeated runs do not collide.
            q.exec(QStringLiteral("CREATE TEMP TABLE bench_accounts (aid INTEGER PRIMARY KEY, bid INTEGER,"
                                  " abalance INTEGER, filler CHAR(84))"));
            q.exec(QStringLiteral("INSERT INTO bench_accounts SELECT g, 1, 0, '' FROM generate_series(1, 100000) g"));
            // PostgreSQL's automatic analysis does not reach temporary tables, so the planner gets
            // its statistics from this explicit command.
            q.exec(QStringLiteral("ANALYZE bench_accounts"));
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT abalance FROM bench_accounts WHERE aid = ?"));
            // The fixed seed gives the same sequence of keys in each run. The range 1 to 100,000
            // matches the generated keys exactly, so each query should find a row and a miss
            // counts as a failure.
            std::mt19937 random(17);
            std::uniform_int_distribution<int> aid(1, 100000);
            for (auto _ : state) {
                q.addBindValue(aid(random));
                if (!q.exec() || !q.next()) {
                    state.SkipWithError("point query failed");
                    break;
                }
                benchmark::DoNotOptimize(q.value(0).toInt());
                q.finish();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    state.SetItemsProcessed(state.iterations());
}

void LargePacket(benchmark::State& state, bool overHttp)
{
    auto conn = fixture().connect(overHttp);
    for (auto _ : state) {
        const TDataPacket p = conn->GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM NM_BENCH"), {});
        // Without this check a truncated packet would pass for a faster one.
        if (p.rows.size() != kRows)
            state.SkipWithError("wrong row count");
    }
    // Items are rows, not calls: 10 passes count as 500,000, which makes the reported rate rows
    // per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The reply body of /v1/records as the server writes it: the small query's one row of two fields,
// or the 50,000 rows of six fields of the large packet.
TDataPacket encodedPacket(bool large)
{
    TDataPacket p;
    // Appends to p through the captured reference, so the order of the calls is the order of the
    // columns, and each row below must list its values in that order.
    const auto field = [&](const char* name, TFieldType type, int size) {
        p.fields.append(TPacketField{QString::fromLatin1(name), type, size, false});
    };
    if (!large) {
        field("NOM_EMPL", TFieldType::ftString, 14);
        field("FEC_ACUM", TFieldType::ftDateTime, 0);
        p.rows.append({Variant(QStringLiteral("EMPLEADO 10")), Variant::fromDate(45010.0)});
        return p;
    }
    field("COD_EMPR", TFieldType::ftInteger, 0);
    field("COD_EMPL", TFieldType::ftFloat, 0);
    // The text sizes fit the longest values of the last row, i = 49,999: C-49999 has 7 characters
    // and EMPLEADO 49999 has 14.
    field("NRO_CONT", TFieldType::ftString, 7);
    field("NOM_EMPL", TFieldType::ftString, 14);
    field("FEC_ACUM", TFieldType::ftDateTime, 0);
    field("VAL_ACUM", TFieldType::ftFloat, 0);
    p.rows.reserve(kRows);
    // The formulas repeat those of the fixture's inserts, so this packet carries the same values
    // as LargePacket's SELECT. A change to one should be made to the other, or the encode and
    // round-trip figures stop being comparable.
    for (int i = 0; i < kRows; ++i)
        p.rows.append({Variant(1 + i % 2), Variant(1000.0 + i), Variant(QStringLiteral("C-%1").arg(i)),
                       Variant(QStringLiteral("EMPLEADO %1").arg(i)), Variant::fromDate(45000.0 + i % 1000),
                       Variant(1234.5 + i)});
    return p;
}

void EncodeReply(benchmark::State& state, bool large, bool tree)
{
    // The packet is built once, outside the loop, so only turning it into text is timed. The
    // string lives inside the loop, so its allocation is part of each pass.
    const TDataPacket p = encodedPacket(large);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text;
        if (tree) {
            nlohmann::json out{{"packet", WireFormat::FromPacket(p)}};
            out["protocol"] = WireFormat::kVersion;
            out["ok"] = true;
            // The arguments ask for compact output with non-ASCII text left unescaped, and for
            // invalid UTF-8 to be replaced instead of raising an exception.
            text = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        } else {
            text = WireFormat::RecordsReply(p);
        }
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * p.rows.size());
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

// The server's reading of a small records request (session, provider, command, two parameters)
// and the client's reading of the large packet's reply: parsed into a tree and decoded from it,
// beside read in place.
void DecodeRequest(benchmark::State& state, bool tree)
{
    const QList<TParamValue> params{{QStringLiteral("COD_EMPR"), TFieldType::ftInteger, Variant(1)},
                                    {QStringLiteral("NRO_CONT"), TFieldType::ftString, Variant(QStringLiteral("C-10"))}};
    // The request is written once before the loop. Its session is just 64 letters, which is enough
    // here because the text is only read and never sent to a server.
    const std::string body = WireFormat::RecordsRequest(
        QString(64, QLatin1Char('a')), QStringLiteral("DtsPTemporal"),
        QStringLiteral("SELECT NOM_EMPL, FEC_ACUM FROM NM_BENCH WHERE COD_EMPR = :COD_EMPR AND NRO_CONT = :NRO_CONT"),
        params);
    for (auto _ : state) {
        // Both branches extract the same four values, parameters included, so the difference
        // between them is the way of reading and not the amount read.
        if (tree) {
            const nlohmann::json b = WireFormat::Parse(body);
            benchmark::DoNotOptimize(WireFormat::Text(b.at("session")).size());
            benchmark::DoNotOptimize(WireFormat::Text(b.at("provider")).size());
            benchmark::DoNotOptimize(WireFormat::Text(b.at("command")).size());
            benchmark::DoNotOptimize(WireFormat::ToParams(b.at("params")).size());
        } else {
            const WireFormat::Body b(body);
            benchmark::DoNotOptimize(b.Text("session").size());
            benchmark::DoNotOptimize(b.Text("provider").size());
            benchmark::DoNotOptimize(b.Text("command").size());
            benchmark::DoNotOptimize(b.Params("params").size());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

void DecodeReply(benchmark::State& state, bool tree)
{
    // The 50,000-row reply is encoded before timing starts. Both branches then go as far as a full
    // packet with its rows, so neither gains by leaving values undecoded.
    const std::string body = WireFormat::RecordsReply(encodedPacket(true));
    for (auto _ : state) {
        if (tree) {
            const nlohmann::json b = WireFormat::Parse(body);
            benchmark::DoNotOptimize(b.at("ok").get<bool>());
            benchmark::DoNotOptimize(WireFormat::ToPacket(b.at("packet")).rows.size());
        } else {
            const WireFormat::Body b(body);
            benchmark::DoNotOptimize(b.Bool("ok"));
            benchmark::DoNotOptimize(b.Packet("packet").rows.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is changed. Fractions are kept, so 250
// microseconds come back as 0.25.
double millisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes the vector by value because it sorts it; the caller's samples keep their order.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // The position is p times the count, rounded down: 4 samples at 0.50 give index 2, the third
    // smallest. The limit matters for p = 1, which would otherwise point one past the end.
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// 50 clients, each with its own connection, make 1,000 small provider calls at once.
void ManyClients(benchmark::State& state)
{
    constexpr int kClients = 50;
    constexpr int kCalls = 1000;
    Fixture& f = fixture();
    const QString sql = QStringLiteral("SELECT NOM_EMPL, FEC_ACUM FROM NM_BENCH WHERE COD_EMPR = :COD_EMPR AND NRO_CONT = :NRO_CONT");
    for (auto _ : state) {
        // Each thread appends only to its own inner vector and the outer one is never resized, so
        // the times need no lock. The error count is shared and therefore atomic.
        std::vector<std::vector<double>> times(kClients);
        std::atomic<int> errors{0};
        std::vector<std::thread> clients;
        // Every client logs in first (the password hashes are the login benchmarks' share); then
        // all call at once.
        std::latch loggedIn(kClients);
        for (int c = 0; c < kClients; ++c) {
            // The client number is copied because the loop changes it while threads are starting.
            // The rest is captured by reference, which holds because the threads are joined within
            // the same pass.
            clients.emplace_back([&, c] {
                try {
                    std::unique_ptr<TDCOMConnection> conn;
                    try {
                        conn = f.connect(true);
                    } catch (const Exception&) {
                        // A client that cannot log in must still be counted, or the others would
                        // wait at the latch forever. It does not wait itself; it rethrows to the
                        // outer handler.
                        loggedIn.count_down();
                        throw;
                    }
                    loggedIn.arrive_and_wait();
                    // Since c * 10 is always even, the company is always 1. Client 7 asks for C-70
                    // and client 49 for C-490, so each client reads its own row and expects
                    // exactly one.
                    const QList<TParamValue> params{
                        {QStringLiteral("COD_EMPR"), TFieldType::ftInteger, Variant(1 + (c * 10) % 2)},
                        {QStringLiteral("NRO_CONT"), TFieldType::ftString, Variant(QStringLiteral("C-%1").arg(c * 10))}};
                    times[size_t(c)].reserve(kCalls);
                    for (int k = 0; k < kCalls; ++k) {
                        const auto t0 = Clock::now();
                        try {
                            if (conn->GetRecords(QStringLiteral("DtsPTemporal"), sql, params).rows.size() != 1)
                                ++errors;
                        } catch (const Exception&) {
                            ++errors;
                        }
                        // Failed calls are timed as well, so slow errors show up in the
                        // percentiles.
                        times[size_t(c)].push_back(millisSince(t0));
                    }
                } catch (const Exception&) {
                    // A client that never logged in counts as 1,000 errors, one for each call it
                    // did not make, and adds no times.
                    errors += kCalls;
                }
            });
        }
        // The joins must come before the times are read, as the vectors are not protected while
        // the clients run.
        for (auto& t : clients)
            t.join();
        std::vector<double> all;
        for (const auto& t : times)
            all.insert(all.end(), t.begin(), t.end());
        state.counters["errors"] = errors.load();
        state.counters["p50_ms"] = percentile(all, 0.50);
        state.counters["p99_ms"] = percentile(all, 0.99);
        // With no samples max_element returns the end iterator, which must not be dereferenced, so
        // 0 is reported instead.
        state.counters["max_ms"] = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
        state.counters["over_1s"] = double(std::count_if(all.begin(), all.end(), [](double ms) { return ms > 1000; }));
        state.SetItemsProcessed(int64_t(all.size()));
    }
}

// A socket that sends a request's first header line and then nothing more.
int slowClient(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        // The blank line that ends HTTP headers is left out, so the request stays incomplete. The
        // length drops the terminating null, and MSG_NOSIGNAL keeps a connection closed by the
        // peer from raising SIGPIPE. The caller closes the returned socket.
        const char line[] = "POST /v1/login HTTP/1.1\r\nHost: x\r\n";
        ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
    }
    return fd;
}

// A login, alone (the anchor) or while 8 slow clients hold their sockets and 8 clients run
// queries that only the statement time limit stops.
void Login(benchmark::State& state, bool underLoad)
{
    Fixture& f = fixture();
    std::vector<int> slow;
    std::vector<std::thread> heavy;
    std::atomic<bool> stop{false};
    if (underLoad) {
        for (int k = 0; k < 8; ++k)
            slow.push_back(slowClient(f.port));
        for (int k = 0; k < 8; ++k)
            heavy.emplace_back([&] {
                auto conn = f.connect(true);
                // The flag is looked at only between queries, so the join at the end waits for the
                // query in progress to finish or be stopped.
                while (!stop) {
                    try {
                        // The recursion would produce 300 million rows but return a single count,
                        // so it loads the server's processor and not the network. The exception
                        // raised when the query is cut short is expected, and the loop starts the
                        // next one.
                        conn->GetRecords(QStringLiteral("DtsPTemporal"),
                                         QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r)"
                                                        " SELECT COUNT(*) FROM (SELECT n FROM r LIMIT 300000000) x"), {});
                    } catch (const Exception&) {
                    }
                }
            });
        // Gives the heavy clients time to log in and get their queries running before the first
        // login is measured.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    double worst = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // A new connection in each pass makes the figure cover a client's first contact as well as
        // the login.
        TDCOMConnection conn;
        conn.SetProtocol(QStringLiteral("http"));
        conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(f.port));
        conn.Login(QStringLiteral("bench"), QStringLiteral("bench"));
        worst = std::max(worst, millisSince(t0));
    }
    state.counters["worst_ms"] = worst;
    // The load is released only after the last measurement: first the flag, then the joins, then
    // the held sockets.
    stop = true;
    for (auto& t : heavy)
        t.join();
    for (int fd : slow)
        ::close(fd);
}

BENCHMARK(SqlitePointQuery)->UseRealTime();
BENCHMARK_CAPTURE(SmallQuery, InProcess, false, false)->UseRealTime();
BENCHMARK(PostgresPointQuery)->UseRealTime();
BENCHMARK_CAPTURE(SmallQuery, LoopbackHttp, true, false)->UseRealTime();
BENCHMARK_CAPTURE(SmallQuery, PostgresLoopbackHttp, true, true)->UseRealTime();
BENCHMARK_CAPTURE(LargePacket, InProcess, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargePacket, LoopbackHttp, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodeReply, SmallTreeAndDump, false, true)->UseRealTime();
BENCHMARK_CAPTURE(EncodeReply, SmallWriter, false, false)->UseRealTime();
BENCHMARK_CAPTURE(EncodeReply, LargeTreeAndDump, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(EncodeReply, LargeWriter, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeRequest, SmallTree, true)->UseRealTime();
BENCHMARK_CAPTURE(DecodeRequest, SmallReader, false)->UseRealTime();
BENCHMARK_CAPTURE(DecodeReply, LargeTree, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DecodeReply, LargeReader, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ManyClients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Login, Alone, false)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Login, WhileSlowClientsAndHeavyQueries, true)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBenchmarks(argc, argv, [] {
        g_fixture.reset();
        g_pgFixture.reset();
    });
}

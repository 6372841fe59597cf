// Application server: round trips of a small provider query in process and over loopback
// HTTP, and rows per second of a 50,000-row packet.
#include "suite/base/TDCOMConnection.h"
#include "suite/server/AppServer.h"
#include "suite/server/HttpServer.h"
#include "suite/server/ServerDatabase.h"
#include "suite/server/UserStore.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 50000;

struct Fixture
{
    QTemporaryDir dir;
    std::shared_ptr<AppServer> app;
    std::unique_ptr<HttpServer> http;
    int port = 0;

    Fixture()
    {
        ServerSettings s;
        s.dataDir = dir.path();
        s.Save();
        {
            QSqlDatabase db = ServerDatabase::OpenDirect(s, QStringLiteral("bench_setup"), true);
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE NM_BENCH (COD_EMPR INTEGER, COD_EMPL REAL, NRO_CONT TEXT,"
                                  " NOM_EMPL TEXT, FEC_ACUM DATE, VAL_ACUM REAL)"));
            db.transaction();
            q.prepare(QStringLiteral("INSERT INTO NM_BENCH VALUES (?, ?, ?, ?, ?, ?)"));
            for (int i = 0; i < kRows; ++i) {
                q.addBindValue(1 + i % 2);
                q.addBindValue(1000.0 + i);
                q.addBindValue(QStringLiteral("C-%1").arg(i));
                q.addBindValue(QStringLiteral("EMPLEADO %1").arg(i));
                q.addBindValue(45000.0 + i % 1000);
                q.addBindValue(1234.5 + i);
                q.exec();
            }
            db.commit();
            q.exec(QStringLiteral("CREATE INDEX NM_BENCH_CONT ON NM_BENCH (COD_EMPR, NRO_CONT)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
        UserStore::AddUser(s, QStringLiteral("bench"), QStringLiteral("bench"));
        app = std::make_shared<AppServer>(dir.path());
        http = std::make_unique<HttpServer>(app);
        port = http->Start(QStringLiteral("127.0.0.1"), 0);
    }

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

std::unique_ptr<Fixture> g_fixture;

Fixture& fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void SmallQuery(benchmark::State& state, bool overHttp)
{
    auto conn = fixture().connect(overHttp);
    const QString sql = QStringLiteral("SELECT NOM_EMPL, FEC_ACUM FROM NM_BENCH WHERE COD_EMPR = :COD_EMPR AND NRO_CONT = :NRO_CONT");
    const QList<TParamValue> params{{QStringLiteral("COD_EMPR"), TFieldType::ftInteger, Variant(1)},
                                    {QStringLiteral("NRO_CONT"), TFieldType::ftString, Variant(QStringLiteral("C-10"))}};
    for (auto _ : state) {
        const TDataPacket p = conn->GetRecords(QStringLiteral("DtsPTemporal"), sql, params);
        benchmark::DoNotOptimize(p.rows.size());
    }
    state.SetItemsProcessed(state.iterations());
}

void LargePacket(benchmark::State& state, bool overHttp)
{
    auto conn = fixture().connect(overHttp);
    for (auto _ : state) {
        const TDataPacket p = conn->GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT * FROM NM_BENCH"), {});
        if (p.rows.size() != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK_CAPTURE(SmallQuery, InProcess, false)->UseRealTime();
BENCHMARK_CAPTURE(SmallQuery, LoopbackHttp, true)->UseRealTime();
BENCHMARK_CAPTURE(LargePacket, InProcess, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(LargePacket, LoopbackHttp, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixture.reset();
    return 0;
}

// The zumbek-appserver program's peak resident memory under a mix of heavy SQL requests sent at
// once (results past their caps, a text doubling itself, one huge value, wide rows, 20 MB
// texts, many results near the row cap, a 64 MiB file got by many at once), beside its memory ceiling and beside the peak of a server that answered one small
// query; on SQLite, and on PostgreSQL when ZB_PG_CONNINFO names a cluster (its database must be
// fresh for the bench: the bench makes its table there and drops it afterwards).
#include "BenchMain.h"

#include "../tests/common/ServerMemoryMix.h"

#include "suite/server/db/ServerDatabase.h"
#include "suite/server/db/UserStore.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zumbek-appserver");
}

struct Folder
{
    QTemporaryDir dir;
    ServerSettings settings;

    explicit Folder(bool postgres)
    {
        settings.dataDir = dir.path();
        settings.statementTimeout = 5;
        if (postgres) {
            settings.engine = ServerSettings::Engine::PostgreSQL;
            settings.connection = qEnvironmentVariable("ZB_PG_CONNINFO");
        }
        settings.Save();
        {
            QSqlDatabase db = ServerDatabase::OpenDirect(settings, QStringLiteral("bench_memory"), true);
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP TABLE IF EXISTS NM_MDEJA"));
            q.exec(QStringLiteral("CREATE TABLE NM_MDEJA (COD_MDEJ INTEGER, NOM_MDEJ VARCHAR(40))"));
            q.exec(QStringLiteral("INSERT INTO NM_MDEJA VALUES (2, 'PENSION')"));
            // The mix's failed logins of an earlier run do not lock this one out.
            if (postgres)
                q.exec(QStringLiteral("DELETE FROM zumbek_priv.ZB_LOGIN_TRIES"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_memory"));
        UserStore::AddUser(settings, QStringLiteral("bench"), QStringLiteral("bench"));
    }
};

void run(benchmark::State& state, bool postgres, bool heavy)
{
    if (postgres && qEnvironmentVariable("ZB_PG_CONNINFO").isEmpty()) {
        state.SkipWithError("ZB_PG_CONNINFO is not set");
        return;
    }
    Folder folder(postgres);
    zbtest::MixResult r;
    for (auto _ : state) {
        r = zbtest::RunHeavyMix(program(), folder.dir.path(), postgres, "bench", "bench", heavy);
    }
    if (!r.started) {
        state.SkipWithError("the server did not start");
        return;
    }
    int refused = 0;
    for (const zbtest::MixAnswer& a : r.answers)
        refused += a.status != 200 && !a.error.empty();
    state.counters["peak_MB"] = double(r.peakKb) / 1024.0;
    state.counters["data_growth_MB"] = double(r.dataPeakKb - r.idleDataKb) / 1024.0;
    state.counters["ceiling_MB"] = double(folder.settings.maxMemory) / (1024.0 * 1024.0);
    state.counters["requests"] = double(r.answers.size());
    state.counters["refused"] = refused;
    state.counters["normal_after"] = r.normal.find("PENSION") != std::string::npos;
}

} // namespace

BENCHMARK_CAPTURE(run, SQLite/OneSmallQuery, false, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, SQLite/HeavyMix, false, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, PostgreSQL/OneSmallQuery, true, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, PostgreSQL/HeavyMix, true, true)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchmain::RunBenchmarks(argc, argv);
}

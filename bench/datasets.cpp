// Client datasets with 100,000 records: filling, sorting, filtering, locating and the
// XML packet round trip.
#include "BenchMain.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/XmlDataPacket.h"
#include "platform/values/DateTime.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

// Rows per dataset and per SQLite table. It is also the modulus of the generated keys, which
// therefore run from 0 to 99999, and the divisor of the per-record counters.
constexpr int kRecords = 100000;

// Has to run before CreateDataSet, which builds the dataset from these definitions. Fill looks the
// fields up by the same names. The longest name it writes, "EMPLEADO 99999", takes 14 of the 40
// characters.
void Define(TClientDataSet& ds)
{
    ds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NOMBRE"), TFieldType::ftString, 40);
    ds.FieldDefs().Add(QStringLiteral("VALOR"), TFieldType::ftFloat);
    ds.FieldDefs().Add(QStringLiteral("FECHA"), TFieldType::ftDate);
    ds.FieldDefs().Add(QStringLiteral("TIPO"), TFieldType::ftString, 1);
}

// Expects a dataset that is already created. The field references are fetched once, ahead of the
// loop, so the measured time holds no look-up by name for each record.
void Fill(TClientDataSet& ds)
{
    TField& id = ds.FieldByName(QStringLiteral("ID"));
    TField& nombre = ds.FieldByName(QStringLiteral("NOMBRE"));
    TField& valor = ds.FieldByName(QStringLiteral("VALOR"));
    TField& fecha = ds.FieldByName(QStringLiteral("FECHA"));
    TField& tipo = ds.FieldByName(QStringLiteral("TIPO"));
    const TDateTime base = EncodeDate(1990, 1, 1);
    ds.DisableControls();
    for (int i = 0; i < kRecords; ++i) {
        // The product wraps at 32 bits, which is defined for unsigned values but not for int,
        // hence the cast. For i = 0, 1, 2 the keys are 0, 35761 and 4226. The remainder is not a
        // one-to-one map, so do not rely on ID being unique.
        const int k = int((uint32_t(i) * 2654435761u) % kRecords);  // scrambled order
        ds.Append();
        id.SetAsInteger(k);
        nombre.SetAsString(QStringLiteral("EMPLEADO %1").arg(k));
        valor.SetAsFloat(k * 1.25);
        // Keys divisible by ten keep a null date, which gives the filter and the XML packet nulls
        // to handle. The others spread over 9000 days from 1 January 1990, so the last possible
        // date is 22 August 2014.
        if (k % 10 != 0)
            fecha.SetAsDateTime(base + k % 9000);
        tipo.SetAsString(k % 2 ? QStringLiteral("I") : QStringLiteral("E"));
        ds.Post();
    }
    ds.EnableControls();
}

// Builds the dataset on the first call and hands the same object to each later caller; it is never
// deleted. The benchmarks that use it call it before their timed loop, so the filling is not
// measured. Because they share it, whoever sets an index or a filter has to clear it again before
// returning.
TClientDataSet& Filled()
{
    static TClientDataSet* ds = [] {
        auto* d = new TClientDataSet;
        Define(*d);
        d->CreateDataSet();
        Fill(*d);
        return d;
    }();
    return *ds;
}

// Creating and destroying the dataset fall inside the timed loop together with the filling, since
// each pass needs an empty one.
void BM_Fill(benchmark::State& state)
{
    for (auto _ : state) {
        TClientDataSet ds;
        Define(ds);
        ds.CreateDataSet();
        Fill(ds);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

// Appending into a sorted view, then reading it in order.
void BM_FillIndexed(benchmark::State& state)
{
    for (auto _ : state) {
        TClientDataSet ds;
        Define(ds);
        // The index is set while the dataset is still empty, so the records arrive in a view that
        // already has an order. Reading the first ID at the end keeps the ordering inside the
        // measured time, even if it is put off until a record is read.
        ds.SetIndexFieldNames(QStringLiteral("NOMBRE"));
        ds.CreateDataSet();
        Fill(ds);
        ds.First();
        benchmark::DoNotOptimize(ds.FieldByName(QStringLiteral("ID")).AsInteger());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FillIndexed)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state)
{
    TClientDataSet& ds = Filled();
    for (auto _ : state) {
        // TIPO has two values, so nearly all of the order is decided by NOMBRE. That is compared
        // as text: "EMPLEADO 10" comes before "EMPLEADO 9".
        ds.SetIndexFieldNames(QStringLiteral("TIPO;NOMBRE"));
        ds.First();
        benchmark::DoNotOptimize(ds.FieldByName(QStringLiteral("ID")).AsInteger());
        // Going back to no index makes the next pass sort again, and leaves the shared dataset
        // unordered after the last one. This step is timed too.
        ds.SetIndexFieldNames(QString());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state)
{
    TClientDataSet& ds = Filled();
    // The text is set once, outside the loop. Traced on the keys, a row passes when k is odd, k is
    // at least 800 (800 * 1.25 = 1000) and k % 9000 is below 3652, the days from 1990 to 2000.
    // Null dates belong to even keys, so the first condition already drops them.
    ds.SetFilter(QStringLiteral("(TIPO = 'I') and (VALOR >= 1000) and FECHA IS NOT NULL and FECHA < '01/01/2000'"));
    for (auto _ : state) {
        ds.SetFiltered(true);
        benchmark::DoNotOptimize(ds.RecordCount());
        ds.SetFiltered(false);
    }
    // Leaves no filter text behind for the next user of the shared dataset.
    ds.SetFilter(QString());
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_Locate(benchmark::State& state)
{
    TClientDataSet& ds = Filled();
    int key = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 100000, so the keys jump about and all of them come up before
        // one repeats: 7919, 15838, and at the thirteenth step 102947 wraps to 2947.
        key = (key + 7919) % kRecords;
        // The values stand in the order of the field names. The name is in lower case while the
        // records hold capitals, so a match depends on loCaseInsensitive.
        benchmark::DoNotOptimize(ds.Locate(QStringLiteral("NOMBRE;ID"),
                                           VarArrayOf({Variant(QStringLiteral("empleado %1").arg(key)), Variant(key)}),
                                           {loCaseInsensitive}));
    }
}
BENCHMARK(BM_Locate)->Unit(benchmark::kMillisecond);

// Heap bytes in use, for the memory a structure keeps.
size_t HeapInUse()
{
    // Large blocks are mapped on their own by glibc and are counted in hblkhd, not in uordblks;
    // without the second term a big buffer would be missing from the result.
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

// Bytes a record keeps in a filled dataset, beside the same rows in an in-memory SQLite table;
// with a sorted view the dataset keeps its order and positions besides the records.
void BM_MemoryPerRecord(benchmark::State& state, bool sorted)
{
    for (auto _ : state) {
        const size_t before = HeapInUse();
        // A dataset of its own, not the shared one, so that its whole growth falls between the two
        // readings. It is still alive at the second reading.
        auto ds = std::make_unique<TClientDataSet>();
        Define(*ds);
        ds->CreateDataSet();
        Fill(*ds);
        if (sorted) {
            ds->SetIndexFieldNames(QStringLiteral("NOMBRE"));
            ds->First();
        }
        const size_t after = HeapInUse();
        state.counters["bytes_per_record"] = double(after - before) / kRecords;
    }
}
BENCHMARK_CAPTURE(BM_MemoryPerRecord, Plain, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MemoryPerRecord, Indexed, true)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemoryPerRecordAnchorSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        const size_t before = HeapInUse();
        {
            // Opened after the first reading, so the connection's own memory counts as well. The
            // inner block destroys the database and query objects before removeDatabase, which Qt
            // requires for a connection no longer in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_mem"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE t (ID INTEGER, NOMBRE VARCHAR(40), VALOR REAL, FECHA REAL, TIPO CHAR(1))"));
            // One transaction for all rows spares a commit for each insert.
            db.transaction();
            q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
            for (int i = 0; i < kRecords; ++i) {
                const int k = int((uint32_t(i) * 2654435761u) % kRecords);
                q.bindValue(0, k);
                q.bindValue(1, QStringLiteral("EMPLEADO %1").arg(k));
                q.bindValue(2, k * 1.25);
                // Follows the rule in Fill: null when k is divisible by ten, otherwise a starting
                // day plus k % 9000.
                q.bindValue(3, k % 10 != 0 ? QVariant(32874.0 + k % 9000) : QVariant());
                q.bindValue(4, k % 2 ? QStringLiteral("I") : QStringLiteral("E"));
                q.exec();
            }
            db.commit();
            // Read before close, because closing the connection discards an in-memory database.
            const size_t after = HeapInUse();
            state.counters["bytes_per_record"] = double(after - before) / kRecords;
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_mem"));
    }
}
BENCHMARK(BM_MemoryPerRecordAnchorSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

// Locate on a key field that the dataset's index starts with.
void BM_LocateIndexed(benchmark::State& state)
{
    TClientDataSet& ds = Filled();
    // Index and first read come before the loop, so preparing the order is not charged to the
    // look-ups.
    ds.SetIndexFieldNames(QStringLiteral("ID"));
    ds.First();
    int key = 0;
    for (auto _ : state) {
        key = (key + 7919) % kRecords;
        benchmark::DoNotOptimize(ds.Locate(QStringLiteral("ID"), Variant(key), {}));
    }
    ds.SetIndexFieldNames(QString());
}
BENCHMARK(BM_LocateIndexed)->Unit(benchmark::kMicrosecond);

// The same look-up in SQLite with an index on the key.
void BM_LocateIndexedAnchorSqlite(benchmark::State& state)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_locate"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE t (ID INTEGER, NOMBRE VARCHAR(40))"));
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?)"));
        for (int i = 0; i < kRecords; ++i) {
            // IDs are i itself, each present once, so each key searched below has its row.
            q.bindValue(0, i);
            q.bindValue(1, QStringLiteral("EMPLEADO %1").arg(i));
            q.exec();
        }
        db.commit();
        // Built after the inserts, in one go, instead of being kept up row by row. ID is a plain
        // column here, so without this index each look-up would scan the table.
        q.exec(QStringLiteral("CREATE INDEX t_id ON t (ID)"));
        QSqlQuery find(db);
        // Prepared once; a pass binds the key, runs the statement and fetches the row, with no SQL
        // text to parse again.
        find.prepare(QStringLiteral("SELECT NOMBRE FROM t WHERE ID = ?"));
        int key = 0;
        for (auto _ : state) {
            key = (key + 7919) % kRecords;
            find.bindValue(0, key);
            find.exec();
            benchmark::DoNotOptimize(find.next());
        }
        find.finish();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_locate"));
}
BENCHMARK(BM_LocateIndexedAnchorSqlite)->Unit(benchmark::kMicrosecond);

void BM_PacketRoundTrip(benchmark::State& state)
{
    TClientDataSet& ds = Filled();
    for (auto _ : state) {
        const QString xml = ds.XMLData();
        // The copy gets no field definitions, so its structure has to come from the packet along
        // with the records.
        TClientDataSet copy;
        copy.SetXMLData(xml);
        benchmark::DoNotOptimize(copy.RecordCount());
        state.counters["bytes"] = double(xml.size());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PacketRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchmain::RunBenchmarks(argc, argv);
}

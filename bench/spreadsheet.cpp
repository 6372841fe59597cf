// Exporting a dataset of 10,000 records to a workbook, cell by cell (the data viewer's way) and
// buffered, each saved as .xlsx; the anchor writes the same cells as plain semicolon text.
// Counters: peak_MB is the process's peak resident memory during the run (reset before it).
#include "platform/data/ClientDataSet.h"
#include "platform/values/CodePage.h"
#include "platform/values/DateTime.h"
#include "platform/values/FormatSettings.h"
#include "shared/uTbxExcel.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

constexpr int kRecords = 10000;

TClientDataSet& Data()
{
    // The dataset is filled on the first call and never freed, so the three benchmarks share it.
    // Each asks for it before its loop, which keeps the filling out of the timings, though its
    // memory is resident in each peak.
    static TClientDataSet* ds = [] {
        auto* d = new TClientDataSet;
        d->AddField(TFieldType::ftInteger, QStringLiteral("ID"));
        d->AddField(TFieldType::ftString, QStringLiteral("NOMBRE"), 40);
        d->AddField(TFieldType::ftFloat, QStringLiteral("VALOR"));
        d->AddField(TFieldType::ftFloat, QStringLiteral("SUELDO")).SetIsCurrency(true);
        d->AddField(TFieldType::ftDate, QStringLiteral("FECHA"));
        d->AddField(TFieldType::ftBoolean, QStringLiteral("ACTIVO"));
        d->CreateDataSet();
        const TDateTime base = EncodeDate(1990, 1, 1);
        for (int i = 0; i < kRecords; ++i) {
            d->Append();
            d->Fields()[0].SetAsInteger(i);
            d->Fields()[1].SetAsString(QStringLiteral("EMPLEADO %1").arg(i));
            d->Fields()[2].SetAsFloat(i * 1.25);
            d->Fields()[3].SetAsFloat(1000000 + i);
            // Dates repeat after 9000 records: record 8999 gets 22 August 2014 and record 9000 is
            // back at 1 January 1990.
            d->Fields()[4].SetAsDateTime(base + i % 9000);
            d->Fields()[5].SetAsBoolean(i % 2);
            d->Post();
        }
        return d;
    }();
    return *ds;
}

// Peak resident memory since the last reset, in megabytes (Linux).
void ResetPeak()
{
    // Writing 5 sets the kernel's high-water mark back to what is resident now, not to zero, so
    // memory still held from earlier runs counts in the next peak.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMB()
{
    // VmHWM is given in kB: for "VmHWM:  204800 kB" the six characters of the label are cut, stod
    // skips the blanks and stops at the unit, and the result is 200.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    // Without a VmHWM line, as where /proc does not exist, the counter reads 0 instead of failing.
    return 0;
}

void Export(benchmark::State& state, bool buffered)
{
    TClientDataSet& ds = Data();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xlsx"));
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        TbxExcel xl;
        xl.FillFromDataSet(ds, QString(), false, 1, 1, buffered);
        xl.Save(path, false);
        peak = std::max(peak, PeakMB());
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_KB"] = double(QFile(path).size()) / 1024.0;
}

void BM_ExportCellByCellXlsx(benchmark::State& state)
{
    Export(state, false);
}

void BM_ExportBufferedXlsx(benchmark::State& state)
{
    Export(state, true);
}

// Anchor: the same header and cells as text, one line per record.
void BM_AnchorPlainCsv(benchmark::State& state)
{
    TClientDataSet& ds = Data();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    double peak = 0;
    for (auto _ : state) {
        ResetPeak();
        QString text;
        for (const auto& f : ds.Fields())
            text += f->DisplayLabel() + u';';
        text += QLatin1String("\r\n");
        // The cursor is shared and stands at the end after an earlier pass; without this the next
        // iteration would write the header alone.
        ds.First();
        while (!ds.Eof()) {
            for (const auto& f : ds.Fields())
                text += f->AsString() + u';';
            text += QLatin1String("\r\n");
            ds.Next();
        }
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(ToAnsi(text));
        // QSaveFile writes to a temporary file and gives it the final name here; without the
        // commit there would be no file for the size below.
        out.commit();
        peak = std::max(peak, PeakMB());
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_KB"] = double(QFile(path).size()) / 1024.0;
}

} // namespace

BENCHMARK(BM_AnchorPlainCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBufferedXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportCellByCellXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// The six data-file documents for 1,000 contracts, written by the loaded module with the
// application server in this process ("local") and over loopback HTTP: the data file, the
// merge of the two resolutions (saved as .docx) and the hand-over of the other four to the
// associated program (a program that ends at once). Beside them, as the anchor of the same run,
// the walk of the 1,000 contracts alone; every run also reports the opening of the selection
// (with its calculated fields), which the user pays before pressing accept.
// Counters: milliseconds and server round trips per contract.
#include "BenchContratos.h"
#include "module/CTalvorn.h"
#include "module/DTalvorn.h"
#include "module/UTalvorn.h"
#include "platform/system/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"
#include "suite/server/AppServer.h"
#include "suite/server/DataFolder.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/demo/DemoData.h"
#include "suite/server/http/HttpServer.h"
#include "suite/server/store/ServerSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using namespace benchcontratos;

// Documents open with the given program (empty: the desktop's association again).
void Asociar(const QString& programa)
{
    QDir().mkpath(QFileInfo(PlatformSettingsFile()).absolutePath());
    TIniFile ini(PlatformSettingsFile());
    for (const QString& ext : {QStringLiteral("doc"), QStringLiteral("docx")}) {
        if (programa.isEmpty())
            ini.DeleteKey(QStringLiteral("Associations"), ext);
        else
            ini.WriteString(QStringLiteral("Associations"), ext, programa);
    }
}


// Runs one kind (-1: the walk alone) on all contracts and reports its cost per contract.
void Documento(benchmark::State& state, bool http, int tipo)
{
    try {
        QTemporaryDir salida;
        Modulo modulo(http, salida.filePath(QStringLiteral("ZTalvorn.docx")));
        if (!FrmTalvorn || !DtmTalvorn || !modulo.Fallas().isEmpty()) {
            state.SkipWithError(("el módulo no abrió: " + modulo.Fallas()).toStdString().c_str());
            return;
        }
        // Whatever the documents are handed to ends at once.
        const QString listo = QStandardPaths::findExecutable(QStringLiteral("true"));
        SetShellOpenCommand({listo});
        Asociar(listo);

        TFrmTalvorn& forma = *FrmTalvorn;
        TDCOMConnection& cnx = *forma.DCOMCnction;
        forma.EdtFecEla->setText(QStringLiteral("30/06/2026"));
        forma.EdtFecHaber1->setText(QStringLiteral("01/01/2026"));
        forma.EdtFecHaber2->setText(QStringLiteral("30/06/2026"));
        forma.gDtFecDesd = EncodeDate(2026, 1, 1);
        forma.gDtFecHast = EncodeDate(2026, 6, 30);
        forma.gSmCodProt = int16_t(DemoFacts::kRetroRuralPrototype);
        // The suite's fixed work folder exists where it is installed.
        QDir().mkpath(LocalPath(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk")));
        // The selection, as the query by example leaves it (its calculated fields included).
        SClientDataSet& contratos = *DtmTalvorn->QryNmContr;
        const uint64_t antesAbrir = cnx.CallCount();
        QElapsedTimer abrir;
        abrir.start();
        contratos.Close();
        contratos.Open();
        const double msAbrir = double(abrir.nsecsElapsed()) / 1e6;
        const uint64_t viajesAbrir = cnx.CallCount() - antesAbrir;
        if (contratos.RecordCount() != kContratos) {
            state.SkipWithError("la selección no tiene 1.000 contratos");
            return;
        }
        if (tipo >= 0)
            forma.RgpTipoReporte->SetItemIndex(tipo);

        const std::function<void()> producir[] = {
            [&] { forma.GenerarHojaTrabajoRural(); },
            [] {},
            [&] { forma.GenerarHaberes(); },
            [&] { forma.GenerarFunciones(); },
            [&] { forma.GenerarResolucionRural(); },
            [&] { forma.GenerarResolucionPlanta(); },
            [&] { forma.GenerarResolucionRetroRural(); },
        };
        uint64_t viajes = 0;
        double ns = 0;
        QElapsedTimer reloj;
        for (auto _ : state) {
            const uint64_t antes = cnx.CallCount();
            reloj.start();
            if (tipo < 0) {
                for (contratos.First(); !contratos.Eof(); contratos.Next())
                    benchmark::DoNotOptimize(contratos.FieldByName(QStringLiteral("Empleado")).AsString());
            } else {
                producir[tipo]();
            }
            ns += double(reloj.nsecsElapsed());
            viajes += cnx.CallCount() - antes;
        }
        SetShellOpenCommand({});
        Asociar(QString());
        if (!modulo.Fallas().isEmpty())
            state.SkipWithError(modulo.Fallas().toStdString().c_str());
        if ((tipo == 4 || tipo == 5) && !QFile::exists(salida.filePath(QStringLiteral("ZTalvorn.docx"))))
            state.SkipWithError("no se guardó el documento combinado");
        const double n = double(state.iterations()) * kContratos;
        state.counters["ms_per_contract"] = ns / 1e6 / n;
        state.counters["round_trips_per_contract"] = double(viajes) / n;
        state.counters["open_ms_per_contract"] = msAbrir / kContratos;
        state.counters["open_round_trips_per_contract"] = double(viajesAbrir) / kContratos;
    } catch (const Exception& e) {
        state.SkipWithError(e.Message().toStdString().c_str());
    }
}

#define ZB_DOCUMENTO(nombre, tipo)                                                                           \
    BENCHMARK_CAPTURE(Documento, nombre##_InProcess, false, tipo)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1); \
    BENCHMARK_CAPTURE(Documento, nombre##_LoopbackHttp, true, tipo)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)

// Anchor first, then kind 5 as the issue asks, then the other kinds.
ZB_DOCUMENTO(Anchor_ContractWalk, -1);
ZB_DOCUMENTO(Kind5_ResolucionPlanta, 5);
ZB_DOCUMENTO(Kind4_ResolucionRural, 4);
ZB_DOCUMENTO(Kind0_HojaTrabajoRural, 0);
ZB_DOCUMENTO(Kind2_Haberes, 2);
ZB_DOCUMENTO(Kind3_Funciones, 3);
ZB_DOCUMENTO(Kind6_ResolucionRetroRural, 6);

}  // namespace

int main(int argc, char** argv)
{
    return benchcontratos::RunBenchmarks(argc, argv);
}

// The staff worksheet "Hoja Trabajo (Planta)" for 1,000 contracts, prepared and exported to
// PDF by the loaded module, with the application server in this process ("local") and over
// loopback HTTP. Counters: milliseconds and server round trips per contract, and the PDF and
// RTF exports of the same pages in milliseconds a page. Its anchor, the
// rendering floor, draws a worksheet page's load with QPainter straight on QPdfWriter.
#include "BenchContratos.h"
#include "module/CTalvorn.h"
#include "module/DTalvorn.h"
#include "module/DTalvornRp.h"
#include "module/UTalvorn.h"
#include "platform/report/Report.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/components/SClientDataSet.h"
#include "suite/server/AppServer.h"
#include "suite/server/DataFolder.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/http/HttpServer.h"
#include "suite/server/store/ServerSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace benchcontratos;

// Measures the staff worksheet from contract selection to PDF, against a page drawn straight with
// QPainter. PisoPaginaPdf runs first and leaves its time per page in a global. HojaTrabajoPlanta
// then opens the module, reopens the selection, prepares the report and exports it, timing the two
// stages apart. It runs in process first and then over HTTP, and the second run is compared with
// the first through another global. The registration order therefore matters for both ratios.
constexpr int kPaginasPiso = 200;
// Stays 0 when the floor has not run, as under a filter, and floor_ratio is then left out. With 2
// ms per page and 3,000 pages for 1,000 contracts the floor is 6 ms per contract, so a contract
// taking 12 ms gives a ratio of 2.
double g_pisoMsPorPagina = 0;  // set by the floor when it runs first
double g_msEnProceso = 0;      // a contract in process, set by that case when it runs first

// An average worksheet page drawn without the engine: 104 wrapped text boxes, 116 boxes of four
// segments (464), one picture, at the engine's 720 dots per inch.
void PisoPaginaPdf(benchmark::State& state)
{
    const QStringList textos = {QStringLiteral("CLASE"), QStringLiteral("NÚMERO"), QStringLiteral("DISPOSICIÓN"),
                                QStringLiteral("15/06/2026"), QStringLiteral("$ 1.234.567,00"),
                                QStringLiteral("NOMBRES Y APELLIDOS"), QStringLiteral("CÉDULA 79123456"),
                                QStringLiteral("RESOLUCIÓN 0452"), QStringLiteral("GRADO 17"),
                                QStringLiteral("PROFESIONAL UNIVERSITARIO")};
    QImage emblema(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < emblema.height(); ++y)
        for (int x = 0; x < emblema.width(); ++x)
            emblema.setPixel(x, y, qRgb(x, y, (x * y) % 256));
    // Converts millimetres to the writer's dots, about 28.35 per mm. The resolution set on the
    // writer below must stay at 720 for the drawing to keep its size.
    const double dotsMm = 720.0 / 25.4;
    QFont normal(QStringLiteral("Liberation Sans Narrow"));
    // At 720 dots per inch 90 pixels are an eighth of an inch, which is 9 points.
    normal.setPixelSize(90);
    normal.setHintingPreference(QFont::PreferNoHinting);
    normal.setKerning(false);
    QFont negrita = normal;
    negrita.setBold(true);
    QPen pen(Qt::black);
    pen.setWidthF(0.26 * dotsMm);
    pen.setCapStyle(Qt::SquareCap);

    QTemporaryDir salida;
    const QString pdf = salida.filePath(QStringLiteral("piso.pdf"));
    // Writes a complete PDF of the given number of pages, replacing the file of the previous call.
    // Writer and painter are new each time, so opening and finishing the document are part of the
    // cost.
    auto escribir = [&](int paginas) {
        QPdfWriter writer(pdf);
        // Resolution, margins and page size are set before the painter starts, so they hold from
        // the first page. With no margins, coordinates count from the corner of the sheet.
        writer.setResolution(720);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int pagina = 0; pagina < paginas; ++pagina) {
            // The writer starts with a page already open; a call for the first one too would leave
            // a blank page in front.
            if (pagina > 0)
                writer.newPage();
            p.drawImage(QRectF(10 * dotsMm, 10 * dotsMm, 20 * dotsMm, 20 * dotsMm), emblema);
            p.setPen(pen);
            int caja = 0;
            // The grid of 29 rows by 4 columns makes 116 boxes. It spans 10 to 200 mm across and
            // 35 to 281.5 mm down, which fits an A4 sheet.
            for (int fila = 0; fila < 29; ++fila) {
                for (int col = 0; col < 4; ++col, ++caja) {
                    const QRectF r((10 + 47.5 * col) * dotsMm, (35 + 8.5 * fila) * dotsMm, 47.5 * dotsMm, 8.5 * dotsMm);
                    p.drawLine(r.topLeft(), r.topRight());
                    p.drawLine(r.bottomLeft(), r.bottomRight());
                    p.drawLine(r.topLeft(), r.bottomLeft());
                    p.drawLine(r.topRight(), r.bottomRight());
                    if (caja % 10 == 9)
                        continue;  // 104 of the 116 boxes hold text
                    p.setFont(caja % 3 == 0 ? negrita : normal);
                    // Adding the page number shifts the texts by one box on each page, so
                    // consecutive pages are not identical.
                    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, textos[(caja + pagina) % textos.size()]);
                }
            }
        }
        // Finishes the document, so this work falls inside the measured time.
        p.end();
    };
    escribir(2);  // fonts found and loaded outside the measure
    QElapsedTimer reloj;
    double ns = 0;
    for (auto _ : state) {
        reloj.start();
        escribir(kPaginasPiso);
        ns += double(reloj.nsecsElapsed());
    }
    const double paginas = double(state.iterations()) * kPaginasPiso;
    // An average over all iterations: 5 runs of 200 pages divide the total by 1,000.
    g_pisoMsPorPagina = ns / 1e6 / paginas;
    state.counters["pages"] = paginas;
    state.counters["ms_per_page"] = g_pisoMsPorPagina;
}
BENCHMARK(PisoPaginaPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);


void HojaTrabajoPlanta(benchmark::State& state, bool http)
{
    try {
        Modulo modulo(http, QString());
        if (!FrmTalvorn || !DtmTalvorn || !DtmTalvornRp || !modulo.Fallas().isEmpty()) {
            state.SkipWithError(("el módulo no abrió: " + modulo.Fallas()).toStdString().c_str());
            return;
        }
        TDCOMConnection& cnx = *FrmTalvorn->DCOMCnction;
        TDtmTalvorn& dtm = *DtmTalvorn;
        report::Report& hoja = DtmTalvornRp->frxHojaTrabajoPlanta;
        dtm.gFechaElabora = EncodeDate(2026, 6, 15);

        // The contract selection, as the query by example leaves it.
        const uint64_t antesAbrir = cnx.CallCount();
        QElapsedTimer reloj;
        reloj.start();
        dtm.QryNmContr->Close();
        dtm.QryNmContr->Open();
        const double msAbrir = double(reloj.nsecsElapsed()) / 1e6;
        const uint64_t viajesAbrir = cnx.CallCount() - antesAbrir;
        if (dtm.QryNmContr->RecordCount() != kContratos) {
            state.SkipWithError("la selección no tiene 1.000 contratos");
            return;
        }

        QTemporaryDir salida;
        const QString pdf = salida.filePath(QStringLiteral("hoja.pdf"));
        const QString rtf = salida.filePath(QStringLiteral("hoja.rtf"));
        uint64_t viajes = 0;
        double nsPreparar = 0, nsExportar = 0, nsRtf = 0;
        int paginas = 0;
        for (auto _ : state) {
            const uint64_t antes = cnx.CallCount();
            reloj.restart();
            dtm.ValidarImpresion();
            dtm.gImprimiendo = true;
            hoja.PrepareReport();
            dtm.gImprimiendo = false;
            nsPreparar += double(reloj.nsecsElapsed());
            reloj.restart();
            hoja.ExportToPdf(pdf);
            nsExportar += double(reloj.nsecsElapsed());
            viajes += cnx.CallCount() - antes;
            reloj.restart();
            hoja.ExportToRtf(rtf);
            nsRtf += double(reloj.nsecsElapsed());
            paginas = hoja.PreparedPageCount();
        }
        if (!modulo.Fallas().isEmpty())
            state.SkipWithError(modulo.Fallas().toStdString().c_str());
        const double n = double(state.iterations()) * kContratos;
        state.counters["pages"] = paginas;
        state.counters["ms_per_contract"] = (nsPreparar + nsExportar) / 1e6 / n;
        state.counters["prepare_ms_per_contract"] = nsPreparar / 1e6 / n;
        state.counters["pdf_ms_per_contract"] = nsExportar / 1e6 / n;
        // The two exports of the same pages, a page each.
        const double hojas = double(state.iterations()) * paginas;
        state.counters["pdf_ms_per_page"] = nsExportar / 1e6 / hojas;
        state.counters["rtf_ms_per_page"] = nsRtf / 1e6 / hojas;
        state.counters["round_trips_per_contract"] = double(viajes) / n;
        state.counters["open_ms_per_contract"] = msAbrir / kContratos;
        state.counters["open_round_trips_per_contract"] = double(viajesAbrir) / kContratos;
        // Against the floor: the whole contract (prepare and PDF) over the floor's time for its pages.
        if (g_pisoMsPorPagina > 0 && paginas > 0)
            state.counters["floor_ratio"] = (nsPreparar + nsExportar) / 1e6 / n / (g_pisoMsPorPagina * paginas / kContratos);
        const double msContrato = (nsPreparar + nsExportar) / 1e6 / n;
        if (!http)
            g_msEnProceso = msContrato;
        else if (g_msEnProceso > 0)
            state.counters["in_process_ratio"] = msContrato / g_msEnProceso;
    } catch (const Exception& e) {
        state.SkipWithError(e.Message().toStdString().c_str());
    }
}

// One iteration already covers 1,000 contracts. Real time is used because waiting for the server
// would not show in this thread's CPU time.
BENCHMARK_CAPTURE(HojaTrabajoPlanta, InProcess, false)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(HojaTrabajoPlanta, LoopbackHttp, true)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return benchcontratos::RunBenchmarks(argc, argv);
}

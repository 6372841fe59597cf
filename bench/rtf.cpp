// The RTF export of the staff reports on the demo data as they come (the worksheet and the
// retroactive resolution of the 39 contracts of company 1), beside the PDF export of the same
// run: export milliseconds a page and the sizes of both files. Where LibreOffice is installed it
// converts the RTF headless (seconds), and its pages are compared with the PDF's: pages whose
// words are the PDF's in the same order, and the share of the text lines of pages 1, 2 and the
// last within 1.5 mm of the PDF's. ZB_RTF_LOOK names a folder that keeps the four files.
#include "BenchContratos.h"
#include "module/DTalvorn.h"
#include "module/DTalvornRp.h"
#include "module/UTalvorn.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "platform/values/DateTime.h"
#include "suite/components/SClientDataSet.h"
#include "suite/server/demo/DemoData.h"
#include "tests/platform/report/RtfFidelity.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

using namespace benchcontratos;

// Selects the report that ExportarDemo prepares, the steps needed before preparing it, and the
// base name of its files.
enum class Informe { Hoja, Resolucion };

double Segundos(const QElapsedTimer& reloj)
{
    return double(reloj.nsecsElapsed()) / 1e9;
}

// Opens the module on the demo data, prepares one report outside the timed loop, times both
// exports inside it, then checks the RTF against the PDF where the tools are present. A failure
// ends the run as a skipped benchmark with its message.
void ExportarDemo(benchmark::State& state, Informe informe)
{
    try {
        // Declared before the module, which works on its folder, so it is destroyed after it.
        Datos demo(false);
        Modulo modulo(false, QString(), demo.dir());
        if (!FrmTalvorn || !DtmTalvorn || !DtmTalvornRp || !modulo.Fallas().isEmpty()) {
            state.SkipWithError(("el módulo no abrió: " + modulo.Fallas()).toStdString().c_str());
            return;
        }
        TDtmTalvorn& dtm = *DtmTalvorn;
        dtm.gFechaElabora = EncodeDate(2026, 6, 15);
        dtm.QryNmContr->Close();
        // Reopened so that the contract count comes from a fresh selection.
        dtm.QryNmContr->Open();
        const int contratos = dtm.QryNmContr->RecordCount();
        report::Report& r = informe == Informe::Hoja ? DtmTalvornRp->frxHojaTrabajoPlanta : DtmTalvornRp->frxRptRetrPlant;
        if (informe == Informe::Hoja) {
            dtm.ValidarImpresion();
            // The flag is raised just while the worksheet is prepared and lowered before the
            // export. The validation comes first.
            dtm.gImprimiendo = true;
            r.PrepareReport();
            dtm.gImprimiendo = false;
        } else {
            // The resolution takes its period, January to April 2026, and its prototype code from
            // the form, so these are set before preparing.
            FrmTalvorn->gDtFecDesd = EncodeDate(2026, 1, 1);
            FrmTalvorn->gDtFecHast = EncodeDate(2026, 4, 30);
            FrmTalvorn->gSmCodProt = DemoFacts::kRetroPrototype2026;
            r.PrepareReport();
        }
        const int paginas = r.PreparedPageCount();
        // Zero pages would also make the divisor of the per-page counters zero.
        if (paginas == 0 || !modulo.Fallas().isEmpty()) {
            state.SkipWithError(("sin páginas: " + modulo.Fallas()).toStdString().c_str());
            return;
        }

        QTemporaryDir salida;
        const QString nombre = informe == Informe::Hoja ? QStringLiteral("hoja") : QStringLiteral("resolucion");
        const QString pdf = salida.filePath(nombre + QStringLiteral(".pdf"));
        const QString rtf = salida.filePath(nombre + QStringLiteral(".rtf"));
        QElapsedTimer reloj;
        double nsPdf = 0, nsRtf = 0;
        for (auto _ : state) {
            // Each export has its own sum, because the benchmark's own time covers the two
            // together.
            reloj.start();
            r.ExportToPdf(pdf);
            nsPdf += double(reloj.nsecsElapsed());
            reloj.restart();
            r.ExportToRtf(rtf);
            nsRtf += double(reloj.nsecsElapsed());
        }
        // Pages exported over all passes. With one pass of 40 pages, 80 ms of export gives 2 ms a
        // page.
        const double n = double(state.iterations()) * paginas;
        state.counters["contracts"] = contratos;
        state.counters["pages"] = paginas;
        state.counters["pdf_ms_per_page"] = nsPdf / 1e6 / n;
        state.counters["rtf_ms_per_page"] = nsRtf / 1e6 / n;
        // Sizes of the files left by the last pass, as each pass writes to the same two paths. A
        // ratio above 1 means the RTF is the larger file.
        const double kbPdf = double(QFileInfo(pdf).size()) / 1024, kbRtf = double(QFileInfo(rtf).size()) / 1024;
        state.counters["pdf_kb"] = kbPdf;
        state.counters["rtf_kb"] = kbRtf;
        state.counters["rtf_to_pdf_size"] = kbRtf / kbPdf;

        // Without the tools the run still succeeds and simply lacks the counters below. The
        // conversion lies outside the timed loop, so it does not add to the benchmark's time.
        if (rtfcheck::missingTools().isEmpty()) {
            reloj.restart();
            const QString oficina = rtfcheck::convertToPdf(rtf, salida.path());
            state.counters["office_convert_s"] = Segundos(reloj);
            // An empty path means that the conversion produced no PDF to compare.
            if (oficina.isEmpty()) {
                state.SkipWithError("LibreOffice no convirtió el RTF");
                return;
            }
            const rtfcheck::Agreement a = rtfcheck::agreement(rtfcheck::pdfWords(pdf), rtfcheck::pdfWords(oficina));
            state.counters["office_pages"] = a.officePages;
            state.counters["pages_same_words"] = a.pagesWithSameWords();
            // Pages count from 1, and 0 stands for the last one. The factor 100 turns the share
            // into a percentage.
            state.counters["lines_in_place_pct"] = 100 * a.linesInPlace({1, 2, 0});
            // The same measure over all pages, with the list 1, 2, 3 and so on built from the
            // number of pages compared.
            state.counters["all_lines_in_place_pct"] = [&] {
                QList<int> todas;
                for (int i = 1; i <= int(a.pages.size()); ++i)
                    todas.append(i);
                return 100 * a.linesInPlace(todas);
            }();
            if (qEnvironmentVariableIsSet("ZB_RTF_LOOK")) {
                const QString mira = qEnvironmentVariable("ZB_RTF_LOOK") + u'/' + nombre;
                // For the worksheet this leaves hoja-motor.pdf, hoja.rtf and hoja-office.pdf. The
                // copies are made here because the temporary folder is deleted when the function
                // returns.
                for (const auto& [desde, hasta] : {std::pair{pdf, QStringLiteral("-motor.pdf")}, std::pair{rtf, QStringLiteral(".rtf")},
                                                  std::pair{oficina, QStringLiteral("-office.pdf")}}) {
                    // QFile::copy does not overwrite, so a file kept from an earlier run has to go
                    // first. It creates no folders either; the named one must exist.
                    QFile::remove(mira + hasta);
                    QFile::copy(desde, mira + hasta);
                }
            }
        }
    } catch (const Exception& e) {
        state.SkipWithError(e.Message().toStdString().c_str());
    }
}

// One pass is enough, as the counters are already averaged over the pages.
BENCHMARK_CAPTURE(ExportarDemo, Hoja, Informe::Hoja)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(ExportarDemo, Resolucion, Informe::Resolucion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    return benchcontratos::RunBenchmarks(argc, argv);
}

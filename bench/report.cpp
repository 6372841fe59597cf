// Report engine alone: preparing 1,000 pages and exporting them to PDF and to RTF.
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

// One contract fills one page: GroupHeader3 starts a new page whenever employee code or contract
// number changes. With twelve detail rows the bands take 20 + 40 + 6 + 60 + 6 = 132 of the 271
// left by margins and footer, leaving room for mmCargo to stretch. Expressions use XML entities
// because they sit inside attributes. The raw string ends at the first closing parenthesis
// followed directly by a double quote, so no attribute value may end in a parenthesis.
const char kTemplate[] = R"(<Report name="Banco">
  <Page name="Page1" paper="A4" marginLeft="10" marginTop="10" marginRight="10" marginBottom="10">
    <PageFooter name="PageFooter1" height="6">
      <Memo name="mmPagina" width="190" height="5" halign="right" text="Página [Page#]"/>
    </PageFooter>
    <MasterData name="MasterData1" dataset="Contr" height="40" printIfDetailEmpty="true">
      <Frame sides="all"/>
      <Header name="Header1" height="20" reprintOnNewPage="true">
        <Memo name="mmMembrete" width="190" height="8" halign="center" text="HOJA DE TRABAJO PLANTA"><Font name="Arial" height="19" bold="true"/></Memo>
      </Header>
      <GroupHeader name="GroupHeader3" height="0" startNewPage="true" condition="FloatToStr(&lt;Contr.&quot;cod_empl&quot;&gt;)+' - '+&lt;Contr.&quot;nro_cont&quot;&gt;"/>
      <Memo name="mmNombre" left="0" top="0" width="52" height="6" text="NOMBRES Y APELLIDOS"><Font name="Arial Narrow" height="12" bold="true" italic="true"/></Memo>
      <Memo name="mmNombreV" left="54" top="0" width="136" height="6" text="[Trim(Trim(&lt;Contr.&quot;nom&quot;&gt;)+' '+Trim(&lt;Contr.&quot;ape&quot;&gt;))]"/>
      <Memo name="mmCedula" left="0" top="6" width="52" height="6" text="CEDULA DE CIUDADANIA"/>
      <Memo name="mmCedulaV" left="54" top="6" width="136" height="6" text="[Contr.&quot;cod_empl&quot;]"/>
      <Memo name="mmFecha" left="54" top="12" width="136" height="6" text="[Contr.&quot;fec&quot;]"><Format kind="date" value="dd/mm/yyyy"/></Memo>
      <Memo name="mmCargo" left="54" top="18" width="136" height="20" stretch="actual" halign="justify" text="xxx"/>
      <DetailData name="DetailData2" dataset="Ingr" height="5">
        <GroupHeader name="GroupHeader1" height="6" condition="'1=1'">
          <Memo name="mmTit" width="190" height="6" halign="center" text="HABERES"/>
          <GroupFooter name="GroupFooter1" height="6">
            <Memo name="mmTot" left="133" width="57" height="6" halign="right" text="[SUM(&lt;Ingr.&quot;Valor&quot;&gt;,DetailData2)]"><Format kind="number" value="%2.2m"/></Memo>
          </GroupFooter>
        </GroupHeader>
        <Memo name="mmDesc" width="94.5" height="5" text="[Ingr.&quot;Descripcion&quot;]"><Frame sides="all"/></Memo>
        <Memo name="mmValor" left="133" width="57" height="5" halign="right" text="[Ingr.&quot;Valor&quot;]"><Format kind="number" value="%2.2m"/><Frame sides="all"/></Memo>
      </DetailData>
    </MasterData>
  </Page>
</Report>)";

// Holds the report and the two datasets it reads. The print handler captures this, so a Fixture
// must stay where it was built and not be copied or moved; the benchmarks keep it as a local
// variable.
struct Fixture
{
    report::Report r;
    report::MemoryDataSet contr{QStringLiteral("Contr"), {QStringLiteral("cod_empl"), QStringLiteral("nro_cont"),
                                                          QStringLiteral("nom"), QStringLiteral("ape"), QStringLiteral("fec")}};
    report::MemoryDataSet ingr{QStringLiteral("Ingr"), {QStringLiteral("Descripcion"), QStringLiteral("Valor")}};

    explicit Fixture(int contracts)
    {
        // The code, 1000 + i, differs in each row, so each row opens its own page; the contract
        // number just cycles through 1, 2 and 3. The spaces around the first name give the
        // template's Trim calls something to remove.
        for (int i = 0; i < contracts; ++i)
            contr.appendRow({Variant(1000.0 + i), Variant(QString::number(i % 3 + 1)), Variant(QStringLiteral(" ANA MARÍA ")),
                             Variant(QStringLiteral("PÉREZ GÓMEZ")), Variant::fromDate(41000 + i)});
        // The detail rows carry no contract key. The same twelve serve each contract, with values
        // from 150000.5 to 1800006 and a sum of 150000.5 * 78 = 11700039.
        for (int i = 0; i < 12; ++i)
            ingr.appendRow({Variant(QStringLiteral("CONCEPTO DE PAGO %1").arg(i)), Variant(150000.5 * (i + 1))});
        // The names given to the datasets, Contr and Ingr, are the ones the template's bands and
        // expressions refer to.
        r.AddDataSet(contr);
        r.AddDataSet(ingr);
        r.LoadFromXml(QByteArray(kTemplate));
        // Replaces the "xxx" of mmCargo with a long text before the master band prints, reading
        // the contract number from the current row. This makes the engine measure and stretch a
        // memo for each contract. The result of FindMemo is used without a null check, so the
        // memo's name here and in the template must change together.
        r.SetHandler(QStringLiteral("MasterData1"), QStringLiteral("OnBeforePrint"), [this](report::ReportComponent&) {
            r.FindMemo(QStringLiteral("mmCargo"))->setText(
                QStringLiteral("PROFESIONAL ESPECIALIZADO CÓDIGO 2028 GRADO 17, adscrito a la dirección de personal, "
                               "contrato %1").arg(contr.value(QStringLiteral("nro_cont")).toString()));
        });
    }
};

void BM_Prepare1000Pages(benchmark::State& state)
{
    Fixture f(1000);
    for (auto _ : state) {
        f.r.PrepareReport();
        // Ensures that the time belongs to a thousand pages. It also requires each pass to start
        // afresh: pages added to those of the pass before would give 2000 the second time.
        if (f.r.PreparedPageCount() != 1000)
            state.SkipWithError("unexpected page count");
    }
    state.counters["pages"] = f.r.PreparedPageCount();
}
BENCHMARK(BM_Prepare1000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same pages to PDF and to RTF.
void BM_Export1000Pages(benchmark::State& state, bool rtf)
{
    Fixture f(1000);
    // Prepared once, outside the loop, so the measured time is that of the export. Each pass
    // writes to the same path, and the temporary folder goes away with its files at the end.
    f.r.PrepareReport();
    QTemporaryDir dir;
    const QString path = dir.filePath(rtf ? QStringLiteral("banco.rtf") : QStringLiteral("banco.pdf"));
    for (auto _ : state) {
        if (rtf)
            report::exportRtf(f.r.preparedPages(), path);
        else
            report::exportPdf(f.r.preparedPages(), path);
    }
    state.counters["pages"] = f.r.PreparedPageCount();  // the time is that of 1,000 pages
}
BENCHMARK_CAPTURE(BM_Export1000Pages, ToPdf, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Export1000Pages, ToRtf, true)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    // Lets the program run without a display, while a platform chosen by the caller is kept. It
    // has to come before QApplication, whose constructor picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

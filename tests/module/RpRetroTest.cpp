// The two retroactive resolutions: their layouts prepared over in-memory contracts and concepts
// (totals, amount in words, page header, service time), and the staff one over the demo data.

#include "FormTestSupport.h"
#include "RpLayoutCheck.h"
#include "tests/platform/report/RtfFidelity.h"

#include "module/DTalvornRp.h"
#include "platform/data/Field.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "platform/report/Units.h"
#include "platform/values/DateTime.h"
#include "platform/values/FormatSettings.h"
#include "shared/MontoEscrito.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/server/demo/DemoData.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace report;

namespace {

TDateTime fecha(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

// The legal page is 215.9 by 355.6 mm. Taking off the left and right margins of 27 and 20 leaves
// 168.9 of width, and the top and bottom ones of 25 and 42.5 leave 288.1 of height. A change of
// margins has to be made here too.
const QRectF kAreaLegal(27, 25, 168.9, 288.1);

// Texts of the prepared pages by memo name, in print order.
QStringList Textos(const std::vector<RenderedPage>& pages, const QString& memo)
{
    // The list gets one entry per rendered item, so a memo that continues on another page gives
    // two entries. Tests on long texts therefore join the list before comparing, while tests on
    // amounts compare it whole and so also catch a figure printed twice.
    QStringList out;
    for (const RenderedPage& p : pages)
        for (const RenderedItem& i : p.items)
            if (i.name == memo)
                out << i.plainText();
    return out;
}

// The layout faults, leaving out the frames drawn around the page body; lines only need their
// ends inside the printable area.
QStringList Faltas(const std::vector<RenderedPage>& pages)
{
    // The lines are checked first, because the second pass takes them out together with the
    // frames. What remains goes to the general layout check, which would otherwise measure the
    // frames against the texts they surround.
    QStringList faltas;
    // The area is widened by 0.2 mm on each side, so rounding in the unit conversion does not
    // count as a fault. This check works in report units, while the shared one at the end receives
    // the area in millimetres.
    const double eps = Units::fromMm(0.2);
    const QRectF area = Units::fromMm(kAreaLegal).adjusted(-eps, -eps, eps, eps);
    // The pages are copied because items are erased from them and the caller's are const.
    std::vector<RenderedPage> cajas = pages;
    for (RenderedPage& p : cajas) {
        for (const RenderedItem& i : p.items)
            if (i.kind == RenderedItem::Kind::Line && !(area.contains(i.line.p1()) && area.contains(i.line.p2())))
                faltas << QStringLiteral("page %1: %2 outside the printable area").arg(p.number).arg(i.name);
        std::erase_if(p.items, [](const RenderedItem& i) {
            return i.kind == RenderedItem::Kind::Line || i.name.startsWith(u"MmoMarco");
        });
    }
    return faltas + rptest::FaltasDeDiagramacion(cajas, kAreaLegal);
}

QString Unido(const QStringList& textos)
{
    // Line breaks become single spaces, so a comparison does not depend on where the memo happened
    // to wrap the text.
    return textos.join(u' ').replace(u'\n', u' ').simplified();
}

QString Dinero(double v)
{
    // In the mask the comma and the point stand for the thousands and decimal separators; the
    // characters printed come from the regional settings. 1200000 gives "$ 1.200.000,00".
    return FormatFloat(QStringLiteral("$ #,##0.00"), v);
}

// The report data module on its own, its resolutions reading in-memory contracts and concepts.
class RpRetroPlantilla : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The module has to be created before its reports are touched. Each report then loses the
        // module's own two data sets and gets the in-memory ones, whose names are those used in
        // template expressions such as [QryNmContr."Empleado"].
        rp.DoCreate();
        contr = std::make_unique<MemoryDataSet>(
            QStringLiteral("QryNmContr"),
            QStringList{u"cod_empl"_qs, u"nro_cont"_qs, u"Empleado"_qs, u"Cargo"_qs, u"cod_carg"_qs, u"Unidad"_qs,
                        u"fec_ingr"_qs, u"fec_deja"_qs, u"fec_venc"_qs, u"fec_reso"_qs, u"res_deja"_qs,
                        u"MotDeja"_qs, u"sue_basi"_qs});
        conceptos = std::make_unique<MemoryDataSet>(
            QStringLiteral("QryNmAcumuRes"),
            QStringList{u"FEC_ACUM"_qs, u"TIP_CONC"_qs, u"COD_CONC"_qs, u"NOM_CONC"_qs, u"VAL_ACUM"_qs,
                        u"DtfNmEnti"_qs});
        for (Report* r : {&rp.frxRptRetrPlant, &rp.frxRptRetrrural}) {
            r->RemoveDataSet(rp.frxDBDtsNmContr);
            r->RemoveDataSet(rp.frxDBDtsNmAcumuRes);
            // the concept detail stays as the test fills it
            r->SetHandler(u"QryNmContr"_qs, u"OnFirst"_qs, {});
            // With both handlers emptied, moving to another contract does not reload the concepts.
            // Every contract of a test therefore shows the same concept rows, which is why the
            // tests with two contracts expect equal totals for both.
            r->SetHandler(u"QryNmContr"_qs, u"OnNext"_qs, {});
            r->AddDataSet(*contr);
            r->AddDataSet(*conceptos);
            rp.CargarPlantilla(*r);  // preparing reads it again
        }
    }

    void TearDown() override
    {
        // The rural texts are global and outlive the fixture, so without this the texts of one
        // test would still be there for the next.
        for (QString& t : gStTextosRural)
            t.clear();
    }

    void Contrato(double cedula, const QString& nombre, TDateTime ingreso, TDateTime retiro)
    {
        // The values follow the column order given in SetUp. The contract expires on the day of
        // retirement and its acceptance is dated ten days earlier; post, unit and the basic salary
        // of 2,500,000 are the same for all contracts.
        contr->appendRow({Variant(cedula), Variant(u"1"_qs), Variant(nombre), Variant(u"Profesional Universitario"_qs),
                          Variant(u"219"_qs), Variant(u"DIRECCIÓN ADMINISTRATIVA"_qs), Variant::fromDate(ingreso),
                          Variant::fromDate(retiro), Variant::fromDate(retiro), Variant::fromDate(retiro - 10),
                          Variant(u"0457"_qs), Variant(u"Renuncia voluntaria"_qs), Variant(2500000.0)});
    }

    void Concepto(const char16_t* tipo, int codigo, const char16_t* nombre, double valor, const char16_t* entidad = u"")
    {
        // Amounts are positive for both types: "I" adds to the income and "E" to the deductions.
        // The row carries no contract key, so nothing in it ties it to one contract.
        conceptos->appendRow({Variant::fromDate(fecha(2026, 4, 30)), Variant(QString::fromUtf16(tipo)), Variant(codigo),
                              Variant(QString::fromUtf16(nombre)), Variant(valor), Variant(QString::fromUtf16(entidad))});
    }

    TDtmTalvornRp rp;
    std::unique_ptr<MemoryDataSet> contr, conceptos;
};

TEST_F(RpRetroPlantilla, BothPagesOfBothReportsAreLegalPortraitWithTheirMargins)
{
    for (Report* r : {&rp.frxRptRetrPlant, &rp.frxRptRetrrural}) {
        SCOPED_TRACE(r->name().toStdString());
        // The rest of the body depends on this count, so a mismatch ends the test here.
        ASSERT_EQ(r->pages().size(), 2u);
        for (const auto& p : r->pages()) {
            EXPECT_EQ(p->pageSizeMm(), QSizeF(215.9, 355.6));
            EXPECT_DOUBLE_EQ(p->marginLeft, 27.0);
            EXPECT_DOUBLE_EQ(p->marginRight, 20.0);
            EXPECT_DOUBLE_EQ(p->marginTop, 25.0);
            EXPECT_DOUBLE_EQ(p->marginBottom, 42.5);
            // The width comes from subtracting margins in floating point, so it is compared with a
            // tolerance, unlike the values read straight from the page.
            EXPECT_NEAR(p->bandWidthMm(), 168.9, 1e-9);
        }
        EXPECT_TRUE(r->hasVariable(u"gStResNum"_qs));
        EXPECT_TRUE(r->hasVariable(u"gStAgnoRes"_qs));
        for (const char16_t* n : {u"PageHeader2", u"MasterData1", u"Subreport1", u"Header1", u"MasterData2",
                                  u"Footer1", u"ReportSummary1", u"MmoValIngr", u"MmoValEgre", u"MmoOtrPago",
                                  u"MmoDeduc", u"MmoReconocer", u"MmoTotDeduc", u"MmoTot", u"MmoValLetra"})
            EXPECT_NE(r->FindObject(QString::fromUtf16(n)), nullptr) << QString::fromUtf16(n).toStdString();
    }
    // The loop bounds are part of the check: the staff layout needs DetailData1 to DetailData12,
    // and the rural one below needs Child1 to Child21.
    for (int n = 1; n <= 12; ++n)
        EXPECT_NE(rp.frxRptRetrPlant.FindBand(QStringLiteral("DetailData%1").arg(n)), nullptr) << n;
    for (int n = 1; n <= 21; ++n)
        EXPECT_NE(rp.frxRptRetrrural.FindBand(QStringLiteral("Child%1").arg(n)), nullptr) << n;
    for (const char16_t* n : {u"Memo6", u"Memo17", u"Memo29"})
        EXPECT_NE(rp.frxRptRetrrural.FindMemo(QString::fromUtf16(n)), nullptr);
}

// Income and deduction sums, the net in figures and in words, and the first article's amount.
TEST_F(RpRetroPlantilla, TotalsAndTheNetInWordsOfEachContract)
{
    struct Caso
    {
        const char* nombre;
        std::vector<std::pair<const char16_t*, double>> filas;  // type, value
        // The expected sums are written by hand rather than added up from the rows, so they stay
        // independent of the addition being tested.
        double ingresos, egresos;
    };
    // The second case gives a net of -50,000.25, so the amount in words and the figure must also
    // cope with a negative. In the third, 0.1 plus 0.2 is not exactly 0.3 in floating point, and
    // the two must still print alike at two decimals.
    const Caso casos[] = {
        {"income above deductions", {{u"I", 1000000.0}, {u"I", 200000.0}, {u"E", 150000.0}}, 1200000.0, 150000.0},
        {"deductions above income", {{u"I", 100000.0}, {u"E", 150000.25}}, 100000.0, 150000.25},
        {"cents", {{u"I", 0.1}, {u"I", 0.2}, {u"E", 0.05}}, 0.3, 0.05},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // All cases share one report module. Without clearing, the second case would also add up
        // the rows of the first, and a sum kept by the report between two preparations would show
        // here as a wrong total.
        contr->clear();
        conceptos->clear();
        Contrato(80123456, u"ana maría pérez"_qs, fecha(2010, 3, 1), fecha(2026, 2, 15));
        int codigo = 601;
        for (const auto& [tipo, valor] : c.filas)
            Concepto(tipo, codigo++, u"RETROACTIVO", valor, QStringView(tipo) == u"E" ? u"NUEVA EPS" : u"");
        rp.frxRptRetrPlant.PrepareReport();
        const auto& pages = rp.frxRptRetrPlant.preparedPages();
        const double neto = c.ingresos - c.egresos;

        // Each row fills one of the two value columns and leaves the other blank. The first case
        // thus expects two texts in the income column and one in the deductions column, in row
        // order.
        QStringList ingresos, egresos;
        for (const auto& [tipo, valor] : c.filas) {
            ingresos << (QStringView(tipo) == u"I" ? Dinero(valor) : QString());
            egresos << (QStringView(tipo) == u"I" ? QString() : Dinero(valor));
        }
        // empty cells print nothing
        ingresos.removeAll(QString());
        egresos.removeAll(QString());
        EXPECT_EQ(Textos(pages, u"MmoValIngr"_qs), ingresos);
        EXPECT_EQ(Textos(pages, u"MmoValEgre"_qs), egresos);
        // The income total appears in two places, the table footer and the amount to recognise,
        // and the deductions total likewise. Both places must agree with the same sum.
        EXPECT_EQ(Textos(pages, u"MmoOtrPago"_qs), QStringList{Dinero(c.ingresos)});
        EXPECT_EQ(Textos(pages, u"MmoReconocer"_qs), QStringList{Dinero(c.ingresos)});
        EXPECT_EQ(Textos(pages, u"MmoDeduc"_qs), QStringList{Dinero(c.egresos)});
        EXPECT_EQ(Textos(pages, u"MmoTotDeduc"_qs), QStringList{Dinero(c.egresos)});
        EXPECT_EQ(Textos(pages, u"MmoTot"_qs), QStringList{Dinero(neto)});
        // The words and the bracketed figure are built from the same net, so the test checks how
        // the report composes them; the wording itself rests on MontoEnLetras.
        const QString paga = MontoEnLetras(neto) + FormatFloat(u" ($ #,##0.00)"_qs, neto);
        EXPECT_EQ(Textos(pages, u"MmoValLetra"_qs).join(u' ').replace(u'\n', u' ').simplified(),
                  (u"TOTAL A PAGAR: "_qs + paga).simplified());
        EXPECT_TRUE(Textos(pages, u"MmoArticulo1"_qs).join(u' ').replace(u'\n', u' ').simplified().contains(paga.simplified()));
        // The name was entered in lower case with accents, so this also covers the conversion to
        // capitals of í and é.
        EXPECT_TRUE(Unido(Textos(pages, u"MmoArticulo1"_qs)).contains(u"ANA MARÍA PÉREZ"_qs));
        EXPECT_EQ(Textos(pages, u"MmoSueBasi"_qs), QStringList{u"$ 2.500.000,00"_qs});
    }
}

TEST_F(RpRetroPlantilla, TheEdgeCaseFiguresWithTheRegionalSeparators)
{
    // The amounts expected here are literals, so wrong separators show up even though the previous
    // test formats its expected totals with FormatFloat. The net is 1,000,000 + 200,000 - 150,000
    // = 1,050,000.
    Contrato(80123456, u"ANA PÉREZ"_qs, fecha(2010, 3, 1), fecha(2026, 2, 15));
    Concepto(u"I", 601, u"RETROACTIVO SUELDO", 1000000.0);
    Concepto(u"I", 602, u"RETROACTIVO SUBSIDIO", 200000.0);
    Concepto(u"E", 651, u"APORTE SALUD", 150000.0, u"NUEVA EPS");
    rp.frxRptRetrPlant.PrepareReport();
    const auto& pages = rp.frxRptRetrPlant.preparedPages();
    EXPECT_EQ(Textos(pages, u"MmoOtrPago"_qs), QStringList{u"$ 1.200.000,00"_qs});
    EXPECT_EQ(Textos(pages, u"MmoTotDeduc"_qs), QStringList{u"$ 150.000,00"_qs});
    EXPECT_EQ(Textos(pages, u"MmoTot"_qs), QStringList{u"$ 1.050.000,00"_qs});
    const QString letra = Textos(pages, u"MmoValLetra"_qs).join(u' ').replace(u'\n', u' ');
    EXPECT_TRUE(letra.startsWith(u"TOTAL A PAGAR: "_qs)) << letra.toStdString();
    // The amount in words closes with five asterisks, and the figure in brackets follows them
    // directly.
    EXPECT_TRUE(letra.endsWith(u"***** ($ 1.050.000,00)"_qs)) << letra.toStdString();
    // Three rows are printed but one entity is expected, because the two income rows have an empty
    // one and print nothing there.
    EXPECT_EQ(Textos(pages, u"MmoEntidad"_qs), QStringList{u"NUEVA EPS"_qs});
}

// Two contracts: a resolution each, the continuation header from the second page on and the
// preparer's block once, after the last one.
TEST_F(RpRetroPlantilla, TwoContractsTwoResolutionsHeaderFromPageTwoSummaryOnce)
{
    Contrato(80123456, u"ANA PÉREZ"_qs, fecha(2010, 3, 1), fecha(2026, 2, 15));
    Contrato(52987654, u"LUIS ROJAS"_qs, fecha(2001, 7, 16), fecha(2026, 3, 31));
    // The net is 350,000 less twice 14,000, so 322,000 for each contract, as both show the same
    // rows. If the sums were carried over, the second contract would state 644,000.
    Concepto(u"I", 601, u"RETROACTIVO SUELDO", 350000.0);
    Concepto(u"E", 651, u"APORTE SALUD", 14000.0, u"NUEVA EPS");
    Concepto(u"E", 652, u"APORTE PENSIÓN", 14000.0, u"COLPENSIONES");
    Report& r = rp.frxRptRetrPlant;
    r.PrepareReport();
    const auto& pages = r.preparedPages();
    ASSERT_GE(pages.size(), 2u);
    // Page numbers are collected per item, so a block printed twice on one page appears as a
    // repeated number and fails the comparisons below.
    QList<int> encabezados, membretes, resumenes;
    for (const RenderedPage& p : pages)
        for (const RenderedItem& i : p.items) {
            if (i.name == u"MmoEncabezado")
                encabezados << p.number;
            if (i.name == u"MmoPais")
                membretes << p.number;
            if (i.name == u"MmoElaboro")
                resumenes << p.number;
        }
    // The letterhead marks the start of a resolution. There must be one per contract, the first on
    // page 1 and the second on a later page; the size is asserted before the list is indexed.
    ASSERT_EQ(membretes.size(), 2);
    EXPECT_EQ(membretes[0], 1);
    EXPECT_GT(membretes[1], membretes[0]);
    // With four pages the continuation header is expected on exactly 2, 3 and 4, once each.
    QList<int> desdeLaSegunda;
    for (int n = 2; n <= int(pages.size()); ++n)
        desdeLaSegunda << n;
    EXPECT_EQ(encabezados, desdeLaSegunda);
    EXPECT_EQ(resumenes, QList<int>{int(pages.size())});
    // the frames of the page body reach the bottom margin on every page
    for (const RenderedPage& p : pages) {
        // A page may hold several pieces of the frame. Each must end at 355.6 - 42.5 = 313.1 mm
        // and start no higher than the top margin, and a page without a piece is a fault.
        int marcos = 0;
        for (const RenderedItem& i : p.items)
            if (i.name.startsWith(u"MmoMarco")) {
                ++marcos;
                EXPECT_NEAR(Units::toMm(i.rect.bottom()), 355.6 - 42.5, 0.05) << p.number << " " << i.name.toStdString();
                EXPECT_GE(Units::toMm(i.rect.top()), 25.0 - 0.05);
            }
        EXPECT_GE(marcos, 1) << p.number;
    }
    // each contract's sums start again
    EXPECT_EQ(Textos(pages, u"MmoTot"_qs), (QStringList{u"$ 322.000,00"_qs, u"$ 322.000,00"_qs}));
    const QStringList articulos = Textos(pages, u"MmoArticulo1"_qs);
    EXPECT_TRUE(Unido(articulos).contains(u"ANA PÉREZ"_qs));
    EXPECT_TRUE(Unido(articulos).contains(u"LUIS ROJAS"_qs));
    const QStringList faltas = Faltas(pages);
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

// A contract without concepts prints no table and states a net of zero, not the amount of the
// contract before it.
TEST_F(RpRetroPlantilla, AContractWithoutConceptsStatesZero)
{
    Contrato(80123456, u"ANA PÉREZ"_qs, fecha(2010, 3, 1), fecha(2026, 2, 15));
    // The variable is filled beforehand with an amount such as an earlier contract would leave.
    // The test passes only if preparing the report overwrites it even though there are no concepts
    // to add up.
    rp.frxRptRetrPlant.setVariable(u"gStValPaga"_qs, Variant(u"UN MILLÓN DE PESOS"_qs));
    rp.frxRptRetrPlant.PrepareReport();
    const auto& pages = rp.frxRptRetrPlant.preparedPages();
    // The total belongs to the table, which is not printed, so the zero has to be looked for in
    // the article.
    EXPECT_TRUE(Textos(pages, u"MmoTot"_qs).isEmpty());
    const QString articulo = Textos(pages, u"MmoArticulo1"_qs).join(u' ').replace(u'\n', u' ').simplified();
    EXPECT_TRUE(articulo.contains((MontoEnLetras(0) + u" ($ 0,00)"_qs).simplified())) << articulo.toStdString();
    EXPECT_FALSE(articulo.contains(u"MILLÓN"_qs));
}

TEST(RpRetroTiempo, YearsOf365QuarterDaysAndMonthsOf30Point4375)
{
    struct Caso { int dias, anos, meses, restantes; };
    // The cases sit on the boundaries: 365 days already make a year, 730 are still one day short
    // of two, and 3,653 make ten. For 1,000 days, two years take 730.5 and eight months 243.5,
    // which leaves 26 days.
    const Caso casos[] = {
        {1, 0, 0, 1},     {30, 0, 0, 30},  {31, 0, 1, 0},     {364, 0, 11, 29}, {365, 1, 0, 0},
        {366, 1, 0, 0},   {730, 1, 11, 29}, {731, 2, 0, 0},   {1000, 2, 8, 26}, {3653, 10, 0, 0},
    };
    for (const Caso& c : casos) {
        const TDtmTalvornRp::TTiempoRetro t = TDtmTalvornRp::TiempoServicioRetro(c.dias);
        EXPECT_EQ((std::tuple{t.Anos, t.Meses, t.Dias}), (std::tuple{c.anos, c.meses, c.restantes})) << c.dias;
    }
    // Parts that are zero are still written out.
    EXPECT_EQ(TDtmTalvornRp::TextoTiempoRetro(365), u"1 Año(s) 0 mes(es) 0 día(s)"_qs);
    EXPECT_EQ(TDtmTalvornRp::TextoTiempoRetro(1000), u"2 Año(s) 8 mes(es) 26 día(s)"_qs);
}

// The rural resolution prints the 27 texts; texts 9, 15 and 16 evaluate their expressions,
// among them the service time and the net to pay.
TEST_F(RpRetroPlantilla, RuralTextsWithTheServiceTimeAndTheNet)
{
    // Text n is stored at index n - 1, so texts 9, 15 and 16 are replaced below at 8, 14 and 15.
    // The bracketed words in the others would change or vanish if those texts were evaluated.
    for (int n = 1; n <= 27; ++n)
        gStTextosRural[n - 1] = QStringLiteral("Texto %1 [sin evaluar]").arg(n);
    gStTextosRural[8] = u"Que [QryNmContr.\"Empleado\"] laboró [gStLabor]."_qs;
    gStTextosRural[14] = u"ARTÍCULO PRIMERO: Reconocer [gStValPaga]."_qs;
    gStTextosRural[15] = u"ARTÍCULO SEGUNDO: Deducir [FormatFloat('#,##0.00', gDoValEgre)]."_qs;
    // 1 January 2025 to 31 December 2025: 365 days, one year
    Contrato(80123456, u"PEDRO GÓMEZ"_qs, fecha(2025, 1, 1), fecha(2025, 12, 31));
    // The first and the last day both count: the dates are 1,000 days apart and give 1,001 days of
    // service. That is one more than the 1,000 of the service time table, hence 27 days instead of
    // 26.
    Contrato(52987654, u"LUIS ROJAS"_qs, fecha(2023, 4, 6), fecha(2025, 12, 31));  // 1,001 days
    // The net is 400,000 - 16,000 = 384,000 for both contracts.
    Concepto(u"I", 601, u"RETROACTIVO SUELDO", 400000.0);
    Concepto(u"E", 651, u"APORTE SALUD", 16000.0, u"NUEVA EPS");
    Report& r = rp.frxRptRetrrural;
    r.PrepareReport();
    const auto& pages = r.preparedPages();
    // Memo numbers are not text numbers: Memo6 prints text 9, Memo17 text 15, Memo29 text 16 and
    // Memo26 text 27. The two contracts' texts are joined here in print order.
    EXPECT_EQ(Textos(pages, u"Memo6"_qs).join(u' ').replace(u'\n', u' '),
              u"Que PEDRO GÓMEZ laboró 1 Año(s) 0 mes(es) 0 día(s). Que LUIS ROJAS laboró 2 Año(s) 8 mes(es) 27 día(s)."_qs);
    const QString paga = (MontoEnLetras(384000) + u" ($ 384.000,00)"_qs).simplified();
    for (const QString& t : Textos(pages, u"Memo17"_qs))
        EXPECT_EQ(QString(t).replace(u'\n', u' ').simplified(), u"ARTÍCULO PRIMERO: Reconocer "_qs + paga + u'.');
    EXPECT_EQ(Textos(pages, u"Memo29"_qs),
              (QStringList{u"ARTÍCULO SEGUNDO: Deducir 16.000,00."_qs, u"ARTÍCULO SEGUNDO: Deducir 16.000,00."_qs}));
    // the other texts print as they stand
    EXPECT_EQ(Textos(pages, u"Memo3"_qs).value(0), u"Texto 3 [sin evaluar]"_qs);
    // One entry is expected although there are two contracts, so this text must not repeat with
    // each resolution.
    EXPECT_EQ(Textos(pages, u"Memo26"_qs), QStringList{u"Texto 27 [sin evaluar]"_qs});
    EXPECT_EQ(Textos(pages, u"MmoTot"_qs), (QStringList{u"$ 384.000,00"_qs, u"$ 384.000,00"_qs}));
    // Memo1 must be missing from page 1 and appear on at least one later page.
    QList<int> encabezados;
    for (const RenderedPage& p : pages)
        for (const RenderedItem& i : p.items)
            if (i.name == u"Memo1")
                encabezados << p.number;
    EXPECT_FALSE(encabezados.contains(1));
    EXPECT_FALSE(encabezados.isEmpty());
    const QStringList faltas = Faltas(pages);
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
    // For a look at the pages: ZB_RP_PDF_RURAL names a copy of the PDF.
    if (qEnvironmentVariableIsSet("ZB_RP_PDF_RURAL"))
        r.ExportToPdf(qEnvironmentVariable("ZB_RP_PDF_RURAL"));
}

// The staff resolution over the demo: a retired contract with the 2026 retroactive increase.
class RpRetroDemo : public formtest::ModuloCargado
{
};

TEST_F(RpRetroDemo, StaffResolutionOfARetroactiveContract)
{
    TDtmTalvorn* dtm = DtmTalvorn;
    TDtmTalvornRp* rp = DtmTalvornRp;
    // The period and the prototype code are set after the company change, so they hold the test's
    // values when the contracts are opened again.
    forma->cmbEmpresaChange();
    forma->gDtFecDesd = fecha(2026, 1, 1);
    forma->gDtFecHast = fecha(2026, 4, 30);
    forma->gSmCodProt = DemoFacts::kRetroPrototype2026;
    dtm->QryNmContr->Close();
    dtm->QryNmContr->Open();

    // the first contract with both income and deductions in the retroactive detail, a retired
    // one when there is one
    QString filtro;
    double ingresos = 0, egresos = 0;
    SClientDataSet& retro = *dtm->QryNmAcumuResRetro;
    // On a match the search returns at once, leaving the contract query on that record, its sums
    // in ingresos and egresos, and the filter text filled. An empty filter text means that nothing
    // was found.
    auto buscar = [&](bool soloRetirados) {
        for (dtm->QryNmContr->First(); !dtm->QryNmContr->Eof(); dtm->QryNmContr->Next()) {
            if (soloRetirados && dtm->QryNmContr->FieldByName(u"fec_deja"_qs).IsNull())
                continue;
            // The report's own handler is called by hand to load the retroactive detail of the
            // current contract, so the sums come from the rows the report will print.
            rp->frxDBDtsNmContrFirst(rp->frxDBDtsNmContr);
            ingresos = egresos = 0;
            // The conditional picks the variable to add to: type "I" goes to the income and
            // whatever else to the deductions.
            for (retro.First(); !retro.Eof(); retro.Next())
                (retro.FieldByName(u"TIP_CONC"_qs).AsString() == u"I" ? ingresos : egresos)
                    += retro.FieldByName(u"VAL_ACUM"_qs).AsFloat();
            if (ingresos > 0 && egresos > 0) {
                // The identity number is read as a double and turned into an integer first;
                // written as a double, 80123456 would come out in exponent form and break the
                // filter.
                filtro = QStringLiteral("cod_empl = %1 and nro_cont = '%2'")
                             .arg(qint64(dtm->QryNmContr->FieldByName(u"cod_empl"_qs).AsFloat()))
                             .arg(dtm->QryNmContr->FieldByName(u"nro_cont"_qs).AsString());
                return;
            }
        }
    };
    buscar(true);
    if (filtro.isEmpty())
        buscar(false);
    ASSERT_FALSE(filtro.isEmpty()) << "no demo contract with the 2026 retroactive";
    // The filter leaves a single contract, so each total is expected exactly once.
    dtm->QryNmContr->SetFilter(filtro);
    dtm->QryNmContr->SetFiltered(true);
    const QString nombre = dtm->QryNmContr->FieldByName(u"Empleado"_qs).AsString().toUpper();
    // The detail was last loaded for the contract found, so this is the number of concept rows the
    // resolution must print.
    const int filas = retro.RecordCount();

    Report& r = rp->frxRptRetrPlant;
    r.PrepareReport();
    const auto& pages = r.preparedPages();
    EXPECT_EQ(Textos(pages, u"MmoNomConc"_qs).size(), filas);
    EXPECT_EQ(Textos(pages, u"MmoOtrPago"_qs), QStringList{Dinero(ingresos)});
    EXPECT_EQ(Textos(pages, u"MmoTotDeduc"_qs), QStringList{Dinero(egresos)});
    EXPECT_EQ(Textos(pages, u"MmoTot"_qs), QStringList{Dinero(ingresos - egresos)});
    const QString paga = MontoEnLetras(ingresos - egresos) + FormatFloat(u" ($ #,##0.00)"_qs, ingresos - egresos);
    EXPECT_EQ(Textos(pages, u"MmoValLetra"_qs).join(u' ').replace(u'\n', u' ').simplified(),
              (u"TOTAL A PAGAR: "_qs + paga).simplified());
    const QStringList faltas = Faltas(pages);
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The checks on the prepared pages have already run by now; without the tool just the reading
    // of the PDF is left out.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("retro.pdf"));
    r.ExportToPdf(pdf);
    QProcess p;
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    // Runs of spaces and line breaks are collapsed, so a phrase is found even where the extracted
    // text wraps.
    const QString texto = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    for (const QString& e : {u"CONSIDERANDO:"_qs, u"RESUELVE:"_qs, u"NOTIFÍQUESE Y CÚMPLASE"_qs, u"ASIGNACIÓN BÁSICA"_qs,
                             nombre, Dinero(ingresos - egresos), u"TOTAL A PAGAR:"_qs})
        EXPECT_TRUE(texto.contains(e)) << e.toStdString();
    if (qEnvironmentVariableIsSet("ZB_RP_PDF_RETRO")) {
        // QFile::copy does not overwrite an existing file, so a copy from an earlier run is
        // removed first.
        QFile::remove(qEnvironmentVariable("ZB_RP_PDF_RETRO"));
        QFile::copy(pdf, qEnvironmentVariable("ZB_RP_PDF_RETRO"));
    }
}

}  // namespace

namespace {

// The staff resolution's RTF opened in a word processor: justified recitals, bold runs and the
// concept table stand where the PDF puts them, on the same pages.
TEST_F(RpRetroPlantilla, StaffResolutionRtfShowsWhatThePdfShows)
{
    if (const QString missing = rtfcheck::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    Contrato(80123456, u"OSORIO VALENCIA"_qs, fecha(2010, 3, 1), fecha(2026, 2, 15));
    Concepto(u"I", 601, u"RETROACTIVO SUELDO", 1000000.0);
    Concepto(u"E", 651, u"APORTE SALUD", 150000.0, u"NUEVA EPS");
    Report& r = rp.frxRptRetrPlant;
    r.PrepareReport();
    QTemporaryDir dir;
    const rtfcheck::Comparison c = rtfcheck::compareExports(r, dir.path(), u"resolucion"_qs);
    // Without a conversion there is no RTF worth reading in the rest of the test.
    ASSERT_TRUE(c.converted);
    EXPECT_TRUE(c.differences.isEmpty()) << c.differences.mid(0, 40).join(u'\n').toStdString();

    // Each recital is one paragraph of one box, which the word processor breaks into lines
    // itself: a word changed there reflows the recital. Only the emblem is a frame.
    const QString rtf = dir.filePath(u"resolucion.rtf"_qs);
    const QStringList paragraphs = rtfcheck::officeParagraphs(rtf, dir.path());
    int recitals = 0, pictures = 0;
    for (const RenderedPage& p : r.preparedPages())
        for (const RenderedItem& i : p.items) {
            pictures += i.kind == RenderedItem::Kind::Image;
            // A recital of a single line is passed over, since it could not show whether its lines
            // were exported as separate paragraphs.
            if (!i.name.startsWith(u"MmoConsiderando") || i.lines.size() < 2)
                continue;
            QString whole;
            // Bold words split a paragraph into runs, so the runs are put together again before
            // comparing.
            for (const TextRun& run : i.paragraphs.value(0))
                whole += run.text;
            if (i.plainText().simplified() != whole.simplified())
                continue;  // split over two pages
            ++recitals;
            // The list must hold an element equal to the whole recital. If the export wrote each
            // printed line as its own paragraph, no element would match.
            EXPECT_TRUE(paragraphs.contains(whole.simplified())) << whole.toStdString();
        }
    // The loop skips many items, so this makes sure that at least three recitals were really
    // compared.
    EXPECT_GE(recitals, 3);
    EXPECT_EQ(rtfcheck::officeFrames(rtf, dir.path()), pictures);
}

}  // namespace

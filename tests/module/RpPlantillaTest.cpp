// The staff worksheet template on its own: loaded from the module's resources and prepared over
// in-memory datasets, with the fill-in by name done by the test as the data module does it.

#include "module/DTalvornRp.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"
#include "platform/report/Units.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"

#include "RpLayoutCheck.h"
#include "tests/platform/report/RtfFidelity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

using namespace report;

namespace {

// The casts narrow without a check, so this is meant for the literal dates of the tests.
TDateTime fecha(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

// Memos that the data module writes by name.
const char16_t* const kMemosEscritos[] = {
    u"mmCargo", u"mmCargo2", u"mmEstadoCivil", u"mmDireccionResidencia", u"mmTelefonoResidencia",
    u"mmDepartamento", u"mmCiudad", u"mmDisposicionRetiro", u"mmCausalRetiro", u"mmFechaRetiro", u"mmAFC",
    u"mmFundamentoLegal", u"mmTipoReconocimiento", u"mmRSP_Clase", u"mmRSP_Numero", u"mmRSP_Fecha",
    u"mmRSP_FechaDesde", u"mmRSP_FechaHasta", u"mmRSP_Agnios", u"mmRSP_Meses", u"mmRSP_Dias", u"mmRSP_AA1",
    u"mmRSP_MM1", u"mmRSP_DD1", u"mmRSP_AA2", u"mmRSP_MM2", u"mmRSP_DD2", u"mmRSP_AA3", u"mmRSP_MM3",
    u"mmRSP_DD3",
};

// Runs the worksheet without a database: the datasets supply the rows, valores the named values,
// and the band handlers the texts that are written by name. Each test gets its own report and data
// and may change them before calling PrepareReport.
class RpPlantilla : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is a Qt resource, so the layout under test is the one compiled in.
        rpt.LoadFromFile(QStringLiteral(":/reports/frxHojaTrabajoPlanta.xml"));
        // Two contracts, which is why totals over the whole report come out doubled further down:
        // two identifications, six zero dates, four bold texts.
        contr = std::make_unique<MemoryDataSet>(
            QStringLiteral("QryNmContr"),
            QStringList{u"cod_empl"_qs, u"nro_cont"_qs, u"cod_niv1"_qs, u"fec_ingr"_qs},
            QList<QList<Variant>>{
                {Variant(80123456.0), Variant(u"1"_qs), Variant(u"07"_qs), Variant::fromDate(fecha(2010, 3, 1))},
                {Variant(52987654.0), Variant(u"2"_qs), Variant(u"03"_qs), Variant::fromDate(fecha(1990, 1, 1))},
            });
        // The blanks around the names are deliberate: the page must show "ANA MARÍA PÉREZ GÓMEZ"
        // with single blanks.
        emple = std::make_unique<MemoryDataSet>(
            QStringLiteral("QryBiEmple"), QStringList{u"nom_empl"_qs, u"ape_empl"_qs, u"fec_naci"_qs},
            QList<QList<Variant>>{{Variant(u"  ANA MARÍA "_qs), Variant(u"PÉREZ GÓMEZ "_qs),
                                   Variant::fromDate(fecha(1980, 5, 17))}});
        // The row with Id 8 is the one the layout prints in bold; the others print in the normal
        // weight.
        partidas = std::make_unique<MemoryDataSet>(
            QStringLiteral("QryPartidasComp"), QStringList{u"Id"_qs, u"Descripcion"_qs, u"Valor"_qs},
            QList<QList<Variant>>{{Variant(1), Variant(u"SUELDO BASICO"_qs), Variant(1200000.0)},
                                  {Variant(2), Variant(u"SUBSIDIO ALIMENTACION"_qs), Variant(50000.0)},
                                  {Variant(3), Variant(u"AUXILIO DE TRANSPORTE"_qs), Variant(60000.0)},
                                  {Variant(8), Variant(u"FACTOR PRESTACIONAL"_qs), Variant(1310000.0)}});
        // The footer adds these up: 1200000.00 + 50000.25 gives "$ 1.250.000,25", which also
        // covers the cents and the separators.
        ingresos = std::make_unique<MemoryDataSet>(
            QStringLiteral("cdsIngresos"), QStringList{u"Id"_qs, u"Descripcion"_qs, u"Valor"_qs},
            QList<QList<Variant>>{{Variant(1), Variant(u"SUELDO BASICO"_qs), Variant(1200000.0)},
                                  {Variant(5), Variant(u"SUBSIDIO ALIMENTACION"_qs), Variant(50000.25)}});
        // ValorCuota is the column that is totalled: 48000 + 150000 = 198000. One row has a null
        // start date and the other a real one, so both ways of printing a date occur.
        egresos = std::make_unique<MemoryDataSet>(
            QStringLiteral("cdsEgresos"),
            QStringList{u"Id"_qs, u"Descripcion"_qs, u"ValorLibranza"_qs, u"ValorCuota"_qs, u"FechaInicio"_qs},
            QList<QList<Variant>>{
                {Variant(70), Variant(u"APORTE SALUD"_qs), Variant(0.0), Variant(48000.0), Variant::Null()},
                {Variant(81), Variant(u"LIBRANZA BANCO"_qs), Variant(3000000.0), Variant(150000.0),
                 Variant::fromDate(fecha(2012, 2, 1))}});
        // These dates are zero, not null: there is a value, and the layout has to hide it.
        detalle = std::make_unique<MemoryDataSet>(
            QStringLiteral("cdsDetalleRSP"),
            QStringList{u"ClasePrestacion"_qs, u"Clase"_qs, u"Numero"_qs, u"Fecha"_qs, u"FechaDesde"_qs,
                        u"FechaHasta"_qs, u"Agnios"_qs, u"Meses"_qs, u"Dias"_qs},
            QList<QList<Variant>>{{Variant(u"LICENCIAS NR, SANCIONES"_qs), Variant(u"."_qs), Variant(u"."_qs),
                                   Variant::fromDate(0), Variant::fromDate(0), Variant::fromDate(0), Variant(0),
                                   Variant(0), Variant(0)}});
        // The fixture keeps ownership. Tests reach the same datasets through these pointers to
        // refill them between two preparations.
        for (MemoryDataSet* ds : {contr.get(), emple.get(), partidas.get(), ingresos.get(), egresos.get(), detalle.get()})
            rpt.AddDataSet(*ds);

        // Looks the name up when the report asks, so a test can still change valores after SetUp.
        // Returning false says that the name is not one of these values.
        rpt.OnGetValue = [this](const QString& name, Variant& value) {
            auto it = valores.constFind(name);
            if (it == valores.constEnd())
                return false;
            value = *it;
            return true;
        };
        // The first note has two lines and the second none, which the test of stretching bands
        // relies on. The issue date is passed as a plain number and must print as 15/06/2013.
        valores = {
            {u"gFechaExpedicion"_qs, Variant(double(fecha(2013, 6, 15)))},
            {u"gFuerza"_qs, Variant(u"EJÉRCITO"_qs)},
            {u"gNombreElaboro"_qs, Variant(u"LUIS ROJAS"_qs)},
            {u"gCargoElaboro"_qs, Variant(u"AUXILIAR"_qs)},
            {u"gNombreVoBo"_qs, Variant(u"MARTA DÍAZ"_qs)},
            {u"gCargoVoBo"_qs, Variant(u"COORDINADORA"_qs)},
            {u"gNombrePrincipal"_qs, Variant(u"CARLOS LEÓN"_qs)},
            {u"gCargoPrincipal"_qs, Variant(u"DIRECTOR"_qs)},
            {u"gNota1"_qs, Variant(u"Primera línea\r\nSegunda línea\r\n"_qs)},
            {u"gNota2"_qs, Variant(QString())},
            {u"gNota3"_qs, Variant(u"Nota tres\r\n"_qs)},
            {u"gPeriodoNomina"_qs, Variant(u"Junio de 2013"_qs)},
            {u"gDiasNomina"_qs, Variant(u"30"_qs)},
            {u"gGradoNomina"_qs, Variant(u"GRADO: 5"_qs)},
        };
        // The data module's fill-in, by name, for the contract on which QryNmContr stands.
        rpt.SetHandler(u"MasterData1"_qs, u"OnBeforePrint"_qs, [this](ReportComponent&) {
            // Counts how often the band is about to print, which must be once for each contract
            // and not once for each page.
            ++identificaciones;
            // Everything is blanked before it is filled. Without this a memo not written for the
            // current contract would show the layout's "xxx" or the text of the contract before.
            for (const char16_t* n : kMemosEscritos)
                escribir(QString::fromUtf16(n), QString());
            escribir(u"mmCargo"_qs, u"101 - PROFESIONAL UNIVERSITARIO"_qs);
            escribir(u"mmCargo2"_qs, u"PROFESIONAL UNIVERSITARIO"_qs);
            escribir(u"mmEstadoCivil"_qs, u"Casado(a)"_qs);
            // Spelt with a small c here and with a capital in the list above; memos are looked up
            // without regard to case, so both mean the same one.
            escribir(u"mmRSP_clase"_qs, u"ACTA"_qs);
            // Gives every cell a text that tells its place: row 3, column 5 gets 3 * 10 + 5 = 35.
            // With columns up to 8 no two cells share a number.
            for (int r = 1; r <= 5; ++r)
                for (int c = 1; c <= 8; ++c)
                    escribir(QStringLiteral("mmRSP_%1_%2").arg(r).arg(c), QString::number(r * 10 + c));
        });
        rpt.SetHandler(u"GroupFooter4"_qs, u"OnBeforePrint"_qs, [this](ReportComponent&) {
            // Written when the footer is about to print, which comes after the blanking done at
            // MasterData1; the totals not named here stay empty.
            escribir(u"mmRSP_AA1"_qs, u"3"_qs);
            escribir(u"mmRSP_MM3"_qs, u"0"_qs);
            escribir(u"mmRSP_DD2"_qs, u"1"_qs);
        });
    }

    // A name without a memo is passed over in silence, so a misspelling here shows no error. The
    // test that looks up every memo by name is what catches one missing from the layout.
    void escribir(const QString& name, const QString& text)
    {
        if (Memo* m = rpt.FindMemo(name))
            m->setText(text);
    }

    // Every text of one page item by item: "band|name|text".
    static QStringList textos(const RenderedPage& page)
    {
        QStringList out;
        // Texts made only of blanks are left out, and a line break inside a text becomes a slash,
        // so each entry stays on one line, as in "Child7|mmFirmaPrincipal|CARLOS LEÓN/DIRECTOR".
        for (const RenderedItem& item : page.items)
            if (item.kind == RenderedItem::Kind::Text && !item.plainText().trimmed().isEmpty())
                out << item.band + u'|' + item.name + u'|' + item.plainText().replace(u'\n', u'/');
        return out;
    }

    Report rpt;
    std::unique_ptr<MemoryDataSet> contr, emple, partidas, ingresos, egresos, detalle;
    // Values the report asks for by name; to have an effect, a change must be made before
    // PrepareReport.
    QHash<QString, Variant> valores;
    int identificaciones = 0;
};

TEST_F(RpPlantilla, PageIsA4PortraitWithTenMillimetreMargins)
{
    // Fatal on purpose, because the next line uses the first page.
    ASSERT_EQ(rpt.pages().size(), 1u);
    const ReportPage& p = *rpt.pages().front();
    EXPECT_EQ(p.pageSizeMm(), QSizeF(210, 297));
    // The paper width less both side margins: 210 - 10 - 10 = 190.
    EXPECT_DOUBLE_EQ(p.bandWidthMm(), 190.0);
    EXPECT_DOUBLE_EQ(p.marginTop, 10.0);
    EXPECT_DOUBLE_EQ(p.marginBottom, 10.0);
}

TEST_F(RpPlantilla, HoldsTheMemosTheDataModuleWritesWithPlaceholders)
{
    struct Caso { const char16_t* nombre; const char16_t* texto; };
    const Caso casos[] = {
        {u"mmCargo", u"xxx"}, {u"mmCargo2", u"xxxx"}, {u"mmEstadoCivil", u"xxx"}, {u"mmDireccionResidencia", u"xxx"},
        {u"mmTelefonoResidencia", u"xxx"}, {u"mmDepartamento", u"xxx"}, {u"mmCiudad", u"xxx"},
        {u"mmDisposicionRetiro", u"xxx"}, {u"mmCausalRetiro", u"xxx"}, {u"mmFechaRetiro", u"xxx"},
        {u"mmAFC", u"xxx"}, {u"mmFundamentoLegal", u"xxx"}, {u"mmTipoReconocimiento", u"xxx"},
        // the first row of the relation and its totals start empty; looked up without regard to case
        {u"MMRSP_CLASE", u""}, {u"mmRSP_Numero", u""}, {u"mmRSP_Fecha", u""}, {u"mmRSP_FechaDesde", u""},
        {u"mmRSP_FechaHasta", u""}, {u"mmRSP_Agnios", u""}, {u"mmRSP_Meses", u""}, {u"mmRSP_Dias", u""},
        {u"mmRSP_AA1", u""}, {u"mmRSP_MM1", u""}, {u"mmRSP_DD1", u""}, {u"mmRSP_AA2", u""}, {u"mmRSP_MM2", u""},
        {u"mmRSP_DD2", u""}, {u"mmRSP_AA3", u""}, {u"mmRSP_MM3", u""}, {u"mmRSP_DD3", u""},
    };
    for (const Caso& c : casos) {
        // Nothing has been prepared yet, so these are the texts of the layout itself, before the
        // handlers write to any memo.
        const Memo* m = rpt.FindMemo(QString::fromUtf16(c.nombre));
        ASSERT_NE(m, nullptr) << QString::fromUtf16(c.nombre).toStdString();
        EXPECT_EQ(m->text(), QString::fromUtf16(c.texto)) << QString::fromUtf16(c.nombre).toStdString();
    }
    // The relation's grid of 5 by 8 cells is only checked for presence, since the data module
    // builds these names from row and column numbers.
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 8; ++c)
            EXPECT_NE(rpt.FindMemo(QStringLiteral("mmRSP_%1_%2").arg(r).arg(c)), nullptr) << r << "_" << c;
}

TEST_F(RpPlantilla, BandsPrintInTheWorksheetOrder)
{
    rpt.PrepareReport();
    // Repeats are folded in two steps. Neighbouring items of one band count once, and
    // removeDuplicates then keeps the first occurrence of each name, so the letterhead of later
    // pages and the whole second contract add nothing.
    QStringList bandas;
    for (const RenderedPage& p : rpt.preparedPages())
        for (const RenderedItem& i : p.items)
            if (!i.band.isEmpty() && (bandas.isEmpty() || bandas.last() != i.band))
                bandas << i.band;
    bandas.removeDuplicates();
    // The order of first appearance on paper, which is not the order of the numbers: Child10 to
    // Child12 come before Child6, and Child7 with the signatures closes the sheet.
    const QStringList esperadas = {
        u"Header1"_qs, u"MasterData1"_qs, u"Child1"_qs, u"Child2"_qs, u"Child3"_qs, u"Child4"_qs, u"DetailData4"_qs,
        u"GroupFooter4"_qs, u"Child5"_qs, u"DetailData1"_qs, u"GroupHeader1"_qs, u"DetailData2"_qs,
        u"GroupFooter1"_qs, u"GroupHeader2"_qs, u"DetailData3"_qs, u"GroupFooter2"_qs, u"Child10"_qs,
        u"Child11"_qs, u"Child12"_qs, u"Child6"_qs, u"Child8"_qs, u"Child9"_qs, u"Child7"_qs,
    };
    EXPECT_EQ(bandas, esperadas);
}

TEST_F(RpPlantilla, EveryContractStartsAPageWithTheLetterhead)
{
    rpt.PrepareReport();
    const auto& pages = rpt.preparedPages();
    // With fewer than two pages the two contracts could not each have started one.
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(identificaciones, 2);
    // Counts the pages that carry the identification title, one for each contract.
    int hojas = 0;
    for (const RenderedPage& p : pages) {
        const QStringList t = textos(p);
        EXPECT_TRUE(t.contains(u"Header1|mmTitulo|HOJA DE TRABAJO PLANTA"_qs)) << "page " << p.number;
        if (t.contains(u"MasterData1|mmTitIdentificacion|IDENTIFICACIÓN"_qs)) {
            ++hojas;
            // the identification is the first thing under the letterhead
            const RenderedItem* primero = nullptr;
            // The items are searched in their stored order, and the first one of the band is taken
            // as its beginning.
            for (const RenderedItem& i : p.items)
                if (i.band == u"MasterData1")
                    { primero = &i; break; }
            ASSERT_NE(primero, nullptr);
            // Measured from the edge of the paper, so the 40 mm include the top margin of 10 mm
            // and the letterhead.
            EXPECT_LT(Units::toMm(primero->rect.top()), 40.0);
        }
    }
    EXPECT_EQ(hojas, 2);
}

TEST_F(RpPlantilla, ShowsExpressionsValuesAndWrittenMemos)
{
    rpt.PrepareReport();
    const QStringList t = textos(rpt.preparedPages().front());
    // Each entry exercises a different route to the page: expressions over datasets, named values
    // from valores, memos written by a handler, and the totals in the footers.
    const QStringList esperados = {
        u"MasterData1|mmHojaServicio|07 - 80123456"_qs,
        u"MasterData1|mmFechaExpedicion|15/06/2013"_qs,
        u"MasterData1|mmFuerza|EJÉRCITO"_qs,
        u"MasterData1|mmNombres|ANA MARÍA PÉREZ GÓMEZ"_qs,
        u"MasterData1|mmCedula|80123456"_qs,
        u"MasterData1|mmCargo|101 - PROFESIONAL UNIVERSITARIO"_qs,
        u"MasterData1|mmEstadoCivil|Casado(a)"_qs,
        u"MasterData1|mmFechaNacimiento|17/05/1980"_qs,
        u"Child1|mmFechaIngreso|01/03/2010"_qs,
        u"Child3|mmRSP_3_5|35"_qs,
        u"Child3|mmLblRSP2_4|TIEMPO LIQUIDACION"_qs,
        u"Child4|mmCargo2|PROFESIONAL UNIVERSITARIO"_qs,
        u"Child4|mmRSP_clase|ACTA"_qs,
        u"DetailData4|mmDetRSPClasePrestacion|LICENCIAS NR, SANCIONES"_qs,
        u"GroupFooter4|mmRSP_AA1|3"_qs,
        u"GroupFooter4|mmRSP_DD2|1"_qs,
        u"GroupFooter1|mmTotIngresos|$ 1.250.000,25"_qs,
        u"GroupFooter2|mmTotEgresos|$ 198.000,00"_qs,
        u"DetailData3|mmEgrFechaInicio|01/02/2012"_qs,
        u"Child7|mmFirmaElaboro|Elaboró: LUIS ROJAS/AUXILIAR"_qs,
        u"Child7|mmFirmaVoBo|VoBo: MARTA DÍAZ/COORDINADORA"_qs,
        u"Child7|mmFirmaPrincipal|CARLOS LEÓN/DIRECTOR"_qs,
    };
    // Collected from all pages, because the lower bands of a contract may fall on a later page
    // than its identification.
    QStringList todas;
    for (const RenderedPage& p : rpt.preparedPages())
        todas << textos(p);
    // The entries are looked for one by one, so a failure names the text that is missing.
    for (const QString& e : esperados)
        EXPECT_TRUE(todas.contains(e)) << e.toStdString();
    // placeholders never print
    for (const QString& s : todas)
        EXPECT_FALSE(s.endsWith(u"|xxx") || s.endsWith(u"|xxxx")) << s.toStdString();
    Q_UNUSED(t);

    // The payroll headings keep the layout's text; blanks between words are the layout engine's.
    EXPECT_EQ(rpt.FindMemo(u"mmTitHaberes"_qs)->text(),
              u"HABERES :  ULTIMA NOMINA [gPeriodoNomina]     DIAS:  [gDiasNomina]    [gGradoNomina]"_qs);
    // The layout's text still holds the bracketed names after preparing; the values go into the
    // prepared pages and not back into the memo.
    EXPECT_EQ(rpt.FindMemo(u"mmTitDeducciones"_qs)->text(),
              u"DEDUCCIONES:  ULTIMA NOMINA [gPeriodoNomina]     DIAS:  [gDiasNomina]    [gGradoNomina]"_qs);
    // simplified() reduces each run of blanks to one, so the comparison below does not depend on
    // how the words are spaced.
    QStringList simples;
    for (const QString& s : todas)
        simples << s.simplified();
    EXPECT_TRUE(simples.contains(u"GroupHeader1|mmTitHaberes|HABERES : ULTIMA NOMINA Junio de 2013 DIAS: 30 GRADO: 5"_qs));
    EXPECT_TRUE(simples.contains(u"GroupHeader2|mmTitDeducciones|DEDUCCIONES: ULTIMA NOMINA Junio de 2013 DIAS: 30 GRADO: 5"_qs));
}

TEST_F(RpPlantilla, ZeroDatesPrintWhiteOnWhiteAndItemEightInBold)
{
    rpt.PrepareReport();
    // Counted so that the checks inside the loops cannot pass merely because no item matched.
    int fechasCero = 0, negritas = 0;
    for (const RenderedPage& p : rpt.preparedPages()) {
        for (const RenderedItem& i : p.items) {
            // The prefix takes in the three date columns of the row: the date itself, the from
            // date and the to date.
            if (i.band == u"DetailData4" && i.name.startsWith(u"mmDetRSPFecha")) {
                ++fechasCero;
                // The item stays on the page with its text; what hides it is the white letter on a
                // white ground, so both colours are checked.
                EXPECT_EQ(i.font.color, QColor(Qt::white)) << i.name.toStdString();
                EXPECT_EQ(i.fill, QColor(Qt::white)) << i.name.toStdString();
            }
            if (i.band == u"DetailData3" && i.name == u"mmEgrFechaInicio") {  // a null date prints nothing
                EXPECT_TRUE(i.plainText().isEmpty() || i.plainText() == u"01/02/2012") << i.plainText().toStdString();
            }
            // Only bold items are examined here. An ordinary row that turned bold would fail the
            // text check below, and a row with Id 8 that lost its weight would lower the count.
            if (i.band == u"DetailData1" && (i.name == u"mmPartDescripcion" || i.name == u"mmPartValor"))
                if (i.font.bold) {
                    ++negritas;
                    EXPECT_TRUE(i.plainText() == u"FACTOR PRESTACIONAL" || i.plainText() == u"$ 1.310.000,00")
                        << i.plainText().toStdString();
                }
        }
    }
    // One row with three dates, printed for two contracts: 1 * 3 * 2 = 6.
    EXPECT_EQ(fechasCero, 6);  // three dates, two contracts
    // Description and value of the row with Id 8, for two contracts: 2 * 2 = 4.
    EXPECT_EQ(negritas, 4);
}

TEST_F(RpPlantilla, NotesStretchTheirBandsAndSignaturesFollow)
{
    rpt.PrepareReport();
    // A value of -1 means not seen yet. Only the first occurrence is kept, so all three measures
    // come from the first contract even if its bands spread over several pages.
    double nota1 = -1, nota2 = -1, firma = -1;
    const RenderedPage* pagina = nullptr;
    for (const RenderedPage& p : rpt.preparedPages()) {
        for (const RenderedItem& i : p.items) {
            if (i.name == u"mmNota1" && nota1 < 0) { nota1 = i.rect.height(); pagina = &p; }
            if (i.name == u"mmNota2" && nota2 < 0) nota2 = i.rect.height();
            if (i.name == u"mmFirmaPrincipal" && firma < 0) firma = i.rect.top();
        }
        // Stops at the page with the first signature, before the second contract is reached.
        if (firma >= 0) break;
    }
    ASSERT_NE(pagina, nullptr);
    EXPECT_GT(nota1, nota2 * 1.5);  // two lines against an empty note
    EXPECT_GT(firma, 0);
}

// A value that wraps pushes the rows below it down, their labels with them, so every label
// stays on the line of its own value.
TEST_F(RpPlantilla, LabelsFollowTheirValuesWhenAValueWraps)
{
    // Long enough to need a second line in its box; the report reads it when it is prepared.
    valores[u"gFuerza"_qs] = Variant(u"SUBDIRECCIÓN ADMINISTRATIVA, FINANCIERA Y DE GESTIÓN DEL TALENTO HUMANO Y DE LAS RELACIONES LABORALES"_qs);
    rpt.SetHandler(u"MasterData1"_qs, u"OnBeforePrint"_qs, [this](ReportComponent&) {
        // Dropping the leading "mm" turns mmCargo into the text "Cargo", so every written memo has
        // a short text of one word, and the long one below replaces a single row.
        for (const char16_t* n : kMemosEscritos)
            escribir(QString::fromUtf16(n), QString::fromUtf16(n).mid(2));  // the memo's name as its text
        escribir(u"mmFundamentoLegal"_qs,
                 u"DECRETO LEY 1042 DE 1978, DECRETO 1045 DE 1978 Y LEY 909 DE 2004 - RÉGIMEN DE LOS EMPLEADOS PÚBLICOS"_qs);
    });
    rpt.PrepareReport();
    const RenderedPage& p = rpt.preparedPages().front();
    // Searches the first page only. The pointer refers to an item of the prepared pages, so it
    // must not be used after preparing again.
    auto caja = [&](const char16_t* nombre) -> const RenderedItem* {
        for (const RenderedItem& i : p.items)
            if (i.name == QStringView(nombre))
                return &i;
        return nullptr;
    };
    const RenderedItem* fuerza = caja(u"mmFuerza");
    ASSERT_NE(fuerza, nullptr);
    // Guards the test itself: if the value fitted on one line nothing would be pushed down and the
    // checks below would prove nothing.
    ASSERT_GE(fuerza->lines.size(), 2);  // the value wraps

    // Label and value of each row, listed from top to bottom.
    const std::pair<const char16_t*, const char16_t*> filas[] = {
        {u"mmLblIdent3", u"mmFuerza"}, {u"mmLblIdent4", u"mmNombres"}, {u"mmLblIdent5", u"mmCedula"},
        {u"mmLblIdent6", u"mmCargo"}, {u"mmLblIdent7", u"mmEstadoCivil"}, {u"mmLblIdent8", u"mmFechaNacimiento"},
        {u"mmLblIdent9", u"mmDireccionResidencia"}, {u"mmLblIdent10", u"mmDepartamento"},
        {u"mmLblCiudad", u"mmCiudad"}, {u"mmLblIdent11", u"mmTelefonoResidencia"},
        {u"mmLblAFC2", u"mmFundamentoLegal"}, {u"mmLblAFC3", u"mmTipoReconocimiento"},
    };
    // Top of the value in the row before. Starting at -1 lets the first row pass.
    double anterior = -1;
    for (const auto& [etiqueta, valor] : filas) {
        SCOPED_TRACE(QString::fromUtf16(etiqueta).toStdString());
        const RenderedItem* e = caja(etiqueta);
        const RenderedItem* v = caja(valor);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(v, nullptr);
        // Label and value must start at the same height, within 0.05 mm to allow for rounding.
        EXPECT_NEAR(Units::toMm(e->rect.top()), Units::toMm(v->rect.top()), 0.05);
        // mmNombres is the row directly below the wrapped one. It must start no higher than the
        // bottom of the long value, which fails if the rows keep their places from the layout.
        if (QStringView(etiqueta) == u"mmLblIdent4") {  // the row under the wrapped value moved down
            EXPECT_GE(Units::toMm(v->rect.top()), Units::toMm(fuerza->rect.bottom()) - 0.05);
        }
        // These two rows are not required to start lower than the row listed before them. They
        // still set anterior, so the row after them is compared with their height.
        if (QStringView(etiqueta) != u"mmLblCiudad" && QStringView(etiqueta) != u"mmLblAFC2") {
            EXPECT_GT(v->rect.top(), anterior);
        }
        anterior = v->rect.top();
    }
}

// Nothing of a page overlaps another item or leaves its box or the printable area.
TEST_F(RpPlantilla, NothingOverlapsOrIsCut)
{
    // Longest texts the data module writes, to see that they fit.
    valores[u"gFuerza"_qs] = Variant(u"SUBDIRECCIÓN ADMINISTRATIVA, FINANCIERA Y DE GESTIÓN DEL TALENTO HUMANO"_qs);
    // Fills the second note, empty in the fixture, so that its band has to grow as well.
    valores[u"gNota2"_qs] = Variant(u"Una observación larga que ocupa más de una línea de la nota, escrita por quien elabora la hoja para dejar constancia de lo revisado.\r\n"_qs);
    // Runs when Child4 is about to print, after MasterData1 has blanked and filled the memos, so
    // these longer texts are the ones that reach the page.
    rpt.SetHandler(u"Child4"_qs, u"OnBeforePrint"_qs, [this](ReportComponent&) {
        escribir(u"mmCargo2"_qs, u"PROFESIONAL ESPECIALIZADO DE LA DIRECCIÓN"_qs);
        escribir(u"mmRSP_FechaDesde"_qs, u"01/03/2010"_qs);
        escribir(u"mmRSP_FechaHasta"_qs, u"15/06/2013"_qs);
        escribir(u"mmRSP_Numero"_qs, u"1234567890"_qs);
    });
    // The legal basis is written at the band that prints it, again after the blanking at
    // MasterData1, which would wipe it out otherwise.
    rpt.SetHandler(u"Child2"_qs, u"OnBeforePrint"_qs, [this](ReportComponent&) {
        escribir(u"mmFundamentoLegal"_qs,
                 u"DECRETO LEY 1042 DE 1978, DECRETO 1045 DE 1978 Y LEY 909 DE 2004 - RÉGIMEN DE LOS EMPLEADOS PÚBLICOS"_qs);
    });
    rpt.PrepareReport();
    // The printable area in millimetres: margins of 10 on each side of a sheet of 210 by 297 leave
    // 190 by 277.
    const QStringList faltas = rptest::FaltasDeDiagramacion(rpt.preparedPages(), QRectF(10, 10, 190, 277));
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

// The prepared pages as text, line by line against the expected dump: page, band, position and
// text of every memo.
TEST_F(RpPlantilla, PreparedPagesMatchTheExpectedDump)
{
    rpt.PrepareReport();
    QFile f(QStringLiteral(ZB_SOURCE_DIR "/tests/module/reports/hoja-expected.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList esperado = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Empty lines are dropped on both sides, so a newline at the end of the file makes no
    // difference. The line number in a failure therefore counts only lines that hold text.
    const QStringList obtenido = dumpPages(rpt.preparedPages()).split(u'\n', Qt::SkipEmptyParts);
    // Runs to the end of the longer list. Past the end of the shorter one value(i) gives an empty
    // string, which equals no remaining line, so a missing or surplus line fails too. The first
    // difference ends the test, since one shifted line would make all the following ones differ.
    for (qsizetype i = 0; i < std::max(esperado.size(), obtenido.size()); ++i) {
        ASSERT_EQ(obtenido.value(i), esperado.value(i)) << "line " << i + 1;
    }
}

TEST_F(RpPlantilla, PdfTextReadsBack)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The tool is an outside program, so its absence skips the test and does not fail it.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    rpt.PrepareReport();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("hoja.pdf"));
    rpt.ExportToPdf(pdf);
    QProcess p;
    // The final dash sends the text to standard output, and -layout keeps the words in the places
    // they have on the page.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Also false when the program could not be started, so no empty output is searched by mistake.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    for (const char16_t* e : {u"HOJA DE TRABAJO PLANTA", u"IDENTIFICACIÓN", u"TIEMPOS PARA PRESTACIONES UNITARIAS",
                              u"ANA MARÍA PÉREZ GÓMEZ", u"PARTIDAS COMPUTABLES", u"TOTAL DEVENGADO",
                              u"SITUACIÓN FAMILIAR", u"OBSERVACIONES", u"Elaboró: LUIS ROJAS"})
        EXPECT_TRUE(texto.contains(QString::fromUtf16(e))) << QString::fromUtf16(e).toStdString();
    // For a look at the pages: ZB_RP_PDF names a copy of the PDF.
    if (qEnvironmentVariableIsSet("ZB_RP_PDF")) {
        // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(qEnvironmentVariable("ZB_RP_PDF"));
        QFile::copy(pdf, qEnvironmentVariable("ZB_RP_PDF"));
        // Beside the PDF goes the same kind of dump that is compared with hoja-expected.txt, ready
        // to be held against that file.
        QFile dump(qEnvironmentVariable("ZB_RP_PDF") + QStringLiteral(".txt"));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(dumpPages(rpt.preparedPages()).toUtf8());
    }
}

}  // namespace

namespace {

// A template installed in "reports" beside the module wins over the compiled-in one.
TEST(RpInstalacion, InstalledTemplateReplacesTheCompiledInOne)
{
    // Asked before any folder exists, so the answer must be the resource path.
    const QString compilada = TDtmTalvornRp::RutaPlantilla(QStringLiteral("frxRptRetrrural"));
    EXPECT_EQ(compilada, QStringLiteral(":/reports/frxRptRetrrural.xml"));

    Dl_info info{};
    // dladdr tells which loaded file holds the address of a function. Asking with one of the
    // module's own functions gives the module's folder, wherever the tests were started from.
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&TDtmTalvornRp::RutaPlantilla), &info));
    const QDir junto = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir();
    const QString carpeta = junto.filePath(QStringLiteral("reports"));
    // An existing folder belongs to an installation. The test would write into it and the cleanup
    // below would delete it whole, so it steps aside.
    if (QFileInfo::exists(carpeta))
        GTEST_SKIP() << "a reports folder is installed beside the module";
    // Removes the folder in its destructor, so it also goes when an ASSERT leaves the test early;
    // a folder left behind would change the layouts of later runs. It is declared before the file,
    // which is therefore closed before the folder is deleted.
    struct Limpiar
    {
        QString carpeta;
        ~Limpiar() { QDir(carpeta).removeRecursively(); }
    } limpiar{carpeta};
    ASSERT_TRUE(QDir().mkpath(carpeta));
    QFile f(carpeta + QStringLiteral("/frxRptRetrrural.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A small layout whose only memo, mmInstalada, tells it apart from the compiled-in one.
    f.write("<Report name=\"frxRptRetrrural\"><Page name=\"Page1\" paper=\"Legal\">"
            "<MasterData name=\"MasterData1\" rowCount=\"1\" height=\"10\">"
            "<Memo name=\"mmInstalada\" left=\"0\" top=\"0\" width=\"100\" height=\"6\" text=\"plantilla instalada\"/>"
            "</MasterData></Page></Report>");
    // Closing writes the buffered text to disk, where the module is about to read it.
    f.close();

    // The same name gave the resource path above, so the folder is looked at on each request and
    // the first answer is not remembered. A report without a file there keeps its resource.
    EXPECT_EQ(TDtmTalvornRp::RutaPlantilla(QStringLiteral("frxRptRetrrural")), f.fileName());
    EXPECT_EQ(TDtmTalvornRp::RutaPlantilla(QStringLiteral("frxRptRetrPlant")), QStringLiteral(":/reports/frxRptRetrPlant.xml"));
    TDtmTalvornRp rp;  // without the other data modules: the datasets have no source yet
    EXPECT_EQ(rp.frxRptRetrrural.FindMemo(QStringLiteral("mmInstalada")), nullptr);  // read when prepared
    // Loading is what brings the installed layout in: the memo was absent just before and is
    // present after it.
    rp.CargarPlantilla(rp.frxRptRetrrural);
    rp.CargarPlantilla(rp.frxHojaTrabajoPlanta);
    EXPECT_NE(rp.frxRptRetrrural.FindMemo(QStringLiteral("mmInstalada")), nullptr);
    EXPECT_NE(rp.frxHojaTrabajoPlanta.FindMemo(QStringLiteral("mmCargo")), nullptr);
    EXPECT_EQ(rp.frxRptRetrrural.name(), u"frxRptRetrrural"_qs);
    EXPECT_EQ(rp.frxQryGnEmpre.Source(), nullptr);

    // A broken layout fails its own report when it is prepared, and no other.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<Report name=\"frxRptRetrrural\"><Page name=\"Page1\" paper=\"Legal\">\n"
            "<MasterData name=\"MasterData1\" rowCount=\"1\" height=\"10\">\n<Memo name=\"mmInstalada\" le");
    f.close();
    // A new module object, which holds nothing of the layout that rp loaded earlier.
    TDtmTalvornRp otro;
    try {
        // The constructor does not read the file. The error comes up only here, where the layout
        // is needed, and must leave as an Exception.
        otro.frxRptRetrrural.PrepareReport();
        FAIL() << "a truncated layout was prepared";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(f.fileName())) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"línea 3"_qs)) << e.Message().toStdString();
    }
    // The damaged file is still in place, yet the other two reports must load.
    EXPECT_NO_THROW(otro.CargarPlantilla(otro.frxHojaTrabajoPlanta));
    EXPECT_NO_THROW(otro.CargarPlantilla(otro.frxRptRetrPlant));
}

}  // namespace

namespace {

// Headings stay with their rows whatever the number of rows before them: every page that shows
// a deduction shows the deductions' heading above it, and no page ends with a heading.
TEST_F(RpPlantilla, DeductionHeadingsStayWithTheirRows)
{
    valores[u"gNota2"_qs] = Variant(QString());
    // Twelve sizes, from 1 to 56 rows in steps of 5, so that the page break falls at different
    // places around the headings.
    for (int filas = 1; filas <= 56; filas += 5) {
        // The same report is prepared again in every round, so the rows of the round before must
        // be removed first.
        egresos->clear();
        for (int i = 0; i < filas; ++i)
            egresos->appendRow({Variant(100 + i), Variant(QStringLiteral("DEDUCCIÓN %1").arg(i + 1)), Variant(0.0),
                                Variant(1000.0 + i), Variant::Null()});
        // These rows print above the deductions, so their number moves the heading down the page
        // as well.
        partidas->clear();
        for (int i = 0; i < filas; ++i)
            partidas->appendRow({Variant(1), Variant(QStringLiteral("PARTIDA %1").arg(i + 1)), Variant(10.0)});
        rpt.PrepareReport();
        for (const RenderedPage& p : rpt.preparedPages()) {
            // A value of -1 stands for not found on this page.
            double titulo = -1, primera = -1, ultimo = -1;
            QString ultimaBanda;
            for (const RenderedItem& i : p.items) {
                if (i.name == u"mmTitDeducciones")
                    titulo = i.rect.top();
                // Keeps the highest deduction row of the page, whatever the order of the items.
                if (i.band == u"DetailData3" && (primera < 0 || i.rect.top() < primera))
                    primera = i.rect.top();
                // Finds the band that reaches lowest on the page. The letterhead is left out, so a
                // page holding nothing else leaves the name empty.
                if (i.rect.bottom() > ultimo && i.band != u"Header1") {
                    ultimo = i.rect.bottom();
                    ultimaBanda = i.band;
                }
            }
            // A page without deductions needs no heading, so it is only checked for how it ends.
            if (primera >= 0) {
                EXPECT_GE(titulo, 0) << filas << " rows, page " << p.number << ": rows without their heading";
                EXPECT_LT(titulo, primera) << filas << " rows, page " << p.number;
            }
            EXPECT_NE(ultimaBanda, u"GroupHeader2"_qs) << filas << " rows: page " << p.number << " ends with the heading";
            EXPECT_NE(ultimaBanda, u"GroupHeader1"_qs) << filas << " rows: page " << p.number << " ends with the heading";
        }
        // Repeated for each size, since a different break may push a band over the margin or over
        // its neighbour.
        const QStringList faltas = rptest::FaltasDeDiagramacion(rpt.preparedPages(), QRectF(10, 10, 190, 277));
        EXPECT_TRUE(faltas.isEmpty()) << filas << " rows: " << faltas.join(u'\n').toStdString();
    }
}

// A note longer than a page prints every line, over as many pages as it takes.
TEST_F(RpPlantilla, ALongNoteLosesNoLine)
{
    // The numbers make every line distinct, so one that is lost, repeated or out of place shows up
    // in the comparison.
    QStringList lineas;
    for (int i = 1; i <= 80; ++i)
        lineas.append(QStringLiteral("Renglón %1 de la nota dos").arg(i));
    // Every line ends in a line break, the last one too, as in the notes of the fixture; that last
    // break must not print a line of its own.
    valores[u"gNota2"_qs] = Variant(lineas.join(u"\r\n"_qs) + u"\r\n"_qs);
    rpt.PrepareReport();
    QStringList impresas;
    // A note that crosses a page break gives an item on each page it touches. Collecting their
    // lines in page order puts the note together again.
    for (const RenderedPage& p : rpt.preparedPages())
        for (const RenderedItem& i : p.items)
            if (i.name == u"mmNota2")
                for (const TextLine& l : i.lines)
                    impresas.append(l.plainText());
    EXPECT_EQ(impresas.size(), 80 * 2);  // two contracts
    // The first 80 are those of the first contract and must match the note line by line, in order.
    EXPECT_EQ(impresas.mid(0, 80), lineas);
    const QStringList faltas = rptest::FaltasDeDiagramacion(rpt.preparedPages(), QRectF(10, 10, 190, 277));
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

TEST_F(RpPlantilla, TheOutlineHasAnEntryPerContract)
{
    rpt.PrepareReport();
    // Fatal, because both entries are read by index below.
    ASSERT_EQ(rpt.outline().size(), 2u);
    // Built from the employee number, the contract number and the full name with its outer blanks
    // removed.
    EXPECT_EQ(rpt.outline()[0].text, u"80123456 - 1 - ANA MARÍA PÉREZ GÓMEZ"_qs);
    EXPECT_TRUE(rpt.outline()[1].text.startsWith(u"52987654 - 2 - "_qs));
    EXPECT_EQ(rpt.outline()[0].page, 0);
    // The second contract starts a page of its own, so its entry must point further on than the
    // first.
    EXPECT_GT(rpt.outline()[1].page, rpt.outline()[0].page);

    // Two contracts of one person: the contract number tells them apart.
    MemoryDataSet dos(QStringLiteral("QryNmContr"), QStringList{u"cod_empl"_qs, u"nro_cont"_qs, u"cod_niv1"_qs, u"fec_ingr"_qs},
                      QList<QList<Variant>>{
                          {Variant(80123456.0), Variant(u"1"_qs), Variant(u"07"_qs), Variant::fromDate(fecha(2010, 3, 1))},
                          {Variant(80123456.0), Variant(u"4"_qs), Variant(u"07"_qs), Variant::fromDate(fecha(2015, 2, 1))},
                      });
    // The new dataset answers to the same name, so the old one is taken out first and QryNmContr
    // means only one of them.
    rpt.RemoveDataSet(*contr);
    rpt.AddDataSet(dos);
    rpt.PrepareReport();
    // Still two entries after a second preparation: the outline is built anew and not added to.
    ASSERT_EQ(rpt.outline().size(), 2u);
    EXPECT_EQ(rpt.outline()[0].text, u"80123456 - 1 - ANA MARÍA PÉREZ GÓMEZ"_qs);
    EXPECT_EQ(rpt.outline()[1].text, u"80123456 - 4 - ANA MARÍA PÉREZ GÓMEZ"_qs);
}

}  // namespace

namespace {

// The worksheet's RTF opened in a word processor shows every word where the PDF shows it.
TEST_F(RpPlantilla, RtfShowsWhatThePdfShows)
{
    // The text names the tools that are not there and becomes the reason for the skip; an empty
    // one means that the comparison can run.
    if (const QString missing = rtfcheck::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    rpt.PrepareReport();
    QTemporaryDir dir;
    const rtfcheck::Comparison c = rtfcheck::compareExports(rpt, dir.path(), u"hoja"_qs);
    // Checked first and fatal: without a conversion there was nothing to compare, and an empty
    // list of differences would mean nothing.
    ASSERT_TRUE(c.converted);
    EXPECT_TRUE(c.differences.isEmpty()) << c.differences.join(u'\n').toStdString();
}

}  // namespace

#include "platform/report/ReportPreview.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTreeWidget>

namespace {

// The preview of the worksheet with its outline open and a name found; ZB_PREVIEW_SHOT names a
// PNG file that receives a picture of it.
TEST_F(RpPlantilla, PreviewShowsTheOutlineAndFindsAName)
{
    rpt.PrepareReport();
    // Has to be in place before ShowPreparedReport, which hands the preview to it. The checks
    // inside work on the live window; a failing ASSERT there leaves only the hook, and the test
    // goes on to the lines that follow the call.
    ReportPreview::setShowHook([&](ReportPreview& p) {
        p.resize(1100, 760);
        p.show();
        p.setOutlineVisible(true);
        auto* tree = p.findChild<QTreeWidget*>(u"TrvEsquema"_qs);
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), u"80123456 - 1 - ANA MARÍA PÉREZ GÓMEZ"_qs);
        // Entries count from zero, so this goes to the second contract, which cannot be on the
        // first page.
        p.showOutlineEntry(1);
        const int segunda = p.pageIndex();
        EXPECT_GT(segunda, 0);
        // Typed in small letters while the pages have capitals, so the search must ignore case.
        EXPECT_TRUE(p.find(u"profesional universitario"_qs));
        // mmCargo and mmCargo2 both hold the words, in each of the two contracts: 2 * 2 = 4.
        EXPECT_GE(p.matchCount(), 4);  // the post and the relation's first row of both contracts
        EXPECT_EQ(p.pageIndex(), segunda);  // the first match from the page on view
        p.fitWidth();
        // The window system works through queued events, so they are processed before the widths
        // are read; otherwise sizes from before fitWidth could be compared.
        QApplication::processEvents();
        QApplication::processEvents();
        auto* vista = p.findChild<QWidget*>(u"PageView"_qs);
        auto* area = p.findChild<QScrollArea*>(u"ScrPagina"_qs);
        ASSERT_TRUE(vista && area);
        // Fitted to the width, the page must not be broader than the visible part of the scroll
        // area.
        EXPECT_LE(vista->width(), area->viewport()->width()) << p.zoom();
        if (qEnvironmentVariableIsSet("ZB_PREVIEW_SHOT")) {
            EXPECT_TRUE(p.grab().save(qEnvironmentVariable("ZB_PREVIEW_SHOT")));
        }
    });
    rpt.ShowPreparedReport();
    // The hook refers to variables of this test, so it must not stay set once the test is over.
    ReportPreview::setShowHook(nullptr);
}

}  // namespace

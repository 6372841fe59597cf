// The report data module inside the loaded module, on the demo data: the worksheet's value and
// user-function callbacks, the contract dataset's first and next events, and the worksheet
// prepared and exported for demo contracts.

#include "FormTestSupport.h"
#include "RpLayoutCheck.h"

#include "module/DTalvornRp.h"
#include "platform/data/Field.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportFormat.h"
#include "platform/data/ClientDataSet.h"
#include "shared/MontoEscrito.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>

namespace {

TDateTime fecha(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

// Holds the state the tests share: the form, the two data modules and the open contract query. The
// helpers read whichever contract the query stands on, so a test moves the query first and asks
// afterwards.
class RpDatos : public formtest::ModuloCargado
{
protected:
    void SetUp() override
    {
        formtest::ModuloCargado::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this check
        // the lines below would go on with a module that may not have loaded.
        if (HasFatalFailure())
            return;
        dtm = DtmTalvorn;
        rp = DtmTalvornRp;
        ASSERT_NE(rp, nullptr);
        // the user picks the company: the query object takes it
        forma->cmbEmpresaChange();
        // A fixed elaboration date keeps printed dates such as 15/06/2026 independent of the day
        // the tests run.
        dtm->gFechaElabora = fecha(2026, 6, 15);
        // Closed and opened again so that the contracts are read for the company just picked.
        dtm->QryNmContr->Close();
        dtm->QryNmContr->Open();
        // Three contracts at least, so that Primeros(2) has something to filter out.
        ASSERT_GE(dtm->QryNmContr->RecordCount(), 3);
    }

    // The code is read as a double and cast to qint64 wherever it becomes text. Qt's default
    // formatting keeps six significant digits, so 12345678 would otherwise be written as
    // 1.23457e+07 and match no contract.
    double CodEmpl() const { return dtm->QryNmContr->FieldByName(QStringLiteral("cod_empl")).AsFloat(); }
    QString NroCont() const { return dtm->QryNmContr->FieldByName(QStringLiteral("nro_cont")).AsString(); }

    // Keeps the first n contracts of the company.
    void Primeros(int n)
    {
        // Gathers the key pairs while the query is still unfiltered, then joins them with "or"; n
        // must not exceed the record count. The final count check catches a pair that matches more
        // than one record. The query is left on the first contract kept.
        QStringList partes;
        dtm->QryNmContr->First();
        for (int i = 0; i < n; ++i, dtm->QryNmContr->Next())
            partes << QStringLiteral("(cod_empl = %1 and nro_cont = '%2')").arg(qint64(CodEmpl())).arg(NroCont());
        dtm->QryNmContr->SetFilter(partes.join(QStringLiteral(" or ")));
        dtm->QryNmContr->SetFiltered(true);
        dtm->QryNmContr->First();
        ASSERT_EQ(dtm->QryNmContr->RecordCount(), n);
    }

    // Starts from a marker text, so a callback that leaves the value alone can be told from one
    // that sets it to an empty text, as gNota2 does.
    Variant Valor(const QString& nombre, bool* servido = nullptr)
    {
        Variant v(u"sin tocar"_qs);
        const bool s = rp->frxHojaTrabajoPlantaGetValue(nombre, v);
        if (servido)
            *servido = s;
        return v;
    }

    // Returns the first match in page order, so a caller after one contract's text passes only
    // that contract's pages. A memo that was not printed gives a marker instead of an empty text.
    static QString Texto(const std::vector<report::RenderedPage>& pages, const QString& memo)
    {
        for (const report::RenderedPage& p : pages)
            for (const report::RenderedItem& i : p.items)
                if (i.name == memo)
                    return i.plainText();
        return u"(no impreso)"_qs;
    }

    TDtmTalvorn* dtm = nullptr;
    TDtmTalvornRp* rp = nullptr;
};

TEST_F(RpDatos, ValueCallbackServesTheFormAndDataModuleValues)
{
    forma->edtNombreElaboro->setText(u"LUIS ROJAS"_qs);
    forma->edtCargoElaboro->setText(u"AUXILIAR"_qs);
    forma->edtNombreVoBo->setText(u"MARTA DÍAZ"_qs);
    forma->edtCargoVoBo->setText(u"COORDINADORA"_qs);
    forma->edtNombrePrincipal->setText(u"CARLOS LEÓN"_qs);
    forma->edtCargoPrincipal->setText(u"DIRECTOR"_qs);
    // The three notes cover several lines, none and one. Every line comes back ended by CR LF, the
    // last included, so "uno\ndos" becomes "uno\r\ndos\r\n", while an empty note stays empty.
    forma->mmNotas1->setPlainText(u"uno\ndos"_qs);
    forma->mmNotas2->setPlainText(QString());
    forma->mmNotas3->setPlainText(u"tres"_qs);
    // The two dates feed different values: the start of the month gives the period and its days,
    // the elaboration date gives the issue date. Setting them to the 1st and the 20th shows a
    // mix-up.
    dtm->gInicioMes = fecha(2012, 12, 1);
    dtm->gFechaElabora = fecha(2012, 12, 20);

    struct Caso { const char16_t* grado; const char16_t* esperado; };
    // Only a truly empty grade drops the label. Blanks are not trimmed: two of them give "GRADO: "
    // followed by those two blanks.
    const Caso grados[] = {{u"5", u"GRADO: 5"}, {u"", u""}, {u"  ", u"GRADO:   "}};
    for (const Caso& c : grados) {
        forma->edtGrado->setText(QString::fromUtf16(c.grado));
        EXPECT_EQ(Valor(u"gGradoNomina"_qs).toString(), QString::fromUtf16(c.esperado));
    }

    const std::pair<const char16_t*, QString> casos[] = {
        {u"gNombreElaboro", u"LUIS ROJAS"_qs},
        {u"gCargoElaboro", u"AUXILIAR"_qs},
        {u"gNombreVoBo", u"MARTA DÍAZ"_qs},
        {u"gCargoVoBo", u"COORDINADORA"_qs},
        {u"gNombrePrincipal", u"CARLOS LEÓN"_qs},
        {u"gCargoPrincipal", u"DIRECTOR"_qs},
        {u"gNota1", u"uno\r\ndos\r\n"_qs},
        {u"gNota2", QString()},
        {u"gNota3", u"tres\r\n"_qs},
        {u"gPeriodoNomina", u"Diciembre de 2012"_qs},
        {u"gDiasNomina", u"30"_qs},
    };
    // The name has to be reported as served besides giving the right text; for gNota2 an empty
    // text is itself the right answer.
    for (const auto& [nombre, esperado] : casos) {
        bool servido = false;
        EXPECT_EQ(Valor(QString::fromUtf16(nombre), &servido).toString(), esperado) << QString::fromUtf16(nombre).toStdString();
        EXPECT_TRUE(servido);
    }

    // the elaboration date goes as its day count
    const Variant expedicion = Valor(u"gFechaExpedicion"_qs);
    EXPECT_TRUE(expedicion.IsNumeric());
    EXPECT_DOUBLE_EQ(expedicion.toDouble(), double(fecha(2012, 12, 20)));

    // February has 30 payroll days too
    dtm->gInicioMes = fecha(2013, 2, 1);
    EXPECT_EQ(Valor(u"gDiasNomina"_qs).toString(), u"30"_qs);
    EXPECT_EQ(Valor(u"gPeriodoNomina"_qs).toString(), u"Febrero de 2013"_qs);

    // names are compared exactly
    for (const char16_t* otro : {u"GFUERZA", u"gnota1", u"gOtro", u""}) {
        // Two served names in the wrong case, an unknown name and an empty one. Each has to be
        // refused and leave the value untouched.
        bool servido = true;
        EXPECT_EQ(Valor(QString::fromUtf16(otro), &servido).toString(), u"sin tocar"_qs);
        EXPECT_FALSE(servido);
    }
}

TEST_F(RpDatos, FuerzaIsTheLevelNameOfTheContractsAnniversaryNumber)
{
    dtm->QryNmContr->First();
    int vistos = 0;
    // Stops after four contracts or at the end of the query. Moving the query is the callback's
    // only change of input, and the expected name comes from the same record's rmt_nive, so the
    // check holds for whatever levels the data has.
    for (; !dtm->QryNmContr->Eof() && vistos < 4; dtm->QryNmContr->Next(), ++vistos) {
        const int aniv = dtm->QryNmContr->FieldByName(QStringLiteral("rmt_nive")).AsInteger();
        EXPECT_EQ(Valor(u"gFuerza"_qs).toString(), dtm->GetNombreNivelAnive(aniv)) << aniv;
    }
    // With no contracts the loop would check nothing and the test would still pass.
    EXPECT_GT(vistos, 0);
}

TEST_F(RpDatos, UserFunctionsReachTheFillInWithoutRegardToCase)
{
    // The flag is up just for the move onto the contract, when the contract's datasets are built,
    // and is lowered before the callbacks run.
    dtm->gImprimiendo = true;
    dtm->QryNmContr->First();
    dtm->gImprimiendo = false;
    report::Report& hoja = rp->frxHojaTrabajoPlanta;
    rp->CargarPlantilla(hoja);  // as a preparation does first

    // Seven is a marker: a function name the callback does not know has to leave the result as it
    // was.
    Variant r(7);
    rp->frxHojaTrabajoPlantaUserFunction(u"Otra"_qs, {}, r);
    EXPECT_EQ(r.toInt(), 7);
    // "xxx" is the layout's placeholder, put there by the load above; finding it shows that the
    // unknown name filled nothing in.
    EXPECT_EQ(hoja.FindMemo(u"mmCargo"_qs)->text(), u"xxx"_qs);

    rp->frxHojaTrabajoPlantaUserFunction(u"llenardatosidentificacion"_qs, {}, r);
    EXPECT_TRUE(r.toBool());
    EXPECT_EQ(hoja.FindMemo(u"mmCargo"_qs)->text(), dtm->GetCargo(true));
    EXPECT_EQ(hoja.FindMemo(u"mmEstadoCivil"_qs)->text(), dtm->GetEstadoCivil());
    // The identification step fills the relation's cells but leaves its totals empty; those wait
    // for LlenarTotalesRSP below.
    EXPECT_FALSE(hoja.FindMemo(u"mmRSP_1_8"_qs)->text().isEmpty());
    EXPECT_TRUE(hoja.FindMemo(u"mmRSP_AA1"_qs)->text().isEmpty());

    // Back to the marker, or the true left by the previous call could pass for this one's answer.
    r = Variant(7);
    rp->frxHojaTrabajoPlantaUserFunction(u"LLENARTOTALESRSP"_qs, {}, r);
    EXPECT_TRUE(r.toBool());
    EXPECT_FALSE(hoja.FindMemo(u"mmRSP_AA1"_qs)->text().isEmpty());

    // the resolutions' amount in words
    struct Caso { const char16_t* nombre; double valor; };
    // Three spellings of the name, paired with zero, a round amount and a negative one with cents.
    // The expected words come from MontoEnLetras itself, so this checks that the call and its
    // argument get through, not the wording.
    for (const Caso& c : {Caso{u"ValorEscrito", 0.0}, Caso{u"VALORESCRITO", 1050000.0}, Caso{u"valorEscrito", -25.5}}) {
        Variant w(7);
        rp->frxRptRetrPlantUserFunction(QString::fromUtf16(c.nombre), {Variant(c.valor)}, w);
        EXPECT_EQ(w.toString(), MontoEnLetras(c.valor)) << c.valor;
    }
    Variant w(7);
    // A worksheet function sent to the resolutions' callback is ignored, even with an argument,
    // and the marker stays.
    rp->frxRptRetrPlantUserFunction(u"LlenarTotalesRSP"_qs, {Variant(1.0)}, w);
    EXPECT_EQ(w.toInt(), 7);
    // registered on the reports, so their expressions reach them
    EXPECT_TRUE(rp->frxRptRetrPlant.hasFunction(u"ValorEscrito"_qs));
    EXPECT_TRUE(rp->frxRptRetrrural.hasFunction(u"ValorEscrito"_qs));
    EXPECT_TRUE(hoja.hasFunction(u"LlenarDatosIdentificacion"_qs));
    EXPECT_TRUE(hoja.hasFunction(u"LlenarTotalesRSP"_qs));
    // Goes the whole way from an expression's text through the registered function to the
    // callback, which the direct calls above skip.
    EXPECT_EQ(rp->frxRptRetrPlant.Calc(u"ValorEscrito(0)"_qs).toString(), MontoEnLetras(0));
}

TEST_F(RpDatos, RuralTextsAreAllEmpty)
{
    for (int n = 1; n <= 27; ++n) {
        // A fresh marker on each turn, so a callback that returns true without writing a value is
        // caught.
        Variant v(u"sin tocar"_qs);
        EXPECT_TRUE(rp->frxRptRetrruralGetValue(QStringLiteral("gStTexto%1").arg(n), v)) << n;
        EXPECT_EQ(v.toString(), QString()) << n;
    }
    // One number past the last text and an upper-case spelling are both refused. The marker is
    // checked once after the two calls, since a write by either would have replaced it.
    Variant v(u"sin tocar"_qs);
    EXPECT_FALSE(rp->frxRptRetrruralGetValue(u"gStTexto28"_qs, v));
    EXPECT_FALSE(rp->frxRptRetrruralGetValue(u"GSTTEXTO1"_qs, v));
    EXPECT_EQ(v.toString(), u"sin tocar"_qs);
}

// Moving the contract report dataset reopens the retroactive detail for the contract reached,
// with the main form's range and prototype.
TEST_F(RpDatos, FirstAndNextReopenTheRetroactiveDetailOfTheContract)
{
    // Two contracts, so that first() and next() each have one to land on.
    Primeros(2);
    // Range and prototype are set before any move, because the detail is opened with them during
    // the move itself.
    forma->gDtFecDesd = fecha(2025, 1, 1);
    forma->gDtFecHast = fecha(2025, 12, 31);
    forma->gSmCodProt = 3;
    SClientDataSet& retro = *dtm->QryNmAcumuResRetro;
    for (int paso = 0; paso < 2; ++paso) {
        if (paso == 0)
            rp->frxDBDtsNmContr.first();
        else
            rp->frxDBDtsNmContr.next();
        // first() and next() move the real dataset and run the events bound in the reports
        ASSERT_FALSE(dtm->QryNmContr->Eof());
        // RecNo counts from 1 and paso from 0: first() has to reach record 1 and next() record 2.
        EXPECT_EQ(dtm->QryNmContr->RecNo(), paso + 1);
        EXPECT_TRUE(retro.Active());
        EXPECT_EQ(retro.ParamByName(u"P_COD_EMPR"_qs).AsInteger(), Application().Tag) << paso;
        // CodEmpl() and NroCont() are read after the move. Had the detail been opened before the
        // query moved, its parameters would still carry the previous contract and differ on the
        // second turn.
        EXPECT_DOUBLE_EQ(retro.ParamByName(u"P_COD_EMPL"_qs).AsFloat(), CodEmpl()) << paso;
        EXPECT_EQ(retro.ParamByName(u"P_NRO_CONT"_qs).AsString(), NroCont()) << paso;
        EXPECT_DOUBLE_EQ(retro.ParamByName(u"P_FEC_DESD"_qs).AsFloat(), double(fecha(2025, 1, 1)));
        EXPECT_DOUBLE_EQ(retro.ParamByName(u"P_FEC_HAST"_qs).AsFloat(), double(fecha(2025, 12, 31)));
        EXPECT_EQ(retro.ParamByName(u"P_COD_PROT"_qs).AsInteger(), 3);
    }
}

TEST_F(RpDatos, WorksheetPreparesOneWorksheetPerContractWithTheFilledMemos)
{
    Primeros(2);
    forma->edtNombreElaboro->setText(u"LUIS ROJAS"_qs);
    forma->edtGrado->setText(u"12"_qs);
    report::Report& hoja = rp->frxHojaTrabajoPlanta;
    // Up for the whole preparation, since the report moves through the contracts itself and each
    // contract's datasets have to be built on the way.
    dtm->gImprimiendo = true;
    hoja.PrepareReport();
    dtm->gImprimiendo = false;
    const auto& pages = hoja.preparedPages();
    ASSERT_GE(pages.size(), 2u);

    // one identification section per contract, each on a page of its own
    QList<int> paginas;
    QStringList cedulas;
    for (const report::RenderedPage& p : pages)
        for (const report::RenderedItem& i : p.items)
            if (i.name == u"mmCedula") {
                // Pages are walked in order, so entry 0 of both lists belongs to the first
                // contract and entry 1 to the second.
                paginas << p.number;
                cedulas << i.plainText();
            }
    ASSERT_EQ(paginas.size(), 2);
    // Strictly greater, so two contracts sharing a page fail; a contract that runs over several
    // pages is still accepted.
    EXPECT_GT(paginas[1], paginas[0]);
    dtm->QryNmContr->First();
    EXPECT_EQ(cedulas[0], QString::number(qint64(CodEmpl())));

    // the first worksheet's texts against the data module's own answers for that contract
    dtm->gImprimiendo = true;
    // The preparation has moved the query on. Going back to the first contract, with the flag up
    // for the move, makes the data module's answers below refer to the same contract as the first
    // worksheet.
    dtm->QryNmContr->First();
    dtm->gImprimiendo = false;
    std::vector<report::RenderedPage> primera;
    // Keeps the pages before the one where the second contract starts: with identification
    // sections on pages 1 and 3, the first worksheet is pages 1 and 2.
    for (const report::RenderedPage& p : pages)
        if (p.number < paginas[1])
            primera.push_back(p);
    EXPECT_EQ(Texto(primera, u"mmCargo"_qs), dtm->GetCargo(true));
    EXPECT_EQ(Texto(primera, u"mmCargo2"_qs), dtm->GetCargo(false));
    EXPECT_EQ(Texto(primera, u"mmEstadoCivil"_qs), dtm->GetEstadoCivil());
    // Each part is trimmed and then the whole, so an empty name or surname leaves no stray blank
    // at either end.
    const QString nombre = (dtm->QryBiEmple->FieldByName(u"nom_empl"_qs).AsString().trimmed() + u' '
                            + dtm->QryBiEmple->FieldByName(u"ape_empl"_qs).AsString().trimmed()).trimmed();
    EXPECT_EQ(Texto(primera, u"mmNombres"_qs), nombre);
    EXPECT_EQ(Texto(primera, u"mmFechaExpedicion"_qs), u"15/06/2026"_qs);
    EXPECT_EQ(Texto(primera, u"mmRSP_clase"_qs), dtm->EstaRetirado() ? u"RESOLUCIÓN"_qs : u"ACTA"_qs);
    EXPECT_EQ(Texto(primera, u"mmRSP_AA1"_qs).isEmpty(), false);
    EXPECT_TRUE(Texto(primera, u"mmTitHaberes"_qs).contains(u"Junio de 2026"_qs));
    EXPECT_TRUE(Texto(primera, u"mmTitHaberes"_qs).contains(u"GRADO: 12"_qs));
    // Only the first line of the signature memo is compared; section() cuts the text at the first
    // line break.
    EXPECT_EQ(Texto(primera, u"mmFirmaElaboro"_qs).section(u'\n', 0, 0), u"Elaboró: LUIS ROJAS"_qs);
    // The layout's placeholder must not survive on any page; one left over is a memo that the
    // fill-in did not reach, and the message names it.
    for (const report::RenderedPage& p : pages)
        for (const report::RenderedItem& i : p.items)
            EXPECT_NE(i.plainText(), u"xxx"_qs) << i.name.toStdString();
    // The rectangle is given as left, top, width and height, so the printed area checked ends at
    // 200 across and 287 down.
    const QStringList faltas = rptest::FaltasDeDiagramacion(pages, QRectF(10, 10, 190, 277));
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();

    // the PDF of the run reads back
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Without the tool the test ends here as passed, so checks that do not need the PDF belong
    // above this line.
    if (pdftotext.isEmpty())
        return;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("hoja.pdf"));
    hoja.ExportToPdf(pdf);
    QProcess proc;
    // The dash makes pdftotext write to standard output, which is read once the process has ended.
    proc.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(proc.waitForFinished(60000));
    const QString texto = QString::fromUtf8(proc.readAllStandardOutput());
    EXPECT_TRUE(texto.contains(nombre)) << nombre.toStdString();
    EXPECT_TRUE(texto.contains(dtm->GetCargo(true))) << dtm->GetCargo(true).toStdString();
    if (qEnvironmentVariableIsSet("ZB_RP_PDF_DEMO")) {
        // QFile::copy does not overwrite an existing file, so the old one goes first. The copy is
        // needed because the temporary directory is deleted when the test ends.
        QFile::remove(qEnvironmentVariable("ZB_RP_PDF_DEMO"));
        QFile::copy(pdf, qEnvironmentVariable("ZB_RP_PDF_DEMO"));
    }
}

// A contract with earnings and unpaid absences: its rows and totals as the data module built them.
TEST_F(RpDatos, WorksheetPrintsTheContractsEarningsDeductionsAndAbsences)
{
    // the first contract of the demo with earnings in the month and an unpaid absence
    dtm->gImprimiendo = true;
    QString filtro;
    // Walks the contracts with the flag up, so the earnings and absences read at each stop are
    // those of the contract reached. The test looks at the row each dataset stands on, not at a
    // total.
    for (dtm->QryNmContr->First(); !dtm->QryNmContr->Eof(); dtm->QryNmContr->Next()) {
        const bool haberes = dtm->cdsIngresos->FieldByName(u"Valor"_qs).AsFloat() > 0;
        const bool ausencia = dtm->cdsDetalleRSP->FieldByName(u"Clase"_qs).AsString() == u"RESOLUCIÓN";
        if (haberes && ausencia) {
            // The key is kept as filter text and applied after the loop, so the query is not
            // filtered while it is being walked.
            filtro = QStringLiteral("cod_empl = %1 and nro_cont = '%2'").arg(qint64(CodEmpl())).arg(NroCont());
            break;
        }
    }
    dtm->gImprimiendo = false;
    ASSERT_FALSE(filtro.isEmpty()) << "no demo contract with earnings and absences in June 2026";
    // Down to one contract, so the rows collected from all the pages, and the datasets left behind
    // by the preparation, belong to it alone.
    dtm->QryNmContr->SetFilter(filtro);
    dtm->QryNmContr->SetFiltered(true);

    report::Report& hoja = rp->frxHojaTrabajoPlanta;
    dtm->gImprimiendo = true;
    hoja.PrepareReport();
    dtm->gImprimiendo = false;

    // Collects a memo's texts in print order. A memo in a repeated band gives one entry per row
    // and a memo that was not printed gives an empty list.
    auto filas = [&](const QString& memo) {
        QStringList out;
        for (const report::RenderedPage& p : hoja.preparedPages())
            for (const report::RenderedItem& i : p.items)
                if (i.name == memo)
                    out << i.plainText();
        return out;
    };
    // Builds the expected column by walking the dataset and formatting with the report's own
    // formatter. It leaves the dataset at its end, so read nothing from a current row afterwards
    // without moving first.
    auto columna = [](TDataSet& ds, const QString& campo, const report::DisplayFormat& formato) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << report::fmt::formatValue(formato, ds.FieldByName(campo).Value());
        return out;
    };
    // The default format stands for plain text; the other is the money conversion with two
    // decimals.
    const report::DisplayFormat texto, dinero{report::DisplayFormat::Number, u"%2.2m"_qs};
    // The totals add the raw values and are formatted once at the end, so no rounding of single
    // rows gets into them.
    double totalIngresos = 0, totalCuotas = 0;
    for (dtm->cdsIngresos->First(); !dtm->cdsIngresos->Eof(); dtm->cdsIngresos->Next())
        totalIngresos += dtm->cdsIngresos->FieldByName(u"Valor"_qs).AsFloat();
    for (dtm->cdsEgresos->First(); !dtm->cdsEgresos->Eof(); dtm->cdsEgresos->Next())
        totalCuotas += dtm->cdsEgresos->FieldByName(u"ValorCuota"_qs).AsFloat();

    // Comparing whole lists checks the number and the order of the printed rows as well as their
    // texts.
    EXPECT_EQ(filas(u"mmIngDescripcion"_qs), columna(*dtm->cdsIngresos, u"Descripcion"_qs, texto));
    EXPECT_EQ(filas(u"mmIngValor"_qs), columna(*dtm->cdsIngresos, u"Valor"_qs, dinero));
    // A list of one entry also requires the total to be printed exactly once.
    EXPECT_EQ(filas(u"mmTotIngresos"_qs), QStringList{report::fmt::formatValue(dinero, Variant(totalIngresos))});
    EXPECT_EQ(filas(u"mmEgrDescripcion"_qs), columna(*dtm->cdsEgresos, u"Descripcion"_qs, texto));
    EXPECT_EQ(filas(u"mmEgrValorCuota"_qs), columna(*dtm->cdsEgresos, u"ValorCuota"_qs, dinero));
    EXPECT_EQ(filas(u"mmTotEgresos"_qs), QStringList{report::fmt::formatValue(dinero, Variant(totalCuotas))});
    EXPECT_EQ(filas(u"mmDetRSPNumero"_qs), columna(*dtm->cdsDetalleRSP, u"Numero"_qs, texto));
    EXPECT_EQ(filas(u"mmDetRSPDias"_qs), columna(*dtm->cdsDetalleRSP, u"Dias"_qs, texto));
    EXPECT_EQ(filas(u"mmPartDescripcion"_qs), columna(*dtm->cdsPartidasComputables, u"Descripcion"_qs, texto));
    // the relation's subtotal adds the absence days to the first row
    const QStringList subtotal = {filas(u"mmRSP_AA1"_qs).value(0), filas(u"mmRSP_MM1"_qs).value(0),
                                  filas(u"mmRSP_DD1"_qs).value(0)};
    // Everything is turned into days, with years of 360 and months of 30, and split again. One
    // year, 11 months and 20 days plus 15 days of absence make 725: 725 / 360 is 2 years, the
    // remaining 5 days hold 0 months, so the row reads 2, 0, 5.
    const int dias = dtm->gAniosRSP * 360 + dtm->gMesesRSP * 30 + dtm->gDiasRSP + dtm->gTotalCdsDetalleRSP;
    EXPECT_EQ(subtotal, (QStringList{QString::number(dias / 360), QString::number(dias % 360 / 30),
                                     QString::number(dias % 30)}));
    const QStringList faltas = rptest::FaltasDeDiagramacion(hoja.preparedPages(), QRectF(10, 10, 190, 277));
    EXPECT_TRUE(faltas.isEmpty()) << faltas.join(u'\n').toStdString();
}

// Every report dataset: the user name the templates write, the dataset it reads, the reports
// that hold it and the fields it shows (every source field when no list is given); each field
// shown can be read on the demo data.
TEST_F(RpDatos, ReportDatasetsShowTheirSourcesUnderTheirUserNames)
{
    // The range has to be set first, because the move below reopens the retroactive detail with
    // it, and that dataset must be active for the checks in the loop.
    forma->gDtFecDesd = fecha(2025, 1, 1);
    forma->gDtFecHast = fecha(2025, 12, 31);
    dtm->gImprimiendo = true;
    rp->frxDBDtsNmContr.first();  // rebuilds the contract's datasets and reopens the retroactive detail
    dtm->gImprimiendo = false;

    // The order counts as well as the names, since the lists are compared joined into one text.
    const QStringList contrato = {
        u"cod_empl"_qs, u"nro_cont"_qs, u"tip_cont"_qs, u"tip_remu"_qs, u"por_remu"_qs, u"fec_cont"_qs,
        u"fec_ingr"_qs, u"fec_venc"_qs, u"tip_rete"_qs, u"ind_sind"_qs, u"cod_carg"_qs, u"cod_esca"_qs,
        u"cod_cenp"_qs, u"cod_ccos"_qs, u"for_pago"_qs, u"mar_tarj"_qs, u"ind_acti"_qs, u"fec_nomb"_qs,
        u"res_nomb"_qs, u"cod_mdej"_qs, u"res_deja"_qs, u"fec_deja"_qs, u"cod_tnom"_qs, u"cod_gpro"_qs,
        u"tip_pens"_qs, u"reg_cesa"_qs, u"fec_cesa"_qs, u"fec_vaca"_qs, u"fec_anti"_qs, u"sue_basi"_qs,
        u"fec_suel"_qs, u"sue_ante"_qs, u"con_fij1"_qs, u"con_fij2"_qs, u"con_fij3"_qs, u"cod_arbo"_qs,
        u"ide_arbo"_qs, u"cod_niv1"_qs, u"cod_niv2"_qs, u"cod_niv3"_qs, u"cod_niv4"_qs, u"cod_niv5"_qs,
        u"cod_niv6"_qs, u"cod_niv7"_qs, u"rmt_nive"_qs, u"cod_area"_qs, u"fec_reso"_qs, u"Empleado"_qs,
        u"Cargo"_qs, u"FecNac"_qs, u"EstCiv"_qs, u"DirTel"_qs, u"MotDeja"_qs, u"NomNiv1"_qs, u"NomNiv2"_qs,
        u"Arma"_qs, u"Unidad"_qs, u"NomNiv5"_qs, u"NomNiv6"_qs, u"NomNiv7"_qs, u"GraCarg"_qs};
    const QStringList retro = {u"FEC_ACUM"_qs, u"TIP_CONC"_qs, u"COD_CONC"_qs, u"NOM_CONC"_qs, u"VAL_ACUM"_qs,
                               u"DtfNmEnti"_qs};
    const QStringList detalle = {u"ClasePrestacion"_qs, u"Clase"_qs, u"Numero"_qs, u"Fecha"_qs, u"FechaDesde"_qs,
                                 u"FechaHasta"_qs, u"Agnios"_qs, u"Meses"_qs, u"Dias"_qs};

    // Values are bits, so Hoja | Resoluciones marks a dataset held by the worksheet and by both
    // resolution reports.
    enum Reportes { Hoja = 1, Resoluciones = 2 };
    struct Caso
    {
        TfrxDBDataset* ds;
        const char16_t* usuario;
        TDataSet* fuente;
        QStringList campos;  // empty: every source field
        int reportes;
    };
    // A user name need not match the source's own: QryNmAcumuRes reads QryNmAcumuResRetro, and
    // QryGnEmpre reads the form's CdsGnEmpre. Renaming a user name here means changing the
    // templates that write it.
    const Caso casos[] = {
        {&rp->frxDBDtsNmContr, u"QryNmContr", dtm->QryNmContr.get(), contrato, Hoja | Resoluciones},
        {&rp->frxDBDtsNmAcumuRes, u"QryNmAcumuRes", dtm->QryNmAcumuResRetro.get(), retro, Resoluciones},
        {&rp->frxQryGnEmpre, u"QryGnEmpre", forma->CdsGnEmpre.get(), {}, Hoja},
        {&rp->frrxQryPartidasComp, u"QryPartidasComp", dtm->cdsPartidasComputables.get(), {}, Hoja},
        {&rp->frxQryBiEmple, u"QryBiEmple", dtm->QryBiEmple.get(), {}, Hoja},
        {&rp->frxCdsIngresos, u"cdsIngresos", dtm->cdsIngresos.get(), {}, Hoja},
        {&rp->frxCdsEgresos, u"cdsEgresos", dtm->cdsEgresos.get(), {}, Hoja},
        {&rp->frxCdsDetalleRSP, u"cdsDetalleRSP", dtm->cdsDetalleRSP.get(), detalle, Hoja},
    };
    for (const Caso& c : casos) {
        const QString usuario = QString::fromUtf16(c.usuario);
        SCOPED_TRACE(usuario.toStdString());
        EXPECT_EQ(c.ds->userName(), usuario);
        EXPECT_EQ(c.ds->Source(), c.fuente);
        // Checked in both directions: a report with the bit must find this very dataset under the
        // name, and one without it must not.
        EXPECT_EQ(rp->frxHojaTrabajoPlanta.FindDataSet(usuario) == c.ds, bool(c.reportes & Hoja));
        EXPECT_EQ(rp->frxRptRetrPlant.FindDataSet(usuario) == c.ds, bool(c.reportes & Resoluciones));
        EXPECT_EQ(rp->frxRptRetrrural.FindDataSet(usuario) == c.ds, bool(c.reportes & Resoluciones));
        ASSERT_NE(c.fuente, nullptr);
        // Fatal, because the field names and values read below need an open source.
        ASSERT_TRUE(c.fuente->Active());
        if (c.campos.isEmpty())
            EXPECT_TRUE(c.ds->fieldAliases().isEmpty());
        else
            EXPECT_EQ(c.ds->fieldNames().join(u' ').toStdString(), c.campos.join(u' ').toStdString());
        // Goes by the dataset's own names, so the datasets without a list in the table have their
        // fields read too.
        for (const QString& campo : c.ds->fieldNames())
            EXPECT_NO_THROW(c.ds->value(campo)) << campo.toStdString();
    }
    // The contract's post and its date are read by the data module, not by the reports.
    for (const char16_t* oculto : {u"res_pose", u"fec_pose"})
        EXPECT_FALSE(rp->frxDBDtsNmContr.hasField(QString::fromUtf16(oculto)));
}

}  // namespace

/*
 * Drives the module's main form in process and checks what it leaves in its widgets, in the shared
 * data module and on the demo server. The fixtures derive from ModuloCargado, whose mensajes list
 * gathers the texts of message boxes; many tests end by requiring it to be empty. Calling a
 * handler directly lets its exception reach Falla, while a real click sends it to that list.
 * Dialogs and previews opened by a handler are answered by hooks, which have to be installed
 * before the call. Expected contracts and addresses are read from the server through datasets of
 * the tests' own, so they do not depend on what the form shows.
 */
#include "FormTestSupport.h"

#include "module/DTalvornRp.h"
#include "module/UNmSlPro.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/IniFile.h"
#include "platform/system/Shell.h"
#include "platform/system/WinPath.h"
#include "platform/values/FormatSettings.h"
#include "shared/DLLUFORM.h"
#include "shared/UFmtFech.h"
#include "shared/uTbxConsultasZBO.h"
#include "suite/base/Application.h"
#include "suite/base/Ugnproce.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZPField.h"
#include "suite/components/TZbCmbCodigo.h"
#include "suite/components/TZbFecha.h"
#include "suite/components/TZumbekDBgrid.h"
#include "suite/server/demo/DemoData.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

using formtest::ModuloCargado;

// isTabVisible takes an index, so the page is looked up first; a page that is not in the control
// has index -1 and counts as not visible.
bool TabVisible(TFrmTalvorn* f, QWidget* tab)
{
    return f->PageControl1->isTabVisible(f->PageControl1->indexOf(tab));
}

// The pages that make sense for a single contract. tabFirmas is left out because it stays visible
// with several.
QList<QWidget*> TabsContrato(TFrmTalvorn* f)
{
    return {f->tabAFC, f->tabResidencia, f->tabAdicional, f->tabObservaciones};
}

// One value of a row on the server, read with a statement of its own.
QString ValorServidor(TFrmTalvorn* f, const QString& sql, const QString& campo)
{
    // Shares the form's connection but not its datasets, so reading a value here does not move the
    // contract cursor or change the last query.
    SClientDataSet ds(QStringLiteral("CdsPrueba"));
    ds.SetRemoteConnection(f->DCOMCnction);
    ds.SetProviderName(QStringLiteral("DtsPTemporal"));
    ds.SetCommandText(sql);
    ds.Open();
    // Reads the first row only. No row gives an empty text, the same as an empty field, so the
    // statement should name a row known to exist.
    return ds.IsEmpty() ? QString() : ds.FieldByName(campo).AsString();
}

// ---------------------------------------------------------------------------------------------
// Company and contracts

class FormEmpresa : public ModuloCargado
{
};

TEST_F(FormEmpresa, CompanyChangeReopensThePrototypesAndSetsTheQueryCompany)
{
    // Loading the module sets the company but leaves the prototypes closed, so the Active check
    // inside the loop can only pass through the change handler.
    EXPECT_FALSE(DtmTalvorn->QryNmtprot->Active()) << "opened by a company change only";
    EXPECT_EQ(DtmTalvorn->gConsultasDB->CodEmpr(), Application().Tag) << "the company chosen at load";
    EXPECT_GT(Application().Tag, 0);
    // Going to 2 and then back to 1 makes the second pass a real change, whichever company was
    // chosen at load.
    for (const char* codigo : {"2", "1"}) {
        const int i = forma->cmbEmpresa->findData(QString::fromLatin1(codigo));
        ASSERT_GE(i, 0) << codigo;
        forma->cmbEmpresa->setCurrentIndex(i);
        // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is
        // emitted by hand; without it the form would not react.
        emit forma->cmbEmpresa->activated(i);
        const int empresa = QString::fromLatin1(codigo).toInt();
        EXPECT_EQ(Application().Tag, empresa);
        SClientDataSet& prot = *DtmTalvorn->QryNmtprot;
        ASSERT_TRUE(prot.Active()) << codigo;
        EXPECT_EQ(prot.ParamByName(QStringLiteral("P_COD_EMPR")).AsInteger(), empresa);
        EXPECT_EQ(prot.ParamByName(QStringLiteral("P_COD_EMPR")).DataType(), TFieldType::ftSmallint);
        EXPECT_GT(prot.RecordCount(), 0);
        // Finding a known prototype code shows that rows were really fetched for the company,
        // beyond the dataset being open.
        EXPECT_TRUE(prot.Locate(QStringLiteral("COD_PROT"), Variant(DemoFacts::kRetroPrototype2026)));
        EXPECT_EQ(DtmTalvorn->gConsultasDB->CodEmpr(), empresa);
    }
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

// The contracts of a dataset as "employee/contract", sorted.
QStringList Contratos(TDataSet& ds)
{
    // Sorting makes two lists comparable whatever order their queries used. The walk leaves the
    // cursor past the last row, so a caller that reads a field next has to move first.
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(QStringLiteral("cod_empl")).AsString() + u'/'
                   + ds.FieldByName(QStringLiteral("nro_cont")).AsString().trimmed();
    out.sort();
    return out;
}

QStringList ContratosServidor(TFrmTalvorn* f, int empresa)
{
    // Selects by company alone, which is what an empty example list should give on the form.
    SClientDataSet ds(QStringLiteral("CdsPrueba"));
    ds.SetRemoteConnection(f->DCOMCnction);
    ds.SetProviderName(QStringLiteral("DtsPTemporal"));
    ds.SetCommandText(QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM NM_CONTR WHERE COD_EMPR = %1").arg(empresa));
    ds.Open();
    return Contratos(ds);
}

TEST_F(FormEmpresa, CompanyChangeRunsTheLastContractQueryAgainForTheNewCompany)
{
    SClientDataSet& contr = *DtmTalvorn->QryNmContr;
    // An ASSERT inside this lambda leaves the lambda only, not the test.
    auto elegir = [this](int empresa) {
        const int i = forma->cmbEmpresa->findData(QString::number(empresa));
        ASSERT_GE(i, 0) << empresa;
        forma->cmbEmpresa->setCurrentIndex(i);
        emit forma->cmbEmpresa->activated(i);
    };

    // No query yet: a change opens nothing.
    elegir(2);
    // Company 2 is chosen before any query has run, so there is no last query to repeat and the
    // contracts stay closed.
    EXPECT_FALSE(contr.Active());
    elegir(1);

    // An empty example list asks for all the contracts of the current company, which is 1 again at
    // this point.
    forma->ZBDBQbe1->Consultar({});
    const QStringList uno = ContratosServidor(forma, 1);
    const QStringList dos = ContratosServidor(forma, 2);
    ASSERT_FALSE(uno.isEmpty());
    // If both companies had the same contracts, the comparisons below could not tell a repeated
    // query from one that never ran.
    ASSERT_NE(uno, dos);
    EXPECT_EQ(Contratos(contr), uno);

    for (int empresa : {2, 1}) {
        elegir(empresa);
        ASSERT_TRUE(contr.Active()) << empresa;
        EXPECT_EQ(Contratos(contr), empresa == 1 ? uno : dos) << empresa;
        // The label must follow the repeated query too, not only the dataset.
        EXPECT_EQ(forma->LblRegistros->text(), QStringLiteral("Registros: %1").arg(contr.RecordCount()));
    }

    // The examples of the last query are kept: one contract of company 1 only.
    contr.First();
    const QString empleado = contr.FieldByName(QStringLiteral("cod_empl")).AsString();
    // Passed on untrimmed to the query, and trimmed only where it is compared with the entries of
    // Contratos.
    const QString contrato = contr.FieldByName(QStringLiteral("nro_cont")).AsString();
    forma->ZBDBQbe1->Consultar({{QStringLiteral("cod_empl"), empleado}, {QStringLiteral("nro_cont"), contrato}});
    ASSERT_EQ(contr.RecordCount(), 1);
    elegir(2);
    // The same pair of employee and contract may also exist in company 2; the count is 1 in that
    // case and 0 otherwise, instead of being assumed empty.
    EXPECT_EQ(Contratos(contr).size(), dos.contains(empleado + u'/' + contrato.trimmed()) ? 1 : 0);
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

class FormContratos : public ModuloCargado
{
};

TEST_F(FormContratos, OneContractShowsTheFilledTabsAndSeveralHideThem)
{
    TZBDBQbe* qbe = forma->ZBDBQbe1;
    // The query component has to fill the dataset the test reads, or the checks below would look
    // at the wrong rows.
    ASSERT_EQ(qbe->Dataset(), DtmTalvorn->QryNmContr.get());

    // Several contracts: the count, the tabs hidden, the edits empty.
    forma->edtDireccion->setText(QStringLiteral("escrito antes"));
    qbe->Consultar({});
    SClientDataSet& contr = *DtmTalvorn->QryNmContr;
    // Kept before the query is narrowed. More than one row is needed for the tabs to be hidden.
    const int todos = contr.RecordCount();
    ASSERT_GT(todos, 1);
    EXPECT_EQ(forma->LblRegistros->text(), QStringLiteral("Registros: %1").arg(todos));
    for (QWidget* tab : TabsContrato(forma))
        EXPECT_FALSE(TabVisible(forma, tab)) << tab->objectName().toStdString();
    EXPECT_TRUE(TabVisible(forma, forma->tabFirmas));
    EXPECT_EQ(forma->edtDireccion->text(), QString());

    // One contract: the tabs show and the residence data come from the employee.
    const QString empleado = contr.FieldByName(QStringLiteral("cod_empl")).AsString();
    const QString contrato = contr.FieldByName(QStringLiteral("nro_cont")).AsString();
    // These two texts are typed while several contracts are selected, so finding them replaced
    // shows that the change to a single contract writes the edits.
    forma->edtTelefono->setText(QStringLiteral("escrito antes"));
    forma->mmNotas1->setPlainText(QStringLiteral("nota vieja"));
    qbe->Consultar({{QStringLiteral("cod_empl"), empleado}, {QStringLiteral("nro_cont"), contrato}});
    ASSERT_EQ(contr.RecordCount(), 1);
    EXPECT_EQ(forma->LblRegistros->text(), QStringLiteral("Registros: 1"));
    for (QWidget* tab : TabsContrato(forma))
        EXPECT_TRUE(TabVisible(forma, tab)) << tab->objectName().toStdString();
    // The employee code is numeric and goes into the statement without quotes.
    const QString where = QStringLiteral(" FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = ") + empleado;
    EXPECT_EQ(forma->edtDireccion->text(),
              ValorServidor(forma, QStringLiteral("SELECT DIR_RESI") + where, QStringLiteral("DIR_RESI")));
    EXPECT_EQ(forma->edtTelefono->text(),
              ValorServidor(forma, QStringLiteral("SELECT TEL_RESI") + where, QStringLiteral("TEL_RESI")));
    // Department and city are checked only for being filled, while address and telephone are
    // compared with the server's columns.
    EXPECT_FALSE(forma->edtDepartamento->text().isEmpty());
    EXPECT_FALSE(forma->edtCiudad->text().isEmpty());
    EXPECT_EQ(forma->edtAFC->text(), QString()) << "left for the user";
    EXPECT_EQ(forma->mmNotas1->toPlainText(), QString());

    // Back to several: hidden and emptied again.
    qbe->Consultar({});
    for (QWidget* tab : TabsContrato(forma))
        EXPECT_FALSE(TabVisible(forma, tab)) << tab->objectName().toStdString();
    // The address loaded for the single contract must not remain once several are selected.
    EXPECT_EQ(forma->edtDireccion->text(), QString());
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(FormContratos, TheGridShowsTheContractColumnsInTheirOrder)
{
    forma->ZBDBQbe1->Consultar({});
    const TZumbekDBgrid* grid = forma->DBGrid1;
    QStringList columnas;
    QStringList titulos;
    const QHeaderView* cabecera = grid->horizontalHeader();
    // Walks visual positions and maps each to its model column, skipping hidden ones, so the lists
    // hold what a user sees from left to right.
    for (int v = 0; v < cabecera->count(); ++v) {
        const int c = cabecera->logicalIndex(v);
        if (grid->isColumnHidden(c))
            continue;
        columnas << grid->Modelo()->FieldAt(c)->FieldName();
        titulos << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    // Names are compared as the fields spell them, so the mixed case is part of the expectation.
    EXPECT_EQ(columnas, (QStringList{QStringLiteral("cod_empl"), QStringLiteral("nro_cont"), QStringLiteral("Empleado"),
                                     QStringLiteral("cod_carg"), QStringLiteral("Cargo")}));
    EXPECT_EQ(titulos.first(), QStringLiteral("Identificación"));
    EXPECT_EQ(titulos[1], QStringLiteral("Nro. Contrato"));
}

// ---------------------------------------------------------------------------------------------
// Accept

class FormAceptar : public ModuloCargado
{
protected:
    void SetUp() override
    {
        // The tests of this class check which edit has the focus, so the form is shown and made
        // the active window first.
        ModuloCargado::SetUp();
        forma->show();
        QApplication::setActiveWindow(forma);
    }

    void Escribir(const QString& ela, const QString& desde, const QString& hasta)
    {
        forma->EdtFecEla->setText(ela);
        forma->EdtFecHaber1->setText(desde);
        forma->EdtFecHaber2->setText(hasta);
        // The focus starts on the button, so finding it on an edit afterwards proves that the
        // check moved it.
        forma->BitBtnAcepta->setFocus();
    }
};

// Takes the expected error text from StrToDate itself, so it follows the library's wording. A text
// that does convert is a mistake in the test's own table and is reported as a failure.
QString ErrorFecha(const QString& texto)
{
    try {
        StrToDate(texto);
    } catch (const Exception& e) {
        return e.Message();
    }
    ADD_FAILURE() << texto.toStdString() << " is a date";
    return QString();
}

TEST_F(FormAceptar, EachDateCheckStopsWithItsMessageAndFocusesTheEdit)
{
    // A row gives the kind, the three typed texts, the two parts of the expected message, the edit
    // that must get the focus and the three texts expected afterwards.
    const struct
    {
        int tipo;
        QString ela, desde, hasta;
        QString mensaje;             // the check's text, the rest is the conversion error
        QString conversion;          // the text that failed
        const char* foco;
        // Dates that passed before the failure are rewritten with two digits for day and month,
        // while the failing one stays as typed so the user can correct it.
        QString elaDespues, desdeDespues, hastaDespues;
    } casos[] = {
        {1, QString(), QString(), QString(), QStringLiteral("Fecha no válida"), QString(), "EdtFecEla", QString(),
         QString(), QString()},
        {0, QStringLiteral("fecha"), QString(), QString(), QStringLiteral("Fecha no válida"), QStringLiteral("fecha"),
         "EdtFecEla", QStringLiteral("fecha"), QString(), QString()},
        {2, QStringLiteral("27/12/2026"), QStringLiteral("31/02/2024"), QStringLiteral("01/03/2024"),
         QStringLiteral("Fecha no válida"), QStringLiteral("31/02/2024"), "EdtFecHaber1",
         QStringLiteral("27/12/2026"), QStringLiteral("31/02/2024"), QStringLiteral("01/03/2024")},
        // The elaboration date and the first date are rewritten before the second one fails.
        {2, QStringLiteral("5/1/2026"), QStringLiteral("1/2/2026"), QStringLiteral("30/2/2026"),
         QStringLiteral("Fecha no válida"), QStringLiteral("30/2/2026"), "EdtFecHaber2", QStringLiteral("05/01/2026"),
         QStringLiteral("01/02/2026"), QStringLiteral("30/2/2026")},
        // The retroactive kinds skip the elaboration date and rewrite nothing.
        {6, QStringLiteral("no es fecha"), QStringLiteral("31/02/2024"), QStringLiteral("1/3/2024"),
         QStringLiteral("Fecha inicial no válida"), QStringLiteral("31/02/2024"), "EdtFecHaber1",
         QStringLiteral("no es fecha"), QStringLiteral("31/02/2024"), QStringLiteral("1/3/2024")},
        {7, QString(), QStringLiteral("1/1/2026"), QStringLiteral("31/04/2026"), QStringLiteral("Fecha final no válida"),
         QStringLiteral("31/04/2026"), "EdtFecHaber2", QString(), QStringLiteral("1/1/2026"),
         QStringLiteral("31/04/2026")},
    };
    for (const auto& c : casos) {
        // Both traces are needed to tell the rows apart, as kind 2 appears twice.
        SCOPED_TRACE(c.tipo);
        SCOPED_TRACE(c.conversion.toStdString());
        forma->RgpTipoReporte->SetItemIndex(c.tipo);
        Escribir(c.ela, c.desde, c.hasta);
        const QString error = Falla([&] { forma->BitBtnAceptaClick(); });
        // The message is the check's text, a single carriage return and the conversion error. For
        // kind 6 that is "Fecha inicial no válida", then what StrToDate says about 31/02/2024.
        EXPECT_EQ(error, c.mensaje + QChar(u'\r') + ErrorFecha(c.conversion));
        EXPECT_EQ(forma->focusWidget() ? forma->focusWidget()->objectName() : QString(), QString::fromLatin1(c.foco));
        EXPECT_EQ(forma->EdtFecEla->text(), c.elaDespues);
        EXPECT_EQ(forma->EdtFecHaber1->text(), c.desdeDespues);
        EXPECT_EQ(forma->EdtFecHaber2->text(), c.hastaDespues);
    }
    // Kinds 6 and 7 open a prototype picker later on; a failed date has to stop them before one is
    // created.
    EXPECT_TRUE(forma->findChildren<TFrmNmSlPro*>().isEmpty()) << "no picker for a failed date";
}

TEST_F(FormAceptar, TheElaborationDateIsTakenForEveryKind)
{
    // No contracts are selected in this test. Only kind 1 objects to that, and it does so after
    // the date has been taken, so its row still expects the new date.
    const struct
    {
        int tipo;
        QString ela;
        QString elaDespues;
        TDateTime fecha;
        QString mensaje;
    } casos[] = {
        {0, QStringLiteral("3/4/2026"), QStringLiteral("03/04/2026"), EncodeDate(2026, 4, 3), QString()},
        {2, QStringLiteral("15/12/2026"), QStringLiteral("15/12/2026"), EncodeDate(2026, 12, 15), QString()},
        {3, QStringLiteral("1/1/2025"), QStringLiteral("01/01/2025"), EncodeDate(2025, 1, 1), QString()},
        {4, QStringLiteral("28/2/2024"), QStringLiteral("28/02/2024"), EncodeDate(2024, 2, 28), QString()},
        {5, QStringLiteral("29/2/2024"), QStringLiteral("29/02/2024"), EncodeDate(2024, 2, 29), QString()},
        // A valid elaboration date but no contracts: the worksheet's own check.
        {1, QStringLiteral("27/12/2026"), QStringLiteral("27/12/2026"), EncodeDate(2026, 12, 27),
         QStringLiteral("Debe seleccionar empleados para procesar")},
    };
    // 2024 is a leap year, so 29/2/2024 is accepted and comes back as 29/02/2024.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        forma->RgpTipoReporte->SetItemIndex(c.tipo);
        Escribir(c.ela, QStringLiteral("1/6/2026"), QStringLiteral("30/6/2026"));
        // Starts from a value that no row expects, so an equal date afterwards proves that this
        // call stored it.
        DtmTalvorn->gFechaElabora = 1.0;
        EXPECT_EQ(Falla([&] { forma->BitBtnAceptaClick(); }), c.mensaje);
        EXPECT_EQ(forma->EdtFecEla->text(), c.elaDespues);
        EXPECT_EQ(DtmTalvorn->gFechaElabora, c.fecha);
        EXPECT_FALSE(DtmTalvorn->gImprimiendo);
        // Only kind 2 checks and rewrites the pay range here; the other kinds leave 1/6/2026 as it
        // was typed.
        if (c.tipo == 2) {
            EXPECT_EQ(forma->EdtFecHaber1->text(), QStringLiteral("01/06/2026"));
            EXPECT_EQ(forma->EdtFecHaber2->text(), QStringLiteral("30/06/2026"));
        } else {
            EXPECT_EQ(forma->EdtFecHaber1->text(), QStringLiteral("1/6/2026"));
        }
    }

    // Through the button the error reaches the standard error box.
    mensajes.clear();
    forma->RgpTipoReporte->SetItemIndex(1);
    // A real click this time, so the exception passes through the application's handling and ends
    // in mensajes.
    forma->BitBtnAcepta->click();
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("Debe seleccionar empleados para procesar")});
}

TEST_F(FormAceptar, RetroactiveKindsIgnoreABadElaborationDateAndAskForThePrototype)
{
    // The rural kind fetches its template by its bare name.
    SubirServidor(TFrmNmSlPro::kPlantilla, QByteArrayLiteral("plantilla\r\n"));
    // Both kinds run through the same steps, so state left by the first pass must be set again at
    // the start of the second.
    for (int tipo : {6, 7}) {
        SCOPED_TRACE(tipo);
        forma->RgpTipoReporte->SetItemIndex(tipo);
        // The start after the end is accepted as it stands.
        Escribir(QStringLiteral("31/02/2026"), QStringLiteral("30/6/2026"), QStringLiteral("1/1/2026"));
        // Both values are marks: the date must be replaced by kNoDate, while the prototype code 5
        // must survive a cancelled picker.
        DtmTalvorn->gFechaElabora = 1.0;
        forma->gSmCodProt = 5;
        bool visto = false;
        // The hook is installed before the handler runs, because the modal picker holds the
        // handler until it is closed. visto tells whether the picker appeared at all.
        AlMostrar<TFrmNmSlPro>([](TFrmNmSlPro& p) { p.reject(); }, &visto);
        const QString error = Falla([&] { forma->BitBtnAceptaClick(); });
        EXPECT_TRUE(visto);
        // A cancelled picker ends in an error even though gSmCodProt still holds 5, so the old
        // code is not reused.
        EXPECT_EQ(error, QStringLiteral("No ha seleccionado un prototipo de retroactivo válido..."));
        EXPECT_EQ(DtmTalvorn->gFechaElabora, kNoDate);
        EXPECT_EQ(forma->EdtFecEla->text(), QStringLiteral("31/02/2026"));
        // The range is stored as typed, from 30 June back to 1 January 2026, with no swap.
        EXPECT_EQ(forma->FecDesd(), EncodeDate(2026, 6, 30));
        EXPECT_EQ(forma->FecHast(), EncodeDate(2026, 1, 1));
        EXPECT_EQ(forma->CodProt(), 5) << "a cancelled picker leaves the code";
        EXPECT_TRUE(forma->findChildren<TFrmNmSlPro*>().isEmpty()) << "the picker is freed";
    }
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(FormAceptar, StaffRetroactiveResolutionShowsTheChosenPrototypeFreshlyPrepared)
{
    forma->RgpTipoReporte->SetItemIndex(7);
    // The elaboration date is left empty, which kind 7 allows because it skips that check.
    Escribir(QString(), QStringLiteral("1/1/2026"), QStringLiteral("30/4/2026"));
    forma->ZBDBQbe1->Consultar({});

    bool visto = false;
    bool botonesOcultos = false;
    AlMostrar<TFrmNmSlPro>(
        [&](TFrmNmSlPro& p) {
            // Read while the picker is open, since the object is gone once the handler returns.
            botonesOcultos = !p.Button1->isVisible() && !p.Button2->isVisible() && !p.Button2->isEnabled();
            EXPECT_EQ(p.parent(), forma) << "owned by the main form";
            EXPECT_NE(&p, FrmNmSlPro) << "not the instance made at load";
            // Typing the code must fill in the name at once, which the next check relies on;
            // BitBtn1 then accepts the choice.
            p.EdtCodProt->setText(QString::number(DemoFacts::kRetroPrototype2026));
            EXPECT_EQ(p.EdtNomProt->text(), QStringLiteral("RETROACTIVO INCREMENTO SALARIAL 2026"));
            p.BitBtn1->click();
        },
        &visto);

    int vistas = 0;
    // Starting at -1 separates a hook that never ran from a report prepared with no pages.
    int paginas = -1;
    // Runs when the preview is about to be used, at which point the report must already be
    // prepared and the chosen code stored in the form.
    report::ReportPreview::setShowHook([&](report::ReportPreview&) {
        ++vistas;
        paginas = DtmTalvornRp->frxRptRetrPlant.PreparedPageCount();
        EXPECT_EQ(forma->CodProt(), DemoFacts::kRetroPrototype2026);
    });
    const QString error = Falla([&] { forma->BitBtnAceptaClick(); });
    // The hook is static and refers to local variables, so it is removed before they go out of
    // scope.
    report::ReportPreview::setShowHook({});

    EXPECT_EQ(error, QString());
    EXPECT_TRUE(visto);
    EXPECT_TRUE(botonesOcultos);
    EXPECT_EQ(vistas, 1);
    EXPECT_GT(paginas, 0);
    EXPECT_EQ(forma->FecDesd(), EncodeDate(2026, 1, 1));
    EXPECT_EQ(forma->FecHast(), EncodeDate(2026, 4, 30));
    EXPECT_EQ(forma->EdtFecHaber1->text(), QStringLiteral("1/1/2026")) << "not rewritten";
    // The picker belongs to the form and would stay among its children if the handler did not free
    // it.
    EXPECT_TRUE(forma->findChildren<TFrmNmSlPro*>().isEmpty());
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(FormAceptar, StaffWorksheetIsShownWhilePrintingAndThePrintingFlagClearsAfterAnError)
{
    forma->RgpTipoReporte->SetItemIndex(1);
    Escribir(QStringLiteral("27/12/2026"), QString(), QString());
    SClientDataSet& contr = *DtmTalvorn->QryNmContr;
    forma->ZBDBQbe1->Consultar({});
    ASSERT_GT(contr.RecordCount(), 0);
    // Narrowing to one contract keeps the report short; both values are read before the query
    // replaces the rows.
    const QString empleado = contr.FieldByName(QStringLiteral("cod_empl")).AsString();
    const QString contrato = contr.FieldByName(QStringLiteral("nro_cont")).AsString();
    forma->ZBDBQbe1->Consultar({{QStringLiteral("cod_empl"), empleado}, {QStringLiteral("nro_cont"), contrato}});

    // The first pass ends normally and the second throws from inside the preview; the printing
    // flag has to be cleared on both ways out.
    for (bool falla : {false, true}) {
        SCOPED_TRACE(falla);
        bool imprimiendo = false;
        int paginas = -1;
        report::ReportPreview::setShowHook([&](report::ReportPreview&) {
            // Sampled inside the hook because the flag is true only while the report is being
            // shown.
            imprimiendo = DtmTalvorn->gImprimiendo;
            paginas = DtmTalvornRp->frxHojaTrabajoPlanta.PreparedPageCount();
            if (falla)
                throw Exception(QStringLiteral("vista cerrada con error"));
        });
        const QString error = Falla([&] { forma->BitBtnAceptaClick(); });
        report::ReportPreview::setShowHook({});
        EXPECT_EQ(error, falla ? QStringLiteral("vista cerrada con error") : QString());
        EXPECT_TRUE(imprimiendo);
        EXPECT_GT(paginas, 0);
        EXPECT_FALSE(DtmTalvorn->gImprimiendo);
    }

    // Without an elaboration date the worksheet's check speaks first.
    forma->RgpTipoReporte->SetItemIndex(1);
    // The print method is called directly, since the accept button would take the date from the
    // edit first and the missing date would not be reached.
    DtmTalvorn->gFechaElabora = kNoDate;
    EXPECT_EQ(Falla([&] { forma->ImprimirHojaTrabajoPlanta(); }),
              QStringLiteral("Debe definir una fecha de elaboración del reporte"));
    EXPECT_FALSE(DtmTalvorn->gImprimiendo);
}

TEST_F(FormAceptar, ACancelledWorksheetSaysHowFarItGotAndTheGridStaysOnItsContract)
{
    forma->RgpTipoReporte->SetItemIndex(1);
    Escribir(QStringLiteral("27/12/2026"), QString(), QString());
    SClientDataSet& contr = *DtmTalvorn->QryNmContr;
    forma->ZBDBQbe1->Consultar({});
    const int total = contr.RecordCount();
    // The cursor is put on the fifth row and the cancel comes at the third record, so there must
    // be more rows than both.
    ASSERT_GT(total, 5);
    contr.First();
    // First plus four steps is the fifth row, neither the first nor the one where the report
    // stops, so finding the same contract afterwards shows that the position was kept.
    contr.MoveBy(4);
    const QString empleado = contr.FieldByName(QStringLiteral("cod_empl")).AsString();
    const QString contrato = contr.FieldByName(QStringLiteral("nro_cont")).AsString();

    report::Report& hoja = DtmTalvornRp->frxHojaTrabajoPlanta;
    // Called as the report advances; only record 3 acts, so the cancel falls at a known point and
    // the message can be compared exactly.
    hoja.OnProgress = [](int, int registro, int) {
        if (registro != 3)
            return;
        // The progress dialog is created inside the print call, so the test looks for it by object
        // name among the top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progreso = qobject_cast<QProgressDialog*>(w); progreso && w->objectName() == u"DlgProgreso") {
                EXPECT_EQ(w->windowTitle(), QStringLiteral("Hoja Trabajo (Planta)"));
                progreso->cancel();
            }
    };
    int vistas = 0;
    report::ReportPreview::setShowHook([&](report::ReportPreview&) { ++vistas; });
    const QString error = Falla([&] { forma->BitBtnAceptaClick(); });
    report::ReportPreview::setShowHook({});
    // The report belongs to the shared data module, so the handler is removed and does not cancel
    // later runs.
    hoja.OnProgress = nullptr;

    EXPECT_EQ(error, QString());
    // A cancelled preparation must not open a preview, not even for the records already done.
    EXPECT_EQ(vistas, 0);
    // The count is the record at which the cancel came, 3, out of the total read before printing.
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("Preparación cancelada: 3 de %1 contratos").arg(total)});
    EXPECT_EQ(contr.FieldByName(QStringLiteral("cod_empl")).AsString(), empleado);
    EXPECT_EQ(contr.FieldByName(QStringLiteral("nro_cont")).AsString(), contrato);
    EXPECT_FALSE(DtmTalvorn->gImprimiendo);
}

// ---------------------------------------------------------------------------------------------
// Kinds, pickers and look-ups

class FormControles : public ModuloCargado
{
};

TEST_F(FormControles, RetroactiveKindsDisableTheElaborationDate)
{
    for (int tipo = 0; tipo < 8; ++tipo) {
        forma->RgpTipoReporte->SetItemIndex(tipo);
        // Of the eight kinds, 0 to 7, only the retroactive 6 and 7 go without the elaboration
        // date. The edit and its picker must switch together.
        const bool conFecha = tipo != 6 && tipo != 7;
        EXPECT_EQ(forma->EdtFecEla->isEnabled(), conFecha) << tipo;
        EXPECT_EQ(forma->ZbFecEla->isEnabled(), conFecha) << tipo;
    }
}

// On a 1024x768 screen the host's area is 95 % of it less its status bar; every control of the
// form shows inside it, the tabs' and the grid's contents aside.
TEST_F(FormControles, EveryControlShowsOnA1024x768Screen)
{
    // 1024 x 0.95 = 972.8 gives the width of 972; 768 x 0.95 = 729.6, less the status bar, gives
    // the height of 700.
    const QSize area(972, 700);
    EXPECT_LE(forma->minimumSizeHint().width(), area.width());
    EXPECT_LE(forma->minimumSizeHint().height(), area.height());
    CambiarTamano(area.width(), area.height());
    forma->show();
    QApplication::processEvents();
    // A layout whose minimum size is larger would refuse the requested size, and the positions
    // below would then be measured on a bigger form.
    ASSERT_EQ(forma->size(), area);
    int vistos = 0;
    for (QWidget* w : forma->findChildren<QWidget*>()) {
        // isVisibleTo leaves out controls that are hidden by themselves or by a parent, such as
        // those on a tab that is not showing; separate windows have no place inside the form.
        if (!w->isVisibleTo(forma) || w->isWindow())
            continue;
        // The walk starts at the parent, so a grid or tab control is itself checked while what
        // lies inside it is skipped.
        bool dentroDeOtro = false;
        for (QWidget* p = w->parentWidget(); p && p != forma; p = p->parentWidget())
            dentroDeOtro = dentroDeOtro || qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QTabWidget*>(p);
        if (dentroDeOtro)
            continue;
        // Positions are relative to the direct parent, so they are mapped to the form before being
        // compared with its rectangle.
        const QRect r(w->mapTo(forma, QPoint(0, 0)), w->size());
        EXPECT_TRUE(forma->rect().contains(r)) << w->objectName().toStdString() << " at " << r.x() << "," << r.y()
                                               << " " << r.width() << "x" << r.height();
        EXPECT_GT(w->width(), 0) << w->objectName().toStdString();
        ++vistos;
    }
    // Guards against a loop that skipped nearly everything and so proved nothing.
    EXPECT_GT(vistos, 15);
    // Being inside the rectangle is not enough for the accept button: part of it must be
    // uncovered, and its caption must fit.
    EXPECT_FALSE(forma->BitBtnAcepta->visibleRegion().isEmpty());
    EXPECT_GE(forma->BitBtnAcepta->width(), forma->BitBtnAcepta->sizeHint().width());
    forma->hide();
}

TEST_F(FormControles, ADatePickerCopiesItsTextUnlessNoDateWasChosen)
{
    EXPECT_EQ(forma->ZbFecEla->Fecha(), DateToStr(Date())) << "today at creation";
    // The picker starts at today but the edit starts empty, so a date is not taken until the user
    // clicks.
    EXPECT_EQ(forma->EdtFecEla->text(), QString());
    const struct
    {
        TZbFecha* picker;
        QLineEdit* edit;
    } pares[] = {{forma->ZbFecEla, forma->EdtFecEla},
                 {forma->ZbFecHaber1, forma->EdtFecHaber1},
                 {forma->ZbFecHaber2, forma->EdtFecHaber2}};
    for (const auto& p : pares) {
        SCOPED_TRACE(p.edit->objectName().toStdString());
        p.edit->setText(QStringLiteral("antes"));
        // The word is compared with its case: starting from "antes", "Unknown" keeps it,
        // 15/03/2026 is copied, "unknown" is copied as plain text, and the last "Unknown" keeps
        // that.
        for (const QString& texto : {QStringLiteral("Unknown"), QStringLiteral("15/03/2026"),
                                     QStringLiteral("unknown"), QStringLiteral("Unknown")}) {
            // Worked out before the click, while the edit still holds the text that must be kept.
            const QString esperado = texto == QStringLiteral("Unknown") ? p.edit->text() : texto;
            p.picker->SetFecha(texto);
            emit p.picker->Click();
            EXPECT_EQ(p.edit->text(), esperado) << texto.toStdString();
        }
    }
}

TEST_F(FormControles, CityLookUpFillsDepartmentAndCityFromTheSortedRows)
{
    ASSERT_NE(Captura, nullptr);
    forma->edtDepartamento->setText(QStringLiteral("antes"));
    forma->edtCiudad->setText(QStringLiteral("antes"));

    // Cancelled: nothing changes.
    AlMostrar<TCaptura>([](TCaptura& c) { c.BitBtn2->click(); });
    // The look-up is modal, so the hook above answers it during this emit, and the checks below
    // run after it has closed.
    emit forma->ZPFCiudad->Click();
    EXPECT_EQ(forma->edtDepartamento->text(), QStringLiteral("antes"));
    EXPECT_EQ(forma->edtCiudad->text(), QStringLiteral("antes"));
    // The capture dialog's dataset is shared, so the sort set for this look-up must also be gone
    // after a cancel.
    EXPECT_EQ(Captura->CdsTmp->IndexFieldNames(), QString());

    QString depto, ciudad, orden;
    bool ordenado = true;
    int filas = 0;
    AlMostrar<TCaptura>([&](TCaptura& c) {
        TDataSet& ds = *c.CdsTmp;
        // Taken while the dialog is open, because the sort is removed when it closes.
        orden = ds.IndexFieldNames();
        filas = ds.RecordCount();
        QString anterior;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            // Padding the codes to six digits makes text order equal to number order: 9 and 10
            // become 000009 and 000010, while plain "9" would sort after "10".
            const QString clave = QStringLiteral("%1|%2|%3")
                                      .arg(ds.FieldByName(QStringLiteral("COD_PAIS")).AsInteger(), 6, 10, QChar(u'0'))
                                      .arg(ds.FieldByName(QStringLiteral("COD_DPTO")).AsInteger(), 6, 10, QChar(u'0'))
                                      .arg(ds.FieldByName(QStringLiteral("COD_MPIO")).AsInteger(), 6, 10, QChar(u'0'));
            // The comparison is strict, so a repeated row fails as well as one out of order. The
            // empty first value sorts before any key.
            ordenado = ordenado && anterior < clave;
            anterior = clave;
            EXPECT_NE(ds.FieldByName(QStringLiteral("COD_MPIO")).AsInteger(), 0) << "municipalities only";
        }
        // Picks the third row, so the result cannot pass by the dialog simply returning the row it
        // opened on.
        ds.SetRecNo(qMin(3, filas));
        depto = ds.FieldByName(QStringLiteral("NOM_DPTO")).AsString();
        ciudad = ds.FieldByName(QStringLiteral("NOM_MPIO")).AsString();
        EXPECT_EQ(ds.Fields()[3].DisplayLabel(), QStringLiteral("Nombre Departamento"));
        c.BitBtnAceptar->click();
    });
    emit forma->ZPFCiudad->Click();
    EXPECT_EQ(orden, QStringLiteral("COD_PAIS;COD_DPTO;COD_MPIO"));
    EXPECT_GT(filas, 3);
    EXPECT_TRUE(ordenado);
    EXPECT_FALSE(depto.isEmpty());
    // Equal names would hide a mix-up between the two edits checked below.
    EXPECT_NE(depto, ciudad);
    EXPECT_EQ(forma->edtDepartamento->text(), depto);
    EXPECT_EQ(forma->edtCiudad->text(), ciudad);
    EXPECT_EQ(Captura->CdsTmp->IndexFieldNames(), QString()) << "the sort is cleared again";
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(FormControles, DateFormatDialogIsShownModally)
{
    ASSERT_NE(FrmFmtFecha, nullptr);
    bool visto = false;
    AlMostrar<TFrmFmtFecha>([](TFrmFmtFecha& d) { d.BitBtnCancel->click(); }, &visto);
    // Calls the handler itself; the next test reaches the same dialog through the button.
    forma->BtnFormatoFechaServidorClick();
    EXPECT_TRUE(visto);
}

TEST_F(FormControles, TheBaseFormsDateFormatButtonOpensTheDialog)
{
    // Looked up by object name, which also checks that the button exists in the form as loaded.
    auto* boton = forma->findChild<QPushButton*>(QStringLiteral("BtnFormatoFechaServidor"));
    ASSERT_NE(boton, nullptr);
    EXPECT_EQ(boton->text(), QStringLiteral("Formato de &Fecha"));
    EXPECT_TRUE(boton->isEnabled());
    bool visto = false;
    AlMostrar<TFrmFmtFecha>([](TFrmFmtFecha& d) { d.BitBtnCancel->click(); }, &visto);
    boton->click();
    EXPECT_TRUE(visto);
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Work folders and file transfer

class FormArchivos : public ModuloCargado
{
};

TEST_F(FormArchivos, WorkFolderIsWorkedOutOnceAndFilesTravelBothWays)
{
    EXPECT_EQ(forma->getDriver(), gStDriver);
    EXPECT_FALSE(forma->getDriver().isEmpty());

    const QString ruta = forma->RutaTrabajoLocal();
    // The ending is accepted with either separator, since the path may be spelled in Windows or in
    // local style.
    EXPECT_TRUE(ruta.endsWith(QStringLiteral("Brixlane\\Zumbek\\ZTalvorn\\"))
                || ruta.endsWith(QStringLiteral("Brixlane/Zumbek/ZTalvorn/")))
        << ruta.toStdString();
    // A doubled backslash would come from joining a folder that already ends in one.
    EXPECT_FALSE(ruta.contains(QStringLiteral("\\\\"))) << ruta.toStdString();
    ASSERT_TRUE(DirectoryExists(ruta));
    // Cached: a second call neither looks again nor re-creates the folder.
    ASSERT_TRUE(QDir(LocalPath(ruta)).removeRecursively());
    EXPECT_EQ(forma->RutaTrabajoLocal(), ruta);
    EXPECT_FALSE(DirectoryExists(ruta));
    // The folder is put back because the cached path is returned without making it again, and the
    // download below writes into it.
    ASSERT_TRUE(ForceDirectories(ruta));

    // The CR LF pairs and the accented letters would show any text conversion on the way; the
    // bytes must arrive unchanged.
    const QByteArray contenido("Línea 1\r\nLínea 2\r\n");
    SubirServidor(QStringLiteral("Prueba.txt"), contenido);
    const QString local = forma->RecibeArchivo(QStringLiteral("Prueba.txt"));
    EXPECT_EQ(local, ruta + QStringLiteral("Prueba.txt"));
    {
        QFile f(LocalPath(local));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), contenido);
    }

    // The fixed retroactive folder is made when missing, one level only: without its parent the
    // fetch fails with the file error.
    const QString padre = QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\");
    // The failing case can only be tried where the parent is missing. If it is already there the
    // block is skipped, and either way the parent exists afterwards.
    if (!DirectoryExists(padre)) {
        EXPECT_THROW(forma->RecibeArchivo2(QStringLiteral("Prueba.txt")), EInOutError);
        ASSERT_TRUE(ForceDirectories(padre));
    }
    // Removes only the last level, so the next call has to create it and then fetch the file.
    ASSERT_TRUE(QDir(LocalPath(TFrmTalvorn::kCarpetaRetroactivo)).removeRecursively());
    const QString fijo = forma->RecibeArchivo2(QStringLiteral("Prueba.txt"));
    EXPECT_EQ(fijo, QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\ZTalvorn\\Prueba.txt"));
    EXPECT_TRUE(FileExists(fijo));

    // EnciaArchivo is given just the local name; the destination is read from this global, so it
    // must be set before the call.
    gStArchivoRemoto = QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\Subido.txt");
    forma->EnciaArchivo(QStringLiteral("Prueba.txt"));
    EXPECT_EQ(ArchivoServidor(gStArchivoRemoto), contenido);
}

TEST_F(FormArchivos, FailedTransfersRaiseWithTheServersMessage)
{
    const QString recibir = Falla([&] { forma->RecibeArchivo(QStringLiteral("NoExiste.doc")); });
    EXPECT_TRUE(recibir.startsWith(QStringLiteral("Error al recuperar el archivo: "))) << recibir.toStdString();
    // A longer text than the fixed prefix means that the server's own message follows it.
    EXPECT_GT(recibir.size(), QStringLiteral("Error al recuperar el archivo: ").size());
    // A failed download must not leave an empty or partial file under the requested name.
    EXPECT_FALSE(FileExists(forma->RutaTrabajoLocal() + QStringLiteral("NoExiste.doc")));

    const QString recibir2 = Falla([&] { forma->RecibeArchivo2(QStringLiteral("NoExiste.doc")); });
    EXPECT_TRUE(recibir2.startsWith(QStringLiteral("Error al recuperar el archivo: "))) << recibir2.toStdString();

    // A real local file is written first, so the failure of the upload comes from the remote name
    // and not from a missing source.
    QFile f(LocalPath(forma->RutaTrabajoLocal() + QStringLiteral("Local.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    gStArchivoRemoto = QStringLiteral("..\\fuera.txt");
    const QString subir = Falla([&] { forma->EnciaArchivo(QStringLiteral("Local.txt")); });
    EXPECT_TRUE(subir.startsWith(QStringLiteral("Error al subir el archivo: "))) << subir.toStdString();
    EXPECT_GT(subir.size(), QStringLiteral("Error al subir el archivo: ").size());
}

// ---------------------------------------------------------------------------------------------
// Settings text

class FormFirmas : public ModuloCargado
{
protected:
    // The form reads its settings while loading, so these tests store the server text first and
    // call Cargar themselves.
    bool CargarAlIniciar() const override { return false; }
};

// Ties a settings key to its edit through a member pointer, so the tests can loop over the pairs
// and reach the edit with forma->*f.edit.
struct Firma
{
    const char* clave;
    QLineEdit* TFrmTalvorn::*edit;
};

// The six keys that closing the form stores in the FIRMAS section; a new signatory edit needs its
// pair here to be covered.
const Firma kFirmas[] = {
    {"NOMBRE_PRINCIPAL", &TFrmTalvorn::edtNombrePrincipal}, {"NOMBRE_ELABORO", &TFrmTalvorn::edtNombreElaboro},
    {"NOMBRE_VOBO", &TFrmTalvorn::edtNombreVoBo},           {"CARGO_PRINCIPAL", &TFrmTalvorn::edtCargoPrincipal},
    {"CARGO_ELABORO", &TFrmTalvorn::edtCargoElaboro},       {"CARGO_VOBO", &TFrmTalvorn::edtCargoVoBo},
};

TEST_F(FormFirmas, ServerTextFillsTheSignatoriesAndComesBackWithOtherSectionsKept)
{
    // The text has bare line feeds, two foreign sections and an unknown key in FIRMAS, to be found
    // again after a round trip.
    TextoServidor(QStringLiteral("[ANTES]\nA=1\n[FIRMAS]\nNOMBRE_PRINCIPAL=María Pérez\nCARGO_VOBO=Jefe\n"
                                 "OTRA_CLAVE=se queda\n[DESPUES]\nB=ñandú\n"));
    Cargar();
    // Kept in a local variable because the path is needed again after the form has been unloaded.
    const QString ini = forma->GetRutaIniLocal();
    EXPECT_TRUE(ini.endsWith(QStringLiteral("ZTalvorn.ini"))) << ini.toStdString();
    ASSERT_TRUE(FileExists(ini)) << "the local copy exists while the form is open";
    {
        QFile f(LocalPath(ini));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.contains("[ANTES]\r\nA=1\r\n")) << bytes.toStdString();
        // The literal is split after \xF1 because the "a" that follows is also a hex digit and
        // would be read as part of the escape. In ANSI, ñ and ú take one byte each, against two in
        // UTF-8.
        EXPECT_TRUE(bytes.endsWith("B=\xF1" "and\xFA\r\n")) << "ANSI text, CR LF after every line";
    }
    for (const Firma& f : kFirmas) {
        // Only two of the six keys are in the server text; the other four must load as empty
        // edits.
        const QString esperado = QString::fromLatin1(f.clave) == QStringLiteral("NOMBRE_PRINCIPAL")
                                     ? QStringLiteral("María Pérez")
                                     : QString::fromLatin1(f.clave) == QStringLiteral("CARGO_VOBO") ? QStringLiteral("Jefe")
                                                                                                  : QString();
        EXPECT_EQ((forma->*f.edit)->text(), esperado) << f.clave;
        (forma->*f.edit)->setText(QStringLiteral("Nuevo ") + QString::fromLatin1(f.clave));
    }
    // Closing the module stores the edits on the server and deletes the local copy. From here on
    // forma must not be used.
    ZVeUnLoadDll();
    EXPECT_FALSE(FileExists(ini)) << "the local copy is deleted at closing";

    const QString texto = TextoServidor();
    // Foreign sections keep their place before and after FIRMAS, and the bare line feeds have
    // become CR LF.
    EXPECT_TRUE(texto.startsWith(QStringLiteral("[ANTES]\r\nA=1\r\n[FIRMAS]\r\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("OTRA_CLAVE=se queda\r\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QStringLiteral("[DESPUES]\r\nB=ñandú\r\n"))) << texto.toStdString();
    // For NOMBRE_VOBO the expected line is "NOMBRE_VOBO=Nuevo NOMBRE_VOBO"; putting the key in the
    // value shows up any two edits stored under each other's key.
    for (const Firma& f : kFirmas)
        EXPECT_TRUE(texto.contains(QStringLiteral("%1=Nuevo %1\r\n").arg(QString::fromLatin1(f.clave))))
            << f.clave << texto.toStdString();
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(FormFirmas, BlankServerTextWritesNoLocalFileAndClosingStoresTheSixKeys)
{
    // Blanks and a line break count as no text at all, so there is nothing to copy to a local
    // file.
    TextoServidor(QStringLiteral("  \r\n "));
    Cargar();
    const QString ini = forma->GetRutaIniLocal();
    EXPECT_FALSE(FileExists(ini));
    for (const Firma& f : kFirmas)
        EXPECT_EQ((forma->*f.edit)->text(), QString()) << f.clave;
    // Just one edit is filled; the other five keys must still be written, with empty values.
    forma->edtNombreElaboro->setText(QStringLiteral("Ana Ruiz"));
    ZVeUnLoadDll();

    const QString texto = TextoServidor();
    // With no text to keep, the stored settings begin directly with the section header.
    EXPECT_TRUE(texto.startsWith(QStringLiteral("[FIRMAS]\r\n"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("NOMBRE_ELABORO=Ana Ruiz\r\n"))) << texto.toStdString();
    for (const Firma& f : kFirmas)
        EXPECT_TRUE(texto.contains(QString::fromLatin1(f.clave) + QStringLiteral("="))) << f.clave;
    EXPECT_FALSE(FileExists(ini));
}

TEST_F(FormFirmas, AStaleLocalFileIsReplacedByTheServersText)
{
    // A local file left behind (say, by a crash) gives way to the server's copy.
    TextoServidor(QStringLiteral("[FIRMAS]\r\nNOMBRE_VOBO=Del servidor\r\n"));
    // This first load only serves to learn the path of the local file; it is unloaded again before
    // the stale copy is written.
    Cargar();
    const QString ini = forma->GetRutaIniLocal();
    ZVeUnLoadDll();
    {
        // The inner block ends the life of the ini object before the second load opens the same
        // file.
        TIniFile local(ini);
        local.WriteString(QStringLiteral("FIRMAS"), QStringLiteral("NOMBRE_VOBO"), QStringLiteral("Viejo"));
        local.WriteString(QStringLiteral("FIRMAS"), QStringLiteral("CARGO_VOBO"), QStringLiteral("Viejo"));
    }
    Cargar();
    // The server's value wins for one key, and the stale value of the other is gone rather than
    // merged in.
    EXPECT_EQ(forma->edtNombreVoBo->text(), QStringLiteral("Del servidor"));
    EXPECT_EQ(forma->edtCargoVoBo->text(), QString());
}

}  // namespace

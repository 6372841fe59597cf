/*
 * Checks the data-bound components against a dataset whose server is a fake in memory. The dataset
 * asks ServidorFalso for records; the fake keeps the statement and parameters and hands back a
 * fixed packet, so a test can read what a component sent. The CompQbe fixture wires server,
 * dataset and query component together, and its tests vary the examples. The grid tests put a
 * TDataSource between dataset and controls. Dialog tests queue their actions on a zero timer
 * before opening the dialog, because the opening call does not return until the dialog closes.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "suite/components/RadioGroup.h"
#include "suite/components/SQuery.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZNavegador.h"
#include "suite/components/TZbCmbCodigo.h"
#include "suite/components/TZbFecha.h"
#include "suite/components/TZumbekDBgrid.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// An application server that answers one fixed packet and records what it was asked.
class ServidorFalso : public IAppServer
{
public:
    TDataPacket paquete;
    QString proveedor;
    QString sentencia;
    QList<TParamValue> parametros;

    TDataPacket GetRecords(const QString& providerName, const QString& commandText,
                           const QList<TParamValue>& params) override
    {
        // Each request overwrites the one before, so a test reads these members right after the
        // call it is checking.
        proveedor = providerName;
        sentencia = commandText;
        parametros = params;
        return paquete;
    }
    Variant Call(const QString&, QList<Variant>&) override { return Variant(0); }

    // The result points into parametros, so it holds until the next GetRecords replaces that list.
    // Null means that no parameter of that name was sent; case is ignored.
    const TParamValue* Parametro(const QString& name) const
    {
        for (const TParamValue& p : parametros)
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                return &p;
        return nullptr;
    }
};

// Cells follow the order of the fields, so a change in one list needs the same change in the
// other. Marta's FEC_INGR is null, which gives the packet one row without a date.
TDataPacket Empleados()
{
    TDataPacket p;
    p.fields = {{QStringLiteral("COD_EMPL"), TFieldType::ftInteger},
                {QStringLiteral("NOM_EMPL"), TFieldType::ftString, 40},
                {QStringLiteral("FEC_INGR"), TFieldType::ftDate},
                {QStringLiteral("SUE_BASI"), TFieldType::ftFloat}};
    p.rows = {{Variant(10), Variant(QStringLiteral("Ana")), Variant::fromDate(EncodeDate(2020, 1, 15)), Variant(1500.5)},
              {Variant(20), Variant(QStringLiteral("Luis")), Variant::fromDate(EncodeDate(2021, 6, 1)), Variant(2100.0)},
              {Variant(30), Variant(QStringLiteral("Marta")), Variant::Null(), Variant(900.0)}};
    return p;
}

// Each test starts from an open dataset whose statement already has a parameter of its own,
// P_COD_EMPR = 1. With it the tests can see that added conditions leave the statement's own values
// alone.
class CompQbe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The packet has to be in place before Open, which fetches it through GetRecords.
        servidor.paquete = Empleados();
        cds.SetRemoteServer(&servidor);
        cds.SetProviderName(QStringLiteral("DtsPBiEmple"));
        cds.SetCommandText(QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = :P_COD_EMPR"));
        cds.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(1);
        cds.Open();
        // Two of the four fields get a label. For the others a message falls back to the field's
        // name, as the SUE_BASI case further down expects.
        cds.FieldByName(QStringLiteral("COD_EMPL")).SetDisplayLabel(QStringLiteral("Código"));
        cds.FieldByName(QStringLiteral("FEC_INGR")).SetDisplayLabel(QStringLiteral("Ingreso"));
        qbe.Tag = 1;
        // With this on, text fields are compared as UPPER(field) and the example is raised too, so
        // O'Brien travels as O'BRIEN. Number and date fields are compared without UPPER.
        qbe.SQLUpperCase = true;
        qbe.DateFormat = QStringLiteral("dd/mm/yyyy");
        qbe.SetDataset(&cds);
        qbe.Inicializar(false);
    }

    // Members are destroyed in reverse order: first the query component, then the dataset it
    // points to, and last the server the dataset points to. Keep this order.
    ServidorFalso servidor;
    TClientDataSet cds;
    TZBDBQbe qbe;
};

TEST_F(CompQbe, ExamplesTravelAsTypedParametersNeverAsText)
{
    // A leading operator moves into the condition and the rest becomes the value: "<> 1=1; DROP
    // TABLE X" gives the operator <> and the bound text 1=1; DROP TABLE X. An asterisk turns the
    // comparison into LIKE with % in its place, and "<1500,5" is read with a decimal comma as
    // 1500.5.
    const struct
    {
        const char* campo;
        QString ejemplo;
        QString condicion;
        TFieldType tipo;
        Variant valor;
    } casos[] = {
        {"NOM_EMPL", QStringLiteral("O'Brien"), QStringLiteral("UPPER(NOM_EMPL) = :QBE_1"), TFieldType::ftString,
         Variant(QStringLiteral("O'BRIEN"))},
        {"NOM_EMPL", QStringLiteral("<> 1=1; DROP TABLE X"), QStringLiteral("UPPER(NOM_EMPL) <> :QBE_1"),
         TFieldType::ftString, Variant(QStringLiteral("1=1; DROP TABLE X"))},
        {"NOM_EMPL", QStringLiteral("*ez"), QStringLiteral("UPPER(NOM_EMPL) LIKE :QBE_1"), TFieldType::ftString,
         Variant(QStringLiteral("%EZ"))},
        {"COD_EMPL", QStringLiteral(">= 20"), QStringLiteral("COD_EMPL >= :QBE_1"), TFieldType::ftInteger, Variant(20)},
        {"SUE_BASI", QStringLiteral("<1500,5"), QStringLiteral("SUE_BASI < :QBE_1"), TFieldType::ftFloat,
         Variant(1500.5)},
        {"FEC_INGR", QStringLiteral("15/01/2020"), QStringLiteral("FEC_INGR = :QBE_1"), TFieldType::ftDate,
         Variant::fromDate(EncodeDate(2020, 1, 15))},
    };
    // The same component serves all the rows without a reset. QBE_1 is expected in each pass, so
    // the numbering has to start again with each Consultar.
    for (const auto& c : casos) {
        qbe.Consultar({{QString::fromLatin1(c.campo), c.ejemplo}});
        EXPECT_TRUE(servidor.sentencia.contains(c.condicion)) << servidor.sentencia.toStdString();
        // The value must be absent from the statement's text even when it is as plain as 20; it
        // may travel in the parameter list and nowhere else.
        EXPECT_FALSE(servidor.sentencia.contains(c.valor.toString())) << "pasted: " << servidor.sentencia.toStdString();
        const TParamValue* p = servidor.Parametro(QStringLiteral("QBE_1"));
        ASSERT_NE(p, nullptr) << c.ejemplo.toStdString();
        EXPECT_EQ(p->dataType, c.tipo) << c.ejemplo.toStdString();
        EXPECT_TRUE(p->value == c.valor) << c.ejemplo.toStdString() << " got " << p->value.toString().toStdString();
        // The statement's own parameter keeps its value.
        const TParamValue* empresa = servidor.Parametro(QStringLiteral("P_COD_EMPR"));
        ASSERT_NE(empresa, nullptr);
        EXPECT_EQ(empresa->value.toInt(), 1);
        EXPECT_TRUE(cds.Active());
    }
}

TEST_F(CompQbe, SeveralExamplesAreJoinedAroundTheStatementAndBlanksIgnored)
{
    qbe.Consultar({{QStringLiteral("NOM_EMPL"), QStringLiteral("ana")},
                   {QStringLiteral("COD_EMPL"), QStringLiteral("10")},
                   {QStringLiteral("SUE_BASI"), QStringLiteral("   ")}});
    // The base statement becomes an inner SELECT, so its own WHERE stays whole and the added
    // conditions stand outside it.
    EXPECT_TRUE(servidor.sentencia.startsWith(QStringLiteral("SELECT * FROM (")));
    EXPECT_TRUE(servidor.sentencia.contains(QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = :P_COD_EMPR")));
    EXPECT_TRUE(servidor.sentencia.contains(QStringLiteral(" AND ")));
    EXPECT_FALSE(servidor.sentencia.contains(QStringLiteral("SUE_BASI")));
    // P_COD_EMPR plus one parameter for each of the two filled examples; the one made of three
    // spaces adds none.
    EXPECT_EQ(servidor.parametros.size(), 3);

    // No examples at all: the statement as it was.
    qbe.Consultar({});
    EXPECT_EQ(servidor.sentencia, QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = :P_COD_EMPR"));
}

TEST_F(CompQbe, AnExampleThatDoesNotFitItsFieldGetsAClearMessage)
{
    // The values fail for different reasons: letters in a number field, 99999999999 above the
    // 32-bit limit of 2147483647, a 31st of February, and an operator with nothing after it.
    const struct
    {
        const char* campo;
        QString ejemplo;
        QString etiqueta;
    } casos[] = {
        {"COD_EMPL", QStringLiteral("abc"), QStringLiteral("Código")},
        {"COD_EMPL", QStringLiteral("99999999999"), QStringLiteral("Código")},
        {"FEC_INGR", QStringLiteral("31/02/2020"), QStringLiteral("Ingreso")},
        {"SUE_BASI", QStringLiteral(">"), QStringLiteral("SUE_BASI")},
    };
    for (const auto& c : casos) {
        // Opening the dataset has already left a statement in the fake. Once cleared, it stays
        // empty unless this query gets as far as the server.
        servidor.sentencia.clear();
        try {
            qbe.Consultar({{QString::fromLatin1(c.campo), c.ejemplo}});
            ADD_FAILURE() << "accepted " << c.ejemplo.toStdString();
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(c.etiqueta)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("El valor"))) << e.Message().toStdString();
        }
        EXPECT_TRUE(servidor.sentencia.isEmpty()) << "nothing reaches the server";
    }
}

TEST_F(CompQbe, TheDialogListsTheFieldsByLabelAndRunsTheQuery)
{
    bool visto = false;
    // The timer fires when the dialog runs its event loop, so it is queued before Ejecutar, which
    // blocks. A failed ASSERT inside the lambda ends the lambda and not the test; visto shows
    // afterwards that the dialog was really reached.
    QTimer::singleShot(0, [&] {
        QDialog* d = qbe.Dialogo();
        ASSERT_NE(d, nullptr);
        visto = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Query By Example"));
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("edtQbe_COD_EMPL"));
        ASSERT_NE(edit, nullptr);
        edit->setText(QStringLiteral("20"));
        // The click closes the dialog with acceptance, and that lets Ejecutar run the query and
        // return true.
        d->findChild<QPushButton*>(QStringLiteral("BtnQbeAceptar"))->click();
    });
    EXPECT_TRUE(qbe.Ejecutar());
    EXPECT_TRUE(visto);
    EXPECT_TRUE(servidor.sentencia.contains(QStringLiteral("COD_EMPL = :QBE_1")));
    EXPECT_EQ(qbe.Ejemplos().value(QStringLiteral("COD_EMPL")), QStringLiteral("20"));
}

TEST_F(CompQbe, ZqueryAppendsToTheBaseStatement)
{
    qbe.Zquery(QStringLiteral(" AND 1=0"));
    EXPECT_EQ(servidor.sentencia, QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = :P_COD_EMPR AND 1=0"));
    // An empty addition gives the base statement back, so each call starts from the base and not
    // from the text left by the call before.
    qbe.Zquery(QString());
    EXPECT_EQ(servidor.sentencia, QStringLiteral("SELECT * FROM BI_EMPLE WHERE COD_EMPR = :P_COD_EMPR"));
}

TEST(CompFecha, CalendarGivesTheShortDateOrUnknown)
{
    TZbFecha picker;
    EXPECT_EQ(picker.Fecha(), QStringLiteral("Unknown"));
    picker.SetFecha(DateToStr(EncodeDate(2024, 2, 10)));

    QStringList vistos;
    // Fecha is read while the Click signal is being delivered, so the list holds what a handler
    // connected to it would see.
    picker.connect(&picker, &TZbFecha::Click, [&] { vistos.append(picker.Fecha()); });

    // Accepting a date picked in the calendar.
    QTimer::singleShot(0, [&] {
        QDialog* d = picker.Calendario();
        ASSERT_NE(d, nullptr);
        auto* cal = d->findChild<QCalendarWidget*>();
        EXPECT_EQ(cal->selectedDate(), QDate(2024, 2, 10)) << "starts at the picker's date";
        cal->setSelectedDate(QDate(2024, 3, 5));
        d->accept();
    });
    // click() returns after the calendar has closed, so the first entry is recorded before the
    // second timer is queued.
    picker.click();
    // Closing without a choice.
    QTimer::singleShot(0, [&] { picker.Calendario()->reject(); });
    picker.click();

    ASSERT_EQ(vistos.size(), 2);
    EXPECT_EQ(vistos[0], DateToStr(EncodeDate(2024, 3, 5)));
    // Closing without a choice gives Unknown, although 5 March had been accepted just before: the
    // earlier date is not kept.
    EXPECT_EQ(vistos[1], QStringLiteral("Unknown"));
}

TEST(CompCombo, ItemsAreChosenAndReadByCode)
{
    TZbCmbCodigo combo;
    combo.AddItem(QStringLiteral("1"), QStringLiteral("Empresa Uno"));
    combo.AddItem(QStringLiteral("2"), QStringLiteral("Empresa Dos"));
    // The first item becomes the current one without being chosen, as QComboBox does when an item
    // enters an empty list.
    EXPECT_EQ(combo.Codigo(), QStringLiteral("1"));
    EXPECT_TRUE(combo.SetCodigo(QStringLiteral("2")));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Empresa Dos"));
    // A code that is not in the list is answered with false and leaves the current item alone.
    EXPECT_FALSE(combo.SetCodigo(QStringLiteral("3")));
    EXPECT_EQ(combo.Codigo(), QStringLiteral("2"));
    combo.Limpiar();
    EXPECT_EQ(combo.Codigo(), QString());
}

TEST(CompRadio, ChoosingByCodeRunsClickOnlyOnAChange)
{
    TRadioGroup grupo(QStringLiteral(" Orden "));
    grupo.SetItems({QStringLiteral("DMA"), QStringLiteral("DAM"), QStringLiteral("MDA")});
    int clicks = 0;
    QObject::connect(&grupo, &TRadioGroup::Click, [&] { ++clicks; });
    EXPECT_EQ(grupo.ItemIndex(), -1);
    // The second call sets the index that is already there, so it runs no Click and the count
    // stays at 1.
    grupo.SetItemIndex(1);
    grupo.SetItemIndex(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(grupo.ItemText(), QStringLiteral("DAM"));
    // The other way in: a click on the button itself must update ItemIndex and run Click just as
    // the setter does.
    grupo.Button(2)->click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(grupo.ItemIndex(), 2);
    // Three items allow 0 to 2. An index of 7 becomes -1, no choice, and the text is then empty.
    grupo.SetItemIndex(7);
    EXPECT_EQ(grupo.ItemIndex(), -1);
    EXPECT_EQ(grupo.ItemText(), QString());
}

TEST(CompGrid, GridAndNavigatorFollowTheDataSourceBothWays)
{
    ServidorFalso servidor;
    servidor.paquete = Empleados();
    TClientDataSet cds;
    cds.SetRemoteServer(&servidor);
    TDataSource fuente;
    TZumbekDBgrid grid;
    TZNavegador nav;
    grid.SetDataSource(&fuente);
    nav.SetDataSource(&fuente);
    // The names are given in lower case and still have to match the fields of the packet.
    grid.SetColumnas({QStringLiteral("nom_empl"), QStringLiteral("cod_empl")});

    fuente.SetDataSet(&cds);  // bound after the grid: the grid follows
    cds.Open();
    ASSERT_EQ(grid.model()->rowCount(), 3);
    int visibles = 0;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        visibles += grid.isColumnHidden(c) ? 0 : 1;
    // The packet has four fields and the list names two, so the other two columns must be hidden.
    EXPECT_EQ(visibles, 2);
    EXPECT_FALSE(nav.BtnPrimero->isEnabled());

    // The button moves the dataset, and the grid follows through the data source. RecNo counts
    // from 1 and grid rows from 0, so record 3 is row 2.
    nav.BtnUltimo->click();
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(grid.currentIndex().row(), 2);
    EXPECT_FALSE(nav.BtnSiguiente->isEnabled());

    // The opposite direction: choosing row 1 in the grid moves the dataset to record 2.
    grid.setCurrentIndex(grid.model()->index(1, 1));
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NOM_EMPL")).AsString(), QStringLiteral("Luis"));
    // The source lets go of the dataset before the locals are destroyed.
    fuente.SetDataSet(nullptr);
}

// The field names of the shown columns, left to right.
QStringList ColumnasVisibles(const TZumbekDBgrid& grid)
{
    QStringList nombres;
    const QHeaderView* cabecera = grid.horizontalHeader();
    // v is the position on screen, and logicalIndex gives the model column shown there, the number
    // that isColumnHidden and FieldAt take. Walking the model columns directly would lose the
    // order the user sees.
    for (int v = 0; v < cabecera->count(); ++v) {
        const int c = cabecera->logicalIndex(v);
        if (!grid.isColumnHidden(c))
            nombres << grid.Modelo()->FieldAt(c)->FieldName();
    }
    return nombres;
}

TEST(CompGrid, ColumnsShowInTheOrderOfTheListWhateverTheFieldOrder)
{
    ServidorFalso servidor;
    servidor.paquete = Empleados();
    TClientDataSet cds;
    cds.SetRemoteServer(&servidor);
    TDataSource fuente(nullptr);
    fuente.SetDataSet(&cds);
    TZumbekDBgrid grid;
    grid.SetDataSource(&fuente);
    // "falta" names no field of the packet; it is passed over, and the names after it keep their
    // order.
    grid.SetColumnas({QStringLiteral("sue_basi"), QStringLiteral("cod_empl"), QStringLiteral("falta"),
                      QStringLiteral("NOM_EMPL")});
    cds.Open();
    const QStringList esperadas = {QStringLiteral("SUE_BASI"), QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL")};
    EXPECT_EQ(ColumnasVisibles(grid), esperadas);

    // Reopened with the fields in another order, and with the list set on an open dataset.
    cds.Close();
    // Fields 0 and 3 change places and so do the cells of each row, which keeps each value under
    // its own field. SUE_BASI is now first and COD_EMPL last, yet the columns shown must stay as
    // the list has them.
    servidor.paquete.fields.swapItemsAt(0, 3);
    for (auto& fila : servidor.paquete.rows)
        fila.swapItemsAt(0, 3);
    cds.Open();
    EXPECT_EQ(ColumnasVisibles(grid), esperadas);
    // The new list takes effect at once, without reopening. FEC_INGR comes first although it
    // stands after NOM_EMPL in the packet.
    grid.SetColumnas({QStringLiteral("FEC_INGR"), QStringLiteral("NOM_EMPL")});
    EXPECT_EQ(ColumnasVisibles(grid), (QStringList{QStringLiteral("FEC_INGR"), QStringLiteral("NOM_EMPL")}));
    fuente.SetDataSet(nullptr);
}

TEST(CompQuery, StatementLinesDeriveTheParameters)
{
    SQuery q(QStringLiteral("QryHsuel"));
    EXPECT_EQ(q.ProviderName(), QStringLiteral("DtsPTemporal"));
    q.AddSQL(QStringLiteral("select fec_nove, sue_basi"));
    q.AddSQL(QStringLiteral("from nm_hsuel"));
    q.AddSQL(QStringLiteral("where cod_empr = :pcodempr"));
    // The value is set before the last line is added. That AddSQL derives the parameters again and
    // must carry the 2 over by name; names match whatever their case.
    q.ParamByName(QStringLiteral("PCODEMPR")).SetAsSmallInt(2);
    q.AddSQL(QStringLiteral("  and cod_empl = :pcodempl"));
    EXPECT_EQ(q.Params().Count(), 2);
    EXPECT_EQ(q.ParamByName(QStringLiteral("pcodempr")).AsInteger(), 2) << "values survive a new line";
    q.ClearSQL();
    EXPECT_EQ(q.Params().Count(), 0);
    EXPECT_EQ(q.CommandText(), QString());
}

}  // namespace

/*
 * Runs the look-up dialog end to end on demo rows from a temporary folder. The fixture logs in,
 * creates the dialog behind the global Captura pointer and fills a TZPField with the statement,
 * variables and titles that EjecutarCaptura works from. EjecutarCaptura blocks while the dialog is
 * open, so the tests queue their clicks on a zero timer that fires inside the dialog's own event
 * loop. Results are then read back from the button, and message boxes are collected in a list
 * instead of waiting for a user.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Dialogs.h"
#include "platform/values/Exception.h"
#include "shared/DLLUFORM.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/components/TZPField.h"
#include "suite/components/TZbCmbCodigo.h"
#include "suite/components/TZumbekDBgrid.h"

#include "ServerTestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The folder is prepared with this value and Login uses it again, so both must take it from here.
const QString kClave = QStringLiteral("clave-captura");
// The conditions of the dialog are appended to the statement, so it has no ORDER BY.
const QStringList kPaises = {QStringLiteral("SELECT COD_PAIS, NOM_PAIS, ABR_PAIS"), QStringLiteral("FROM GN_PAISE")};

// The look-up dialog on the demo data of a local application server.
class CapturaDialogo : public ::testing::Test
{
protected:
    // Builds the folder once for the whole suite. All tests read the same rows, and several of
    // them count rows or pick one by position, so a test that changed the table would disturb the
    // others.
    static void SetUpTestSuite()
    {
        s_datos = std::make_unique<QTemporaryDir>();
        zbtest::InitDemoFolder(s_datos->path(), kClave);
    }

    void SetUp() override
    {
        cnx.SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        cnx.SetServer(s_datos->path());
        cnx.Login(QStringLiteral("demo"), kClave);
        // EjecutarCaptura gets the button alone, so the dialog it shows has to be in this global
        // before the call.
        Captura = new TCaptura;
        boton.Servidor = &cnx;
        boton.setObjectName(QStringLiteral("ZPFPais"));
        boton.Titulo = QStringLiteral(" Lista de Valores");
        boton.SQL = TStringList(kPaises);
        // The lower case and the stray blanks are deliberate: the first test expects these names
        // back as COD_PAIS and NOM_PAIS.
        boton.Variables = TStringList({QStringLiteral("cod_pais"), QStringLiteral(" nom_pais ")});
        // One title for each of the three selected columns; a shorter list is reported as an error
        // when the dialog opens.
        boton.Titulos = TStringList({QStringLiteral("País"), QStringLiteral("Nombre País"), QStringLiteral("Sigla")});
        // Takes the place of real message boxes, which would block the run. Exceptions carry their
        // text in another member than plain messages, and both kinds end in the same list, in
        // order of arrival.
        SetDialogHandler([this](const TDialogRequest& r) {
            mensajes.append(r.kind == TDialogRequest::KindException ? r.message : r.text);
            return mrOk;
        });
    }

    void TearDown() override
    {
        delete Captura;
        Captura = nullptr;
        // The handler captured the fixture, so it must not outlive the test.
        SetDialogHandler({});
    }

    // Runs the look-up; 'accion' acts on the open dialog (and must close it).
    bool Ejecutar(const std::function<void(TCaptura&)>& accion)
    {
        // Proves that the queued action ran; without it a dialog that never opened would skip the
        // checks inside the action unnoticed.
        bool visto = false;
        QTimer::singleShot(0, [&] {
            visto = true;
            accion(*Captura);
            // Closes the dialog when the action left it open, also after a failed ASSERT, which
            // only returns from the action. This counts as a cancel, so tests that merely look at
            // the dialog expect false.
            if (Captura->isVisible())
                Captura->reject();
        });
        const bool r = EjecutarCaptura(&boton);
        EXPECT_TRUE(visto) << "the dialog was shown";
        return r;
    }

    TDCOMConnection cnx;
    TZPField boton;
    QStringList mensajes;
    static inline std::unique_ptr<QTemporaryDir> s_datos;
};

TEST_F(CapturaDialogo, TagZeroListsAllRowsAndAcceptReturnsTheChosenRow)
{
    const bool r = Ejecutar([](TCaptura& c) {
        EXPECT_EQ(c.windowTitle(), QStringLiteral(" Lista de Valores"));
        // Stops the action here if the rows are not the expected ones, since the row chosen below
        // would mean nothing.
        ASSERT_EQ(c.CdsTmp->RecordCount(), 8);
        EXPECT_EQ(c.CmbCampos->count(), 3);
        EXPECT_EQ(c.CmbCampos->currentText(), QStringLiteral("País"));
        // The combo shows the titles but keeps the column name behind each one; the upper-casing
        // makes the check independent of the case in which the column arrives.
        EXPECT_EQ(c.CmbCampos->CodigoAt(1).toUpper(), QStringLiteral("NOM_PAIS"));
        EXPECT_EQ(c.CdsTmp->Fields()[1].DisplayLabel(), QStringLiteral("Nombre País"));
        EXPECT_TRUE(c.BitBtnAceptar->isEnabled());
        EXPECT_TRUE(c.LblVersion->text().startsWith(QStringLiteral("Versión ")));
        // Row 3 is 245, ESPAÑA. Only the two columns named in Variables come back, in that order;
        // the third selected column does not.
        c.CdsTmp->SetRecNo(3);
        c.BitBtnAceptar->click();
    });
    EXPECT_TRUE(r);
    EXPECT_EQ(boton.Valores.Items(), (QStringList{QStringLiteral("245"), QStringLiteral("ESPAÑA")}));
    EXPECT_EQ(Captura->FVariables.Items(), (QStringList{QStringLiteral("COD_PAIS"), QStringLiteral("NOM_PAIS")}));
    EXPECT_FALSE(Captura->CdsTmp->Active()) << "closed afterwards";
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(CapturaDialogo, CancelAnswersFalseAndKeepsTheValues)
{
    // An earlier value is planted so that a cancel that emptied the list would be noticed.
    boton.Valores = TStringList({QStringLiteral("antes")});
    EXPECT_FALSE(Ejecutar([](TCaptura& c) { c.BitBtn2->click(); }));
    EXPECT_EQ(boton.Valores.Items(), QStringList{QStringLiteral("antes")});
}

TEST_F(CapturaDialogo, DoubleClickAcceptsTheRow)
{
    EXPECT_TRUE(Ejecutar([](TCaptura& c) {
        c.CdsTmp->SetRecNo(1);
        emit c.DBGrid1->DblClick();
    }));
    EXPECT_EQ(boton.Valores.Items(), (QStringList{QStringLiteral("169"), QStringLiteral("COLOMBIA")}));
}

TEST_F(CapturaDialogo, LowerCaseWhereGetsAndForTheFirstOpening)
{
    // The statement brings its own condition, written in lower case, which must be recognised so
    // that what the dialog appends continues it. Three codes lie above 500 and the first of them
    // is 580.
    boton.SQL = TStringList({QStringLiteral("select cod_pais, nom_pais, abr_pais"), QStringLiteral("from gn_paise"),
                             QStringLiteral("where cod_pais > 500")});
    EXPECT_TRUE(Ejecutar([](TCaptura& c) {
        EXPECT_EQ(c.ZBDBQbe1->Tag, 1);
        EXPECT_EQ(c.CdsTmp->RecordCount(), 3);
        c.BitBtnAceptar->click();
    }));
    EXPECT_EQ(boton.Valores[0], QStringLiteral("580"));
}

TEST_F(CapturaDialogo, NonZeroTagAsksForAnExampleFirst)
{
    // Two dialogs open one after the other here, so Ejecutar, which serves a single one, is not
    // used. The outer timer fires in the loop of the example dialog and the inner one in that of
    // the look-up.
    boton.Tag = 1;
    bool consulta = false;
    QTimer::singleShot(0, [&] {
        QDialog* qbe = Captura->ZBDBQbe1->Dialogo();
        ASSERT_NE(qbe, nullptr) << "the query-by-example dialog opens before the rows are fetched";
        consulta = true;
        auto edits = qbe->findChildren<QLineEdit*>();
        // The edit is found by the column name inside its object name, whatever the case of that
        // name.
        for (QLineEdit* e : edits)
            if (e->objectName().compare(QStringLiteral("edtQbe_NOM_PAIS"), Qt::CaseInsensitive) == 0)
                e->setText(QStringLiteral("e*"));
        qbe->findChild<QPushButton*>(QStringLiteral("BtnQbeAceptar"))->click();
        // Queued only after the click, so that it runs once the example dialog is done and the
        // rows have been fetched.
        QTimer::singleShot(0, [] {
            EXPECT_EQ(Captura->CdsTmp->RecordCount(), 3);  // ECUADOR, ESPAÑA, ESTADOS UNIDOS
            Captura->BitBtnAceptar->click();
        });
    });
    EXPECT_TRUE(EjecutarCaptura(&boton));
    EXPECT_TRUE(consulta);
    EXPECT_EQ(boton.Valores[1], QStringLiteral("ECUADOR"));
}

TEST_F(CapturaDialogo, AnEmptyVariableLineStopsTheValuesThere)
{
    // The second of three lines is blank. The message counts lines from 1, the value before it is
    // kept, NOM_PAIS is never reached, and accepting still answers true.
    boton.Variables = TStringList({QStringLiteral("COD_PAIS"), QStringLiteral("  "), QStringLiteral("NOM_PAIS")});
    EXPECT_TRUE(Ejecutar([](TCaptura& c) { c.BitBtnAceptar->click(); }));
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("[Error en VARIABLES][Linea (2) vacia ]")});
    EXPECT_EQ(boton.Valores.Items(), QStringList{QStringLiteral("169")});
}

TEST_F(CapturaDialogo, TitlesThatDoNotMatchTheColumnsAreReportedAtOpening)
{
    // Two titles for three columns: the dialog still opens, but the fields keep their own names as
    // labels.
    boton.Titulos = TStringList({QStringLiteral("Uno"), QStringLiteral("Dos")});
    EXPECT_FALSE(Ejecutar([](TCaptura& c) {
        EXPECT_EQ(c.CdsTmp->Fields()[0].DisplayLabel().toUpper(), QStringLiteral("COD_PAIS"));
    }));
    // Must stop here on an empty list, because first() needs an element.
    ASSERT_FALSE(mensajes.isEmpty());
    EXPECT_EQ(mensajes.first(), QStringLiteral("[Error en TITULOS][Falta definicion de titulos]"));
}

TEST_F(CapturaDialogo, IncrementalSearchMovesByPrefixAndDropsTextsOfAnotherType)
{
    EXPECT_FALSE(Ejecutar([](TCaptura& c) {
        c.CmbCampos->setCurrentIndex(1);  // NOM_PAIS
        // The lower case prefix has to find PERÚ, so the search ignores case.
        c.edtBusqueda->setText(QStringLiteral("pe"));
        EXPECT_EQ(c.CdsTmp->FieldByName(QStringLiteral("NOM_PAIS")).AsString(), QStringLiteral("PERÚ"));

        c.CmbCampos->setCurrentIndex(0);  // COD_PAIS, a number
        // In Qt a change of index from code does not emit activated, which is reserved for the
        // user's choice, so it is sent by hand.
        emit c.CmbCampos->activated(0);
        EXPECT_EQ(c.edtBusqueda->text(), QString());
        const int antes = c.CdsTmp->RecNo();
        // A marker that must vanish: letters cannot be a COD_PAIS, so the text is dropped and the
        // current row stays where it was.
        c.edtValor->setText(QStringLiteral("algo"));
        c.edtBusqueda->setText(QStringLiteral("abc"));
        EXPECT_EQ(c.edtValor->text(), QString());
        EXPECT_EQ(c.CdsTmp->RecNo(), antes);

        // The button searches by prefix on numbers too: 85 lands on 850.
        c.edtValor->setText(QStringLiteral("85"));
        c.SpeedButton1->click();
        EXPECT_EQ(c.CdsTmp->FieldByName(QStringLiteral("COD_PAIS")).AsString(), QStringLiteral("850"));
    }));
}

TEST_F(CapturaDialogo, ASearchTextThatDoesNotFitTheColumnIsDroppedSilently)
{
    // COD_PAIS is a number: letters, a fraction and a number beyond its range do not convert.
    const QString textos[] = {QStringLiteral("abc"), QStringLiteral("1,5"), QStringLiteral("99999999999"),
                              QStringLiteral("99999999999999999999999")};
    // The last two texts exceed a 32-bit and a 64-bit integer respectively, so they reach the
    // limits of the conversion at two different sizes.
    EXPECT_FALSE(Ejecutar([&](TCaptura& c) {
        c.CmbCampos->setCurrentIndex(0);
        c.CdsTmp->SetRecNo(2);
        for (const QString& texto : textos) {
            c.edtBusqueda->clear();
            // The marker goes in after the clear, so that only the search text that follows can be
            // what removes it.
            c.edtValor->setText(QStringLiteral("algo"));
            c.edtBusqueda->setText(texto);
            EXPECT_EQ(c.edtValor->text(), QString()) << texto.toStdString();
            EXPECT_EQ(c.CdsTmp->RecNo(), 2) << texto.toStdString();
        }
    }));
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(CapturaDialogo, FaultyDestinationSetUpsAreReportedInMessageBoxes)
{
    TClientDataSet destino;
    destino.FieldDefs().Add(QStringLiteral("PAIS"), TFieldType::ftInteger);
    destino.FieldDefs().Add(QStringLiteral("NOMBRE"), TFieldType::ftString, 40);
    destino.CreateDataSet();
    boton.DataSet = &destino;

    // The number at the end of each case is how many values are still returned. In the first two,
    // two variables are asked for but one value arrives; in the third the single variable works
    // and only the look-up column is unknown.
    const struct
    {
        QStringList variables;
        QStringList destinos;
        QString lookUp;
        QString mensaje;
        int valores;
    } casos[] = {
        {{QStringLiteral("COD_PAIS"), QStringLiteral("NO_EXISTE")}, {QStringLiteral("PAIS"), QStringLiteral("NOMBRE")},
         QString(), QStringLiteral("[Error en VARIABLES][no existe variable <NO_EXISTE> en Query ]"), 1},
        {{QStringLiteral("COD_PAIS"), QStringLiteral("NOM_PAIS")}, {QStringLiteral(" "), QStringLiteral("NOMBRE")},
         QString(), QStringLiteral("[Error en DESTINO][Linea (1) vacia ]"), 1},
        {{QStringLiteral("COD_PAIS")}, {QStringLiteral("PAIS")}, QStringLiteral("COD_DPTO"),
         QStringLiteral(" Error de parametrización de componente [ZPFPais] campo LookUpField [COD_DPTO] no "
                        "encontrado en query de consulta "),
         1},
    };
    for (const auto& c : casos) {
        mensajes.clear();
        boton.Valores.Clear();
        boton.Variables = TStringList(c.variables);
        boton.Destino = TStringList(c.destinos);
        boton.LookUpField = c.lookUp;
        // Gives the dialog an open record to write into; the Cancel below discards it, so that no
        // case sees the values of the one before.
        destino.Append();
        EXPECT_TRUE(Ejecutar([](TCaptura& d) {
            d.CdsTmp->SetRecNo(2);
            d.BitBtnAceptar->click();
        }));
        destino.Cancel();
        EXPECT_EQ(mensajes, QStringList{c.mensaje});
        EXPECT_EQ(boton.Valores.Count(), c.valores) << c.mensaje.toStdString();
    }
}

TEST_F(CapturaDialogo, AcceptedValuesGoIntoTheDestinationMarkedAsSetByTheDialog)
{
    TClientDataSet destino;
    destino.FieldDefs().Add(QStringLiteral("PAIS"), TFieldType::ftInteger);
    destino.FieldDefs().Add(QStringLiteral("NOMBRE"), TFieldType::ftString, 40);
    destino.CreateDataSet();
    QList<int> tags;
    // Records the tag that the field carries at the moment of the change. The dialog must raise it
    // to 1000 while it writes and put it back to 0, which lets a handler tell its writes from the
    // user's.
    destino.FieldByName(QStringLiteral("NOMBRE")).OnChange = [&](TField& f) { tags.append(f.Tag()); };
    boton.DataSet = &destino;
    boton.Destino = TStringList({QStringLiteral("pais"), QStringLiteral("nombre")});
    // This column is not among the variables, so its value can only come back through LookUpValue.
    boton.LookUpField = QStringLiteral("ABR_PAIS");
    destino.Append();
    EXPECT_TRUE(Ejecutar([](TCaptura& c) {
        c.CdsTmp->SetRecNo(4);
        c.BitBtnAceptar->click();
    }));
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
    EXPECT_EQ(destino.FieldByName(QStringLiteral("PAIS")).AsInteger(), 249);
    EXPECT_EQ(destino.FieldByName(QStringLiteral("NOMBRE")).AsString(), QStringLiteral("ESTADOS UNIDOS"));
    EXPECT_EQ(tags, QList<int>{1000});
    EXPECT_EQ(destino.FieldByName(QStringLiteral("NOMBRE")).Tag(), 0);
    EXPECT_EQ(boton.LookUpValue, QStringLiteral("USA"));
    destino.Post();
}

TEST_F(CapturaDialogo, AServerFailureReachesTheCallerAndNoDialogShows)
{
    boton.SQL = TStringList({QStringLiteral("SELECT * FROM NO_HAY_TAL_TABLA")});
    // Called directly, because Ejecutar would insist on seeing a dialog and the failure comes
    // before one is shown.
    EXPECT_THROW(EjecutarCaptura(&boton), EServerError);
    EXPECT_FALSE(Captura->isVisible());
}

}  // namespace

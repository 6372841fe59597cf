// "Resolución Retroactivo (Rural)": the row per contract in the fixed retroactive folder, with
// the first retroactive concept of the prototype and the net in words.

#include "DocumentoTestSupport.h"

#include "module/UNmSlPro.h"
#include "platform/values/FormatSettings.h"
#include "platform/word/MergeDataFile.h"

#include <QEvent>
#include <QTest>

namespace {

using doctest::Cabecera;
using doctest::Linea;

// A fixed folder, separate from the work folder that Datos() reads. LocalPath turns the Windows
// path into one on the machine running the tests.
const QString kCarpeta = QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk\\ZTalvorn\\");

// Fixture for kind 6, whose data file goes to the fixed folder. A row has 26 fields: 15 about the
// contract and its concept, then the 11 that Importes builds.
class DocumentoRetroRural : public doctest::DocumentoModulo
{
protected:
    void SetUp() override
    {
        DocumentoModulo::SetUp();
        if (HasFatalFailure())
            return;
        // Old content under the same name, used to tell a fetched file from a rewritten one.
        SubirServidor(QStringLiteral("Talvorn.csv"), QByteArrayLiteral("C01;\r\nanterior;\r\n"));
        SubirServidor(QStringLiteral("NmHoTraRu.doc"), doctest::PlantillaDocx({QStringLiteral("C01")}));
        SubirServidor(TFrmNmSlPro::kPlantilla, QByteArrayLiteral("plantilla\r\n"));
        // The period that the accept button will read. Tests that call the generator directly set
        // the form's own fields when they need these dates.
        forma->EdtFecHaber1->setText(QStringLiteral("1/1/2026"));
        forma->EdtFecHaber2->setText(QStringLiteral("30/4/2026"));
        // The suite's work folder exists on a machine where it is installed.
        QDir().mkpath(LocalPath(QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\Wrk")));
    }

    // Reads the file in the fixed folder, so a test can compare it with the one in the work
    // folder.
    QByteArray DatosFijos() const { return zbtest::readFile(LocalPath(kCarpeta) + QStringLiteral("/Talvorn.csv")); }

    // Builds C16 to C26. Income and deduction appear twice, once under each pair of labels,
    // followed by the net in figures and in words. For 80000 and 0 the figures read $ 80.000,00,
    // then $ 0,00, and a net of $ 80.000,00. The net may be negative.
    static QStringList Importes(double ingreso, double deduccion)
    {
        const double neto = ingreso - deduccion;
        const QString i = FormatFloat(QStringLiteral("$ #,##0.00"), ingreso);
        const QString e = FormatFloat(QStringLiteral("$ #,##0.00"), deduccion);
        return {QStringLiteral("OTROS PAGOS"), i, QStringLiteral("DEDUCIR"), e, QStringLiteral("RECONOCER"), i,
                QStringLiteral("DEDUCIR"), e, QStringLiteral("SON"), FormatFloat(QStringLiteral("$ #,##0.00"), neto),
                MontoEnLetras(neto) + FormatFloat(QStringLiteral(" ($ #,##0.00)"), neto)};
    }
};

TEST_F(DocumentoRetroRural, RowsThroughTheAcceptButtonWithTheChosenPrototype)
{
    Seleccionar(QStringLiteral("DOC-*"));
    // The form has to be really on screen: a panel inside a window that is not shown gets no paint
    // events, and the count of zero below would prove nothing.
    forma->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forma));
    int visto = 0;
    // Counts the moments when the panel is shown or painted. Looking at the panel after the run
    // would miss one that had appeared and been hidden again.
    struct Contador : QObject
    {
        int* n;
        explicit Contador(int* p) : n(p) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show || e->type() == QEvent::Paint)
                ++*n;
            // False lets the event go on to the panel, so watching does not change its behaviour.
            return false;
        }
    } contador(&visto);
    forma->pnlInfo->installEventFilter(&contador);
    // Has to be arranged before the accept, because the dialog that asks for the prototype opens
    // during that call and is answered from here.
    AlMostrar<TFrmNmSlPro>([](TFrmNmSlPro& p) {
        p.EdtCodProt->setText(QStringLiteral("77"));
        p.BitBtn1Click();
    });
    EXPECT_EQ(Aceptar(6), QString());
    forma->pnlInfo->removeEventFilter(&contador);
    EXPECT_EQ(visto, 0) << "no information panel for this kind";
    // Shows that the number typed in the dialog reached the form. The expected rows below hold for
    // that prototype only.
    ASSERT_EQ(forma->CodProt(), 77);
    ASSERT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();

    // Quoted because of the semicolon inside. Other conventions in the rows below: the name loses
    // its extra blanks, capitals are applied to plain letters but not to í, and the basic salary
    // in C11 drops trailing zeros ($ 900.000) while the other amounts keep two decimals.
    const QString cargoA = QStringLiteral("\"AUXILIAR ADMINISTRATIVO; PLANTA\"");
    // A deduction of 150,000: the net is negative.
    const QStringList a = QStringList{QStringLiteral("JOSÉ NÚÑEZ PEÑA"), QStringLiteral("880000001"),
                                      QStringLiteral("R-100"), QStringLiteral("01/03/1995"),
                                      QStringLiteral("15/03/1995"), cargoA, QString(), QStringLiteral("29/04/2025"),
                                      QStringLiteral("30 Año(s) 1 mes(es) 16 día(s)"),
                                      QStringLiteral("ASIGNACIÓN BÁSICA"), QStringLiteral("$ 1.234.567,5"),
                                      QStringLiteral("APORTE SALUD"), QString(), QStringLiteral("$ 150.000,00"),
                                      QString()}
                          + Importes(0, 150000);
    // The income of the next contract starts from zero; a concept outside the prototype is not taken.
    // Without a retirement date there is no service time.
    const QStringList b = QStringList{QStringLiteral("MARÍA GÓMEZ"), QStringLiteral("880000002"), QString(), QString(),
                                      QStringLiteral("10/02/2003"), QStringLiteral("CONDUCTOR DE VEHíCULO"), QString(),
                                      QString(), QString(), QStringLiteral("ASIGNACIÓN BÁSICA"),
                                      QStringLiteral("$ 900.000"), QStringLiteral("SUELDO RETROACTIVO"),
                                      QStringLiteral("$ 80.000,00"), QString(), QString()}
                          + Importes(80000, 0);
    // No retroactive row: the amounts read zero.
    const QStringList c = QStringList{QStringLiteral("PEDRO PÁRAMO"), QStringLiteral("880000003"), QString(), QString(),
                                      QStringLiteral("01/01/2010"), QStringLiteral("CONDUCTOR DE VEHíCULO"), QString(),
                                      QStringLiteral("29/01/2026"), QStringLiteral("16 Año(s) 0 mes(es) 29 día(s)"),
                                      QStringLiteral("ASIGNACIÓN BÁSICA"), QStringLiteral("$ 1.200.000"), QString(),
                                      QString(), QString(), QString()}
                          + Importes(0, 0);
    const QByteArray datos = DatosFijos();
    CompararFilas(datos, Esperado(26, Orden(), [&](const QString& n) {
                      return Linea(n == u"DOC-A" ? a : n == u"DOC-B" ? b : c);
                  }));
    // The expected rows come from Importes, so these two checks tie it to fixed text: 0 - 150000
    // must be worded as a negative amount, and a zero net must still be printed.
    EXPECT_TRUE(Importes(0, 150000)[10].startsWith(QStringLiteral("MENOS ")));
    EXPECT_TRUE(Importes(0, 0)[9] == QStringLiteral("$ 0,00"));
    // The work folder's data file is not this kind's.
    EXPECT_NE(Datos(), datos);
    // The document is opened once for the whole run, not once per contract.
    EXPECT_EQ(Abiertos().size(), 1);
}

TEST_F(DocumentoRetroRural, OnlyTheFirstConceptOfThePrototypeIsWritten)
{
    // A second concept of the prototype for the same contract: the first by concept code is taken.
    auto cnx = Conexion();
    TbxConsultasZBO q(nullptr, cnx.get());
    q.SetCodEmpr(1).Init();
    // Gives DOC-A an income of 70.000 dated inside the period, next to the deduction of 150.000 it
    // already has. Its concept code sorts first, so the income must win.
    q.EjecutarSQL(QStringLiteral("INSERT INTO NM_ACUMU (COD_EMPR, COD_EMPL, NRO_CONT, FEC_ACUM, TIP_NOMI, COD_CONC, "
                                 "SEC_CONC, VAL_ACUM) VALUES (1, 880000001, 'DOC-A', :F, 'X', 9101, 0, 70000)"),
                  VarArrayOf({doctest::F(2026, 1, 31)}));
    Seleccionar(QStringLiteral("DOC-A"));
    // The fields are set directly because this test calls the generator without the accept button
    // or the prototype dialog.
    forma->gDtFecDesd = EncodeDate(2026, 1, 1);
    forma->gDtFecHast = EncodeDate(2026, 4, 30);
    forma->gSmCodProt = 77;
    EXPECT_EQ(Falla([&] { forma->GenerarResolucionRetroRural(); }), QString());
    // Removed before the first fatal check: a failing ASSERT leaves the test at once and would
    // leave the row behind for later tests.
    q.EjecutarSQL(QStringLiteral("DELETE FROM NM_ACUMU WHERE COD_EMPL = 880000001 AND TIP_NOMI = 'X' AND COD_CONC = 9101"),
                  VarArrayOf({}));
    // Read back as the merge reads it.
    const QList<QStringList> filas = word::DecodeMergeData(DatosFijos());
    ASSERT_EQ(filas.size(), 2);
    const QStringList& valores = filas[1];
    ASSERT_EQ(valores.size(), 26);
    EXPECT_EQ(valores[5], QStringLiteral("AUXILIAR ADMINISTRATIVO; PLANTA"));
    // Positions start at 0, so 11, 12 and 13 are C12 to C14: concept, income and deduction.
    // Position 18 is C19, the deduction printed among the amounts.
    EXPECT_EQ(valores[11], QStringLiteral("SUELDO RETROACTIVO"));
    EXPECT_EQ(valores[12], QStringLiteral("$ 70.000,00"));
    EXPECT_EQ(valores[13], QString());
    EXPECT_EQ(valores[18], QStringLiteral("$ 0,00")) << "the other concept's deduction is not counted";
}

TEST_F(DocumentoRetroRural, MissingDocumentEndsWithTheServersMessage)
{
    Seleccionar(QStringLiteral("DOC-A"));
    QString borrado;
    QDirIterator it(s_datos->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        // The stored name may differ in case, so case is ignored. SetUp stores the document again
        // for the next test.
        if (it.fileName().compare(QStringLiteral("NmHoTraRu.doc"), Qt::CaseInsensitive) == 0) {
            ASSERT_TRUE(QFile::remove(ruta));
            borrado = ruta;
        }
    }
    // Makes sure that something was removed, as otherwise the failure under test would not occur.
    ASSERT_FALSE(borrado.isEmpty());
    forma->gSmCodProt = 77;
    const QString error = Falla([&] { forma->GenerarResolucionRetroRural(); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error al recuperar el archivo: "))) << error.toStdString();
    // The fixed folder holds the fetched copy, which means the missing document stopped the run
    // before any row was written.
    EXPECT_EQ(DatosFijos(), QByteArray("C01;\r\nanterior;\r\n"));
    EXPECT_TRUE(Abiertos().isEmpty());
}

}  // namespace

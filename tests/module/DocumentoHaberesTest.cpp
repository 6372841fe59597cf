// "Haberes" and "Funciones": one row per contract, then the fetched document is opened.

#include "DocumentoTestSupport.h"

#include <QEvent>
#include <QTest>
#include <QTimer>

namespace {

using doctest::Cabecera;
using doctest::Linea;
using doctest::Vacios;

// Counts the paint events a widget gets.
class Pintadas : public QObject
{
public:
    // Read after the run, so a test can tell whether any painting happened at all.
    int veces = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++veces;
        // False lets the event carry on to the widget, so counting doesn't stop it from being
        // painted.
        return false;
    }
};

class DocumentoHaberes : public doctest::DocumentoModulo
{
protected:
    void SetUp() override
    {
        DocumentoModulo::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the uploads would run on a half-prepared fixture.
        if (HasFatalFailure())
            return;
        // The data file starts with an older one-column header and a row, so each test begins with
        // content that differs from what it expects.
        SubirServidor(QStringLiteral("Talvorn.csv"), QByteArrayLiteral("C01;\r\nanterior;\r\n"));
        // The two templates carry different fields, C01 here and C07 below, which keeps the two
        // documents distinct.
        SubirServidor(QStringLiteral("RHaberes.doc"), doctest::PlantillaDocx({QStringLiteral("C01")}));
        SubirServidor(QStringLiteral("RFunciones.doc"), doctest::PlantillaDocx({QStringLiteral("C07")}));
    }

    // The six columns that open a row in both reports, already in their written form. The post of
    // A contains a semicolon, which is also the column separator, so its expected value carries
    // its own quotes. B keeps its outer blank, double space and tab.
    static QStringList Identificacion(char contrato)
    {
        switch (contrato) {
        case 'A':
            return {QStringLiteral("JOSÉ NÚÑEZ PEÑA"), QStringLiteral("880000001"),
                    QStringLiteral("\"AUXILIAR ADMINISTRATIVO; PLANTA\""), QStringLiteral("DOC0"), QStringLiteral("01"),
                    QStringLiteral("15/03/1995")};
        case 'B':
            return {QStringLiteral(" MARÍA  GÓMEZ\t"), QStringLiteral("880000002"), QStringLiteral("conductor de vehículo"),
                    QStringLiteral("ABC"), QStringLiteral("ABC"), QStringLiteral("10/02/2003")};
        default:
            return {QStringLiteral("PEDRO PÁRAMO"), QStringLiteral("880000003"), QStringLiteral("conductor de vehículo"),
                    QStringLiteral("ABC"), QStringLiteral("ABC"), QStringLiteral("01/01/2010")};
        }
    }
};

TEST_F(DocumentoHaberes, PayStatementRowsByteForByte)
{
    Seleccionar(QStringLiteral("DOC-*"));
    EXPECT_EQ(Aceptar(2), QString());
    const QStringList rango{QStringLiteral("01/06/2026"), QStringLiteral("30/06/2026")};
    const QStringList elaboracion{QStringLiteral("15"), QStringLiteral("12"), QStringLiteral("2026")};

    // Income 400,000 with a balance of 1,000,000 - 400,000; deductions of 650,000 leave no net.
    QStringList a = Identificacion('A');
    // Figures use a dot for thousands and a comma for decimals; the words are built from the same
    // number, cents included.
    a << QStringLiteral("$ 1.234.567,50") << Palabras(1234567.5) << rango;
    a << QStringLiteral("SUELDO RETROACTIVO") << QStringLiteral("$ 400.000,00") << QString() << QStringLiteral("$ 600.000,00");
    a << QStringLiteral("APORTE SALUD") << QString() << QStringLiteral("$ 650.000,00") << QString();
    a << QStringLiteral("PROVISIÓN") << QString() << QString() << QString();
    // Three concepts of four columns take 12 of the 80 slot columns, leaving 68 empty. With 10
    // columns before the slots, 3 totals and 3 date parts, the row has 96. The net stays empty
    // here instead of showing -250.000,00.
    a << Vacios(68) << QStringLiteral("$ 400.000,00") << QStringLiteral("$ 650.000,00") << QString() << elaboracion;

    // Nothing accumulated in the range; the salary in words is still there.
    QStringList b = Identificacion('B');
    b << QStringLiteral("$ 900.000,00") << Palabras(900000) << rango << Vacios(80) << Vacios(3) << elaboracion;

    // Twenty-five concepts: twenty slots, and only those count in the totals.
    QStringList c = Identificacion('C');
    c << QStringLiteral("$ 1.200.000,00") << Palabras(1200000) << rango;
    for (int i = 1; i <= 20; ++i)
        c << QStringLiteral("CONCEPTO %1").arg(i, 2, 10, QLatin1Char('0')) << QStringLiteral("$ 1.000,00") << QString()
          << QString();
    // Twenty slots at 1.000,00 give 20.000,00; counting all twenty-five concepts would give
    // 25.000,00.
    c << QStringLiteral("$ 20.000,00") << QString() << QStringLiteral("$ 20.000,00") << elaboracion;

    // Expected rows are picked by contract name in the sequence Orden() gives, so the test doesn't
    // assume A, B, C.
    CompararFilas(Datos(), Esperado(96, Orden(), [&](const QString& n) {
                      return Linea(n == u"DOC-A" ? a : n == u"DOC-B" ? b : c);
                  }));
    // Three contracts still open a single document, since the rows share one data file.
    EXPECT_EQ(Abiertos().size(), 1);
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(DocumentoHaberes, FunctionTextFillsTwentyOneLinesAndIsEmptiedForAPostWithoutOne)
{
    // A first run leaves the post's text in the edit; the next contract without one empties it.
    Seleccionar(QStringLiteral("DOC-A"));
    EXPECT_EQ(Aceptar(3), QString());
    EXPECT_FALSE(forma->EdtFunciones->toPlainText().isEmpty());

    forma->show();
    // A window that isn't on screen gets no paint events, so the count below would mean nothing
    // without this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forma));
    Pintadas pintadas;
    forma->pnlInfo->installEventFilter(&pintadas);
    Seleccionar(QStringLiteral("DOC-*"));
    EXPECT_EQ(Aceptar(3), QString());
    forma->pnlInfo->removeEventFilter(&pintadas);
    EXPECT_GT(pintadas.veces, 0) << "the information panel is painted while rows are written";
    // isHidden() tests the panel's own state; isVisible() would also be false if only its parent
    // were hidden.
    EXPECT_TRUE(forma->pnlInfo->isHidden());

    const QStringList elaboracion{QStringLiteral("15"), QStringLiteral("12"), QStringLiteral("2026")};
    QStringList a = Identificacion('A');
    for (int i = 1; i <= 21; ++i)
        a << QStringLiteral("Función %1 del cargo").arg(i);
    a << elaboracion;
    // Six identification columns, 21 function lines and 3 date parts make the 30 columns.
    const QStringList b = Identificacion('B') + Vacios(21) + elaboracion;
    const QStringList c = Identificacion('C') + Vacios(21) + elaboracion;
    CompararFilas(Datos(), Esperado(30, Orden(), [&](const QString& n) {
                      return Linea(n == u"DOC-A" ? a : n == u"DOC-B" ? b : c);
                  }));
    // The header is spelled out here, so this check doesn't depend on the Cabecera helper.
    EXPECT_TRUE(Datos().startsWith("C01;C02;C03;C04;C05;C06;C07;C08;C09;C10;C11;C12;C13;C14;C15;C16;C17;C18;C19;C20;"
                                   "C21;C22;C23;C24;C25;C26;C27;C28;C29;C30;\r\n"));
    // The edit keeps the last contract's text.
    EXPECT_EQ(forma->EdtFunciones->toPlainText().isEmpty(), Orden().constLast() != u"DOC-A");
    // One document for each of the two runs.
    EXPECT_EQ(Abiertos().size(), 2);
}

TEST_F(DocumentoHaberes, SeparatorsFollowTheMachinesSettings)
{
    TFormatSettings& fs = FormatSettings();
    // This must be a copy: fs refers to the shared settings, which are put back before the checks
    // so the change doesn't reach other tests.
    const TFormatSettings antes = fs;
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    Seleccionar(QStringLiteral("DOC-B"));
    const QString error = Aceptar(2);
    fs = antes;
    EXPECT_EQ(error, QString());
    // The semicolons on both sides pin the whole column, not just part of a longer value.
    EXPECT_TRUE(Datos().contains(";$ 900,000.00;")) << Datos().toStdString();
}

TEST_F(DocumentoHaberes, UnloadingTheModuleWhileTheDocumentIsOpenEndsTheWaitQuietly)
{
    const QString bandera = AbrirHastaQueSeBorre();
    Seleccionar(QStringLiteral("DOC-*"));
    forma->RgpTipoReporte->SetItemIndex(3);
    bool descargado = false;
    // The timer fires only if the wait inside the click keeps processing events. It has to be set
    // before the click, which doesn't return until the wait ends.
    QTimer::singleShot(300, [&] {
        // The host closes its window: the module goes while the wait is on.
        ZVeUnLoadDll();
        // Recorded at once, because the module is loaded again further down.
        descargado = FrmTalvorn == nullptr;
        QFile::remove(bandera);
    });
    TFrmTalvorn* f = forma;
    EXPECT_EQ(Falla([&] { f->BitBtnAceptaClick(); }), QString());
    EXPECT_TRUE(descargado);
    EXPECT_EQ(Abiertos().size(), 1);
    // Loaded again, it works as before.
    Cargar();
    Seleccionar(QStringLiteral("DOC-A"));
    forma->EdtFecEla->setText(QStringLiteral("15/12/2026"));
    EXPECT_EQ(Aceptar(3), QString());
    // É is expected as the single byte C9; in UTF-8 it would be two bytes, C3 89.
    EXPECT_TRUE(Datos().startsWith(Cabecera(30) + "JOS\xC9"));
}

TEST_F(DocumentoHaberes, NoContractWritesTheHeaderAndOpensTheDocument)
{
    Seleccionar(QStringLiteral("NINGUNO*"));
    // An empty selection isn't an error: the data is exactly the 30-column header, with no rows,
    // and the document still opens.
    EXPECT_EQ(Aceptar(3), QString());
    EXPECT_EQ(Datos(), Cabecera(30));
    EXPECT_EQ(Abiertos().size(), 1);
}

}  // namespace

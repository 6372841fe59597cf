// "Resolución (Rural)" and "Resolución (Planta)": the data file of each kind byte for byte,
// the mail merge into the fetched template, the save dialog and the opening of the result.

#include "DocumentoTestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QTimer>

namespace {

using doctest::Cabecera;
using doctest::Linea;
using doctest::Vacios;

// The doubled spaces belong to the expected bytes, so tidying them breaks the comparison. The text
// stops without closing punctuation because the variant without deductions continues it with a
// comma and one more clause.
const QString kAnulaNoDeduccion =
    QStringLiteral("Contra la presente  providencia procede el recurso  de reposición, del cual podrá hacerse uso en la "
                   "diligencia de notificación personal o dentro de los  cinco (5) días siguientes a ella, o a la "
                   "desfijación del edicto, por escrito  y debidamente sustentado, con expresión concreta de los "
                   "motivos de inconformidad");

// Returns six fields in both cases, a heading and its text three times over, so the columns that
// follow keep their numbers. Without deductions the payment article drops out, the other two move
// up one ordinal, and the last pair is left empty as filler.
QStringList Articulos(bool conDeducciones)
{
    const QString vigencia = QStringLiteral("La presente Resolución rige a partir de la fecha de su expedición.");
    if (conDeducciones)
        return {QStringLiteral("ARTÍCULO SEGUNDO:"),
                QStringLiteral("Ordenar, pagar los descuentos mencionados en la parte considerativa de la presente "
                               "resolución de acuerdo con los valores y la destinación allí establecida."),
                QStringLiteral("ARTÍCULO TERCERO:"), kAnulaNoDeduccion, QStringLiteral("ARTÍCULO CUARTO:"), vigencia};
    return {QStringLiteral("ARTÍCULO SEGUNDO:"),
            kAnulaNoDeduccion + QStringLiteral(", relacionando las pruebas que se pretende hacer valer."),
            QStringLiteral("ARTÍCULO TERCERO:"), vigencia, QString(), QString()};
}

// Fixture for kinds 4 (66 columns, merged into Resr.doc) and 5 (the same 66 plus ten, merged into
// Resp.doc). FilaA, FilaB and FilaC build the expected rows for DOC-A, DOC-B and DOC-C by hand,
// field after field in column order, so a field added or dropped in the middle shifts the rest of
// the row.
class DocumentoResolucion : public doctest::DocumentoModulo
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked here before its state is used.
        DocumentoModulo::SetUp();
        if (HasFatalFailure())
            return;
        // This old content is deliberately unlike a generated file: a test that finds it again
        // knows that the data file was fetched but not rewritten.
        SubirServidor(QStringLiteral("Talvorn.csv"), QByteArrayLiteral("C01;\r\nanterior;\r\n"));
        const QStringList campos{QStringLiteral("C01"), QStringLiteral("C02"), QStringLiteral("C06"),
                                 QStringLiteral("C12"), QStringLiteral("C57"), QStringLiteral("C60"),
                                 QStringLiteral("C62")};
        SubirServidor(QStringLiteral("Resr.doc"), doctest::PlantillaDocx(campos));
        // C76 is the last column of kind 5 and lies outside the 66 columns of kind 4, so just this
        // template asks for it.
        SubirServidor(QStringLiteral("Resp.doc"), doctest::PlantillaDocx(campos + QStringList{QStringLiteral("C76")}));
        // Each test has its own fixture object and so its own empty folder, which QTemporaryDir
        // deletes with its contents when the fixture goes.
        m_salida = std::make_unique<QTemporaryDir>();
    }

    // Only builds the path. No file exists there until something saves one, which lets tests check
    // for its presence or absence.
    QString Salida(const QString& nombre) const { return m_salida->filePath(nombre); }

    // The rows of the two contracts with and without deductions, and of one without any
    // settled concept or end of contract.
    QStringList FilaA(int tipo) const
    {
        // Kind 5 differs in C05, in the service time and in the ten columns added at the end. The
        // rest of the row is common to both kinds.
        const bool planta = tipo == 5;
        // These are C01 to C08. The post is quoted because it holds the separator itself. C05 is
        // written without leading zeros: for kind 4 it is the date that kind 5 carries padded in
        // C67, and for kind 5 it is the day after C72 (29/04/2025 gives 30/4/2025).
        QStringList f{QStringLiteral("JOSÉ NÚÑEZ PEÑA"), QStringLiteral("880000001"), QStringLiteral("R-100"),
                      QStringLiteral("01/03/1995"),
                      planta ? QStringLiteral("30/4/2025") : QStringLiteral("10/3/1995"),
                      QStringLiteral("\"AUXILIAR ADMINISTRATIVO; PLANTA\""), QString(), QStringLiteral("30/06/2025")};
        // Kind 4 from 31/12/1997 to 30/06/2025; kind 5 from 01/01/1998 to 01/07/2025.
        f << (planta ? QStringList{QStringLiteral("27"), QStringLiteral("6"), QStringLiteral("0")}
                     : QStringList{QStringLiteral("27"), QStringLiteral("5"), QStringLiteral("29")});
        // C12, after the three service time fields C09 to C11. From C13 on, a concept takes four
        // columns: name, income, deduction and balance.
        f << QStringLiteral("$ 1.234.567,50");
        f << QStringLiteral("SUELDO RETROACTIVO") << QStringLiteral("$ 1.500.000,00") << QString()
          << QStringLiteral("$ 2.000.000,00");
        f << QStringLiteral("APORTE SALUD") << QString() << QStringLiteral("$ 60.000,00") << QString();
        // A quote inside a quoted value is doubled, so this field stands for EMBARGO "JUDICIAL".
        // Its income is empty, as it is a deduction.
        f << QStringLiteral("\"EMBARGO \"\"JUDICIAL\"\"\"") << QString() << QStringLiteral("$ 40.000,00")
          << QStringLiteral("$ 300.000,00");
        // Three concepts fill C13 to C24. The 32 empty fields stand for eight unused groups of
        // four and end at C56, so that the totals start at C57.
        f << Vacios(32);
        // Income, deductions and net, in C57 to C59: 60.000 + 40.000 = 100.000 of deductions, and
        // 1.500.000 - 100.000 = 1.400.000, the amount spelled out in C60.
        f << QStringLiteral("$ 1.500.000,00") << QStringLiteral("$ 100.000,00") << QStringLiteral("$ 1.400.000,00");
        f << Palabras(1400000) << Articulos(true);
        if (planta)
            f << QStringLiteral("10/03/1995") << QString() << QString() << QStringLiteral("DOC0") << QStringLiteral("01")
              << QStringLiteral("29/04/2025") << QStringLiteral("RD-7") << QStringLiteral("15/03/1995")
              << QStringLiteral("02/05/2025") << QString();
        return f;
    }

    QStringList FilaB(int tipo) const
    {
        // The name below keeps its leading space, double space and tab: the data file of these
        // kinds must carry the stored text as it is, with no trimming or change of case.
        const bool planta = tipo == 5;
        QStringList f{QStringLiteral(" MARÍA  GÓMEZ\t"), QStringLiteral("880000002"), QString(), QString(),
                      planta ? QString() : QStringLiteral("1/2/2003"), QStringLiteral("conductor de vehículo"),
                      QString(), QStringLiteral("30/11/2026")};
        f << (planta ? QStringList{QStringLiteral("23"), QStringLiteral("9"), QStringLiteral("22")}
                     : QStringList{QStringLiteral("23"), QStringLiteral("9"), QStringLiteral("21")});
        f << QStringLiteral("$ 900.000,00");
        // Without a total the balance stays empty.
        f << QStringLiteral("SUELDO RETROACTIVO") << QStringLiteral("$ 200.000,00") << QString() << QString();
        // One concept takes C13 to C16, so ten unused groups of four remain: 40 fields up to C56.
        f << Vacios(40);
        // With no deduction the middle total is an empty field, not a zero amount, and the net
        // equals the income. That is also what selects the shorter set of articles.
        f << QStringLiteral("$ 200.000,00") << QString() << QStringLiteral("$ 200.000,00");
        f << Palabras(200000) << Articulos(false);
        if (planta)
            f << QStringLiteral("01/02/2003") << QString() << QString() << QStringLiteral("ABC") << QString() << QString()
              << QString() << QStringLiteral("10/02/2003") << QString() << QString();
        return f;
    }

    QStringList FilaC(int tipo) const
    {
        // A contract with nothing settled still gets a full row. For kind 5, C05 is again the day
        // after C72: 29/01/2026 gives 30/1/2026.
        const bool planta = tipo == 5;
        QStringList f{QStringLiteral("PEDRO PÁRAMO"), QStringLiteral("880000003"), QString(), QString(),
                      planta ? QStringLiteral("30/1/2026") : QStringLiteral("1/1/2010"),
                      QStringLiteral("conductor de vehículo"), QString(), QString()};
        // No end of contract: no service time.
        f << Vacios(3);
        // 44 empty fields cover the eleven concept groups, C13 to C56, and three more the totals
        // C57 to C59. The totals stay empty while the amount in words is still written, for zero.
        f << QStringLiteral("$ 1.200.000,00") << Vacios(44) << Vacios(3) << Palabras(0) << Articulos(false);
        if (planta)
            f << QStringLiteral("01/01/2010") << QString() << QString() << QStringLiteral("ABC") << QString()
              << QStringLiteral("29/01/2026") << QString() << QStringLiteral("01/01/2010") << QString() << QString();
        return f;
    }

    // Created in SetUp after the check for a fatal failure, so it is null when the base set-up
    // failed. Salida relies on it being set.
    std::unique_ptr<QTemporaryDir> m_salida;
};

// Runs both kinds over the same three contracts and compares the whole file. Expected rows are
// arranged by Orden(), so the test does not fix the order of the contracts itself.
TEST_F(DocumentoResolucion, DataFileOfEachKindByteForByte)
{
    Seleccionar(QStringLiteral("DOC-*"));
    ASSERT_EQ(DtmTalvorn->QryNmContr->RecordCount(), 3);
    for (int tipo : {4, 5}) {
        SCOPED_TRACE(tipo);
        EXPECT_EQ(Aceptar(tipo), QString());
        const QStringList orden = Orden();
        const QByteArray datos = Datos();
        CompararFilas(datos, Esperado(tipo == 4 ? 66 : 76, orden, [&](const QString& n) {
                          return Linea(n == u"DOC-A" ? FilaA(tipo) : n == u"DOC-B" ? FilaB(tipo) : FilaC(tipo));
                      }));
        // Checks the encoding without the helpers: É, Ú and Ñ are the single bytes C9, DA and D1.
        // The literal is split after D1 because a hex escape takes in every hex digit that
        // follows, and E and A are hex digits.
        EXPECT_TRUE(datos.contains("JOS\xC9 N\xDA\xD1" "EZ PE\xD1" "A;"));
        // The expected rows take their wording from Palabras, so a wrong helper could agree with a
        // wrong file. These two checks pin its result to fixed text.
        EXPECT_TRUE(Palabras(1400000).startsWith(QStringLiteral("UN MILL")));
        EXPECT_TRUE(Palabras(0).indexOf(QStringLiteral("*****")) < 0);
        // The list is left at its end; the panel is hidden again.
        EXPECT_TRUE(DtmTalvorn->QryNmContr->Eof());
        EXPECT_TRUE(forma->pnlInfo->isHidden());
    }
    // One dialog for each of the two kinds in the loop.
    EXPECT_EQ(dialogosGuardar, 2);
    EXPECT_EQ(dialogoGuardar.text, QStringLiteral("ZTalvorn"));
    EXPECT_EQ(dialogoGuardar.defaultExt, QStringLiteral("Doc"));
    EXPECT_EQ(dialogoGuardar.filter, QStringLiteral("Documento de Word|*.docx|Documento de Word 97-2003|*.doc"));
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

// Checks the result twice: first the XML inside the saved package, which needs no other program,
// then the text of the pages as an office suite lays them out.
TEST_F(DocumentoResolucion, MergedResolutionIsSavedWhereChosenAndOpened)
{
    Seleccionar(QStringLiteral("DOC-*"));
    guardarComo = Salida(QStringLiteral("resoluciones.docx"));
    EXPECT_EQ(Aceptar(5), QString());
    ASSERT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
    ASSERT_TRUE(QFile::exists(guardarComo));
    EXPECT_EQ(Abiertos(), QStringList{guardarComo});

    // One copy of the body per contract, with its values.
    const word::OoxmlPackage docx = word::OoxmlPackage::Read(guardarComo);
    const QString cuerpo = QString::fromUtf8(docx.Part(QStringLiteral("word/document.xml")));
    // The template has a single C02 field, so an identity number found once means one copy of the
    // body for that contract. Zero would be a lost record and two a repeated one.
    EXPECT_EQ(cuerpo.count(QStringLiteral("880000001")), 1);
    EXPECT_EQ(cuerpo.count(QStringLiteral("880000002")), 1);
    EXPECT_EQ(cuerpo.count(QStringLiteral("880000003")), 1);
    EXPECT_TRUE(cuerpo.contains(QStringLiteral("JOSÉ NÚÑEZ PEÑA")));
    // The quotes that protect the semicolon in the data file must be gone after the merge.
    EXPECT_TRUE(cuerpo.contains(QStringLiteral("AUXILIAR ADMINISTRATIVO; PLANTA")));
    // Text in the package is XML, so the expected words are escaped before they are searched for.
    EXPECT_TRUE(cuerpo.contains(Palabras(1400000).toHtmlEscaped()));
    // A remaining MERGEFIELD would be a field code that was not replaced by its value.
    EXPECT_FALSE(cuerpo.contains(QStringLiteral("MERGEFIELD")));

    // Read back through the office suite where it is installed.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The skip comes after the checks on the package, so those run on a machine without these
    // programs too, and a failure recorded there still counts.
    if (soffice.isEmpty() || pdftotext.isEmpty())
        GTEST_SKIP() << "soffice or pdftotext is not installed";
    // A private profile keeps this conversion apart from an office instance that may already be
    // running under the user's own profile.
    QTemporaryDir perfil;
    QProcess conv;
    conv.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + perfil.path(), QStringLiteral("--headless"),
                         QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                         m_salida->path(), guardarComo});
    // False on a timeout of two minutes, and also when the program could not be started.
    ASSERT_TRUE(conv.waitForFinished(120000));
    const QString pdf = Salida(QStringLiteral("resoluciones.pdf"));
    // The exit code is not looked at. The presence of the PDF, named after the input with its
    // extension changed, is the sign of success, and the error output explains a failure.
    ASSERT_TRUE(QFile::exists(pdf)) << conv.readAllStandardError().toStdString();
    QProcess texto;
    // The final dash sends the text to standard output, where it is read below.
    texto.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(texto.waitForFinished(60000));
    const QString leido = QString::fromUtf8(texto.readAllStandardOutput());
    // pdftotext closes each page with a form feed. Skipping empty parts drops the piece after the
    // last one, which would otherwise count as a page.
    QStringList paginas = leido.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    // The layout option pads with spaces and keeps line breaks. Collapsing them lets a phrase that
    // wraps be found in one search, and it also reduces the stray blanks in DOC-B's name to single
    // spaces.
    for (QString& p : paginas)
        p = p.simplified();
    // One resolution per contract, in the contracts' order, with its own names and amounts.
    const QStringList orden = Orden();
    // Pages are paired with contracts by index, so a resolution that ran on to a second page would
    // upset the pairing. The fatal check stops the test before that.
    ASSERT_EQ(paginas.size(), orden.size()) << leido.toStdString();
    for (int i = 0; i < orden.size(); ++i) {
        SCOPED_TRACE(orden[i].toStdString());
        const QString& p = paginas[i];
        if (orden[i] == u"DOC-A") {
            EXPECT_TRUE(p.contains(QStringLiteral("C01: JOSÉ NÚÑEZ PEÑA"))) << p.toStdString();
            EXPECT_TRUE(p.contains(QStringLiteral("C57: $ 1.500.000,00"))) << p.toStdString();
            EXPECT_TRUE(p.contains(QStringLiteral("UN MILLON CUATROCIENTOS MIL PESOS"))) << p.toStdString();
            EXPECT_TRUE(p.contains(QStringLiteral("C62: Ordenar, pagar los descuentos"))) << p.toStdString();
        } else if (orden[i] == u"DOC-B") {
            EXPECT_TRUE(p.contains(QStringLiteral("C01: MARÍA GÓMEZ"))) << p.toStdString();
            EXPECT_TRUE(p.contains(QStringLiteral("C12: $ 900.000,00"))) << p.toStdString();
            EXPECT_TRUE(p.contains(QStringLiteral("DOSCIENTOS MIL PESOS"))) << p.toStdString();
            EXPECT_TRUE(p.contains(QStringLiteral("relacionando las pruebas que se pretende hacer valer."))) << p.toStdString();
        } else {
            EXPECT_TRUE(p.contains(QStringLiteral("C01: PEDRO PÁRAMO"))) << p.toStdString();
            EXPECT_TRUE(p.contains(QStringLiteral("CERO PESOS"))) << p.toStdString();
        }
    }
}

TEST_F(DocumentoResolucion, OldWordFormatIsWrittenWhenChosen)
{
    // The whole test depends on the office suite, so it is skipped before anything is selected or
    // saved.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    Seleccionar(QStringLiteral("DOC-A"));
    guardarComo = Salida(QStringLiteral("resolucion.doc"));
    EXPECT_EQ(Aceptar(4), QString());
    ASSERT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
    // A compound file (the 97-2003 format), not a ZIP.
    EXPECT_TRUE(zbtest::readFile(guardarComo).startsWith("\xD0\xCF\x11\xE0"));
}

// An empty guardarComo plays the part of the cancelled dialog. Cancelling is not an error: the
// accept ends normally and shows no message.
TEST_F(DocumentoResolucion, CancelledSaveDialogSavesAndOpensNothing)
{
    Seleccionar(QStringLiteral("DOC-A"));
    guardarComo.clear();
    EXPECT_EQ(Aceptar(4), QString());
    EXPECT_EQ(dialogosGuardar, 1);
    EXPECT_TRUE(Abiertos().isEmpty());
    // Looks at the whole folder and not at one name, so a document saved there under some default
    // name would be noticed too.
    EXPECT_TRUE(QDir(m_salida->path()).isEmpty());
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
    // The data file was still written.
    EXPECT_TRUE(Datos().startsWith(Cabecera(66) + "JOS\xC9"));
}

// Uses contracts that lack a date and checks that the columns calculated from it are empty, not
// zero or a stray date.
TEST_F(DocumentoResolucion, MissingDatesGiveNoServiceTimeNorPeriodInAnyKind)
{
    // SetUp provides the templates of kinds 4 and 5. The kind 0 cases need this one as well.
    SubirServidor(QStringLiteral("Talvorq.doc"), doctest::PlantillaDocx({QStringLiteral("C01")}));
    // Columns (from 1) that stay empty in every row of the contract.
    struct Case { int tipo; const char* contrato; int columnas; int filas; std::vector<int> vacias; } cases[] = {
        {0, "SIN-A", 17, 2, {14, 15, 16}},      // no start date
        {0, "SIN-B", 17, 2, {10, 14, 15, 16}},  // retired, no retirement date: no period either
        {4, "SIN-A", 66, 1, {9, 10, 11}},
        {5, "SIN-A", 76, 1, {5, 9, 10, 11}},
        {4, "DOC-C", 66, 1, {9, 10, 11}},       // no end of contract
        {5, "DOC-C", 76, 1, {9, 10, 11}},
    };
    // Messages are cleared for each case, so that one is not blamed for the text of another.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1, %2").arg(c.tipo).arg(QLatin1String(c.contrato)).toStdString());
        Seleccionar(QString::fromLatin1(c.contrato));
        ASSERT_EQ(DtmTalvorn->QryNmContr->RecordCount(), 1);
        guardarComo = Salida(QStringLiteral("fechas%1.docx").arg(c.tipo));
        mensajes.clear();
        EXPECT_EQ(Aceptar(c.tipo), QString());
        EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
        QList<QByteArray> filas = Datos().split('\n');
        // For a contract with two rows the split gives four pieces: header, row, row and the empty
        // tail.
        ASSERT_EQ(filas.size(), c.filas + 2);  // header, rows, the empty text after the last CR LF
        for (int f = 1; f <= c.filas; ++f) {
            // Splitting at LF leaves the CR at the end of the row, hence the chop. A semicolon
            // follows the last value too, so 17 columns give 18 parts. A quoted value with a
            // semicolon inside would add a part and fail the size check.
            const QStringList valores = FromAnsi(filas[f].chopped(1)).split(QLatin1Char(';'));
            ASSERT_EQ(valores.size(), c.columnas + 1);
            // Column numbers start at 1 as in the header, list positions at 0.
            for (int col : c.vacias)
                EXPECT_EQ(valores[col - 1], QString()) << "row " << f << " C" << col;
        }
    }
}

// Exactly one message is expected per run, naming the contract, the employee's number and the
// column. The character must not stop the merge.
TEST_F(DocumentoResolucion, ACharacterTheCodePageLacksIsReportedOnceWithItsContract)
{
    // Templates for kinds 0 and 2, which SetUp does not provide.
    SubirServidor(QStringLiteral("Talvorq.doc"), doctest::PlantillaDocx({QStringLiteral("C01")}));
    SubirServidor(QStringLiteral("RHaberes.doc"), doctest::PlantillaDocx({QStringLiteral("C01")}));
    const QString aviso = QStringLiteral("Algunos valores tienen caracteres que el archivo de datos (Windows-1252) no "
                                         "admite; se escribieron con \"?\" en su lugar:\r\n");
    // The employee's name, "ŁUKASZ NOWAK", is in these columns of each kind.
    struct Case { int tipo; const char* columnas; } cases[] = {
        {0, "C03"},
        {2, "C01"},
        {4, "C01"},
        {5, "C01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipo);
        Seleccionar(QStringLiteral("LAT-A"));
        guardarComo = Salida(QStringLiteral("latin%1.docx").arg(c.tipo));
        mensajes.clear();
        EXPECT_EQ(Aceptar(c.tipo), QString());
        EXPECT_EQ(mensajes, QStringList{aviso + QStringLiteral("Contrato LAT-A (880000004): ")
                                        + QString::fromLatin1(c.columnas)});
        // The data file keeps its code page: the character the page lacks reads "?".
        EXPECT_TRUE(Datos().contains("\r\n?UKASZ NOWAK;") || Datos().contains(";?UKASZ NOWAK;"));
    }
    // Contracts whose values all fit say nothing.
    Seleccionar(QStringLiteral("DOC-*"));
    guardarComo = Salida(QStringLiteral("todos.docx"));
    mensajes.clear();
    EXPECT_EQ(Aceptar(5), QString());
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

// An empty selection is not an error for the accept, which returns normally. The data file is
// still rewritten, and the run ends before the save dialog.
TEST_F(DocumentoResolucion, NoContractWritesTheHeaderAloneAndSaysThatNoneWasSelected)
{
    Seleccionar(QStringLiteral("NINGUNO*"));
    ASSERT_EQ(DtmTalvorn->QryNmContr->RecordCount(), 0);
    guardarComo = Salida(QStringLiteral("vacio.docx"));
    EXPECT_EQ(Aceptar(5), QString());
    // Compared whole, not by its beginning, so that a blank row after the header would fail.
    EXPECT_EQ(Datos(), Cabecera(76));
    // With no record to merge the clerk is told so instead of getting an empty document.
    EXPECT_EQ(dialogosGuardar, 0);
    EXPECT_EQ(mensajes, QStringList{QStringLiteral("No se seleccionó ningún contrato: no hay nada que combinar en Resp.doc.")});
    EXPECT_TRUE(Abiertos().isEmpty());
}

TEST_F(DocumentoResolucion, FailedMergeIsShownInsteadOfPassingSilently)
{
    // Replaces the good template that SetUp stored. The fetch succeeds and the merge is what
    // fails.
    SubirServidor(QStringLiteral("Resp.doc"), QByteArrayLiteral("esto no es un documento"));
    Seleccionar(QStringLiteral("DOC-A"));
    guardarComo = Salida(QStringLiteral("nunca.docx"));
    // The failure arrives as a shown message, so the accept itself still returns without an error.
    EXPECT_EQ(Aceptar(5), QString());
    EXPECT_EQ(dialogosGuardar, 0);
    EXPECT_FALSE(QFile::exists(guardarComo));
    // Fatal, because the checks below index the first message.
    ASSERT_EQ(mensajes.size(), 1);
    // The template as it lies in the work folder, with the local separator only.
    EXPECT_TRUE(mensajes[0].contains(QDir::toNativeSeparators(CarpetaTrabajo() + QStringLiteral("/Resp.doc"))))
        << mensajes[0].toStdString();
    // Windows style paths must have been translated before they reach the user. The check suits
    // platforms whose separator is the forward slash.
    EXPECT_FALSE(mensajes[0].contains(QLatin1Char('\\'))) << mensajes[0].toStdString();
    EXPECT_TRUE(Abiertos().isEmpty());
}

TEST_F(DocumentoResolucion, MissingTemplateStopsBeforeTheDataFileIsRewritten)
{
    // Take the template out of the server's file store.
    QString borrado;
    QDirIterator it(s_datos->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString ruta = it.next();
        // Compared without regard to case, so the test does not depend on how the server's store
        // spells the name.
        if (it.fileName().compare(QStringLiteral("Resr.doc"), Qt::CaseInsensitive) == 0) {
            ASSERT_TRUE(QFile::remove(ruta));
            borrado = ruta;
        }
    }
    // Without this the test could go on with the template still in place and would not exercise
    // the failure. SetUp stores the file again for the next test.
    ASSERT_FALSE(borrado.isEmpty());
    Seleccionar(QStringLiteral("DOC-*"));
    const QString error = Aceptar(4);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error al recuperar el archivo: "))) << error.toStdString();
    // Something must follow the fixed prefix, so that the reason is shown as well.
    EXPECT_GT(error.size(), QStringLiteral("Error al recuperar el archivo: ").size());
    // The data file is the fetched copy, not rewritten.
    EXPECT_EQ(Datos(), QByteArray("C01;\r\nanterior;\r\n"));
    EXPECT_EQ(dialogosGuardar, 0);
}

// The first accept waits while the document is open, and the second is made from inside that wait
// by a timer. This works because the wait keeps handling events.
TEST_F(DocumentoResolucion, SecondAcceptWhileTheDocumentIsOpenIsRefused)
{
    // The associated program stays open until the flag file goes.
    const QString bandera = AbrirHastaQueSeBorre();

    Seleccionar(QStringLiteral("DOC-A"));
    guardarComo = Salida(QStringLiteral("abierta.docx"));
    QString segundo;
    bool esperando = false;
    QByteArray datosDurante;
    // Runs within the first accept. Removing the flag file has to come last: it lets the first
    // accept finish, and the state before that is what the test records.
    QTimer::singleShot(300, [&] {
        esperando = forma->EsperandoDocumento();
        segundo = Falla([&] { forma->BitBtnAceptaClick(); });
        datosDurante = Datos();
        QFile::remove(bandera);
    });
    // Despite its name this is read after the first accept has returned, when the timer's code has
    // already run. Comparing it with the copy taken during the wait shows that the file stayed the
    // same up to the end.
    const QByteArray antes = [&] {
        forma->RgpTipoReporte->SetItemIndex(5);
        const QString e = Falla([&] { forma->BitBtnAceptaClick(); });
        EXPECT_EQ(e, QString());
        return Datos();
    }();
    // Also fails if the timer never fired, since the flag starts as false.
    EXPECT_TRUE(esperando);
    EXPECT_EQ(segundo, QStringLiteral("Hay un documento abierto que usa el archivo de datos; "
                                      "ciérrelo antes de generar otro documento"));
    EXPECT_EQ(datosDurante, antes) << "the open document's data file is left alone";
    EXPECT_FALSE(forma->EsperandoDocumento());
    EXPECT_EQ(Abiertos(), QStringList{guardarComo});
    // Once it is closed the next document is produced.
    forma->RgpTipoReporte->SetItemIndex(4);
    guardarComo.clear();
    EXPECT_EQ(Falla([&] { forma->BitBtnAceptaClick(); }), QString());
    // The 66 column header cannot be left over from the previous run, which wrote 76 columns, so
    // it proves that the file was written anew.
    EXPECT_TRUE(Datos().startsWith(Cabecera(66)));
}

}  // namespace

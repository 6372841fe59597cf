// "Hoja Trabajo (Rural)": two rows per contract, the files sent back to the server, the copies
// into the fixed work folder and the opening of the worksheet.

#include "DocumentoTestSupport.h"

namespace {

using doctest::Cabecera;
using doctest::Linea;

// Written the Windows way; every use below passes it through LocalPath before touching the disk.
const QString kCarpetaFija = QStringLiteral("C:\\Zumbek\\Pelm\\Nm\\wrk\\");

// Each test starts with both files already on the server and with no fixed folder. A test that
// wants the copies made has to create that folder itself.
class DocumentoHojaRural : public doctest::DocumentoModulo
{
protected:
    void SetUp() override
    {
        DocumentoModulo::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // uploads would run on a half-prepared environment.
        if (HasFatalFailure())
            return;
        // The old rows differ from anything the worksheet writes, so a data file that was not sent
        // back shows up in the comparison.
        SubirServidor(QStringLiteral("Talvorn.csv"), QByteArrayLiteral("C01;\r\nanterior;\r\n"));
        m_plantilla = doctest::PlantillaDocx({QStringLiteral("C01"), QStringLiteral("C03"), QStringLiteral("C10")});
        SubirServidor(QStringLiteral("Talvorq.doc"), m_plantilla);
        // A folder left by an earlier run would make the test that expects it to be absent fail.
        QDir(LocalPath(kCarpetaFija)).removeRecursively();
    }

    // Kept so that the tests can compare the returned and copied template with the uploaded bytes.
    QByteArray m_plantilla;
};

TEST_F(DocumentoHojaRural, TwoRowsPerContractByteForByte)
{
    Seleccionar(QStringLiteral("DOC-*"));
    ASSERT_EQ(DtmTalvorn->QryNmContr->RecordCount(), 3);
    EXPECT_EQ(Aceptar(0), QString());

    // The value holds a semicolon, which is also the column separator, so the file carries it in
    // quotes.
    const QString cargoA = QStringLiteral("\"AUXILIAR ADMINISTRATIVO; PLANTA\"");
    const QString dirA = QStringLiteral("CALLE 5 # 10-20  TEL 3105551234");
    // Retired on 29/04/2025, before the elaboration date: the rows split at the year's turn.
    // S1 is the salary in force on 31/12/2025 (1,100,000); S2 the contract's, rounded half up.
    const QStringList a1{QStringLiteral("1"), QStringLiteral("15/12/2026"), QStringLiteral("JOSÉ NÚÑEZ PEÑA"),
                         QStringLiteral("880000001"), dirA, QString(), cargoA, QStringLiteral("X"), QString(),
                         QStringLiteral("15/03/1995 AL 31/12/2025"), QStringLiteral("$ 1.100.000"),
                         QStringLiteral("$ 91.667"), QStringLiteral("$ 1.191.667"), QStringLiteral("30"),
                         QStringLiteral("1"), QStringLiteral("14"), QString()};
    // The twelfth and the total are each rounded from the exact salary. 1,234,567.50 gives
    // 102,880.625 and 1,337,448.125, shown as 102.881 and 1.337.448, which is one less than the
    // sum of the two rounded parts. The service time is that of the whole contract in both rows,
    // not of each period.
    const QStringList a2{QStringLiteral("1A"), QStringLiteral("15/12/2026"), QStringLiteral("JOSÉ NÚÑEZ PEÑA"),
                         QStringLiteral("880000001"), dirA, QString(), cargoA, QStringLiteral("X"), QString(),
                         QStringLiteral("01/01/2026 AL 29/04/2025"), QStringLiteral("$ 1.234.568"),
                         QStringLiteral("$ 102.881"), QStringLiteral("$ 1.337.448"), QStringLiteral("30"),
                         QStringLiteral("1"), QStringLiteral("14"),
                         QStringLiteral("CON NOVEDAD FISCAL DE RETIRO 30/04/2025")};
    // Active: no period, no note, service up to the elaboration date; no salary history.
    auto activo = [](const QString& n, const QString& nombre, const QString& id, const QString& dir,
                     const QStringList& sueldos, const QStringList& tiempo) {
        // Ten cells here, three of salary, three of service time and the empty note make up the 17
        // columns.
        return QStringList{n, QStringLiteral("15/12/2026"), nombre, id, dir, QString(),
                           QStringLiteral("conductor de vehículo"), QString(), QString(), QString()}
               + sueldos + tiempo + QStringList{QString()};
    };
    const QStringList sueldosB{QStringLiteral("$ 900.000"), QStringLiteral("$ 75.000"), QStringLiteral("$ 975.000")};
    // From 10/02/2003 to the elaboration date, 15/12/2026: 23 years, 10 months and 5 days.
    const QStringList tiempoB{QStringLiteral("23"), QStringLiteral("10"), QStringLiteral("5")};
    const QStringList sueldosC{QStringLiteral("$ 1.200.000"), QStringLiteral("$ 100.000"), QStringLiteral("$ 1.300.000")};
    const QStringList tiempoC{QStringLiteral("16"), QStringLiteral("11"), QStringLiteral("14")};
    // The leading blank, the double blank and the tab have to reach the file untouched; none of
    // them calls for quotes.
    const QString nombreB = QStringLiteral(" MARÍA  GÓMEZ\t");
    const QString dirB = QStringLiteral("VEREDA EL ALTO  TEL 555");

    const QByteArray datos = Datos();
    // The running number follows the walk.
    const QStringList orden = Orden();
    // The counter is right only if the lambda runs once per contract, in the order of the list.
    int n = 0;
    CompararFilas(datos, Esperado(17, orden, [&](const QString& contrato) {
                      const QString numero = QString::number(++n);
                      QStringList f1, f2;
                      if (contrato == u"DOC-A") {
                          f1 = a1;
                          f2 = a2;
                      } else if (contrato == u"DOC-B") {
                          // Without a retirement there is no period to split, so the two rows
                          // differ only in their number.
                          f1 = f2 = activo(numero, nombreB, QStringLiteral("880000002"), dirB, sueldosB, tiempoB);
                      } else {
                          // With nothing to put on either side, the address cell still holds its
                          // fixed middle part.
                          f1 = f2 = activo(numero, QStringLiteral("PEDRO PÁRAMO"), QStringLiteral("880000003"),
                                           QStringLiteral("  TEL "), sueldosC, tiempoC);
                      }
                      // The number written in a1 and a2 is replaced here, because DOC-A may come
                      // at any place in the walk. The second contract, for example, gets 2 and 2A.
                      f1[0] = numero;
                      f2[0] = numero + QStringLiteral("A");
                      return Linea(f1) + Linea(f2);
                  }));
    // Both files went back to the server under their bare names.
    EXPECT_EQ(ArchivoServidor(QStringLiteral("Talvorn.csv")), datos);
    // The template travels back unchanged; the values are only in the data file.
    EXPECT_EQ(ArchivoServidor(QStringLiteral("Talvorq.doc")), m_plantilla);
    // The fixed folder is not created.
    EXPECT_FALSE(QFileInfo::exists(LocalPath(kCarpetaFija)));
    EXPECT_EQ(Abiertos().size(), 1);
    // The absence of the fixed folder is not reported to the user.
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
}

TEST_F(DocumentoHojaRural, CopiesReplaceWhatCanBeDeletedAndLeaveTheRestAlone)
{
    const QString fija = LocalPath(kCarpetaFija);
    ASSERT_TRUE(QDir().mkpath(fija));
    // The stale content proves that an existing copy is replaced and not kept.
    zbtest::touch(fija + QStringLiteral("/Talvorn.csv"), QByteArrayLiteral("viejo"));
    // Something that cannot be deleted as a file stands where the document's copy goes.
    ASSERT_TRUE(QDir().mkpath(fija + QStringLiteral("/Talvorq.doc")));

    Seleccionar(QStringLiteral("DOC-B"));
    EXPECT_EQ(Aceptar(0), QString());
    EXPECT_EQ(zbtest::readFile(fija + QStringLiteral("/Talvorn.csv")), Datos());
    // The obstacle is still a folder, so the failed copy neither removed it nor wrote into it.
    EXPECT_TRUE(QFileInfo(fija + QStringLiteral("/Talvorq.doc")).isDir());
    // Nothing was reported and the worksheet still opened.
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join(u'\n').toStdString();
    EXPECT_EQ(Abiertos().size(), 1);
}

TEST_F(DocumentoHojaRural, NoContractStillSendsCopiesAndOpens)
{
    const QString fija = LocalPath(kCarpetaFija);
    // The copies are made only into an existing folder, so it is created first.
    ASSERT_TRUE(QDir().mkpath(fija));
    Seleccionar(QStringLiteral("NINGUNO*"));
    EXPECT_EQ(Aceptar(0), QString());
    // With an empty selection the data file is the 17-column header and nothing else.
    EXPECT_EQ(Datos(), Cabecera(17));
    EXPECT_EQ(ArchivoServidor(QStringLiteral("Talvorn.csv")), Cabecera(17));
    EXPECT_EQ(zbtest::readFile(fija + QStringLiteral("/Talvorn.csv")), Cabecera(17));
    EXPECT_EQ(zbtest::readFile(fija + QStringLiteral("/Talvorq.doc")), m_plantilla);
    EXPECT_EQ(Abiertos().size(), 1);
    EXPECT_TRUE(forma->pnlInfo->isHidden());
}

// Day 30 moves to the first of the next month, passing over 31 December. Without the move the
// service time would be 16 years, 11 months and 29 days.
TEST_F(DocumentoHojaRural, ElaborationDateOnADay30MovesTheEndOfAnActiveContract)
{
    forma->EdtFecEla->setText(QStringLiteral("30/12/2026"));
    Seleccionar(QStringLiteral("DOC-C"));
    EXPECT_EQ(Aceptar(0), QString());
    // From 01/01/2010 to 01/01/2027.
    const QList<QByteArray> filas = Datos().split('\n');
    // Header, two rows and the empty piece after the last line feed. Splitting at the line feed
    // leaves the carriage return at the end of each line, which the next checks include.
    ASSERT_EQ(filas.size(), 4);
    EXPECT_TRUE(filas[1].endsWith(";17;0;0;;\r")) << filas[1].toStdString();
    EXPECT_TRUE(filas[2].endsWith(";17;0;0;;\r")) << filas[2].toStdString();
}

}  // namespace

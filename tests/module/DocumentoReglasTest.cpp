// The cell rules and the data file shared by the data-file documents, without a server.

#include "module/UTalvorn.h"
#include "module/UTalvornDocumentos.h"
#include "platform/values/DateTime.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/UGnLibre.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using documentos::TArchivoDatos;
using documentos::TFilaDatos;

// The result is text, "years;months;days", with a single space in each field when the end precedes
// the start. In the first row the days are 10 - 15 = -5, so a month is borrowed: -5 + 28 = 23
// days, 5 - 3 - 1 = 1 month and 5 years. The borrowed length L is that of the month before the
// start month, taken in the end year, not that of the month before the end date.
TEST(DocumentoTiempoServicio, CalendarDifferenceWithTheMonthBorrowOfEachBranch)
{
    const struct
    {
        int d1, m1, y1, d2, m2, y2;
        const char* esperado;
    } casos[] = {
        // L is February of the end year (28 in 2005).
        {15, 3, 2000, 10, 5, 2005, "5;1;23"},
        // Same month, more than one day back: a year less, 11 months, L of April.
        {15, 5, 2000, 10, 5, 2005, "4;11;25"},
        // One day back with M2 >= M1 borrows nothing: days -1 become 0.
        {10, 5, 2000, 9, 5, 2005, "5;0;0"},
        // The end before the start.
        {10, 5, 2005, 9, 5, 2005, " ; ; "},
        {1, 6, 2005, 1, 5, 2005, " ; ; "},
        {1, 1, 2006, 31, 12, 2005, " ; ; "},
        // The same day.
        {7, 7, 2007, 7, 7, 2007, "0;0;0"},
        // M2 < M1 borrows for any D1 > D2; L of November for a December start.
        {31, 12, 1997, 30, 6, 2025, "27;5;29"},
        {10, 12, 2000, 10, 3, 2001, "0;3;0"},
        {11, 12, 2000, 10, 3, 2001, "0;2;29"},
        // February start: L is January (31); March start in a leap end year: L is 29.
        {10, 2, 2003, 1, 12, 2026, "23;9;22"},
        {20, 3, 2003, 1, 5, 2024, "21;1;10"},
        {20, 3, 2003, 1, 5, 2025, "22;1;9"},
        // A borrow that leaves negative days gives 0.
        {31, 3, 2003, 1, 5, 2024, "21;1;0"},
        // The first start month: L is December (31).
        {20, 1, 2010, 5, 3, 2010, "0;1;16"},
    };
    for (const auto& c : casos) {
        const QString esperado = QString::fromLatin1(c.esperado);
        SCOPED_TRACE(QStringLiteral("%1/%2/%3 - %4/%5/%6").arg(c.d1).arg(c.m1).arg(c.y1).arg(c.d2).arg(c.m2).arg(c.y2).toStdString());
        EXPECT_EQ(TFrmTalvorn::CalcularTiempoServicio(c.d1, c.m1, c.y1, c.d2, c.m2, c.y2), esperado);
    }
}

// Whole years are taken first, then months, then days. Two years need 730.5 days, so 730 still
// reads 1 year, 11 months and 29 days, and 731 reaches the second year. A single year is already
// complete at 365, though, and 30 days are not yet a month while 31 are.
TEST(DocumentoTiempoServicio, RetroactiveDayCountUnderYearsOf365Days6Hours)
{
    const struct
    {
        double dias;
        const char* esperado;
    } casos[] = {
        {30, "0 Año(s) 0 mes(es) 30 día(s)"},   {31, "0 Año(s) 1 mes(es) 0 día(s)"},
        {364, "0 Año(s) 11 mes(es) 29 día(s)"}, {365, "1 Año(s) 0 mes(es) 0 día(s)"},
        {366, "1 Año(s) 0 mes(es) 0 día(s)"},   {730, "1 Año(s) 11 mes(es) 29 día(s)"},
        {731, "2 Año(s) 0 mes(es) 0 día(s)"},   {1, "0 Año(s) 0 mes(es) 1 día(s)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dias);
        EXPECT_EQ(TFrmTalvorn::TiempoServicioRetroactivo(c.dias), QString::fromUtf8(c.esperado));
    }
}

// Provides the global DtmGnLibre for the date tests. An instance already in place is used and left
// alone; otherwise the fixture creates one for the length of the test.
class DocumentoFechas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DtmGnLibre) {
            m_libre = std::make_unique<TDtmGnLibre>();
            DtmGnLibre = m_libre.get();
        }
    }
    void TearDown() override
    {
        if (m_libre) {
            // The global is cleared before the object is destroyed, so it does not point at freed
            // memory.
            DtmGnLibre = nullptr;
            m_libre.reset();
        }
    }

private:
    // Set only when this fixture created the instance; TearDown relies on that to know whether the
    // global is its own to clear.
    std::unique_ptr<TDtmGnLibre> m_libre;
};

// Day 30 of a month and days 28 and 29 of February become the first of the next month; other days,
// 31 included, stay. The result is a whole date, so 29 June at 18:00 (+ 0.75) comes back as 29
// June at midnight.
TEST_F(DocumentoFechas, EndDateMoveTakesDay30AndTheEndOfFebruaryToTheNextMonth)
{
    const struct
    {
        TDateTime fecha;
        TDateTime esperada;
    } casos[] = {
        {EncodeDate(2025, 4, 30), EncodeDate(2025, 5, 1)},
        {EncodeDate(2025, 1, 30), EncodeDate(2025, 2, 1)},   // 31 January is skipped
        {EncodeDate(2025, 2, 28), EncodeDate(2025, 3, 1)},
        {EncodeDate(2024, 2, 28), EncodeDate(2024, 3, 1)},   // also in a leap year
        {EncodeDate(2024, 2, 29), EncodeDate(2024, 3, 1)},
        {EncodeDate(2025, 3, 31), EncodeDate(2025, 3, 31)},
        {EncodeDate(2025, 12, 30), EncodeDate(2026, 1, 1)},
        {EncodeDate(2025, 2, 27), EncodeDate(2025, 2, 27)},
        {EncodeDate(2025, 6, 29) + 0.75, EncodeDate(2025, 6, 29)},  // the time of day goes
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(DateToStr(c.fecha).toStdString());
        EXPECT_EQ(documentos::MoverFechaFinal(c.fecha), c.esperada);
    }
}

// These helpers append to a row instead of returning text, so each must add its full number of
// values even when some are empty; otherwise later values would slip into the wrong columns.
TEST(DocumentoValores, PositionCodeSplitDatePartsAndTotals)
{
    // The code splits into its first four characters and the next two; anything after the sixth is
    // dropped. When it is too short for a second part, repetir decides whether the whole code is
    // repeated there or the value stays empty.
    const struct
    {
        QString codigo;
        bool repetir;
        QStringList esperado;
    } cargos[] = {
        {QStringLiteral("ABCDEF"), true, {QStringLiteral("ABCD"), QStringLiteral("EF")}},
        {QStringLiteral("ABCDEFGH"), false, {QStringLiteral("ABCD"), QStringLiteral("EF")}},
        {QStringLiteral("ABC"), true, {QStringLiteral("ABC"), QStringLiteral("ABC")}},
        {QStringLiteral("ABC"), false, {QStringLiteral("ABC"), QString()}},
        {QString(), true, {QString(), QString()}},
    };
    for (const auto& c : cargos) {
        SCOPED_TRACE(c.codigo.toStdString());
        TFilaDatos fila;
        documentos::DividirCargo(c.codigo, c.repetir, fila);
        EXPECT_EQ(fila.Valores(), c.esperado);
    }

    TFilaDatos partes;
    documentos::PartesFecha(EncodeDate(2026, 3, 7), partes);
    EXPECT_EQ(partes.Valores(), (QStringList{QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("2026")}));
    // FechaDMY writes day and month without leading zeros, FechaCorta with two digits. Both give
    // an empty text for kNoDate.
    EXPECT_EQ(documentos::FechaDMY(EncodeDate(2026, 1, 1)), QStringLiteral("1/1/2026"));
    EXPECT_EQ(documentos::FechaDMY(kNoDate), QString());
    EXPECT_EQ(documentos::FechaCorta(EncodeDate(2026, 1, 1)), QStringLiteral("01/01/2026"));
    EXPECT_EQ(documentos::FechaCorta(kNoDate), QString()) << "a missing date is not 30/12/1899";

    // Each total only when above zero, in the machine's separators.
    const struct
    {
        double ingresos, deducciones;
        QStringList esperado;
    } totales[] = {
        {500000, 650000, {QStringLiteral("$ 500.000,00"), QStringLiteral("$ 650.000,00"), QString()}},
        {1500000, 100000.5,
         {QStringLiteral("$ 1.500.000,00"), QStringLiteral("$ 100.000,50"), QStringLiteral("$ 1.399.999,50")}},
        {200, 200, {QStringLiteral("$ 200,00"), QStringLiteral("$ 200,00"), QString()}},
        {0, 0, {QString(), QString(), QString()}},
    };
    // The third value is income less deductions: 1500000 - 100000.5 = 1399999.5. At zero or below,
    // as with 200 and 200, it is left empty but still takes its place in the row.
    for (const auto& t : totales) {
        TFilaDatos fila;
        documentos::AgregarTotales({t.ingresos, t.deducciones}, fila);
        EXPECT_EQ(fila.Valores(), t.esperado);
    }

    // This is the text CalcularTiempoServicio gives for reversed dates. It must split into three
    // values of one space each, not be trimmed or skipped, so the row keeps its three columns.
    TFilaDatos tiempo;
    tiempo.AgregarVarios(QStringLiteral(" ; ; "));
    EXPECT_EQ(tiempo.Valores(), (QStringList{QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")}));
}

TEST(DocumentoArchivo, HeaderRowsAndQuotedValuesInWindows1252WithCrLf)
{
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("Talvorn.csv"));
    // The old content is longer than the new, so any of it left behind would show in the exact
    // comparison below.
    zbtest::touch(ruta, QByteArrayLiteral("contenido anterior que es más largo que el nuevo\r\n"));
    {
        TArchivoDatos archivo(ruta, 3);
        TFilaDatos fila;
        fila.Agregar(QStringLiteral("JOSÉ NÚÑEZ"));
        fila.Agregar(QString());
        fila.Agregar(QStringLiteral("ARTÍCULO"));
        archivo.Escribir(fila);
        TFilaDatos especial;
        // The three contents that need quoting: the separator, a quote, which is also doubled, and
        // a line break. Accents and empty values are written without quotes.
        especial.Agregar(QStringLiteral("UNO; DOS"));
        especial.Agregar(QStringLiteral("EL \"JUEZ\""));
        especial.Agregar(QStringLiteral("línea 1\r\nlínea 2"));
        archivo.Escribir(especial);
        archivo.Cerrar();
    }
    // Each name and value is followed by a semicolon, the last one included. The literals are cut
    // after some escapes because \x takes every hex digit that follows: \xD1 and "EZ" joined would
    // read the E as part of the number.
    EXPECT_EQ(zbtest::readFile(ruta), QByteArray("C01;C02;C03;\r\n"
                                                 "JOS\xC9 N\xDA\xD1" "EZ;;ART\xCD" "CULO;\r\n"
                                                 "\"UNO; DOS\";\"EL \"\"JUEZ\"\"\";\"l\xED" "nea 1\r\nl\xED" "nea 2\";\r\n"));

    // A row that does not fill the header is refused; the file keeps its last complete content.
    {
        // Opened for two columns and given a row of one, this object goes out of scope without
        // Cerrar. The three-column header found afterwards shows that neither opening nor the
        // refused row replaced the file.
        TArchivoDatos archivo(ruta, 2);
        TFilaDatos corta;
        corta.Agregar(QStringLiteral("x"));
        EXPECT_NE(zbtest::messageOf([&] { archivo.Escribir(corta); }), QStringLiteral("(sin error)"));
    }
    EXPECT_TRUE(zbtest::readFile(ruta).startsWith("C01;C02;C03;\r\n"));

    // Thirty columns: two-digit names.
    {
        // Closing with no rows still writes the header line.
        TArchivoDatos archivo(ruta, 30);
        archivo.Cerrar();
    }
    QByteArray cabecera;
    for (int c = 1; c <= 30; ++c)
        cabecera += QStringLiteral("C%1;").arg(c, 2, 10, QLatin1Char('0')).toLatin1();
    EXPECT_EQ(zbtest::readFile(ruta), cabecera + "\r\n");
    // The expected header is built in a loop, so its start is also checked against fixed text, up
    // to the step from C09 to C10.
    EXPECT_TRUE(cabecera.startsWith("C01;C02;C03;C04;C05;C06;C07;C08;C09;C10;"));

    // A folder that does not exist gives an input/output error.
    EXPECT_THROW(TArchivoDatos(dir.filePath(QStringLiteral("falta/Talvorn.csv")), 3), EInOutError);
}

}  // namespace

// The general library's commercial calendar, formatters, stopwatches and text aids.

#include "shared/UGnLibre.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/system/IniFile.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "suite/base/Application.h"
#include "suite/components/TZumbekDBgrid.h"

#include "TestSupport.h"

#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A TDateTime counts days, with the time of day as the fraction, so the date and the time are
// simply added. Seconds stay at zero.
TDateTime fecha(int y, int m, int d, int h = 0, int mi = 0)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d)) + EncodeTime(uint16_t(h), uint16_t(mi), 0, 0);
}

// A time without a date, so the value is below 1.
TDateTime hora(int h, int m, int s = 0, int ms = 0)
{
    return EncodeTime(uint16_t(h), uint16_t(m), uint16_t(s), uint16_t(ms));
}

// Comparing the texts, exact to the millisecond, hides the tiny differences left by floating-point
// sums and makes a failure readable.
QString texto(TDateTime v)
{
    return FormatDateTime(u"dd/mm/yyyy hh:nn:ss.zzz"_qs, v);
}

TEST(GnLibreCalendario, DayCountsBetweenDates)
{
    struct Caso { TDateTime desde, hasta; const char16_t* calendario; int entre, consol; };
    // Calendar "C" counts months of 30 days with both ends included: 1 February to 31 March gives
    // 30 + 30 = 60. Calendar "A" counts real days, also with both ends: 1 to 10 March gives 9 + 1
    // = 10. With the dates reversed, DiasEntre still gives 10, while DiasEntreConsol keeps the
    // sign: -9 + 1 = -8. "Actual" counts like "A", but "c", "X" and an empty text give 0. From 28
    // February to 28 February a plain "C" count gives 361, as the row with a time shows; the
    // special case gives 360 and 362.
    const Caso casos[] = {
        {fecha(2023, 1, 1), fecha(2023, 1, 31), u"C", 30, 30},
        {fecha(2023, 1, 15), fecha(2023, 2, 14), u"C", 30, 30},
        {fecha(2023, 1, 1), fecha(2023, 12, 31), u"C", 360, 360},
        {fecha(2023, 1, 31), fecha(2023, 2, 28), u"C", 31, 31},
        {fecha(2023, 2, 1), fecha(2023, 3, 31), u"C", 60, 60},
        // Last of February to the day before the last of February of the next (leap) year.
        {fecha(2023, 2, 28), fecha(2024, 2, 28), u"C", 360, 362},
        // A time of day keeps the dates out of that case.
        {fecha(2023, 2, 28, 10), fecha(2024, 2, 28), u"C", 361, 361},
        {fecha(2023, 3, 10), fecha(2023, 3, 10), u"A", 1, 1},
        {fecha(2023, 3, 1), fecha(2023, 3, 10), u"A", 10, 10},
        {fecha(2023, 3, 10), fecha(2023, 3, 1), u"A", 10, -8},
        {fecha(2023, 3, 2), fecha(2023, 3, 1), u"A", 2, 0},
        {fecha(2023, 3, 1), fecha(2023, 3, 2, 12), u"A", 2, 2},
        {fecha(2023, 3, 1), fecha(2023, 3, 10), u"Actual", 10, 10},
        {fecha(2023, 3, 1), fecha(2023, 3, 10), u"c", 0, 0},
        {fecha(2023, 3, 1), fecha(2023, 3, 10), u"X", 0, 0},
        {fecha(2023, 3, 1), fecha(2023, 3, 10), u"", 0, 0},
    };
    TDtmGnLibre dtm;
    for (const Caso& c : casos) {
        const QString cal = QString::fromUtf16(c.calendario);
        EXPECT_EQ(dtm.DiasEntre(c.desde, c.hasta, cal), c.entre) << texto(c.desde).toStdString() << " - " << texto(c.hasta).toStdString() << " " << cal.toStdString();
        EXPECT_EQ(dtm.DiasEntreConsol(c.desde, c.hasta, cal), c.consol) << texto(c.desde).toStdString() << " - " << texto(c.hasta).toStdString() << " " << cal.toStdString();
    }
}

TEST(GnLibreCalendario, MonthEndsOfTheCommercialCalendar)
{
    // comercial is the day ValidarLimFecCalCom must leave and inicial the one from
    // ValidarLimFecCalComInic. Both turn 31 into 30, but only the first raises the last day of
    // February to 30. 28 February 2024 is not the last day and stays 28, while in 2100, not a leap
    // year, it becomes 30.
    struct Caso { uint16_t y, m, d, comercial, inicial; } casos[] = {
        {2024, 2, 29, 30, 29}, {2023, 2, 28, 30, 28}, {2024, 2, 28, 28, 28}, {2023, 3, 31, 30, 30},
        {2023, 4, 30, 30, 30}, {2023, 1, 15, 15, 15}, {2100, 2, 28, 30, 28}};
    TDtmGnLibre dtm;
    for (const Caso& c : casos) {
        // Working copies, because both methods change their arguments in place.
        uint16_t y = c.y, m = c.m, d = c.d;
        dtm.ValidarLimFecCalCom(y, m, d);
        EXPECT_EQ(d, c.comercial) << c.y << "-" << c.m << "-" << c.d;
        // One comparison covers year and month, which must come back untouched.
        EXPECT_EQ(y * 100 + m, c.y * 100 + c.m);
        // The first method may have changed the day, so the second starts again from the original
        // one.
        d = c.d;
        dtm.ValidarLimFecCalComInic(y, m, d);
        EXPECT_EQ(d, c.inicial) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(GnLibreCalendario, CommercialDateSums)
{
    struct Caso { int cantidad; QChar unidad; TDateTime desde; bool ajuste; QChar calendario; TDateTime esperado; };
    // On calendar C the 31st does not count: two days from 30 January pass 1 February and end on
    // the 2nd, while calendar A ends on the 1st. A lower-case calendar letter counts like A, but
    // the unit letter works in either case. For 61 days from 1 March, two months of 30 lead to 1
    // May and one more day to 2 May. With ajuste set, one day reaches the date that two reach
    // without it. A month from 31 January stops at 28 February, S adds a week, and the time of day
    // is kept.
    const Caso casos[] = {
        {2, u'D', fecha(2023, 1, 30), false, u'C', fecha(2023, 2, 2)},
        {2, u'D', fecha(2023, 1, 30), false, u'A', fecha(2023, 2, 1)},
        {2, u'd', fecha(2023, 1, 30), false, u'C', fecha(2023, 2, 2)},
        {2, u'D', fecha(2023, 1, 30), false, u'c', fecha(2023, 2, 1)},
        {1, u'D', fecha(2023, 1, 30), true, u'C', fecha(2023, 2, 2)},
        {2, u'D', fecha(2023, 1, 30, 10, 30), false, u'C', fecha(2023, 2, 2, 10, 30)},
        {61, u'D', fecha(2023, 3, 1), false, u'C', fecha(2023, 5, 2)},
        {1, u'M', fecha(2023, 1, 31), false, u'C', fecha(2023, 2, 28)},
        {1, u'S', fecha(2023, 1, 31), false, u'C', fecha(2023, 2, 7)},
    };
    TDtmGnLibre dtm;
    for (const Caso& c : casos)
        EXPECT_EQ(texto(dtm.SumaAFechaComerc(int16_t(c.cantidad), c.unidad, c.desde, c.ajuste, c.calendario)), texto(c.esperado))
            << c.cantidad << " " << QString(c.unidad).toStdString() << " from " << texto(c.desde).toStdString()
            << " calendar " << QString(c.calendario).toStdString();
    EXPECT_EQ(zbtest::messageOf([&] { dtm.SumaAFechaComerc(1, u'X', fecha(2023, 1, 1), false, u'C'); }),
              u"Unidad de Tiempo inválida para la función SumaAFecha"_qs);
}

TEST(GnLibreRangos, IntersectionOfTwoRanges)
{
    TDtmGnLibre dtm;
    // The first two numbers are one range and the last two the other, with both ends included:
    // 1..5 and 5..20 share 5..5. Where nothing is shared, the result still has two elements, both
    // Null, so a caller can always index it.
    struct Caso { int a, b, c, d; std::optional<std::pair<int, int>> esperado; } casos[] = {
        {1, 10, 5, 20, std::pair{5, 10}}, {1, 4, 5, 20, std::nullopt}, {1, 5, 5, 20, std::pair{5, 5}},
        {5, 20, 1, 10, std::pair{5, 10}}, {3, 4, 1, 10, std::pair{3, 4}}, {-5, -1, -3, 8, std::pair{-3, -1}}};
    for (const Caso& c : casos) {
        const TArrayVar r = dtm.IntersecRangNum(Variant(c.a), Variant(c.b), Variant(c.c), Variant(c.d));
        if (c.esperado) {
            EXPECT_EQ(r[0].toInt(), c.esperado->first) << c.a << ".." << c.b << " & " << c.c << ".." << c.d;
            EXPECT_EQ(r[1].toInt(), c.esperado->second) << c.a << ".." << c.b << " & " << c.c << ".." << c.d;
        } else {
            EXPECT_TRUE(r[0].IsNull() && r[1].IsNull()) << c.a << ".." << c.b << " & " << c.c << ".." << c.d;
        }
    }
    // Equal ends: the second range's values.
    const TArrayVar r = dtm.IntersecRangNum(Variant(5), Variant(9), Variant(5.0), Variant(9.0));
    // 5 and 5.0 are equal, so only the type of the result tells which range it was taken from.
    EXPECT_EQ(r[0].BaseType(), varDouble);
    EXPECT_EQ(r[1].BaseType(), varDouble);
}

TEST(GnLibreTexto, FixedLengths)
{
    struct Caso { int largo; QString texto; QChar truncamiento, relleno, justificacion; QString esperado; } casos[] = {
        {5, u"abc"_qs, u'D', u'0', u'D', u"00abc"_qs},
        {5, u"abc"_qs, u'D', u'0', u'I', u"abc00"_qs},
        {5, u"abcdefg"_qs, u'I', u'0', u'D', u"cdefg"_qs},
        {5, u"abcdefg"_qs, u'D', u'0', u'D', u"abcde"_qs},
        {5, u"abcde"_qs, u'X', u'0', u'X', u"abcde"_qs},
        {5, u"abcdefg"_qs, u'd', u'0', u'D', QString()},
        {5, u"abc"_qs, u'D', u' ', u'i', QString()},
        {4, QString(), u'D', u'*', u'I', u"****"_qs},
    };
    TDtmGnLibre dtm;
    for (const Caso& c : casos)
        EXPECT_EQ(dtm.CorregirLongitud(int16_t(c.largo), c.texto, c.truncamiento, c.relleno, c.justificacion), c.esperado)
            << c.texto.toStdString() << " to " << c.largo;
}

TEST(GnLibreTexto, NumbersWithSeparatorAndDecimals)
{
    // The decimals keep their leading zeros (2,05), and an empty separator joins both parts: 200.
    // With two decimals 2.999 rounds and carries to 3,00, but with none 2.7 is cut to 2 and no
    // separator follows. A value that rounds to zero loses its minus sign.
    struct Caso { long double numero; QString separador; int decimales; QString esperado; } casos[] = {
        {2.7L, u","_qs, 2, u"2,70"_qs},
        {2.05L, u","_qs, 2, u"2,05"_qs},
        {2.0L, QString(), 2, u"200"_qs},
        {1234.5L, u"."_qs, 3, u"1234.500"_qs},
        {0.5L, u"."_qs, 1, u"0.5"_qs},
        // Our choices: one sign, a carry into the integer part, nothing after no decimals.
        {-2.7L, u","_qs, 2, u"-2,70"_qs},
        {2.999L, u","_qs, 2, u"3,00"_qs},
        {2.7L, u","_qs, 0, u"2"_qs},
        {-0.001L, u","_qs, 2, u"0,00"_qs},
    };
    TDtmGnLibre dtm;
    for (const Caso& c : casos)
        EXPECT_EQ(dtm.FormatearNumero(c.numero, c.separador, int16_t(c.decimales)), c.esperado) << double(c.numero);
}

TEST(GnLibreTexto, RoundingToCentsWithTheThirdDecimalFirst)
{
    // Rounding takes two steps, the third decimal first and the cents after it: 2.3449 becomes
    // 2.345 and then 2.35, where a single step would give 2.34. 2.3441 becomes 2.344 and then
    // 2.34.
    struct Caso { long double numero, esperado; } casos[] = {
        {2.3449L, 2.35L}, {2.3441L, 2.34L}, {2.346L, 2.35L}, {2.345L, 2.35L}, {10.0L, 10.0L}, {0.004L, 0.0L}, {7.995L, 8.0L}};
    TDtmGnLibre dtm;
    // Cents have no exact binary form, hence the small tolerance.
    for (const Caso& c : casos)
        EXPECT_NEAR(double(dtm.RedondearVenez(c.numero)), double(c.esperado), 1e-9) << double(c.numero);
}

TEST(GnLibreTexto, MonthNamesAndWords)
{
    TDtmGnLibre dtm;
    // Only an upper-case C gives the full name; the other letters tried, lower-case c among them,
    // give three letters. A month outside 1 to 12 gives an empty text, not an error.
    struct Mes { int mes; QChar tipo; QString nombre; } meses[] = {
        {2, u'C', u"FEBRERO"_qs}, {2, u'c', u"FEB"_qs}, {2, u'x', u"FEB"_qs}, {9, u'C', u"SEPTIEMBRE"_qs},
        {12, u'A', u"DIC"_qs}, {1, u'C', u"ENERO"_qs}, {13, u'C', QString()}, {0, u'C', QString()}};
    for (const Mes& m : meses)
        EXPECT_EQ(dtm.NombreMes(int16_t(m.mes), m.tipo), m.nombre) << m.mes;

    // Words are parted by spaces, and a run of them leaves no empty words. A tab within a word
    // stays in it, but one at the start of the phrase is dropped.
    struct Frase { QString frase; QStringList palabras; } frases[] = {
        {u"  uno   dos "_qs, {u"uno"_qs, u"dos"_qs}},
        {u"   "_qs, {}},
        {QString(), {}},
        {u"a\tb c"_qs, {u"a\tb"_qs, u"c"_qs}},
        {u"\t x"_qs, {u"x"_qs}},
        {u"sola"_qs, {u"sola"_qs}},
    };
    for (const Frase& f : frases)
        EXPECT_EQ(dtm.SepararPalabras(f.frase), f.palabras) << f.frase.toStdString();
}

TEST(GnLibreTexto, WhereClauseOfAStatement)
{
    // The clause starts at WHERE, in either case, and keeps the blanks and line ends before the
    // point where it stops. When there is an ORDER BY it stops there and keeps a GROUP BY that
    // comes earlier; without one it stops at GROUP BY. A statement with no WHERE gives an empty
    // text.
    struct Caso { QString sql, where; } casos[] = {
        {u"SELECT * FROM T WHERE A = 1"_qs, u"WHERE A = 1"_qs},
        {u"select a from t where b = 2 group by a order by a"_qs, u"where b = 2 group by a "_qs},
        {u"SELECT A FROM T WHERE X = 1\r\nGROUP BY A"_qs, u"WHERE X = 1\r\n"_qs},
        {u"SELECT A FROM T\r\nWHERE X = 1\r\nORDER BY A"_qs, u"WHERE X = 1\r\n"_qs},
        {u"SELECT * FROM T ORDER BY A"_qs, QString()},
    };
    TDtmGnLibre dtm;
    for (const Caso& c : casos) {
        // Only the command text is set; the dataset is never opened, so no connection is needed.
        SClientDataSet q(u"QryPrueba"_qs);
        q.SetCommandText(c.sql);
        EXPECT_EQ(dtm.SentenciaWhere(q), c.where) << c.sql.toStdString();
    }
}

TEST(GnLibreTiempo, TimeSumsAndSpans)
{
    TDtmGnLibre dtm;
    // H, M, S and L stand for hours, minutes, seconds and milliseconds. Sums carry through every
    // part: 75 seconds from 10:59:30 give 11:00:45. An unknown unit returns the time unchanged,
    // unlike SumaAFechaComerc, which raises.
    struct Suma { int cantidad; QChar unidad; TDateTime desde; QString esperado; } sumas[] = {
        {30, u'M', hora(10, 45), u"11:15:00.000"_qs},
        {30, u'm', hora(10, 45), u"11:15:00.000"_qs},
        {2, u'H', hora(10, 45), u"12:45:00.000"_qs},
        {75, u'S', hora(10, 59, 30), u"11:00:45.000"_qs},
        {1500, u'L', hora(10, 0, 59), u"10:01:00.500"_qs},
        {5, u'X', hora(10, 45), u"10:45:00.000"_qs},
        {1, u'H', fecha(2024, 3, 1, 12), u"13:00:00.000"_qs},
    };
    for (const Suma& s : sumas) {
        const TDateTime r = dtm.SumaATiempo(int16_t(s.cantidad), s.unidad, s.desde);
        EXPECT_EQ(FormatDateTime(u"hh:nn:ss.zzz"_qs, r), s.esperado) << s.cantidad << QString(s.unidad).toStdString();
        EXPECT_LT(r, 1.0) << "the date is dropped";
    }
    // The sum does not wrap past midnight: 22:00 plus 3 hours raises an error. So does taking 50
    // minutes from 10:45, although that would still fall on the same day.
    EXPECT_THROW(dtm.SumaATiempo(3, u'H', hora(22, 0)), EConvertError);
    EXPECT_THROW(dtm.SumaATiempo(-50, u'M', hora(10, 45)), EConvertError);

    // Fractions of a second are cut, not rounded: 4.9 seconds print as 4S and 59.999 as 59S.
    struct Lapso { TDateTime desde, hasta; QString texto; } lapsos[] = {
        {fecha(2024, 1, 1), fecha(2024, 1, 2, 2, 3) + EncodeTime(0, 0, 4, 900), u"1D:2H:3M:4S."_qs},
        {fecha(2024, 1, 1), fecha(2024, 1, 1), u"0D:0H:0M:0S."_qs},
        {hora(10, 0), hora(10, 0, 59, 999), u"0D:0H:0M:59S."_qs},
        {hora(8, 0), hora(17, 30, 1), u"0D:9H:30M:1S."_qs},
    };
    for (const Lapso& l : lapsos)
        EXPECT_EQ(dtm.TimeEllapsed(l.desde, l.hasta), l.texto);
}

TEST(GnLibreTiempo, StopwatchesRunApart)
{
    TDtmGnLibre dtm;
    dtm.IniciarCronometro(1);
    const TDateTime inicio2 = dtm.Cronometro(2, u'I');
    // 1.0 / 86400 is one second as a fraction of a day.
    EXPECT_NEAR(inicio2, Now(), 1.0 / 86400);
    // Sleeping 120 ms but asking for only 100 leaves room for a coarse clock, and the upper limit
    // of 5000 leaves it for a busy machine.
    QThread::msleep(120);
    const TDateTime lapso1 = dtm.GetTiempoCronometro(1);
    EXPECT_GE(lapso1 * kMSecsPerDay, 100);
    EXPECT_LT(lapso1 * kMSecsPerDay, 5000);
    dtm.IniciarCronometro(1);
    EXPECT_LT(dtm.GetTiempoCronometro(1), lapso1) << "a second start restarts it";
    EXPECT_GE(dtm.Cronometro(2, u'R') * kMSecsPerDay, 100) << "stopwatch 2 kept running";
    // The action letters are case-sensitive, so the lower-case forms are refused like any unknown
    // one.
    for (QChar accion : {u'i', u'r', u'X'})
        EXPECT_EQ(zbtest::messageOf([&] { dtm.Cronometro(1, accion); }), u"Accion inválida para la función Cronometro"_qs);
    EXPECT_THROW(dtm.Cronometro(0, u'I'), Exception);
    EXPECT_THROW(dtm.Cronometro(6, u'R'), Exception);
}

TEST(GnLibreNumeros, TestsAndFloatFormats)
{
    TDtmGnLibre dtm;
    // Texts are built with the separator in force, so the test does not depend on the machine's
    // regional settings.
    const QChar coma = FormatSettings().DecimalSeparator;
    // A number also passes as a date, since a date is a count of days, and a date value passes as
    // a number. The text 29/02/2024 is only a date, and Null is neither.
    struct Caso { Variant valor; bool numero, fecha; } casos[] = {
        {Variant(5), true, true},
        {Variant(QStringLiteral("12") + coma + QStringLiteral("5")), true, true},
        {Variant(u"abc"_qs), false, false},
        {Variant::Null(), false, false},
        {Variant::fromDate(fecha(2024, 2, 29)), true, true},
        {Variant(u"29/02/2024"_qs), false, true},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(dtm.EsNumero(c.valor), c.numero) << c.valor.toString().toStdString();
        EXPECT_EQ(dtm.EsFecha(c.valor), c.fecha) << c.valor.toString().toStdString();
    }
    EXPECT_EQ(dtm.FormatFloatDef(u"0.00"_qs, Variant(2.5), 1), QStringLiteral("2") + coma + QStringLiteral("50"));
    // "x" is not a number, so the default 1 is formatted in its place.
    EXPECT_EQ(dtm.FormatFloatDef(u"0.00"_qs, Variant(u"x"_qs), 1), QStringLiteral("1") + coma + QStringLiteral("00"));
    // The number is formatted and the text read back, which rounds it to the decimals of the
    // format: 2.345 becomes 2.35. That is why a format with literal text raises an error below.
    EXPECT_DOUBLE_EQ(double(dtm.FormatearFloat(u"0.00"_qs, 2.345L)), 2.35);
    EXPECT_DOUBLE_EQ(double(dtm.FormatearFloat(u"0"_qs, 2.5L)), 3);
    EXPECT_THROW(dtm.FormatearFloat(u"\"$\"0.00"_qs, 2.5L), EConvertError) << "literal text does not read back";

    // The expected texts hold a fixed point instead of coma, and carry no thousands separators or
    // trailing zeros.
    struct Flot { long double n; QString texto; } flotantes[] = {
        {2.5L, u"2.5"_qs}, {-0.1L, u"-0.1"_qs}, {1234567.125L, u"1234567.125"_qs}, {3.0L, u"3"_qs}};
    for (const Flot& f : flotantes)
        EXPECT_EQ(dtm.FStFormatearFlotante(f.n), f.texto);

    EXPECT_EQ(dtm.FormatearFecha(fecha(2024, 3, 5), u"DD/MM/YYYY"_qs), u"05/03/2024"_qs);
    // Packs year, month and day into one number, so a single comparison checks all three.
    EXPECT_EQ(dtm.Year(fecha(2024, 3, 5)) * 10000 + dtm.Month(fecha(2024, 3, 5)) * 100 + dtm.Day(fecha(2024, 3, 5)), 20240305);
}

TEST(GnLibreAjustes, ServerDateFormatAndVersion)
{
    // Has to exist before the first call, since the next two checks expect to find no settings
    // file.
    zbtest::MappedRoot raiz;
    TDtmGnLibre dtm;
    EXPECT_EQ(zbtest::messageOf([&] { dtm.FechaServidor(fecha(2024, 3, 15)); }),
              u"No se ha configurado un formato para fecha de servidor"_qs);
    // 65 is returned when there is no setting and, as the last check shows, when the stored text
    // is not a number.
    EXPECT_EQ(dtm.VersionMSSQL(), 65);
    ASSERT_TRUE(ForceDirectories(u"C:\\Zumbek\\Version"_qs));
    TIniFile ini(u"C:\\Zumbek\\Version\\Textos.ini"_qs);
    ini.WriteString(u"FormatoFechaServidor"_qs, u"Formato"_qs, u"yyyy-mm-dd"_qs);
    ini.WriteString(u"VERSION"_qs, u"MSSQL"_qs, u"90"_qs);
    // The same object sees values written after its first calls, so the settings must be read at
    // each call and not kept.
    EXPECT_EQ(dtm.FechaServidor(fecha(2024, 3, 15)), u"2024-03-15"_qs);
    EXPECT_EQ(dtm.VersionMSSQL(), 90);
    ini.WriteString(u"VERSION"_qs, u"MSSQL"_qs, u"noventa"_qs);
    EXPECT_EQ(dtm.VersionMSSQL(), 65);
}

TEST(GnLibreGrilla, ColumnOfAField)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(u"COD_EMPL"_qs, TFieldType::ftInteger);
    cds.FieldDefs().Add(u"NOM_EMPL"_qs, TFieldType::ftString, 20);
    cds.FieldDefs().Add(u"FEC_INGR"_qs, TFieldType::ftDate);
    cds.CreateDataSet();
    TDataSource fuente;
    fuente.SetDataSet(&cds);
    TZumbekDBgrid grilla;
    grilla.SetDataSource(&fuente);
    TDtmGnLibre dtm;
    // No columns are defined by hand, so they follow the order of the fields and count from 0.
    EXPECT_EQ(dtm.NumeroColumna(grilla, u"NOM_EMPL"_qs), 1);
    EXPECT_EQ(dtm.NumeroColumna(grilla, u"FEC_INGR"_qs), 2);
    EXPECT_THROW(dtm.NumeroColumna(grilla, u"nom_empl"_qs), Exception) << "names compare with case";
    EXPECT_THROW(dtm.NumeroColumna(grilla, u"NO_HAY"_qs), Exception);
    grilla.SetDataSource(nullptr);
}

TEST(GnLibreDatasets, NumberedInstanceFindsTheSameNamedDatasetOfTheApplicationsComponent)
{
    // The application owns "FrmCopia_2"; the instance asking is another object of that name.
    QPointer<QObject> deLaAplicacion = new QObject;
    deLaAplicacion->setObjectName(u"FrmCopia_2"_qs);
    Application().Adopt(deLaAplicacion);
    TClientDataSet suyo;
    suyo.SetName(u"QryDatos"_qs);
    suyo.SetOwner(deLaAplicacion);

    QObject instancia, huerfana, simple;
    // Written in another case than the application's component, because the owner's name must
    // match without regard to case. The same holds for the dataset qrydatos further down.
    instancia.setObjectName(u"frmcopia_2"_qs);
    huerfana.setObjectName(u"FrmSola_1"_qs);
    simple.setObjectName(u"DtmSimple"_qs);
    TClientDataSet propio, sinPar, solo, normal, libre;
    propio.SetName(u"qrydatos"_qs);
    propio.SetOwner(&instancia);
    sinPar.SetName(u"QryOtro"_qs);
    sinPar.SetOwner(&instancia);
    solo.SetName(u"QryDatos"_qs);
    solo.SetOwner(&huerfana);
    normal.SetName(u"QryDatos"_qs);
    normal.SetOwner(&simple);

    // Only a dataset whose owner has an underscore in its name is looked up elsewhere; the others
    // come back as given. When the lookup fails the result is null, never the dataset that was
    // passed in, so callers must be ready for that.
    struct Caso { const char* nombre; TDataSet* dado; TDataSet* esperado; } casos[] = {
        {"no owner", &libre, &libre},
        {"owner's name without _", &normal, &normal},
        {"the component's dataset of that name", &propio, &suyo},
        {"the component has no dataset of that name", &sinPar, nullptr},
        {"no component with the owner's name", &solo, nullptr},
        {"no dataset", nullptr, nullptr},
    };
    TDtmGnLibre dtm;
    for (const Caso& c : casos)
        EXPECT_EQ(dtm.BuscarDataset(c.dado), c.esperado) << c.nombre;

    // A dataset leaves its owner's list when it goes.
    {
        TClientDataSet pasajero;
        pasajero.SetName(u"QryOtro"_qs);
        pasajero.SetOwner(deLaAplicacion);
        // The same call gave null in the table; it succeeds while pasajero belongs to the
        // component and fails again once the block ends.
        EXPECT_EQ(dtm.BuscarDataset(&sinPar), &pasajero);
    }
    EXPECT_EQ(dtm.BuscarDataset(&sinPar), nullptr);
    delete deLaAplicacion.data();
    // suyo is still alive at this point, but it can only be reached through the application's
    // component, which has just been deleted.
    EXPECT_EQ(dtm.BuscarDataset(&propio), nullptr);
}

}  // namespace

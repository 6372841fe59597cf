#include <gtest/gtest.h>

#include "shared/UGnLibre.h"

#include "platform/values/Exception.h"

#include <array>
#include <cmath>

namespace {

// Counts the statements run and keeps the parameters of the last one.
class CountingServer : public IAppServer
{
public:
    int calls = 0;
    QList<TParamValue> lastParams;
    // Two rows are the minimum that lets a test step off the first record and see whether the
    // cursor is moved back.
    int rows = 2;

    // Ignores provider and command text and answers with a single integer column N holding 1 to
    // rows, so a fetch succeeds whatever values were bound.
    TDataPacket GetRecords(const QString&, const QString&, const QList<TParamValue>& params) override
    {
        ++calls;
        lastParams = params;
        TDataPacket p;
        p.fields = {{QStringLiteral("N"), TFieldType::ftInteger, 0, false}};
        for (int i = 0; i < rows; ++i)
            p.rows.append({Variant(i + 1)});
        return p;
    }
    Variant Call(const QString&, QList<Variant>&) override { return Variant(); }
};

// Gives each test a closed dataset with two parameters, A at index 0 and B at index 1, and a fetch
// counter starting at zero.
class GnLibreReConsultar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.SetRemoteServer(&server);
        ds.SetProviderName(u"DtsPPrueba"_qs);
        ds.SetCommandText(u"SELECT N FROM T WHERE A = :A AND B = :B"_qs);
    }

    TDtmGnLibre dtm;
    // Must be declared before ds: members are destroyed in reverse order, so the server outlives
    // the dataset that was given its address.
    CountingServer server;
    SClientDataSet ds{u"QryPrueba"_qs};
};

// Reduces a date to year, month and day so one comparison covers all three. Any time of day is
// lost here, so tests that care about it compare the TDateTime itself.
std::array<int, 3> ymd(TDateTime v)
{
    uint16_t y, m, d;
    DecodeDate(v, y, m, d);
    return {y, m, d};
}

}  // namespace

TEST_F(GnLibreReConsultar, ReopensOnlyWhenValuesChange)
{
    dtm.ReConsultar(ds, {Variant(5), Variant(u"x"_qs)});
    EXPECT_EQ(server.calls, 1);
    ASSERT_TRUE(ds.Active());
    // Leaves the cursor on record 2; otherwise the later check for record 1 would pass even if
    // nothing had moved it.
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 2);

    // Same values (a text holding the number matches it): no reopen, back to the first record.
    dtm.ReConsultar(ds, {Variant(u"5"_qs), Variant(u"x"_qs)});
    EXPECT_EQ(server.calls, 1);
    EXPECT_EQ(ds.RecNo(), 1);

    dtm.ReConsultar(ds, {Variant(5), Variant(u"y"_qs)});
    EXPECT_EQ(server.calls, 2);
    EXPECT_EQ(ds.Params()[1].AsString(), u"y"_qs);

    // The values equal those of the previous call, so the extra fetch comes from the third
    // argument, which forces a reopen.
    dtm.ReConsultar(ds, {Variant(5), Variant(u"y"_qs)}, true);
    EXPECT_EQ(server.calls, 3);

    // No values, or an empty one, always reopens; the empty value keeps its parameter.
    dtm.ReConsultar(ds, {});
    EXPECT_EQ(server.calls, 4);
    dtm.ReConsultar(ds, {Variant(7), Variant()});
    EXPECT_EQ(server.calls, 5);
    EXPECT_EQ(ds.Params()[0].AsInteger(), 7);
    EXPECT_EQ(ds.Params()[1].AsString(), u"y"_qs);
}

// A parameter that never had a value cannot be skipped by passing Null. The error gives its
// position counted from 1, so index 1 is reported as 2, and it is raised before the server is
// reached.
TEST_F(GnLibreReConsultar, UnassignedInputParameterFailsBeforeOpening)
{
    try {
        dtm.ReConsultar(ds, {Variant(1), Variant::Null()});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"No se ha asignado el parámetro 2 de la consulta QryPrueba"_qs);
    }
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(server.calls, 0);
    // Three values for two parameters are rejected too.
    EXPECT_THROW(dtm.ReConsultar(ds, {Variant(1), Variant(2), Variant(3)}), EDatabaseError);
}

TEST_F(GnLibreReConsultar, AssignmentFollowsTheParameterType)
{
    // The types are set against the values on purpose: a number goes into a text parameter and a
    // large integer into a 16-bit one.
    ds.Params()[0].SetDataType(TFieldType::ftString);
    ds.Params()[1].SetDataType(TFieldType::ftSmallint);
    dtm.ReConsultar(ds, {Variant(12.5), Variant(70000)});
    EXPECT_EQ(ds.Params()[0].Value().VarType(), varUString);
    // The number is turned into text with a decimal comma.
    EXPECT_EQ(ds.Params()[0].AsString(), u"12,5"_qs);
    // The value wraps to 16 bits instead of raising an error: 70000 - 65536 = 4464.
    EXPECT_EQ(ds.Params()[1].AsInteger(), int16_t(70000));

    // Untyped parameters take the value's own kind: a date becomes a date-time, a Boolean stays itself.
    SClientDataSet q{u"QryOtra"_qs};
    q.SetRemoteServer(&server);
    q.SetProviderName(u"DtsPOtra"_qs);
    q.SetCommandText(u"SELECT N FROM T WHERE F = :F AND B = :B"_qs);
    dtm.ReConsultar(q, {Variant::fromDate(EncodeDate(2024, 2, 29)), Variant(true)});
    EXPECT_EQ(q.Params()[0].DataType(), TFieldType::ftDateTime);
    EXPECT_DOUBLE_EQ(q.Params()[0].AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(q.Params()[1].Value().VarType(), varBoolean);
}

TEST(GnLibreRound, RedondearFloatHalfUpNegativesCut)
{
    TDtmGnLibre dtm;
    // p is the power of ten to round to. 1250 with p = 2 gives 12.5, then 13, then 1300, while
    // -1250 gives -12.5, which is cut to -12 and so -1200.
    struct Case { long double n; int16_t p; long double r; } cases[] = {
        {2.5L, 0, 3}, {2.4999L, 0, 2}, {-2.7L, 0, -2}, {-2.5L, 0, -2}, {0.5L, 0, 1},
        {1250, 2, 1300}, {1249, 2, 1200}, {-1250, 2, -1200}, {12345.678L, 1, 12350}};
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<double>(dtm.RedondearFloat(c.n, c.p)), static_cast<double>(c.r))
            << static_cast<double>(c.n) << " / 10^" << c.p;
    // A negative power rounds to multiples of the single-precision divisor.
    const long double r = dtm.RedondearFloat(1.005L, -2);
    // The single-precision 0.01 is about 0.00999999978; 101 times that is 1.0099999774. The
    // tolerance of 1e-9 is tighter than the gap of about 2.3e-8 to 1.01, so an exact divisor would
    // fail here.
    EXPECT_NEAR(static_cast<double>(r), 1.0099999774, 1e-9);
    EXPECT_NE(static_cast<double>(r), 1.01);
}

TEST(GnLibreRound, RedondearValorBySteps)
{
    TDtmGnLibre dtm;
    // With step 5, 7 is 2 above a multiple, under half a step, and goes down; 8 is 3 above and
    // goes up.
    EXPECT_DOUBLE_EQ(double(dtm.RedondearValor(7, 5, trNormal)), 5);
    EXPECT_DOUBLE_EQ(double(dtm.RedondearValor(8, 5, trNormal)), 10);
    EXPECT_DOUBLE_EQ(double(dtm.RedondearValor(6, 5, trPorArriba)), 10);
    EXPECT_DOUBLE_EQ(double(dtm.RedondearValor(9, 5, trPorAbajo)), 5);
    // In every mode an exact multiple stays put, and the negative value comes back unrounded.
    for (TTipoRedondeo t : {trNormal, trPorArriba, trPorAbajo}) {
        EXPECT_DOUBLE_EQ(double(dtm.RedondearValor(10, 5, t)), 10);
        EXPECT_DOUBLE_EQ(double(dtm.RedondearValor(-7, 5, t)), -7);
    }
    EXPECT_THROW(dtm.RedondearValor(7, 0, trNormal), EConvertError);
}

TEST(GnLibreDates, EncodeDateCCarriesAndClamps)
{
    TDtmGnLibre dtm;
    // Months outside 1 to 12 carry into the year: 13 is January of the next year, 0 is December of
    // the previous one, and -12 is December two years back.
    EXPECT_EQ(ymd(dtm.EncodeDateC(2024, 13, 5)), (std::array<int, 3>{2025, 1, 5}));
    EXPECT_EQ(ymd(dtm.EncodeDateC(2024, 25, 5)), (std::array<int, 3>{2026, 1, 5}));
    EXPECT_EQ(ymd(dtm.EncodeDateC(2024, 0, 5)), (std::array<int, 3>{2023, 12, 5}));
    EXPECT_EQ(ymd(dtm.EncodeDateC(2024, -12, 5)), (std::array<int, 3>{2022, 12, 5}));
    EXPECT_EQ(ymd(dtm.EncodeDateC(2024, 2, 30)), (std::array<int, 3>{2024, 2, 29}));
    EXPECT_EQ(ymd(dtm.EncodeDateC(2023, 2, 30)), (std::array<int, 3>{2023, 2, 28}));
    EXPECT_EQ(ymd(dtm.EncodeDateC(2100, 2, 29)), (std::array<int, 3>{2100, 2, 28}));
    EXPECT_EQ(ymd(dtm.EncodeDateC(2024, 6, 31)), (std::array<int, 3>{2024, 6, 30}));
    // Clamping covers days up to 31 that the month lacks; day 32, day 0 and year 0 raise an error.
    EXPECT_THROW(dtm.EncodeDateC(2024, 4, 32), EConvertError);
    EXPECT_THROW(dtm.EncodeDateC(2024, 5, 0), EConvertError);
    EXPECT_THROW(dtm.EncodeDateC(0, 5, 1), EConvertError);
    EXPECT_TRUE(dtm.EsBisiesto(2000));
    EXPECT_TRUE(dtm.EsBisiesto(2020));
    EXPECT_FALSE(dtm.EsBisiesto(1900));
    EXPECT_FALSE(dtm.EsBisiesto(2100));
    EXPECT_FALSE(dtm.EsBisiesto(2023));
}

TEST(GnLibreDates, SumaAFecha)
{
    TDtmGnLibre dtm;
    EXPECT_EQ(ymd(dtm.SumaAFecha(1, u'M', EncodeDate(2023, 1, 31), false)), (std::array<int, 3>{2023, 2, 28}));
    EXPECT_EQ(ymd(dtm.SumaAFecha(1, u'M', EncodeDate(2024, 1, 31), false)), (std::array<int, 3>{2024, 2, 29}));
    EXPECT_EQ(ymd(dtm.SumaAFecha(1, u'A', EncodeDate(2024, 2, 29), false)), (std::array<int, 3>{2025, 2, 28}));
    EXPECT_EQ(ymd(dtm.SumaAFecha(1, u'y', EncodeDate(2024, 3, 1), false)), (std::array<int, 3>{2025, 3, 1}));
    // With the last argument true, the missing 31 February becomes 1 March instead of being
    // clamped to the 29th.
    EXPECT_EQ(ymd(dtm.SumaAFecha(1, u'M', EncodeDate(2024, 1, 31), true)), (std::array<int, 3>{2024, 3, 1}));
    EXPECT_EQ(ymd(dtm.SumaAFecha(-1, u'm', EncodeDate(2024, 3, 31), false)), (std::array<int, 3>{2024, 2, 29}));
    EXPECT_EQ(ymd(dtm.SumaAFecha(-1, u'm', EncodeDate(2024, 1, 15), false)), (std::array<int, 3>{2023, 12, 15}));
    // The unit s counts weeks: 14 days from 20 February cross the leap day and end on 5 March.
    EXPECT_EQ(ymd(dtm.SumaAFecha(2, u's', EncodeDate(2024, 2, 20), false)), (std::array<int, 3>{2024, 3, 5}));
    const TDateTime at1030 = EncodeDateTime(2024, 3, 15, 10, 30, 0, 0);
    // Adding days keeps the 10:30, whereas adding months returns midnight.
    EXPECT_DOUBLE_EQ(dtm.SumaAFecha(2, u'D', at1030, false), EncodeDateTime(2024, 3, 17, 10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(dtm.SumaAFecha(1, u'M', at1030, false), EncodeDate(2024, 4, 15));
    try {
        dtm.SumaAFecha(1, u'X', at1030, false);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Unidad de Tiempo inválida para la función SumaAFecha"_qs);
    }
}

TEST(GnLibreDates, MonthAndYearBoundsDropTheTime)
{
    TDtmGnLibre dtm;
    // An evening hour on the year's last day shows both that the time fraction is dropped and that
    // the end of December stays in the same year.
    const TDateTime dec31 = EncodeDateTime(2024, 12, 31, 18, 0, 0, 0);
    EXPECT_DOUBLE_EQ(dtm.UltimoDiaDelMes(dec31), EncodeDate(2024, 12, 31));
    EXPECT_DOUBLE_EQ(dtm.PrimerDiaDelMes(dec31), EncodeDate(2024, 12, 1));
    EXPECT_DOUBLE_EQ(dtm.EneroPrimero(dec31), EncodeDate(2024, 1, 1));
    EXPECT_DOUBLE_EQ(dtm.DiciembreUltimo(EncodeDateTime(2024, 3, 3, 9, 0, 0, 0)), EncodeDate(2024, 12, 31));
    EXPECT_DOUBLE_EQ(dtm.UltimoDiaDelMes(EncodeDate(2100, 2, 10)), EncodeDate(2100, 2, 28));
    EXPECT_DOUBLE_EQ(dtm.UltimoDiaDelMes(EncodeDate(2024, 2, 1)), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(dtm.UltimoDiaDelMes(EncodeDate(2024, 4, 30)), EncodeDate(2024, 4, 30));
}

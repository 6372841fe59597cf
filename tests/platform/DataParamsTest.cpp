/*
 * Covers query parameters, from the names found in the SQL text to the list of values handed to a
 * server. The parameterized suite feeds statements to TParams::ParseNames, and the other tests
 * check how TParams and the dataset that owns one create, find, type, keep and copy parameters.
 */
#include "platform/data/ClientDataSet.h"
#include "platform/data/Params.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

namespace {

// A statement and the names it must give. The text is a zero-terminated UTF-16 literal, as
// QString::fromUtf16 expects when it gets no length.
struct ParseCase
{
    const char16_t* sql;
    QStringList names;
};

class DataParamsParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(DataParamsParse, DerivesOneParameterPerNameInOrderOfFirstUse)
{
    const ParseCase& c = GetParam();
    // Comparing lists checks order and spelling too: a repeated name keeps the letter case of its
    // first use.
    EXPECT_EQ(TParams::ParseNames(QString::fromUtf16(c.sql)), c.names);
}

// A colon starts a parameter when a name follows directly, so ": Y" and a colon at the end give
// none. In X::date nothing is found, while :B::int gives B and drops the cast.
INSTANTIATE_TEST_SUITE_P(
    DataParamsStatements, DataParamsParse,
    ::testing::Values(
        ParseCase{u"SELECT * FROM T", {}},
        ParseCase{u"SELECT * FROM BI_EMPLE WHERE\r\nCOD_EMPR = :COD_EMPR AND\r\nCOD_EMPL = :COD_EMPL",
                  {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL")}},
        // Repeated names, also in another letter case, are one parameter.
        ParseCase{u"WHERE A > :pFECHAINI AND B < :pFECHAFIN OR C = :PFECHAINI AND D = :pfechafin",
                  {QStringLiteral("pFECHAINI"), QStringLiteral("pFECHAFIN")}},
        // Colons inside quoted literals and double-quoted names are text.
        ParseCase{u"SELECT ':NO' , \"x:y\" FROM T WHERE H = '10:30' AND N = :SI",
                  {QStringLiteral("SI")}},
        ParseCase{u"SELECT 'it''s :NO' FROM T WHERE X = :A", {QStringLiteral("A")}},
        // A doubled colon is a cast, not a parameter.
        ParseCase{u"SELECT X::date, :B::int FROM T", {QStringLiteral("B")}},
        ParseCase{u"(A.COD_EMPR = :P_COD_EMPR) AND (P.COD_PROT = :P_COD_PROT)",
                  {QStringLiteral("P_COD_EMPR"), QStringLiteral("P_COD_PROT")}},
        ParseCase{u"WHERE X = : Y AND Z = :", {}},
        ParseCase{u"FEC_PROC BETWEEN :FECINIC AND :FECFINA", {QStringLiteral("FECINIC"), QStringLiteral("FECFINA")}}));

TEST(DataParams, CommandTextDerivesParametersAndKeepsValuesOfSameNames)
{
    TClientDataSet cds;
    cds.SetCommandText(QStringLiteral("SELECT * FROM T WHERE A = :A AND B = :B"));
    ASSERT_EQ(cds.Params().Count(), 2);
    cds.ParamByName(QStringLiteral("a")).SetAsInteger(7);
    // The list is rebuilt in the order of the new text: C comes first and is null, A keeps 7 and
    // its integer type although it moved from first to second, and B is gone.
    cds.SetCommandText(QStringLiteral("SELECT * FROM T WHERE C = :C AND A = :A"));
    ASSERT_EQ(cds.Params().Count(), 2);
    EXPECT_EQ(cds.Params()[0].Name(), QStringLiteral("C"));
    EXPECT_TRUE(cds.Params()[0].IsNull());
    EXPECT_EQ(cds.Params()[1].AsInteger(), 7);
    EXPECT_EQ(cds.Params()[1].DataType(), TFieldType::ftInteger);
    EXPECT_EQ(cds.FindParam(QStringLiteral("B")), nullptr);
}

TEST(DataParams, ParamByNameRaisesAndFindParamAnswersNone)
{
    TParams params;
    params.CreateParam(TFieldType::ftString, QStringLiteral("NRO_CONT"));
    EXPECT_NE(params.FindParam(QStringLiteral("nro_cont")), nullptr);
    EXPECT_EQ(params.FindParam(QStringLiteral("OTRO")), nullptr);
    // Caught by hand because the message matters as well as the type; FAIL covers the case where
    // nothing is thrown.
    try {
        params.ParamByName(QStringLiteral("OTRO"));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter 'OTRO' not found"));
    }
}

TEST(DataParams, UntypedParameterTakesTheTypeOfItsValueTypedOneKeepsIt)
{
    TParams params;
    // ftUnknown marks a parameter without a type, so the smallint value decides it.
    TParam& untyped = params.CreateParam(TFieldType::ftUnknown, QStringLiteral("P_COD_PROT"));
    untyped.SetValue(Variant::fromSmallint(3));
    EXPECT_EQ(untyped.DataType(), TFieldType::ftSmallint);

    TParam& date = params.CreateParam(TFieldType::ftDateTime, QStringLiteral("FEC"));
    // A null carries no type of its own and must not erase the declared ftDateTime, which ToValues
    // then passes on beside the null.
    date.SetValue(Variant::Null());
    EXPECT_TRUE(date.IsNull());
    EXPECT_EQ(date.DataType(), TFieldType::ftDateTime);
    const QList<TParamValue> values = params.ToValues();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[1].name, QStringLiteral("FEC"));
    EXPECT_EQ(values[1].dataType, TFieldType::ftDateTime);
    EXPECT_TRUE(values[1].value.IsNull());
}

TEST(DataParams, CopiesAreIndependent)
{
    TParams a;
    a.CreateParam(TFieldType::ftInteger, QStringLiteral("X")).SetAsInteger(1);
    // Both lists start with X = 1; setting 2 in the copy must leave the original at 1, so the
    // parameters themselves are copied and not shared.
    TParams b = a;
    b.ParamByName(QStringLiteral("X")).SetAsInteger(2);
    EXPECT_EQ(a.ParamByName(QStringLiteral("X")).AsInteger(), 1);
    EXPECT_EQ(b.ParamByName(QStringLiteral("X")).AsInteger(), 2);
}

}  // namespace

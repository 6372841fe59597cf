/*
 * Checks the expression evaluator, host callbacks, data set lookups, template errors and font
 * mapping. Expressions are mostly run straight through Report::Calc, with no page prepared; names
 * in them are answered by variables, data sets, registered functions or the OnGetValue callback.
 * Tables of cases drive the parameterised tests, one each for results, evaluation errors and
 * template errors. The lookups differ in how they treat upper and lower case, and several tests
 * pin that down.
 */
#include "ReportTestData.h"

#include "platform/report/FontMap.h"
#include "platform/report/Report.h"
#include "platform/values/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace report;

namespace {

// One expression and its result. Both are UTF-16 literals, so accented letters reach QString
// without depending on the source encoding.
struct CalcCase
{
    const char16_t* expression;
    const char16_t* expected;  // the value as a memo shows it
};

class ReportExpressions : public ::testing::TestWithParam<CalcCase>
{
};

TEST_P(ReportExpressions, Evaluate)
{
    Report r;
    ReportTestData data;
    data.attach(r);
    // Calc reads the current record, and no band is moving the data set here, so it has to be
    // placed on its first employee by hand.
    data.emp.first();
    // Stored as "Tasa" and also read as "tasa" by one of the cases: variable names ignore case.
    r.setVariable(QStringLiteral("Tasa"), Variant(0.25));
    const CalcCase c = GetParam();
    // Compared as displayed text, so the decimal comma is part of the expectation: 9 - 2.5 has to
    // read "6,5".
    EXPECT_EQ(fmt::valueToText(r.Calc(QString::fromUtf16(c.expression))).toStdString(),
              QString::fromUtf16(c.expected).toStdString());
}

// Some results worked out: 7 div 2 + 7 mod 2 is 3 + 1 = 4. A doubled quote inside a string is one
// quote. '1=1' in quotes stays text and is not compared. With -5 the sign goes before the format's
// "$ ". Day 41334 counts from 30 December 1899 and is 1 March 2013. gFirma is not set in the test
// itself, so its value has to come through data.attach.
INSTANTIATE_TEST_SUITE_P(ReportCases, ReportExpressions, ::testing::Values(
    CalcCase{u"1 + 2 * 3", u"7"},
    CalcCase{u"(1 + 2) * 3 - 10 / 4", u"6,5"},
    CalcCase{u"7 div 2 + 7 mod 2", u"4"},
    CalcCase{u"-2.5 * 2", u"-5"},
    CalcCase{u"'a' + 'b' + 'c'", u"abc"},
    CalcCase{u"'Total: ' + 5", u"Total: 5"},
    CalcCase{u"'it''s'", u"it's"},
    CalcCase{u"<Emp.\"NAME\">", u"empleado 01"},
    CalcCase{u"Emp.\"salary\" * 2", u"2000"},
    CalcCase{u"<Tasa> * 4", u"1"},
    CalcCase{u"tasa", u"0,25"},
    CalcCase{u"1 < 2 and not (2 = 3) or false", u"True"},
    CalcCase{u"'abc' <> 'abd'", u"True"},
    CalcCase{u"3 >= 3.0", u"True"},
    CalcCase{u"IIF(1 > 2, 'si', 'no')", u"no"},
    CalcCase{u"Trim('  hola  ') + '|'", u"hola|"},
    CalcCase{u"Uppercase('peña')", u"PEÑA"},
    CalcCase{u"FloatToStr(1234.5)", u"1234,5"},
    CalcCase{u"FormatFloat('#,##0.00', 1234567.891)", u"1.234.567,89"},
    CalcCase{u"FormatFloat('$ #,##0.00', -5)", u"-$ 5,00"},
    CalcCase{u"FormatDateTime('dd \"de\" mmmm \"de\" yyyy', 41334)", u"01 de marzo de 2013"},
    CalcCase{u"FloatToStr(<Contr.\"cod_empl\">) + ' - ' + <Contr.\"nro_cont\">", u"1001 - 1"},
    CalcCase{u"'1=1'", u"1=1"},
    CalcCase{u"gFirma", u"JEFE DE PERSONAL"}));

// An expression that must raise an Exception; returning an empty or zero value instead would fail
// the test.
struct ErrorCase
{
    const char16_t* expression;
};

class ReportExpressionErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ReportExpressionErrors, Raise)
{
    Report r;
    ReportTestData data;
    data.attach(r);
    EXPECT_THROW(r.Calc(QString::fromUtf16(GetParam().expression)), Exception);
}

// Covers broken syntax, division by zero, unknown functions, names, fields and data sets, a wrong
// number of arguments, and text used as a number.
INSTANTIATE_TEST_SUITE_P(ReportCases, ReportExpressionErrors, ::testing::Values(
    ErrorCase{u"1 +"}, ErrorCase{u"(1 + 2"}, ErrorCase{u"'sin cierre"}, ErrorCase{u"1 / 0"},
    ErrorCase{u"NoExiste(1)"}, ErrorCase{u"gNoServida"}, ErrorCase{u"<Emp.\"no_field\">"},
    ErrorCase{u"<Nada.\"x\">"}, ErrorCase{u"Trim(1, 2)"}, ErrorCase{u"'a' * 2"}));

}  // namespace

TEST(ReportFunctions, HostFunctionsGetTheirArgumentsWithOrWithoutParentheses)
{
    Report r;
    // The whole declaration is passed in; the name that expressions use is the word after
    // "Function".
    r.AddFunction(QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"));
    r.AddFunction(QStringLiteral("Function LlenarTotalesRSP: Boolean;"), QString(), QString());
    QStringList calls;
    r.OnUserFunction = [&](const QString& name, const QList<Variant>& args) {
        // Records the name as the report passes it on. The expression says "valorescrito", yet the
        // list below expects "ValorEscrito": the callback gets the registered spelling, so it can
        // compare names exactly.
        calls.append(name + u'/' + QString::number(args.size()));
        // Arguments arrive already evaluated, here 500 * 2 as 1000. value(0) gives a default
        // Variant when there is no argument.
        if (name == u"ValorEscrito")
            return Variant(QStringLiteral("MIL PESOS (") + fmt::valueToText(args.value(0)) + u')');
        return Variant(true);
    };
    EXPECT_EQ(r.Calc(QStringLiteral("valorescrito(500 * 2)")).toString(), QStringLiteral("MIL PESOS (1000)"));
    EXPECT_TRUE(r.Calc(QStringLiteral("LlenarTotalesRSP")).toBool());
    EXPECT_TRUE(r.Calc(QStringLiteral("LLENARTOTALESRSP()")).toBool());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("ValorEscrito/1"), QStringLiteral("LlenarTotalesRSP/0"),
                                  QStringLiteral("LlenarTotalesRSP/0")}));
    // A name can be registered only once, even when the second attempt gives no declaration.
    EXPECT_THROW(r.AddFunction(QStringLiteral("ValorEscrito")), Exception);
}

TEST(ReportFunctions, ValueCallbackNamesAreExactAndUnansweredNamesFail)
{
    Report r;
    QStringList asked;
    // The callback gets the name exactly as the expression writes it. Returning false means that
    // there is no such value, and Calc then raises an error.
    r.OnGetValue = [&](const QString& name, Variant& value) {
        asked.append(name);
        if (name != u"gFuerza")
            return false;
        value = Variant(QStringLiteral("EJÉRCITO"));
        return true;
    };
    EXPECT_EQ(r.Calc(QStringLiteral("gFuerza")).toString(), QStringLiteral("EJÉRCITO"));
    EXPECT_THROW(r.Calc(QStringLiteral("GFUERZA")), Exception);
    // Each spelling was asked for once, unchanged. A callback that wants to ignore case has to do
    // so itself.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("gFuerza"), QStringLiteral("GFUERZA")}));
}

TEST(ReportFunctions, FieldAliasesAreTheOnlyVisibleNames)
{
    MemoryDataSet ds(QStringLiteral("QryNmContr"), {QStringLiteral("COD_EMPL"), QStringLiteral("RES_POSE")},
                     {{Variant(7.0), Variant(QStringLiteral("oculto"))}});
    // Each pair is the visible name, then the column. Once aliases are set, a column without one,
    // such as RES_POSE, can no longer be reached or listed.
    ds.setFieldAliases({{QStringLiteral("cod_empl"), QStringLiteral("COD_EMPL")}});
    Report r;
    r.AddDataSet(ds);
    ds.first();
    // Data set and field are both written in other cases than they were declared; neither matters.
    EXPECT_EQ(r.Calc(QStringLiteral("<qrynmcontr.\"Cod_Empl\">")).toInt(), 7);
    EXPECT_THROW(r.Calc(QStringLiteral("<QryNmContr.\"res_pose\">")), Exception);
    EXPECT_EQ(ds.fieldNames(), QStringList{QStringLiteral("cod_empl")});
}

TEST(ReportTemplates, FindObjectIgnoresCaseAndWrittenTextIsLiteral)
{
    const QByteArray xml = R"(<Report><Page name="Page1">
      <MasterData name="MasterData1" rowCount="1" height="10">
        <Memo name="mmCargo" width="100" height="5" text="[1 + 1]"/>
        <Memo name="mmOtro" width="100" height="5" top="5" text="[1 + 1]"/>
      </MasterData></Page></Report>)";
    Report r;
    r.LoadFromXml(xml);
    ASSERT_NE(r.FindMemo(QStringLiteral("MMCARGO")), nullptr);
    // Both lookups return the same object, not a copy, so a change made through one is seen
    // through the other.
    EXPECT_EQ(r.FindObject(QStringLiteral("masterdata1")), r.FindBand(QStringLiteral("MasterData1")));
    EXPECT_EQ(r.FindObject(QStringLiteral("nada")), nullptr);
    // Text from setText is not evaluated. If it were, the data set QryNmContr, which this report
    // does not have, would raise an error.
    r.FindMemo(QStringLiteral("mmcargo"))->setText(QStringLiteral("[<QryNmContr.\"x\">] y [2*3]"));
    // Text from setExpressionText is evaluated, but only inside the brackets: "=[2*3]" prints
    // "=6", with the first sign kept as it is.
    r.FindMemo(QStringLiteral("mmotro"))->setExpressionText(QStringLiteral("=[2*3]"));
    r.PrepareReport();
    // The second memo sits 5 mm lower in the band, so its position reads 15.0 after 10.0.
    EXPECT_EQ(dumpPages(r.preparedPages()).toStdString(),
              "1 MasterData1 10.0 [<QryNmContr.\"x\">] y [2*3]\n1 MasterData1 15.0 =6\n");
}

// A faulty template and a piece of text that the error message must contain.
struct BadTemplate
{
    const char* xml;
    const char* messagePart;
};

class ReportTemplateErrors : public ::testing::TestWithParam<BadTemplate>
{
};

TEST_P(ReportTemplateErrors, NameTheProblemAndLine)
{
    Report r;
    try {
        // The second argument is the name to show in messages, since XML from memory has no file
        // name of its own.
        r.LoadFromXml(QByteArray(GetParam().xml), QStringLiteral("prueba.xml"));
        // Reached only when loading succeeds; FAIL records the failure and leaves the test.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("prueba.xml"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(GetParam().messagePart))) << e.what();
    }
}

// The longer expectations fix the path in the message: the nearest band, then the memo, then the
// problem. For a font inside memo mmF of child C1 it names C1 and not the enclosing M. Expressions
// are parsed while loading, so "[1 +]" fails here and not at printing time.
INSTANTIATE_TEST_SUITE_P(ReportCases, ReportTemplateErrors, ::testing::Values(
    BadTemplate{"<Informe/>", "Report"},
    BadTemplate{"<Report><Page name=\"P\" paper=\"A9\"/></Report>", "A9"},
    BadTemplate{"<Report><Page name=\"P\"><Tabla/></Page></Report>", "Tabla"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\" height=\"x\"/></Page></Report>", "height"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><GroupHeader name=\"G\"/></MasterData></Page></Report>", "G"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><Memo halign=\"medio\"/></MasterData></Page></Report>", "medio"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><Picture source=\"no-hay.png\"/></MasterData></Page></Report>", "no-hay.png"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\">", "línea"},
    // Misspelt attributes, and expressions that do not parse, name the band and the memo.
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\" heigth=\"5\"/></Page></Report>",
                "banda 'M': atributo desconocido 'heigth'"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><Memo name=\"Memo7\" witdh=\"5\"/></MasterData></Page></Report>",
                "banda 'M', memo 'Memo7': atributo desconocido 'witdh'"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><Child name=\"C1\"><Memo name=\"mmF\"><Font nmae=\"Arial\"/></Memo></Child></MasterData></Page></Report>",
                "banda 'C1', memo 'mmF': atributo desconocido 'nmae'"},
    BadTemplate{"<Report><Page name=\"P\" margenIzq=\"5\"/></Report>", "margenIzq"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><Memo name=\"mmX\" text=\"Total: [1 +]\"/></MasterData></Page></Report>",
                "banda 'M', memo 'mmX': Expresión no válida"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><Memo name=\"mmY\"><Highlight condition=\"Value = \" color=\"#ffffff\"/></Memo></MasterData></Page></Report>",
                "memo 'mmY': Expresión no válida"},
    BadTemplate{"<Report><Page name=\"P\"><MasterData name=\"M\"><GroupHeader name=\"G\" condition=\"1=\"/></MasterData></Page></Report>",
                "banda 'G': Expresión no válida"}));

TEST(ReportTemplates, EventNamesAreChecked)
{
    Report r;
    // No template is loaded, so it is the event name that is refused, not the missing band. The
    // next line shows that a valid name is accepted in any case and before its band exists.
    EXPECT_THROW(r.SetHandler(QStringLiteral("MasterData1"), QStringLiteral("OnPrint"), [](ReportComponent&) {}), Exception);
    EXPECT_NO_THROW(r.SetHandler(QStringLiteral("MasterData1"), QStringLiteral("onbeforeprint"), [](ReportComponent&) {}));
}

TEST(ReportFonts, MappingDefaultsAndSetting)
{
    FontMap builtIn;
    EXPECT_EQ(builtIn.map(QStringLiteral("arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(builtIn.map(QStringLiteral("Arial Narrow")), QStringLiteral("Liberation Sans Narrow"));
    // A font without a mapping keeps its own name.
    EXPECT_EQ(builtIn.map(QStringLiteral("Courier New")), QStringLiteral("Courier New"));

    const QString path = FontMap::settingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    // Three rules in one file: the Arial entry under [Otro] must be ignored, blanks around the =
    // sign are trimmed, and fonts the file does not list keep the built-in mapping, as Arial
    // Narrow does.
    f.write("[Otro]\nArial=Nada\n[FontMap]\nArial=DejaVu Sans\nCourier New = Liberation Mono\n");
    // Closed first so that the text is on disk when fromSettings reads it.
    f.close();
    const FontMap fromFile = FontMap::fromSettings();
    // Removed as soon as it has been read, so that later tests do not pick up these mappings.
    QFile::remove(path);
    EXPECT_EQ(fromFile.map(QStringLiteral("Arial")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(fromFile.map(QStringLiteral("courier new")), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(fromFile.map(QStringLiteral("Arial Narrow")), QStringLiteral("Liberation Sans Narrow"));
}

TEST(ReportFunctions, ADataSetDestroyedFirstLeavesTheReport)
{
    Report r;
    {
        // The inner block ends the data set's life before the report's. The report refers to ds
        // itself, as the address check shows, so the destructor has to take it off the list or the
        // lookup afterwards would find a dead object.
        MemoryDataSet ds(QStringLiteral("Temporal"), {QStringLiteral("a")});
        r.AddDataSet(ds);
        EXPECT_EQ(r.FindDataSet(QStringLiteral("temporal")), &ds);
    }
    EXPECT_EQ(r.FindDataSet(QStringLiteral("Temporal")), nullptr);
}

// The query object over a recording provider in this process: context, fragments, bound
// values, messages and the reads of the result.

#include "shared/uTbxConsultasZBO.h"

#include "platform/data/DataSet.h"
#include "platform/values/Exception.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records every request and answers the packet that `responder` gives (empty by default).
class ProveedorGrabador : public IAppServer
{
public:
    // One request as it arrived. The lists are copies, so earlier requests can still be compared
    // after later ones.
    struct Pedido
    {
        QString proveedor;
        QString texto;
        QList<TParamValue> params;

        // Finds a value whatever the case of its name, and answers null when it was not bound.
        // Tests that expect a parameter to be absent compare with that null; the others
        // dereference the answer directly.
        const TParamValue* param(const QString& nombre) const
        {
            for (const TParamValue& p : params)
                if (p.name.compare(nombre, Qt::CaseInsensitive) == 0)
                    return &p;
            return nullptr;
        }
    };

    TDataPacket GetRecords(const QString& providerName, const QString& commandText,
                           const QList<TParamValue>& params) override
    {
        // Stored before the responder runs, so a request that the responder turns into a failure
        // is recorded as well.
        pedidos.append({providerName, commandText, params});
        // Without a responder the packet has no fields and no rows, which the query object sees as
        // a result without records.
        return responder ? responder(pedidos.last()) : TDataPacket{};
    }

    // Any remote method call fails the test, since everything in this file is expected to go
    // through GetRecords.
    Variant Call(const QString&, QList<Variant>&) override
    {
        ADD_FAILURE() << "no remote method is expected in the local mode";
        return Variant(1);
    }

    QList<Pedido> pedidos;
    // Chooses the answer by request; it may also throw, which is how the tests play a failing
    // server.
    std::function<TDataPacket(const Pedido&)> responder;
};

// Each row needs one value per field, in the order of the fields.
TDataPacket paquete(const QList<TPacketField>& campos, const QList<QList<Variant>>& filas)
{
    TDataPacket p;
    p.fields = campos;
    p.rows = filas;
    return p;
}

// The smallest result for which Existe answers true: one integer column COD with the value 1.
TDataPacket unaFila()
{
    return paquete({{QStringLiteral("COD"), TFieldType::ftInteger, 0, false}}, {{Variant(1)}});
}

// A date is a count of days, so tests add a fraction for the time: + 0.5 is noon of that day.
TDateTime fecha(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

class ConsultasLocal : public ::testing::Test
{
protected:
    // The null connection together with a provider selects the local mode. The cast makes the
    // pointer's type exactly that of the interface.
    ConsultasLocal() : q(nullptr, static_cast<IAppServer*>(&srv))
    {
        // The company has to be set before Init, which rebuilds the context from it.
        q.SetCodEmpr(1);
        q.Init();
    }

    // The reference points into the list of requests; do not keep it across another query, because
    // the list may move its elements as it grows. At least one request must have been made.
    const ProveedorGrabador::Pedido& ultimo() const { return srv.pedidos.last(); }

    // Declared before the query object that holds a pointer to it, so it is built first and
    // destroyed last.
    ProveedorGrabador srv;
    TbxConsultasZBO q;
};

// ---- context ----------------------------------------------------------------------------

TEST_F(ConsultasLocal, ContextoTrasInitEnOrden)
{
    // A separate object, because the fixture's one already has a company. Without one the entry
    // still exists, with the value -1.
    TbxConsultasZBO nuevo;
    nuevo.Init();
    ASSERT_EQ(nuevo.Contexto().Count(), 1);
    EXPECT_EQ(nuevo.Contexto()[0].Name(), QStringLiteral("COD_EMPR"));
    EXPECT_EQ(nuevo.Contexto()[0].DataType(), TFieldType::ftInteger);
    EXPECT_EQ(nuevo.Contexto()[0].AsInteger(), -1);

    nuevo.SetDriver(QStringLiteral("ORA")).SetUserName(QStringLiteral("ana"));
    EXPECT_EQ(nuevo.Contexto().Count(), 2);  // UserName waits for the next reset
    // The rebuilt context has a fixed order: company, driver, user. The driver was already there
    // before this Init, the user only appears with it.
    nuevo.Init();
    ASSERT_EQ(nuevo.Contexto().Count(), 3);
    EXPECT_EQ(nuevo.Contexto()[1].Name(), QStringLiteral("DRIVER"));
    EXPECT_EQ(nuevo.Contexto()[1].AsString(), QStringLiteral("ORA"));
    EXPECT_EQ(nuevo.Contexto()[2].Name(), QStringLiteral("UserName"));
    EXPECT_EQ(nuevo.Contexto()[2].AsString(), QStringLiteral("ana"));
}

TEST_F(ConsultasLocal, AddParamDeLaEmpresaCambiaElCodigoQueSobreviveAlReinicio)
{
    // COD_EMPR is special among the parameters: whatever the case of its name, it also changes the
    // object's own company. Init therefore brings back 5 instead of the 1 of the fixture, while
    // OTRO is lost.
    q.AddParam(QStringLiteral("cod_empr"), Variant(5));
    EXPECT_EQ(q.CodEmpr(), 5);
    q.AddParam(QStringLiteral("OTRO"), Variant(QStringLiteral("x")));
    q.Init();
    EXPECT_EQ(q.Contexto().ParamByName(QStringLiteral("COD_EMPR")).AsInteger(), 5);
    EXPECT_EQ(q.Contexto().FindParam(QStringLiteral("OTRO")), nullptr);
}

TEST_F(ConsultasLocal, FragmentosYSelectPorDefecto)
{
    // A select list that nobody set reads as an asterisk, not as an empty text.
    EXPECT_EQ(q.Select(), QStringLiteral("*"));
    q.SetSelect(QStringLiteral("A")).SetCondicion(QStringLiteral(" and 1=1")).SetGroupBy(QStringLiteral("G"))
        .SetOrderBy(QStringLiteral("O"));
    EXPECT_EQ(q.Select(), QStringLiteral("A"));
    EXPECT_EQ(q.GroupBy(), QStringLiteral("G"));
    // Init clears the fragments as well as the context, so both have to be set after it.
    q.Init();
    EXPECT_EQ(q.Select(), QStringLiteral("*"));
    EXPECT_TRUE(q.Condicion().isEmpty());
    EXPECT_TRUE(q.OrderBy().isEmpty());
}

TEST_F(ConsultasLocal, SqlAddUneConRetornoDeCarro)
{
    q.sqlAdd(QStringLiteral("SELECT 1")).sqlAdd(QStringLiteral("FROM X"));
    // The carriage return stands only between the pieces, with none before the first or after the
    // last.
    EXPECT_EQ(q.getSQL(), QStringLiteral("SELECT 1\rFROM X"));
    q.sqlClear();
    EXPECT_TRUE(q.getSQL().isEmpty());
}

// ---- Consultar ---------------------------------------------------------------------------

TEST_F(ConsultasLocal, ConsultarCopiaElContextoYRepiteConValoresNuevos)
{
    srv.responder = [](const auto&) { return unaFila(); };
    // The quote and the semicolon must reach the provider unchanged, as a bound value and not as
    // part of the statement.
    q.AddParam(QStringLiteral("pX"), Variant(QStringLiteral("a'b;c")));
    // The statement writes :px and :cod_empr where the context has pX and COD_EMPR; names are
    // matched without regard to case.
    q.Consultar(QStringLiteral("SELECT * FROM T WHERE X = :px AND E = :cod_empr"));
    EXPECT_EQ(ultimo().proveedor, QStringLiteral("DtsPTemporal"));
    EXPECT_EQ(ultimo().param(QStringLiteral("px"))->value.toString(), QStringLiteral("a'b;c"));
    EXPECT_EQ(ultimo().param(QStringLiteral("COD_EMPR"))->value.toInt(), 1);
    EXPECT_TRUE(q.Existe());

    // Replaces the value of pX despite the different case instead of adding a second parameter.
    q.AddParam(QStringLiteral("PX"), Variant(QStringLiteral("otro")));
    // An empty text repeats the previous statement, but with the values that the context holds
    // now.
    q.Consultar(QString());
    ASSERT_EQ(srv.pedidos.size(), 2);
    EXPECT_EQ(ultimo().texto, srv.pedidos.first().texto);
    EXPECT_EQ(ultimo().param(QStringLiteral("px"))->value.toString(), QStringLiteral("otro"));
}

TEST_F(ConsultasLocal, ConsultarSinParametroEnElContexto)
{
    // The name is reported as the statement spells it. The check comes before the request, so
    // nothing is sent and no result is left open.
    EXPECT_EQ(zbtest::messageOf([&] { q.Consultar(QStringLiteral("SELECT * FROM T WHERE X = :pFalta")); }),
              QStringLiteral("Error: [TbxConsultasZBO.Consultar] Parámetro \"pFalta\" no definido"));
    EXPECT_TRUE(srv.pedidos.isEmpty());
    EXPECT_FALSE(q.Existe());
}

TEST_F(ConsultasLocal, ConsultarEnUnDatasetAjenoCopiaElResultado)
{
    srv.responder = [](const auto&) { return unaFila(); };
    TClientDataSet ajeno;
    ajeno.SetRemoteServer(&srv);  // without a connection the caller's dataset keeps its own server
    // The rows go into the caller's dataset and also become the object's own result, which is why
    // Existe and getValorCampo answer for them afterwards.
    q.Consultar(ajeno, QStringLiteral("SELECT 1 COD"));
    EXPECT_EQ(ultimo().proveedor, QStringLiteral("DtsPTemporal"));
    EXPECT_TRUE(ajeno.Active());
    EXPECT_TRUE(q.Existe());
    EXPECT_EQ(q.getValorCampo(QStringLiteral("cod")).toInt(), 1);
}

// ---- accumulated values -------------------------------------------------------------------

TEST_F(ConsultasLocal, AcumuladosEnlazaValoresTipadosYVaciaFragmentos)
{
    q.SetSelect(QStringLiteral("A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM")).SetGroupBy(QStringLiteral("GROUP BY A.COD_CONC"));
    // Both dates carry a time that must be cut off, and the list is split into one parameter per
    // item: 10 becomes pLISTA_1 and 20 becomes pLISTA_2.
    q.ConsultarAcumulados(fecha(2024, 1, 1) + 0.5, fecha(2024, 1, 31) + 0.9, QStringLiteral("10,20"), ocConcpetos,
                          {taAll}, 1001, QStringLiteral("7"));
    const auto& p = ultimo();
    EXPECT_TRUE(p.texto.startsWith(QStringLiteral(" SELECT A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM\r FROM NM_PRENO A")));
    EXPECT_EQ(p.param(QStringLiteral("COD_EMPR"))->value.toInt(), 1);
    // The employee code is bound as a floating point number although the argument is a whole one.
    EXPECT_EQ(p.param(QStringLiteral("pCOD_EMPL"))->dataType, TFieldType::ftFloat);
    EXPECT_EQ(p.param(QStringLiteral("pCOD_EMPL"))->value.toDouble(), 1001.0);
    EXPECT_EQ(p.param(QStringLiteral("pNRO_CONT"))->value.toString(), QStringLiteral("7"));
    EXPECT_EQ(p.param(QStringLiteral("pFEC_INIC"))->dataType, TFieldType::ftDate);
    EXPECT_EQ(p.param(QStringLiteral("pFEC_INIC"))->value.toDateTime(), fecha(2024, 1, 1));
    EXPECT_EQ(p.param(QStringLiteral("pFEC_FINA"))->value.toDateTime(), fecha(2024, 1, 31));
    EXPECT_EQ(p.param(QStringLiteral("pLISTA_2"))->value.toInt(), 20);
    // The query has used up its fragments, so the next one starts from the defaults.
    EXPECT_EQ(q.Select(), QStringLiteral("*"));
    EXPECT_TRUE(q.GroupBy().isEmpty());
}

TEST_F(ConsultasLocal, AcumuladosSinEmpleadoNiContratoNoEnlazaEsosParametros)
{
    // An asterisk means all concepts, -1 no employee and an empty text no contract. Each of them
    // removes its condition and its parameter together, since a parameter without a place in the
    // statement would be left over.
    q.ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 1, 31), QStringLiteral("*"), ocConcpetos, {taACUMU}, -1,
                          QString());
    EXPECT_EQ(ultimo().param(QStringLiteral("pCOD_EMPL")), nullptr);
    EXPECT_EQ(ultimo().param(QStringLiteral("pNRO_CONT")), nullptr);
    EXPECT_FALSE(ultimo().texto.contains(QStringLiteral("cod_conc IN")));
}

TEST_F(ConsultasLocal, AcumuladosCodigoConComillaViajaComoValor)
{
    // The text holds a quote, a parenthesis and a semicolon but no comma, so it counts as a single
    // item and must come back whole in pLISTA_1.
    const QString malo = QStringLiteral("1) OR (1=1'; DELETE FROM NM_ACUMU;--");
    q.ConsultarAcumuladosConceptos(-1, QString(), fecha(2024, 1, 1), fecha(2024, 1, 31), malo,
                                   QStringLiteral("*"), QString(), QString(), {taACUMU}, QString());
    EXPECT_FALSE(ultimo().texto.contains(QStringLiteral("DELETE")));
    EXPECT_EQ(ultimo().param(QStringLiteral("pLISTA_1"))->value.toString(), malo);
}

TEST_F(ConsultasLocal, AcumuladosCondicionCompletaDesdeElContexto)
{
    // A condition given by the caller may name parameters of its own; their values are taken from
    // the context when the statement is completed.
    q.AddParam(QStringLiteral("pTIPO"), Variant(QStringLiteral("I")));
    q.SetCondicion(QStringLiteral(" and C.tip_conc = :pTIPO"));
    q.ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 1, 31), QStringLiteral("*"), ocConcpetos, {taACUMU}, -1,
                          QString());
    EXPECT_EQ(ultimo().param(QStringLiteral("pTIPO"))->value.toString(), QStringLiteral("I"));

    // Init has removed pTIPO, and the new condition names a parameter that was never defined.
    q.Init().SetCondicion(QStringLiteral(" and C.tip_conc = :pFALTA")).SetSelect(QStringLiteral("X"));
    EXPECT_EQ(zbtest::messageOf([&] {
                  q.ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 1, 31), QStringLiteral("*"), ocConcpetos,
                                        {taACUMU}, -1, QString());
              }),
              QStringLiteral("Error [TbxConsultasZBO.CompletarParametros] no ha definido el parámetro pFALTA"));
    // The fragments are emptied even though the query failed; otherwise this condition would spoil
    // the next statement too.
    EXPECT_TRUE(q.Condicion().isEmpty());
    EXPECT_EQ(q.Select(), QStringLiteral("*"));
    EXPECT_FALSE(q.Existe());
}

TEST_F(ConsultasLocal, AcumuladosSoloAcumtFallaAlEnlazarSinEnviar)
{
    EXPECT_THROW(q.ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 1, 31), QStringLiteral("1"), ocConcpetos,
                                       {taACUMT}, -1, QString()),
                 EDatabaseError);
    // The failure comes while the values are being bound, before the provider is asked.
    EXPECT_TRUE(srv.pedidos.isEmpty());
}

TEST_F(ConsultasLocal, SueldosConConceptoEnElContextoLeeHocof)
{
    // A concept in the context sends the salary query to NM_HOCOF, where it is bound under another
    // name, pNUM_CONC.
    q.AddParam(QStringLiteral("COD_CONC"), Variant(12));
    // The time of the date is cut off: 15 March plus 0.3 is bound as 15 March.
    q.ConsultarSueldos(fecha(2024, 3, 15) + 0.3, tsHSUEL, 1001, QStringLiteral("7"));
    EXPECT_TRUE(ultimo().texto.contains(QStringLiteral("FROM NM_HOCOF")));
    EXPECT_EQ(ultimo().param(QStringLiteral("pNUM_CONC"))->value.toInt(), 12);
    EXPECT_EQ(ultimo().param(QStringLiteral("pFEC_FINA"))->dataType, TFieldType::ftDate);
    EXPECT_EQ(ultimo().param(QStringLiteral("pFEC_FINA"))->value.toDateTime(), fecha(2024, 3, 15));
    EXPECT_TRUE(ultimo().texto.endsWith(QStringLiteral(" Order by fec_nove desc")));
}

TEST_F(ConsultasLocal, FechasAcumuSinFechaFinalUsaLaFechaLocalYConservaLaHora)
{
    // An end date of 0 stands for today. Unlike the accumulated values, the start keeps its time
    // here: 0.25 is six in the morning, so it is bound as a date with time.
    q.ConsultarFechasAcumu(fecha(2020, 1, 1) + 0.25, 0, {taACUMU});
    EXPECT_EQ(ultimo().param(QStringLiteral("pFECHAINI"))->dataType, TFieldType::ftDateTime);
    EXPECT_EQ(ultimo().param(QStringLiteral("pFECHAINI"))->value.toDateTime(), fecha(2020, 1, 1) + 0.25);
    EXPECT_EQ(ultimo().param(QStringLiteral("pFECHAFIN"))->value.toDateTime(), Date());
}

TEST_F(ConsultasLocal, MaxFechaAcumuRespondeLaParteDeFecha)
{
    const QList<TPacketField> campo{{QStringLiteral("FEC_ACUM"), TFieldType::ftDateTime, 0, false}};
    // The answer is noon of 29 February, of which only the day may come back.
    srv.responder = [&](const auto&) { return paquete(campo, {{Variant::fromDate(fecha(2024, 2, 29) + 0.5)}}); };
    EXPECT_EQ(q.ConsultarMaxFechaAcumu(fecha(2024, 12, 31), {taAll}), fecha(2024, 2, 29));
    // With no date to report, the server still sends a row holding a null, and the method answers
    // 0.
    srv.responder = [&](const auto&) { return paquete(campo, {{Variant::Null()}}); };
    EXPECT_EQ(q.ConsultarMaxFechaAcumu(fecha(2024, 12, 31), {taAll}), 0.0);
    EXPECT_TRUE(q.Existe());  // the result stays open
}

// ---- messages -------------------------------------------------------------------------------

struct CasoError
{
    // Also becomes the name of the generated test, so it must be unique and made of letters,
    // digits or underscores.
    const char* nombre;
    bool conEmpresa;  // false: a fresh object whose context has no company yet
    // Makes the faulty call on an object that the test has just created, so no earlier case can
    // have left values in its context.
    std::function<void(TbxConsultasZBO&)> llamar;
    // UTF-16 text, so that the accented letters do not depend on the execution character set.
    const char16_t* esperado;
};

const TDateTime kIni = 45292;  // 2024-01-01
// Thirty days later, 2024-01-31.
const TDateTime kFin = 45322;

// The texts are compared letter by letter, with their differences: some begin with "Error:" and
// others with "Error", and the method in brackets is not always the one called. ConsultarEntidad
// reports as ConsultarSucursalEntidad and ConsultarTipoDocumento as ConsultarTipDocu.
const CasoError kErrores[] = {
    {"AcumuladosSinEmpresa", false,
     [](auto& q) { q.ConsultarAcumulados(kIni, kFin, QStringLiteral("1"), ocConcpetos, {taACUMU}, -1, QString()); },
     u"Error: [TbxConsultasZBO.ConsultarAcumulados] Código Empresa no definido"},
    {"AcumuladosSinTablas", true,
     [](auto& q) { q.ConsultarAcumulados(kIni, kFin, QStringLiteral("1"), ocConcpetos, {}, -1, QString()); },
     u"Error: [TbxConsultasZBO.ConsultarAcumulados]. No definió tablas para la consulta de acumulados"},
    {"AcumuladosSinLista", true,
     [](auto& q) { q.ConsultarAcumulados(kIni, kFin, QString(), ocConcpetos, {taACUMU}, -1, QString()); },
     u"Error: [TbxConsultasZBO.ConsultarAcumulados]. No definió conceptos/prototipos para la consulta de acumulados"},
    {"AcumuladosTodosConPrototipos", true,
     [](auto& q) { q.ConsultarAcumulados(kIni, kFin, QStringLiteral("*"), ocPrototipos, {taACUMU}, -1, QString()); },
     u"Error: [TbxConsultasZBO.ConsultarAcumulados]. No puede listar todos los conceptos de nómina cuando la "
     u"fuente es prototipos"},
    {"ConceptosSinEmpresa", false,
     [](auto& q) {
         // The -1 and the empty texts are acceptable here, as the same arguments go through in the
         // test of valid queries below; the company is the one thing missing.
         q.ConsultarAcumuladosConceptos(-1, QString(), kIni, kFin, QStringLiteral("1"), QStringLiteral("*"), QString(),
                                        QString(), {taACUMU}, QString());
     },
     u"Error: [TbxConsultasZBO.ConsultarAcumuladosConceptos] Código Empresa no definido"},
    {"ConceptosSinTablas", true,
     [](auto& q) {
         // The concept is given, so the empty set of tables is what gets reported.
         q.ConsultarAcumuladosConceptos(-1, QString(), kIni, kFin, QStringLiteral("1"), QStringLiteral("*"), QString(),
                                        QString(), {}, QString());
     },
     u"Error: [TbxConsultasZBO.ConsultarAcumuladosConceptos]. No definió tablas para la consulta de acumulados"},
    {"ConceptosSinLista", true,
     [](auto& q) {
         // An empty list is an error and not a request for everything; that is what the asterisk
         // is for.
         q.ConsultarAcumuladosConceptos(-1, QString(), kIni, kFin, QString(), QStringLiteral("*"), QString(), QString(),
                                        {taACUMU}, QString());
     },
     u"Error: [TbxConsultasZBO.ConsultarAcumuladosConceptos]. No definió conceptos para la consulta de acumulados"},
    {"PrototiposSinLista", true,
     [](auto& q) {
         // In this method the list holds prototypes, and the message has to say so.
         q.ConsultarAcumuladosPrototipos(-1, QString(), kIni, kFin, QString(), QStringLiteral("*"), QString(), QString(),
                                         {taACUMU}, QString());
     },
     u"Error: [TbxConsultasZBO.ConsultarAcumuladosPrototipos]. No definió prototipos para la consulta de acumulados"},
    {"PrototiposSinEmpresa", false,
     [](auto& q) {
         q.ConsultarAcumuladosPrototipos(-1, QString(), kIni, kFin, QStringLiteral("1"), QStringLiteral("*"),
                                         QString(), QString(), {taACUMU}, QString());
     },
     u"Error: [TbxConsultasZBO.ConsultarAcumuladosPrototipos] Código Empresa no definido"},
    {"FechasSinEmpresa", false, [](auto& q) { q.ConsultarFechasAcumu(kIni, kFin, {taACUMU}); },
     u"Error: [TbxConsultasZBO.ConsultarFechasAcumu] Código Empresa no definido"},
    {"FechasInicioTrasFin", true, [](auto& q) { q.ConsultarFechasAcumu(kFin + 0.1, kFin, {taACUMU}); },
     u"Error [TbxConsultasZBO.ConsultarFechasAcumu] Fecha inicial, no puede ser mayor que fecha final"},
    {"MaxFechaSinEmpresa", false, [](auto& q) { q.ConsultarMaxFechaAcumu(kFin, {taACUMU}); },
     u"Error: [TbxConsultasZBO.ConsultarMaxFechaAcumu] Código Empresa no definido"},
    {"SueldosSinEmpresa", false, [](auto& q) { q.ConsultarSueldos(kFin, tsHSUEL, -1, QString()); },
     u"Error: [TbxConsultasZBO.ConsultarSueldos] Código Empresa no definido"},
    {"ConceptoSinEmpresa", false, [](auto& q) { q.ConsultarConcepto(5); },
     u"Error: [TbxConsultasZBO.ConsultarConcepto] Código Empresa no definido"},
    {"ConceptoSinCodigo", true, [](auto& q) { q.ConsultarConcepto(-1); },
     u"Error: [TbxConsultasZBO.ConsultarConcepto] Código Concepto no definido"},
    {"ContratoSinEmpleado", true, [](auto& q) { q.ConsultarContrato(-1, QStringLiteral("1")); },
     u"Error: [TbxConsultasZBO.ConsultarContrato] Código Empleado no definido"},
    {"ContratoSinNumero", true, [](auto& q) { q.ConsultarContrato(5, QString()); },
     u"Error: [TbxConsultasZBO.ConsultarContrato] Número de Contrato no definido"},
    {"GrupoSinCodigo", true, [](auto& q) { q.ConsultarGrupoPrototipos(-1); },
     u"Error: [TbxConsultasZBO.ConsultarGrupoPrototipos] Código de grupo no definido"},
    {"CuentaSinCodigo", true, [](auto& q) { q.ConsultarCtaContable(QString()); },
     u"Error: [TbxConsultasZBO.ConsultarCtaContable] Código de Cuenta no definido"},
    {"LiquidacionSinEmpresa", false, [](auto& q) { q.ConsultarLiquidacion(kIni, kFin, -1, QString()); },
     u"Error: [TbxConsultasZBO.ConsultarLiquidacion] Código Empresa no definido"},
    {"CuentaEntidadSinEmpleado", true, [](auto& q) { q.ConsultarCuentaEntidad(-1, QStringLiteral("1"), QString()); },
     u"Error: [TbxConsultasZBO.ConsultarCuentaEntidad] Identificación empleado no definida"},
    {"CuentaEntidadSinContrato", true, [](auto& q) { q.ConsultarCuentaEntidad(5, QString(), QString()); },
     u"Error: [TbxConsultasZBO.ConsultarCuentaEntidad] Número contrato no definido"},
    {"BrixFlagSinCodigo", true, [](auto& q) { q.ConsultarBrixFlag(QString()); },
     u"Error: [TbxConsultasZBO.ConsultarBrixFlag] Código BrixFlag no definido"},
    {"EmpleadoSinCodigo", true, [](auto& q) { q.ConsultarEmpleado(-1); },
     u"Error: [TbxConsultasZBO.ConsultarEmpleado] Código Empleado no definido"},
    {"JuzgadoSinCodigo", true, [](auto& q) { q.ConsultarJuzgado(QString()); },
     u"Error: [TbxConsultasZBO.ConsultarJuzgado] Código Juzgado no definido"},
    {"CalendarioSinTipo", true, [](auto& q) { q.ConsultarCalendario(QString(), 1); },
     u"Error: [TbxConsultasZBO.ConsultarCalendario] Tipo de calendario no definido"},
    {"CalendarioSinCodigo", true, [](auto& q) { q.ConsultarCalendario(QStringLiteral("N"), -1); },
     u"Error: [TbxConsultasZBO.ConsultarCalendario] Código de calendario no definido"},
    {"VariableSinCodigo", true, [](auto& q) { q.ConsultarVariable(QString()); },
     u"Error: [TbxConsultasZBO.ConsultarVariable] Código de variable no definido"},
    {"PrototipoSinCodigo", true, [](auto& q) { q.ConsultarPrototipo(-1); },
     u"Error: [TbxConsultasZBO.ConsultarPrototipo] Código de Prototipo no definido"},
    {"SucursalSinTipo", true, [](auto& q) { q.ConsultarSucursalEntidad(QString(), 1, 0); },
     u"Error: [TbxConsultasZBO.ConsultarSucursalEntidad] Tipo de entidad no definido"},
    {"EntidadSinCodigo", true, [](auto& q) { q.ConsultarEntidad(QStringLiteral("EPS"), -1); },
     u"Error: [TbxConsultasZBO.ConsultarSucursalEntidad] Código de entidad no definido"},
    {"SucursalSinCodigo", true, [](auto& q) { q.ConsultarSucursalEntidad(QStringLiteral("EPS"), 1, -1); },
     u"Error: [TbxConsultasZBO.ConsultarSucursalEntidad] Código de sucursal no definido"},
    {"ListarSinPrototipo", true, [](auto& q) { q.ListarConceptos(-1, QString(), QString()); },
     u"Error: [TbxConsultasZBO.ListarConceptos] Código de Prototipo no definido"},
    {"TerceroSinCodigo", true, [](auto& q) { q.ConsultarTercero(-1); },
     u"Error: [TbxConsultasZBO.ConsultarTercero] Código Tercero no definido"},
    {"EmpresaSinEmpresa", false, [](auto& q) { q.ConsultarEmpresa(-1); },
     u"Error: [TbxConsultasZBO.ConsultarEmpresa] Código Empresa no definido"},
    {"ParcoSinEmpresa", false, [](auto& q) { q.ConsultarNmParco(-1); },
     u"Error: [TbxConsultasZBO.ConsultarNmParco] Código Empresa no definido"},
    {"TipoDocumentoSinDriver", true, [](auto& q) { q.ConsultarTipoDocumento(QStringLiteral("C"), QString()); },
     u"Error: [TbxConsultasZBO.ConsultarTipDocu] Driver no definido"},
    {"TipoDocumentoSinCodigo", true,
     [](auto& q) { q.ConsultarTipoDocumento(QString(), QStringLiteral("SQLITE")); },
     u"Error: [TbxConsultasZBO.ConsultarTipDocu] Código de Documento no definido"},
    {"EstadoCivilSinCodigo", true, [](auto& q) { q.ConcultarEstadoCivil(QString(), QString()); },
     u"Error: [TbxConsultasZBO.ConcultarEstadoCivil] Código de estado no definido"},
};

class ConsultasMensajes : public ::testing::TestWithParam<CasoError>
{
};

// Each case uses its own provider and object, since a context filled by an earlier call could
// supply the very value whose absence is tested.
TEST_P(ConsultasMensajes, MensajePropioYNadaEnviado)
{
    ProveedorGrabador srv;
    TbxConsultasZBO q(nullptr, static_cast<IAppServer*>(&srv));
    // Without this branch not even Init has run, so the context lacks the COD_EMPR entry
    // altogether.
    if (GetParam().conEmpresa)
        q.SetCodEmpr(1).Init();
    EXPECT_EQ(zbtest::messageOf([&] { GetParam().llamar(q); }), QString::fromUtf16(GetParam().esperado));
    // Together with the message this shows that the arguments are checked before the provider is
    // reached and that no result is opened.
    EXPECT_TRUE(srv.pedidos.isEmpty());
    EXPECT_FALSE(q.Existe());
}

// Names each test after its case, so that a failure can be read without counting positions in the
// table.
INSTANTIATE_TEST_SUITE_P(Consultas, ConsultasMensajes, ::testing::ValuesIn(kErrores),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Once a query has failed, the fragments must be gone or still there depending on which query it
// was. A caller may rely on either, for instance when it repeats the call.
TEST_F(ConsultasLocal, FragmentosVaciadosTrasFalloSegunLaConsulta)
{
    struct Caso
    {
        const char* nombre;
        std::function<void()> llamar;
        // Whether the call empties the fragments; false means that all of them stay.
        bool vacia;
    };
    const Caso casos[] = {
        {"Acumulados", [&] { q.ConsultarAcumulados(kIni, kFin, QString(), ocConcpetos, {taACUMU}, -1, QString()); }, true},
        {"Sueldos", [&] { q.ConsultarSueldos(kFin, tsHSUEL, -1, QStringLiteral("1")); }, true},
        {"Contrato", [&] { q.ConsultarContrato(-1, QString()); }, true},
        {"Prototipo", [&] { q.ConsultarPrototipo(-1); }, true},
        {"CuentaEntidad", [&] { q.ConsultarCuentaEntidad(-1, QString(), QString()); }, false},
    };
    // Makes sure that a call whose arguments pass the checks fails as well, at the provider.
    srv.responder = [](const auto&) -> TDataPacket { throw EServerError(QStringLiteral("caído")); };
    for (const Caso& c : casos) {
        // All of them are set again for each case, because the previous one may have emptied them.
        q.Init().SetSelect(QStringLiteral("S")).SetCondicion(QStringLiteral(" AND 1=1")).SetGroupBy(QStringLiteral("G"))
            .SetOrderBy(QStringLiteral("O"));
        // The common base class is enough, as the failure may come from the argument check or from
        // the provider.
        EXPECT_THROW(c.llamar(), Exception) << c.nombre;
        EXPECT_EQ(q.Condicion().isEmpty(), c.vacia) << c.nombre;
        EXPECT_EQ(q.OrderBy().isEmpty(), c.vacia) << c.nombre;
        // An emptied select list reads as an asterisk, so it is compared with that instead of
        // being tested for empty.
        EXPECT_EQ(q.Select() == QStringLiteral("*"), c.vacia) << c.nombre;
    }
}

// With valid arguments, whether the server answers or fails: the clause-aware queries that use
// the object's fragments empty them, the others leave them for the next query.
TEST_F(ConsultasLocal, FragmentosTrasConsultaValidaConExitoOFallo)
{
    struct Caso
    {
        const char* nombre;
        std::function<void()> llamar;
        bool vacia;
    };
    const Caso casos[] = {
        {"Acumulados", [&] { q.ConsultarAcumulados(kIni, kFin, QStringLiteral("10"), ocConcpetos, {taACUMU}, -1, QString()); },
         true},
        {"Sueldos", [&] { q.ConsultarSueldos(kFin, tsHSUEL, 1001, QStringLiteral("7")); }, true},
        {"Contrato", [&] { q.ConsultarContrato(1001, QStringLiteral("7")); }, true},
        {"Prototipo", [&] { q.ConsultarPrototipo(4); }, true},
        {"Liquidacion", [&] { q.ConsultarLiquidacion(kIni, kFin, -1, QString()); }, true},
        {"CuentaEntidad", [&] { q.ConsultarCuentaEntidad(1001, QStringLiteral("7"), QString()); }, false},
        {"AcumuladosConceptos",
         [&] {
             // This query and the one for prototypes leave the fragments alone, unlike
             // ConsultarAcumulados, although all three read accumulated values.
             q.ConsultarAcumuladosConceptos(-1, QString(), kIni, kFin, QStringLiteral("10"), QStringLiteral("*"),
                                            QString(), QString(), {taACUMU}, QString());
         },
         false},
        {"AcumuladosPrototipos",
         [&] {
             q.ConsultarAcumuladosPrototipos(-1, QString(), kIni, kFin, QStringLiteral("4"), QStringLiteral("*"),
                                             QString(), QString(), {taACUMU}, QString());
         },
         false},
        {"FechasAcumu", [&] { q.ConsultarFechasAcumu(kIni, kFin, {taACUMU}); }, false},
        {"MaxFechaAcumu", [&] { q.ConsultarMaxFechaAcumu(kFin, {taACUMU}); }, false},
        {"Concepto", [&] { q.ConsultarConcepto(10); }, false},
    };
    // The whole table runs twice, as the outcome for the fragments must be the same with an answer
    // and with a failure.
    for (const bool falla : {false, true}) {
        // Copies the flag, because the provider keeps the responder after this round of the loop
        // has ended.
        srv.responder = [falla](const auto&) -> TDataPacket {
            if (falla)
                throw EServerError(QStringLiteral("caído"));
            return unaFila();
        };
        for (const Caso& c : casos) {
            // Names the query and the round, since every check below is shared by all the cases.
            const std::string donde = std::string(c.nombre) + (falla ? " (falla)" : " (éxito)");
            // The condition names a value that the context holds, so the statement can complete.
            q.Init().AddParam(QStringLiteral("pX"), Variant(1));
            q.SetSelect(QStringLiteral("S")).SetCondicion(QStringLiteral(" AND 1 = :pX")).SetGroupBy(QStringLiteral("G"))
                .SetOrderBy(QStringLiteral("O"));
            // A failing server has to surface as EServerError itself, which also shows that the
            // arguments passed the checks.
            if (falla)
                EXPECT_THROW(c.llamar(), EServerError) << donde;
            else
                EXPECT_NO_THROW(c.llamar()) << donde;
            // The four fragments are handled together: a query that emptied only some of them
            // would fail one of these checks.
            EXPECT_EQ(q.Condicion().isEmpty(), c.vacia) << donde;
            EXPECT_EQ(q.GroupBy().isEmpty(), c.vacia) << donde;
            EXPECT_EQ(q.OrderBy().isEmpty(), c.vacia) << donde;
            EXPECT_EQ(q.Select() == QStringLiteral("*"), c.vacia) << donde;
        }
    }
}

// ---- catalogues -----------------------------------------------------------------------------

TEST_F(ConsultasLocal, CatalogoEscribeElArgumentoEnElContexto)
{
    // The code given as an argument is also left in the context, under the name of its column.
    q.ConsultarConcepto(5);
    EXPECT_EQ(q.Contexto().ParamByName(QStringLiteral("COD_CONC")).AsInteger(), 5);
    // -1 means no argument, so the 5 of the call before is used again. Only when the context has
    // no code either does the call fail, as in the case ConceptoSinCodigo.
    q.ConsultarConcepto(-1);
    EXPECT_EQ(ultimo().param(QStringLiteral("COD_CONC"))->value.toInt(), 5);
    EXPECT_EQ(ultimo().param(QStringLiteral("COD_EMPR"))->value.toInt(), 1);

    q.ConsultarEmpleado(1001);
    // Employee codes are kept as floating point numbers, while concept codes are integers.
    EXPECT_EQ(q.Contexto().ParamByName(QStringLiteral("COD_EMPL")).DataType(), TFieldType::ftFloat);
    q.ConsultarEntidad(QStringLiteral("EPS"), 3);
    // An entity is looked up as its branch 0, so that call leaves a branch code in the context as
    // well.
    EXPECT_EQ(q.Contexto().ParamByName(QStringLiteral("COD_SUCU")).AsInteger(), 0);
    EXPECT_EQ(ultimo().param(QStringLiteral("TIP_ENTI"))->value.toString(), QStringLiteral("EPS"));
}

TEST_F(ConsultasLocal, CatalogoCodigoConComillaYPuntoYComaViajaComoValor)
{
    const QString malo = QStringLiteral("1'; DROP TABLE NM_CTACO;--");
    // The account code is bound like any other value, so the statement keeps the same text
    // whatever the code contains.
    q.ConsultarCtaContable(malo);
    EXPECT_FALSE(ultimo().texto.contains(QStringLiteral("DROP")));
    EXPECT_EQ(ultimo().param(QStringLiteral("COD_CUEN"))->value.toString(), malo);
}

TEST_F(ConsultasLocal, EmpresaYParcoUsanElArgumentoSinEscribirlo)
{
    // The company given here counts for this request alone. Written into the context it would
    // redirect every later query to company 2.
    q.ConsultarNmParco(2);
    EXPECT_EQ(ultimo().param(QStringLiteral("COD_EMPR"))->value.toInt(), 2);
    EXPECT_EQ(q.CodEmpr(), 1);
    // -1 falls back on the object's own company, still 1 after the call above.
    q.ConsultarEmpresa(-1);
    EXPECT_EQ(ultimo().param(QStringLiteral("COD_EMPR"))->value.toInt(), 1);
}

TEST_F(ConsultasLocal, CondicionDelContratoTomaSusParametrosDelContexto)
{
    // The condition names a parameter that the contract query does not set itself, so its value
    // has to come from the context, while the contract number comes from the argument.
    q.AddParam(QStringLiteral("COD_CONC"), Variant(9));
    q.SetCondicion(QStringLiteral(" AND EXISTS (SELECT 1 FROM NM_CONCE WHERE COD_CONC = :COD_CONC)"));
    q.ConsultarContrato(1001, QStringLiteral("7"));
    EXPECT_EQ(ultimo().param(QStringLiteral("COD_CONC"))->value.toInt(), 9);
    EXPECT_EQ(ultimo().param(QStringLiteral("NRO_CONT"))->value.toString(), QStringLiteral("7"));
    EXPECT_TRUE(q.Condicion().isEmpty());
}

TEST_F(ConsultasLocal, CuentaEntidadSinTipoTraeTodosYConservaFragmentos)
{
    // A type left over from an earlier query, which would limit the result if it survived.
    q.AddParam(QStringLiteral("TIP_ENTI"), Variant(QStringLiteral("EPS")));
    q.SetOrderBy(QStringLiteral("ORDER BY CUE.TIP_ENTI"));
    q.ConsultarCuentaEntidad(1001, QStringLiteral("7"), QString());
    // The empty argument overwrites the old type instead of falling back on it, and the condition
    // on the type disappears from the statement, so that accounts of every type are returned.
    EXPECT_EQ(q.Contexto().ParamByName(QStringLiteral("TIP_ENTI")).AsString(), QString());
    EXPECT_FALSE(ultimo().texto.contains(QStringLiteral(":TIP_ENTI")));
    // The order is used as given and put on a line of its own at the end, yet it stays in the
    // object for the next query.
    EXPECT_TRUE(ultimo().texto.endsWith(QStringLiteral("\rORDER BY CUE.TIP_ENTI")));
    EXPECT_EQ(q.OrderBy(), QStringLiteral("ORDER BY CUE.TIP_ENTI"));
}

TEST_F(ConsultasLocal, TipoDocumentoOracleSinFilaPideLaFilaDeReserva)
{
    // No responder is set, so the first answer has no row for the code Q. That makes the object
    // ask a second time, for a single row built from the code itself.
    q.ConsultarTipoDocumento(QStringLiteral("Q"), QStringLiteral("ORA"));
    ASSERT_EQ(srv.pedidos.size(), 2);
    // On Oracle the fixed list of document types is written as one select from Dual per entry,
    // eleven in all.
    EXPECT_EQ(srv.pedidos[0].texto.count(QStringLiteral(" From Dual")), 11);
    EXPECT_TRUE(srv.pedidos[1].texto.endsWith(QStringLiteral(" Descripcion From Dual")));
    EXPECT_EQ(srv.pedidos[1].param(QStringLiteral("TIP_DOCU"))->value.toString(), QStringLiteral("Q"));
    // The driver given as an argument is kept both in the context and in the object.
    EXPECT_EQ(q.Contexto().ParamByName(QStringLiteral("DRIVER")).AsString(), QStringLiteral("ORA"));
    EXPECT_EQ(q.Driver(), QStringLiteral("ORA"));
}

TEST_F(ConsultasLocal, EstadoCivilEnMemoria)
{
    // The marital states are a fixed list that needs no server. Codes are trimmed and upper-cased,
    // so " v " finds V; the default counts only for a code outside the list, which is why "u"
    // ignores its "x"; without a default such a code has a null description.
    struct Caso
    {
        QString codigo, defecto, esperadoCodigo;
        Variant esperadaDescripcion;
    };
    const Caso casos[] = {
        {QStringLiteral(" v "), QString(), QStringLiteral("V"), Variant(QStringLiteral("Viudo(a)"))},
        {QStringLiteral("u"), QStringLiteral("x"), QStringLiteral("U"), Variant(QStringLiteral("Unión Libre"))},
        {QStringLiteral("X"), QString(), QStringLiteral("X"), Variant::Null()},
        {QStringLiteral("Z"), QStringLiteral("Zeta"), QStringLiteral("Z"), Variant(QStringLiteral("Zeta"))},
    };
    for (const Caso& c : casos) {
        q.Init().ConcultarEstadoCivil(c.codigo, c.defecto);
        ASSERT_TRUE(q.Existe());
        EXPECT_EQ(q.Resultado().RecordCount(), 1);
        EXPECT_EQ(q.getValorCampo(QStringLiteral("Codigo")).toString(), c.esperadoCodigo);
        EXPECT_EQ(q.getValorCampo(QStringLiteral("Descripcion")), c.esperadaDescripcion) << c.codigo.toStdString();
    }
    // None of the calls above may have reached the provider.
    EXPECT_TRUE(srv.pedidos.isEmpty());

    // A failing call leaves the previous result; the next server query replaces the structure.
    q.Init();
    q.ConcultarEstadoCivil(QStringLiteral("S"), QString());
    // Init leaves no code in the context to stand in for the empty argument, so the call has to
    // fail.
    EXPECT_THROW(q.Init().ConcultarEstadoCivil(QString(), QString()), Exception);
    srv.responder = [](const auto&) { return unaFila(); };
    // The result built in memory had its own columns; those of the server must replace them and
    // not be added to them.
    q.ConsultarConcepto(1);
    EXPECT_EQ(q.GetCampo(QStringLiteral("Codigo")), nullptr);
    EXPECT_NE(q.GetCampo(QStringLiteral("COD")), nullptr);
}

TEST_F(ConsultasLocal, EstadoCivilFallidoConservaElResultadoAnterior)
{
    q.ConcultarEstadoCivil(QStringLiteral("S"), QString());
    // Takes away whatever code the first call left in the context, so that the empty argument
    // cannot be completed from there.
    q.ClearParams();
    EXPECT_THROW(q.ConcultarEstadoCivil(QString(), QString()), Exception);
    // The previous row can still be read, so the arguments must be checked before the old result
    // is closed.
    EXPECT_EQ(q.getValorCampo(QStringLiteral("Descripcion")).toString(), QStringLiteral("Soltero(a)"));
}

// ---- reads ----------------------------------------------------------------------------------

class ConsultasLecturas : public ConsultasLocal
{
protected:
    // Opens a result with a single text column V and one row per value. The text of the statement
    // does not matter, since the responder ignores it.
    void abrir(const QList<Variant>& valores)
    {
        QList<QList<Variant>> filas;
        for (const Variant& v : valores)
            filas << QList<Variant>{v};
        // Copies the rows, because the provider keeps the responder after this function has
        // returned.
        srv.responder = [filas](const auto&) {
            return paquete({{QStringLiteral("V"), TFieldType::ftString, 20, false}}, filas);
        };
        q.Consultar(QStringLiteral("SELECT V FROM T"));
    }
};

TEST_F(ConsultasLecturas, ValoresDeColumna)
{
    abrir({Variant(QStringLiteral("a")), Variant(QStringLiteral("A")), Variant(QStringLiteral("  ")),
           Variant(QStringLiteral("b")), Variant::Null(), Variant(QStringLiteral(" c"))});
    // With duplicates dropped, "A" counts as a repeat of "a". Blank and null values are left out
    // in both modes, but the space before "c" is kept.
    EXPECT_EQ(q.getValoresColumna(QStringLiteral("v"), QChar(u','), true), QStringLiteral("a,b, c"));
    // Reading the column leaves the result at its end. The next call still returns every value, so
    // it must start again from the first row.
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.getValoresColumna(QStringLiteral("V"), QChar(u','), false), QStringLiteral("a,A,b, c"));
    // A null character as separator asks for one value per line, with a line break after the last
    // one too.
    EXPECT_EQ(q.getValoresColumna(QStringLiteral("V"), QChar(u'\0'), true), QStringLiteral("a\r\nb\r\n c\r\n"));
    EXPECT_EQ(q.getValoresColumna(QStringLiteral("NOHAY"), QChar(u','), true), QString());

    abrir({Variant(QStringLiteral("x,y")), Variant(QStringLiteral("di \"hola\"")), Variant(QStringLiteral("z"))});
    // A value containing the separator or a quote is put in quotes and its inner quotes are
    // doubled, so the list can be split again; z needs neither.
    EXPECT_EQ(q.getValoresColumna(QStringLiteral("V"), QChar(u','), false),
              QStringLiteral("\"x,y\",\"di \"\"hola\"\"\",z"));
}

TEST_F(ConsultasLecturas, ValorDeCampoConDefecto)
{
    abrir({Variant::Null()});
    // A null value and a column that does not exist both give the default. Without one the answer
    // is null.
    EXPECT_EQ(q.getValorCampo(QStringLiteral("V"), Variant(7)).toInt(), 7);
    EXPECT_EQ(q.getValorCampo(QStringLiteral("NOHAY"), Variant(8)).toInt(), 8);
    EXPECT_TRUE(q.getValorCampo(QStringLiteral("V")).IsNull());
    q.Close();
    // A closed result answers with null or an empty text and does not throw.
    EXPECT_EQ(q.GetCampo(QStringLiteral("V")), nullptr);
    EXPECT_TRUE(q.XMLData().isEmpty());
}

TEST_F(ConsultasLecturas, FiltroSoloSobreUnResultadoQueExiste)
{
    abrir({Variant(QStringLiteral("a")), Variant(QStringLiteral("b"))});
    // The rows are only hidden, but Existe follows what the filter lets through.
    q.SetFilter(QStringLiteral("V = 'zz'"));
    EXPECT_FALSE(q.Existe());
    q.SetFilter(QString());  // a filter that hides everything can still be switched off
    EXPECT_EQ(q.Resultado().RecordCount(), 2);
    q.SetFilter(QStringLiteral("V = 'b'"));
    EXPECT_EQ(q.Resultado().RecordCount(), 1);
    // From a filter that hides everything straight to the next one, as the worksheet's
    // allowance lookup does when the first concept has no value.
    q.SetFilter(QStringLiteral("V = 'zz'")).SetFilter(QStringLiteral("V = 'a'"));
    ASSERT_TRUE(q.Existe());
    EXPECT_EQ(q.getValorCampo(QStringLiteral("V")).toString(), QStringLiteral("a"));

    q.Init();
    // This time there are no rows at all, as opposed to hidden ones, so the filter is ignored and
    // leaves no trace on the dataset.
    abrir({});
    q.SetFilter(QStringLiteral("V = 'b'"));
    EXPECT_FALSE(q.Resultado().Filtered());
    EXPECT_TRUE(q.Resultado().Filter().isEmpty());
}

TEST_F(ConsultasLecturas, ExisteCopiaElResultadoYAsignaAUnDataset)
{
    abrir({Variant(QStringLiteral("a")), Variant(QStringLiteral("b"))});
    TClientDataSet copia;
    // A column of the copy's own, which must disappear when it takes over the structure of the
    // result.
    copia.FieldDefs().Add(QStringLiteral("OTRO"), TFieldType::ftInteger);
    EXPECT_TRUE(q.Existe(&copia));
    EXPECT_EQ(copia.RecordCount(), 2);
    EXPECT_EQ(copia.FindField(QStringLiteral("OTRO")), nullptr);

    TClientDataSet destino;
    q.AssignToDataSet(destino);
    EXPECT_EQ(destino.RecordCount(), 2);
    destino.First();
    EXPECT_EQ(destino.FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("a"));

    abrir({});
    // An empty result closes the copy and removes its fields, so the two rows copied before cannot
    // be mistaken for the new answer.
    EXPECT_FALSE(q.Existe(&copia));
    EXPECT_FALSE(copia.Active());
    EXPECT_EQ(copia.FieldCount(), 0);
}

TEST_F(ConsultasLecturas, AsignarAUnDatasetQueNoEsClienteTomaElRegistroActualYAgregaLasFilas)
{
    abrir({Variant(QStringLiteral("a")), Variant(QStringLiteral("b"))});
    q.First().Next();  // the result's current record is "b"

    // The three states in which the target may arrive: on a record, with an unfinished edit, or
    // without any record.
    enum class Estado { Navegando, Editando, Vacio };
    for (Estado estado : {Estado::Navegando, Estado::Editando, Estado::Vacio}) {
        // The base class on purpose: a client dataset would take the whole result over instead of
        // receiving it record by record.
        TDataSet destino;
        destino.FieldDefs().Add(QStringLiteral("V"), TFieldType::ftString, 20);
        destino.FieldDefs().Add(QStringLiteral("EXTRA"), TFieldType::ftInteger);
        destino.Open();
        if (estado != Estado::Vacio) {
            destino.Append();
            destino.FieldByName(QStringLiteral("V")).SetAsString(QStringLiteral("viejo"));
            // The result has no such column, so the 7 shows whether the existing record was filled
            // in or replaced.
            destino.FieldByName(QStringLiteral("EXTRA")).SetAsInteger(7);
            destino.Post();
        }
        if (estado == Estado::Editando) {
            destino.Edit();
            // An unposted change, which the values of the result must overwrite and not leave
            // behind as a record of its own.
            destino.FieldByName(QStringLiteral("V")).SetAsString(QStringLiteral("editado"));
        }
        q.AssignToDataSet(destino);

        QStringList filas;
        for (destino.First(); !destino.Eof(); destino.Next())
            filas << destino.FieldByName(QStringLiteral("V")).AsString() + u'/'
                         + destino.FieldByName(QStringLiteral("EXTRA")).AsString();
        // The current record first takes the values of the result's current one, so "viejo"
        // becomes "b" and keeps its 7, giving b/7. Then every row of the result is added, a/ and
        // b/, with EXTRA empty. An empty target has no record to fill in and only gets the added
        // rows.
        const QStringList esperadas = estado == Estado::Vacio
                                          ? QStringList{QStringLiteral("a/"), QStringLiteral("b/")}
                                          : QStringList{QStringLiteral("b/7"), QStringLiteral("a/"), QStringLiteral("b/")};
        EXPECT_EQ(filas, esperadas) << int(estado);
        // All changes have been posted, including those to a record that was being edited.
        EXPECT_EQ(destino.State(), dsBrowse);
        EXPECT_EQ(q.getValorCampo(QStringLiteral("V")).toString(), QStringLiteral("b")) << "the result stays put";
    }
}

TEST_F(ConsultasLecturas, LocateYNavegacion)
{
    abrir({Variant(QStringLiteral("a")), Variant(QStringLiteral("b"))});
    // The option is what lets "B" find "b".
    EXPECT_TRUE(q.Locate(QStringLiteral("V"), Variant(QStringLiteral("B")), {loCaseInsensitive}));
    EXPECT_EQ(q.getValorCampo(QStringLiteral("V")).toString(), QStringLiteral("b"));
    EXPECT_EQ(q.First().getValorCampo(QStringLiteral("V")).toString(), QStringLiteral("a"));
    // Moving past the last record is what sets Eof; standing on it is not enough.
    EXPECT_TRUE(q.Last().Next().Eof());
    q.Close();
    // A search in a closed result answers false and does not throw.
    EXPECT_FALSE(q.Locate(QStringLiteral("V"), Variant(QStringLiteral("a"))));
}

// ---- without a connection --------------------------------------------------------------------

TEST(ConsultasSinConexion, LlamadasRemotasSinDcom)
{
    TbxConsultasZBO q;
    EXPECT_FALSE(q.EstaDComAsignado());
    // Any value other than an array, so that the output being replaced by an empty one can be
    // seen.
    OleVariant salida = Variant(5);
    QString error;
    // This method reports its failure through the return value, 1, and the error text, so the
    // caller has to look at them; the EjecutarSQL calls below throw instead.
    EXPECT_EQ(q.ExecRemoteFunction(QStringLiteral("GetFile"), VarArrayOf({Variant(1)}), salida, error), 1);
    EXPECT_EQ(error, QStringLiteral("[TbxConsultasZBO.ExecRemoteFunction] DCOM no asignado"));
    EXPECT_TRUE(salida.IsArray());
    EXPECT_EQ(salida.Count(), 0);

    const QString sinServidor = QStringLiteral("Error [TbxConsultasZBO.EjecutarSQL]: RemoteServer no asignado");
    // All four forms must give the same message: with a text, with a text and values, with a
    // dataset, and with the statement stored in the object.
    EXPECT_EQ(zbtest::messageOf([&] { q.EjecutarSQL(QStringLiteral("DELETE FROM X")); }), sinServidor);
    EXPECT_EQ(zbtest::messageOf([&] { q.EjecutarSQL(QStringLiteral("DELETE FROM X"), VarArrayOf({Variant(1)})); }), sinServidor);
    TClientDataSet cds;
    EXPECT_EQ(zbtest::messageOf([&] { q.EjecutarSQL(cds); }), sinServidor);
    EXPECT_EQ(zbtest::messageOf([&] { q.EjecutarSQL(); }), sinServidor);

    // With no server to ask, the local clock is used, so the answer has to lie between two
    // readings of it.
    const TDateTime antes = Now();
    const TDateTime f = q.getFechaServidor();
    EXPECT_GE(f, antes);
    EXPECT_LE(f, Now());
}

TEST(ConsultasSinConexion, ConsultaSinProveedorFallaConElErrorDeLaPlataforma)
{
    TbxConsultasZBO q;
    // Creates the company entry in the context, though with the value -1, since no company was
    // set. The call then fails for want of a provider and leaves no result open.
    q.Init();
    EXPECT_THROW(q.ConsultarConcepto(1), EDatabaseError);
    EXPECT_FALSE(q.Existe());
}

}  // namespace

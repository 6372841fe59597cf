// The query object against a real application server in this process, on a small fixture of
// its own: SQLite always, PostgreSQL when ZB_PG_CONNINFO names a cluster.

#include "shared/uTbxConsultasZBO.h"

#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/DataFolder.h"

#include "ServerTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Parameter of the suite below: each TEST_P body runs once per value, so its expected rows must
// hold on both engines unless the test branches on GetParam().
enum class Motor { SQLite, PostgreSQL };

// Gives midnight of the day, since EncodeDate carries no time part. TDateTime counts in days, so a
// test can add a fraction for an hour: fecha(2024, 1, 31) + 0.5 is noon.
TDateTime fecha(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

// A data folder with the schema and no demo data.
class CarpetaServidor
{
public:
    // The scratch server must exist before the body runs, because dir() asks it for the folder
    // that Init and AddUser then fill.
    explicit CarpetaServidor(Motor motor) : m_servidor(motor == Motor::PostgreSQL)
    {
        DataFolder::Init(dir(), false);
        // SetUp logs in with this same user and password, so the two places must change together.
        DataFolder::AddUser(dir(), QStringLiteral("consultas"), QStringLiteral("clave-de-prueba"));
    }

    QString dir() const { return m_servidor.dir(); }

private:
    // Owns the server the folder belongs to, so the path from dir() is meant to be used only while
    // this object lives.
    zbtest::ScratchServer m_servidor;
};

// Each test gets its own folder, connection and query object, built in that order in SetUp and
// released in reverse. Tests may therefore change rows freely, as the UPDATE of NM_CONCE does,
// without affecting one another.
class ConsultasServidor : public ::testing::TestWithParam<Motor>
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, so the three pointers stay null. GoogleTest still
        // calls TearDown, where reset() on an empty unique_ptr does nothing.
        if (GetParam() == Motor::PostgreSQL && qEnvironmentVariableIsEmpty("ZB_PG_CONNINFO"))
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        carpeta = std::make_unique<CarpetaServidor>(GetParam());
        conexion = std::make_unique<TDCOMConnection>();
        conexion->SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        conexion->SetProtocol(QStringLiteral("local"));
        // With the local protocol the server is given as the path of the data folder, not as a
        // host name.
        conexion->SetServer(carpeta->dir());
        conexion->Login(QStringLiteral("consultas"), QStringLiteral("clave-de-prueba"));
        // The query object gets a plain pointer to the connection and does not share its
        // ownership, hence the order in TearDown.
        q = std::make_unique<TbxConsultasZBO>(nullptr, conexion.get());
        cargarFixture();
        // The company is chosen only after the fixture is loaded, as the inserts bring their own
        // company codes. Init() clears the query state but keeps the company, so tests can call
        // Init() again and still work on company 1.
        q->SetCodEmpr(1).Init();
    }

    void TearDown() override
    {
        // The object that uses the connection goes first, then the connection, then the folder and
        // server behind it. Another order would leave a live object pointing at something already
        // destroyed.
        q.reset();
        conexion.reset();
        carpeta.reset();
    }

    // Inserts through the object's own EjecutarSQL, every value bound.
    void insertar(const QString& tabla, const QStringList& columnas, const QList<QList<Variant>>& filas)
    {
        // Each column name doubles as its parameter name. For NM_PROTO the text becomes INSERT
        // INTO NM_PROTO (COD_EMPR, COD_PROT, COD_CONC) VALUES (:COD_EMPR, :COD_PROT, :COD_CONC).
        QStringList marcas;
        for (const QString& c : columnas)
            marcas << QStringLiteral(":") + c;
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(tabla, columnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
        // Values pair with the markers by position, so every row needs as many values as there are
        // columns, in the same order. Because an array is passed, :COD_EMPR takes the row's own
        // value and not the object's company, which lets the fixture hold rows of company 2.
        for (const QList<Variant>& f : filas)
            q->EjecutarSQL(sql, VarArrayOf(f));
    }

    void cargarFixture()
    {
        // Shared by the four accumulation tables. The order here must match the order in which the
        // lambda fila builds its values.
        const QStringList acum{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                               QStringLiteral("FEC_ACUM"), QStringLiteral("TIP_NOMI"), QStringLiteral("COD_CONC"),
                               QStringLiteral("SEC_CONC"), QStringLiteral("VAL_ACUM")};
        // Payroll type and concept sequence are fixed at "N" and 1, so the accumulation rows
        // differ only in company, employee, contract, date, concept and amount.
        auto fila = [](int empr, double empl, const char* cont, TDateTime f, int conc, double valor) {
            return QList<Variant>{Variant(empr), Variant(empl), Variant(QString::fromLatin1(cont)), Variant::fromDate(f),
                                  Variant(QStringLiteral("N")), Variant(conc), Variant(1), Variant(valor)};
        };
        // Concept 10 exists in companies 1 and 2 under different names, so a query that lost its
        // company condition would show the wrong name or an extra row.
        insertar(QStringLiteral("NM_CONCE"),
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_CONC"), QStringLiteral("NOM_CONC"), QStringLiteral("TIP_CONC")},
                 {{Variant(1), Variant(10), Variant(QStringLiteral("SUELDO")), Variant(QStringLiteral("I"))},
                  {Variant(1), Variant(20), Variant(QStringLiteral("AUXILIO")), Variant(QStringLiteral("I"))},
                  {Variant(1), Variant(30), Variant(QStringLiteral("SALUD")), Variant(QStringLiteral("E"))},
                  {Variant(2), Variant(10), Variant(QStringLiteral("OTRA EMPRESA")), Variant(QStringLiteral("I"))}});
        // Employee 1001 with contract 7 is repeated in company 2, so employee and contract alone
        // do not identify a row.
        insertar(QStringLiteral("NM_CONTR"), {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT")},
                 {{Variant(1), Variant(1001.0), Variant(QStringLiteral("7"))},
                  {Variant(1), Variant(1002.0), Variant(QStringLiteral("8"))},
                  {Variant(2), Variant(1001.0), Variant(QStringLiteral("7"))}});
        // The 9999 of company 2 shares employee, contract, date and concept with the 1000 of
        // company 1. Any sum that mixes companies is off by an amount that is easy to spot.
        insertar(QStringLiteral("NM_ACUMU"), acum,
                 {fila(1, 1001, "7", fecha(2024, 1, 31), 10, 1000), fila(1, 1001, "7", fecha(2024, 1, 31), 30, 80),
                  fila(1, 1002, "8", fecha(2024, 1, 31), 10, 500), fila(2, 1001, "7", fecha(2024, 1, 31), 10, 9999)});
        // The other three tables hold one row each, on dates of their own, so a result tells which
        // table it came from: 200 for February 2024, 900 for December 2023 and 12000 for December
        // 2022.
        insertar(QStringLiteral("NM_PRENO"), acum, {fila(1, 1001, "7", fecha(2024, 2, 15), 10, 200)});
        insertar(QStringLiteral("NM_HACUM"), acum, {fila(1, 1001, "7", fecha(2023, 12, 31), 10, 900)});
        insertar(QStringLiteral("NM_ACUMT"), acum, {fila(1, 1001, "7", fecha(2022, 12, 31), 10, 12000)});
        insertar(QStringLiteral("NM_TPROT"), {QStringLiteral("COD_EMPR"), QStringLiteral("COD_PROT"), QStringLiteral("NOM_PROT")},
                 {{Variant(1), Variant(4), Variant(QStringLiteral("PROTOTIPO CUATRO"))}});
        // Prototype 4 groups concepts 10 and 20, but no accumulation row uses 20, so only concept
        // 10 can add amounts to prototype queries.
        insertar(QStringLiteral("NM_PROTO"), {QStringLiteral("COD_EMPR"), QStringLiteral("COD_PROT"), QStringLiteral("COD_CONC")},
                 {{Variant(1), Variant(4), Variant(10)}, {Variant(1), Variant(4), Variant(20)}});
        const QStringList hsuel{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                                QStringLiteral("FEC_NOVE"), QStringLiteral("RMT_HSUE"), QStringLiteral("SUE_BASI")};
        // One salary per year. A query dated mid-2024 must leave out the 2025 row and still choose
        // between the two earlier ones.
        insertar(QStringLiteral("NM_HSUEL"), hsuel,
                 {{Variant(1), Variant(1001.0), Variant(QStringLiteral("7")), Variant::fromDate(fecha(2023, 1, 1)), Variant(1),
                   Variant(1000000.0)},
                  {Variant(1), Variant(1001.0), Variant(QStringLiteral("7")), Variant::fromDate(fecha(2024, 1, 1)), Variant(1),
                   Variant(1200000.0)},
                  {Variant(1), Variant(1001.0), Variant(QStringLiteral("7")), Variant::fromDate(fecha(2025, 1, 1)), Variant(1),
                   Variant(1500000.0)}});
        const QStringList hocof{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                                QStringLiteral("NUM_CONC"), QStringLiteral("FEC_NOVE"), QStringLiteral("FEC_FINA"),
                                QStringLiteral("EST_NOVE"), QStringLiteral("VAL_CONC")};
        // The first row has no end date and is still open, while the second closed on 31 December
        // 2022. The Sueldos test relies on only the open one, with value 50, being returned for
        // June 2024.
        insertar(QStringLiteral("NM_HOCOF"), hocof,
                 {{Variant(1), Variant(1001.0), Variant(QStringLiteral("7")), Variant(12), Variant::fromDate(fecha(2023, 6, 1)),
                   Variant::Null(), Variant(QStringLiteral("A")), Variant(50.0)},
                  {Variant(1), Variant(1001.0), Variant(QStringLiteral("7")), Variant(12), Variant::fromDate(fecha(2022, 1, 1)),
                   Variant::fromDate(fecha(2022, 12, 31)), Variant(QStringLiteral("I")), Variant(40.0)}});
        insertar(QStringLiteral("GN_PAISE"), {QStringLiteral("COD_PAIS"), QStringLiteral("NOM_PAIS")},
                 {{Variant(7), Variant(QStringLiteral("COLOMBIA"))}});
        // A zero code marks the higher level: municipality 0 is the department row itself, and
        // locality 0 the municipality row. The name of the department is thus stored in NOM_MPIO
        // as well.
        insertar(QStringLiteral("GN_DIVIP"),
                 {QStringLiteral("COD_PAIS"), QStringLiteral("COD_DPTO"), QStringLiteral("COD_MPIO"), QStringLiteral("COD_LOCA"),
                  QStringLiteral("NOM_MPIO")},
                 {{Variant(7), Variant(5), Variant(0), Variant(0), Variant(QStringLiteral("ANTIOQUIA"))},
                  {Variant(7), Variant(5), Variant(2), Variant(0), Variant(QStringLiteral("MEDELLÍN"))},
                  {Variant(7), Variant(5), Variant(2), Variant(3), Variant(QStringLiteral("BARRIO"))}});
        // The same variable is stored for companies 1, 0 and 2 with three different values, so the
        // number of rows returned shows whether the company condition was applied.
        insertar(QStringLiteral("GN_BRIXF"), {QStringLiteral("EMP_VARI"), QStringLiteral("COD_VARI"), QStringLiteral("VAL_VARI")},
                 {{Variant(1), Variant(QStringLiteral("FLAG")), Variant(QStringLiteral("S"))},
                  {Variant(0), Variant(QStringLiteral("FLAG")), Variant(QStringLiteral("N"))},
                  {Variant(2), Variant(QStringLiteral("FLAG")), Variant(QStringLiteral("X"))}});
        insertar(QStringLiteral("NM_GPROT"), {QStringLiteral("COD_EMPR"), QStringLiteral("COD_GPRO"), QStringLiteral("NOM_GPRO")},
                 {{Variant(1), Variant(3), Variant(QStringLiteral("Ley 100 de 1993"))}});
        insertar(QStringLiteral("NM_PARCO"), {QStringLiteral("COD_EMPR"), QStringLiteral("COD_ALIM"), QStringLiteral("COD_TRAN")},
                 {{Variant(1), Variant(20), Variant(30)}});
    }

    // The rows of the result as "key=value" pairs of two columns.
    std::multimap<int, double> filas(const QString& clave, const QString& valor)
    {
        // A multimap is used because the same concept can come from several tables. Entries with
        // equal keys keep their insertion order and == compares them in sequence, so the expected
        // lists also fix the order of rows that share a key.
        std::multimap<int, double> out;
        // Walks the cursor from the first row to the end, which leaves q at Eof. Going back to
        // First() lets it be called again on the same result.
        for (q->First(); !q->Eof(); q->Next())
            out.emplace(q->GetCampo(clave)->AsInteger(), q->GetCampo(valor)->AsFloat());
        return out;
    }

    std::unique_ptr<CarpetaServidor> carpeta;
    std::unique_ptr<TDCOMConnection> conexion;
    std::unique_ptr<TbxConsultasZBO> q;
};

TEST_P(ConsultasServidor, AcumuladosPorTablaYConcepto)
{
    // The select list and the grouping are applied within each table's part, so concept 10 yields
    // three rows, 200, 1000 and 900, and not a single 2100.
    q->SetSelect(QStringLiteral("A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM")).SetGroupBy(QStringLiteral("GROUP BY A.COD_CONC"));
    q->ConsultarAcumulados(fecha(2023, 1, 1), fecha(2024, 12, 31), QStringLiteral("10,30"), ocConcpetos, {taAll}, 1001,
                           QStringLiteral("7"));
    // One group per table: NM_PRENO, NM_ACUMU, NM_HACUM; NM_ACUMT and company 2 stay out.
    EXPECT_EQ(filas(QStringLiteral("COD_CONC"), QStringLiteral("VAL_ACUM")),
              (std::multimap<int, double>{{10, 200}, {10, 1000}, {30, 80}, {10, 900}}));
    // The select list and grouping serve one query only and are back to their defaults afterwards.
    // A caller must set them again before the next call.
    EXPECT_EQ(q->Select(), QStringLiteral("*"));
    EXPECT_TRUE(q->GroupBy().isEmpty());
}

TEST_P(ConsultasServidor, AcumuladosCortanLaHoraDeLasFechas)
{
    q->SetSelect(QStringLiteral("A.COD_EMPL, A.COD_CONC, A.VAL_ACUM"));
    // Taken literally the range is inverted, from noon to six in the morning of the same day, and
    // would match nothing. Cutting both ends to the day makes it 31 January alone. Employee -1
    // with an empty contract means everyone, so the 500 of employee 1002 appears too.
    q->ConsultarAcumulados(fecha(2024, 1, 31) + 0.5, fecha(2024, 1, 31) + 0.25, QStringLiteral("*"), ocConcpetos,
                           {taACUMU, taPRENO}, -1, QString());
    EXPECT_EQ(filas(QStringLiteral("COD_CONC"), QStringLiteral("VAL_ACUM")),
              (std::multimap<int, double>{{10, 1000}, {30, 80}, {10, 500}}));
}

TEST_P(ConsultasServidor, AcumuladosTodosConCondicionDelLlamador)
{
    // The caller's condition may name parameters of its own. They are added to the object
    // beforehand and bound along with those the query uses itself. Of the 1000 and the 80 of
    // employee 1001, only the 80 belongs to a concept of type E.
    q->AddParam(QStringLiteral("pTIPO"), Variant(QStringLiteral("E")));
    q->SetSelect(QStringLiteral("A.COD_CONC, A.VAL_ACUM")).SetCondicion(QStringLiteral(" and C.tip_conc = :pTIPO"));
    q->ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 1, 31), QStringLiteral("*"), ocConcpetos, {taACUMU}, 1001,
                           QStringLiteral("7"));
    EXPECT_EQ(filas(QStringLiteral("COD_CONC"), QStringLiteral("VAL_ACUM")), (std::multimap<int, double>{{30, 80}}));
}

TEST_P(ConsultasServidor, AcumuladosPorPrototipo)
{
    q->SetSelect(QStringLiteral("A.COD_CONC, A.VAL_ACUM"));
    // With ocPrototipos the list holds prototype codes, not concept codes: 4 stands for concepts
    // 10 and 20. The 80 of concept 30 is left out.
    q->ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 1, 31), QStringLiteral("4"), ocPrototipos, {taACUMU}, -1,
                           QString());
    EXPECT_EQ(filas(QStringLiteral("COD_CONC"), QStringLiteral("VAL_ACUM")),
              (std::multimap<int, double>{{10, 1000}, {10, 500}}));

    q->ConsultarAcumuladosPrototipos(1001, QStringLiteral("7"), fecha(2023, 1, 1), fecha(2024, 12, 31), QStringLiteral("4"),
                                     QStringLiteral("SUM(A.VAL_ACUM) TOTAL"), QString(), QString(), {taAll}, QString());
    // Without grouping each table returns its own SUM row, so the total has to be added up here:
    // 200 + 1000 + 900 = 2100.
    double total = 0;
    for (q->First(); !q->Eof(); q->Next())
        total += q->GetCampo(QStringLiteral("TOTAL"))->AsFloat();
    EXPECT_EQ(total, 2100.0);

    // The blank after the comma in the list is accepted. Across all employees concept 10 gives
    // 1000 + 500 = 1500.
    q->ConsultarAcumuladosConceptos(-1, QString(), fecha(2024, 1, 1), fecha(2024, 1, 31), QStringLiteral("10, 30"),
                                    QStringLiteral("A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM"),
                                    QStringLiteral("GROUP BY A.COD_CONC"), QStringLiteral("ORDER BY 1"), {taACUMU},
                                    QString());
    EXPECT_EQ(filas(QStringLiteral("COD_CONC"), QStringLiteral("VAL_ACUM")),
              (std::multimap<int, double>{{10, 1500}, {30, 80}}));
}

// The shapes the worksheet loaders send: grouped parts joined by UNION ALL, with the caller's
// condition holding a quoted literal.
TEST_P(ConsultasServidor, FormasDeLosCargadoresDelModulo)
{
    q->Init()
        .SetCondicion(QStringLiteral(" and C.tip_conc='I'"))
        .SetSelect(QStringLiteral(" C.cod_conc Id, C.nom_conc descripcion, 0.0 Porcentaje, sum(A.val_acum) Valor"))
        .SetGroupBy(QStringLiteral(" Group by C.cod_conc, C.nom_conc"))
        .ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 2, 29), QStringLiteral("*"), ocConcpetos, {taACUMU, taPRENO},
                             1001, QStringLiteral("7"));
    // The NM_PRENO amount comes before the NM_ACUMU one although the call names taACUMU first.
    EXPECT_EQ(filas(QStringLiteral("Id"), QStringLiteral("Valor")), (std::multimap<int, double>{{10, 200}, {10, 1000}}));

    q->Init()
        .SetCondicion(QStringLiteral(" and C.tip_conc='E'"))
        .SetSelect(QStringLiteral(" C.cod_conc Id, A.sec_conc, C.nom_conc descripcion, 0.0 ValorLibranza, sum(A.val_acum) "
                                  "ValorCuota, cast(null as date) FechaInicio, cast(null as date) FechaFin"))
        .SetGroupBy(QStringLiteral(" Group by C.cod_conc, A.sec_conc, C.nom_conc"))
        .ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 2, 29), QStringLiteral("*"), ocConcpetos, {taACUMU, taPRENO},
                             1001, QStringLiteral("7"));
    EXPECT_EQ(filas(QStringLiteral("Id"), QStringLiteral("ValorCuota")), (std::multimap<int, double>{{30, 80}}));
    TClientDataSet egresos;
    q->AssignToDataSet(egresos);
    // NM_PRENO has no row of type E, so its grouped part adds nothing and the copy has a single
    // row. The typed null column must still arrive as a null field.
    EXPECT_EQ(egresos.RecordCount(), 1);
    EXPECT_TRUE(egresos.FieldByName(QStringLiteral("FechaInicio")).IsNull());

    q->Init().ConsultarNmParco(-1);
    // Builds "20,30" from the parameter row, the way a caller would pass configured concepts on.
    // Concept 20 has no amounts, so only the 80 of concept 30 comes back.
    const QString lista = QString::number(q->getValorCampo(QStringLiteral("COD_ALIM")).toInt()) + QStringLiteral(",")
        + QString::number(q->getValorCampo(QStringLiteral("COD_TRAN")).toInt());
    q->Init()
        .SetSelect(QStringLiteral("A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM"))
        .SetGroupBy(QStringLiteral("GROUP BY A.COD_CONC"))
        .ConsultarAcumulados(fecha(2024, 1, 1), fecha(2024, 1, 31), lista, ocConcpetos, {taAll}, 1001, QStringLiteral("7"));
    EXPECT_EQ(filas(QStringLiteral("COD_CONC"), QStringLiteral("VAL_ACUM")), (std::multimap<int, double>{{30, 80}}));
}

TEST_P(ConsultasServidor, CodigoConComillaLlegaComoValor)
{
    // Contains no comma, so the list "30," + malo splits into exactly two values, the valid 30 and
    // this whole text.
    const QString malo = QStringLiteral("10) OR (1=1'; DELETE FROM NM_ACUMU;--");
    // A text compared with a whole-number column matches nothing (SQLite) or is refused as a
    // value of the wrong type (PostgreSQL); either way it never becomes part of the statement.
    const QString error = zbtest::messageOf([&] {
        q->ConsultarAcumuladosConceptos(-1, QString(), fecha(2020, 1, 1), fecha(2030, 1, 1), QStringLiteral("30,") + malo,
                                        QStringLiteral("A.COD_CONC"), QString(), QString(), {taACUMU}, QString());
    });
    // On SQLite the valid value 30 still finds its one row, the 80 of employee 1001.
    if (GetParam() == Motor::SQLite)
        EXPECT_EQ(q->Resultado().RecordCount(), 1) << error.toStdString();
    else
        EXPECT_TRUE(error.contains(QStringLiteral("invalid input syntax"))) << error.toStdString();
    q->Init().Consultar(QStringLiteral("SELECT COUNT(*) N FROM NM_ACUMU"));
    // This statement has no company condition, so it counts all four rows the fixture put in
    // NM_ACUMU, including the one of company 2.
    EXPECT_EQ(q->getValorCampo(QStringLiteral("N")).toInt(), 4);
    // The whole text is compared with the contract number, and no contract has that number. The
    // call after it, with plain 7, shows that the lookup itself does find the contract.
    q->ConsultarContrato(1001, QStringLiteral("7' OR '1'='1"));
    EXPECT_FALSE(q->Existe());
    q->ConsultarContrato(1001, QStringLiteral("7"));
    EXPECT_TRUE(q->Existe());
}

TEST_P(ConsultasServidor, FechasDeAcumulacion)
{
    // taAll does not take in NM_ACUMT, so it is named as well to get the 2022 date. Dates come
    // newest first and without repeats: the three January rows of company 1 give one entry.
    q->ConsultarFechasAcumu(fecha(2020, 1, 1), fecha(2024, 12, 31), {taAll, taACUMT});
    QList<TDateTime> fechas;
    for (q->First(); !q->Eof(); q->Next())
        fechas << DateOf(q->GetCampo(QStringLiteral("FEC_ACUM"))->AsDateTime());
    EXPECT_EQ(fechas, (QList<TDateTime>{fecha(2024, 2, 15), fecha(2024, 1, 31), fecha(2023, 12, 31), fecha(2022, 12, 31)}));

    q->ConsultarFechasAcumu(fecha(2024, 1, 1), 0, {taACUMU});  // up to the server's date
    EXPECT_EQ(q->Resultado().RecordCount(), 1);

    // The NM_PRENO date, 15 February, is later than the limit, so the newest date left is 31
    // January. When no row qualifies the result is 0, not an error, as the last check shows.
    EXPECT_EQ(q->ConsultarMaxFechaAcumu(fecha(2024, 2, 1), {taAll}), fecha(2024, 1, 31));
    EXPECT_EQ(q->ConsultarMaxFechaAcumu(fecha(2024, 2, 1), {taACUMT}), fecha(2022, 12, 31));
    EXPECT_EQ(q->ConsultarMaxFechaAcumu(fecha(2000, 1, 1), {taAll}), 0.0);
}

TEST_P(ConsultasServidor, Sueldos)
{
    // The 2023 and 2024 salaries had started by 30 June 2024 and the 2025 one had not, so two rows
    // return with the newest first.
    q->ConsultarSueldos(fecha(2024, 6, 30), tsHSUEL, 1001, QStringLiteral("7"));
    ASSERT_TRUE(q->Existe());
    EXPECT_EQ(q->getValorCampo(QStringLiteral("SUE_BASI")).toDouble(), 1200000.0);  // the one in force first
    EXPECT_EQ(q->Resultado().RecordCount(), 2);

    q->SetSelect(QStringLiteral("MAX(SUE_BASI) MAXIMO"));
    q->ConsultarSueldos(fecha(2030, 1, 1), tsHSUEL, -1, QString());
    EXPECT_EQ(q->getValorCampo(QStringLiteral("MAXIMO")).toDouble(), 1500000.0);

    // A COD_CONC parameter in the object changes what the same call returns: instead of two
    // salaries, one row that carries VAL_CONC for concept 12.
    q->AddParam(QStringLiteral("COD_CONC"), Variant(12));
    q->ConsultarSueldos(fecha(2024, 6, 30), tsHSUEL, 1001, QStringLiteral("7"));
    EXPECT_EQ(q->Resultado().RecordCount(), 1);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("VAL_CONC")).toDouble(), 50.0);
}

TEST_P(ConsultasServidor, Catalogos)
{
    // With only a country given, the result has no municipality column at all, and GetCampo
    // answers a missing column with nullptr instead of raising an error.
    q->ConsultarDiviPol(7, 0, 0, 0);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("NOM_PAIS")).toString(), QStringLiteral("COLOMBIA"));
    EXPECT_EQ(q->GetCampo(QStringLiteral("nom_mpio")), nullptr);
    q->ConsultarDiviPol(7, 5, 2, 0);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("nom_mpio")).toString(), QStringLiteral("MEDELLÍN"));
    // The department name comes from the row of the same department whose municipality code is 0.
    EXPECT_EQ(q->getValorCampo(QStringLiteral("NOM_DPTO")).toString(), QStringLiteral("ANTIOQUIA"));
    q->ConsultarDiviPol(7, 5, 0, 0);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("nom_mpio")).toString(), QStringLiteral("ANTIOQUIA"));
    // The fixture stores a row with locality 3, and the call is still expected to find nothing.
    q->ConsultarDiviPol(7, 5, 2, 3);
    EXPECT_FALSE(q->Existe());

    q->Init().ConsultarGrupoPrototipos(3);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("NOM_GPRO")).toString(), QStringLiteral("Ley 100 de 1993"));
    q->ConsultarNmParco(-1);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("COD_TRAN")).toInt(), 30);

    q->ConsultarBrixFlag(QStringLiteral("FLAG"));
    // Two of the three stored rows come back. Only their number is checked, so the test does not
    // depend on their order.
    EXPECT_EQ(q->getValoresColumna(QStringLiteral("VAL_VARI"), QChar(u','), true).split(QChar(u',')).size(), 2);

    // The order clause is written by the caller but has to use CNC, the alias that the object's
    // own statement gives to the concepts.
    q->ListarConceptos(4, QString(), QStringLiteral("ORDER BY CNC.COD_CONC"));
    EXPECT_EQ(q->getValoresColumna(QStringLiteral("NOM_CONC"), QChar(u';'), false), QStringLiteral("SUELDO;AUXILIO"));

    q->ConsultarPrototipo(4);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("NOM_PROT")).toString(), QStringLiteral("PROTOTIPO CUATRO"));
}

TEST_P(ConsultasServidor, SinEmpresaElegidaNoEncuentraNada)
{
    // A second object on the same connection keeps its own company. With none chosen it finds
    // nothing, although concept 10 exists in two companies.
    TbxConsultasZBO nuevo(nullptr, conexion.get());
    nuevo.Init().ConsultarConcepto(10);
    EXPECT_FALSE(nuevo.Existe());
    nuevo.SetCodEmpr(2).ConsultarConcepto(10);
    EXPECT_EQ(nuevo.getValorCampo(QStringLiteral("NOM_CONC")).toString(), QStringLiteral("OTRA EMPRESA"));
}

TEST_P(ConsultasServidor, TipoDocumento)
{
    q->ConsultarTipoDocumento(QStringLiteral("P"), QStringLiteral("OTRO"));
    EXPECT_EQ(q->Resultado().RecordCount(), 1);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("Descripcion")).toString(), QStringLiteral("Pasaporte"));
    q->ConsultarTipoDocumento(QStringLiteral("C"), QString());
    EXPECT_EQ(q->getValorCampo(QStringLiteral("Descripcion")).toString(), QStringLiteral("Cédula Ciudadania"));
    // An unknown code still returns one row, with the code itself and a null description, so a
    // caller can't use the row count to tell whether the code is known.
    q->ConsultarTipoDocumento(QStringLiteral("Q"), QString());
    EXPECT_EQ(q->Resultado().RecordCount(), 1);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("Codigo")).toString(), QStringLiteral("Q"));
    EXPECT_TRUE(q->getValorCampo(QStringLiteral("Descripcion")).IsNull());
}

TEST_P(ConsultasServidor, ConsultarConElContextoYFiltro)
{
    q->AddParam(QStringLiteral("pEMPL"), Variant(1001.0));
    // Free SQL gets no company condition added, so the contracts of employee 1001 in both
    // companies are returned.
    q->Consultar(QStringLiteral("SELECT NRO_CONT, COD_EMPR FROM NM_CONTR WHERE COD_EMPL = :pEMPL ORDER BY COD_EMPR"));
    EXPECT_EQ(q->Resultado().RecordCount(), 2);
    q->SetFilter(QStringLiteral("COD_EMPR = 2"));
    // RecordCount follows the filter, so it must be cleared before the copy below for both rows to
    // be counted there.
    EXPECT_EQ(q->Resultado().RecordCount(), 1);
    TClientDataSet copia;
    q->SetFilter(QString());
    q->AssignToDataSet(copia);
    EXPECT_EQ(copia.RecordCount(), 2);
    EXPECT_FALSE(q->XMLData().isEmpty());

    // The caller's dataset goes through the same connection and the result lands in the object.
    TClientDataSet ajeno;
    // :COD_EMPR is not set by the caller and is filled from the object's company, which leaves out
    // the concept of company 2: three rows out of four.
    q->Consultar(ajeno, QStringLiteral("SELECT NOM_CONC FROM NM_CONCE WHERE COD_EMPR = :COD_EMPR ORDER BY COD_CONC"));
    EXPECT_EQ(ajeno.RecordCount(), 3);
    EXPECT_EQ(q->getValoresColumna(QStringLiteral("NOM_CONC"), QChar(u','), false),
              QStringLiteral("SUELDO,AUXILIO,SALUD"));
}

TEST_P(ConsultasServidor, EjecutarSqlCompletaDesdeElContextoYDevuelveElMensaje)
{
    q->AddParam(QStringLiteral("pNOM"), Variant(QStringLiteral("SUELDO BÁSICO")));
    // Two sources complete the statement: :pNOM comes from the added parameters and :COD_EMPR from
    // the chosen company.
    q->EjecutarSQL(QStringLiteral("UPDATE NM_CONCE SET NOM_CONC = :pNOM WHERE COD_EMPR = :COD_EMPR AND COD_CONC = 10"));
    q->ConsultarConcepto(10);
    EXPECT_EQ(q->getValorCampo(QStringLiteral("NOM_CONC")).toString(), QStringLiteral("SUELDO BÁSICO"));

    EXPECT_EQ(zbtest::messageOf([&] { q->EjecutarSQL(QStringLiteral("UPDATE NM_CONCE SET NOM_CONC = :pNADA")); }),
              QStringLiteral("Error [TbxConsultasZBO.CompletarParametros] no ha definido el parámetro pNADA"));
    EXPECT_TRUE(zbtest::messageOf([&] { q->EjecutarSQL(QStringLiteral("UPDATE NO_EXISTE SET X = 1")); })
                    .startsWith(QStringLiteral("Error")));
}

TEST_P(ConsultasServidor, FuncionRemotaYFecha)
{
    OleVariant salida;
    QString error;
    // Zero means success. An unknown function gives another code plus a message in error, with no
    // exception to catch.
    EXPECT_EQ(q->ExecRemoteFunction(QStringLiteral("IniServidor"), VarArrayOf({Variant(QStringLiteral("L"))}), salida,
                                    error),
              0);
    EXPECT_NE(q->ExecRemoteFunction(QStringLiteral("NoExiste"), OleVariant(), salida, error), 0);
    EXPECT_FALSE(error.isEmpty());

    const TDateTime f = q->getFechaServidor();
    // TDateTime counts days, so 1.0 / 24 allows one hour of difference between the server's clock
    // and the local one.
    EXPECT_LT(std::abs(f - Now()), 1.0 / 24);
}

INSTANTIATE_TEST_SUITE_P(Consultas, ConsultasServidor, ::testing::Values(Motor::SQLite, Motor::PostgreSQL),
                         [](const auto& info) {
                             // The label becomes part of the test name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(info.param == Motor::SQLite ? "SQLite" : "PostgreSQL");
                         });

// ---- remote calls over a connection that answers what a test needs ---------------------------

class ConexionGuionada : public TDCOMConnection
{
public:
    // Must be set before the first call, since invoking an empty std::function throws
    // std::bad_function_call. It may write to the argument list, which is how a test plays the
    // server's output arguments.
    std::function<Variant(const QString&, QList<Variant>&)> responder;
    QList<QList<Variant>> llamadas;

    Variant Call(const QString& method, QList<Variant>& args) override
    {
        // The arguments are stored before the responder runs, so llamadas keeps what was sent and
        // not what the responder wrote over it.
        llamadas << args;
        return responder(method, args);
    }
};

TEST(ConsultasRemotas, FuncionRemotaArmaLosArreglos)
{
    ConexionGuionada c;
    TbxConsultasZBO q(nullptr, &c);
    c.responder = [](const QString& metodo, QList<Variant>& args) {
        EXPECT_EQ(metodo, QStringLiteral("Generic"));
        // The second argument is the reply: its first element is the message and the rest are the
        // results. Three elements here become error = "bien" and a salida of two.
        args[1] = VarArrayOf({Variant(QStringLiteral("bien")), Variant(1), Variant(QStringLiteral("dos"))});
        return Variant(0);
    };
    OleVariant salida;
    QString error;
    EXPECT_EQ(q.ExecRemoteFunction(QStringLiteral("GetFile"), VarArrayOf({Variant(QStringLiteral("a.txt"))}), salida, error),
              0);
    // The request travels as one array with the function name first and its parameters after it.
    const Variant entrada = c.llamadas.last().at(0);
    ASSERT_EQ(entrada.Count(), 2);
    EXPECT_EQ(entrada.at(0).toString(), QStringLiteral("GetFile"));
    EXPECT_EQ(entrada.at(1).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(error, QStringLiteral("bien"));
    ASSERT_EQ(salida.Count(), 2);
    EXPECT_EQ(salida.at(1).toString(), QStringLiteral("dos"));

    // Only the message: no results.
    c.responder = [](const QString&, QList<Variant>& args) {
        args[1] = VarArrayOf({Variant(QStringLiteral("solo"))});
        return Variant(0);
    };
    EXPECT_EQ(q.ExecRemoteFunction(QStringLiteral("X"), OleVariant(), salida, error), 0);
    // salida still held two elements from the previous call, so this also checks that old results
    // are replaced.
    EXPECT_EQ(salida.Count(), 0);
    EXPECT_EQ(c.llamadas.last().at(0).Count(), 1);

    // An out array without elements, and a failing transport.
    c.responder = [](const QString&, QList<Variant>& args) {
        // A reply without even the message element counts as a failure: the call returns 1
        // although the server answered 0. The quote in the function name appears doubled in the
        // error text.
        args[1] = VarArrayCreate(0, -1);
        return Variant(0);
    };
    EXPECT_EQ(q.ExecRemoteFunction(QStringLiteral("Ju'an"), OleVariant(), salida, error), 1);
    EXPECT_TRUE(error.startsWith(QStringLiteral(
        "[TbxConsultasZBO.ExecRemoteFunction] Error al llamar la función remota 'Ju''an'\r\nError: ")));
    // An exception from the transport is turned into return code 1, with its text at the end of
    // error.
    c.responder = [](const QString&, QList<Variant>&) -> Variant { throw EServerError(QStringLiteral("sin red")); };
    EXPECT_EQ(q.ExecRemoteFunction(QStringLiteral("X"), OleVariant(), salida, error), 1);
    EXPECT_TRUE(error.endsWith(QStringLiteral("\r\nError: sin red")));
}

TEST(ConsultasRemotas, EjecutarSqlEnviaLosValoresEnOrden)
{
    ConexionGuionada c;
    TbxConsultasZBO q(nullptr, &c);
    q.SetCodEmpr(3).Init().AddParam(QStringLiteral("pB"), Variant(QStringLiteral("b")));
    QString mensajeServidor;
    c.responder = [&](const QString& metodo, QList<Variant>& args) {
        EXPECT_EQ(metodo, QStringLiteral("EjecutarSQL"));
        // The third argument carries the server's message. The lambda captures mensajeServidor by
        // reference, so assigning it later in the test switches the same responder from success to
        // failure.
        args[2] = Variant(mensajeServidor);
        return Variant(mensajeServidor.isEmpty() ? 0 : 1);
    };
    q.EjecutarSQL(QStringLiteral("DELETE FROM T WHERE A = :pB AND E = :COD_EMPR AND B = :pb"));
    Variant entrada = c.llamadas.last().at(0);
    // Three elements: the statement and two values. :pB and :pb differ only in case and count as
    // one parameter, sent once at its first position, followed by company 3.
    ASSERT_EQ(entrada.Count(), 3);
    EXPECT_EQ(entrada.at(1).toString(), QStringLiteral("b"));
    EXPECT_EQ(entrada.at(2).toInt(), 3);

    // With an explicit array the values are used as given, so :X needs no matching parameter in
    // the object.
    q.EjecutarSQL(QStringLiteral("DELETE FROM T WHERE A = :X"), VarArrayOf({Variant(7)}));
    entrada = c.llamadas.last().at(0);
    ASSERT_EQ(entrada.Count(), 2);
    EXPECT_EQ(entrada.at(1).toInt(), 7);

    TClientDataSet consulta;
    // A dataset brings its own statement and parameter values, and these reach the server in the
    // same layout.
    consulta.SetCommandText(QStringLiteral("DELETE FROM T WHERE A = :A"));
    consulta.ParamByName(QStringLiteral("A")).SetAsInteger(9);
    q.EjecutarSQL(consulta);
    EXPECT_EQ(c.llamadas.last().at(0).at(1).toInt(), 9);

    const int antes = int(c.llamadas.size());
    // Completing the parameters happens before the call, so one missing value stops the whole
    // statement.
    EXPECT_EQ(zbtest::messageOf([&] { q.EjecutarSQL(QStringLiteral("DELETE FROM T WHERE A = :pFALTA")); }),
              QStringLiteral("Error [TbxConsultasZBO.CompletarParametros] no ha definido el parámetro pFALTA"));
    EXPECT_EQ(c.llamadas.size(), antes);  // nothing sent

    mensajeServidor = QStringLiteral("Error del servidor");
    // The server's message is raised to the caller unchanged, with no prefix added.
    EXPECT_EQ(zbtest::messageOf([&] { q.EjecutarSQL(QStringLiteral("DELETE FROM T")); }), QStringLiteral("Error del servidor"));
}

}  // namespace

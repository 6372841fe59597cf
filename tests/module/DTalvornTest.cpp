// The main data module against a real application server in this process, on the demo data
// plus a few contracts of its own.

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"

#include "platform/data/ClientDataSet.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/UGnLibre.h"
#include "shared/uTbxConsultasZBO.h"
#include "suite/base/Application.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/components/SClientDataSet.h"
#include "suite/components/TZBDBQbe.h"
#include "suite/server/DataFolder.h"
#include "suite/server/store/ServerSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"

#include <functional>
#include <map>
#include <memory>

namespace {

// Preparar makes the demo folder with this password and then logs in with it, so both uses must
// share one value.
const QString kClave = QStringLiteral("clave-de-prueba");
// CargarFixture inserts these two contracts, and the tests on missing data and long names expect
// exactly the values given there; change a row and its expectations together.
constexpr double kSinResidencia = 999000001;  // fixture contracts, company 1
constexpr double kNivelesLargos = 999000002;

// Takes plain int arguments so that calls need no casts. The parts are narrowed to 16 bits, so a
// value outside 0 to 65535 would wrap before EncodeDate sees it.
TDateTime fecha(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

// Turns the outcome of a call into text, so a table of cases can hold expected errors and success
// alike. Only Exception is caught; another type goes through and fails the test.
QString mensaje(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    // This text stands for "nothing was thrown" and is compared literally by the check before
    // printing.
    return QStringLiteral("(sin error)");
}

// The main form as the data module sees it, recording what it is told.
class VistaPrueba : public TDtmTalvornVista
{
public:
    // Messages are appended, not replaced, because tests check their sequence: reopening an open
    // dataset must report 0 and then the new count.
    void SetRegistros(const QString& pStTexto) override { registros << pStTexto; }
    // An edit that was never written reads as an empty string, and reading it adds no entry to the
    // map.
    QString TextoEdit(TEdit pEdit) const override { return edits.value(pEdit); }
    void SetTextoEdit(TEdit pEdit, const QString& pStTexto) override { edits[pEdit] = pStTexto; }
    void LimpiarNotas() override { ++notasLimpiadas; }
    void SetPestanasContrato(bool pBoVisibles) override { pestanas = pBoVisibles; }

    QStringList registros;
    QMap<TEdit, QString> edits;
    int notasLimpiadas = 0;
    bool pestanas = false;
};

// Serves both as the test parameter and as the key of the map of prepared environments.
enum class Motor { SQLite, PostgreSQL };

// A demo data folder per engine, made once for the whole suite; on PostgreSQL in a private
// database dropped at the end.
struct Entorno
{
    // Members are destroyed from last to first, so the connection goes before the database and the
    // folder it works on.
    QTemporaryDir datos;
    std::optional<zbtest::PgDatabase> base;
    std::unique_ptr<TDCOMConnection> conexion;
};

// Each test gets a new data module, view and query-by-example object, but the tests of one engine
// share a single connection and its data. A test that changed rows in the database would therefore
// alter what later tests read; changes to the Tag of the application object are undone by SetUp.
class DtmServidor : public ::testing::TestWithParam<Motor>
{
protected:
    // Closes each connection before its database is dropped, since PostgreSQL refuses to drop a
    // database that still has sessions. Engines that were skipped have no entry in the map, so
    // there is nothing to do for them.
    static void TearDownTestSuite()
    {
        for (auto& [motor, e] : s_entornos) {
            e->conexion.reset();
            e->base.reset();
        }
        s_entornos.clear();
    }

    // Returns the environment of an engine, making it on the first request. Making the demo data
    // is done once per engine; later calls return early and do not touch s_conexion, which is why
    // SetUp assigns it itself.
    static Entorno& Preparar(Motor motor)
    {
        // The index operator adds an empty pointer for an engine not seen before, and the
        // reference keeps pointing at that entry while it is filled.
        auto& e = s_entornos[motor];
        if (e)
            return *e;
        e = std::make_unique<Entorno>();
        // Only PostgreSQL needs settings written beforehand. InitDemoFolder receives just the
        // folder and the password, so the engine and connection have to be found in the folder by
        // then.
        if (motor == Motor::PostgreSQL) {
            e->base.emplace();
            ServerSettings s;
            s.dataDir = e->datos.path();
            s.engine = ServerSettings::Engine::PostgreSQL;
            s.connection = e->base->connection();
            s.Save();
        }
        zbtest::InitDemoFolder(e->datos.path(), kClave);
        e->conexion = std::make_unique<TDCOMConnection>();
        e->conexion->SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        e->conexion->SetProtocol(QStringLiteral("local"));
        e->conexion->SetServer(e->datos.path());
        e->conexion->Login(QStringLiteral("demo"), kClave);
        // Has to be set before CargarFixture, because Insertar reaches the server through this
        // pointer.
        s_conexion = e->conexion.get();
        CargarFixture();
        return *e;
    }

    void SetUp() override
    {
        // The check comes before Preparar, so that without a PostgreSQL server no database is
        // attempted. A skip inside SetUp also keeps the test body from running.
        if (GetParam() == Motor::PostgreSQL && qEnvironmentVariableIsEmpty("ZB_PG_CONNINFO"))
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        // Assigned for each test because the two engines take turns under the same static pointer;
        // Leer and Insertar would otherwise talk to the engine prepared last.
        s_conexion = Preparar(GetParam()).conexion.get();
        // The tag is the company whose contracts the module shows. Some tests change it to 2, so
        // it is put back to 1 here.
        Application().Tag = 1;
        DtmGnLibre = new TDtmGnLibre();
        dtm = std::make_unique<TDtmTalvorn>();
        dtm->DoCreate();
        dtm->SetRemoteConnection(s_conexion);
        // The query object of the module is there after DoCreate and is given the connection
        // separately from the datasets.
        dtm->gConsultasDB->SetDCOM(s_conexion);
        dtm->SetVista(&vista);
        qbe = std::make_unique<TZBDBQbe>();
        // The query-by-example object works on the module's own contract dataset, so Filtrar makes
        // the same dataset close and open that the tests look at.
        qbe->SetDataset(dtm->QryNmContr.get());
    }

    // The query-by-example object was given a pointer to a dataset owned by the module, so it is
    // dropped before the module.
    void TearDown() override
    {
        qbe.reset();
        dtm.reset();
        delete DtmGnLibre;
    }

    // Inserts one row with its values bound as parameters. Columns left out of the map are not
    // named in the statement, which is how the fixture gets its missing values.
    static void Insertar(const QString& tabla, const QMap<QString, Variant>& fila)
    {
        TbxConsultasZBO q(nullptr, s_conexion);
        QStringList marcas;
        QList<Variant> valores;
        // QMap iterates in key order and keys() uses that same order, so columns, markers and
        // values line up. For COD_EMPR and COD_EMPL the text becomes (COD_EMPL, COD_EMPR) VALUES
        // (:COD_EMPL, :COD_EMPR), with the values in that order too, however the caller wrote
        // them.
        for (auto it = fila.cbegin(); it != fila.cend(); ++it) {
            marcas << u':' + it.key();
            valores << it.value();
        }
        q.EjecutarSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(tabla, fila.keys().join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))),
                      VarArrayOf(valores));
    }

    // Runs once per engine, right after login. Expected texts in the calculated field and edit
    // tests come from these rows.
    static void CargarFixture()
    {
        // No residence, civil state outside the list, no position, no arm, an empty reason code.
        Insertar(QStringLiteral("BI_EMPLE"),
                 {{QStringLiteral("COD_EMPR"), Variant(1)}, {QStringLiteral("COD_EMPL"), Variant(kSinResidencia)},
                  {QStringLiteral("NOM_EMPL"), Variant(u"ANA")}, {QStringLiteral("APE_EMPL"), Variant(u"SIN CASA")},
                  {QStringLiteral("EST_CIVI"), Variant(u"X")}, {QStringLiteral("PAI_RESI"), Variant(0)},
                  {QStringLiteral("DTO_RESI"), Variant(0)}, {QStringLiteral("MPI_RESI"), Variant(0)}});
        // COD_NIV3 is left out on purpose, so Arma has nothing to show, while levels 1 and 4 point
        // at existing names. Position 999999 does not exist and must give an empty Cargo.
        Insertar(QStringLiteral("NM_CONTR"),
                 {{QStringLiteral("COD_EMPR"), Variant(1)}, {QStringLiteral("COD_EMPL"), Variant(kSinResidencia)},
                  {QStringLiteral("NRO_CONT"), Variant(u"1")}, {QStringLiteral("FEC_INGR"), Variant::fromDate(fecha(2010, 5, 3))},
                  {QStringLiteral("COD_CARG"), Variant(u"999999")}, {QStringLiteral("COD_MDEJ"), Variant(u"")},
                  {QStringLiteral("COD_ARBO"), Variant(1)}, {QStringLiteral("IDE_ARBO"), Variant(u"01")},
                  {QStringLiteral("COD_NIV1"), Variant(1)}, {QStringLiteral("COD_NIV4"), Variant(25)}});
        // Department without municipality, long level names, retired without an end of contract.
        Insertar(QStringLiteral("BI_EMPLE"),
                 {{QStringLiteral("COD_EMPR"), Variant(1)}, {QStringLiteral("COD_EMPL"), Variant(kNivelesLargos)},
                  {QStringLiteral("NOM_EMPL"), Variant(u"BEATRIZ ELENA")},
                  {QStringLiteral("APE_EMPL"), Variant(u"DE LOS RÍOS VALDERRAMA")},
                  {QStringLiteral("FEC_NACI"), Variant::fromDate(fecha(1971, 2, 9))},
                  {QStringLiteral("EST_CIVI"), Variant(u"V")}, {QStringLiteral("DIR_RESI"), Variant(u"CALLE 10 No. 4-20")},
                  {QStringLiteral("TEL_RESI"), Variant(u"3001234567")}, {QStringLiteral("PAI_RESI"), Variant(169)},
                  {QStringLiteral("DTO_RESI"), Variant(73)}, {QStringLiteral("MPI_RESI"), Variant(0)}});
        // The reverse of the first contract: level 1 is missing and levels 2 to 7 are set, most of
        // them to names longer than the calculated fields hold. FEC_DEJA is given without
        // FEC_VENC.
        Insertar(QStringLiteral("NM_CONTR"),
                 {{QStringLiteral("COD_EMPR"), Variant(1)}, {QStringLiteral("COD_EMPL"), Variant(kNivelesLargos)},
                  {QStringLiteral("NRO_CONT"), Variant(u"1")}, {QStringLiteral("FEC_INGR"), Variant::fromDate(fecha(1990, 7, 16))},
                  {QStringLiteral("FEC_DEJA"), Variant::fromDate(fecha(2025, 3, 10))},
                  {QStringLiteral("COD_CARG"), Variant(u"4850")}, {QStringLiteral("COD_MDEJ"), Variant(u"02")},
                  {QStringLiteral("COD_GPRO"), Variant(1)}, {QStringLiteral("COD_ARBO"), Variant(1)},
                  {QStringLiteral("IDE_ARBO"), Variant(u"01")}, {QStringLiteral("COD_NIV2"), Variant(2)},
                  {QStringLiteral("COD_NIV3"), Variant(9)}, {QStringLiteral("COD_NIV4"), Variant(26)},
                  {QStringLiteral("COD_NIV5"), Variant(51)}, {QStringLiteral("COD_NIV6"), Variant(60)},
                  {QStringLiteral("COD_NIV7"), Variant(70)}});
    }

    // An independent read through the generic provider.
    static std::unique_ptr<TClientDataSet> Leer(const QString& sql, const QList<std::pair<QString, Variant>>& params = {})
    {
        // Expected values are read through a dataset of its own, so they do not pass through the
        // calculated fields under test. The caller owns the result, already open. It uses
        // s_conexion and so reads from the engine of the running test.
        auto ds = std::make_unique<TClientDataSet>();
        ds->SetRemoteServer(s_conexion);
        ds->SetProviderName(QStringLiteral("DtsPTemporal"));
        ds->SetCommandText(sql);
        // Values are given after the command text, because the parameters are the names marked in
        // that text.
        for (const auto& [nombre, valor] : params)
            ds->ParamByName(nombre).SetValue(valor);
        ds->Open();
        return ds;
    }

    // Filters the contracts by example, as the main form's query-by-example does.
    void Filtrar(const QMap<QString, QString>& ejemplos)
    {
        // Cleared first so that afterwards the list holds only the messages caused by this query.
        vista.registros.clear();
        qbe->Consultar(ejemplos);
    }

    // Leaves exactly one contract in the dataset, within the company of the current Tag. The
    // ASSERT leaves only this helper: the calling test goes on with the failure already recorded.
    void Contrato(double codEmpl, const QString& nroCont)
    {
        // Going through qint64 keeps the digits: QString::number on the double 999000001 would
        // give "9.99e+08", which matches no employee.
        Filtrar({{QStringLiteral("cod_empl"), QString::number(qint64(codEmpl))}, {QStringLiteral("nro_cont"), nroCont}});
        ASSERT_EQ(dtm->QryNmContr->RecordCount(), 1) << codEmpl;
    }

    // Reads a field of the current contract row as text, so the result depends on where the cursor
    // stands. A null and an empty string are not told apart here.
    QString Calc(const char* nombre) const
    {
        return dtm->QryNmContr->FieldByName(QString::fromLatin1(nombre)).AsString();
    }

    // Owns the environments for the whole suite; TearDownTestSuite empties it.
    static inline std::map<Motor, std::unique_ptr<Entorno>> s_entornos;
    // Does not own the connection; it points into the Entorno of the engine in use.
    static inline TDCOMConnection* s_conexion = nullptr;
    std::unique_ptr<TDtmTalvorn> dtm;
    std::unique_ptr<TZBDBQbe> qbe;
    // The module is given the address of this member. As members are destroyed from last to first,
    // it is TearDown's explicit reset of the module that keeps the view alive longer than its
    // user.
    VistaPrueba vista;
};

// ---------------------------------------------------------------------------------------------
// Datasets

TEST_P(DtmServidor, EveryRemoteDataSetOpensOnItsProviderWithTypedParameters)
{
    using Valores = QList<Variant>;
    // The same employee number is passed as a floating value here and as an integer in other
    // cases, so both kinds are bound to parameters.
    const Variant empl(79123456.0);
    struct Caso
    {
        SClientDataSet* ds;
        Valores valores;
    };
    // Values are assigned by position, so they follow the parameter order of each dataset. That
    // order is not always the expected one: QryNmAcumu takes 30 June before 1 June.
    const Caso casos[] = {
        {dtm->QryNmtprot.get(), {Variant(1)}},
        {dtm->QryBiEmple.get(), {Variant(1), empl}},
        {dtm->QryBiCargo.get(), {Variant(1), Variant(u"009001")}},
        {dtm->QryNmMdeja.get(), {Variant(1), Variant(u"01")}},
        {dtm->QryGnNivel.get(), {Variant(1), Variant(1), Variant(7), Variant(u"01")}},
        {dtm->QryNmAcumu.get(), {Variant(1), empl, Variant(u"1"), Variant::fromDate(fecha(2026, 6, 30)),
                                 Variant::fromDate(fecha(2026, 6, 1))}},
        {dtm->QryNmConce.get(), {Variant(1), Variant(201)}},
        {dtm->QryNmCesan.get(), {Variant(1), Variant(79123456), Variant(u"1"), Variant::fromDate(fecha(2026, 1, 1))}},
        {dtm->QryNmHsuel.get(), {Variant(1), Variant(79123456), Variant(u"1")}},
        {dtm->QryNmNoved.get(), {Variant(1), Variant(79123456), Variant(u"1"), Variant::fromDate(fecha(2026, 1, 1))}},
        {dtm->QryBiTexcr.get(), {Variant(1), Variant(u"009001")}},
        {dtm->QryNmAcumuRes.get(), {Variant(1), Variant(79123456), Variant(u"1"), Variant::fromDate(fecha(2025, 3, 31))}},
        {dtm->QryNmAcumuResRetro.get(), {Variant(1), empl, Variant(u"1"), Variant::fromDate(fecha(2026, 1, 1)),
                                         Variant::fromDate(fecha(2026, 4, 30)), Variant(11)}},
        {dtm->QryEntSalu.get(), {Variant(1), Variant(651), empl, Variant(u"1"), Variant::fromDate(fecha(2026, 1, 1)),
                                 Variant::fromDate(fecha(2026, 4, 30))}},
        {dtm->QryEntPens.get(), {Variant(1), Variant(652), empl, Variant(u"1"), Variant::fromDate(fecha(2026, 1, 1)),
                                 Variant::fromDate(fecha(2026, 4, 30))}},
        {dtm->QryNmConceReaj.get(), {Variant(1)}},
        {dtm->QryNmParco.get(), {Variant(1)}},
        {dtm->QryNmAutol.get(), {Variant(1), Variant::fromDate(fecha(2026, 4, 1)), Variant::fromDate(fecha(2026, 4, 30)),
                                 empl, Variant(u"1")}},
        {dtm->QryNmEntid.get(), {Variant(1), Variant(1), Variant(0), Variant(u"EPS")}},
        {dtm->QryNmCuent.get(), {Variant(1), empl, Variant(u"1"), Variant(u"AFP")}},
    };
    // The table leaves out one remote dataset, hence the + 1. A dataset added to the module
    // without a case here makes this line fail.
    EXPECT_EQ(dtm->DataSetsRemotos().size(), qsizetype(std::size(casos)) + 1);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ds->Name().toStdString());
        // The provider name is built from the dataset name without its first three letters:
        // QryBiCargo must use DtsPBiCargo.
        EXPECT_EQ(c.ds->ProviderName(), QStringLiteral("DtsP") + c.ds->Name().mid(3));
        // An ASSERT, because the loop below indexes the parameters by the number of values and
        // must not run past them.
        ASSERT_EQ(c.ds->Params().Count(), c.valores.size());
        for (int i = 0; i < c.valores.size(); ++i)
            c.ds->Params()[i].SetValue(c.valores[i]);
        EXPECT_NO_THROW(c.ds->Open());
        EXPECT_TRUE(c.ds->Active());
    }
    // The statements that have rows in the demo data for these values.
    EXPECT_FALSE(dtm->QryNmtprot->IsEmpty());
    // The datasets are still open from the loop, each with the values of its case, so these lines
    // read the result for concept 201 and the other values in the table.
    EXPECT_EQ(dtm->QryNmConce->FieldByName(QStringLiteral("NOM_CONC")).AsString(), QStringLiteral("APORTE A SALUD EPS"));
    EXPECT_EQ(dtm->QryNmEntid->FieldByName(QStringLiteral("NOM_ENTI")).AsString(), QStringLiteral("SALUD ANDINA EPS S.A."));
    EXPECT_EQ(dtm->QryNmParco->FieldByName(QStringLiteral("COD_SALU")).AsInteger(), 201);
    EXPECT_EQ(dtm->QryGnNivel->FieldByName(QStringLiteral("NOM_NIVE")).AsString(),
              QStringLiteral("OFICINA DE TALENTO HUMANO"));
}

TEST_P(DtmServidor, ContractDataSetHoldsOnlyTheCompanyOfTheApplicationObject)
{
    // The company is taken when the dataset opens, so it is closed and opened again after each
    // change of the tag.
    for (int empresa : {1, 2}) {
        Application().Tag = empresa;
        dtm->QryNmContr->Close();
        dtm->QryNmContr->Open();
        // The count comes from the server by a separate statement; comparing the dataset with its
        // own message alone would not show rows of another company.
        const auto esperado = Leer(QStringLiteral("SELECT COUNT(*) AS N FROM NM_CONTR WHERE COD_EMPR = :E"),
                                   {{QStringLiteral("E"), Variant(empresa)}});
        EXPECT_EQ(dtm->QryNmContr->RecordCount(), esperado->FieldByName(QStringLiteral("N")).AsInteger()) << empresa;
        // Only the last message counts here, since closing a dataset that was open reports zero
        // first.
        EXPECT_EQ(vista.registros.last(),
                  QStringLiteral("Registros: %1").arg(esperado->FieldByName(QStringLiteral("N")).AsInteger()));
    }
    EXPECT_EQ(dtm->QryNmContr->FieldByName(QStringLiteral("fec_ingr")).DisplayLabel(), QStringLiteral("Fecha Ingreso"));
    EXPECT_EQ(dtm->QryNmContr->FieldByName(QStringLiteral("DirTel")).DisplayLabel(),
              QStringLiteral("Dirección Teléfono"));
}

// ---------------------------------------------------------------------------------------------
// Calculated fields

TEST_P(DtmServidor, CalculatedFieldsForEachCivilState)
{
    // These are the codes that have a name; a code outside the list, "X", is covered by the
    // fixture contract without residence.
    const std::pair<const char16_t*, const char16_t*> estados[] = {
        {u"S", u"Soltero"}, {u"C", u"Casado"},     {u"V", u"Viudo"},
        {u"D", u"Divorciado"}, {u"U", u"Unión Libre"}, {u"O", u"Otro"}};
    for (const auto& [codigo, nombre] : estados) {
        SCOPED_TRACE(QString::fromUtf16(codigo).toStdString());
        // Looks in all companies for contracts whose employee has this civil state. The ordering
        // makes the first row, the one used below, predictable on both engines.
        const auto e = Leer(QStringLiteral("SELECT C.COD_EMPR, C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL, E.APE_EMPL, "
                                           "E.FEC_NACI, E.DIR_RESI, E.TEL_RESI "
                                           "FROM NM_CONTR C, BI_EMPLE E WHERE C.COD_EMPR = E.COD_EMPR "
                                           "AND C.COD_EMPL = E.COD_EMPL AND E.EST_CIVI = :S ORDER BY C.COD_EMPR, C.COD_EMPL"),
                            {{QStringLiteral("S"), Variant(QString::fromUtf16(codigo))}});
        // Without a contract for the code the test would have nothing to compare, so an empty
        // result is a failure and not a pass.
        ASSERT_FALSE(e->IsEmpty());
        // The contract found may belong to any company, and Contrato only sees the one in the tag,
        // so the tag follows the row.
        Application().Tag = e->FieldByName(QStringLiteral("COD_EMPR")).AsInteger();
        Contrato(e->FieldByName(QStringLiteral("COD_EMPL")).AsFloat(), e->FieldByName(QStringLiteral("NRO_CONT")).AsString());
        EXPECT_EQ(Calc("EstCiv"), QString::fromUtf16(nombre));
        EXPECT_EQ(Calc("Empleado"), e->FieldByName(QStringLiteral("NOM_EMPL")).AsString() + u' '
                                        + e->FieldByName(QStringLiteral("APE_EMPL")).AsString());
        EXPECT_EQ(Calc("FecNac"), DateToStr(e->FieldByName(QStringLiteral("FEC_NACI")).AsDateTime()));
        // Two blanks precede TEL and one follows it. They belong to the fixed text and stay even
        // when address and telephone are empty, as the fixture contract without residence shows.
        EXPECT_EQ(Calc("DirTel"), e->FieldByName(QStringLiteral("DIR_RESI")).AsString() + QStringLiteral("  TEL ")
                                      + e->FieldByName(QStringLiteral("TEL_RESI")).AsString());
    }
}

TEST_P(DtmServidor, CalculatedFieldsOfContractsWithAndWithoutRetirement)
{
    // A retired contract of the demo data and an active one, with their position and reason.
    for (const char16_t* activo : {u"A", u"I"}) {
        SCOPED_TRACE(QString::fromUtf16(activo).toStdString());
        // Asking for a non-empty GRA_CARG matters: with an empty one the comparison below would
        // also hold if the field were never calculated.
        const auto c = Leer(QStringLiteral("SELECT C.COD_EMPL, C.NRO_CONT, C.COD_MDEJ, G.NOM_CARG, G.GRA_CARG "
                                           "FROM NM_CONTR C, BI_CARGO G WHERE C.COD_EMPR = 1 AND G.COD_EMPR = 1 "
                                           "AND G.COD_CARG = C.COD_CARG AND C.IND_ACTI = :A AND G.GRA_CARG <> '' "
                                           "ORDER BY C.COD_EMPL"),
                            {{QStringLiteral("A"), Variant(QString::fromUtf16(activo))}});
        ASSERT_FALSE(c->IsEmpty());
        Contrato(c->FieldByName(QStringLiteral("COD_EMPL")).AsFloat(), c->FieldByName(QStringLiteral("NRO_CONT")).AsString());
        EXPECT_EQ(Calc("Cargo"), c->FieldByName(QStringLiteral("NOM_CARG")).AsString());
        EXPECT_EQ(Calc("GraCarg"), c->FieldByName(QStringLiteral("GRA_CARG")).AsString());
        // An active contract must show no reason at all, neither in the calculated field nor in
        // the edit.
        if (QString::fromUtf16(activo) == u"A") {
            EXPECT_EQ(Calc("MotDeja"), QString());
            EXPECT_EQ(vista.edits.value(TDtmTalvornVista::edtCausalRetiro), QString());
        } else {
            // The reason is read on its own by the code of the contract, so an error in the
            // module's lookup cannot repeat itself in the expected text.
            const auto m = Leer(QStringLiteral("SELECT NOM_MDEJ FROM NM_MDEJA WHERE COD_EMPR = 1 AND COD_MDEJ = :M"),
                                {{QStringLiteral("M"), c->FieldByName(QStringLiteral("COD_MDEJ")).Value()}});
            ASSERT_FALSE(m->IsEmpty());
            EXPECT_EQ(Calc("MotDeja"), m->FieldByName(QStringLiteral("NOM_MDEJ")).AsString());
            // The field holds the name alone and the edit the code and name, in the form "02 -
            // NAME".
            EXPECT_EQ(vista.edits.value(TDtmTalvornVista::edtCausalRetiro),
                      c->FieldByName(QStringLiteral("COD_MDEJ")).AsString() + QStringLiteral(" - ")
                          + m->FieldByName(QStringLiteral("NOM_MDEJ")).AsString());
        }
    }
}

TEST_P(DtmServidor, CalculatedFieldsCutLongLevelNamesAndSkipMissingOnes)
{
    // Checks the fixture contract with long level names first and the sparse one after it on the
    // same module, so a value left over from the first would show up in the second.
    Contrato(kNivelesLargos, QStringLiteral("1"));
    EXPECT_EQ(Calc("Empleado"), QStringLiteral("BEATRIZ ELENA DE LOS RÍOS VALDERRAMA"));
    EXPECT_EQ(Calc("EstCiv"), QStringLiteral("Viudo"));
    EXPECT_EQ(Calc("FecNac"), DateToStr(fecha(1971, 2, 9)));
    EXPECT_EQ(Calc("DirTel"), QStringLiteral("CALLE 10 No. 4-20  TEL 3001234567"));
    EXPECT_EQ(Calc("Cargo"), QStringLiteral("CELADOR"));
    EXPECT_EQ(Calc("GraCarg"), QString());
    EXPECT_EQ(Calc("MotDeja"), QStringLiteral("RECONOCIMIENTO DE PENSIÓN DE JUBILACIÓN"));
    EXPECT_EQ(Calc("NomNiv1"), QString());
    // The cut is by characters and nothing is trimmed. The first 40 here are "SUBDIRECCIÓN
    // ADMINISTRATIVA, FINANCIERA " with the blank at the end, and the field must keep that blank.
    EXPECT_EQ(Calc("NomNiv2"), QStringLiteral("SUBDIRECCIÓN ADMINISTRATIVA, FINANCIERA Y DE GESTIÓN DEL TALENTO HUMANO").left(40));
    EXPECT_EQ(Calc("Arma"), QStringLiteral("COORDINACIÓN DE GRANJAS EXPERIMENTALES Y CENTROS DE PRODUCCIÓN AGROPECUARIA").left(40));
    // Unidad has room for 64 characters. This name is cut inside PERSONAL and loses its "(26)",
    // while the shorter name of the other contract keeps its "(25)".
    EXPECT_EQ(Calc("Unidad"), QStringLiteral("GRUPO DE SELECCIÓN, VINCULACIÓN, CAPACITACIÓN Y BIENESTAR DEL PERSONAL (26)").left(64));
    EXPECT_EQ(Calc("NomNiv5"), QStringLiteral("SECCIÓN DE CULTIVOS TRANSITORIOS Y PERMANENTES DE CLIMA CÁLIDO Y MEDIO").left(40));
    EXPECT_EQ(Calc("NomNiv6"), QStringLiteral("EQUIPO DE MANTENIMIENTO DE MAQUINARIA Y EQUIPO AGRÍCOLA").left(40));
    // With 25 characters this name fits and must come through whole.
    EXPECT_EQ(Calc("NomNiv7"), QStringLiteral("BRIGADA DE APOYO EN CAMPO"));
    // left() returns a shorter text unchanged, so the comparisons above would also pass if a name
    // had never reached the limit. The sizes prove that the cut took place.
    for (const char* f : {"NomNiv2", "Arma", "NomNiv5", "NomNiv6"})
        EXPECT_EQ(Calc(f).size(), 40) << f;
    EXPECT_EQ(Calc("Unidad").size(), 64);

    Contrato(kSinResidencia, QStringLiteral("1"));
    EXPECT_EQ(Calc("Empleado"), QStringLiteral("ANA SIN CASA"));
    EXPECT_EQ(Calc("EstCiv"), QString());  // "X"
    EXPECT_EQ(Calc("FecNac"), QString());
    EXPECT_EQ(Calc("DirTel"), QStringLiteral("  TEL "));
    EXPECT_EQ(Calc("Cargo"), QString());  // no such position
    EXPECT_EQ(Calc("MotDeja"), QString());
    // Level 1 is set in this contract and was missing in the previous one; level 2 is the other
    // way round.
    EXPECT_EQ(Calc("NomNiv1"), QStringLiteral("DIRECCIÓN GENERAL"));
    EXPECT_EQ(Calc("Arma"), QString());  // cod_niv3 null
    EXPECT_EQ(Calc("Unidad"), QStringLiteral("GRUPO DE NÓMINA Y PRESTACIONES SOCIALES (25)"));
    EXPECT_EQ(Calc("NomNiv2"), QString());
}

TEST_P(DtmServidor, CalculatedFieldsOfEveryRowOfTheCompany)
{
    // Each row is calculated for its own employee and position, not the one of a neighbour.
    Application().Tag = 2;
    // Opened without a filter, so the module calculates several rows in one go instead of the
    // single row other tests use.
    dtm->QryNmContr->Open();
    // The inner joins drop a contract whose employee or position is missing. No order is asked
    // for, because the rows are matched by key.
    const auto e = Leer(QStringLiteral("SELECT C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL, E.APE_EMPL, G.NOM_CARG "
                                       "FROM NM_CONTR C, BI_EMPLE E, BI_CARGO G WHERE C.COD_EMPR = 2 "
                                       "AND E.COD_EMPR = 2 AND E.COD_EMPL = C.COD_EMPL AND G.COD_EMPR = 2 "
                                       "AND G.COD_CARG = C.COD_CARG"));
    // Equal counts show that the joins lost no contract, so the loop below visits the whole
    // dataset of the module.
    ASSERT_EQ(e->RecordCount(), dtm->QryNmContr->RecordCount());
    for (e->First(); !e->Eof(); e->Next()) {
        // The key has two parts because an employee can have more than one contract; the values go
        // in the order of the names in the list. Locate also moves the cursor that Calc reads
        // from.
        ASSERT_TRUE(dtm->QryNmContr->Locate(QStringLiteral("cod_empl;nro_cont"),
                                            VarArrayOf({e->FieldByName(QStringLiteral("COD_EMPL")).Value(),
                                                        e->FieldByName(QStringLiteral("NRO_CONT")).Value()})));
        EXPECT_EQ(Calc("Empleado"), (e->FieldByName(QStringLiteral("NOM_EMPL")).AsString() + u' '
                                     + e->FieldByName(QStringLiteral("APE_EMPL")).AsString()));
        EXPECT_EQ(Calc("Cargo"), e->FieldByName(QStringLiteral("NOM_CARG")).AsString());
    }
}

// ---------------------------------------------------------------------------------------------
// Record count, tabs and pre-filled edits

TEST_P(DtmServidor, OneContractShowsTheTabsAndFillsTheEditsFromTheDatabase)
{
    using V = TDtmTalvornVista;
    // Text is put in the edits beforehand so that an empty one afterwards proves it was cleared,
    // not merely left untouched.
    for (V::TEdit e : {V::edtAFC, V::edtFundamentoLegal, V::edtTipoReconocimiento, V::edtDireccion, V::edtTelefono,
                       V::edtCiudad, V::edtDepartamento, V::edtCausalRetiro})
        vista.edits[e] = QStringLiteral("escrito antes");

    Contrato(kNivelesLargos, QStringLiteral("1"));
    EXPECT_EQ(vista.registros, QStringList({QStringLiteral("Registros: 1")}));  // it was closed
    EXPECT_TRUE(vista.pestanas);
    // Only a minimum is required; how often the notes are cleared while opening is left open.
    EXPECT_GE(vista.notasLimpiadas, 1);
    EXPECT_EQ(vista.edits[V::edtDepartamento], QStringLiteral("TOLIMA"));
    EXPECT_EQ(vista.edits[V::edtCiudad], QStringLiteral("TOLIMA"));  // municipality 0: the department's row
    EXPECT_EQ(vista.edits[V::edtCausalRetiro], QStringLiteral("02 - RECONOCIMIENTO DE PENSIÓN DE JUBILACIÓN"));
    EXPECT_EQ(vista.edits[V::edtDireccion], QStringLiteral("CALLE 10 No. 4-20"));
    EXPECT_EQ(vista.edits[V::edtTelefono], QStringLiteral("3001234567"));
    EXPECT_EQ(vista.edits[V::edtFundamentoLegal],
              QStringLiteral("DECRETO LEY 1042 DE 1978, DECRETO 1045 DE 1978 Y LEY 909 DE 2004 - EMPLEADOS PÚBLICOS DE PLANTA"));
    // These two edits have no value to take from this contract, so the text written before must be
    // gone.
    EXPECT_EQ(vista.edits[V::edtAFC], QString());
    EXPECT_EQ(vista.edits[V::edtTipoReconocimiento], QString());

    // Without residence the department and city stay empty; a demo employee gets its town.
    Contrato(kSinResidencia, QStringLiteral("1"));
    EXPECT_EQ(vista.edits[V::edtDepartamento], QString());
    EXPECT_EQ(vista.edits[V::edtCiudad], QString());
    EXPECT_EQ(vista.edits[V::edtCausalRetiro], QString());
    EXPECT_EQ(vista.edits[V::edtFundamentoLegal], QString());

    // GN_DIVIP is joined twice: the row with municipality 0 gives the department and the row with
    // the employee's own municipality gives the city. MPI_RESI <> 0 keeps out employees for whom
    // both would be the same row, as in the fixture.
    const auto e = Leer(QStringLiteral("SELECT C.COD_EMPL, C.NRO_CONT, D.NOM_MPIO AS DPTO, M.NOM_MPIO AS MPIO "
                                       "FROM NM_CONTR C, BI_EMPLE E, GN_DIVIP D, GN_DIVIP M "
                                       "WHERE C.COD_EMPR = 1 AND E.COD_EMPR = 1 AND E.COD_EMPL = C.COD_EMPL "
                                       "AND D.COD_PAIS = E.PAI_RESI AND D.COD_DPTO = E.DTO_RESI AND D.COD_MPIO = 0 "
                                       "AND D.COD_LOCA = 0 AND M.COD_PAIS = E.PAI_RESI AND M.COD_DPTO = E.DTO_RESI "
                                       "AND M.COD_MPIO = E.MPI_RESI AND M.COD_LOCA = 0 AND E.MPI_RESI <> 0 "
                                       "ORDER BY C.COD_EMPL"));
    ASSERT_FALSE(e->IsEmpty());
    Contrato(e->FieldByName(QStringLiteral("COD_EMPL")).AsFloat(), e->FieldByName(QStringLiteral("NRO_CONT")).AsString());
    // The two expected names come from different rows, so a city edit filled with the department
    // is noticed unless both happen to share a name.
    EXPECT_EQ(vista.edits[V::edtDepartamento], e->FieldByName(QStringLiteral("DPTO")).AsString());
    EXPECT_EQ(vista.edits[V::edtCiudad], e->FieldByName(QStringLiteral("MPIO")).AsString());
}

TEST_P(DtmServidor, SeveralOrNoContractsHideTheTabsAndLeaveTheEditsEmpty)
{
    struct Caso
    {
        const char* nombre;
        QMap<QString, QString> ejemplos;
        QString conteo;  // independent count
    };
    // The expected number is counted by the server with the condition written out in SQL, apart
    // from the query by example that the module runs.
    const Caso casos[] = {
        {"several", {{QStringLiteral("ind_acti"), QStringLiteral("I")}},
         QStringLiteral("SELECT COUNT(*) AS N FROM NM_CONTR WHERE COD_EMPR = 1 AND IND_ACTI = 'I'")},
        {"none", {{QStringLiteral("nro_cont"), QStringLiteral("NO-EXISTE")}},
         QStringLiteral("SELECT COUNT(*) AS N FROM NM_CONTR WHERE COD_EMPR = 1 AND NRO_CONT = 'NO-EXISTE'")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Starting from a single contract shows the tabs and fills the edits, so the checks below
        // see them really hidden and emptied.
        Contrato(kNivelesLargos, QStringLiteral("1"));
        ASSERT_TRUE(vista.pestanas);
        Filtrar(c.ejemplos);
        const int n = Leer(c.conteo)->FieldByName(QStringLiteral("N")).AsInteger();
        EXPECT_EQ(dtm->QryNmContr->RecordCount(), n);
        // Filtering an open dataset closes it, which reports 0, and opens it again, which reports
        // the count. With no match the list still has two entries, both "Registros: 0".
        EXPECT_EQ(vista.registros, QStringList({QStringLiteral("Registros: 0"), QStringLiteral("Registros: %1").arg(n)}));
        EXPECT_FALSE(vista.pestanas);
        // Goes through the edits the module has written so far, which the single contract before
        // the filter had filled.
        for (auto it = vista.edits.cbegin(); it != vista.edits.cend(); ++it)
            EXPECT_EQ(it.value(), QString()) << it.key();
    }
}

TEST_P(DtmServidor, LookUpsNotForcedKeepTheTypedTextEvenBlanks)
{
    using V = TDtmTalvornVista;
    // One contract has to be current, since the look-ups take their database value from it.
    Contrato(kNivelesLargos, QStringLiteral("1"));
    struct Caso
    {
        V::TEdit edit;
        // Receives the force flag of the getter: true asks for the database value whatever the
        // edit holds.
        std::function<QString(bool)> lookUp;
        QString base;
    };
    const Caso casos[] = {
        {V::edtDepartamento, [this](bool f) { return dtm->GetDepartamento(f); }, QStringLiteral("TOLIMA")},
        {V::edtCiudad, [this](bool f) { return dtm->GetCiudad(f); }, QStringLiteral("TOLIMA")},
        {V::edtCausalRetiro, [this](bool f) { return dtm->GetCausalRetiro(f); },
         QStringLiteral("02 - RECONOCIMIENTO DE PENSIÓN DE JUBILACIÓN")},
        {V::edtDireccion, [this](bool f) { return dtm->GetDireccion(f); }, QStringLiteral("CALLE 10 No. 4-20")},
        {V::edtTelefono, [this](bool f) { return dtm->GetTelefono(f); }, QStringLiteral("3001234567")},
        {V::edtFundamentoLegal, [this](bool f) { return dtm->GetFundamentoLegal(f); },
         QStringLiteral("DECRETO LEY 1042 DE 1978, DECRETO 1045 DE 1978 Y LEY 909 DE 2004 - EMPLEADOS PÚBLICOS DE PLANTA")},
    };
    // Each edit goes through four steps: typed text is returned when not forced, the same text is
    // ignored when forced, two blanks still count as typed, and only a truly empty edit falls back
    // to the database value.
    for (const Caso& c : casos) {
        SCOPED_TRACE(int(c.edit));
        vista.edits[c.edit] = QStringLiteral("ESCRITO");
        EXPECT_EQ(c.lookUp(false), QStringLiteral("ESCRITO"));
        EXPECT_EQ(c.lookUp(true), c.base);
        vista.edits[c.edit] = QStringLiteral("  ");
        EXPECT_EQ(c.lookUp(false), QStringLiteral("  "));
        vista.edits[c.edit] = QString();
        EXPECT_EQ(c.lookUp(false), c.base);
    }
}

TEST_P(DtmServidor, WithoutAViewTheMainFormShowsTheCountTabsAndEdits)
{
    auto forma = std::make_unique<TFrmTalvorn>();
    FrmTalvorn = forma.get();
    // Clears the global pointer on any way out of the test. It is declared after the form and so
    // is destroyed before it, which means the pointer never refers to a deleted form.
    struct Soltar
    {
        ~Soltar() { FrmTalvorn = nullptr; }
    } soltar;
    // With no view set, the module has to use the form in FrmTalvorn, so that pointer must be in
    // place before the first query.
    dtm->SetVista(nullptr);
    const auto visible = [&](QWidget* tab) { return forma->PageControl1->isTabVisible(forma->PageControl1->indexOf(tab)); };
    // The three widgets start with text to tell them apart later: the notes and the AFC edit must
    // be emptied by the query, while edtGrado is not the module's to touch and keeps "12".
    forma->edtGrado->setText(QStringLiteral("12"));
    forma->mmNotas2->setPlainText(QStringLiteral("nota"));
    forma->edtAFC->setText(QStringLiteral("escrito"));

    Contrato(kNivelesLargos, QStringLiteral("1"));
    EXPECT_EQ(forma->LblRegistros->text(), QStringLiteral("Registros: 1"));
    for (QWidget* tab : {forma->tabAFC, forma->tabResidencia, forma->tabAdicional, forma->tabObservaciones})
        EXPECT_TRUE(visible(tab)) << tab->objectName().toStdString();
    EXPECT_EQ(forma->edtDireccion->text(), QStringLiteral("CALLE 10 No. 4-20"));
    EXPECT_EQ(forma->edtDepartamento->text(), QStringLiteral("TOLIMA"));
    EXPECT_EQ(forma->edtAFC->text(), QString());
    EXPECT_EQ(forma->mmNotas2->toPlainText(), QString());
    EXPECT_EQ(forma->edtGrado->text(), QStringLiteral("12"));
    // The reading direction: a look-up that is not forced has to find text typed into the widget,
    // not only text the module wrote.
    forma->edtTelefono->setText(QStringLiteral("tecleado"));
    EXPECT_EQ(dtm->GetTelefono(false), QStringLiteral("tecleado"));

    // Closing alone must already update the label; the filter below then starts from a closed
    // dataset.
    dtm->QryNmContr->Close();
    EXPECT_EQ(forma->LblRegistros->text(), QStringLiteral("Registros: 0"));
    Filtrar({{QStringLiteral("ind_acti"), QStringLiteral("I")}});
    EXPECT_EQ(forma->LblRegistros->text(), QStringLiteral("Registros: %1").arg(dtm->QryNmContr->RecordCount()));
    EXPECT_FALSE(visible(forma->tabResidencia));
    EXPECT_EQ(forma->edtDireccion->text(), QString());
}

// ---------------------------------------------------------------------------------------------
// After scroll

TEST_P(DtmServidor, ScrollingReopensTheEmployeeOnlyWhilePrinting)
{
    Filtrar({{QStringLiteral("ind_acti"), QStringLiteral("I")}});
    // The steps below need three rows: First and Next without printing, then one more Next while
    // printing.
    ASSERT_GE(dtm->QryNmContr->RecordCount(), 3);
    // Compares the employee dataset with the current contract, which is how the test sees whether
    // a scroll reopened the employee.
    const auto empleado = [this] { return dtm->QryBiEmple->FieldByName(QStringLiteral("COD_EMPL")).AsFloat(); };
    const auto contrato = [this] { return dtm->QryNmContr->FieldByName(QStringLiteral("cod_empl")).AsFloat(); };

    // The employee is that of the last row calculated; moving for the grid leaves it.
    const double calculado = empleado();
    dtm->QryNmContr->First();
    dtm->QryNmContr->Next();
    EXPECT_EQ(empleado(), calculado);
    // Makes sure the equality above means something: the cursor is now on a contract of a
    // different employee.
    EXPECT_NE(contrato(), calculado);

    dtm->gFechaElabora = fecha(2026, 6, 30);
    dtm->gImprimiendo = true;
    // Moving is what triggers the reopening, so after switching the flag on a scroll is needed
    // before the two agree.
    dtm->QryNmContr->Next();
    EXPECT_EQ(empleado(), contrato());
    EXPECT_EQ(dtm->QryBiEmple->ParamByName(QStringLiteral("COD_EMPR")).AsInteger(), 1);
    dtm->QryNmContr->First();
    EXPECT_EQ(empleado(), contrato());
    dtm->gImprimiendo = false;
    // The employee stays the one of the first row, where the last scroll while printing left it,
    // so on the last row the two differ again.
    dtm->QryNmContr->Last();
    EXPECT_NE(empleado(), contrato());
}

// ---------------------------------------------------------------------------------------------
// Check before printing

TEST_P(DtmServidor, ValidarImpresionNamesTheFirstMissingInput)
{
    const QString sinFecha = QStringLiteral("Debe definir una fecha de elaboración del reporte");
    const QString sinEmpleados = QStringLiteral("Debe seleccionar empleados para procesar");
    struct Caso
    {
        const char* nombre;
        TDateTime elabora;
        // 0 filters for a contract that does not exist, leaving the dataset open and empty; 1
        // selects one contract.
        int contratos;  // -1 closed
        QString esperado;
    };
    // The date is checked before the contracts: when both are missing only the date is named. A
    // closed dataset and an open one without rows give the same message.
    const Caso casos[] = {
        {"no date, closed", kNoDate, -1, sinFecha},
        {"no date, no contracts", kNoDate, 0, sinFecha},
        {"no date, contracts", kNoDate, 1, sinFecha},
        {"date, closed", fecha(2026, 6, 30), -1, sinEmpleados},
        {"date, no contracts", fecha(2026, 6, 30), 0, sinEmpleados},
        {"date, contracts", fecha(2026, 6, 30), 1, QStringLiteral("(sin error)")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The module is shared by the cases, so each one sets both the contracts and the date and
        // depends on nothing from the case before.
        if (c.contratos < 0)
            dtm->QryNmContr->Close();
        else if (c.contratos == 0)
            Filtrar({{QStringLiteral("nro_cont"), QStringLiteral("NO-EXISTE")}});
        else
            Contrato(kSinResidencia, QStringLiteral("1"));
        dtm->gFechaElabora = c.elabora;
        EXPECT_EQ(mensaje([this] { dtm->ValidarImpresion(); }), c.esperado);
    }
}

INSTANTIATE_TEST_SUITE_P(Dtm, DtmServidor, ::testing::Values(Motor::SQLite, Motor::PostgreSQL),
                         [](const ::testing::TestParamInfo<Motor>& i) {
                             // The returned text becomes the end of the test name, so it may hold
                             // only letters and digits and must differ per engine; it can be used
                             // to run the tests of one engine.
                             return i.param == Motor::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

// ---------------------------------------------------------------------------------------------
// Contract dates, on contracts loaded as a data packet

class DtmFechas : public ::testing::Test
{
protected:
    // No connection is set: the date methods work on contracts loaded into memory, so these tests
    // need no server.
    void SetUp() override
    {
        dtm = std::make_unique<TDtmTalvorn>();
        dtm->DoCreate();
        dtm->SetVista(&vista);
    }

    // One contract per row, with only its dates; nothing else to look up.
    void Cargar(const QList<QMap<QString, Variant>>& filas)
    {
        // Loads contracts straight into the module's own dataset, which keeps its fields and
        // events, so the count is still reported to the view.
        TDataPacket p;
        QStringList nombres;
        for (const auto& f : dtm->QryNmContr->Fields()) {
            // Calculated and lookup fields are worked out by the dataset itself and have no place
            // in a packet.
            if (f->FieldKind() != TFieldKind::fkData)
                continue;
            p.fields.append({f->FieldName(), f->DataType(), f->Size(), false});
            // Kept in step with the packet's fields, so the values of a row can be laid out in the
            // same order.
            nombres << f->FieldName();
        }
        for (const auto& fila : filas) {
            QList<Variant> valores;
            // A field not named in the row is loaded as null. The search is case-sensitive, so a
            // key must be spelled as the field is, "fec_deja" in lower case; a misspelt one would
            // quietly load a null instead of failing.
            for (const QString& n : nombres)
                valores << fila.value(n, Variant::Null());
            p.rows.append(valores);
        }
        dtm->QryNmContr->LoadFromPacket(p);
    }

    std::unique_ptr<TDtmTalvorn> dtm;
    VistaPrueba vista;
};

// The last argument is a fraction of a day added to the date: 0.75 is six in the evening.
Variant D(int y, int m, int d, double hora = 0)
{
    return Variant::fromDate(fecha(y, m, d) + hora);
}

TEST_F(DtmFechas, RetirementDateNeedsBothDatesAndTakesTheEarlierWholeDay)
{
    struct Caso
    {
        const char* nombre;
        Variant deja, venc;
        TDateTime esperado;
    };
    // One date alone gives no retirement date, and a zero date counts as missing. With 10 March
    // 2025 at 18:00 and 30 June the result is 10 March without the time, whichever of the two
    // fields holds the earlier one.
    const Caso casos[] = {
        {"neither", Variant::Null(), Variant::Null(), kNoDate},
        {"only fec_deja", D(2025, 3, 10), Variant::Null(), kNoDate},
        {"only fec_venc", Variant::Null(), D(2025, 3, 10), kNoDate},
        {"fec_deja zero", Variant::fromDate(0), D(2025, 3, 10), kNoDate},
        {"fec_deja earlier, with time", D(2025, 3, 10, 0.75), D(2025, 6, 30), fecha(2025, 3, 10)},
        {"fec_venc earlier", D(2025, 6, 30), D(2025, 3, 10, 0.5), fecha(2025, 3, 10)},
        {"same day", D(2024, 12, 31, 0.25), D(2024, 12, 31), fecha(2024, 12, 31)},
    };
    QList<QMap<QString, Variant>> filas;
    for (const Caso& c : casos)
        filas.append({{QStringLiteral("fec_deja"), c.deja}, {QStringLiteral("fec_venc"), c.venc},
                      {QStringLiteral("fec_ingr"), D(2000, 1, 1)}});
    Cargar(filas);
    // Confirms that each case became one row before the cursor and the table are walked together.
    ASSERT_EQ(vista.registros.last(), QStringLiteral("Registros: %1").arg(std::size(casos)));
    dtm->QryNmContr->First();
    // Row and case advance side by side, so the Next at the end of the body is what keeps them
    // paired.
    for (const Caso& c : casos) {
        EXPECT_EQ(dtm->GetFechaRetiro(), c.esperado) << c.nombre;
        dtm->QryNmContr->Next();
    }
}

TEST_F(DtmFechas, FinalDateIsTheRetirementButNeverAfterTheElaborationDate)
{
    // Noon, so the results show which date was returned: the elaboration date keeps its half day,
    // a retirement date is whole.
    const TDateTime elabora = fecha(2025, 5, 15) + 0.5;  // kept with its time
    struct Caso
    {
        const char* nombre;
        Variant deja, venc;
        TDateTime esperado;
    };
    // The earlier of the retirement and the elaboration date wins, and without a retirement the
    // latter is used. For a retirement on 15 May itself, midnight is before noon, so the whole day
    // is returned and not the date with its time.
    const Caso casos[] = {
        {"no retirement", Variant::Null(), Variant::Null(), elabora},
        {"fec_deja without fec_venc", D(2025, 3, 10), Variant::Null(), elabora},
        {"retired before", D(2025, 3, 10, 0.75), D(2025, 3, 10), fecha(2025, 3, 10)},
        {"retired after", D(2025, 8, 1), D(2025, 12, 31), elabora},
        {"retired that day", D(2025, 5, 15), D(2025, 5, 15), fecha(2025, 5, 15)},
    };
    QList<QMap<QString, Variant>> filas;
    for (const Caso& c : casos)
        filas.append({{QStringLiteral("fec_deja"), c.deja}, {QStringLiteral("fec_venc"), c.venc}});
    Cargar(filas);
    // Set before the loop because GetFechaFinal takes no argument and reads the limit from the
    // module.
    dtm->gFechaElabora = elabora;
    dtm->QryNmContr->First();
    for (const Caso& c : casos) {
        EXPECT_EQ(dtm->GetFechaFinal(), c.esperado) << c.nombre;
        dtm->QryNmContr->Next();
    }
}

TEST_F(DtmFechas, InitialDateIsTheLaterOfTheDateAndTheStart)
{
    // Both rows start on the same day, one of them with a time, so the expected dates below hold
    // for either.
    Cargar({{{QStringLiteral("fec_ingr"), D(2020, 2, 1, 0.3)}}, {{QStringLiteral("fec_ingr"), D(2020, 2, 1)}}});
    struct Caso
    {
        const char* nombre;
        // This name hides the function fecha only inside the struct; the table below still calls
        // the function.
        TDateTime fecha;
        TDateTime esperado;
    };
    // The result is a whole day in each case: a date before the start gives way to 1 February
    // 2020, and 4 July 2021 at 21:36 comes back as 4 July without the time.
    const Caso casos[] = {
        {"none given", kNoDate, fecha(2020, 2, 1)},
        {"before the start", fecha(2019, 12, 31), fecha(2020, 2, 1)},
        {"after the start, with time", fecha(2021, 7, 4) + 0.9, fecha(2021, 7, 4)},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(dtm->GetFechaInicial(c.fecha), c.esperado) << c.nombre;
}

TEST_F(DtmFechas, CreationSetsTheTransitionDateAndTheQueryObject)
{
    EXPECT_EQ(dtm->gFECHA_TRANSICION, fecha(1997, 1, 1));
    EXPECT_FALSE(dtm->gImprimiendo);
    ASSERT_NE(dtm->gConsultasDB, nullptr);
    // As a child object in Qt terms, the query object is deleted together with the module.
    EXPECT_EQ(dtm->gConsultasDB->parent(), dtm.get());
    // Of the in-memory datasets, this one is ready for use after DoCreate, whereas cdsIngresos is
    // still closed and needs CreateDataSet first.
    EXPECT_TRUE(dtm->cdsPartidasComputables->Active());
    EXPECT_TRUE(dtm->cdsPartidasComputables->IsEmpty());
    EXPECT_FALSE(dtm->cdsIngresos->Active());
    dtm->QryNmContr->Close();
    EXPECT_EQ(vista.registros, QStringList());  // a closed dataset closing again says nothing
}

// ---------------------------------------------------------------------------------------------
// New records of the in-memory datasets

TEST_F(DtmFechas, NewRecordsAreNumberedByTheRowCount)
{
    // The checks read the record between Append and Post, so they see the values given to a new
    // record and not something filled in when it is saved.
    TClientDataSet& p = *dtm->cdsPartidasComputables;
    for (int i = 1; i <= 3; ++i) {
        p.Append();
        EXPECT_EQ(p.FieldByName(QStringLiteral("Id")).AsInteger(), i);
        EXPECT_TRUE(p.FieldByName(QStringLiteral("Porcentaje")).IsNull());
        // Comparing the value itself tells a zero from a null, which reading it as a number might
        // not.
        EXPECT_EQ(p.FieldByName(QStringLiteral("Valor")).Value(), Variant(0.0));
        p.FieldByName(QStringLiteral("Descripcion")).SetAsString(QStringLiteral("fila"));
        p.Post();
    }
    EXPECT_EQ(p.RecordCount(), 3);

    TClientDataSet& ing = *dtm->cdsIngresos;
    // Needed because this dataset is still closed after DoCreate.
    ing.CreateDataSet();
    ing.Append();
    EXPECT_EQ(ing.FieldByName(QStringLiteral("Id")).AsInteger(), 1);
    EXPECT_TRUE(ing.FieldByName(QStringLiteral("Descripcion")).IsNull());
    EXPECT_TRUE(ing.FieldByName(QStringLiteral("Porcentaje")).IsNull());
    EXPECT_EQ(ing.FieldByName(QStringLiteral("Valor")).Value(), Variant(0.0));
    ing.Post();
    ing.Append();
    // One posted row gives 2 for the next record; Cancel then drops it again.
    EXPECT_EQ(ing.FieldByName(QStringLiteral("Id")).AsInteger(), 2);
    ing.Cancel();

    TClientDataSet& egr = *dtm->cdsEgresos;
    egr.CreateDataSet();
    egr.Append();
    EXPECT_EQ(egr.FieldByName(QStringLiteral("Id")).AsInteger(), 1);
    EXPECT_EQ(egr.FieldByName(QStringLiteral("ValorLibranza")).Value(), Variant(0.0));
    EXPECT_EQ(egr.FieldByName(QStringLiteral("ValorCuota")).Value(), Variant(0.0));
    // Only the number and the two amounts get a starting value; these fields must stay null.
    for (const char* f : {"Descripcion", "FechaInicio", "FechaFin", "sec_conc"})
        EXPECT_TRUE(egr.FieldByName(QString::fromLatin1(f)).IsNull()) << f;
    egr.Post();

    // After a load with the result's own structure (lower-case names, no FechaFin) the
    // handler still numbers the rows.
    egr.Close();
    // Removes the fields the module defined, so the dataset takes its structure from the packet.
    egr.ClearFields();
    TDataPacket paquete;
    paquete.fields = {{QStringLiteral("ID"), TFieldType::ftInteger}, {QStringLiteral("descripcion"), TFieldType::ftString, 60},
                      {QStringLiteral("VALORLIBRANZA"), TFieldType::ftFloat}};
    // The loaded row has ID 205, yet the next record must get 2: the number is the row count plus
    // one, not the highest Id plus one.
    paquete.rows = {{Variant(205), Variant(u"LIBRANZA"), Variant(10.0)}};
    egr.LoadFromPacket(paquete);
    egr.Append();
    // The packet spells this field "ID", so this also shows that field names are found regardless
    // of case.
    EXPECT_EQ(egr.FieldByName(QStringLiteral("Id")).AsInteger(), 2);
    EXPECT_EQ(egr.FieldByName(QStringLiteral("ValorLibranza")).Value(), Variant(0.0));
    egr.Cancel();
}

// ---------------------------------------------------------------------------------------------
// Entity name of the retroactive rows

TEST_P(DtmServidor, RetroactiveRowsNameTheHealthAndPensionEntitiesOfTheMonth)
{
    // A staff contract of company 1 paid the 2026 retroactive with health and pension items.
    const auto c = Leer(QStringLiteral("SELECT DISTINCT A.COD_EMPL, A.NRO_CONT FROM NM_ACUMU A WHERE A.COD_EMPR = 1 "
                                       "AND A.TIP_NOMI = 'X' AND A.COD_CONC = 653 ORDER BY A.COD_EMPL"));
    ASSERT_FALSE(c->IsEmpty());
    const double empl = c->FieldByName(QStringLiteral("COD_EMPL")).AsFloat();
    const QString cont = c->FieldByName(QStringLiteral("NRO_CONT")).AsString();
    Contrato(empl, cont);

    // Finds the entity name on its own for April 2026. The column name is joined to the text
    // because a parameter can only stand for a value; the rest is bound. If no row matches, the
    // marker "(ninguna)" makes the comparison fail instead of passing as an empty name.
    const auto entidad = [&](const QString& columna, const QString& tipo) {
        const auto r = Leer(QStringLiteral("SELECT E.NOM_ENTI FROM NM_AUTOL A, NM_ENTID E WHERE A.COD_EMPR = 1 "
                                           "AND A.COD_EMPL = :EMPL AND A.NRO_CONT = :CONT AND A.SIN_NOVE = 'N' "
                                           "AND A.FEC_PROC >= :DESDE AND A.FEC_PROC <= :HASTA AND E.COD_EMPR = 1 "
                                           "AND E.TIP_ENTI = :TIPO AND E.COD_SUCU = 0 AND E.COD_ENTI = A.")
                                + columna,
                            {{QStringLiteral("EMPL"), Variant(empl)},
                             {QStringLiteral("CONT"), Variant(cont)},
                             {QStringLiteral("DESDE"), Variant::fromDate(fecha(2026, 4, 1))},
                             {QStringLiteral("HASTA"), Variant::fromDate(fecha(2026, 4, 30))},
                             {QStringLiteral("TIPO"), Variant(tipo)}});
        return r->IsEmpty() ? QStringLiteral("(ninguna)") : r->FieldByName(QStringLiteral("NOM_ENTI")).AsString();
    };
    const QString eps = entidad(QStringLiteral("ENT_SALU"), QStringLiteral("EPS"));
    const QString afp = entidad(QStringLiteral("ENT_PENS"), QStringLiteral("AFP"));

    SClientDataSet& r = *dtm->QryNmAcumuResRetro;
    // The parameters are set by name here, in contrast to the table of datasets, which sets them
    // by position.
    r.ParamByName(QStringLiteral("P_COD_EMPR")).SetAsSmallInt(1);
    r.ParamByName(QStringLiteral("P_COD_EMPL")).SetAsFloat(empl);
    r.ParamByName(QStringLiteral("P_NRO_CONT")).SetAsString(cont);
    // The period runs from January to April, but the settlement is looked up for April alone, as
    // the dates checked at the end show.
    r.ParamByName(QStringLiteral("P_FEC_DESD")).SetAsDateTime(fecha(2026, 1, 1));
    r.ParamByName(QStringLiteral("P_FEC_HAST")).SetAsDateTime(fecha(2026, 4, 30));
    r.ParamByName(QStringLiteral("P_COD_PROT")).SetValue(Variant(11));
    r.Open();
    // Item 601 belongs to no entity and must have an empty name, 651 takes the health entity, and
    // both 652 and 653 the pension entity.
    const QMap<int, QString> esperado{{601, QString()}, {651, eps}, {652, afp}, {653, afp}};
    QMap<int, QString> leido;
    // The entity name is read while moving through the rows, since it is worked out per row. If an
    // item has several rows, the map keeps the name of the last one.
    for (r.First(); !r.Eof(); r.Next())
        leido[r.FieldByName(QStringLiteral("COD_CONC")).AsInteger()] = r.FieldByName(QStringLiteral("DtfNmEnti")).AsString();
    // The default text separates an item without a row from one with an empty name; otherwise 601
    // would pass even if it were absent.
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it)
        EXPECT_EQ(leido.value(it.key(), QStringLiteral("(sin fila)")), it.value()) << it.key();
    // Consecutive rows of the same month and contract share the settlement rows.
    EXPECT_TRUE(dtm->QryNmAutol->Active());
    // The parameters still hold the last lookup: the first and last day of April, so the month was
    // widened from the row's date to its full length.
    EXPECT_EQ(dtm->QryNmAutol->ParamByName(QStringLiteral("FECINIC")).AsDateTime(), fecha(2026, 4, 1));
    EXPECT_EQ(dtm->QryNmAutol->ParamByName(QStringLiteral("FECFINA")).AsDateTime(), fecha(2026, 4, 30));
}

}  // namespace

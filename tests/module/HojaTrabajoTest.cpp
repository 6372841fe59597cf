// The staff worksheet's per-contract data, identification memos and service-record table,
// on the demo data of an application server in this process (SQLite always, PostgreSQL when
// ZB_PG_CONNINFO names a cluster) plus a few contracts of the tests' own.

#include "module/DTalvorn.h"
#include "module/UTalvorn.h"

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/report/Report.h"
#include "platform/report/ReportObjects.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"
#include "shared/uTbxConsultasZBO.h"
#include "suite/base/Application.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/base/Ugnproce.h"
#include "suite/components/SClientDataSet.h"
#include "suite/server/DataFolder.h"
#include "suite/server/demo/DemoData.h"
#include "suite/server/store/ServerSettings.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <memory>
#include <ostream>

#include "ServerTestSupport.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the global namespace
// where QString is declared. Moved into the unnamed namespace below, it would no longer be found,
// and a failed comparison would not show the string as quoted text.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The items are quoted one by one, so an empty item or a trailing space shows in a failure
// message. A list of a and b prints as { "a" "b" }, and an empty list as { }.
static void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{ ";
    for (const QString& s : l)
        *os << '"' << s.toStdString() << "\" ";
    *os << "}";
}

namespace {

// Serves both as the test parameter and as the key under which the fixture keeps the data folder
// of that engine.
enum class Motor { SQLite, PostgreSQL };

// This user is added on top of the demo initialisation, and both the loading of the contracts and
// the fixture log in with it. The same password is given to the initialisation and to this user.
const QString kUsuario = QStringLiteral("hoja");
const QString kClave = QStringLiteral("clave-de-prueba");

// The result is a day number at midnight, so tests add a fraction for a time of day: F(2000, 5,
// 10) + 0.75 is 18:00 of that day. The casts narrow int to the 16-bit arguments without a warning.
TDateTime F(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

Variant Fecha(int y, int m, int d)
{
    return Variant::fromDate(F(y, m, d));
}

Variant T(const char* s)
{
    return Variant(QString::fromUtf8(s));
}

// The tests' own contracts, all of company 1.
constexpr double kActivo2010 = 990000001;        // 1 March 2010, active
// This contract also has a paid absence of five days, 20 to 24 May 2013, which the expected
// results leave out.
constexpr double kAusencia2010 = 990000002;      // the same with 10 unpaid days in May 2013
constexpr double kDesde1990 = 990000003;         // 1 January 1990, active
constexpr double kDesde2013 = 990000004;         // 1 January 2013, active
constexpr double kRetirado2012 = 990000005;      // 10 May 2000, retired 31 August 2012
// Together with kEnTransicion this brackets 1 January 1997 by one day on each side. Salary and
// allowances are the same, so a difference in computable items between the two comes from the
// start date or from the extra salary and deduction rows added here.
constexpr double kAntesTransicion = 990000006;   // 31 December 1996, with payroll in June 2013
constexpr double kEnTransicion = 990000007;      // 1 January 1997, the same payroll
constexpr double kSinDatos = 990000008;          // no salary, payroll, post or known civil state
constexpr double kUnaFecha = 990000009;          // not active, retirement without end of contract
constexpr double kAusencias2012 = 990000010;     // 1 January 2012, three unpaid absences
// The food subsidy is 50000 in NM_ACUMU and 20000 in NM_PRENO, two different amounts so that a
// test can see which row was taken and that 70000 was not.
constexpr double kDosTablas = 990000011;         // food subsidy accumulated in two tables
constexpr double kSinIngreso = 990000012;        // active, no start date

// A server data folder with the demo data and the tests' contracts; on PostgreSQL a private
// database, dropped at the end.
class CarpetaHoja
{
public:
    // The order matters: the engine settings must be in the folder before the demo data is
    // created, and the user must exist before cargarContratos logs in with it.
    explicit CarpetaHoja(Motor motor) : m_motor(motor)
    {
        // With SQLite no settings are written here and m_base stays empty. With PostgreSQL the
        // database must exist first, because its connection text goes into the saved settings.
        if (motor == Motor::PostgreSQL) {
            m_base.emplace();
            ServerSettings s;
            s.dataDir = m_dir.path();
            s.engine = ServerSettings::Engine::PostgreSQL;
            s.connection = m_base->connection();
            s.Save();
        }
        zbtest::InitDemoFolder(m_dir.path(), kClave);
        DataFolder::AddUser(m_dir.path(), kUsuario, kClave);
        cargarContratos();
    }

    // The folder is a QTemporaryDir and is deleted with this object, so the path is good only
    // while the CarpetaHoja lives.
    QString dir() const { return m_dir.path(); }

private:
    // Builds one INSERT with a marker per column and runs it once per row. Columns A and B of
    // table X give INSERT INTO X (A, B) VALUES (:A, :B). A row must list its values in the order
    // of columnas. Values are bound, so the apostrophe in 7'A needs no escaping, but table and
    // column names go into the text as they are.
    void insertar(TbxConsultasZBO& q, const QString& tabla, const QStringList& columnas,
                  const QList<QList<Variant>>& filas)
    {
        QStringList marcas;
        for (const QString& c : columnas)
            marcas << QStringLiteral(":") + c;
        // The three texts are replaced in a single arg call, so a percent sign in one of them
        // could not be taken for a later place marker.
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(tabla, columnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
        for (const QList<Variant>& f : filas)
            q.EjecutarSQL(sql, VarArrayOf(f));
    }

    // Loads the rows through the application server's own connection and not by direct SQL on the
    // engine, so the same code fills SQLite and PostgreSQL. Employees go first, then contracts,
    // then absences and payroll.
    void cargarContratos()
    {
        TDCOMConnection conexion;
        conexion.SetServerName(QStringLiteral("ZTalvorn.ZTalvornDmr"));
        conexion.SetProtocol(QStringLiteral("local"));
        conexion.SetServer(m_dir.path());
        conexion.Login(kUsuario, kClave);
        TbxConsultasZBO q(nullptr, &conexion);
        q.SetCodEmpr(1).Init();

        struct Persona { double id; const char* estCivi; };
        // Tests rely on two of these codes: the lower-case c of kAusencia2010 must still give
        // "Casado(a)", and X of kSinDatos has no description and is printed as it stands.
        const Persona personas[] = {{kActivo2010, "C"}, {kAusencia2010, "c"}, {kDesde1990, "S"}, {kDesde2013, "V"},
                                    {kRetirado2012, "D"}, {kAntesTransicion, "C"}, {kEnTransicion, "C"},
                                    {kSinDatos, "X"}, {kUnaFecha, "U"}, {kAusencias2012, "O"}, {kDosTablas, "C"},
                                    {kSinIngreso, "C"}};
        // Country, department and municipality of residence are 0 for these people. The
        // identification test counts on that when it expects an empty mmDepartamento.
        for (const Persona& p : personas)
            insertar(q, QStringLiteral("BI_EMPLE"),
                     {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NOM_EMPL"),
                      QStringLiteral("APE_EMPL"), QStringLiteral("EST_CIVI"), QStringLiteral("DIR_RESI"),
                      QStringLiteral("TEL_RESI"), QStringLiteral("PAI_RESI"), QStringLiteral("DTO_RESI"),
                      QStringLiteral("MPI_RESI")},
                     {{Variant(1), Variant(p.id), T("PRUEBA"), T("HOJA DE TRABAJO"), T(p.estCivi),
                       T("CALLE 10 No. 5-20"), T("3001234567"), Variant(0), Variant(0), Variant(0)}});

        // The order of these columns is the order in which the contrato lambda below lists its
        // values, so a column added here needs a value at the same place there.
        const QStringList contr{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                                QStringLiteral("FEC_INGR"), QStringLiteral("IND_ACTI"), QStringLiteral("FEC_DEJA"),
                                QStringLiteral("FEC_VENC"), QStringLiteral("RES_DEJA"), QStringLiteral("FEC_RESO"),
                                QStringLiteral("COD_CARG"), QStringLiteral("COD_MDEJ"), QStringLiteral("RES_POSE"),
                                QStringLiteral("FEC_POSE"), QStringLiteral("COD_GPRO"), QStringLiteral("RMT_NIVE")};
        // Fills in what the contracts share: company 1, contract number 7'A, posting resolution 77
        // and posting date 20 February 2010. The relation row of an active contract is expected to
        // show that 77 and that date. The apostrophe in the number makes a statement that pastes
        // it into its text fail.
        auto contrato = [](double id, Variant ingreso, const char* acti, Variant deja, Variant venc, Variant resDeja,
                           Variant reso, const char* cargo, Variant mdej) {
            return QList<Variant>{Variant(1), Variant(id), T("7'A"), ingreso, T(acti), deja, venc, resDeja, reso,
                                  T(cargo), mdej, T("77"), Fecha(2010, 2, 20), Variant(1), Variant(1)};
        };
        const Variant nada = Variant::Null();
        // kRetirado2012 has two different end dates, 31 August and 30 September 2012, and tests
        // expect the earlier to rule. kUnaFecha has FEC_DEJA without FEC_VENC. The post code of
        // kSinDatos matches no post and carries an apostrophe as well.
        insertar(q, QStringLiteral("NM_CONTR"), contr,
                 {contrato(kActivo2010, Fecha(2010, 3, 1), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kAusencia2010, Fecha(2010, 3, 1), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kDesde1990, Fecha(1990, 1, 1), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kDesde2013, Fecha(2013, 1, 1), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kRetirado2012, Fecha(2000, 5, 10), "I", Fecha(2012, 8, 31), Fecha(2012, 9, 30), T("123"),
                           Fecha(2013, 3, 5), "105002", T("01")),
                  contrato(kAntesTransicion, Fecha(1996, 12, 31), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kEnTransicion, Fecha(1997, 1, 1), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kSinDatos, Fecha(2005, 1, 1), "A", nada, nada, nada, nada, "ZZ'ZZZ", nada),
                  contrato(kUnaFecha, Fecha(2005, 1, 1), "I", Fecha(2012, 1, 31), nada, T("88"), Fecha(2012, 1, 20),
                           "009001", T("02")),
                  contrato(kAusencias2012, Fecha(2012, 1, 1), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kDosTablas, Fecha(1997, 1, 1), "A", nada, nada, nada, nada, "009001", nada),
                  contrato(kSinIngreso, nada, "A", nada, nada, nada, nada, "009001", nada)});

        const QStringList ausen{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                                QStringLiteral("FEC_DESD"), QStringLiteral("FEC_HAST"), QStringLiteral("COD_CONC"),
                                QStringLiteral("TIP_AUSE"), QStringLiteral("CAN_AUSE"), QStringLiteral("NUM_RESO"),
                                QStringLiteral("FEC_RESO")};
        // The absences share resolution number 0042, which the detail rows must repeat with its
        // leading zeros, so it is stored as text.
        auto ausencia = [](double id, Variant desde, Variant hasta, int conc, const char* tipo, Variant dias) {
            return QList<Variant>{Variant(1), Variant(id), T("7'A"), desde, hasta, Variant(conc), T(tipo), dias,
                                  T("0042"), Fecha(2013, 4, 20)};
        };
        // Type N rows are counted as unpaid and the R row is not. The first absence of
        // kAusencias2012 has 12 days in December 2011, before that contract starts, and 10 in
        // January 2012. The last one has a null day count, which must come out as 0 days.
        insertar(q, QStringLiteral("NM_AUSEN"), ausen,
                 {ausencia(kAusencia2010, Fecha(2013, 5, 1), Fecha(2013, 5, 10), 301, "N", Variant(10.0)),
                  ausencia(kAusencia2010, Fecha(2013, 5, 20), Fecha(2013, 5, 24), 303, "R", Variant(5.0)),
                  ausencia(kAusencias2012, Fecha(2011, 12, 20), Fecha(2012, 1, 10), 302, "N", Variant(22.0)),
                  ausencia(kAusencias2012, Fecha(2012, 3, 1), Fecha(2012, 4, 14), 301, "N", Variant(45.0)),
                  ausencia(kAusencias2012, Fecha(2012, 6, 1), Fecha(2012, 6, 5), 301, "N", Variant::Null())});

        const QStringList hsuel{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                                QStringLiteral("FEC_NOVE"), QStringLiteral("RMT_HSUE"), QStringLiteral("SUE_BASI")};
        const QStringList acum{QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                               QStringLiteral("FEC_ACUM"), QStringLiteral("TIP_NOMI"), QStringLiteral("COD_CONC"),
                               QStringLiteral("SEC_CONC"), QStringLiteral("VAL_ACUM")};
        // Makes a payroll value dated 30 June 2013, the last day of the month in which most tests
        // elaborate the worksheet. The row fits both NM_ACUMU and NM_PRENO, since they are filled
        // with the same columns.
        auto valor = [](double id, int conc, int sec, double v) {
            return QList<Variant>{Variant(1), Variant(id), T("7'A"), Fecha(2013, 6, 30), T("N"), Variant(conc),
                                  Variant(sec), Variant(v)};
        };
        for (double id : {kAntesTransicion, kEnTransicion, kDosTablas}) {
            // Three salaries in time order. For a worksheet of 15 June 2013 the one in force is
            // 1200000, from 1 January 2013. 900000 is already replaced, and 1500000 starts on 1
            // July and must not be picked although it is the latest.
            insertar(q, QStringLiteral("NM_HSUEL"), hsuel,
                     {{Variant(1), Variant(id), T("7'A"), Fecha(1996, 12, 31), Variant(1), Variant(900000.0)},
                      {Variant(1), Variant(id), T("7'A"), Fecha(2013, 1, 1), Variant(2), Variant(1200000.0)},
                      {Variant(1), Variant(id), T("7'A"), Fecha(2013, 7, 1), Variant(3), Variant(1500000.0)}});
            insertar(q, QStringLiteral("NM_ACUMU"), acum,
                     {valor(id, DemoFacts::kFoodConcept, 0, 50000), valor(id, DemoFacts::kTransportConcept, 0, 60000)});
        }
        insertar(q, QStringLiteral("NM_PRENO"), acum, {valor(kDosTablas, DemoFacts::kFoodConcept, 0, 20000)});
        // Income in both tables, a deduction without instalment and an instalment deduction.
        insertar(q, QStringLiteral("NM_ACUMU"), acum,
                 {valor(kAntesTransicion, 1, 0, 1200000), valor(kAntesTransicion, DemoFacts::kHealthConcept, 0, 48000),
                  valor(kAntesTransicion, DemoFacts::kLoanConcept, 3, 150000)});
        // A second salary amount for the same month, in the other table. The income test expects
        // it as a row of its own beside 1200000, not added to it.
        insertar(q, QStringLiteral("NM_PRENO"), acum, {valor(kAntesTransicion, 1, 0, 100000)});
        // The loan behind the instalment of 150000. It is tied to the payroll row by concept and
        // by sequence 3, so both must match for the deduction to show the total of 3600000 and its
        // start date.
        insertar(q, QStringLiteral("NM_NOVED"),
                 {QStringLiteral("COD_EMPR"), QStringLiteral("COD_EMPL"), QStringLiteral("NRO_CONT"),
                  QStringLiteral("COD_CONC"), QStringLiteral("SEC_CONC"), QStringLiteral("FEC_PAGO"),
                  QStringLiteral("VAL_TOTA")},
                 {{Variant(1), Variant(kAntesTransicion), T("7'A"), Variant(DemoFacts::kLoanConcept), Variant(3),
                   Fecha(2013, 1, 1), Variant(3600000.0)}});
    }

    QTemporaryDir m_dir;
    Motor m_motor;
    // Declared after m_dir and so destroyed before it: the database goes first, then the folder
    // that holds its settings.
    std::optional<zbtest::PgDatabase> m_base;  // PostgreSQL only
};

// Every memo that the worksheet routines write.
QStringList NombresMemos()
{
    // These 21 names plus the 40 cells and 9 totals added below make the 70 that the template test
    // checks.
    QStringList nombres{QStringLiteral("mmCargo"), QStringLiteral("mmCargo2"), QStringLiteral("mmEstadoCivil"),
                        QStringLiteral("mmDireccionResidencia"), QStringLiteral("mmTelefonoResidencia"),
                        QStringLiteral("mmDepartamento"), QStringLiteral("mmCiudad"),
                        QStringLiteral("mmDisposicionRetiro"), QStringLiteral("mmCausalRetiro"),
                        QStringLiteral("mmFechaRetiro"), QStringLiteral("mmAFC"), QStringLiteral("mmFundamentoLegal"),
                        QStringLiteral("mmTipoReconocimiento"), QStringLiteral("mmRSP_Clase"),
                        QStringLiteral("mmRSP_numero"), QStringLiteral("mmRSP_Fecha"), QStringLiteral("mmRSP_FechaDesde"),
                        QStringLiteral("mmRSP_FechaHasta"), QStringLiteral("mmRSP_Agnios"), QStringLiteral("mmRSP_Meses"),
                        QStringLiteral("mmRSP_Dias")};
    // Five rows of eight cells. Columns 1 to 4 hold years, months, days and total days for the
    // current year, and columns 5 to 8 the same for the whole service.
    for (int fila = 1; fila <= 5; ++fila)
        for (int col = 1; col <= 8; ++col)
            nombres << QStringLiteral("mmRSP_%1_%2").arg(fila).arg(col);
    // Gives mmRSP_AA1 to mmRSP_DD3. Suffix 1 is the subtotal, 3 the difference and 2 the final
    // total, so the numbers do not follow the order of the sum.
    for (const char* t : {"AA", "MM", "DD"})
        for (int n = 1; n <= 3; ++n)
            nombres << QString::fromLatin1(t).prepend(QStringLiteral("mmRSP_")) + QString::number(n);
    return nombres;
}

// Those memos with the template's placeholder text.
std::unique_ptr<report::Report> Hoja()
{
    // Builds a small report in memory with the memos and nothing else. A memo that a routine does
    // not write keeps its xxx, so a comparison with an empty or computed text also proves that the
    // memo was written.
    const QStringList nombres = NombresMemos();
    QString xml = QStringLiteral("<Report name=\"frxHojaTrabajoPlanta\"><Page name=\"Page1\">"
                                 "<ReportTitle name=\"ReportTitle1\" height=\"200\">");
    int top = 0;
    // The position is kept below 190 so that a memo 2 high fits in the band of 200. Names go into
    // the XML unescaped, which works because they are plain letters, digits and underscores.
    for (const QString& n : nombres)
        xml += QStringLiteral("<Memo name=\"%1\" left=\"0\" top=\"%2\" width=\"50\" height=\"2\" text=\"xxx\"/>")
                   .arg(n).arg(top++ % 190);
    xml += QStringLiteral("</ReportTitle></Page></Report>");
    auto r = std::make_unique<report::Report>();
    r->LoadFromXml(xml.toUtf8(), QStringLiteral("hoja"));
    return r;
}

// Runs the worksheet routines against a real server, once per engine. SetUp logs in and wires a
// fresh form, data module and report. A test then calls Contrato, sets gFechaElabora, calls
// PrepararContrato to compute the datasets and totals, and calls LlenarHojaTrabajoPlanta and,
// where needed, LlenarTotalesServicio to write the memos it reads back.
class HojaServidor : public ::testing::TestWithParam<Motor>
{
protected:
    // One folder per engine is built at first use and shared by the tests that follow, so a test
    // that changed the stored rows would affect later ones.
    static std::map<Motor, std::unique_ptr<CarpetaHoja>>& Carpetas()
    {
        static std::map<Motor, std::unique_ptr<CarpetaHoja>> carpetas;
        return carpetas;
    }

    // Clearing the map here removes the folders and the private database at the end of the suite,
    // and does not leave that to the destruction of statics at program exit.
    static void TearDownTestSuite() { Carpetas().clear(); }

    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is. It
        // then finds empty pointers, which its reset calls accept.
        if (GetParam() == Motor::PostgreSQL && qEnvironmentVariableIsEmpty("ZB_PG_CONNINFO"))
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        // A reference to the map's slot, so the folder created below is stored for the next test.
        // If creating it throws, the slot stays empty and the next test tries again.
        auto& carpeta = Carpetas()[GetParam()];
        if (!carpeta)
            carpeta = std::make_unique<CarpetaHoja>(GetParam());

        Application().Tag = 1;
        forma = std::make_unique<TFrmTalvorn>();
        // The module's globals are plain pointers to objects owned by this fixture. They must be
        // set before the module's code runs and cleared before the objects go.
        FrmTalvorn = forma.get();
        // Borrowed from the form and not to be deleted here. It dangles once forma is reset.
        conexion = forma->DCOMCnction;
        conexion->SetProtocol(QStringLiteral("local"));
        conexion->SetServer(carpeta->dir());
        conexion->Login(kUsuario, kClave);
        // The absence statement is written in the dialect that this global names, so it has to
        // match the engine of the connection just opened.
        gStDriver = conexion->DriverName();

        dtm = std::make_unique<TDtmTalvorn>();
        DtmTalvorn = dtm.get();
        dtm->DataModuleCreate();
        // The data module's query helper and both datasets are pointed at the form's logged-in
        // connection, which ties their use to the life of the form.
        dtm->gConsultasDB->SetDCOM(conexion);
        dtm->gConsultasDB->SetCodEmpr(1).Init();
        dtm->QryNmContr->SetRemoteConnection(conexion);
        dtm->QryBiEmple->SetRemoteConnection(conexion);
        reporte = Hoja();
    }

    // Takes things down in the reverse order of SetUp. The data module goes before the form
    // because its datasets use the form's connection.
    void TearDown() override
    {
        reporte.reset();
        DtmTalvorn = nullptr;
        dtm.reset();
        FrmTalvorn = nullptr;
        forma.reset();
    }

    // Stands the contract dataset on one contract and loads its employee, as the worksheet
    // walk does.
    void Contrato(double codEmpl, const QString& nroCont = QStringLiteral("7'A"))
    {
        // Selects by company, employee and contract number with bound parameters. The employee
        // code is passed as a float because the tests hold it as a double.
        SClientDataSet& c = *dtm->QryNmContr;
        c.Close();
        // The statement names the company itself, so the dataset's own parameter set-up is held back.
        c.SetCommandText(QStringLiteral("SELECT * FROM NM_CONTR WHERE COD_EMPR = :HOJA_EMPR"
                                        " AND COD_EMPL = :HOJA_EMPL AND NRO_CONT = :HOJA_CONT"));
        c.ParamByName(QStringLiteral("HOJA_EMPR")).SetAsInteger(1);
        c.ParamByName(QStringLiteral("HOJA_EMPL")).SetAsFloat(codEmpl);
        c.ParamByName(QStringLiteral("HOJA_CONT")).SetAsString(nroCont);
        // The handler is put aside for this one Open and put back straight after, so later opens
        // of the dataset run it again.
        const TDataSet::TDataSetNotifyEvent antes = c.BeforeOpen;
        c.BeforeOpen = nullptr;
        c.Open();
        c.BeforeOpen = antes;
        // A failed ASSERT leaves this helper but not the calling test, which goes on and reports
        // further failures. The 'f' format prints 990000001 in full and not in exponent form.
        ASSERT_EQ(c.RecordCount(), 1) << qPrintable(QString::number(codEmpl, 'f', 0));
        // The employee is loaded separately because the civil state, address and telephone memos
        // are filled from it and not from the contract.
        SClientDataSet& e = *dtm->QryBiEmple;
        e.Close();
        e.ParamByName(QStringLiteral("COD_EMPR")).SetAsInteger(1);
        e.ParamByName(QStringLiteral("COD_EMPL")).SetAsFloat(codEmpl);
        e.Open();
    }

    // A missing memo answers a text of its own, so a wrong name shows up as a readable difference
    // and not as a null pointer.
    QString Memo(const QString& nombre) const
    {
        const report::Memo* m = reporte->FindMemo(nombre);
        return m ? m->text() : QStringLiteral("(sin memo)");
    }

    // Row r of the summary table, columns c to c + 3, as "y m d total".
    QString Fila(int r, int c) const
    {
        // Four empty memos give three spaces, not an empty string, which is what the test without
        // a start date compares with.
        QStringList v;
        for (int k = c; k < c + 4; ++k)
            v << Memo(QStringLiteral("mmRSP_%1_%2").arg(r).arg(k));
        return v.join(u' ');
    }

    QString Tres(const char* a, const char* b, const char* c) const
    {
        return QStringList{Memo(QString::fromLatin1(a)), Memo(QString::fromLatin1(b)), Memo(QString::fromLatin1(c))}
            .join(u' ');
    }

    // Visible rows of an in-memory dataset as "field=value" lists.
    static QStringList Filas(TDataSet& ds, const QStringList& campos)
    {
        // A row becomes its values joined by a bar, in the order of campos and without field
        // names. Null is written as the word null to tell it from an empty text. Rows come in the
        // dataset's current order, and the cursor is left at the end.
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList f;
            for (const QString& c : campos) {
                const TField& campo = ds.FieldByName(c);
                f << (campo.IsNull() ? QStringLiteral("null") : campo.AsString());
            }
            out << f.join(u'|');
        }
        return out;
    }

    // Members are destroyed from the last to the first, so even without TearDown the report and
    // the data module would go before the form whose connection they use.
    std::unique_ptr<TFrmTalvorn> forma;
    TDCOMConnection* conexion = nullptr;
    std::unique_ptr<TDtmTalvorn> dtm;
    std::unique_ptr<report::Report> reporte;
};

// ---- service-time table ----------------------------------------------------------------

struct CasoTiempo
{
    const char* nombre;
    double contrato;
    TDateTime elaboracion;
    // Printed order of the summary rows (1, 2, 3, 5, 4), each "y m d total".
    const char* anio[5];
    // Rows 1 to 5 read: time served, unpaid absences, the first less the second, the final sum,
    // and the work-year difference. Row 4 is row 3 plus row 5, as in 1185 + 16 = 1201 days.
    const char* servicio[5];
    const char* relacion[4];  // class, years, months, days
    const char* subtotal;
    // The expected figures fit five days for a full 360-day year plus a table value for the
    // remaining months. 1185 days are 3 years, 3 months and 15 days, so 15 + 1 = 16. For 8445 days
    // it is 115 + 2 = 117, written 0 3 27.
    const char* diferencia;
    // Subtotal plus difference, with 30 days carried as a month: 3 3 15 plus 0 0 16 is 3 3 31, so
    // 3 4 1.
    const char* total;
    // Kept apart from the printed total because the two can differ. With ten days of leave the
    // total reads 3 4 11 and these fields 3 3 21. For the start in 1990 they leave out the
    // difference and stay at 23 5 15.
    const char* liquidacion;  // gTotalAgnios, gTotalMeses, gTotalDias
};

// Totals count years of 360 days and months of 30, so 3 years, 3 months and 15 days are 1080 + 90
// + 15 = 1185. A span from 1 January to 31 December is 0 11 31, or 361 days, and becomes 1 0 1
// once it is normalised. The contract retired in 2012 has zeros for 2013 but keeps its 12 years of
// service.
const CasoTiempo kCasosTiempo[] = {
    {"activo desde 2010", kActivo2010, F(2013, 6, 15),
     {"0 5 15 165", "0 0 0 0", "0 5 15 165", "0 0 2 2", "0 5 17 167"},
     {"3 3 15 1185", "0 0 0 0", "3 3 15 1185", "0 0 16 16", "3 4 1 1201"},
     {"ACTA", "3", "3", "15"}, "3 3 15", "0 0 16", "3 4 1", "3 4 1"},
    {"con diez dias de licencia", kAusencia2010, F(2013, 6, 15),
     {"0 5 15 165", "0 0 10 10", "0 5 5 155", "0 0 2 2", "0 5 7 157"},
     {"3 3 15 1185", "0 0 10 10", "3 3 5 1175", "0 0 16 16", "3 3 21 1191"},
     {"ACTA", "3", "3", "15"}, "3 3 25", "0 0 16", "3 4 11", "3 3 21"},
    {"antes de la transicion", kDesde1990, F(2013, 6, 15),
     {"0 5 15 165", "0 0 0 0", "0 5 15 165", "0 0 0 0", "0 5 15 165"},
     {"23 5 15 8445", "0 0 0 0", "23 5 15 8445", "0 0 0 0", "23 5 15 8445"},
     {"ACTA", "23", "5", "15"}, "23 5 15", "0 3 27", "23 9 12", "23 5 15"},
    {"un anio calendario", kDesde2013, F(2013, 12, 31),
     {"0 11 31 361", "0 0 0 0", "1 0 1 361", "0 0 5 5", "1 0 6 366"},
     {"0 11 31 361", "0 0 0 0", "1 0 1 361", "0 0 5 5", "1 0 6 366"},
     {"ACTA", "0", "11", "31"}, "1 0 1", "0 0 5", "1 0 6", "1 0 6"},
    {"retirado antes del anio", kRetirado2012, F(2013, 6, 15),
     {"0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0"},
     {"12 3 22 4432", "0 0 0 0", "12 3 22 4432", "0 2 1 61", "12 5 23 4493"},
     {"RESOLUCIÓN", "12", "3", "22"}, "12 3 22", "0 2 1", "12 5 23", "12 5 23"},
};

TEST_P(HojaServidor, ServiceTimeTableAndRelationFollowTheWorkedExamples)
{
    // The cases run on one module and one report, so a value left over from the previous contract
    // would also make the next case fail.
    for (const CasoTiempo& caso : kCasosTiempo) {
        SCOPED_TRACE(caso.nombre);
        Contrato(caso.contrato);
        // Must be set before PrepararContrato, since the periods, the month and the totals are
        // worked out from this date.
        dtm->gFechaElabora = caso.elaboracion;
        dtm->PrepararContrato();
        dtm->LlenarHojaTrabajoPlanta(*reporte);
        // Row 5, the difference, is printed above row 4, the sum, so the expected arrays follow
        // the printed order and this array maps them to memo numbers.
        const int filas[] = {1, 2, 3, 5, 4};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(Fila(filas[i], 1), QString::fromLatin1(caso.anio[i])) << "fila " << filas[i];
            EXPECT_EQ(Fila(filas[i], 5), QString::fromLatin1(caso.servicio[i])) << "fila " << filas[i];
        }
        EXPECT_EQ(Memo(QStringLiteral("mmRSP_Clase")), QString::fromUtf8(caso.relacion[0]));
        EXPECT_EQ(Tres("mmRSP_Agnios", "mmRSP_Meses", "mmRSP_Dias"),
                  QStringList({QString::fromLatin1(caso.relacion[1]), QString::fromLatin1(caso.relacion[2]),
                               QString::fromLatin1(caso.relacion[3])})
                      .join(u' '));
        // Comes after LlenarHojaTrabajoPlanta, as in the order used wherever both are called. It
        // fills the nine AA, MM and DD memos below the relation row.
        dtm->LlenarTotalesServicio(*reporte);
        EXPECT_EQ(Tres("mmRSP_AA1", "mmRSP_MM1", "mmRSP_DD1"), QString::fromLatin1(caso.subtotal));
        EXPECT_EQ(Tres("mmRSP_AA3", "mmRSP_MM3", "mmRSP_DD3"), QString::fromLatin1(caso.diferencia));
        EXPECT_EQ(Tres("mmRSP_AA2", "mmRSP_MM2", "mmRSP_DD2"), QString::fromLatin1(caso.total));
        EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(dtm->gTotalAgnios).arg(dtm->gTotalMeses).arg(dtm->gTotalDias),
                  QString::fromLatin1(caso.liquidacion));
    }
}

TEST_P(HojaServidor, WithoutAStartDateNoServiceTimeIsStated)
{
    // With no start date the cells must be blank, not zero: a zero would state a service time. The
    // totals kept in the module are numbers and do fall to 0.
    Contrato(kSinIngreso);
    dtm->gFechaElabora = F(2013, 6, 15);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    for (int fila = 1; fila <= 5; ++fila) {
        EXPECT_EQ(Fila(fila, 1), QStringLiteral("   ")) << "fila " << fila;
        EXPECT_EQ(Fila(fila, 5), QStringLiteral("   ")) << "fila " << fila;
    }
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_FechaDesde")), QString());
    EXPECT_EQ(Tres("mmRSP_Agnios", "mmRSP_Meses", "mmRSP_Dias"), QStringLiteral("  "));
    EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(dtm->gTotalAgnios).arg(dtm->gTotalMeses).arg(dtm->gTotalDias),
              QStringLiteral("0 0 0"));
}

TEST_P(HojaServidor, RelationRowNamesTheResolutionOfARetiredContractAndTheActOfAnActiveOne)
{
    Contrato(kRetirado2012);
    dtm->gFechaElabora = F(2013, 6, 15);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_numero")), QStringLiteral("123"));
    // The date beside the resolution number is the retirement day, not the resolution's own date
    // of 5 March 2013, which appears in mmDisposicionRetiro.
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_Fecha")), QStringLiteral("31/08/2012"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_FechaDesde")), QStringLiteral("10/05/2000"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_FechaHasta")), QStringLiteral("31/08/2012"));

    // The elaboration date set above stays in force. It closes the period of an active contract,
    // hence 15/06/2013 as the end date, while number and date come from the posting fields.
    Contrato(kActivo2010);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_Clase")), QStringLiteral("ACTA"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_numero")), QStringLiteral("77"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_Fecha")), QStringLiteral("20/02/2010"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_FechaDesde")), QStringLiteral("01/03/2010"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_FechaHasta")), QStringLiteral("15/06/2013"));
}

TEST_P(HojaServidor, AContractStartingAfterTheElaborationDateGetsOneDayInItsRelationRow)
{
    // The start lies half a year after the elaboration date, so the span is negative. The relation
    // row stops at one day, the service row stays at zero, and the contract still counts as
    // active.
    Contrato(kDesde2013);
    dtm->gFechaElabora = F(2012, 6, 15);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    EXPECT_EQ(Tres("mmRSP_Agnios", "mmRSP_Meses", "mmRSP_Dias"), QStringLiteral("0 0 1"));
    EXPECT_EQ(Fila(1, 5), QStringLiteral("0 0 0 0"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_Clase")), QStringLiteral("ACTA"));
    EXPECT_EQ(Memo(QStringLiteral("mmFechaRetiro")), QString());
}

// ---- identification --------------------------------------------------------------------

TEST_P(HojaServidor, IdentificationMemosOfAnActiveAndOfARetiredContract)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    // Opening the contracts empties the edits; the user types afterwards.
    Contrato(kActivo2010);
    // Brackets and tags are what a report would evaluate or format, so this text shows whether the
    // memo is treated as literal.
    forma->edtAFC->setText(QStringLiteral("FONDO <b>[X]</b>"));
    forma->edtTipoReconocimiento->setText(QStringLiteral("PENSIÓN"));
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    EXPECT_EQ(Memo(QStringLiteral("mmCargo")), QStringLiteral("009001 - JEFE DE OFICINA"));
    EXPECT_EQ(Memo(QStringLiteral("mmCargo2")), QStringLiteral("JEFE DE OFICINA"));
    EXPECT_EQ(Memo(QStringLiteral("mmEstadoCivil")), QStringLiteral("Casado(a)"));
    EXPECT_EQ(Memo(QStringLiteral("mmDireccionResidencia")), QStringLiteral("CALLE 10 No. 5-20"));
    EXPECT_EQ(Memo(QStringLiteral("mmTelefonoResidencia")), QStringLiteral("3001234567"));
    EXPECT_EQ(Memo(QStringLiteral("mmDepartamento")), QString());
    for (const char* m : {"mmDisposicionRetiro", "mmCausalRetiro", "mmFechaRetiro"})
        EXPECT_EQ(Memo(QString::fromLatin1(m)), QString()) << m;
    // Typed text is written as it stands, never read as an expression.
    EXPECT_EQ(Memo(QStringLiteral("mmAFC")), QStringLiteral("FONDO <b>[X]</b>"));
    EXPECT_TRUE(reporte->FindMemo(QStringLiteral("mmAFC"))->isLiteral());
    EXPECT_EQ(Memo(QStringLiteral("mmTipoReconocimiento")), QStringLiteral("PENSIÓN"));
    EXPECT_FALSE(Memo(QStringLiteral("mmFundamentoLegal")).isEmpty());

    Contrato(kRetirado2012);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    EXPECT_EQ(Memo(QStringLiteral("mmCargo")), QStringLiteral("105002 - ASESOR"));
    EXPECT_EQ(Memo(QStringLiteral("mmEstadoCivil")), QStringLiteral("Divorciado(a)"));
    // Combines RES_DEJA with FEC_RESO written as a long date. The short date in mmFechaRetiro is
    // the retirement day instead.
    EXPECT_EQ(Memo(QStringLiteral("mmDisposicionRetiro")), QStringLiteral("Resolución No.123 del 05 de marzo de 2013"));
    // The code alone is checked, because the description after the dash comes from the demo data.
    EXPECT_TRUE(Memo(QStringLiteral("mmCausalRetiro")).startsWith(QStringLiteral("01 - ")))
        << qPrintable(Memo(QStringLiteral("mmCausalRetiro")));
    EXPECT_EQ(Memo(QStringLiteral("mmFechaRetiro")), QStringLiteral("31/08/2012"));

    // The next active contract clears what the retired one left.
    Contrato(kActivo2010);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    for (const char* m : {"mmDisposicionRetiro", "mmCausalRetiro", "mmFechaRetiro"})
        EXPECT_EQ(Memo(QString::fromLatin1(m)), QString()) << m;
}

TEST_P(HojaServidor, IdentificationOfAContractWithoutPostOrKnownCivilState)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kSinDatos);
    // The text typed here must survive PrepararContrato, as the contract has no department of its
    // own to put in its place.
    forma->edtDepartamento->setText(QStringLiteral("TOLIMA (escrito)"));
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    // The post is looked up by a code containing an apostrophe. Finding none must leave both memos
    // blank, without an error and without the bare code.
    EXPECT_EQ(Memo(QStringLiteral("mmCargo")), QString());
    EXPECT_EQ(Memo(QStringLiteral("mmCargo2")), QString());
    EXPECT_EQ(Memo(QStringLiteral("mmEstadoCivil")), QStringLiteral("X"));
    EXPECT_EQ(Memo(QStringLiteral("mmDepartamento")), QStringLiteral("TOLIMA (escrito)"));
    for (const char* m : {"mmDisposicionRetiro", "mmCausalRetiro", "mmFechaRetiro"})
        EXPECT_EQ(Memo(QString::fromLatin1(m)), QString()) << m;
}

TEST_P(HojaServidor, RetirementMemosStayEmptyUntilTheRetirementDay)
{
    // Both retirement dates set, the earlier one after the elaboration date: still active.
    dtm->gFechaElabora = F(2012, 6, 15);
    // The dates are 31 August and 30 September 2012, both after 15 June 2012. The period therefore
    // ends on the elaboration date and the row is headed ACTA.
    Contrato(kRetirado2012);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    for (const char* m : {"mmDisposicionRetiro", "mmCausalRetiro", "mmFechaRetiro"})
        EXPECT_EQ(Memo(QString::fromLatin1(m)), QString()) << m;
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_Clase")), QStringLiteral("ACTA"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_FechaHasta")), QStringLiteral("15/06/2012"));

    // A lower-case civil-state code finds its description.
    Contrato(kAusencia2010);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    EXPECT_EQ(Memo(QStringLiteral("mmEstadoCivil")), QStringLiteral("Casado(a)"));
}

TEST_P(HojaServidor, EveryMemoOfTheWorksheetTemplateIsWritten)
{
    // Replaces the small report of the fixture with the template from the resources, so a memo
    // renamed or dropped there is noticed.
    reporte = std::make_unique<report::Report>();
    reporte->LoadFromFile(QStringLiteral(":/reports/frxHojaTrabajoPlanta.xml"));
    const QStringList nombres = NombresMemos();
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kRetirado2012);
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    dtm->LlenarTotalesServicio(*reporte);
    // 21 single names, 5 rows of 8 cells and 3 letters by 3 numbers: 21 + 40 + 9 = 70. The exact
    // count guards against a loop that silently covers fewer names.
    ASSERT_EQ(nombres.size(), 70);
    for (const QString& nombre : nombres) {
        const report::Memo* m = reporte->FindMemo(nombre);
        ASSERT_NE(m, nullptr) << qPrintable(nombre);
        EXPECT_TRUE(m->isLiteral()) << qPrintable(nombre);
        EXPECT_FALSE(m->text().startsWith(QStringLiteral("xxx"))) << qPrintable(nombre);
    }
    // The days of the final total for this contract, 12 5 23: the 22 days served plus the 1 day of
    // the difference 0 2 1.
    EXPECT_EQ(reporte->FindMemo(QStringLiteral("mmRSP_DD2"))->text(), QStringLiteral("23"));
}

TEST_P(HojaServidor, ARetirementWithoutEndOfContractShowsTheZeroDate)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kUnaFecha);
    // The date is before FEC_DEJA, 31 January 2012, yet the contract is inactive. The absent end
    // of contract counts as day zero, 30 December 1899, and as the earlier of the two dates it
    // rules.
    EXPECT_FALSE(dtm->EstaActivoEn(F(2011, 6, 1)));
    dtm->PrepararContrato();
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    EXPECT_EQ(Memo(QStringLiteral("mmFechaRetiro")), QStringLiteral("30/12/1899"));
    EXPECT_EQ(Memo(QStringLiteral("mmDisposicionRetiro")), QStringLiteral("Resolución No.88 del 20 de enero de 2012"));
    EXPECT_EQ(Memo(QStringLiteral("mmRSP_Clase")), QStringLiteral("RESOLUCIÓN"));
}

TEST_P(HojaServidor, ActivityOnADateFollowsStartAndRetirementDays)
{
    Contrato(kRetirado2012);
    dtm->gFechaElabora = F(2013, 6, 15);
    // The start day counts as active whatever the time of day, and the retirement day itself is
    // already inactive. 30 August 2012 is thus the last active day.
    const struct { TDateTime fecha; bool activo; } casos[] = {
        {F(2000, 5, 9), false}, {F(2000, 5, 10) + 0.75, true}, {F(2012, 8, 30), true},
        {F(2012, 8, 31), false}, {F(2013, 6, 15), false}};
    for (const auto& c : casos)
        EXPECT_EQ(dtm->EstaActivoEn(c.fecha), c.activo) << qPrintable(DateTimeToStr(c.fecha));

    // Without retirement dates the activity has no end, so a date far ahead is active. The day
    // before the start is not.
    Contrato(kActivo2010);
    EXPECT_FALSE(dtm->EstaActivoEn(F(2010, 2, 28)));
    EXPECT_TRUE(dtm->EstaActivoEn(F(2030, 1, 1)));
}

TEST_P(HojaServidor, LevelNameOfAnAnniversaryNumber)
{
    Contrato(kActivo2010);
    // The name itself depends on the demo data, so the test asks just for some text. An unknown
    // number must give an empty text and not an error.
    EXPECT_FALSE(dtm->GetNombreNivelAnive(1).isEmpty());
    EXPECT_EQ(dtm->GetNombreNivelAnive(9999), QString());
}

// ---- computable items, income and deductions ------------------------------------------

const QStringList kCamposPartida{QStringLiteral("Id"), QStringLiteral("Valor")};

QStringList Partidas(TDataSet& ds)
{
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << QStringLiteral("%1=%2").arg(ds.FieldByName(QStringLiteral("Id")).AsInteger())
                   .arg(ds.FieldByName(QStringLiteral("Valor")).AsFloat(), 0, 'f', 3);
    return out;
}

TEST_P(HojaServidor, ComputableItemsBeforeAndFromTheTransitionDate)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    // The amounts build on one another. Item 5 is a twenty-fourth of items 1 to 4, 1360000 / 24.
    // Item 6 is a twenty-fourth of items 1 to 5, item 7 a twelfth of items 1 to 6, and item 8 the
    // sum of items 1 to 7.
    const QStringList antes{QStringLiteral("1=1200000.000"), QStringLiteral("2=50000.000"), QStringLiteral("3=60000.000"),
                            QStringLiteral("4=50000.000"), QStringLiteral("5=56666.667"), QStringLiteral("6=59027.778"),
                            QStringLiteral("7=122974.537"), QStringLiteral("8=1598668.981")};
    // From 1 January 1997 items 4 to 7 disappear and are not shown as zero, so the sum is 1200000
    // + 50000 + 60000 = 1310000.
    const QStringList desde{QStringLiteral("1=1200000.000"), QStringLiteral("2=50000.000"), QStringLiteral("3=60000.000"),
                            QStringLiteral("8=1310000.000")};

    Contrato(kAntesTransicion);
    dtm->PrepararContrato();
    EXPECT_EQ(Partidas(*dtm->cdsPartidasComputables), antes);
    dtm->cdsPartidasComputables->First();
    EXPECT_EQ(dtm->cdsPartidasComputables->FieldByName(QStringLiteral("Descripcion")).AsString(),
              QStringLiteral("SUELDO BASICO"));
    EXPECT_EQ(dtm->cdsPartidasComputables->FieldByName(QStringLiteral("Porcentaje")).AsFloat(), 0.0);

    Contrato(kEnTransicion);
    dtm->PrepararContrato();
    EXPECT_EQ(Partidas(*dtm->cdsPartidasComputables), desde);

    // After a contract from the transition date, the next earlier one shows all eight again.
    Contrato(kAntesTransicion);
    // Guards against rows removed for the previous contract staying away: the eight items must be
    // there again with their amounts.
    dtm->PrepararContrato();
    EXPECT_EQ(Partidas(*dtm->cdsPartidasComputables), antes);
}

TEST_P(HojaServidor, ComputableItemsWithoutSalaryOrAllowancesStayAtZero)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    // This contract starts in 2005, so it has the short list of items. Missing salary and
    // allowances give rows of zero, and the rows themselves remain.
    Contrato(kSinDatos);
    dtm->PrepararContrato();
    EXPECT_EQ(Partidas(*dtm->cdsPartidasComputables),
              QStringList({QStringLiteral("1=0.000"), QStringLiteral("2=0.000"), QStringLiteral("3=0.000"),
                           QStringLiteral("8=0.000")}));
}

TEST_P(HojaServidor, FoodSubsidyInTwoTablesTakesOneRowOnly)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kDosTablas);
    dtm->PrepararContrato();
    const QStringList filas = Partidas(*dtm->cdsPartidasComputables);
    ASSERT_EQ(filas.size(), 4);
    // Which of the two rows is met first may depend on the engine, so either amount is accepted.
    // Their sum of 70000 is not, and a fifth row is ruled out by the count above.
    EXPECT_TRUE(filas[1] == QStringLiteral("2=50000.000") || filas[1] == QStringLiteral("2=20000.000"))
        << qPrintable(filas[1]);
}

TEST_P(HojaServidor, IncomeAndDeductionsOfTheMonth)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kAntesTransicion);
    dtm->PrepararContrato();
    EXPECT_DOUBLE_EQ(dtm->gInicioMes, F(2013, 6, 1));
    // The month ends in the last moments of 30 June and not at its midnight, so payroll stamped
    // later that day still falls in it, while 1 July stays out.
    EXPECT_GT(dtm->gFinMes, F(2013, 6, 30) + 0.999);
    EXPECT_LT(dtm->gFinMes, F(2013, 7, 1));

    TClientDataSet& ingresos = *dtm->cdsIngresos;
    // Concept 1 has a row from each table, so sorting by Id alone would leave their order open.
    // With Valor added, 100000 comes before 1200000.
    ingresos.SetIndexFieldNames(QStringLiteral("Id;Valor"));
    EXPECT_EQ(Filas(ingresos, {QStringLiteral("Id"), QStringLiteral("Descripcion"), QStringLiteral("Valor")}),
              QStringList({QStringLiteral("1|SUELDO BÁSICO|100000"), QStringLiteral("1|SUELDO BÁSICO|1200000"),
                           QStringLiteral("2|SUBSIDIO DE ALIMENTACIÓN|50000"),
                           QStringLiteral("3|AUXILIO DE TRANSPORTE|60000")}));
    ingresos.SetIndexFieldNames(QString());

    TClientDataSet& egresos = *dtm->cdsEgresos;
    egresos.SetIndexFieldNames(QStringLiteral("Id"));
    const QStringList campos{QStringLiteral("Id"), QStringLiteral("sec_conc"), QStringLiteral("Descripcion"),
                             QStringLiteral("ValorLibranza"), QStringLiteral("ValorCuota"),
                             QStringLiteral("FechaInicio"), QStringLiteral("FechaFin")};
    // A deduction without an instalment number has a loan amount of 0 and null dates. The
    // instalment deduction takes its total and start date from the NM_NOVED row with the same
    // concept and sequence, and its end date stays null.
    EXPECT_EQ(Filas(egresos, campos),
              QStringList({QStringLiteral("201|0|APORTE A SALUD EPS|0|48000|null|null"),
                           QStringLiteral("205|3|LIBRANZA BANCARIA|3600000|150000|01/01/2013|null")}));
    egresos.SetIndexFieldNames(QString());
}

TEST_P(HojaServidor, AMonthWithoutPayrollGivesOnePlaceholderRowEach)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kSinDatos);
    dtm->PrepararContrato();
    // With no payroll in the month each dataset still holds one row of zeros and empty texts, so
    // code that reads the current row finds one.
    EXPECT_EQ(Filas(*dtm->cdsIngresos, {QStringLiteral("Id"), QStringLiteral("Descripcion"), QStringLiteral("Porcentaje"),
                                        QStringLiteral("Valor")}),
              QStringList({QStringLiteral("0||0|0")}));
    EXPECT_EQ(Filas(*dtm->cdsEgresos, {QStringLiteral("Id"), QStringLiteral("sec_conc"), QStringLiteral("Descripcion"),
                                       QStringLiteral("ValorLibranza"), QStringLiteral("ValorCuota"),
                                       QStringLiteral("FechaInicio"), QStringLiteral("FechaFin")}),
              QStringList({QStringLiteral("0|0||0|0|null|null")}));
    // The column must stay a floating-point field even when the placeholder is its sole row.
    EXPECT_EQ(dtm->cdsEgresos->FieldByName(QStringLiteral("ValorCuota")).DataType(), TFieldType::ftFloat);
}

// ---- absences --------------------------------------------------------------------------

const QStringList kCamposAusencia{QStringLiteral("ClasePrestacion"), QStringLiteral("Clase"), QStringLiteral("Numero"),
                                  QStringLiteral("FechaDesde"), QStringLiteral("FechaHasta"), QStringLiteral("Agnios"),
                                  QStringLiteral("Meses"), QStringLiteral("Dias")};

TEST_P(HojaServidor, UnpaidAbsencesCountOnlyTheirDaysInsideThePeriod)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kAusencias2012);
    dtm->PrepararContrato();
    // The first absence has 22 days, of which the 12 before the contract's start on 1 January 2012
    // are dropped. The 45 days of the second are shown as 1 month and 15 days. The one with a null
    // count is listed with 0, and the total is 10 + 45 + 0 = 55.
    EXPECT_EQ(Filas(*dtm->cdsDetalleRSP, kCamposAusencia),
              QStringList({QStringLiteral("SUSPENSIÓN DISCIPLINARIA|RESOLUCIÓN|0042|20/12/2011|10/01/2012|0|0|10"),
                           QStringLiteral("LICENCIA NO REMUNERADA|RESOLUCIÓN|0042|01/03/2012|14/04/2012|0|1|15"),
                           QStringLiteral("LICENCIA NO REMUNERADA|RESOLUCIÓN|0042|01/06/2012|05/06/2012|0|0|0")}));
    EXPECT_EQ(dtm->gTotalCdsDetalleRSP, 55);

    // The summary table asks for the same days per column group.
    dtm->LlenarHojaTrabajoPlanta(*reporte);
    // The same 55 days as 1 month and 25 days. In the columns of the current year the row is zero,
    // since these absences end in 2012.
    EXPECT_EQ(Fila(2, 5), QStringLiteral("0 1 25 55"));
    EXPECT_EQ(Fila(2, 1), QStringLiteral("0 0 0 0"));
}

TEST_P(HojaServidor, PaidAbsencesAndOtherPeriodsAreLeftOut)
{
    dtm->gFechaElabora = F(2013, 6, 15);
    Contrato(kAusencia2010);
    dtm->PrepararContrato();
    // The R absence of 20 to 24 May lies in the period too, so it is its type that keeps it out.
    EXPECT_EQ(Filas(*dtm->cdsDetalleRSP, kCamposAusencia),
              QStringList({QStringLiteral("LICENCIA NO REMUNERADA|RESOLUCIÓN|0042|01/05/2013|10/05/2013|0|0|10")}));
    EXPECT_EQ(dtm->gTotalCdsDetalleRSP, 10);

    // Elaborated before the absence: nothing of it falls in the period.
    dtm->gFechaElabora = F(2013, 4, 30);
    dtm->PrepararContrato();
    // The placeholder row has dots for class and number and the zero date, 30/12/1899, in both
    // date columns, with no days to add to the total.
    EXPECT_EQ(Filas(*dtm->cdsDetalleRSP, kCamposAusencia),
              QStringList({QStringLiteral("LICENCIAS NR, SANCIONES|.|.|30/12/1899|30/12/1899|0|0|0")}));
    EXPECT_EQ(dtm->gTotalCdsDetalleRSP, 0);
}

TEST_P(HojaServidor, DemoEmployeeAbsencesAcrossTheYearEnd)
{
    // The first demo employee of company 1: unpaid absences of 45 days in August 2024, 22 from
    // 20 December 2025 and 10 from 1 March 2026.
    TbxConsultasZBO& q = *dtm->gConsultasDB;
    // The employee is found by a known absence and not by a fixed code, so the test does not
    // depend on how the demo data numbers its people.
    q.Init().AddParam(QStringLiteral("pDESDE"), Variant::fromDate(F(2026, 3, 1)))
        .Consultar(QStringLiteral("SELECT COD_EMPL, NRO_CONT FROM NM_AUSEN WHERE COD_EMPR = 1 AND COD_CONC = 301"
                                  " AND CAN_AUSE = 10 AND FEC_DESD = :pDESDE"));
    ASSERT_TRUE(q.Existe());
    // The query helper belongs to the module, so its answer is copied out before the module's
    // routines get to use it again.
    const double empleado = q.GetCampo(QStringLiteral("COD_EMPL"))->AsFloat();
    const QString numero = q.GetCampo(QStringLiteral("NRO_CONT"))->AsString();
    Contrato(empleado, numero);
    dtm->gFechaElabora = F(2026, 6, 30);
    dtm->PrepararContrato();
    // 45 + 22 + 10 = 77. The absence across the year end counts in full here, because both sides
    // of it fall in the service period.
    EXPECT_EQ(dtm->gTotalCdsDetalleRSP, 77);
    QStringList dias;
    for (dtm->cdsDetalleRSP->First(); !dtm->cdsDetalleRSP->Eof(); dtm->cdsDetalleRSP->Next())
        dias << QStringLiteral("%1 %2 %3").arg(dtm->cdsDetalleRSP->FieldByName(QStringLiteral("Agnios")).AsInteger())
                    .arg(dtm->cdsDetalleRSP->FieldByName(QStringLiteral("Meses")).AsInteger())
                    .arg(dtm->cdsDetalleRSP->FieldByName(QStringLiteral("Dias")).AsInteger());
    EXPECT_EQ(dias, QStringList({QStringLiteral("0 1 15"), QStringLiteral("0 0 22"), QStringLiteral("0 0 10")}));

    dtm->LlenarHojaTrabajoPlanta(*reporte);
    // This year: the last 10 days of the year-end absence and the 10 of March.
    EXPECT_EQ(Fila(2, 1), QStringLiteral("0 0 20 20"));
    // Of the 22 days from 20 December, 12 fall in 2025 and 10 in 2026. This year's columns
    // therefore give 10 + 10 = 20, while the service columns give 77 days as 2 months and 17 days.
    EXPECT_EQ(Fila(2, 5), QStringLiteral("0 2 17 77"));
}

TEST_P(HojaServidor, DemoInstalmentDeductionsCarryTheirLoan)
{
    // A demo contract of company 1 with a bank loan paid in June 2026.
    TbxConsultasZBO& q = *dtm->gConsultasDB;
    // Joins the payroll row with its loan on the whole key, including the sequence, and takes the
    // expected total from the loan. The test then compares the module's result with stored data
    // and not with a fixed amount.
    q.Init().AddParam(QStringLiteral("pDESDE"), Variant::fromDate(F(2026, 6, 1)))
        .AddParam(QStringLiteral("pHASTA"), Variant::fromDate(F(2026, 6, 30)))
        .Consultar(QStringLiteral("SELECT A.COD_EMPL, A.NRO_CONT, A.SEC_CONC, N.VAL_TOTA FROM NM_ACUMU A, NM_NOVED N"
                                  " WHERE A.COD_EMPR = 1 AND A.COD_CONC = 205 AND A.FEC_ACUM >= :pDESDE"
                                  " AND A.FEC_ACUM <= :pHASTA AND N.COD_EMPR = A.COD_EMPR AND N.COD_EMPL = A.COD_EMPL"
                                  " AND N.NRO_CONT = A.NRO_CONT AND N.COD_CONC = A.COD_CONC AND N.SEC_CONC = A.SEC_CONC"
                                  " ORDER BY A.COD_EMPL"));
    ASSERT_TRUE(q.Existe());
    const double empleado = q.GetCampo(QStringLiteral("COD_EMPL"))->AsFloat();
    const QString numero = q.GetCampo(QStringLiteral("NRO_CONT"))->AsString();
    const double total = q.GetCampo(QStringLiteral("VAL_TOTA"))->AsFloat();
    Contrato(empleado, numero);
    dtm->gFechaElabora = F(2026, 6, 15);
    dtm->PrepararContrato();
    TClientDataSet& egresos = *dtm->cdsEgresos;
    // Stands the dataset on the loan row for the checks that follow. The second Locate moves it to
    // the health deduction, so the order of these lines matters.
    ASSERT_TRUE(egresos.Locate(QStringLiteral("Id"), Variant(205)));
    EXPECT_GT(egresos.FieldByName(QStringLiteral("sec_conc")).AsInteger(), 0);
    EXPECT_EQ(egresos.FieldByName(QStringLiteral("ValorLibranza")).AsFloat(), total);
    EXPECT_FALSE(egresos.FieldByName(QStringLiteral("FechaInicio")).IsNull());
    EXPECT_TRUE(egresos.FieldByName(QStringLiteral("FechaFin")).IsNull());
    ASSERT_TRUE(egresos.Locate(QStringLiteral("Id"), Variant(DemoFacts::kHealthConcept)));
    EXPECT_EQ(egresos.FieldByName(QStringLiteral("ValorLibranza")).AsFloat(), 0.0);
    EXPECT_TRUE(egresos.FieldByName(QStringLiteral("FechaInicio")).IsNull());
}

INSTANTIATE_TEST_SUITE_P(Hoja, HojaServidor, ::testing::Values(Motor::SQLite, Motor::PostgreSQL),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and requires them to differ. They replace the plain index in the
                             // test name, so one engine can be chosen with a filter.
                             return std::string(info.param == Motor::SQLite ? "SQLite" : "PostgreSQL");
                         });

// ---- without a server ------------------------------------------------------------------

TEST(HojaDiferenciaAnoLaboral, DaysOfTheTableByMonths)
{
    // Indexed by months. The days rise from 0 to 5 over a full year, and the values at 13 and 14
    // show that a count beyond twelve gives 0.
    const int esperado[] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 0, 0};
    for (int meses = 0; meses <= 14; ++meses)
        EXPECT_EQ(TDtmTalvorn::DiasDiferenciaPorMeses(uint16_t(meses)), esperado[meses]) << meses;
}

TEST(HojaDiferenciaAnoLaboral, DifferenceOfADayCount)
{
    // 400 days are 1 year, 1 month and 10 days: 5 for the year and 0 for the month. 3650 days are
    // 10 years and 1 month, so 50 days, written 0 1 20. The step from 59 to 60 shows that
    // incomplete months do not count, and a negative count gives zeros.
    const struct { int dias; const char* esperado; } casos[] = {
        {0, "0 0 0"}, {59, "0 0 0"}, {60, "0 0 1"}, {165, "0 0 2"}, {359, "0 0 5"}, {400, "0 0 5"},
        {720, "0 0 10"}, {1185, "0 0 16"}, {2000, "0 0 28"}, {3650, "0 1 20"}, {8445, "0 3 27"},
        {-5, "0 0 0"}};
    for (const auto& c : casos) {
        // The outputs start at 9, which no expected result contains, so a result the function
        // failed to write would show even where zero is expected.
        uint16_t a = 9, m = 9, d = 9;
        TDtmTalvorn::CalcularDiferenciaAnoLaboral(c.dias, a, m, d);
        EXPECT_EQ(QStringLiteral("%1 %2 %3").arg(a).arg(m).arg(d), QString::fromLatin1(c.esperado)) << c.dias;
    }
}

TEST(HojaFechaLarga, SpanishLongDate)
{
    EXPECT_EQ(TDtmTalvorn::FormatearFechaLarga(F(2013, 3, 5)), QStringLiteral("05 de marzo de 2013"));
    // The added half day must not alter the date, and a two-digit day and month take the same
    // pattern as the padded 05 above.
    EXPECT_EQ(TDtmTalvorn::FormatearFechaLarga(F(2026, 10, 31) + 0.5), QStringLiteral("31 de octubre de 2026"));
}

TEST(HojaMemos, WritesByNameWithoutRegardToCaseAndSkipsAbsentNames)
{
    auto r = Hoja();
    // The text looks like a report expression. It must be stored character for character and
    // marked literal, and the upper-case name must still find mmRSP_Clase.
    TDtmTalvorn::AsignarMemo(*r, QStringLiteral("MMRSP_CLASE"), Variant(QStringLiteral("[QryNmContr.\"cod_empl\"]")));
    TDtmTalvorn::AsignarMemo(*r, QStringLiteral("mmRSP_Numero"), Variant(12));
    TDtmTalvorn::AsignarMemo(*r, QStringLiteral("mmFechaRetiro"), Variant::fromDate(F(2012, 8, 31)));
    // A name that the report lacks is passed over without an error and without creating an object,
    // as the FindObject check below confirms.
    TDtmTalvorn::AsignarMemo(*r, QStringLiteral("mmNoExiste"), Variant(QStringLiteral("nada")));
    EXPECT_EQ(r->FindMemo(QStringLiteral("mmRSP_Clase"))->text(), QStringLiteral("[QryNmContr.\"cod_empl\"]"));
    EXPECT_TRUE(r->FindMemo(QStringLiteral("mmRSP_Clase"))->isLiteral());
    EXPECT_EQ(r->FindMemo(QStringLiteral("mmRSP_numero"))->text(), QStringLiteral("12"));
    EXPECT_EQ(r->FindMemo(QStringLiteral("mmFechaRetiro"))->text(), QStringLiteral("31/08/2012"));
    EXPECT_EQ(r->FindObject(QStringLiteral("mmNoExiste")), nullptr);
    EXPECT_EQ(r->FindMemo(QStringLiteral("mmCargo"))->text(), QStringLiteral("xxx"));
}

TEST(HojaSentencia, AbsenceStatementPerDriverBindsEveryValue)
{
    // The data module is used without DataModuleCreate and without a connection, because the test
    // looks at the text of the statement and does not run it.
    TDtmTalvorn dtm;
    // The driver name is a global shared with the rest of the module, so it is put back at the end
    // and later code does not build statements for the wrong engine.
    const QString anterior = gStDriver;
    struct Caso { const char* driver; bool detalle; const char* contiene; const char* falta; };
    // DATEDIFF takes the start bound first, while the subtraction takes the end bound first;
    // swapping them would turn the sign. The +1 makes the count inclusive: clipped to 1 January
    // 2012, an absence ending on 10 January gives 9 + 1 = 10 days. With detalle the rows are
    // listed by start date, without it they are summed.
    const Caso casos[] = {
        // The day difference is always the end bound minus the start bound.
        {"MSSQL", true,
         "   CAN_AUSE -(\r   DATEDIFF(DAY\r      ,CASE WHEN FEC_DESD > :pFECHAINI THEN FEC_DESD ELSE :pFECHAINI END\r"
         "      ,CASE WHEN FEC_HAST < :pFECHAFIN THEN FEC_HAST ELSE :pFECHAFIN END\r      )\r  +1)",
         " - CASE WHEN"},
        {"QPSQL", true,
         "   CAN_AUSE -(\r   (\r   CASE WHEN FEC_HAST < :pFECHAFIN THEN FEC_HAST ELSE :pFECHAFIN END\r"
         " - CASE WHEN FEC_DESD > :pFECHAINI THEN FEC_DESD ELSE :pFECHAINI END\r   )\r  +1)",
         "DATEDIFF"},
        {"ORA", false, "   SUM(", "ORDER BY"},
        {"QSQLITE", true, " ORDER BY FEC_DESD", "SUM("},
    };
    for (const Caso& c : casos) {
        gStDriver = QString::fromLatin1(c.driver);
        const QString s = dtm.GetSQLAusencias(c.detalle);
        SCOPED_TRACE(c.driver);
        // The lines of the statement are separated by carriage returns alone, so the fragments in
        // the cases have to use the same character to match.
        EXPECT_FALSE(s.contains(u'\n'));
        EXPECT_TRUE(s.contains(QString::fromLatin1(c.contiene)));
        EXPECT_FALSE(s.contains(QString::fromLatin1(c.falta)));
        EXPECT_TRUE(s.contains(QStringLiteral(" WHERE COD_EMPR = :pCOD_EMPR\r   AND COD_EMPL = :pCOD_EMPL\r")));
        // The text differs by driver and by detalle, so equal counts of opening and closing
        // brackets catch a combination that leaves one open.
        EXPECT_EQ(s.count(u'('), s.count(u')'));
    }
    gStDriver = anterior;
}

}  // namespace

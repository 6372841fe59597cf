#include "suite/server/demo/DemoData.h"

#include "suite/server/db/Schema.h"
#include "suite/server/demo/DemoDocuments.h"

#include "platform/values/Exception.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringConverter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Small deterministic generator (SplitMix64), so that every run and platform gives the same data.
class Rng
{
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }  // both ends
    bool chance(int percent) { return range(1, 100) <= percent; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) { return items[next() % N]; }

private:
    uint64_t m_state;
};

double Round100(double value) { return double(qRound64(value / 100.0) * 100); }
QDate MonthEnd(QDate d) { return QDate(d.year(), d.month(), d.daysInMonth()); }
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// One prepared insert per table; every failure names the table.
class Inserter
{
public:
    Inserter(QSqlDatabase& db, const QString& table, const QStringList& columns)
        : m_query(db), m_table(table)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        if (!m_query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(u','), marks.join(u','))))
            Fail();
        m_columns = int(columns.size());
    }
    void add(const QVariantList& values)
    {
        if (values.size() != m_columns)
            throw EDatabaseError(QStringLiteral("Datos de demostración mal formados para ") + m_table);
        for (int i = 0; i < values.size(); ++i)
            m_query.bindValue(i, values[i]);
        if (!m_query.exec())
            Fail();
        ++m_rows;
    }
    int rows() const { return m_rows; }

private:
    [[noreturn]] void Fail()
    {
        throw EDatabaseError(QStringLiteral("No se pudieron grabar los datos de demostración en %1: %2")
                                 .arg(m_table, m_query.lastError().text()));
    }
    QSqlQuery m_query;
    QString m_table;
    int m_columns = 0;
    int m_rows = 0;
};

// ------------------------------------------------------------------ fixed catalogues

struct Concept { int code; const char* name; const char* abbr; char type; int reaj; char saldo; };
const Concept kConcepts[] = {
    {1, "SUELDO BÁSICO", "SUELDO", 'I', 601, 'N'},
    {2, "SUBSIDIO DE ALIMENTACIÓN", "SUB.ALIM", 'I', 602, 'N'},
    {3, "AUXILIO DE TRANSPORTE", "AUX.TRANS", 'I', 603, 'N'},
    {4, "HORAS EXTRAS DIURNAS", "H.EXTRA", 'I', 0, 'N'},
    {5, "PRIMA DE SERVICIOS", "PRIMA SERV", 'I', 0, 'N'},
    {6, "BONIFICACIÓN POR SERVICIOS PRESTADOS", "BONIF.SERV", 'I', 0, 'N'},
    {7, "PRIMA DE VACACIONES", "PRIMA VAC", 'I', 0, 'N'},
    {8, "PRIMA DE NAVIDAD", "PRIMA NAV", 'I', 0, 'N'},
    {9, "VACACIONES COMPENSADAS EN DINERO", "VAC.COMP", 'I', 0, 'N'},
    {10, "CESANTÍAS PARCIALES", "CES.PARC", 'I', 0, 'N'},
    {11, "CESANTÍAS DEFINITIVAS", "CES.DEF", 'I', 0, 'N'},
    {12, "INTERESES A LAS CESANTÍAS", "INT.CES", 'I', 0, 'N'},
    {201, "APORTE A SALUD EPS", "SALUD", 'E', 651, 'N'},
    {202, "APORTE A PENSIÓN AFP", "PENSION", 'E', 652, 'N'},
    {203, "FONDO DE SOLIDARIDAD PENSIONAL", "F.SOLID", 'E', 653, 'N'},
    {204, "RETENCIÓN EN LA FUENTE", "RETEFTE", 'E', 0, 'N'},
    {205, "LIBRANZA BANCARIA", "LIBRANZA", 'E', 0, 'S'},
    {206, "APORTE COOPERATIVA DE SERVIDORES", "COOPERAT", 'E', 0, 'N'},
    {207, "EMBARGO JUDICIAL DE ALIMENTOS", "EMBARGO", 'E', 0, 'S'},
    {208, "APORTE CAJA DE SUELDOS DE RETIRO", "CAJA SUEL", 'E', 0, 'N'},
    {301, "LICENCIA NO REMUNERADA", "LIC.NO REM", 'N', 0, 'N'},
    {302, "SUSPENSIÓN DISCIPLINARIA", "SUSPENSION", 'N', 0, 'N'},
    {303, "INCAPACIDAD POR ENFERMEDAD GENERAL", "INCAPACID", 'N', 0, 'N'},
    {304, "LICENCIA DE MATERNIDAD", "LIC.MATER", 'N', 0, 'N'},
    {305, "LICENCIA POR LUTO", "LIC.LUTO", 'N', 0, 'N'},
    {601, "RETROACTIVO SUELDO BÁSICO", "RET.SUELDO", 'I', 601, 'N'},
    {602, "RETROACTIVO SUBSIDIO DE ALIMENTACIÓN", "RET.ALIM", 'I', 602, 'N'},
    {603, "RETROACTIVO AUXILIO DE TRANSPORTE", "RET.TRANS", 'I', 603, 'N'},
    {651, "RETROACTIVO APORTE A SALUD", "RET.SALUD", 'E', 651, 'N'},
    {652, "RETROACTIVO APORTE A PENSIÓN", "RET.PENS", 'E', 652, 'N'},
    {653, "RETROACTIVO FONDO DE SOLIDARIDAD PENSIONAL", "RET.FSP", 'E', 653, 'N'},
};

struct Post { const char* code; const char* name; const char* grade; double salary; bool rural; };  // salary of the reference year
const Post kPosts[] = {
    {"009001", "JEFE DE OFICINA", "01", 7800000, false},
    {"105002", "ASESOR", "02", 6900000, false},
    {"222003", "PROFESIONAL ESPECIALIZADO", "03", 5600000, false},
    {"219001", "PROFESIONAL UNIVERSITARIO", "01", 4300000, false},
    {"367004", "TÉCNICO ADMINISTRATIVO", "04", 2900000, false},
    {"314002", "TÉCNICO OPERATIVO", "02", 2600000, false},
    {"407005", "AUXILIAR ADMINISTRATIVO", "05", 2100000, false},
    {"440002", "SECRETARIO EJECUTIVO", "02", 2300000, false},
    {"480003", "CONDUCTOR MECÁNICO", "03", 1900000, false},
    {"4850", "CELADOR", "", 1650000, false},
    {"RU0101", "TRABAJADOR AGRÍCOLA", "01", 1530000, true},
    {"RU0202", "MAYORDOMO DE FINCA", "02", 1850000, true},
    {"RU0301", "OPERARIO DE MAQUINARIA AGRÍCOLA", "01", 1750000, true},
    {"RU0401", "VAQUERO ORDEÑADOR", "01", 1600000, true},
    {"RU05", "JORNALERO", "", 1530000, true},
};

const char* const kFunctionLines[] = {
    "Ejecutar las actividades propias del cargo de acuerdo con los procedimientos de la entidad.",
    "Atender a los usuarios internos y externos con oportunidad, respeto y calidad.",
    "Llevar los registros y controles que le sean asignados y mantenerlos actualizados.",
    "Elaborar los informes periódicos que le solicite el superior inmediato.",
    "Velar por la conservación de los equipos, herramientas y elementos a su cargo.",
    "Participar en la formulación y ejecución de los planes de mejoramiento del área.",
    "Aplicar las normas de seguridad y salud en el trabajo en el desarrollo de sus labores.",
    "Proyectar los documentos y la correspondencia que le sean encomendados.",
    "Apoyar la organización del archivo de gestión conforme a las tablas de retención.",
    "Cumplir las demás funciones asignadas por autoridad competente acordes con el cargo.",
    "Verificar el cumplimiento de los cronogramas de trabajo del área.",
    "Preparar la información requerida por los organismos de control.",
    "Revisar y conciliar la información que se registra en los sistemas de la entidad.",
    "Proponer acciones que mejoren la prestación del servicio.",
    "Coordinar con otras dependencias las actividades que requieran trabajo conjunto.",
    "Asistir a las reuniones y comités en los que sea designado.",
    "Custodiar los documentos y valores que le sean confiados.",
    "Apoyar la inducción y reinducción del personal que se vincule al área.",
    "Absolver consultas relacionadas con los asuntos de su competencia.",
    "Hacer seguimiento a los indicadores de gestión del proceso.",
    "Mantener actualizada la normatividad aplicable a los procesos del área.",
    "Acompañar las visitas de campo y levantar las actas correspondientes.",
    "Rendir cuentas de su gestión al término de cada vigencia.",
    "Responder por el uso adecuado de los bienes muebles a su cargo.",
};

struct Level { int code; int depth; const char* name; };
const Level kLevels[] = {
    {1, 1, "DIRECCIÓN GENERAL"},
    {2, 2, "SUBDIRECCIÓN ADMINISTRATIVA, FINANCIERA Y DE GESTIÓN DEL TALENTO HUMANO"},
    {3, 2, "SUBDIRECCIÓN TÉCNICA DE DESARROLLO RURAL Y ASISTENCIA AGROPECUARIA INTEGRAL AL CAMPESINO"},
    {7, 3, "OFICINA DE TALENTO HUMANO"},
    {8, 3, "OFICINA DE PRESUPUESTO, CONTABILIDAD Y TESORERÍA"},
    {9, 3, "COORDINACIÓN DE GRANJAS EXPERIMENTALES Y CENTROS DE PRODUCCIÓN AGROPECUARIA"},
    {25, 4, "GRUPO DE NÓMINA Y PRESTACIONES SOCIALES"},
    {26, 4, "GRUPO DE SELECCIÓN, VINCULACIÓN, CAPACITACIÓN Y BIENESTAR DEL PERSONAL"},
    {27, 4, "GRUPO DE TESORERÍA Y PAGADURÍA"},
    {28, 4, "GRUPO DE CONTABILIDAD Y COSTOS"},
    {29, 4, "GRANJA EXPERIMENTAL EL CHAPARRAL - VEREDA LA HOLANDA"},
    {30, 4, "CENTRO DE PRODUCCIÓN PECUARIA LA ESPERANZA"},
    {50, 5, "SECCIÓN DE ARCHIVO Y CORRESPONDENCIA"},
    {51, 5, "SECCIÓN DE CULTIVOS TRANSITORIOS Y PERMANENTES DE CLIMA CÁLIDO Y MEDIO"},
    {60, 6, "EQUIPO DE MANTENIMIENTO DE MAQUINARIA Y EQUIPO AGRÍCOLA"},
    {70, 7, "BRIGADA DE APOYO EN CAMPO"},
};

struct Entity { const char* type; int code; const char* name; const char* nit; };
const Entity kEntities[] = {
    {"EPS", 1, "SALUD ANDINA EPS S.A.", "900100201-1"},
    {"EPS", 2, "NUEVA ESPERANZA EPS", "900100202-3"},
    {"EPS", 3, "CONFIANZA SALUD EPS S.A.S.", "900100203-5"},
    {"EPS", 4, "EPS FAMILIAR DEL ALTO MAGDALENA", "900100204-7"},
    {"AFP", 1, "PENSIONES Y CESANTÍAS CORDILLERA S.A.", "800200301-2"},
    {"AFP", 2, "FONDO DE PENSIONES DEL PACÍFICO S.A.", "800200302-4"},
    {"AFP", 3, "ADMINISTRADORA PÚBLICA DE PENSIONES", "800200303-6"},
    {"AFC", 1, "FONDO NACIONAL DE AHORRO Y VIVIENDA", "899999284-4"},
    {"AFC", 2, "BANCO CAFETERO DEL SUR - CUENTAS AFC", "860300401-8"},
    {"ARL", 1, "ARL PREVENIR RIESGOS LABORALES S.A.", "860400501-9"},
    {"CCF", 1, "CAJA DE COMPENSACIÓN FAMILIAR DEL MAGDALENA", "891100601-0"},
};

struct Place { int dpto; int mpio; const char* name; };
const Place kDepartments[] = {
    {5, 0, "ANTIOQUIA"}, {11, 0, "BOGOTÁ, D.C."}, {15, 0, "BOYACÁ"}, {25, 0, "CUNDINAMARCA"},
    {41, 0, "HUILA"}, {50, 0, "META"}, {68, 0, "SANTANDER"}, {73, 0, "TOLIMA"},
    {76, 0, "VALLE DEL CAUCA"},
};
const Place kTowns[] = {
    {5, 1, "MEDELLÍN"}, {5, 88, "BELLO"}, {5, 615, "RIONEGRO"},
    {11, 1, "BOGOTÁ, D.C."},
    {15, 1, "TUNJA"}, {15, 759, "SOGAMOSO"},
    {25, 290, "FUSAGASUGÁ"}, {25, 307, "GIRARDOT"}, {25, 899, "ZIPAQUIRÁ"},
    {41, 1, "NEIVA"}, {41, 132, "CAMPOALEGRE"}, {41, 298, "GARZÓN"}, {41, 396, "LA PLATA"},
    {41, 551, "PITALITO"}, {41, 615, "RIVERA"},
    {50, 1, "VILLAVICENCIO"}, {50, 313, "GRANADA"},
    {68, 1, "BUCARAMANGA"}, {68, 81, "BARRANCABERMEJA"},
    {73, 1, "IBAGUÉ"}, {73, 168, "CHAPARRAL"}, {73, 268, "ESPINAL"}, {73, 275, "FLANDES"},
    {73, 319, "GUAMO"}, {73, 349, "HONDA"}, {73, 408, "LÉRIDA"}, {73, 449, "MELGAR"},
    {73, 585, "PURIFICACIÓN"},
    {76, 1, "CALI"}, {76, 111, "GUADALAJARA DE BUGA"}, {76, 520, "PALMIRA"},
};
const char* const kBogotaLocalities[] = {"USAQUÉN", "CHAPINERO", "SANTA FE", "SAN CRISTÓBAL", "USME",
                                         "TUNJUELITO", "BOSA", "KENNEDY", "FONTIBÓN", "ENGATIVÁ",
                                         "SUBA"};
const int kTolimaTowns[] = {1, 1, 1, 168, 268, 275, 319, 349, 408, 449, 585};
const int kHuilaTowns[] = {1, 1, 1, 132, 298, 396, 551, 615};

const char* const kMaleNames[] = {"JUAN", "CARLOS", "ANDRÉS", "LUIS", "JORGE", "JOSÉ", "DIEGO",
                                  "ALEJANDRO", "FERNANDO", "JAIME", "HERNÁN", "GUSTAVO", "ÓSCAR",
                                  "WILSON", "EDGAR", "FABIO", "ÁLVARO", "MAURICIO", "CAMILO",
                                  "SANTIAGO", "NELSON", "RUBÉN", "GERMÁN", "ORLANDO", "HUMBERTO",
                                  "ARLEY", "DUVÁN", "EDUARDO"};
const char* const kFemaleNames[] = {"MARÍA", "ANA", "LUZ", "CLAUDIA", "SANDRA", "MARTHA", "PATRICIA",
                                    "DIANA", "PAOLA", "ÁNGELA", "CAROLINA", "GLORIA", "BLANCA",
                                    "NUBIA", "LILIANA", "ADRIANA", "YOLANDA", "MÓNICA", "ESPERANZA",
                                    "ROSA", "DORIS", "MARCELA", "LEIDY", "YENNY", "STELLA", "ALBA"};
const char* const kSurnames[] = {"RODRÍGUEZ", "GÓMEZ", "GONZÁLEZ", "MARTÍNEZ", "GARCÍA", "LÓPEZ",
                                 "HERNÁNDEZ", "SÁNCHEZ", "RAMÍREZ", "PÉREZ", "DÍAZ", "MUÑOZ",
                                 "ROJAS", "MORENO", "JIMÉNEZ", "VARGAS", "CASTRO", "GUTIÉRREZ",
                                 "OSPINA", "CARDONA", "RESTREPO", "BETANCOURT", "QUINTERO", "LOZANO",
                                 "BARRAGÁN", "CUÉLLAR", "TOVAR", "CASTAÑEDA", "PERDOMO", "TRUJILLO",
                                 "VALENCIA", "OSORIO", "ARIAS", "MEDINA", "CABRERA", "POLANÍA"};
const char* const kNeighbourhoods[] = {"EL CARMEN", "LA POLA", "SAN SIMÓN", "JORDÁN", "CENTRO",
                                       "LAS BRISAS", "ALTO DE LA CRUZ", "BELÉN", "CALAMBEO",
                                       "LOS PINOS", "VILLA CAFÉ", "EL JARDÍN"};
const char* const kVeredas[] = {"LA PRIMAVERA", "EL TOPACIO", "LA HOLANDA", "SAN ANTONIO",
                                "LOS ALPES", "EL DIAMANTE", "BUENOS AIRES"};
const char* const kFarms[] = {"LA ESPERANZA", "EL PORVENIR", "VILLA LUZ", "LA MACARENA", "EL EDÉN"};

// Yearly figures of the demo payroll (made-up).
// 'ref' is the demo's reference year (DemoCalendar); later years keep its figures.
double MinimumWage(int year, int ref)
{
    return year <= ref - 3 ? Round100(1530000 / std::pow(1.09, ref - year))
                           : year == ref - 2 ? 1300000 : year == ref - 1 ? 1423500 : 1530000;
}
double FoodSubsidy(int year, int ref) { return year <= ref - 2 ? 61000 : year == ref - 1 ? 66000 : 70600; }
double TransportAllowance(int year, int ref)
{
    return year <= ref - 2 ? 162000 : year == ref - 1 ? 200000 : 215000;
}

// The demo's months: the open payroll's month and the reference year whose increase was the
// last one paid. Everything else is placed relative to them.
struct DemoCalendar
{
    QDate open;   // first day of the open payroll's month
    int year;     // reference year

    explicit DemoCalendar(QDate openMonth)
        : open(openMonth.year(), openMonth.month(), 1), year(DemoReferenceYear(openMonth)) {}
    QDate lastDay() const { return MonthEnd(open); }
    QDate firstMonth() const { return QDate(year - 2, 1, 1); }
};

// ------------------------------------------------------------------ generated people

struct Loan { int conc; int seq; QDate start; int instalments; double instalment; double total; double thirdParty; };
struct Contract
{
    int company;
    double employee;
    QString number;
    const Post* post;
    QDate start;
    QDate retired;      // fec_deja; invalid while active
    QDate expiry;       // fec_venc
    QString reason;     // cod_mdej
    bool female;
    int eps, eps2;      // eps2 from July of the year before the reference year when not 0
    int afp;
    int afc;
    bool cooperative;
    std::vector<Loan> loans;
    const DemoCalendar* cal;
    bool active() const { return !retired.isValid(); }
    bool rural() const { return post->rural; }
    double salary(int year) const { return Round100(post->salary / std::pow(1.065, cal->year - year)); }
    QDate lastDay() const { return active() ? cal->lastDay() : retired; }
    int epsOn(QDate d) const { return eps2 != 0 && d >= QDate(cal->year - 1, 7, 1) ? eps2 : eps; }
};

class DemoWriter
{
public:
    DemoWriter(QSqlDatabase& db, QDate openMonth) : m_db(db), m_cal(openMonth), m_rng(20261227) {}
    void run();

private:
    QVariant D(QDate d) const { return StoredDate(m_db, d); }
    QVariant T(const QDateTime& d) const { return StoredDateTime(m_db, d); }
    Inserter& table(const QString& name, const QStringList& columns)
    {
        auto& slot = m_inserters[name];
        if (!slot)
            slot = std::make_unique<Inserter>(m_db, name, columns);
        return *slot;
    }

    void general();
    void company(int code);
    void people(int company, int count);
    void contract(const Contract& c, Rng& rng);
    void payroll(const Contract& c, Rng& rng);
    void absences(const Contract& c, Rng& rng);

    QSqlDatabase& m_db;
    const DemoCalendar m_cal;
    Rng m_rng;
    std::map<QString, std::unique_ptr<Inserter>> m_inserters;
    QSet<qint64> m_ids;
};

void DemoWriter::general()
{
    const QDateTime stamp(QDate(m_cal.year - 2, 1, 2), QTime(8, 0));
    auto& countries = table("GN_PAISE", {"COD_PAIS", "NOM_PAIS", "ABR_PAIS", "IND_PAIS", "COD_MONE",
                                         "ACT_USUA", "ACT_HORA", "ACT_ESTA"});
    struct Country { int code; const char* name; const char* abbr; const char* dial; const char* money; };
    const Country list[] = {{169, "COLOMBIA", "COL", "57", "COP"}, {239, "ECUADOR", "ECU", "593", "USD"},
                            {245, "ESPAÑA", "ESP", "34", "EUR"}, {249, "ESTADOS UNIDOS", "USA", "1", "USD"},
                            {493, "MÉXICO", "MEX", "52", "MXN"}, {580, "PANAMÁ", "PAN", "507", "PAB"},
                            {589, "PERÚ", "PER", "51", "PEN"}, {850, "VENEZUELA", "VEN", "58", "VES"}};
    for (const Country& c : list)
        countries.add({c.code, S(c.name), S(c.abbr), S(c.dial), S(c.money), "ZUMBEK", T(stamp), "A"});

    auto& divip = table("GN_DIVIP", {"COD_PAIS", "COD_DPTO", "COD_MPIO", "COD_LOCA", "NOM_MPIO"});
    for (const Place& p : kDepartments)
        divip.add({DemoFacts::kCountry, p.dpto, 0, 0, S(p.name)});
    for (const Place& p : kTowns)
        divip.add({DemoFacts::kCountry, p.dpto, p.mpio, 0, S(p.name)});
    int locality = 0;
    for (const char* name : kBogotaLocalities)
        divip.add({DemoFacts::kCountry, 11, 1, ++locality, S(name)});

    auto& programs = table("GN_PROGR", {"COD_PROG", "NOM_PROG"});
    programs.add({"ZTALVORN", S("Reportes Hoja de Trabajo")});
    programs.add({"ZNMLIQUI", S("Liquidación de nómina")});

    auto& flags = table("GN_BRIXF", {"EMP_VARI", "COD_VARI", "VAL_VARI", "DES_VARI"});
    flags.add({0, "RETROACTIVOS", "S", S("Liquidación de retroactivos habilitada")});
    flags.add({1, "RETROACTIVOS", "S", S("Liquidación de retroactivos habilitada")});
    flags.add({2, "RETROACTIVOS", "N", S("La empresa no liquida retroactivos por nómina")});
    flags.add({0, "FORMATO_FECHA", "dd/mm/yyyy", S("Formato de fecha de los documentos")});
}

void DemoWriter::company(int code)
{
    const bool first = code == 1;
    table("GN_EMPRE", {"COD_EMPR", "NOM_EMPR", "NIT_EMPR", "PAI_EMPR", "DIR_EMPR", "TEL_EMPR",
                       "UNI_DADE", "UNI_DADS", "CEN_TAVO", "TER_MINA", "FOR_CTVO"})
        .add(first ? QVariantList{1, S("INSTITUTO DEPARTAMENTAL DE DESARROLLO AGROPECUARIO DEL TOLIMA"),
                                  "800.123.456-7", DemoFacts::kCountry, S("CARRERA 3 No. 10-45, IBAGUÉ"),
                                  "(608) 261 4500", "PESO", "PESOS", "CENTAVOS", "MCTE", "$U"}
                   : QVariantList{2, S("EMPRESA DE SERVICIOS PÚBLICOS DEL ALTO MAGDALENA E.S.P."),
                                  "891.180.234-1", DemoFacts::kCountry, S("CALLE 7 No. 5-20, NEIVA"),
                                  "(608) 871 2200", "PESO", "PESOS", "CVOS.", "M/CTE", "U/100"});

    auto& concepts = table("NM_CONCE", {"COD_EMPR", "COD_CONC", "NOM_CONC", "ABR_CONC", "TIP_CONC",
                                        "CON_REAJ", "DIA_CONT", "RES_SALD"});
    for (const Concept& c : kConcepts)
        concepts.add({code, c.code, S(c.name), S(c.abbr), QString(QChar(c.type)),
                      c.reaj ? QVariant(c.reaj) : QVariant(QMetaType(QMetaType::Int)),
                      c.code == 1 || c.code == 2 || c.code == 3 ? "S" : "N", QString(QChar(c.saldo))});

    table("NM_PARCO", {"COD_EMPR", "COD_SALU", "COD_PENS", "COD_FONS", "COD_CSCG", "COD_CESA",
                       "COD_CESD", "COD_ALIM", "COD_TRAN"})
        .add({code, DemoFacts::kHealthConcept, DemoFacts::kPensionConcept, 203, 208, 10, 11,
              DemoFacts::kFoodConcept, DemoFacts::kTransportConcept});

    auto& groups = table("NM_GPROT", {"COD_EMPR", "COD_GPRO", "NOM_GPRO"});
    groups.add({code, 1, S("DECRETO LEY 1042 DE 1978, DECRETO 1045 DE 1978 Y LEY 909 DE 2004 - EMPLEADOS PÚBLICOS DE PLANTA")});
    groups.add({code, 2, S("CÓDIGO SUSTANTIVO DEL TRABAJO Y CONVENCIÓN COLECTIVA VIGENTE - TRABAJADORES OFICIALES RURALES")});
    groups.add({code, 3, S("DECRETOS ANUALES DE INCREMENTO SALARIAL - RECONOCIMIENTO Y PAGO DE RETROACTIVOS")});

    auto& prototypes = table("NM_TPROT", {"COD_EMPR", "COD_PROT", "NOM_PROT", "COD_GPRO", "IND_RETR"});
    auto& members = table("NM_PROTO", {"COD_EMPR", "COD_PROT", "COD_CONC"});
    struct Proto { int code; QString name; int group; const char* retro; std::vector<int> concepts; };
    const QString year = QString::number(m_cal.year), previous = QString::number(m_cal.year - 1);
    const Proto protos[] = {
        {1, S("NÓMINA MENSUAL DE PLANTA"), 1, "N", {1, 2, 3, 5, 6, 7, 8, 201, 202, 203, 204, 205, 206, 207}},
        {2, S("NÓMINA MENSUAL RURAL"), 2, "N", {1, 2, 3, 4, 5, 7, 8, 201, 202, 203, 205, 206, 207}},
        {3, S("LIQUIDACIÓN DEFINITIVA DE PRESTACIONES"), 1, "N", {5, 8, 9, 11, 12, 201, 202, 205, 207}},
        {10, S("RETROACTIVO INCREMENTO SALARIAL ") + previous, 3, "S", {601, 602, 603, 651, 652, 653}},
        {DemoFacts::kRetroPrototype2026, S("RETROACTIVO INCREMENTO SALARIAL ") + year, 3, "S",
         {601, 602, 603, 651, 652, 653}},
        {DemoFacts::kRetroRuralPrototype, S("RETROACTIVO RURAL ") + year, 3, "S", {601, 651, 652}},
    };
    for (const Proto& p : protos) {
        prototypes.add({code, p.code, p.name, p.group, p.retro});
        for (int conc : p.concepts)
            members.add({code, p.code, conc});
    }

    auto& reasons = table("NM_MDEJA", {"COD_EMPR", "COD_MDEJ", "NOM_MDEJ", "TIP_MDEJ"});
    reasons.add({code, "01", S("RENUNCIA VOLUNTARIA"), "R"});
    reasons.add({code, "02", S("RECONOCIMIENTO DE PENSIÓN DE JUBILACIÓN"), "P"});
    reasons.add({code, "03", S("TERMINACIÓN DEL CONTRATO"), "T"});
    reasons.add({code, "04", S("SUPRESIÓN DEL CARGO"), "S"});
    reasons.add({code, "05", S("RETIRO POR EDAD DE RETIRO FORZOSO"), "E"});
    reasons.add({code, "06", S("FALLECIMIENTO"), "F"});

    auto& entities = table("NM_ENTID", {"COD_EMPR", "TIP_ENTI", "COD_ENTI", "COD_SUCU", "NOM_ENTI", "NIT_ENTI"});
    for (const Entity& e : kEntities) {
        entities.add({code, e.type, e.code, 0, S(e.name), e.nit});
        if (QByteArray(e.type) == "EPS" && e.code <= 2)
            entities.add({code, e.type, e.code, 1,
                          S(e.name) + (first ? S(" - SUCURSAL IBAGUÉ") : S(" - SUCURSAL NEIVA")), e.nit});
    }

    auto& accounts = table("NM_CTACO", {"COD_EMPR", "COD_CUEN", "NOM_CUEN"});
    accounts.add({code, "51010101", S("SUELDOS DEL PERSONAL DE NÓMINA")});
    accounts.add({code, "51010501", S("SUBSIDIO DE ALIMENTACIÓN")});
    accounts.add({code, "51010601", S("AUXILIO DE TRANSPORTE")});
    accounts.add({code, "24250501", S("DESCUENTOS DE NÓMINA - APORTES A SALUD")});
    accounts.add({code, "24250502", S("DESCUENTOS DE NÓMINA - APORTES A PENSIÓN")});
    accounts.add({code, "24250601", S("DESCUENTOS DE NÓMINA - LIBRANZAS")});

    auto& courts = table("NM_JUZGA", {"COD_EMPR", "COD_JUZG", "NOM_JUZG"});
    courts.add({code, "J01IBA", S("JUZGADO PRIMERO CIVIL MUNICIPAL DE IBAGUÉ")});
    courts.add({code, "J03NEI", S("JUZGADO TERCERO DE FAMILIA DE NEIVA")});

    auto& variables = table("NM_VARIA", {"COD_EMPR", "COD_VARI", "NOM_VARI", "VAL_VARI"});
    variables.add({code, "SMMLV", S("SALARIO MÍNIMO MENSUAL LEGAL VIGENTE"), "1530000"});
    variables.add({code, "AUXTRA", S("AUXILIO DE TRANSPORTE MENSUAL"), "215000"});
    variables.add({code, "DIASMES", S("DÍAS DEL MES DE NÓMINA"), "30"});

    auto& calendars = table("GN_TIPCA", {"COD_EMPR", "INI_TIPC", "COD_TIPC", "NOM_TIPC"});
    calendars.add({code, "NOM", 1, S("CALENDARIO DE NÓMINA MENSUAL")});
    calendars.add({code, "NOM", 2, S("CALENDARIO DE NÓMINA RURAL")});
    calendars.add({code, "VAC", 1, S("CALENDARIO DE VACACIONES COLECTIVAS")});

    auto& thirds = table("GN_TERCE", {"COD_EMPR", "COD_TERC", "NOM_TERC", "DIR_TERC", "TEL_TERC"});
    thirds.add({code, 860300401.0, S("BANCO CAFETERO DEL SUR S.A."), S("CARRERA 7 No. 32-16, BOGOTÁ"), "(601) 340 0000"});
    thirds.add({code, 890700512.0, S("BANCO DEL CAMPO S.A."), S("CALLE 11 No. 3-30, IBAGUÉ"), "(608) 263 1100"});
    thirds.add({code, 900555666.0, S("COOPERATIVA DE SERVIDORES PÚBLICOS COOSERVIR"), S("CALLE 8 No. 6-12, NEIVA"), "(608) 872 4400"});

    auto& posts = table("BI_CARGO", {"COD_EMPR", "COD_CARG", "NOM_CARG", "GRA_CARG"});
    auto& texts = table("BI_TEXCR", {"COD_EMPR", "COD_CARG", "TIP_TEXT", "LIT_TEXT"});
    int postIndex = 0;
    for (const Post& p : kPosts) {
        posts.add({code, p.code, S(p.name), p.grade});
        ++postIndex;
        if (postIndex == 5)
            continue;   // one post without a functions text
        // Between 6 and 24 lines; the specialised professional has more than fit the document.
        const int lines = QByteArray(p.code) == "222003" ? 24 : 6 + (postIndex * 5) % 12;
        QStringList body;
        for (int i = 0; i < lines; ++i)
            body << QStringLiteral("%1. ").arg(i + 1) + S(kFunctionLines[(i + postIndex) % std::size(kFunctionLines)]);
        texts.add({code, p.code, "F", body.join(QStringLiteral("\r\n"))});
        if (postIndex % 3 == 0)
            texts.add({code, p.code, "R", S("Título de formación acorde con el cargo y experiencia relacionada de ")
                                              + QString::number(6 + postIndex) + S(" meses.")});
    }

    auto& levels = table("GN_NIVEL", {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "COD_NIVE", "NOM_NIVE", "NIV_NIVE"});
    for (const Level& l : kLevels) {
        QString name = S(l.name);
        if (!first && l.code == 1)
            name = S("GERENCIA GENERAL");
        else if (!first && l.code == 9)
            name = S("COORDINACIÓN DE ACUEDUCTOS VEREDALES Y PLANTAS DE TRATAMIENTO RURALES");
        levels.add({code, 1, "01", l.code, name, l.depth});
    }
    auto& anniversaries = table("GN_ANIVE", {"COD_EMPR", "RMT_ANIV", "COD_ARBO", "COD_NIVE"});
    anniversaries.add({code, 1, 1, 1});
    anniversaries.add({code, 2, 1, 2});
    anniversaries.add({code, 3, 1, 3});
    anniversaries.add({code, 4, 1, 9});
}

void DemoWriter::people(int company, int count)
{
    Rng rng(company * 7919ULL + 17);
    auto& employees = table("BI_EMPLE", {"COD_EMPR", "COD_EMPL", "TIP_DOCU", "NOM_EMPL", "APE_EMPL",
                                         "SEX_EMPL", "FEC_NACI", "EST_CIVI", "DIR_RESI", "TEL_RESI",
                                         "PAI_RESI", "DTO_RESI", "MPI_RESI"});
    const char civil[] = {'C', 'C', 'C', 'S', 'S', 'S', 'U', 'U', 'D', 'V', 'O'};
    for (int i = 0; i < count; ++i) {
        const bool female = rng.chance(48);
        QString first = S(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames));
        if (rng.chance(45)) {
            const QString second = S(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames));
            if (second != first && (first + u' ' + second).size() <= 25)
                first += u' ' + second;
        }
        QString last = S(rng.pick(kSurnames));
        last += u' ' + S(rng.pick(kSurnames));
        // Draws are taken one per statement, in the order the demo data was made with.
        const int birthDay = rng.range(1, 28);
        const int birthMonth = rng.range(1, 12);
        const QDate birth(rng.range(1958, 1999), birthMonth, birthDay);

        qint64 id = 0;
        do {
            if (birth.year() >= 1990)
                id = 1000000000LL + rng.range(0, 199999999);
            else if (female) {
                id = rng.chance(50) ? 52000000LL : 65000000LL;
                id += rng.range(0, 999999);
            } else {
                id = rng.chance(50) ? 79000000LL : 93000000LL;
                id += rng.range(0, 999999);
            }
        } while (m_ids.contains(id));
        m_ids.insert(id);

        Contract c;
        c.company = company;
        c.employee = double(id);
        c.female = female;
        c.cal = &m_cal;
        const bool rural = i % 5 == 1 || i % 5 == 3;
        std::vector<const Post*> posts;
        for (const Post& p : kPosts)
            if (p.rural == rural)
                posts.push_back(&p);
        c.post = posts[rng.next() % posts.size()];
        const int startYear = i % 4 == 0 ? rng.range(1986, 1996) : rng.range(1997, 2023);
        const int startDay = rng.range(1, 28);
        c.start = QDate(startYear, rng.range(1, 12), startDay);
        if (i == 2)
            c.start = QDate(1997, 1, 1);        // on the transition date itself
        else if (i == 4)
            c.start = QDate(1996, 12, 31);      // the day before it
        if (i % 3 == 0 && i != 0) {
            const int outMonth = rng.range(1, 12);
            QDate out(rng.range(m_cal.year - 2, m_cal.year), outMonth, 1);
            if (out >= m_cal.open)
                out = m_cal.open.addMonths(-1);
            out = rng.chance(50) ? MonthEnd(out) : out.addDays(rng.range(0, 26));
            if (out <= c.start.addYears(1))
                out = c.start.addYears(2);
            c.retired = out;
            c.expiry = i == 6 ? QDate() : out;     // one retirement without an end of contract
            c.reason = QStringLiteral("0%1").arg(rng.range(1, 6));
        } else if (rng.chance(15)) {
            c.expiry = QDate(m_cal.year + 1, 6, 30);   // fixed-term contract still running
        }
        c.eps = rng.range(1, 4);
        c.eps2 = rng.chance(15) ? c.eps % 4 + 1 : 0;
        c.afp = rng.range(1, 3);
        c.afc = rng.chance(25) ? rng.range(1, 2) : 0;
        c.cooperative = rng.chance(30);
        int seq = 0;
        if (rng.chance(35)) {
            const int loans = rng.range(1, 2);
            for (int k = 0; k < loans; ++k) {
                const int startMonth = rng.range(1, 6);
                const QDate start(rng.range(m_cal.year - 3, m_cal.year), startMonth, 1);
                if (!c.active() && start >= c.retired)
                    continue;
                Loan loan;
                loan.conc = DemoFacts::kLoanConcept;
                loan.seq = ++seq;
                loan.start = start;
                loan.instalments = rng.range(12, 48);
                loan.instalment = Round100(c.salary(loan.start.year()) * rng.range(8, 18) / 100.0);
                loan.total = loan.instalment * loan.instalments;
                loan.thirdParty = rng.chance(50) ? 860300401.0 : 890700512.0;
                c.loans.push_back(loan);
            }
        }
        if (i == 8 || i == 13) {
            Loan order{207, 1, QDate(m_cal.year - 1, 2, 1), 40, Round100(c.salary(m_cal.year - 1) * 0.2), 0, 0};
            order.total = order.instalment * order.instalments;
            c.loans.push_back(order);
        }

        // Residence: mostly the company's region; one without residence, one with the department only.
        int pais = DemoFacts::kCountry, dpto = company == 1 ? 73 : 41;
        int mpio = company == 1 ? rng.pick(kTolimaTowns) : rng.pick(kHuilaTowns);
        if (i == 5) {
            pais = dpto = mpio = 0;
        } else if (i == 9) {
            mpio = 0;
        } else if (i % 11 == 10) {
            dpto = 11;
            mpio = 1;
        }
        QString address;
        if (c.rural()) {
            const QString farm = S(rng.pick(kFarms));
            address = S("VEREDA ") + S(rng.pick(kVeredas)) + S(", FINCA ") + farm;
        } else {
            const QString neighbourhood = S(rng.pick(kNeighbourhoods));
            address = QStringLiteral("%1 %2 No. %3-%4 BARRIO ")
                          .arg(rng.chance(50) ? S("CALLE") : S("CARRERA"))
                          .arg(rng.range(1, 140)).arg(rng.range(1, 90)).arg(rng.range(1, 99))
                      + neighbourhood;
        }
        int operatorCode = rng.range(0, 2) * 10;
        operatorCode += rng.range(0, 9);
        const QString phone = QStringLiteral("3%1%2").arg(operatorCode).arg(rng.range(1000000, 9999999));
        employees.add({company, c.employee, "C", first, last, female ? "F" : "M", D(birth),
                       QString(QChar(civil[rng.next() % std::size(civil)])), address.left(50), phone,
                       pais, dpto, mpio});

        // A few people came back: an earlier contract, closed long ago, before the current one.
        if (i % 12 == 7) {
            Contract old = c;
            old.number = QStringLiteral("1");
            const int oldDay = rng.range(1, 28);
            const int oldMonth = rng.range(1, 12);
            old.start = QDate(rng.range(1995, 2003), oldMonth, oldDay);
            old.retired = MonthEnd(old.start.addYears(rng.range(3, 6)));
            old.expiry = old.retired;
            old.reason = QStringLiteral("01");
            old.loans.clear();
            old.eps2 = 0;
            contract(old, rng);
            c.number = QStringLiteral("2");
            if (c.start <= old.retired.addMonths(3))
                c.start = old.retired.addMonths(3).addDays(1 - old.retired.addMonths(3).day());
        } else {
            c.number = QStringLiteral("1");
        }
        contract(c, rng);
    }
}

void DemoWriter::contract(const Contract& c, Rng& rng)
{
    const int company = c.company;
    const int endYear = std::min(m_cal.year, c.lastDay().year());
    const double salary = c.salary(endYear);
    const double previous = c.salary(std::max(c.start.year(), endYear - 1));
    const QDate salaryDate = endYear > c.start.year() ? QDate(endYear, 1, 1) : c.start;
    const bool staff = !c.rural();
    const QVariant noDate = D(QDate());
    const QVariant noInt{QMetaType(QMetaType::Int)};
    const QVariant noText{QMetaType(QMetaType::QString)};
    const int unit3 = staff ? (rng.chance(50) ? 7 : 8) : 9;
    const int unit4 = unit3 == 7 ? 25 + rng.range(0, 1) : unit3 == 8 ? 27 + rng.range(0, 1) : 29 + rng.range(0, 1);
    const bool noArma = staff && rng.chance(15);
    const QString resolution = QString::number(rng.range(100, 2999));
    table("NM_CONTR", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "TIP_CONT", "TIP_REMU", "POR_REMU", "FEC_CONT",
                       "FEC_INGR", "FEC_VENC", "TIP_RETE", "IND_SIND", "COD_CARG", "COD_ESCA", "COD_CENP",
                       "COD_CCOS", "FOR_PAGO", "MAR_TARJ", "IND_ACTI", "FEC_NOMB", "RES_NOMB", "COD_MDEJ",
                       "RES_DEJA", "FEC_DEJA", "COD_TNOM", "COD_GPRO", "TIP_PENS", "REG_CESA", "FEC_CESA",
                       "FEC_VACA", "FEC_ANTI", "SUE_BASI", "FEC_SUEL", "SUE_ANTE", "CON_FIJ1", "CON_FIJ2",
                       "CON_FIJ3", "COD_ARBO", "IDE_ARBO", "COD_NIV1", "COD_NIV2", "COD_NIV3", "COD_NIV4",
                       "COD_NIV5", "COD_NIV6", "COD_NIV7", "RMT_NIVE", "COD_AREA", "FEC_RESO", "FEC_POSE",
                       "RES_POSE"})
        .add({company, c.employee, c.number, c.expiry.isValid() && c.active() ? "F" : "I", "M", 100.0,
              D(c.start.addDays(-2)), D(c.start), D(c.expiry), "1", rng.chance(30) ? "S" : "N",
              c.post->code, staff ? (rng.chance(70) ? "CA" : "PROV") : "TO", rng.range(1, 3),
              staff ? 10 + rng.range(0, 4) : 20 + rng.range(0, 2), "C", "N", c.active() ? "A" : "I",
              D(c.start.addDays(-10)), QStringLiteral("%1").arg(rng.range(100, 999)),
              c.active() ? noText : QVariant(c.reason),
              c.active() ? noText : QVariant(resolution), D(c.retired),
              staff ? 1 : 2, staff ? 1 : 2, "N", c.start.year() < 1996 ? "R" : "N", D(c.start), D(c.start),
              D(c.start), salary, D(salaryDate), previous, 0.0, 0.0, 0.0, 1, "01", 1, staff ? 2 : 3,
              noArma ? noInt : QVariant(unit3), unit4, unit3 == 7 ? QVariant(50) : unit3 == 9 ? QVariant(51) : noInt,
              unit3 == 9 ? QVariant(60) : noInt, unit3 == 9 && rng.chance(50) ? QVariant(70) : noInt,
              staff ? 2 : (rng.chance(50) ? 3 : 4), rng.range(1, 5),
              c.active() ? noDate : D(c.retired.addDays(-rng.range(3, 20))), D(c.start),
              QString::number(rng.range(10, 999))});

    // Salary history: the starting salary, then the yearly increase every 1 January.
    auto& history = table("NM_HSUEL", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_NOVE", "RMT_HSUE", "SUE_BASI", "SUE_ANTE"});
    int seq = 0;
    history.add({company, c.employee, c.number, D(c.start), ++seq, c.salary(c.start.year()), 0.0});
    for (int y = c.start.year() + 1; y <= endYear; ++y)
        history.add({company, c.employee, c.number, D(QDate(y, 1, 1)), ++seq, c.salary(y), c.salary(y - 1)});

    auto& accounts = table("NM_CUENT", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "TIP_ENTI", "COD_ENTI", "NUM_CUEN", "FEC_AFIL"});
    const QString id = QString::number(qint64(c.employee));
    accounts.add({company, c.employee, c.number, "EPS", c.epsOn(c.lastDay()), "EPS" + id, D(c.start)});
    accounts.add({company, c.employee, c.number, "AFP", c.afp, "AFP" + id, D(c.start)});
    if (c.afc)
        accounts.add({company, c.employee, c.number, "AFC", c.afc, QStringLiteral("0%1%2").arg(rng.range(100, 999)).arg(id), D(c.start)});

    auto& fixed = table("NM_HOCOF", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "NUM_CONC", "FEC_NOVE", "FEC_FINA", "EST_NOVE", "VAL_CONC"});
    const int first = m_cal.year - 2;
    if (c.salary(first) <= 2 * MinimumWage(first, m_cal.year) && c.lastDay().year() >= first)
        fixed.add({company, c.employee, c.number, DemoFacts::kFoodConcept, D(QDate(first, 1, 1)),
                   c.active() ? noDate : D(c.retired), c.active() ? "A" : "I", FoodSubsidy(first, m_cal.year)});
    if (c.cooperative)
        fixed.add({company, c.employee, c.number, 206, D(QDate(first - 2, 3, 1)), D(QDate(first, 6, 30)), "I",
                   30000.0});

    auto& cessations = table("NM_CESAN", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_CESA", "TIP_CESA", "VAL_CESA", "RES_CESA"});
    const QDate partial(m_cal.year - 1, 3, 15);
    if (c.start.year() < 2020 && rng.chance(30) && partial > c.start && partial < c.lastDay())
        cessations.add({company, c.employee, c.number, D(partial), "P", Round100(c.salary(m_cal.year - 1) * 0.8),
                        QString::number(rng.range(100, 999))});
    if (!c.active())
        cessations.add({company, c.employee, c.number, D(c.retired), "D",
                        Round100(c.salary(endYear) * std::min(360, int(QDate(c.retired.year(), 1, 1).daysTo(c.retired)) + 1) / 360.0),
                        resolution});

    absences(c, rng);
    payroll(c, rng);
}

void DemoWriter::absences(const Contract& c, Rng& rng)
{
    auto& out = table("NM_AUSEN", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_DESD", "FEC_HAST", "COD_CONC",
                                   "TIP_AUSE", "CAN_AUSE", "NUM_RESO", "FEC_RESO"});
    struct Absence { QDate from; int days; int conc; };
    std::vector<Absence> list;
    const QDate end = std::min(c.lastDay(), m_cal.open.addDays(14));
    const qint64 span = c.start.daysTo(end);
    if (span < 200)
        return;
    const bool marked = c.company == 1 && m_ids.size() == 1 && c.number == QLatin1String("1");
    if (marked) {
        // First employee: one absence inside a month, one across a year end, one long one.
        const int y = m_cal.year;
        list.push_back({QDate(y, 3, 1), 10, 301});
        list.push_back({QDate(y - 1, 12, 20), 22, 302});
        list.push_back({QDate(y - 2, 8, 5), 45, 301});
        list.push_back({QDate(y - 1, 5, 12), 8, 303});
    } else if (rng.chance(45)) {
        const int n = rng.range(1, 3);
        for (int k = 0; k < n; ++k) {
            const QDate from = c.start.addDays(rng.range(30, int(span) - 130));
            const int kind = rng.range(1, 10);
            if (kind <= 5)
                list.push_back({from, rng.range(3, 60), kind <= 4 ? 301 : 302});
            else if (kind <= 8)
                list.push_back({from, rng.range(2, 30), 303});
            else if (c.female)
                list.push_back({from, 126, 304});
            else
                list.push_back({from, 5, 305});
        }
    }
    QSet<qint64> used;
    for (const Absence& a : list) {
        if (used.contains(a.from.toJulianDay()))
            continue;
        used.insert(a.from.toJulianDay());
        QDate to = a.from.addDays(a.days - 1);
        if (to > c.lastDay())
            to = c.lastDay();
        const bool unpaid = a.conc == 301 || a.conc == 302;
        out.add({c.company, c.employee, c.number, D(a.from), D(to), a.conc, unpaid ? "N" : "R",
                 double(a.from.daysTo(to) + 1), QStringLiteral("%1").arg(rng.range(1, 9999), 4, 10, QChar(u'0')),
                 D(a.from.addDays(-rng.range(3, 20)))});
    }
}

void DemoWriter::payroll(const Contract& c, Rng& rng)
{
    const QStringList accColumns = {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_ACUM", "TIP_NOMI", "COD_CONC",
                                    "SEC_CONC", "CAN_ACUM", "VAL_ACUM", "VAL_TOTA"};
    auto tableFor = [&](QDate d) -> Inserter& {
        if (d.year() < m_cal.year)
            return table("NM_HACUM", accColumns);
        if (d < m_cal.open)
            return table("NM_ACUMU", accColumns);
        return table("NM_PRENO", accColumns);
    };
    auto& totals = table("NM_ACUMT", accColumns);
    auto& settlements = table("NM_AUTOL", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_PROC", "SIN_NOVE", "ENT_SALU",
                                           "SUC_SALU", "ENT_PENS", "SUC_PENS", "IBC_SALU", "IBC_PENS", "DIA_COTI"});
    auto& novelties = table("NM_NOVED", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_CONC", "SEC_CONC", "FEC_PAGO",
                                         "VAL_TOTA", "VAL_CUOT", "NUM_CUOT", "SAL_NOVE", "COD_TERC"});

    // Yearly totals per conc and sequence.
    std::map<std::tuple<int, int, int>, double> yearly;
    std::map<int, int> paidInstalments;   // loan index -> instalments paid
    // Staff of company 1 pay their health contribution through the local branch.
    auto branch = [&](QDate d) { return c.company == 1 && c.epsOn(d) <= 2 ? 1 : 0; };

    auto add = [&](QDate date, char kind, int conc, int seq, double quantity, double value, double total) {
        if (value <= 0)
            return;
        tableFor(date).add({c.company, c.employee, c.number, D(date), QString(QChar(kind)), conc, seq,
                            quantity, value, total});
        if (kind == 'N')
            yearly[{date.year(), conc, seq}] += value;
    };

    // Instalments paid before the first month kept here.
    for (size_t k = 0; k < c.loans.size(); ++k) {
        const Loan& loan = c.loans[k];
        int before = 0;
        for (QDate m = loan.start; m < m_cal.firstMonth() && before < loan.instalments; m = m.addMonths(1))
            ++before;
        paidInstalments[int(k)] = before;
    }

    for (QDate month = m_cal.firstMonth(); month <= m_cal.open; month = month.addMonths(1)) {
        const QDate from = std::max(month, c.start);
        const QDate to = std::min(MonthEnd(month), c.lastDay());
        if (from > to)
            continue;
        const int year = month.year();
        const bool whole = from == month && to == MonthEnd(month);
        const int days = whole ? 30 : std::min(30, int(from.daysTo(to)) + 1);
        // The yearly increase is decreed in April; until then the old salary is paid. The
        // increase of the year after the reference year is not decreed yet.
        const bool oldRate = (month.month() <= 3 || year > m_cal.year) && c.start < QDate(year, 1, 1);
        const double salary = oldRate ? c.salary(year - 1) : c.salary(year);
        const double paidSalary = Round100(salary * days / 30.0);
        const double smmlv = MinimumWage(year, m_cal.year);
        double base = paidSalary;
        add(to, 'N', 1, 0, days, paidSalary, 0);
        if (salary <= 2 * smmlv) {
            const int rate = oldRate ? year - 1 : year;
            add(to, 'N', 2, 0, days, Round100(FoodSubsidy(rate, m_cal.year) * days / 30.0), 0);
            add(to, 'N', 3, 0, days, Round100(TransportAllowance(rate, m_cal.year) * days / 30.0), 0);
        }
        if (c.rural() && rng.chance(35)) {
            const int hours = rng.range(4, 20);
            const double extra = Round100(salary / 240.0 * 1.25 * hours);
            base += extra;
            add(to, 'N', 4, 0, hours, extra, 0);
            if (month == m_cal.open.addMonths(-1))   // reported late: also in the open payroll
                table("NM_PRENO", accColumns).add({c.company, c.employee, c.number, D(to), "N", 4, 0, 2.0,
                                                   Round100(salary / 240.0 * 1.25 * 2), 0.0});
        }
        if (month.month() == 7)
            add(to, 'N', 5, 0, 15, Round100(salary / 2), 0);
        if (!c.rural() && month.month() == c.start.month() && c.start.year() < year)
            add(to, 'N', 6, 0, 0, Round100(salary * 0.35), 0);
        if (month.month() == c.start.month() % 12 + 1 && c.start.year() < year)
            add(to, 'N', 7, 0, 15, Round100(salary / 2), 0);
        if (month.month() == 12)
            add(to, 'N', 8, 0, 30, salary, 0);
        add(to, 'N', 201, 0, 4, Round100(base * 0.04), 0);
        add(to, 'N', 202, 0, 4, Round100(base * 0.04), 0);
        if (salary >= 4 * smmlv)
            add(to, 'N', 203, 0, 1, Round100(base * 0.01), 0);
        if (salary > 5000000)
            add(to, 'N', 204, 0, 0, Round100((salary - 5000000) * 0.19), 0);
        if (c.cooperative)
            add(to, 'N', 206, 0, 0, 35000, 0);
        for (size_t k = 0; k < c.loans.size(); ++k) {
            const Loan& loan = c.loans[k];
            int& paid = paidInstalments[int(k)];
            if (month < loan.start || paid >= loan.instalments)
                continue;
            ++paid;
            add(to, 'N', loan.conc, loan.seq, paid, loan.instalment, loan.total);
        }
        settlements.add({c.company, c.employee, c.number, D(to), "N", c.epsOn(to), branch(to), c.afp, 0,
                         base, base, days});
    }

    // Retroactive increase paid with the April payroll for January to March.
    for (int year : {m_cal.year - 1, m_cal.year}) {
        if (c.start >= QDate(year, 1, 1) || c.lastDay() < QDate(year, 1, 1))
            continue;
        const QDate payDate(year, 4, 30);
        double difference = 0, food = 0, transport = 0;
        int months = 0;
        for (int m = 1; m <= 3; ++m) {
            const QDate month(year, m, 1);
            const QDate to = std::min(MonthEnd(month), c.lastDay());
            if (to < month)
                continue;
            const int days = to == MonthEnd(month) ? 30 : std::min(30, int(month.daysTo(to)) + 1);
            difference += (c.salary(year) - c.salary(year - 1)) * days / 30.0;
            if (c.salary(year - 1) <= 2 * MinimumWage(year, m_cal.year)) {
                food += (FoodSubsidy(year, m_cal.year) - FoodSubsidy(year - 1, m_cal.year)) * days / 30.0;
                transport += (TransportAllowance(year, m_cal.year) - TransportAllowance(year - 1, m_cal.year)) * days / 30.0;
            }
            ++months;
        }
        if (months == 0)
            continue;
        difference = Round100(difference);
        add(payDate, 'X', 601, 0, months, difference, 0);
        add(payDate, 'X', 602, 0, months, Round100(food), 0);
        add(payDate, 'X', 603, 0, months, Round100(transport), 0);
        add(payDate, 'X', 651, 0, 4, Round100(difference * 0.04), 0);
        add(payDate, 'X', 652, 0, 4, Round100(difference * 0.04), 0);
        if (c.salary(year) >= 4 * MinimumWage(year, m_cal.year))
            add(payDate, 'X', 653, 0, 1, Round100(difference * 0.01), 0);
        if (c.lastDay() < payDate)   // paid after leaving: a settlement row of its own
            settlements.add({c.company, c.employee, c.number, D(payDate), "N", c.epsOn(payDate), branch(payDate),
                             c.afp, 0, difference, difference, 0});
    }

    // Final settlement of a contract that ended within the years kept.
    if (!c.active() && c.retired >= m_cal.firstMonth()) {
        const QDate d = c.retired;
        const double salary = c.salary(d.year());
        const int days = std::min(360, int(QDate(d.year(), 1, 1).daysTo(d)) + 1);
        const double fraction = days / 360.0;
        const double cesantias = Round100(salary * fraction);
        add(d, 'D', 11, 0, days, cesantias, 0);
        add(d, 'D', 12, 0, days, Round100(cesantias * 0.12 * fraction), 0);
        add(d, 'D', 9, 0, 15 * fraction, Round100(salary / 2 * fraction), 0);
        if (d.month() < 7)
            add(d, 'D', 5, 0, 15 * fraction, Round100(salary / 2 * fraction), 0);
        add(d, 'D', 8, 0, 30 * fraction, Round100(salary * fraction), 0);
        add(d, 'D', 201, 0, 4, Round100(cesantias * 0.04), 0);
        add(d, 'D', 202, 0, 4, Round100(cesantias * 0.04), 0);
        for (size_t k = 0; k < c.loans.size(); ++k) {
            const Loan& loan = c.loans[k];
            const int paid = paidInstalments[int(k)];
            if (loan.start <= d && paid < loan.instalments) {
                add(d, 'D', loan.conc, loan.seq, loan.instalments - paid, loan.instalment * (loan.instalments - paid), loan.total);
                paidInstalments[int(k)] = loan.instalments;
            }
        }
    }

    for (size_t k = 0; k < c.loans.size(); ++k) {
        const Loan& loan = c.loans[k];
        const int paid = std::min(loan.instalments, paidInstalments[int(k)]);
        novelties.add({c.company, c.employee, c.number, loan.conc, loan.seq, D(loan.start), loan.total,
                       loan.instalment, loan.instalments, loan.total - loan.instalment * paid,
                       loan.thirdParty > 0 ? QVariant(loan.thirdParty) : QVariant(QMetaType(QMetaType::Double))});
    }

    for (const auto& [key, value] : yearly) {
        const auto& [year, conc, seq] = key;
        totals.add({c.company, c.employee, c.number, D(QDate(year, 12, 31)), "N", conc, seq, 0.0, value, 0.0});
    }
}

void DemoWriter::run()
{
    general();
    company(1);
    company(2);
    people(1, 36);
    people(2, 24);
}

// The editable text of the rural retroactive resolution, one paragraph per line.
QString RuralTemplate()
{
    return S(
        "RESOLUCIÓN No. ______ DE ______ HOJA No. ___\r\n"
        "Continuación de la resolución por la cual se reconoce y ordena el pago de un retroactivo salarial a un trabajador oficial retirado\r\n"
        "REPÚBLICA DE COLOMBIA\r\n"
        "INSTITUTO DEPARTAMENTAL DE DESARROLLO AGROPECUARIO\r\n"
        "RESOLUCIÓN NÚMERO ______ DE ______\r\n"
        "Por la cual se reconoce y ordena el pago de un retroactivo salarial\r\n"
        "EL DIRECTOR GENERAL\r\n"
        "En uso de sus facultades legales y reglamentarias, y en especial las conferidas por los estatutos de la entidad, y\r\n"
        "CONSIDERANDO: Que [Empleado], identificado con cédula de ciudadanía No. [Identificacion], prestó sus servicios como trabajador oficial rural desde el [FechaIngreso] hasta el [FechaRetiro].\r\n"
        "Que mediante el decreto de incremento salarial de la vigencia se ajustaron las asignaciones básicas con efectos desde el primero de enero.\r\n"
        "Que a la fecha de su retiro no le había sido reconocido el mayor valor causado por dicho incremento.\r\n"
        "Que existe disponibilidad presupuestal para atender el pago.\r\n"
        "Que en mérito de lo expuesto,\r\n"
        "RESUELVE:\r\n"
        "ARTÍCULO PRIMERO: Reconocer a [Empleado] la suma de [ValorPagar] por concepto de retroactivo salarial.\r\n"
        "ARTÍCULO SEGUNDO: Descontar del valor reconocido los aportes a seguridad social que correspondan.\r\n"
        "ARTÍCULO TERCERO: Ordenar a la Tesorería el pago de la suma neta reconocida.\r\n"
        "ARTÍCULO CUARTO: La presente resolución rige a partir de la fecha de su expedición.\r\n"
        "NOTIFÍQUESE Y CÚMPLASE\r\n"
        "Dada en Ibagué, a los ____ días del mes de ________ de ______\r\n"
        "Contra la presente resolución procede el recurso de reposición dentro de los diez días siguientes a su notificación.\r\n"
        "NOMBRE DEL DIRECTOR GENERAL\r\n"
        "Director General\r\n"
        "Elaboró: NOMBRE DEL PROFESIONAL\r\n"
        "Profesional Universitario - Talento Humano\r\n"
        "Revisó: NOMBRE DEL JEFE DE OFICINA\r\n"
        "Jefe de Oficina de Talento Humano\r\n");
}

void WriteRuralTemplate(const QString& fileStoreDir)
{
    const QString folder = QDir(fileStoreDir).filePath(QStringLiteral("c/Zumbek/Pelm/nm/wrk"));
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta ") + folder);
    QFile file(QDir(folder).filePath(QStringLiteral("PlantRetrrural.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("No se pudo escribir ") + file.fileName() + QStringLiteral(": ")
                          + file.errorString());
    // Windows-1252, as the documents of the suite.
    auto encoder = QStringEncoder(QStringConverter::Latin1);
    const QByteArray bytes = encoder(RuralTemplate());
    if (file.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("No se pudo escribir ") + file.fileName());
}

}  // namespace

int DemoReferenceYear(QDate openMonth)
{
    return QDate(openMonth.year(), openMonth.month(), 1).addMonths(-5).year();
}

void FillDemoData(QSqlDatabase& db, const QString& fileStoreDir, QDate openMonth)
{
    {
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")) || !check.next())
            throw EDatabaseError(QStringLiteral("La base de datos no tiene las tablas del servidor: ")
                                 + check.lastError().text());
        if (check.value(0).toLongLong() > 0)
            throw EDatabaseError(QStringLiteral(
                "La base de datos ya tiene empresas; los datos de demostración solo se cargan en una base de datos nueva"));
    }
    if (!db.transaction())
        throw EDatabaseError(QStringLiteral("No se pudo iniciar la carga de datos de demostración: ")
                             + db.lastError().text());
    try {
        {
            DemoWriter writer(db, openMonth.isValid() ? openMonth : DemoFacts::LastPayrollMonth());
            writer.run();
        }
        if (!db.commit())
            throw EDatabaseError(QStringLiteral("No se pudieron grabar los datos de demostración: ")
                                 + db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
    WriteRuralTemplate(fileStoreDir);
    WriteDemoDocuments(QDir(fileStoreDir).filePath(QStringLiteral("c/Zumbek/Pelm/nm/wrk")));
}

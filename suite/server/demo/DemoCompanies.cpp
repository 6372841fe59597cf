// The demo's general catalogues and its two companies.
#include "suite/server/demo/DemoWriter.h"

namespace demodata {

namespace {

// ------------------------------------------------------------------ fixed catalogues

struct Concept { int code; const char* name; const char* abbr; char type; int reaj; char saldo; };
// reaj goes to CON_REAJ: concept 1 points to 601 and 201 to 651, while the 6xx rows point to
// themselves. 0 means there is none, and company() stores it as NULL, so a nonzero reaj has to be
// a code of this same table. The codes are also repeated as plain numbers in the prototypes and in
// the NM_PARCO row, so renumbering a concept means changing those too.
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

// company() reads these lines as a ring, each post starting at a different one. The longest text
// asks for 24 lines, exactly the size of this array, so no text repeats a line; with fewer entries
// here that one would.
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

// depth is stored as given in NIV_NIVE. Nothing here links a level to its parent.
struct Level { int code; int depth; const char* name; };
// Codes have gaps and are not positions: code 25 is the seventh row, at depth 4. Codes 1 and 9 get
// another name in the second company, and GN_ANIVE refers to 1, 2, 3 and 9, so these must stay.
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

// code is unique only within its type: EPS 1 and AFP 1 are different entities.
struct Entity { const char* type; int code; const char* name; const char* nit; };
// EPS 1 and 2 also get a branch row in company(), so these 11 entries become 13 rows of NM_ENTID.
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

// mpio 0 marks the department itself; a town has a nonzero mpio that counts only together with
// dpto.
struct Place { int dpto; int mpio; const char* name; };
// Each dpto used in kTowns has its row here; a town added in a new department needs the department
// added as well.
const Place kDepartments[] = {
    {5, 0, "ANTIOQUIA"}, {11, 0, "BOGOTÁ, D.C."}, {15, 0, "BOYACÁ"}, {25, 0, "CUNDINAMARCA"},
    {41, 0, "HUILA"}, {50, 0, "META"}, {68, 0, "SANTANDER"}, {73, 0, "TOLIMA"},
    {76, 0, "VALLE DEL CAUCA"},
};
// mpio repeats between departments: 615 is Rionegro under 5 and Rivera under 41. The pair 11, 1
// has to remain, because general() hangs the Bogotá localities from it.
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
// The position gives the locality its code, from USAQUÉN = 1 to SUBA = 11. Add new names at the
// end, since one inserted earlier shifts the codes after it.
const char* const kBogotaLocalities[] = {"USAQUÉN", "CHAPINERO", "SANTA FE", "SAN CRISTÓBAL", "USME",
                                         "TUNJUELITO", "BOSA", "KENNEDY", "FONTIBÓN", "ENGATIVÁ",
                                         "SUBA"};

}  // namespace

// Fills the catalogues that carry no company code, plus GN_BRIXF, whose EMP_VARI column tells
// general rows (0) from those of companies 1 and 2.
void DemoWriter::general()
{
    // One stamp for all the countries, taken from the demo calendar and not from the clock: with
    // m_cal.year 2026 it is 2 January 2024 at 08:00.
    const QDateTime stamp(QDate(m_cal.year - 2, 1, 2), QTime(8, 0));
    // Values passed to add() follow the order of the column names given here, so a column added or
    // moved must be matched in the rows below; the same goes for the other tables.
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
    // The zeros tell the level of a place: Tolima is 73, 0, 0, Ibagué 73, 1, 0 and Usaquén 11, 1,
    // 1.
    for (const Place& p : kDepartments)
        divip.add({DemoFacts::kCountry, p.dpto, 0, 0, S(p.name)});
    for (const Place& p : kTowns)
        divip.add({DemoFacts::kCountry, p.dpto, p.mpio, 0, S(p.name)});
    // Incremented before use, so localities start at 1; 0 is already taken by the row of the city
    // itself.
    int locality = 0;
    for (const char* name : kBogotaLocalities)
        divip.add({DemoFacts::kCountry, 11, 1, ++locality, S(name)});

    auto& programs = table("GN_PROGR", {"COD_PROG", "NOM_PROG"});
    programs.add({"ZTALVORN", S("Reportes Hoja de Trabajo")});
    programs.add({"ZNMLIQUI", S("Liquidación de nómina")});

    auto& flags = table("GN_BRIXF", {"EMP_VARI", "COD_VARI", "VAL_VARI", "DES_VARI"});
    flags.add({0, "RETROACTIVOS", "S", S("Liquidación de retroactivos habilitada")});
    flags.add({1, "RETROACTIVOS", "S", S("Liquidación de retroactivos habilitada")});
    // This flag does not affect what company() writes: company 2 gets the retroactive prototypes
    // and concepts as well.
    flags.add({2, "RETROACTIVOS", "N", S("La empresa no liquida retroactivos por nómina")});
    flags.add({0, "FORMATO_FECHA", "dd/mm/yyyy", S("Formato de fecha de los documentos")});
}

// Writes one company's own catalogues, nearly all rows keyed by code. code must be 1 or 2: any
// other value would take the second company's texts, and its GN_EMPRE row would still say 2 while
// the remaining tables carried the value passed.
void DemoWriter::company(int code)
{
    const bool first = code == 1;
    // Both branches spell out QVariantList because a conditional expression cannot choose between
    // bare braced lists.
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
    // The letters are wrapped in QString because a bare char would enter the QVariant as a number,
    // 'I' as 73. A reaj of 0 becomes a null of type Int, so the column keeps its type without
    // pointing to a concept 0. DIA_CONT is "S" just for concepts 1, 2 and 3.
    for (const Concept& c : kConcepts)
        concepts.add({code, c.code, S(c.name), S(c.abbr), QString(QChar(c.type)),
                      c.reaj ? QVariant(c.reaj) : QVariant(QMetaType(QMetaType::Int)),
                      c.code == 1 || c.code == 2 || c.code == 3 ? "S" : "N", QString(QChar(c.saldo))});

    // A single row per company that names concepts by their role; 203, 208, 10 and 11 are codes of
    // kConcepts and must exist there.
    table("NM_PARCO", {"COD_EMPR", "COD_SALU", "COD_PENS", "COD_FONS", "COD_CSCG", "COD_CESA",
                       "COD_CESD", "COD_ALIM", "COD_TRAN"})
        .add({code, DemoFacts::kHealthConcept, DemoFacts::kPensionConcept, 203, 208, 10, 11,
              DemoFacts::kFoodConcept, DemoFacts::kTransportConcept});

    // Codes 1 to 3 are the values that Proto::group takes below.
    auto& groups = table("NM_GPROT", {"COD_EMPR", "COD_GPRO", "NOM_GPRO"});
    groups.add({code, 1, S("DECRETO LEY 1042 DE 1978, DECRETO 1045 DE 1978 Y LEY 909 DE 2004 - EMPLEADOS PÚBLICOS DE PLANTA")});
    groups.add({code, 2, S("CÓDIGO SUSTANTIVO DEL TRABAJO Y CONVENCIÓN COLECTIVA VIGENTE - TRABAJADORES OFICIALES RURALES")});
    groups.add({code, 3, S("DECRETOS ANUALES DE INCREMENTO SALARIAL - RECONOCIMIENTO Y PAGO DE RETROACTIVOS")});

    auto& prototypes = table("NM_TPROT", {"COD_EMPR", "COD_PROT", "NOM_PROT", "COD_GPRO", "IND_RETR"});
    // prototypes is still used after this call, and other tables are opened the same way further
    // down, so table() has to leave earlier references valid when it adds a table.
    auto& members = table("NM_PROTO", {"COD_EMPR", "COD_PROT", "COD_CONC"});
    // One prototype with its concepts: it becomes one row of NM_TPROT and one row of NM_PROTO per
    // concept.
    struct Proto { int code; QString name; int group; const char* retro; std::vector<int> concepts; };
    const QString year = QString::number(m_cal.year), previous = QString::number(m_cal.year - 1);
    // Retroactive prototypes ("S") list only 6xx concepts and the ordinary ones ("N") none of
    // them. The codes given by DemoFacts must differ from 1, 2, 3 and 10, or two prototypes of a
    // company would share a code.
    const Proto protos[] = {
        {1, S("NÓMINA MENSUAL DE PLANTA"), 1, "N", {1, 2, 3, 5, 6, 7, 8, 201, 202, 203, 204, 205, 206, 207}},
        {2, S("NÓMINA MENSUAL RURAL"), 2, "N", {1, 2, 3, 4, 5, 7, 8, 201, 202, 203, 205, 206, 207}},
        {3, S("LIQUIDACIÓN DEFINITIVA DE PRESTACIONES"), 1, "N", {5, 8, 9, 11, 12, 201, 202, 205, 207}},
        {10, S("RETROACTIVO INCREMENTO SALARIAL ") + previous, 3, "S", {601, 602, 603, 651, 652, 653}},
        {DemoFacts::kRetroPrototype2026, S("RETROACTIVO INCREMENTO SALARIAL ") + year, 3, "S",
         {601, 602, 603, 651, 652, 653}},
        {DemoFacts::kRetroRuralPrototype, S("RETROACTIVO RURAL ") + year, 3, "S", {601, 651, 652}},
    };
    // Prototype 1, with 14 concepts, gives one row in NM_TPROT and 14 in NM_PROTO; prototype 10
    // gives one and six.
    for (const Proto& p : protos) {
        prototypes.add({code, p.code, p.name, p.group, p.retro});
        for (int conc : p.concepts)
            members.add({code, p.code, conc});
    }

    // Reason codes are text: "01" keeps its leading zero, which a number would lose.
    auto& reasons = table("NM_MDEJA", {"COD_EMPR", "COD_MDEJ", "NOM_MDEJ", "TIP_MDEJ"});
    reasons.add({code, "01", S("RENUNCIA VOLUNTARIA"), "R"});
    reasons.add({code, "02", S("RECONOCIMIENTO DE PENSIÓN DE JUBILACIÓN"), "P"});
    reasons.add({code, "03", S("TERMINACIÓN DEL CONTRATO"), "T"});
    reasons.add({code, "04", S("SUPRESIÓN DEL CARGO"), "S"});
    reasons.add({code, "05", S("RETIRO POR EDAD DE RETIRO FORZOSO"), "E"});
    reasons.add({code, "06", S("FALLECIMIENTO"), "F"});

    auto& entities = table("NM_ENTID", {"COD_EMPR", "TIP_ENTI", "COD_ENTI", "COD_SUCU", "NOM_ENTI", "NIT_ENTI"});
    // COD_SUCU 0 is the entity itself, written for each one; a branch repeats type, code and NIT
    // and differs in COD_SUCU and name.
    for (const Entity& e : kEntities) {
        entities.add({code, e.type, e.code, 0, S(e.name), e.nit});
        // e.type is a plain char pointer, so == on it would compare addresses; QByteArray compares
        // the text. The branch city follows the company: Ibagué for the first, Neiva for the
        // second.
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
    // Values are stored as text, whatever they measure, and do not follow m_cal.year.
    variables.add({code, "SMMLV", S("SALARIO MÍNIMO MENSUAL LEGAL VIGENTE"), "1530000"});
    variables.add({code, "AUXTRA", S("AUXILIO DE TRANSPORTE MENSUAL"), "215000"});
    variables.add({code, "DIASMES", S("DÍAS DEL MES DE NÓMINA"), "30"});

    // COD_TIPC counts within INI_TIPC: NOM 1 and VAC 1 are two calendars.
    auto& calendars = table("GN_TIPCA", {"COD_EMPR", "INI_TIPC", "COD_TIPC", "NOM_TIPC"});
    calendars.add({code, "NOM", 1, S("CALENDARIO DE NÓMINA MENSUAL")});
    calendars.add({code, "NOM", 2, S("CALENDARIO DE NÓMINA RURAL")});
    calendars.add({code, "VAC", 1, S("CALENDARIO DE VACACIONES COLECTIVAS")});

    auto& thirds = table("GN_TERCE", {"COD_EMPR", "COD_TERC", "NOM_TERC", "DIR_TERC", "TEL_TERC"});
    // Ids are given as doubles, which hold nine digits exactly. This one is the NIT of entity AFC
    // 2, 860300401-8, without its check digit.
    thirds.add({code, 860300401.0, S("BANCO CAFETERO DEL SUR S.A."), S("CARRERA 7 No. 32-16, BOGOTÁ"), "(601) 340 0000"});
    thirds.add({code, 890700512.0, S("BANCO DEL CAMPO S.A."), S("CALLE 11 No. 3-30, IBAGUÉ"), "(608) 263 1100"});
    thirds.add({code, 900555666.0, S("COOPERATIVA DE SERVIDORES PÚBLICOS COOSERVIR"), S("CALLE 8 No. 6-12, NEIVA"), "(608) 872 4400"});

    auto& posts = table("BI_CARGO", {"COD_EMPR", "COD_CARG", "NOM_CARG", "GRA_CARG"});
    auto& texts = table("BI_TEXCR", {"COD_EMPR", "COD_CARG", "TIP_TEXT", "LIT_TEXT"});
    // Position in kPosts counted from 1, since it is raised before its first use. Text lengths,
    // starting lines and which posts get an "R" text all hang on it, so reordering kPosts changes
    // them.
    int postIndex = 0;
    for (const Post& p : kPosts) {
        // Written before the skip below, so the fifth post exists in BI_CARGO and lacks only its
        // texts.
        posts.add({code, p.code, S(p.name), p.grade});
        ++postIndex;
        if (postIndex == 5)
            continue;   // one post without a functions text
        // Between 6 and 24 lines; the specialised professional has more than fit the document.
        const int lines = QByteArray(p.code) == "222003" ? 24 : 6 + (postIndex * 5) % 12;
        // Post 1 gets 6 + 5 = 11 lines and post 3 gets 6 + 15 % 12 = 9. The formula never passes
        // 17, so only post 222003 reaches 24.
        QStringList body;
        // Numbering starts at 1 for each post while the text starts at entry postIndex: post 3
        // opens with "1. " and the fourth line of the array. The modulo wraps to the start when
        // the end is reached.
        for (int i = 0; i < lines; ++i)
            body << QStringLiteral("%1. ").arg(i + 1) + S(kFunctionLines[(i + postIndex) % std::size(kFunctionLines)]);
        texts.add({code, p.code, "F", body.join(QStringLiteral("\r\n"))});
        // Every third post also gets an "R" text, with months growing by position: 9 for post 3,
        // 12 for post 6.
        if (postIndex % 3 == 0)
            texts.add({code, p.code, "R", S("Título de formación acorde con el cargo y experiencia relacionada de ")
                                              + QString::number(6 + postIndex) + S(" meses.")});
    }

    auto& levels = table("GN_NIVEL", {"COD_EMPR", "COD_ARBO", "IDE_ARBO", "COD_NIVE", "NOM_NIVE", "NIV_NIVE"});
    for (const Level& l : kLevels) {
        QString name = S(l.name);
        // Only the name changes for the second company; codes and depths stay the same, so the
        // GN_ANIVE rows below fit both companies.
        if (!first && l.code == 1)
            name = S("GERENCIA GENERAL");
        else if (!first && l.code == 9)
            name = S("COORDINACIÓN DE ACUEDUCTOS VEREDALES Y PLANTAS DE TRATAMIENTO RURALES");
        levels.add({code, 1, "01", l.code, name, l.depth});
    }
    // Each row points to a level by tree and code, both of which must exist in GN_NIVEL.
    auto& anniversaries = table("GN_ANIVE", {"COD_EMPR", "RMT_ANIV", "COD_ARBO", "COD_NIVE"});
    anniversaries.add({code, 1, 1, 1});
    anniversaries.add({code, 2, 1, 2});
    anniversaries.add({code, 3, 1, 3});
    // The fourth row goes to level 9, as kLevels has no code 4.
    anniversaries.add({code, 4, 1, 9});
}

}  // namespace demodata

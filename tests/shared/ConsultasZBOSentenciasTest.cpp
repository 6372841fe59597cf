// Statement texts of the query object, built without a connection.

#include "shared/uTbxConsultasZBO.Sentencias.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace {

using namespace ZboSentencias;

// Lines joined by a carriage return alone.
QString lineas(const QStringList& l)
{
    // The statement builder ends its lines with a carriage return and no line feed, so the
    // expected text must be joined the same way. An empty entry still costs a separator: {"a", "",
    // "b"} gives a, two returns, b. That is how the cases below pin the blank lines that empty
    // fragments leave behind.
    return l.join(QChar(u'\r'));
}

// The result is a whole day with no time part, so tests can compare dates with plain equality and
// add a fraction such as 0.75 when they need an hour.
TDateTime fecha(int y, int m, int d)
{
    return EncodeDate(uint16_t(y), uint16_t(m), uint16_t(d));
}

// Returned by value, so a case can change its own copy without touching the others. With these
// values every optional filter is on: employee, contract and a list of two codes. Cases switch
// filters off by setting codEmpl to -1, clearing nroCont or setting the list to "*".
TbxArgsAcumulados acumuladosBase()
{
    TbxArgsAcumulados a;
    a.forma = TbxFormaAcumulados::Acumulados;
    a.origen = ocConcpetos;
    // NM_ACUMU is named first here, yet the expected text starts with the NM_PRENO part: the
    // builder fixes the order of the parts, not the way the set is written.
    a.tablas = {taACUMU, taPRENO};
    // Each item of the list becomes a numbered placeholder, so "10,20" must appear in the text as
    // :pLISTA_1, :pLISTA_2 and never as the numbers themselves.
    a.lista = QStringLiteral("10,20");
    a.select = QStringLiteral("A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM");
    a.groupBy = QStringLiteral("GROUP BY A.COD_CONC");
    a.codEmpr = Variant(1);
    a.codEmpl = 1001;
    a.nroCont = QStringLiteral("7");
    a.fechaIni = fecha(2024, 1, 1);
    a.fechaFin = fecha(2024, 1, 31);
    return a;
}

// One row of the table-driven test. The statement is held as a function, so it is built while its
// own test runs and not during static initialisation, where an exception would end the whole
// program. The expected lines, in contrast, are built at start-up.
struct CasoTexto
{
    const char* nombre;
    std::function<TbxSentencia()> construir;
    QStringList esperado;
};

// The fourteen lines that one table contributes when all filters are on. It has to stay above
// kCasos, because both are initialised at start-up in order of definition and kCasos copies from
// it. The contract placeholder is spelled :pNro_Cont here while its value is named pNRO_CONT
// further down, so the two must be matched without regard to case.
const QStringList kParteConceptosPreno{
    QStringLiteral(" SELECT A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM"),
    QStringLiteral(" FROM NM_PRENO A, NM_CONCE C, NM_CONTR CT"),
    QStringLiteral(" WHERE (A.cod_empr = C.COD_EMPR)"),
    QStringLiteral("   AND (A.cod_conc = C.COD_CONC)"),
    QStringLiteral("   AND (A.cod_empr = CT.cod_empr)"),
    QStringLiteral("   AND (A.cod_empl = CT.cod_empl)"),
    QStringLiteral("   AND (A.nro_cont = CT.nro_cont)"),
    QStringLiteral("   AND (A.COD_EMPR = :COD_EMPR)"),
    QStringLiteral("   AND (A.COD_EMPL = :pCOD_EMPL)"),
    QStringLiteral("   AND (A.FEC_ACUM >= :pFEC_INIC)"),
    QStringLiteral("   AND (A.FEC_ACUM <= :pFEC_FINA)"),
    QStringLiteral("   AND (CT.nro_cont = :pNro_Cont)"),
    QStringLiteral("   AND (C.cod_conc IN (:pLISTA_1, :pLISTA_2))"),
    QStringLiteral("GROUP BY A.COD_CONC"),
};

// Derives the part of another table from the NM_PRENO one. The name occurs only in the FROM line,
// so the other thirteen lines come back unchanged.
QStringList conTabla(QStringList parte, const QString& tabla)
{
    // The list was taken by value, and writing through the reference detaches it from the shared
    // data, so the constant it was copied from keeps its text.
    for (QString& l : parte)
        l.replace(QStringLiteral("NM_PRENO"), tabla);
    return parte;
}

// Every case pins a complete text, leading spaces and blank lines included. The first is 14 lines,
// one UNION ALL and 14 more, 29 in all. Table order depends on the statement: acumulados puts
// NM_PRENO before NM_ACUMU, while fechasAcumu starts with NM_ACUMU and ends with NM_ACUMT. The
// engine code is compared with its case, so "ORA" adds From Dual and "ora" does not.
const CasoTexto kCasos[] = {
    {"AcumuladosUnionPrenoLuegoAcumu",
     [] { return acumulados(acumuladosBase()); },
     kParteConceptosPreno + QStringList{QStringLiteral(" UNION ALL")}
         + conTabla(kParteConceptosPreno, QStringLiteral("NM_ACUMU"))},
    {"AcumuladosTodasLasTablasSinAcumt",
     [] {
         auto a = acumuladosBase();
         // taAll stands for NM_PRENO, NM_ACUMU and NM_HACUM. Adding taACUMT changes nothing in
         // this statement, so three parts are expected and not four.
         a.tablas = {taAll, taACUMT};
         return acumulados(a);
     },
     kParteConceptosPreno + QStringList{QStringLiteral(" UNION ALL")}
         + conTabla(kParteConceptosPreno, QStringLiteral("NM_ACUMU")) + QStringList{QStringLiteral(" UNION ALL")}
         + conTabla(kParteConceptosPreno, QStringLiteral("NM_HACUM"))},
    {"AcumuladosTodosLosConceptosSinEmpleadoNiContrato",
     [] {
         auto a = acumuladosBase();
         a.tablas = {taHACUM};
         // An asterisk means all concepts, so the whole IN line is missing from the expected text,
         // along with its placeholders.
         a.lista = QStringLiteral("*");
         a.select = QStringLiteral("*");
         // An empty GROUP BY still keeps its line, which is the empty string just before ORDER BY
         // in the expected list.
         a.groupBy.clear();
         // -1 together with the cleared contract below removes both filters, but the join with
         // NM_CONTR stays because this form always lists that table.
         a.codEmpl = -1;
         a.nroCont.clear();
         // With no list to follow, the condition stands on a line of its own. In the next cases it
         // is glued to the end of the last filter, so a condition has to bring its own leading
         // space and AND.
         a.condicion = QStringLiteral(" and C.tip_conc='I'");
         a.orderBy = QStringLiteral("ORDER BY 1");
         return acumulados(a);
     },
     {QStringLiteral(" SELECT *"), QStringLiteral(" FROM NM_HACUM A, NM_CONCE C, NM_CONTR CT"),
      QStringLiteral(" WHERE (A.cod_empr = C.COD_EMPR)"), QStringLiteral("   AND (A.cod_conc = C.COD_CONC)"),
      QStringLiteral("   AND (A.cod_empr = CT.cod_empr)"), QStringLiteral("   AND (A.cod_empl = CT.cod_empl)"),
      QStringLiteral("   AND (A.nro_cont = CT.nro_cont)"), QStringLiteral("   AND (A.COD_EMPR = :COD_EMPR)"),
      QStringLiteral("   AND (A.FEC_ACUM >= :pFEC_INIC)"), QStringLiteral("   AND (A.FEC_ACUM <= :pFEC_FINA)"),
      QStringLiteral(" and C.tip_conc='I'"), QString(), QStringLiteral("ORDER BY 1")}},
    {"AcumuladosPrototiposCondicionTrasElContrato",
     [] {
         auto a = acumuladosBase();
         // The origin alone changes the joins: NM_PROTO comes between the accumulated rows and the
         // concepts, and the list is compared with COD_PROT. The IN line also moves ahead of the
         // dates, which leaves the contract filter last, so the condition is appended there.
         a.origen = ocPrototipos;
         a.tablas = {taACUMU};
         a.lista = QStringLiteral("3");
         a.condicion = QStringLiteral(" AND A.VAL_ACUM > 0");
         return acumulados(a);
     },
     {QStringLiteral(" SELECT A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM"),
      QStringLiteral(" FROM NM_ACUMU A, NM_PROTO P, NM_CONCE C, NM_CONTR CT"),
      QStringLiteral(" WHERE (A.COD_EMPR = P.COD_EMPR)"), QStringLiteral("   AND (A.COD_CONC = P.COD_CONC)"),
      QStringLiteral("   AND (P.COD_EMPR = C.COD_EMPR)"), QStringLiteral("   AND (P.COD_CONC = C.COD_CONC)"),
      QStringLiteral("   AND (A.cod_empr = CT.cod_empr)"), QStringLiteral("   AND (A.cod_empl = CT.cod_empl)"),
      QStringLiteral("   AND (A.nro_cont = CT.nro_cont)"), QStringLiteral("   AND (A.COD_EMPR = :COD_EMPR)"),
      QStringLiteral("   AND (A.COD_EMPL = :pCOD_EMPL)"), QStringLiteral("   AND (P.COD_PROT IN (:pLISTA_1))"),
      QStringLiteral("   AND (A.FEC_ACUM >= :pFEC_INIC)"), QStringLiteral("   AND (A.FEC_ACUM <= :pFEC_FINA)"),
      QStringLiteral("   AND (CT.nro_cont = :pNro_Cont) AND A.VAL_ACUM > 0"),
      QStringLiteral("GROUP BY A.COD_CONC")}},
    {"AcumuladosPrototiposSinContratoCondicionTrasLaFecha",
     [] {
         auto a = acumuladosBase();
         // This form does not join NM_CONTR at all, unlike the previous case, which reached the
         // prototypes through the origin.
         a.forma = TbxFormaAcumulados::Prototipos;
         a.tablas = {taPRENO};
         a.lista = QStringLiteral("3");
         a.codEmpl = -1;
         // Without a contract the upper date is the last filter, so the condition is expected at
         // the end of that line.
         a.nroCont.clear();
         a.condicion = QStringLiteral(" AND X = 1");
         // Here the blank GROUP BY line is the last one, so the text ends in a carriage return.
         a.groupBy.clear();
         return acumulados(a);
     },
     {QStringLiteral(" SELECT A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM"),
      QStringLiteral(" FROM NM_PRENO A, NM_PROTO P, NM_CONCE C"),
      QStringLiteral(" WHERE (A.COD_EMPR = P.COD_EMPR)"), QStringLiteral("   AND (A.COD_CONC = P.COD_CONC)"),
      QStringLiteral("   AND (P.COD_EMPR = C.COD_EMPR)"), QStringLiteral("   AND (P.COD_CONC = C.COD_CONC)"),
      QStringLiteral("   AND (A.COD_EMPR = :COD_EMPR)"), QStringLiteral("   AND (P.COD_PROT IN (:pLISTA_1))"),
      QStringLiteral("   AND (A.FEC_ACUM >= :pFEC_INIC)"),
      QStringLiteral("   AND (A.FEC_ACUM <= :pFEC_FINA) AND X = 1"), QString()}},
    {"AcumuladosConceptosContratoSinAlias",
     [] {
         auto a = acumuladosBase();
         // NM_CONTR is not joined in this form, so the contract filter is written as nro_cont with
         // no CT alias. The IN line comes last and therefore carries the condition.
         a.forma = TbxFormaAcumulados::Conceptos;
         a.tablas = {taACUMU};
         a.lista = QStringLiteral("5");
         a.condicion = QStringLiteral(" AND Z = 2");
         return acumulados(a);
     },
     {QStringLiteral(" SELECT A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM"), QStringLiteral(" FROM NM_ACUMU A, NM_CONCE C"),
      QStringLiteral(" WHERE (A.cod_empr = C.COD_EMPR)"), QStringLiteral("   AND (A.cod_conc = C.COD_CONC)"),
      QStringLiteral("   AND (A.COD_EMPR = :COD_EMPR)"), QStringLiteral("   AND (A.COD_EMPL = :pCOD_EMPL)"),
      QStringLiteral("   AND (A.FEC_ACUM >= :pFEC_INIC)"), QStringLiteral("   AND (A.FEC_ACUM <= :pFEC_FINA)"),
      QStringLiteral("   AND (nro_cont = :pNro_Cont)"), QStringLiteral("   AND (C.cod_conc IN (:pLISTA_1)) AND Z = 2"),
      QStringLiteral("GROUP BY A.COD_CONC")}},
    {"FechasAcumuCuatroPartesAcumtAlFinal",
     [] { return fechasAcumu({taAll, taACUMT}, Variant(1), fecha(2024, 1, 1), fecha(2024, 12, 31)); },
     {QStringLiteral("SELECT DISTINCT FEC_ACUM FROM ("),
      QStringLiteral(" SELECT DISTINCT FEC_ACUM"), QStringLiteral("FROM NM_ACUMU"), QStringLiteral("WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("AND FEC_ACUM BETWEEN :pFECHAINI AND :pFECHAFIN"), QStringLiteral("UNION ALL"),
      QStringLiteral(" SELECT DISTINCT FEC_ACUM"), QStringLiteral("FROM NM_PRENO"), QStringLiteral("WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("AND FEC_ACUM BETWEEN :pFECHAINI AND :pFECHAFIN"), QStringLiteral("UNION ALL"),
      QStringLiteral(" SELECT DISTINCT FEC_ACUM"), QStringLiteral("FROM NM_HACUM"), QStringLiteral("WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("AND FEC_ACUM BETWEEN :pFECHAINI AND :pFECHAFIN"), QStringLiteral("UNION ALL"),
      QStringLiteral(" SELECT DISTINCT FEC_ACUM"), QStringLiteral("FROM NM_ACUMT"), QStringLiteral("WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("AND FEC_ACUM BETWEEN :pFECHAINI AND :pFECHAFIN"),
      QStringLiteral(") CC1"), QStringLiteral("ORDER BY FEC_ACUM DESC")}},
    {"MaxFechaAcumuSoloAcumt",
     [] { return maxFechaAcumu({taACUMT}, Variant(1), fecha(2024, 12, 31)); },
     {QStringLiteral("SELECT MAX(FEC_ACUM) FEC_ACUM FROM ("), QStringLiteral(" SELECT MAX(FEC_ACUM) FEC_ACUM"),
      QStringLiteral("FROM NM_ACUMT"), QStringLiteral("WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("AND FEC_ACUM <= :pFECHAFIN"), QStringLiteral(") CC1")}},
    {"SueldosSinFragmentosOrdenPorDefecto",
     [] {
         // No table, concept or fragment is set, so the defaults show: NM_HSUEL is read and the
         // newest row comes first. The default order is appended to the date line, not put on its
         // own line.
         TbxArgsSueldos a;
         a.codEmpr = Variant(1);
         a.codEmpl = 1001;
         a.nroCont = QStringLiteral("7");
         a.fechaFin = fecha(2024, 1, 31);
         return sueldos(a);
     },
     {QStringLiteral(" SELECT *"), QStringLiteral("   FROM NM_HSUEL"), QStringLiteral("  WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral(" AND COD_EMPL = :pCOD_EMPL"), QStringLiteral(" AND NRO_CONT = :pNRO_CONT"),
      QStringLiteral("    AND FEC_NOVE <= :pFEC_FINA Order by fec_nove desc")}},
    {"SueldosConceptoLeeHocofConSelectSinOrden",
     [] {
         TbxArgsSueldos a;
         // A concept code is enough to switch the source to NM_HOCOF, though tabla is left at its
         // default. It also adds the NUM_CONC filter ahead of the test for rows still in force on
         // the final date.
         a.codConc = 12;
         // With a SELECT of the caller's, no default order is added. That matters for aggregates,
         // where ordering by fec_nove could be refused by the engine.
         a.select = QStringLiteral("SUE_BASI");
         a.condicion = QStringLiteral(" AND 1=1");
         a.groupBy = QStringLiteral("GROUP BY SUE_BASI");
         a.codEmpr = Variant(1);
         a.fechaFin = fecha(2024, 1, 31);
         return sueldos(a);
     },
     {QStringLiteral(" SELECT SUE_BASI"), QStringLiteral("   FROM NM_HOCOF"), QStringLiteral("  WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("    AND FEC_NOVE <= :pFEC_FINA AND NUM_CONC = :pNUM_CONC and ( ((EST_NOVE ='A') AND "
                     "(FEC_FINA IS NULL)) or FEC_FINA >= :pFEC_FINA) AND 1=1"),
      QStringLiteral("GROUP BY SUE_BASI")}},
    {"SueldosHocofConOrden",
     [] {
         TbxArgsSueldos a;
         // Choosing the table without a concept keeps the in-force test but has no NUM_CONC
         // filter. The upper date placeholder occurs twice in that text and both places take the
         // same value.
         a.tabla = tsHOCOF;
         // An order given by the caller goes on its own line, while the default one shares the
         // date line.
         a.orderBy = QStringLiteral("ORDER BY FEC_NOVE");
         a.codEmpr = Variant(1);
         a.fechaFin = fecha(2024, 1, 31);
         return sueldos(a);
     },
     {QStringLiteral(" SELECT *"), QStringLiteral("   FROM NM_HOCOF"), QStringLiteral("  WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("    AND FEC_NOVE <= :pFEC_FINA and ( ((EST_NOVE ='A') AND (FEC_FINA IS NULL)) or FEC_FINA >= "
                     ":pFEC_FINA)"),
      QStringLiteral("ORDER BY FEC_NOVE")}},
    {"TipoDocumentoOracleFromDual",
     [] { return tipoDocumento(Variant(QStringLiteral("P")), QStringLiteral("ORA")); },
     {QStringLiteral("SELECT Codigo, Descripcion FROM ("),
      QStringLiteral(" SELECT 'T' Codigo, 'Tarjeta Identidad' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'C' Codigo, 'Cédula Ciudadania' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'E' Codigo, 'Cédula Extranjeria' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'R' Codigo, 'Registro Civil' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'I' Codigo, 'NUIP' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'P' Codigo, 'Pasaporte' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'F' Codigo, 'NIT Entidad Oficial' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'V' Codigo, 'Permiso Especial' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'O' Codigo, 'Otros' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'S' Codigo, 'Sin Documento' Descripcion From Dual"),
      QStringLiteral(" UNION ALL SELECT 'N' Codigo, 'NIT' Descripcion From Dual"), QStringLiteral(") TD"),
      QStringLiteral(" WHERE Codigo = :TIP_DOCU")}},
    {"TipoDocumentoSinFilaOracle",
     [] { return tipoDocumentoSinFila(Variant(QStringLiteral("Q")), QStringLiteral("ORA")); },
     {QStringLiteral("SELECT CAST(:TIP_DOCU AS VARCHAR(60)) Codigo, CAST(NULL AS VARCHAR(60)) Descripcion From Dual")}},
    {"TipoDocumentoSinFilaOtroMotor",
     [] { return tipoDocumentoSinFila(Variant(QStringLiteral("Q")), QStringLiteral("ora")); },
     {QStringLiteral("SELECT CAST(:TIP_DOCU AS VARCHAR(60)) Codigo, CAST(NULL AS VARCHAR(60)) Descripcion")}},
    {"ContratoConFragmentos",
     [] {
         // The fragments go by position: select, condition, group, order. The empty third one
         // leaves no blank line here, unlike in acumulados and cuentaEntidad, so the order
         // directly follows the condition.
         return contrato({QStringLiteral("COD_EMPL, NRO_CONT"), QStringLiteral(" AND COD_CONC = :COD_CONC"),
                          QString(), QStringLiteral("ORDER BY NRO_CONT")},
                         Variant(1), Variant(1001.0), Variant(QStringLiteral("7")));
     },
     {QStringLiteral("SELECT COD_EMPL, NRO_CONT"), QStringLiteral("  FROM NM_CONTR"),
      QStringLiteral(" WHERE COD_EMPR = :COD_EMPR"), QStringLiteral("   AND COD_EMPL = :COD_EMPL"),
      QStringLiteral("   AND NRO_CONT = :NRO_CONT"), QStringLiteral(" AND COD_CONC = :COD_CONC"),
      QStringLiteral("ORDER BY NRO_CONT")}},
    {"LiquidacionOrdenPorDefectoConSelect",
     [] {
         // The default order by FEC_PROC stays even though a SELECT is given, which differs from
         // sueldos. The -1 and the empty contract leave only the company and date filters.
         return liquidacion({QStringLiteral("FEC_PROC"), QString(), QString(), QString()}, Variant(1),
                            fecha(2024, 1, 1), fecha(2024, 12, 31), -1, QString());
     },
     {QStringLiteral("SELECT FEC_PROC"), QStringLiteral("  FROM NM_AUTOL"), QStringLiteral(" WHERE COD_EMPR = :COD_EMPR"),
      QStringLiteral("   AND FEC_PROC BETWEEN :pFechaIni AND :pFechaFin"), QStringLiteral(" ORDER BY FEC_PROC DESC")}},
    {"CuentaEntidadLineasVaciasDeFragmentos",
     [] {
         // No fragments are given, yet three of them keep an empty line each, so the text ends in
         // three carriage returns. The last argument is an empty text and adds no filter.
         return cuentaEntidad({}, Variant(1), Variant(1001.0), Variant(QStringLiteral("7")), Variant(QString()));
     },
     {QStringLiteral("SELECT CUE.*, ENT.NOM_ENTI"), QStringLiteral("  FROM NM_CUENT CUE, NM_ENTID ENT"),
      QStringLiteral(" WHERE CUE.COD_EMPR = ENT.COD_EMPR"), QStringLiteral("   AND CUE.COD_ENTI = ENT.COD_ENTI"),
      QStringLiteral("   AND CUE.TIP_ENTI = ENT.TIP_ENTI"), QStringLiteral("   AND CUE.COD_EMPR = :COD_EMPR"),
      QStringLiteral("   AND CUE.COD_EMPL = :COD_EMPL"), QStringLiteral("   AND CUE.NRO_CONT = :NRO_CONT"),
      QStringLiteral("   AND ENT.COD_SUCU = 0"), QString(), QString(), QString()}},
    {"ListarConceptosOrdenEnLaMismaLinea",
     [] { return listarConceptos(Variant(1), Variant(4), QString(), QStringLiteral("ORDER BY CNC.COD_CONC")); },
     {QStringLiteral("SELECT TPR.COD_PROT, TPR.NOM_PROT, CNC.COD_CONC, CNC.NOM_CONC, CNC.ABR_CONC, CNC.TIP_CONC, "
                     "CNC.CON_REAJ, CNC.DIA_CONT"),
      QStringLiteral("  FROM NM_TPROT TPR, NM_CONCE CNC, NM_PROTO PRT"),
      QStringLiteral(" WHERE TPR.COD_EMPR = PRT.COD_EMPR"), QStringLiteral("   AND TPR.COD_PROT = PRT.COD_PROT"),
      QStringLiteral("   AND PRT.COD_EMPR = CNC.COD_EMPR"), QStringLiteral("   AND PRT.COD_CONC = CNC.COD_CONC"),
      QStringLiteral("   AND PRT.COD_EMPR = :COD_EMPR"),
      QStringLiteral("   AND PRT.COD_PROT = :COD_PROT ORDER BY CNC.COD_CONC")}},
};

// Holds no state, since the builders need neither a connection nor a shared object; the type
// exists to attach the table of cases to the test below.
class ConsultasSentenciasTexto : public ::testing::TestWithParam<CasoTexto>
{
};

// Both checks are expectations and not assertions, so a text that differs is still checked for
// line feeds and one run reports both results.
TEST_P(ConsultasSentenciasTexto, TextoExacto)
{
    const TbxSentencia s = GetParam().construir();
    EXPECT_EQ(s.texto, lineas(GetParam().esperado));
    EXPECT_FALSE(s.texto.contains(QChar(u'\n')));
}

// The case name becomes the test name, so it must be unique in the table and made of letters,
// digits and underscores; the test library rejects others.
INSTANTIATE_TEST_SUITE_P(Consultas, ConsultasSentenciasTexto, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Returns the names as a list and not as a set, so comparing it checks the order of the values and
// would also show a name bound twice.
QStringList nombres(const TbxSentencia& s)
{
    QStringList out;
    for (const auto& v : s.valores)
        out << v.nombre;
    return out;
}

// Checks how arguments become bound values: their order, their field types and what is cut from
// them.
TEST(ConsultasSentencias, AcumuladosValoresEnOrdenYTipados)
{
    auto a = acumuladosBase();
    a.fechaIni = fecha(2024, 1, 1) + 0.75;  // the time of day is dropped
    // Two items, split at the comma and trimmed. " 10 " reads as a number and is bound as the
    // integer 10; the other is no number and is bound whole as a string, quote and semicolon
    // included.
    a.lista = QStringLiteral(" 10 , x'; DROP TABLE NM_ACUMU;--");
    const TbxSentencia s = acumulados(a);
    // An assertion, because the lines below index up to valores[6] and would read past the end of
    // a shorter list. Two list items after five fixed values give seven.
    ASSERT_EQ(nombres(s), (QStringList{QStringLiteral("COD_EMPR"), QStringLiteral("pCOD_EMPL"),
                                        QStringLiteral("pNRO_CONT"), QStringLiteral("pFEC_INIC"),
                                        QStringLiteral("pFEC_FINA"), QStringLiteral("pLISTA_1"),
                                        QStringLiteral("pLISTA_2")}));
    EXPECT_EQ(s.valores[1].tipo, TFieldType::ftFloat);
    EXPECT_EQ(s.valores[2].tipo, TFieldType::ftString);
    EXPECT_EQ(s.valores[3].tipo, TFieldType::ftDate);
    EXPECT_EQ(s.valores[3].valor.toDateTime(), fecha(2024, 1, 1));
    EXPECT_EQ(s.valores[5].tipo, TFieldType::ftInteger);
    EXPECT_EQ(s.valores[5].valor.toInt(), 10);
    EXPECT_EQ(s.valores[6].tipo, TFieldType::ftString);
    EXPECT_EQ(s.valores[6].valor.toString(), QStringLiteral("x'; DROP TABLE NM_ACUMU;--"));
    // The text holds just a placeholder for that item; its content travels in the value checked
    // above.
    EXPECT_FALSE(s.texto.contains(QStringLiteral("DROP")));
    // With no condition from the caller, every placeholder is one the builder bound itself, so
    // nothing is left to fill from the query object's parameters.
    EXPECT_FALSE(s.completar);
}

// A condition may name parameters that the builder knows nothing about, such as :OTRO. The
// statement then asks to be completed and lists its own names, separated by semicolons, so that
// the completion leaves those values alone.
TEST(ConsultasSentencias, CondicionPideCompletarSaltandoLosValoresPropios)
{
    auto a = acumuladosBase();
    a.condicion = QStringLiteral(" AND A.COD_CONC <> :OTRO");
    const TbxSentencia s = acumulados(a);
    EXPECT_TRUE(s.completar);
    EXPECT_EQ(s.omitir, QStringLiteral("COD_EMPR;pCOD_EMPL;pNRO_CONT;pFEC_INIC;pFEC_FINA;pLISTA_1;pLISTA_2"));
}

// The two builders treat a set without usable tables differently. acumulados returns an empty
// text, since taACUMT gives it no part, while fechasAcumu keeps its outer SELECT with nothing
// inside that reads a table.
TEST(ConsultasSentencias, TablasDeUnConjuntoVacioNoDanPartes)
{
    auto a = acumuladosBase();
    a.tablas = {taACUMT};
    EXPECT_TRUE(acumulados(a).texto.isEmpty());
    EXPECT_FALSE(fechasAcumu({}, Variant(1), 0, 1).texto.contains(QStringLiteral("FROM NM_")));
}

// Each table takes the bit of its own enumerator: 0x03 is bits 0 and 1, 0x0C is bits 2 and 3.
// taAll is a fifth bit, 0x10, and not the sum of the others, so code that reads the bits has to
// expand it itself. The enumerator numbers are pinned as well, because reordering them would
// change the meaning of a stored set.
TEST(ConsultasSentencias, ConjuntoDeTablasComoBits)
{
    EXPECT_EQ(TsetTablasAcum({taACUMU, taPRENO}).bits(), 0x03);
    EXPECT_EQ(TsetTablasAcum({taAll}).bits(), 0x10);
    EXPECT_EQ(TsetTablasAcum({taACUMT, taHACUM}).bits(), 0x0C);
    EXPECT_TRUE(TsetTablasAcum::fromBits(0x08).contains(taACUMT));
    EXPECT_TRUE(TsetTablasAcum().isEmpty());
    EXPECT_EQ(int(taAll), 4);
    EXPECT_EQ(int(tsHOCOF), 1);
    EXPECT_EQ(int(ocPrototipos), 1);
}

// Zero means "not given". With only a country the statement reads GN_PAISE and binds one value;
// any other level moves it to GN_DIVIP, even a locality alone as in (7, 0, 0, 3). A department
// with a municipality also brings the department's name as NOM_DPTO.
TEST(ConsultasSentencias, DiviPolFormas)
{
    EXPECT_TRUE(diviPol(7, 0, 0, 0).texto.contains(QStringLiteral("FROM GN_PAISE")));
    EXPECT_EQ(nombres(diviPol(7, 0, 0, 0)), QStringList{QStringLiteral("COD_PAIS")});
    EXPECT_TRUE(diviPol(7, 5, 2, 0).texto.contains(QStringLiteral("DEPS.NOM_MPIO NOM_DPTO")));
    EXPECT_TRUE(diviPol(7, 5, 0, 0).texto.startsWith(QStringLiteral("SELECT *\r  FROM GN_DIVIP\r")));
    EXPECT_TRUE(diviPol(7, 0, 0, 3).texto.contains(QStringLiteral("FROM GN_DIVIP")));
}

}  // namespace

/*
 * Builds the SQL text and the bound values for the queries of TbxConsultasZBO; nothing is run here
 * and no state is kept between calls. Each builder fills a TbxSentencia: linea adds the text and
 * valores gets one entry per parameter name, so a marker and its value must be added under the
 * same condition. Clauses supplied by the caller go into the text as they are and must carry their
 * own keywords, such as AND or ORDER BY. When there is a caller's condition, completar is set and
 * omitir names the parameters handled here. The simple lookups share one helper, while joins,
 * optional filters and unions are written out line by line.
 */
#include "shared/uTbxConsultasZBO.Sentencias.h"

#include <QRegularExpression>

// Puts a carriage return between lines, with none before the first. An empty t still adds a
// separator once there is text: "A", "" and "B" give A, a blank line and B.
void TbxSentencia::linea(const QString& t)
{
    if (!texto.isEmpty())
        texto += QChar(u'\r');
    texto += t;
}

namespace ZboSentencias {

namespace {

const QString kCR = QStringLiteral("\r");

// A value as it came from the context or an argument, typed by its variant.
TbxValorSentencia valor(const QString& nombre, const Variant& v)
{
    return {nombre, TFieldType::ftUnknown, v};
}

// Drops the time, so a bound of 31 May 18:00 is bound as 31 May. The accumulated and salary
// queries use it for their limits.
TbxValorSentencia valorFecha(const QString& nombre, TDateTime fecha)
{
    return {nombre, TFieldType::ftDate, Variant::fromDate(DateOf(fecha))};
}

// Keeps the time, unlike valorFecha, so the caller's exact moment is the limit in the
// accumulated-date and settlement queries.
TbxValorSentencia valorFechaHora(const QString& nombre, TDateTime fecha)
{
    return {nombre, TFieldType::ftDateTime, Variant::fromDate(fecha)};
}

// A code of a list binds as an integer when it reads as one, else as text.
TbxValorSentencia valorCodigo(int index, const QString& codigo)
{
    bool ok = false;
    // toInt fails on overflow as well as on letters: "007" binds as the integer 7, while "12A" and
    // "3000000000" bind as text.
    const int n = codigo.toInt(&ok);
    if (ok)
        return {paramCodigo(index), TFieldType::ftInteger, Variant(n)};
    return {paramCodigo(index), TFieldType::ftString, Variant(codigo)};
}

// "(:pLISTA_1, :pLISTA_2)" and the values it binds.
QString listaEnSentencia(const QStringList& codigos, TbxSentencia& s)
{
    QStringList marcas;
    // The marker and its value are created in the same pass from the same index, so they cannot
    // drift apart. An empty list would give "()", which is not valid in an IN; Acumulados refuses
    // such lists beforehand.
    for (int i = 0; i < codigos.size(); ++i) {
        marcas << QStringLiteral(":") + paramCodigo(i + 1);
        s.valores << valorCodigo(i + 1, codigos.at(i));
    }
    return QStringLiteral("(") + marcas.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// taAll is not a table but a shorthand that tablasDe resolves, so it has no name and falls through
// to the empty text. The switch has no default, which lets a compiler warn when a new member is
// not handled.
const char16_t* nombreTabla(TenumTablasAcumu t)
{
    switch (t) {
    case taACUMU: return u"NM_ACUMU";
    case taPRENO: return u"NM_PRENO";
    case taHACUM: return u"NM_HACUM";
    case taACUMT: return u"NM_ACUMT";
    case taAll: break;
    }
    return u"";
}

// The tables a set selects, in the given order; taAll selects the three payroll tables and
// NM_ACUMT only comes with its own member when `conAcumt`.
QStringList tablasDe(TsetTablasAcum set, std::initializer_list<TenumTablasAcumu> orden, bool conAcumt)
{
    QStringList out;
    // The order comes from orden and not from the set: with PRENO, ACUMU, HACUM as the order, a
    // set of taHACUM and taPRENO gives NM_PRENO and then NM_HACUM. A set holding both taAll and
    // taPRENO still names NM_PRENO once.
    for (TenumTablasAcumu t : orden)
        if (set.contains(t) || set.contains(taAll))
            out << QString::fromUtf16(nombreTabla(t));
    if (conAcumt && set.contains(taACUMT))
        out << QString::fromUtf16(nombreTabla(taACUMT));
    return out;
}

// Lets an empty column list mean every column. The accumulated query does not use it, so its
// select has to be supplied.
QString sinVacio(const QString& select)
{
    return select.isEmpty() ? QStringLiteral("*") : select;
}

}  // namespace

// Both the marker in the text and the bound value take their name from here, which keeps them
// equal. Numbering starts at 1.
QString paramCodigo(int index)
{
    return QStringLiteral("pLISTA_") + QString::number(index);
}

// Splits on commas, trims each code and drops the blank ones: "10, ,20," gives 10 and 20. Repeated
// codes are kept, and "*" comes back as an ordinary code.
QStringList codigosDeLista(const QString& lista)
{
    QStringList out;
    for (const QString& parte : lista.split(QChar(u',')))
        if (!parte.trimmed().isEmpty())
            out << parte.trimmed();
    return out;
}

// Writes one SELECT for each table and joins them with UNION ALL. The caller's clauses can use the
// aliases A for the accumulated table and C for NM_CONCE, plus P for NM_PROTO with prototypes and
// CT for NM_CONTR in the Acumulados form. The condition and the grouping are repeated in each
// part, so a SUM over two tables gives separate rows for each of them.
TbxSentencia acumulados(const TbxArgsAcumulados& a)
{
    TbxSentencia s;
    const bool conEmpl = a.codEmpl != -1;
    const bool conCont = !a.nroCont.isEmpty();
    // The Prototipos form always works by prototype, while the Acumulados form leaves the choice
    // to origen.
    const bool prototipos = a.forma == TbxFormaAcumulados::Prototipos
        || (a.forma == TbxFormaAcumulados::Acumulados && a.origen == ocPrototipos);
    // With "*" no list is written or bound, and the rows of all concepts come back.
    const bool todos = a.forma == TbxFormaAcumulados::Acumulados && !prototipos
        && a.lista.trimmed() == QStringLiteral("*");
    const bool conContratos = a.forma == TbxFormaAcumulados::Acumulados;
    // Once NM_CONTR is joined, both it and the accumulated table have nro_cont, so the column
    // needs the CT prefix to avoid being ambiguous.
    const QString nroCont = conContratos ? QStringLiteral("   AND (CT.nro_cont = :pNro_Cont)")
                                         : QStringLiteral("   AND (nro_cont = :pNro_Cont)");

    // The list's values are bound once; every part names the same parameters.
    TbxSentencia lista;
    const QString marcas = todos ? QString() : listaEnSentencia(codigosDeLista(a.lista), lista);

    const QStringList tablas = tablasDe(a.tablas, {taPRENO, taACUMU, taHACUM}, false);
    for (int i = 0; i < tablas.size(); ++i) {
        const QString& t = tablas.at(i);
        // UNION ALL keeps equal rows from different tables, where a plain UNION would merge them
        // and falsify totals.
        if (i > 0)
            s.linea(QStringLiteral(" UNION ALL"));
        s.linea(QStringLiteral(" SELECT ") + a.select);
        if (!prototipos) {
            s.linea(QStringLiteral(" FROM ") + t
                    + (conContratos ? QStringLiteral(" A, NM_CONCE C, NM_CONTR CT")
                                    : QStringLiteral(" A, NM_CONCE C")));
            s.linea(QStringLiteral(" WHERE (A.cod_empr = C.COD_EMPR)"));
            s.linea(QStringLiteral("   AND (A.cod_conc = C.COD_CONC)"));
        } else {
            // NM_PROTO links prototypes to concepts, so an accumulated row comes out once for each
            // listed prototype that includes its concept. If concept 10 belongs to prototypes 1
            // and 2, the list "1,2" returns its rows twice.
            s.linea(QStringLiteral(" FROM ") + t
                    + (conContratos ? QStringLiteral(" A, NM_PROTO P, NM_CONCE C, NM_CONTR CT")
                                    : QStringLiteral(" A, NM_PROTO P, NM_CONCE C")));
            s.linea(QStringLiteral(" WHERE (A.COD_EMPR = P.COD_EMPR)"));
            s.linea(QStringLiteral("   AND (A.COD_CONC = P.COD_CONC)"));
            s.linea(QStringLiteral("   AND (P.COD_EMPR = C.COD_EMPR)"));
            s.linea(QStringLiteral("   AND (P.COD_CONC = C.COD_CONC)"));
        }
        if (conContratos) {
            s.linea(QStringLiteral("   AND (A.cod_empr = CT.cod_empr)"));
            s.linea(QStringLiteral("   AND (A.cod_empl = CT.cod_empl)"));
            s.linea(QStringLiteral("   AND (A.nro_cont = CT.nro_cont)"));
        }
        // Filtering the company on A is enough, because the joins above tie the company of the
        // other tables to it.
        s.linea(QStringLiteral("   AND (A.COD_EMPR = :") + kParamEmpresa + QStringLiteral(")"));
        if (conEmpl)
            s.linea(QStringLiteral("   AND (A.COD_EMPL = :pCOD_EMPL)"));
        if (!prototipos) {
            s.linea(QStringLiteral("   AND (A.FEC_ACUM >= :pFEC_INIC)"));
            s.linea(QStringLiteral("   AND (A.FEC_ACUM <= :pFEC_FINA)"));
            if (conCont)
                s.linea(nroCont);
            // The condition is added directly after the list filter, so it must begin with its own
            // AND and a space. With "*" it stands alone on the line. The marks already carry
            // parentheses, hence the doubled ones: (C.cod_conc IN (:pLISTA_1, :pLISTA_2)).
            s.linea((todos ? QString() : QStringLiteral("   AND (C.cod_conc IN ") + marcas
                                             + QStringLiteral(")"))
                    + a.condicion);
        } else {
            s.linea(QStringLiteral("   AND (P.COD_PROT IN ") + marcas + QStringLiteral(")"));
            s.linea(QStringLiteral("   AND (A.FEC_ACUM >= :pFEC_INIC)"));
            // The caller's condition has to close the WHERE. It goes on this line when there is no
            // contract filter, and otherwise after the contract filter just below, so it is
            // written exactly once in each part.
            s.linea(QStringLiteral("   AND (A.FEC_ACUM <= :pFEC_FINA)")
                    + (conCont ? QString() : a.condicion));
            if (conCont)
                s.linea(nroCont + a.condicion);
        }
        s.linea(a.groupBy);
    }
    // Written once after the last part, so it sorts the whole union and not a single table.
    if (!a.orderBy.isEmpty())
        s.linea(a.orderBy);

    // Each name is bound once, although its marker is repeated in every part of the union. The
    // optional values follow the same flags as their conditions, so no value is left without a
    // marker.
    s.valores << valor(kParamEmpresa, a.codEmpr);
    if (conEmpl)
        s.valores << TbxValorSentencia{QStringLiteral("pCOD_EMPL"), TFieldType::ftFloat, Variant(a.codEmpl)};
    if (conCont)
        s.valores << TbxValorSentencia{QStringLiteral("pNRO_CONT"), TFieldType::ftString, Variant(a.nroCont)};
    s.valores << valorFecha(QStringLiteral("pFEC_INIC"), a.fechaIni)
              << valorFecha(QStringLiteral("pFEC_FINA"), a.fechaFin);
    s.valores << lista.valores;

    // A caller's condition may contain parameters that have no value here, and completar marks the
    // statement for that case. With two codes omitir ends in ";pLISTA_1;pLISTA_2". The employee
    // and contract names are listed even when those filters are off.
    if (!a.condicion.isEmpty()) {
        QStringList omitir{kParamEmpresa, QStringLiteral("pCOD_EMPL"), QStringLiteral("pNRO_CONT"),
                           QStringLiteral("pFEC_INIC"), QStringLiteral("pFEC_FINA")};
        for (const TbxValorSentencia& v : lista.valores)
            omitir << v.nombre;
        s.completar = true;
        s.omitir = omitir.join(QChar(u';'));
    }
    return s;
}

namespace {

// The parts of the date queries, one per table, joined by "UNION ALL".
void partesFechas(TbxSentencia& s, TsetTablasAcum tablas, const QString& seleccion,
                  const QString& rango)
{
    // NM_ACUMT takes part in the date queries only when its own member is in the set; taAll alone
    // does not bring it in.
    const QStringList nombres = tablasDe(tablas, {taACUMU, taPRENO, taHACUM}, true);
    for (int i = 0; i < nombres.size(); ++i) {
        if (i > 0)
            s.linea(QStringLiteral("UNION ALL"));
        s.linea(seleccion);
        s.linea(QStringLiteral("FROM ") + nombres.at(i));
        s.linea(QStringLiteral("WHERE COD_EMPR = :") + kParamEmpresa);
        // rango is the caller's date filter and must begin with AND, since it continues the WHERE
        // of each part.
        s.linea(rango);
    }
}

}  // namespace

// Lists the distinct dates, newest first. The inner DISTINCT shortens each table's part and the
// outer one removes dates found in several tables. BETWEEN includes both limits, which are bound
// with their time.
TbxSentencia fechasAcumu(TsetTablasAcum tablas, const Variant& codEmpr, TDateTime fechaIni,
                         TDateTime fechaFin)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT DISTINCT FEC_ACUM FROM ("));
    partesFechas(s, tablas, QStringLiteral(" SELECT DISTINCT FEC_ACUM"),
                 QStringLiteral("AND FEC_ACUM BETWEEN :pFECHAINI AND :pFECHAFIN"));
    // The subquery gets an alias because some database engines reject a derived table without one.
    s.linea(QStringLiteral(") CC1"));
    s.linea(QStringLiteral("ORDER BY FEC_ACUM DESC"));
    s.valores << valor(kParamEmpresa, codEmpr)
              << valorFechaHora(QStringLiteral("pFECHAINI"), fechaIni)
              << valorFechaHora(QStringLiteral("pFECHAFIN"), fechaFin);
    return s;
}

// Takes the greatest of the maxima of each table. A table without rows gives null, which the outer
// MAX ignores: 31 March, null and 15 April give 15 April. If all are null, the single row holds
// null and ConsultarMaxFechaAcumu returns 0. Both levels keep the column name FEC_ACUM, by which
// that method finds the result.
TbxSentencia maxFechaAcumu(TsetTablasAcum tablas, const Variant& codEmpr, TDateTime fechaFin)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT MAX(FEC_ACUM) FEC_ACUM FROM ("));
    partesFechas(s, tablas, QStringLiteral(" SELECT MAX(FEC_ACUM) FEC_ACUM"),
                 QStringLiteral("AND FEC_ACUM <= :pFECHAFIN"));
    s.linea(QStringLiteral(") CC1"));
    s.valores << valor(kParamEmpresa, codEmpr)
              << valorFechaHora(QStringLiteral("pFECHAFIN"), fechaFin);
    return s;
}

TbxSentencia sueldos(const TbxArgsSueldos& a)
{
    TbxSentencia s;
    // A concept code forces NM_HOCOF even when the other table was asked for, since the filter on
    // the concept is written only for that table.
    const bool hocof = a.tabla == tsHOCOF || a.codConc != -1;
    const bool conEmpl = a.codEmpl != -1;
    const bool conCont = !a.nroCont.isEmpty();

    s.linea(QStringLiteral(" SELECT ") + sinVacio(a.select));
    s.linea(QStringLiteral("   FROM ") + (hocof ? QStringLiteral("NM_HOCOF") : QStringLiteral("NM_HSUEL")));
    s.linea(QStringLiteral("  WHERE COD_EMPR = :") + kParamEmpresa);
    if (conEmpl)
        s.linea(QStringLiteral(" AND COD_EMPL = :pCOD_EMPL"));
    if (conCont)
        s.linea(QStringLiteral(" AND NRO_CONT = :pNRO_CONT"));
    QString fecha = QStringLiteral("    AND FEC_NOVE <= :pFEC_FINA");
    if (hocof && a.codConc != -1)
        fecha += QStringLiteral(" AND NUM_CONC = :") + kParamNumConc;
    // Keeps what is in force on the date. For 30 June, a row ending on 30 June stays and one that
    // ended on 31 May goes; a row without an end date stays only if EST_NOVE is 'A'. The outer
    // parentheses keep the OR from undoing the company and employee filters.
    if (hocof)
        fecha += QStringLiteral(" and ( ((EST_NOVE ='A') AND (FEC_FINA IS NULL)) or FEC_FINA >= :pFEC_FINA)");
    // The caller's condition continues this same line, so it needs a leading space and its own
    // AND.
    fecha += a.condicion;
    s.linea(fecha);
    if (!a.groupBy.isEmpty())
        s.linea(a.groupBy);
    // The newest-first default applies only when all columns are read; a select list from the
    // caller, which may be an aggregate, gets no order it did not ask for. The default is added to
    // texto directly and so stays on the last line.
    if (!a.orderBy.isEmpty())
        s.linea(a.orderBy);
    else if (a.select.isEmpty())
        s.texto += QStringLiteral(" Order by fec_nove desc");

    s.valores << valor(kParamEmpresa, a.codEmpr);
    if (conEmpl)
        s.valores << TbxValorSentencia{QStringLiteral("pCOD_EMPL"), TFieldType::ftFloat, Variant(a.codEmpl)};
    if (conCont)
        s.valores << TbxValorSentencia{QStringLiteral("pNRO_CONT"), TFieldType::ftString, Variant(a.nroCont)};
    // One value serves both uses of :pFEC_FINA in the NM_HOCOF form. The time is dropped, so the
    // limit is a whole day.
    s.valores << valorFecha(QStringLiteral("pFEC_FINA"), a.fechaFin);
    if (hocof && a.codConc != -1)
        s.valores << TbxValorSentencia{kParamNumConc, TFieldType::ftInteger, Variant(a.codConc)};

    if (!a.condicion.isEmpty()) {
        s.completar = true;
        s.omitir = QStringLiteral("COD_EMPR;pCOD_EMPL;pNRO_CONT;pFEC_INIC;pFEC_FINA;") + kParamNumConc;
    }
    return s;
}

namespace {

// SELECT * FROM <tabla> WHERE <col> = :<col> AND ..., each condition on its own line.
TbxSentencia simple(const QString& tabla, const QList<TbxValorSentencia>& condiciones,
                    const QString& columnas = QStringLiteral("*"))
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT ") + columnas);
    s.linea(QStringLiteral("  FROM ") + tabla);
    for (int i = 0; i < condiciones.size(); ++i) {
        // The name serves as both column and marker, so this helper covers only plain equality on
        // a column named like its parameter. It also means kParamEmpresa has to be the name of the
        // company column.
        const QString& n = condiciones.at(i).nombre;
        s.linea((i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral("   AND ")) + n
                + QStringLiteral(" = :") + n);
    }
    s.valores = condiciones;
    return s;
}

// Adds the caller's clauses in the order SQL requires and skips the empty ones. With conOrderBy at
// false the builder writes the order itself.
void fragmentos(TbxSentencia& s, const TbxFragmentos& f, bool conOrderBy = true)
{
    if (!f.condicion.isEmpty())
        s.linea(f.condicion);
    if (!f.groupBy.isEmpty())
        s.linea(f.groupBy);
    if (conOrderBy && !f.orderBy.isEmpty())
        s.linea(f.orderBy);
}

// Without a caller's condition the builder has already bound every parameter it wrote, so nothing
// is flagged and omitir stays unset.
void completarSi(TbxSentencia& s, const TbxFragmentos& f, const QString& omitir)
{
    if (!f.condicion.isEmpty()) {
        s.completar = true;
        s.omitir = omitir;
    }
}

}  // namespace

// The concept code keeps the type its variant brings, because the builder accepts it from an
// argument or from the context.
TbxSentencia concepto(const Variant& codEmpr, const Variant& codConc)
{
    return simple(QStringLiteral("NM_CONCE"),
                  {valor(kParamEmpresa, codEmpr), valor(QStringLiteral("COD_CONC"), codConc)});
}

TbxSentencia grupoPrototipos(const Variant& codEmpr, const Variant& codGpro)
{
    return simple(QStringLiteral("NM_GPROT"),
                  {valor(kParamEmpresa, codEmpr), valor(QStringLiteral("COD_GPRO"), codGpro)});
}

// The account code is forced to text, so a variant holding the number 110505 is bound as "110505".
// Only the code and the name are read, not the whole row.
TbxSentencia ctaContable(const Variant& codEmpr, const Variant& codCuen)
{
    return simple(QStringLiteral("NM_CTACO"),
                  {valor(kParamEmpresa, codEmpr),
                   {QStringLiteral("COD_CUEN"), TFieldType::ftString, Variant(codCuen.toString())}},
                  QStringLiteral("COD_CUEN, NOM_CUEN"));
}

TbxSentencia empleado(const Variant& codEmpr, const Variant& codEmpl)
{
    return simple(QStringLiteral("BI_EMPLE"),
                  {valor(kParamEmpresa, codEmpr), valor(QStringLiteral("COD_EMPL"), codEmpl)});
}

// Bound as text for the same reason as the account code: the variant might hold a number.
TbxSentencia juzgado(const Variant& codEmpr, const Variant& codJuzg)
{
    return simple(QStringLiteral("NM_JUZGA"),
                  {valor(kParamEmpresa, codEmpr),
                   {QStringLiteral("COD_JUZG"), TFieldType::ftString, Variant(codJuzg.toString())}});
}

// Written out by hand because simple can only compare a column with its parameter, and here both
// sides go through UPPER. The company marker is literal while its value is named by kParamEmpresa,
// so the two names have to agree.
TbxSentencia calendario(const Variant& codEmpr, const Variant& iniTipc, const Variant& codTipc)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT *"));
    s.linea(QStringLiteral("  FROM GN_TIPCA"));
    s.linea(QStringLiteral(" WHERE COD_EMPR = :COD_EMPR"));
    s.linea(QStringLiteral("   AND UPPER(INI_TIPC) = UPPER(:INI_TIPC)"));
    s.linea(QStringLiteral("   AND COD_TIPC = :COD_TIPC"));
    s.valores << valor(kParamEmpresa, codEmpr)
              << TbxValorSentencia{QStringLiteral("INI_TIPC"), TFieldType::ftString, Variant(iniTipc.toString())}
              << valor(QStringLiteral("COD_TIPC"), codTipc);
    return s;
}

// Ignores the case of the code by applying UPPER to both sides, as calendario does with its type.
TbxSentencia variable(const Variant& codEmpr, const Variant& codVari)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT *"));
    s.linea(QStringLiteral("  FROM NM_VARIA"));
    s.linea(QStringLiteral(" WHERE COD_EMPR = :COD_EMPR"));
    s.linea(QStringLiteral("   AND UPPER(COD_VARI) = UPPER(:COD_VARI)"));
    s.valores << valor(kParamEmpresa, codEmpr)
              << TbxValorSentencia{QStringLiteral("COD_VARI"), TFieldType::ftString, Variant(codVari.toString())};
    return s;
}

// All four conditions apply, so a branch has to be given; ConsultarEntidad passes 0 for it.
TbxSentencia sucursalEntidad(const Variant& codEmpr, const Variant& tipEnti, const Variant& codEnti,
                             const Variant& codSucu)
{
    return simple(QStringLiteral("NM_ENTID"),
                  {valor(kParamEmpresa, codEmpr),
                   {QStringLiteral("TIP_ENTI"), TFieldType::ftString, Variant(tipEnti.toString())},
                   valor(QStringLiteral("COD_ENTI"), codEnti), valor(QStringLiteral("COD_SUCU"), codSucu)});
}

TbxSentencia tercero(const Variant& codEmpr, const Variant& codTerc)
{
    return simple(QStringLiteral("GN_TERCE"),
                  {valor(kParamEmpresa, codEmpr), valor(QStringLiteral("COD_TERC"), codTerc)});
}

TbxSentencia empresa(const Variant& codEmpr)
{
    return simple(QStringLiteral("GN_EMPRE"), {valor(kParamEmpresa, codEmpr)});
}

TbxSentencia nmParco(const Variant& codEmpr)
{
    return simple(QStringLiteral("NM_PARCO"), {valor(kParamEmpresa, codEmpr)});
}

// Accepts rows of the given company and rows with EMP_VARI 0, so one code can return both. The
// parentheses around the OR are needed, or the filter on COD_VARI would apply only to the second
// half. Unlike variable, it compares the code as it is written.
TbxSentencia brixFlag(const Variant& codEmpr, const Variant& codVari)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT *"));
    s.linea(QStringLiteral("  FROM GN_BRIXF"));
    s.linea(QStringLiteral(" WHERE (EMP_VARI = :COD_EMPR OR EMP_VARI = 0)"));
    s.linea(QStringLiteral("   AND COD_VARI = :COD_VARI"));
    s.valores << valor(kParamEmpresa, codEmpr)
              << TbxValorSentencia{QStringLiteral("COD_VARI"), TFieldType::ftString, Variant(codVari.toString())};
    return s;
}

// NM_PROTO links the prototype to its concepts, so the result has a row for each linked concept. A
// select of the caller's own can use the aliases TPR, CNC and PRT.
TbxSentencia listarConceptos(const Variant& codEmpr, const Variant& codProt, const QString& select,
                             const QString& orderBy)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT ")
            + (select.isEmpty() ? QStringLiteral("TPR.COD_PROT, TPR.NOM_PROT, CNC.COD_CONC, CNC.NOM_CONC, "
                                                 "CNC.ABR_CONC, CNC.TIP_CONC, CNC.CON_REAJ, CNC.DIA_CONT")
                                : select));
    s.linea(QStringLiteral("  FROM NM_TPROT TPR, NM_CONCE CNC, NM_PROTO PRT"));
    s.linea(QStringLiteral(" WHERE TPR.COD_EMPR = PRT.COD_EMPR"));
    s.linea(QStringLiteral("   AND TPR.COD_PROT = PRT.COD_PROT"));
    s.linea(QStringLiteral("   AND PRT.COD_EMPR = CNC.COD_EMPR"));
    s.linea(QStringLiteral("   AND PRT.COD_CONC = CNC.COD_CONC"));
    s.linea(QStringLiteral("   AND PRT.COD_EMPR = :COD_EMPR"));
    // The order follows on the same line after the trailing space, so an empty orderBy changes
    // nothing but that space.
    s.linea(QStringLiteral("   AND PRT.COD_PROT = :COD_PROT ") + orderBy);
    s.valores << valor(kParamEmpresa, codEmpr) << valor(QStringLiteral("COD_PROT"), codProt);
    return s;
}

// The zero codes choose among three statements. With only codPais set, the row comes from
// GN_PAISE. With codDpto and codMpio both set, a join also brings the names of the levels above.
// Any other mix reads GN_DIVIP by all four codes, zeros included: 1, 5, 0, 0 finds the row of
// COD_DPTO 5 whose COD_MPIO and COD_LOCA are 0.
TbxSentencia diviPol(int codPais, int codDpto, int codMpio, int codLoca)
{
    TbxSentencia s;
    if (codDpto == 0 && codMpio == 0 && codLoca == 0) {
        s = simple(QStringLiteral("GN_PAISE"), {{QStringLiteral("COD_PAIS"), TFieldType::ftInteger, Variant(codPais)}});
        return s;
    }
    const QList<TbxValorSentencia> valores{
        {QStringLiteral("COD_PAIS"), TFieldType::ftInteger, Variant(codPais)},
        {QStringLiteral("COD_DPTO"), TFieldType::ftInteger, Variant(codDpto)},
        {QStringLiteral("COD_MPIO"), TFieldType::ftInteger, Variant(codMpio)},
        {QStringLiteral("COD_LOCA"), TFieldType::ftInteger, Variant(codLoca)}};
    if (codDpto != 0 && codMpio != 0) {
        // GN_DIVIP holds both levels, so it is joined to itself. The DEPS row with COD_MPIO 0
        // stands for the whole COD_DPTO, and its NOM_MPIO is therefore returned as NOM_DPTO.
        s.linea(QStringLiteral("SELECT DEPS.COD_PAIS, PAI.NOM_PAIS, DEPS.COD_DPTO, DEPS.NOM_MPIO NOM_DPTO,"
                               " MPIO.COD_MPIO, MPIO.NOM_MPIO"));
        s.linea(QStringLiteral("  FROM GN_DIVIP DEPS, GN_DIVIP MPIO, GN_PAISE PAI"));
        s.linea(QStringLiteral(" WHERE PAI.COD_PAIS = DEPS.COD_PAIS"));
        s.linea(QStringLiteral("   AND DEPS.COD_PAIS = MPIO.COD_PAIS"));
        s.linea(QStringLiteral("   AND DEPS.COD_DPTO = MPIO.COD_DPTO"));
        s.linea(QStringLiteral("   AND DEPS.COD_MPIO = 0"));
        s.linea(QStringLiteral("   AND DEPS.COD_LOCA = 0"));
        s.linea(QStringLiteral("   AND MPIO.COD_MPIO <> 0"));
        s.linea(QStringLiteral("   AND MPIO.COD_LOCA = 0"));
        s.linea(QStringLiteral("   AND PAI.COD_PAIS = :COD_PAIS"));
        s.linea(QStringLiteral("   AND DEPS.COD_DPTO = :COD_DPTO"));
        s.linea(QStringLiteral("   AND MPIO.COD_MPIO = :COD_MPIO"));
        s.linea(QStringLiteral("   AND MPIO.COD_LOCA = :COD_LOCA"));
        s.linea(QStringLiteral(" ORDER BY DEPS.COD_PAIS, DEPS.COD_DPTO, MPIO.COD_MPIO"));
        s.valores = valores;
        return s;
    }
    return simple(QStringLiteral("GN_DIVIP"), valores);
}

// The three key conditions come first and the stored clauses after them, so a stored condition can
// only narrow the result if it begins with AND.
TbxSentencia contrato(const TbxFragmentos& f, const Variant& codEmpr, const Variant& codEmpl,
                      const Variant& nroCont)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT ") + sinVacio(f.select));
    s.linea(QStringLiteral("  FROM NM_CONTR"));
    s.linea(QStringLiteral(" WHERE COD_EMPR = :COD_EMPR"));
    s.linea(QStringLiteral("   AND COD_EMPL = :COD_EMPL"));
    s.linea(QStringLiteral("   AND NRO_CONT = :NRO_CONT"));
    fragmentos(s, f);
    s.valores << valor(kParamEmpresa, codEmpr) << valor(QStringLiteral("COD_EMPL"), codEmpl)
              << TbxValorSentencia{QStringLiteral("NRO_CONT"), TFieldType::ftString, Variant(nroCont.toString())};
    // The names here match the three parameters bound above; a new fixed parameter has to be added
    // to both places.
    completarSi(s, f, QStringLiteral("COD_EMPR;COD_EMPL;NRO_CONT"));
    return s;
}

// Has the same layout as contrato, with the prototype code as the only key besides the company.
TbxSentencia prototipo(const TbxFragmentos& f, const Variant& codEmpr, const Variant& codProt)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT ") + sinVacio(f.select));
    s.linea(QStringLiteral("  FROM NM_TPROT"));
    s.linea(QStringLiteral(" WHERE COD_EMPR = :COD_EMPR"));
    s.linea(QStringLiteral("   AND COD_PROT = :COD_PROT"));
    fragmentos(s, f);
    s.valores << valor(kParamEmpresa, codEmpr) << valor(QStringLiteral("COD_PROT"), codProt);
    completarSi(s, f, QStringLiteral("COD_EMPR;COD_EMPL;NRO_CONT;COD_PROT"));
    return s;
}

// Lists the settlements processed between two moments. Both limits are included and keep their
// time, so an end date at midnight takes in nothing later that day.
TbxSentencia liquidacion(const TbxFragmentos& f, const Variant& codEmpr, TDateTime fechaIni,
                         TDateTime fechaFin, double codEmpl, const QString& nroCont)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT ") + sinVacio(f.select));
    s.linea(QStringLiteral("  FROM NM_AUTOL"));
    s.linea(QStringLiteral(" WHERE COD_EMPR = :COD_EMPR"));
    if (codEmpl != -1)
        s.linea(QStringLiteral("   AND COD_EMPL = :pCod_empl"));
    if (!nroCont.isEmpty())
        s.linea(QStringLiteral("   AND NRO_CONT = :pNro_Cont"));
    s.linea(QStringLiteral("   AND FEC_PROC BETWEEN :pFechaIni AND :pFechaFin"));
    // The order is held back here because the lines that follow settle it.
    fragmentos(s, f, false);
    if (!f.orderBy.isEmpty())
        s.linea(f.orderBy);
    else if (!f.select.isEmpty())
        s.linea(QStringLiteral(" ORDER BY FEC_PROC DESC"));

    s.valores << valor(kParamEmpresa, codEmpr);
    // The tests repeat those used for the text. If one changes without the other, a marker is left
    // without a value or a value without a marker.
    if (codEmpl != -1)
        s.valores << TbxValorSentencia{QStringLiteral("pCod_empl"), TFieldType::ftFloat, Variant(codEmpl)};
    if (!nroCont.isEmpty())
        s.valores << TbxValorSentencia{QStringLiteral("pNro_Cont"), TFieldType::ftString, Variant(nroCont)};
    s.valores << valorFechaHora(QStringLiteral("pFechaIni"), fechaIni)
              << valorFechaHora(QStringLiteral("pFechaFin"), fechaFin);
    completarSi(s, f, QStringLiteral("COD_EMPR;pCod_empl;pNro_Cont;pFechaIni;pFechaFin"));
    return s;
}

// Joins the accounts with their entities to add the entity's name. The two tables share column
// names such as COD_EMPR and TIP_ENTI, so the caller's clauses need the prefix CUE or ENT.
TbxSentencia cuentaEntidad(const TbxFragmentos& f, const Variant& codEmpr, const Variant& codEmpl,
                           const Variant& nroCont, const Variant& tipEnti)
{
    TbxSentencia s;
    // An empty type removes both the condition and its value, so accounts of every type are
    // returned.
    const bool conTipo = !tipEnti.toString().isEmpty();
    s.linea(QStringLiteral("SELECT ") + (f.select.isEmpty() ? QStringLiteral("CUE.*, ENT.NOM_ENTI") : f.select));
    s.linea(QStringLiteral("  FROM NM_CUENT CUE, NM_ENTID ENT"));
    s.linea(QStringLiteral(" WHERE CUE.COD_EMPR = ENT.COD_EMPR"));
    s.linea(QStringLiteral("   AND CUE.COD_ENTI = ENT.COD_ENTI"));
    s.linea(QStringLiteral("   AND CUE.TIP_ENTI = ENT.TIP_ENTI"));
    s.linea(QStringLiteral("   AND CUE.COD_EMPR = :COD_EMPR"));
    s.linea(QStringLiteral("   AND CUE.COD_EMPL = :COD_EMPL"));
    s.linea(QStringLiteral("   AND CUE.NRO_CONT = :NRO_CONT"));
    // The join does not include the branch, so without this line an account would be repeated for
    // each branch of its entity.
    s.linea(QStringLiteral("   AND ENT.COD_SUCU = 0"));
    if (conTipo)
        s.linea(QStringLiteral("   AND CUE.TIP_ENTI = :TIP_ENTI"));
    s.linea(f.condicion);
    s.linea(f.groupBy);
    s.linea(f.orderBy);
    s.valores << valor(kParamEmpresa, codEmpr) << valor(QStringLiteral("COD_EMPL"), codEmpl)
              << TbxValorSentencia{QStringLiteral("NRO_CONT"), TFieldType::ftString, Variant(nroCont.toString())};
    if (conTipo)
        s.valores << TbxValorSentencia{QStringLiteral("TIP_ENTI"), TFieldType::ftString, Variant(tipEnti.toString())};
    completarSi(s, f, QStringLiteral("COD_EMPR;COD_EMPL;NRO_CONT;TIP_ENTI"));
    return s;
}

namespace {

// Holds pointers to string literals, as EstadoCivil does, so the table below can be constexpr.
struct TipoDocumento
{
    const char16_t* codigo;
    const char16_t* descripcion;
};

// These texts are placed between single quotes in the SQL, so an entry must not contain an
// apostrophe. The codes are distinct, which limits the lookup to one row.
constexpr TipoDocumento kTiposDocumento[] = {
    {u"T", u"Tarjeta Identidad"}, {u"C", u"Cédula Ciudadania"}, {u"E", u"Cédula Extranjeria"},
    {u"R", u"Registro Civil"},    {u"I", u"NUIP"},              {u"P", u"Pasaporte"},
    {u"F", u"NIT Entidad Oficial"}, {u"V", u"Permiso Especial"}, {u"O", u"Otros"},
    {u"S", u"Sin Documento"},     {u"N", u"NIT"},
};

// Oracle has traditionally required a FROM in every SELECT, even one of constants, and Dual is its
// one-row table for that. The comparison is exact, so "ora" in lower case gets no FROM.
QString deDual(const QString& driver)
{
    return driver == QStringLiteral("ORA") ? QStringLiteral(" From Dual") : QString();
}

// Shared by both document statements, so the code is bound as text under the same name in the
// query and in its fallback.
TbxValorSentencia valorTipDocu(const Variant& tipDocu)
{
    return {QStringLiteral("TIP_DOCU"), TFieldType::ftString, Variant(tipDocu.toString())};
}

}  // namespace

// Turns the table above into a subquery with one constant SELECT per type and lets the database
// filter it by the bound code. The descriptions are part of the text; only the code looked for is
// a parameter.
TbxSentencia tipoDocumento(const Variant& tipDocu, const QString& driver)
{
    TbxSentencia s;
    s.linea(QStringLiteral("SELECT Codigo, Descripcion FROM ("));
    bool primera = true;
    for (const TipoDocumento& t : kTiposDocumento) {
        // The first part has no UNION ALL before it. With the driver "ORA" it reads: SELECT 'T'
        // Codigo, 'Tarjeta Identidad' Descripcion From Dual.
        s.linea((primera ? QStringLiteral(" SELECT '") : QStringLiteral(" UNION ALL SELECT '"))
                + QString::fromUtf16(t.codigo) + QStringLiteral("' Codigo, '")
                + QString::fromUtf16(t.descripcion) + QStringLiteral("' Descripcion") + deDual(driver));
        primera = false;
    }
    s.linea(QStringLiteral(") TD"));
    s.linea(QStringLiteral(" WHERE Codigo = :TIP_DOCU"));
    s.valores << valorTipDocu(tipDocu);
    return s;
}

// Fallback for when tipoDocumento finds nothing: one row that returns the code itself with a null
// description, under the same column names, so the caller reads both results alike.
TbxSentencia tipoDocumentoSinFila(const Variant& tipDocu, const QString& driver)
{
    TbxSentencia s;
    // The casts give the parameter and the null a type and a width, which the database could not
    // work out from a bare marker or a bare NULL.
    s.linea(QStringLiteral("SELECT CAST(:TIP_DOCU AS VARCHAR(60)) Codigo, CAST(NULL AS VARCHAR(60)) Descripcion")
            + deDual(driver));
    s.valores << valorTipDocu(tipDocu);
    return s;
}

}  // namespace ZboSentencias

// Accumulated-payroll and salary-history queries of TbxConsultasZBO.

#include "shared/uTbxConsultasZBO.h"

#include "platform/values/Exception.h"

#include <QScopeGuard>

namespace {

// Builds the exception and leaves the throw to the caller. The text is joined straight after the
// bracket, so each message brings its own leading space or ". ": ConsultarAcumulados with " Código
// Empresa no definido" gives "Error: [TbxConsultasZBO.ConsultarAcumulados] Código Empresa no
// definido".
Exception Error(const QString& metodo, const QString& texto)
{
    return Exception(QStringLiteral("Error: [TbxConsultasZBO.") + metodo + QStringLiteral("]") + texto);
}

}  // namespace

// Common last step of the three accumulated queries: they fill the argument block, and this method
// checks it, adds the company and runs the statement built from it. The block is taken by value
// because codEmpr is written into it here; metodo and textoLista serve the error messages alone.
TbxConsultasZBO& TbxConsultasZBO::Acumulados(const QString& metodo, ZboSentencias::TbxArgsAcumulados a,
                                             const QString& textoLista)
{
    // Closed before the checks, so a rejected call does not leave the rows of the previous query
    // open.
    FCDS->Close();
    if (!FParams.FindParam(ZboSentencias::kParamEmpresa))
        throw Error(metodo, QStringLiteral(" Código Empresa no definido"));
    if (a.tablas.isEmpty())
        throw Error(metodo, QStringLiteral(". No definió tablas para la consulta de acumulados"));
    if (ZboSentencias::codigosDeLista(a.lista).isEmpty())
        throw Error(metodo, QStringLiteral(". No definió ") + textoLista
                                + QStringLiteral(" para la consulta de acumulados"));
    // Applies to the Acumulados form only. ConsultarAcumuladosPrototipos also carries ocPrototipos
    // but has its own form, so "*" gets past this test there. Trimming makes " * " count as "*".
    if (a.forma == ZboSentencias::TbxFormaAcumulados::Acumulados && a.origen == ocPrototipos
        && a.lista.trimmed() == QStringLiteral("*"))
        throw Error(metodo, QStringLiteral(". No puede listar todos los conceptos de nómina cuando la fuente "
                                           "es prototipos"));
    a.codEmpr = FParams.ParamByName(ZboSentencias::kParamEmpresa).Value();
    Ejecutar(ZboSentencias::acumulados(a));
    return *this;
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarAcumulados(TDateTime pFechaIni, TDateTime pFechaFin,
                                                      const QString& pListaValores,
                                                      TenumOrigenConcpetos pOrigenConceptos,
                                                      TsetTablasAcum pTablas, double pCod_empl,
                                                      const QString& pNro_Cont)
{
    // Runs LimpiarClausulas on return and on exception alike, once Acumulados has worked with the
    // copies held in the argument block. The cleanup therefore also happens when validation
    // throws.
    const auto limpiar = qScopeGuard([this] { LimpiarClausulas(); });
    ZboSentencias::TbxArgsAcumulados a;
    a.forma = ZboSentencias::TbxFormaAcumulados::Acumulados;
    a.origen = pOrigenConceptos;
    a.tablas = pTablas;
    a.lista = pListaValores;
    a.select = Select();
    a.condicion = FCondicion;
    a.groupBy = FGroupBy;
    a.orderBy = FOrderBy;
    a.codEmpl = pCod_empl;
    a.nroCont = pNro_Cont;
    a.fechaIni = pFechaIni;
    a.fechaFin = pFechaFin;
    return Acumulados(QStringLiteral("ConsultarAcumulados"), a, QStringLiteral("conceptos/prototipos"));
}

// Takes its clauses as arguments instead of reading FCondicion, FGroupBy and FOrderBy, which is
// why it has no LimpiarClausulas guard like the one in ConsultarAcumulados.
TbxConsultasZBO& TbxConsultasZBO::ConsultarAcumuladosConceptos(
    double pCod_Empl, const QString& pNro_cont, TDateTime pFechaIni, TDateTime pFechaFin,
    const QString& pListaConceptos, const QString& pSelect, const QString& pGroupBy,
    const QString& pOrderBy, TsetTablasAcum pTablas, const QString& pCondicion)
{
    ZboSentencias::TbxArgsAcumulados a;
    a.forma = ZboSentencias::TbxFormaAcumulados::Conceptos;
    a.origen = ocConcpetos;
    a.tablas = pTablas;
    a.lista = pListaConceptos;
    a.select = pSelect;
    a.condicion = pCondicion;
    a.groupBy = pGroupBy;
    a.orderBy = pOrderBy;
    a.codEmpl = pCod_Empl;
    a.nroCont = pNro_cont;
    a.fechaIni = pFechaIni;
    a.fechaFin = pFechaFin;
    return Acumulados(QStringLiteral("ConsultarAcumuladosConceptos"), a, QStringLiteral("conceptos"));
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarAcumuladosPrototipos(
    double pCod_Empl, const QString& pNro_cont, TDateTime pFechaIni, TDateTime pFechaFin,
    const QString& pListaPrototipos, const QString& pSelect, const QString& pGroupBy,
    const QString& pOrderBy, TsetTablasAcum pTablas, const QString& pCondicion)
{
    ZboSentencias::TbxArgsAcumulados a;
    a.forma = ZboSentencias::TbxFormaAcumulados::Prototipos;
    a.origen = ocPrototipos;
    a.tablas = pTablas;
    a.lista = pListaPrototipos;
    a.select = pSelect;
    a.condicion = pCondicion;
    a.groupBy = pGroupBy;
    a.orderBy = pOrderBy;
    a.codEmpl = pCod_Empl;
    a.nroCont = pNro_cont;
    a.fechaIni = pFechaIni;
    a.fechaFin = pFechaFin;
    return Acumulados(QStringLiteral("ConsultarAcumuladosPrototipos"), a, QStringLiteral("prototipos"));
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarFechasAcumu(TDateTime pFechaIni, TDateTime pFechaFin,
                                                       TsetTablasAcum pTablas)
{
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(QStringLiteral("ConsultarFechasAcumu"));
    // An end date of 0 means today on the server, without the time. The range test comes after
    // this default, and the start keeps its time: a start of 45000.5 with no end given on day
    // 45000 is refused, while 45000 passes.
    if (pFechaFin == 0)
        pFechaFin = DateOf(getFechaServidor());
    if (pFechaIni > pFechaFin)
        throw Exception(QStringLiteral("Error [TbxConsultasZBO.ConsultarFechasAcumu] Fecha inicial, no puede ser "
                                       "mayor que fecha final"));
    Ejecutar(ZboSentencias::fechasAcumu(pTablas, empr, pFechaIni, pFechaFin));
    return *this;
}

// Returns the date without its time, or 0 when there is none: no row, FEC_ACUM absent or null, or
// a stored 0. Callers must test for 0 before using the result as a date. The result row stays open
// in FCDS.
TDateTime TbxConsultasZBO::ConsultarMaxFechaAcumu(TDateTime pFechaFin, TsetTablasAcum pTablas)
{
    FCDS->Close();
    const Variant empr = EmpresaDelContexto(QStringLiteral("ConsultarMaxFechaAcumu"));
    if (pFechaFin == 0)
        pFechaFin = DateOf(getFechaServidor());
    Ejecutar(ZboSentencias::maxFechaAcumu(pTablas, empr, pFechaFin));
    if (!Existe())
        return 0;
    // Existe() alone is not enough, because a row can be there with a null date, as an SQL MAX
    // over no rows gives.
    const TField* f = FCDS->FindField(QStringLiteral("FEC_ACUM"));
    if (!f || f->IsNull())
        return 0;
    const TDateTime fecha = f->AsDateTime();
    return fecha == 0 ? 0 : DateOf(fecha);
}

TbxConsultasZBO& TbxConsultasZBO::ConsultarSueldos(TDateTime pFechaFin, TenumTablasSueldo pTablaSueldo,
                                                   double pCod_empl, const QString& pNro_Cont)
{
    const auto limpiar = qScopeGuard([this] { LimpiarClausulas(); });
    FCDS->Close();
    ZboSentencias::TbxArgsSueldos a;
    a.codEmpr = EmpresaDelContexto(QStringLiteral("ConsultarSueldos"));
    const TParam* conc = FParams.FindParam(QStringLiteral("COD_CONC"));
    // COD_CONC is optional here: when the parameter was not set, -1 tells the statement builder
    // so, and no error is raised.
    a.codConc = conc ? conc->AsInteger() : -1;
    a.tabla = pTablaSueldo;
    a.select = FSelect;
    a.condicion = FCondicion;
    a.groupBy = FGroupBy;
    a.orderBy = FOrderBy;
    a.codEmpl = pCod_empl;
    a.nroCont = pNro_Cont;
    a.fechaFin = pFechaFin;
    Ejecutar(ZboSentencias::sueldos(a));
    return *this;
}

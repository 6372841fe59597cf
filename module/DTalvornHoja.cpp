// Per-contract worksheet data: the computable items of the salary factor, the month's income
// and deductions, the unpaid absences of the period of service, and the labour-year difference.

#include "module/DTalvorn.h"

#include "module/UTalvorn.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "shared/uTbxConsultasZBO.h"
#include "shared/uTbxDateTimeHelper.h"
#include "shared/uTbxUtils.h"
#include "suite/base/Application.h"
#include "suite/base/Ugnproce.h"
#include "suite/components/SClientDataSet.h"

#include <QStringList>

#include <cmath>

namespace {

// Leaves rows 1, 2, 3 and 8 of the computable items visible; the twelfths 4 to 7 stay in the
// dataset but are hidden.
const QString kFiltroPartidas = QStringLiteral("(Id <> 4) and (Id <> 5) AND (ID <> 6) AND (ID <> 7)");

// The order matters: CalcularPartidasComputables finds these rows by Id 1 to 8, where 1 is the
// basic salary, 4 to 7 are the twelfths and 8 receives the total. Moving an entry means
// renumbering those calls and kFiltroPartidas as well.
const char16_t* const kPartidas[] = {
    u"SUELDO BASICO",
    u"SUBSIDIO ALIMENTACION",
    u"AUXILIO DE TRANSPORTE",
    u"1/12 BONIFICACION POR SERVICIOS PRESTADOS",
    u"1/12 PRIMA DE SERVICIOS",
    u"1/12 PRIMA DE VACACIONES",
    u"1/12 PRIMA DE NAVIDAD",
    u"FACTOR PRESTACIONAL",
};

// Drops the time of day: the whole part of a TDateTime is the day and the fraction the hour, so
// 45000.75 becomes 45000.
TDateTime Dia(TDateTime value)
{
    return std::trunc(value);
}

// The database driver of the main form ("MSSQL", "ORA" or another).
QString Driver()
{
    return FrmTalvorn ? FrmTalvorn->getDriver() : gStDriver;
}

// Gives an in-memory dataset the declared structure again, empty and open. An empty result
// of some engines carries no column types, so the placeholder rows use these.
struct Columna
{
    QString nombre;
    TFieldType tipo;
    int tamano = 0;
};

void Reestructurar(TClientDataSet& ds, std::initializer_list<Columna> columnas)
{
    // The dataset is closed before its fields and definitions are dropped, and CreateDataSet then
    // builds from the new definitions alone; adding to the old ones would mix both sets of
    // columns.
    ds.Close();
    ds.ClearFields();
    ds.FieldDefs().Clear();
    for (const Columna& c : columnas)
        ds.FieldDefs().Add(c.nombre, c.tipo, c.tamano);
    ds.CreateDataSet();
}

}  // namespace

// Rebuilds the worksheet data for the current row of QryNmContr, so it has to run again when that
// row changes. The month bounds come first because the items, the income and the deductions query
// by them, and the item rows must exist before they are calculated.
void TDtmTalvorn::PrepararContrato()
{
    gInicioMes = TbxDateTimeHelper::StartOfTheMonth(gFechaElabora);
    gFinMes = TbxDateTimeHelper::EndOfTheMonth(gFechaElabora);
    CrearPartidasComputables();
    CalcularPartidasComputables();
    CargarIngresos();
    CargarEgresos();
    CargarDetalleRSP();
}

void TDtmTalvorn::CrearPartidasComputables()
{
    TClientDataSet& ds = *cdsPartidasComputables;
    // A previous contract may have left kFiltroPartidas on, so the filter is lifted before the
    // rows are rebuilt.
    ds.SetFiltered(false);
    ds.SetFilter(QString());
    if (!ds.Active())
        ds.CreateDataSet();
    // The dataset is created once and emptied on each call; otherwise the eight rows would pile up
    // contract after contract.
    ds.EmptyDataSet();
    ds.SetIndexFieldNames(QStringLiteral("Id"));
    for (const char16_t* descripcion : kPartidas) {
        ds.Append();
        ds.FieldByName(QStringLiteral("Descripcion")).SetAsString(QString::fromUtf16(descripcion));
        ds.Post();
    }
}

// Zeroes the amounts but keeps the rows and their descriptions. The filter is lifted first, or the
// hidden rows 4 to 7 would be skipped and keep their old amounts.
void TDtmTalvorn::LimpiarPartidasComputables()
{
    TClientDataSet& ds = *cdsPartidasComputables;
    ds.SetFiltered(false);
    ds.SetFilter(QString());
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("Valor")).SetAsFloat(0);
        ds.FieldByName(QStringLiteral("Porcentaje")).SetAsFloat(0);
        ds.Post();
    }
}

// Fills the rows in ascending order because rows 5 to 7 are fractions of the running total so far.
// With a salary of 13824 and no allowances, row 4 is 13824 / 24 = 576 and the total 14400; row 5
// is 14400 / 24 = 600, total 15000; row 6 is 15000 / 24 = 625, total 15625; row 7 is 15625 / 12 =
// 1302.08, so row 8 shows 16927.08.
void TDtmTalvorn::CalcularPartidasComputables()
{
    TClientDataSet& ds = *cdsPartidasComputables;
    const double codEmpl = QryNmContr->FieldByName(QStringLiteral("cod_empl")).AsFloat();
    const QString nroCont = QryNmContr->FieldByName(QStringLiteral("nro_cont")).AsString();

    LimpiarPartidasComputables();
    double total = 0;
    double sueldo = 0;
    // Writes one row and adds it to the running total. A row that cannot be located adds nothing.
    // The sum reads the field back after the post, so the total agrees with what the field holds.
    auto poner = [&](int id, double valor, bool sumar = true) {
        if (!ds.Locate(QStringLiteral("Id"), Variant(id)))
            return;
        ds.Edit();
        TField& f = ds.FieldByName(QStringLiteral("Valor"));
        f.SetAsFloat(valor);
        ds.Post();
        if (sumar)
            total += f.AsFloat();
    };

    // Without a salary record rows 1 and 4 end at 0, while allowances found below still enter the
    // total.
    gConsultasDB->Init().ConsultarSueldos(gFechaElabora, tsHSUEL, codEmpl, nroCont);
    if (gConsultasDB->Existe()) {
        sueldo = gConsultasDB->GetCampo(QStringLiteral("SUE_BASI"))->AsFloat();
        poner(1, sueldo);
    }

    gConsultasDB->ConsultarNmParco(-1);
    if (gConsultasDB->Existe()) {
        // Both codes are copied out before the next query, which runs on the same gConsultasDB and
        // replaces this record.
        const QString alimentacion = QString::number(gConsultasDB->GetCampo(QStringLiteral("COD_ALIM"))->AsInteger());
        const QString transporte = QString::number(gConsultasDB->GetCampo(QStringLiteral("COD_TRAN"))->AsInteger());
        gConsultasDB->Init()
            .SetSelect(QStringLiteral("A.COD_CONC, SUM(A.VAL_ACUM) VAL_ACUM"))
            .SetGroupBy(QStringLiteral("GROUP BY A.COD_CONC"))
            .ConsultarAcumulados(gInicioMes, gFinMes, alimentacion + u',' + transporte, ocConcpetos, {taAll},
                                 codEmpl, nroCont);
        // One query brought the month's sums of both concepts; the filter picks out one at a time,
        // and a concept without movement leaves its row at 0.
        gConsultasDB->SetFilter(QStringLiteral("COD_CONC=") + alimentacion);
        if (gConsultasDB->Existe())
            poner(2, gConsultasDB->GetCampo(QStringLiteral("VAL_ACUM"))->AsFloat());
        gConsultasDB->SetFilter(QStringLiteral("COD_CONC=") + transporte);
        if (gConsultasDB->Existe())
            poner(3, gConsultasDB->GetCampo(QStringLiteral("VAL_ACUM"))->AsFloat());
        gConsultasDB->SetFilter(QString());
    }

    // A contract that began on or after the transition date gets no twelfths: rows 4 to 7 keep 0,
    // the total covers rows 1 to 3, and the filter below hides the empty rows.
    const bool desdeTransicion = IngresoDesdeTransicion();
    if (!desdeTransicion) {
        poner(4, sueldo / 2 / 12);
        poner(5, total / 2 / 12);
        poner(6, total / 2 / 12);
        poner(7, total / 12);
    }
    // Row 8 is the total itself, so it is not added to it.
    poner(8, total, false);

    if (desdeTransicion) {
        ds.SetFiltered(false);
        ds.SetFilter(kFiltroPartidas);
        ds.SetFiltered(true);
    }
}

// The transition day itself counts as after. A null entry date is read as day 0, which falls
// before any later transition date, so such a contract keeps the twelfths.
bool TDtmTalvorn::IngresoDesdeTransicion()
{
    const TField& ingreso = QryNmContr->FieldByName(QStringLiteral("fec_ingr"));
    const TDateTime inicio = ingreso.IsNull() ? 0 : Dia(ingreso.AsDateTime());
    return inicio >= gFECHA_TRANSICION;
}

// Loads the month's concepts of type I, one row per concept with its amounts summed. The aliases
// give the result the same column names as the computable items.
void TDtmTalvorn::CargarIngresos()
{
    TClientDataSet& ds = *cdsIngresos;
    ds.Close();
    gConsultasDB->Init()
        .SetCondicion(QStringLiteral(" and C.tip_conc='I'"))
        .SetSelect(QStringLiteral(" C.cod_conc Id, C.nom_conc descripcion, 0.0 Porcentaje, sum(A.val_acum) Valor"))
        .SetGroupBy(QStringLiteral(" Group by C.cod_conc, C.nom_conc"))
        .ConsultarAcumulados(gInicioMes, gFinMes, QStringLiteral("*"), ocConcpetos, {taACUMU, taPRENO},
                             QryNmContr->FieldByName(QStringLiteral("cod_empl")).AsFloat(),
                             QryNmContr->FieldByName(QStringLiteral("nro_cont")).AsString());
    ds.SetXMLData(gConsultasDB->XMLData());
    if (!ds.Active())
        ds.Open();
    // A contract without income still gets one blank row with zero amounts, so the dataset is not
    // left empty.
    if (ds.IsEmpty()) {
        ds.Append();
        ds.FieldByName(QStringLiteral("Id")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("Descripcion")).SetAsString(QString());
        ds.FieldByName(QStringLiteral("Porcentaje")).SetAsFloat(0);
        ds.FieldByName(QStringLiteral("Valor")).SetAsFloat(0);
        ds.Post();
    }
}

// Works in two steps: a grouped query brings the instalments, then a lookup in NM_NOVED for each
// row supplies ValorLibranza and FechaInicio. FechaFin stays null.
void TDtmTalvorn::CargarEgresos()
{
    TClientDataSet& ds = *cdsEgresos;
    ds.Close();
    // Typed nulls give the result its date columns before the lookup fills one of them; a bare
    // null would carry no date type.
    const QString fechas = Driver() == QStringLiteral("MSSQL")
                               ? QStringLiteral(" cast(null as datetime) FechaInicio, cast(null as datetime) FechaFin")
                               : QStringLiteral(" cast(null as date) FechaInicio, cast(null as date) FechaFin");
    const double codEmpl = QryNmContr->FieldByName(QStringLiteral("cod_empl")).AsFloat();
    const QString nroCont = QryNmContr->FieldByName(QStringLiteral("nro_cont")).AsString();
    // Grouping by sec_conc as well keeps two sequences of one concept on separate rows, each of
    // which can match its own NM_NOVED record.
    gConsultasDB->Init()
        .SetCondicion(QStringLiteral(" and C.tip_conc='E'"))
        .SetSelect(QStringLiteral(" C.cod_conc Id, A.sec_conc, C.nom_conc descripcion, 0.0 ValorLibranza, "
                                  "sum(A.val_acum) ValorCuota,")
                   + fechas)
        .SetGroupBy(QStringLiteral(" Group by C.cod_conc, A.sec_conc, C.nom_conc"))
        .ConsultarAcumulados(gInicioMes, gFinMes, QStringLiteral("*"), ocConcpetos, {taACUMU, taPRENO}, codEmpl,
                             nroCont);
    const bool vacio = !gConsultasDB->Existe();
    gConsultasDB->AssignToDataSet(ds);

    if (vacio) {
        const bool mssql = Driver() == QStringLiteral("MSSQL");
        const TFieldType tipoFecha = mssql ? TFieldType::ftDateTime : TFieldType::ftDate;
        // The names repeat those of the select and the date type follows its cast, so the columns
        // are the same with or without deductions.
        Reestructurar(ds, {{QStringLiteral("Id"), TFieldType::ftInteger},
                           {QStringLiteral("sec_conc"), TFieldType::ftInteger},
                           {QStringLiteral("descripcion"), TFieldType::ftString, 120},
                           {QStringLiteral("ValorLibranza"), TFieldType::ftFloat},
                           {QStringLiteral("ValorCuota"), TFieldType::ftFloat},
                           {QStringLiteral("FechaInicio"), tipoFecha},
                           {QStringLiteral("FechaFin"), tipoFecha}});
        ds.Append();
        ds.FieldByName(QStringLiteral("Id")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("sec_conc")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("descripcion")).SetAsString(QString());
        ds.FieldByName(QStringLiteral("ValorLibranza")).SetAsFloat(0);
        ds.FieldByName(QStringLiteral("ValorCuota")).SetAsFloat(0);
        ds.FieldByName(QStringLiteral("FechaInicio")).Clear();
        ds.FieldByName(QStringLiteral("FechaFin")).Clear();
        ds.Post();
        return;
    }

    for (ds.First(); !ds.Eof(); ds.Next()) {
        const TField& secuencia = ds.FieldByName(QStringLiteral("sec_conc"));
        // Rows without a positive sequence are not looked up; they keep a ValorLibranza of 0 and
        // null dates.
        if (secuencia.IsNull() || secuencia.AsInteger() <= 0)
            continue;
        gConsultasDB->Init()
            .AddParam(QStringLiteral("pCOD_EMPR"), Variant(Application().Tag))
            .AddParam(QStringLiteral("pCOD_EMPL"), Variant(codEmpl))
            .AddParam(QStringLiteral("pNRO_CONT"), Variant(nroCont))
            .AddParam(QStringLiteral("pCOD_CONC"), Variant(ds.FieldByName(QStringLiteral("Id")).AsInteger()))
            .AddParam(QStringLiteral("pSEC_CONC"), Variant(secuencia.AsInteger()))
            .Consultar(QStringLiteral("SELECT *   FROM NM_NOVED WHERE COD_EMPR = :pCOD_EMPR"
                                      "   AND COD_EMPL = :pCOD_EMPL\t  AND NRO_CONT = :pNRO_CONT"
                                      "   AND COD_CONC = :pCOD_CONC   AND SEC_CONC = :pSEC_CONC"));
        if (gConsultasDB->Existe()) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("ValorLibranza"))
                .SetAsFloat(gConsultasDB->GetCampo(QStringLiteral("val_tota"))->AsFloat());
            ds.FieldByName(QStringLiteral("FechaInicio"))
                .SetValue(gConsultasDB->GetCampo(QStringLiteral("fec_pago"))->Value());
            ds.Post();
        }
    }
}

// Adds the parameters that GetSQLAusencias names, so both must change together; the caller runs
// Init first. The dates lose their time of day because the query may subtract them, and part of a
// day would give a fractional count.
void TDtmTalvorn::AgregarParametrosAusencias(TDateTime pInicio, TDateTime pFin)
{
    gConsultasDB->AddParam(QStringLiteral("pFECHAINI"), Variant::fromDate(Dia(pInicio)))
        .AddParam(QStringLiteral("pFECHAFIN"), Variant::fromDate(Dia(pFin)))
        .AddParam(QStringLiteral("pCOD_EMPR"), Variant(Application().Tag))
        .AddParam(QStringLiteral("pCOD_EMPL"), Variant(QryNmContr->FieldByName(QStringLiteral("cod_empl")).AsFloat()))
        .AddParam(QStringLiteral("pNRO_CONT"), Variant(QryNmContr->FieldByName(QStringLiteral("nro_cont")).AsString()))
        .AddParam(QStringLiteral("pTIP_AUSE"), Variant(QStringLiteral("N")));
}

// Lists the absences and leaves the sum of their days in gTotalCdsDetalleRSP. The sum is reset
// first, so the early return for an empty result leaves 0.
void TDtmTalvorn::CargarDetalleRSP()
{
    gTotalCdsDetalleRSP = 0;
    TClientDataSet& ds = *cdsDetalleRSP;
    ds.Close();
    const TDateTime inicio = GetFechaInicial(0);
    const TDateTime fin = GetFechaFinal();
    gConsultasDB->Init();
    AgregarParametrosAusencias(inicio, fin);
    gConsultasDB->Consultar(GetSQLAusencias(true));
    const bool vacio = !gConsultasDB->Existe();
    gConsultasDB->AssignToDataSet(ds);

    if (vacio) {
        Reestructurar(ds, {{QStringLiteral("ClasePrestacion"), TFieldType::ftString, 120},
                           {QStringLiteral("Clase"), TFieldType::ftString, 25},
                           {QStringLiteral("Numero"), TFieldType::ftString, 25},
                           {QStringLiteral("Fecha"), TFieldType::ftDateTime},
                           {QStringLiteral("FechaDesde"), TFieldType::ftDateTime},
                           {QStringLiteral("FechaHasta"), TFieldType::ftDateTime},
                           {QStringLiteral("Agnios"), TFieldType::ftInteger},
                           {QStringLiteral("Meses"), TFieldType::ftInteger},
                           {QStringLiteral("Dias"), TFieldType::ftInteger}});
        ds.Append();
        ds.FieldByName(QStringLiteral("ClasePrestacion")).SetAsString(QStringLiteral("LICENCIAS NR, SANCIONES"));
        ds.FieldByName(QStringLiteral("Clase")).SetAsString(QStringLiteral("."));
        ds.FieldByName(QStringLiteral("Numero")).SetAsString(QStringLiteral("."));
        ds.FieldByName(QStringLiteral("Fecha")).SetAsDateTime(0);
        ds.FieldByName(QStringLiteral("FechaDesde")).SetAsDateTime(0);
        ds.FieldByName(QStringLiteral("FechaHasta")).SetAsDateTime(0);
        ds.FieldByName(QStringLiteral("Agnios")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("Meses")).SetAsInteger(0);
        ds.FieldByName(QStringLiteral("Dias")).SetAsInteger(0);
        ds.Post();
        return;
    }

    int total = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        TField& dias = ds.FieldByName(QStringLiteral("Dias"));
        // Dias arrives as the whole absence in days; a null or negative count is taken as 0.
        const int d = dias.IsNull() ? 0 : std::max(0, int(std::lround(dias.AsFloat())));
        uint16_t agnios = 0, meses = 0, resto = 0;
        TbxUtils::GetAgniosMesesDias(d, agnios, meses, resto, 360);
        ds.Edit();
        ds.FieldByName(QStringLiteral("Agnios")).SetAsInteger(agnios);
        ds.FieldByName(QStringLiteral("Meses")).SetAsInteger(meses);
        // From here on Dias holds only what is left after the years and months, so the sum below
        // uses d, the count before the split.
        dias.SetAsInteger(resto);
        ds.Post();
        total += d;
    }
    // The total is capped because the cast alone would wrap: 70000 would turn into 4464 instead of
    // 65535.
    gTotalCdsDetalleRSP = uint16_t(std::min(total, 65535));
}

// Builds either one row per absence or, without detail, a single sum. DIAS is CAN_AUSE - (CAN_AUSE
// - (n + 1)), which reduces to n + 1, n being the days between the clipped ends; a null CAN_AUSE
// makes it null. An absence from 25 January to 10 February in a period starting on 1 February is
// clipped to 1 to 10 February: 9 + 1 = 10 days.
QString TDtmTalvorn::GetSQLAusencias(bool pBoDetalle)
{
    const QString desde = QStringLiteral("CASE WHEN FEC_DESD > :pFECHAINI THEN FEC_DESD ELSE :pFECHAINI END");
    const QString hasta = QStringLiteral("CASE WHEN FEC_HAST < :pFECHAFIN THEN FEC_HAST ELSE :pFECHAFIN END");
    QStringList s;
    s << QStringLiteral("SELECT ");
    if (pBoDetalle)
        s << QStringLiteral(" (SELECT NOM_CONC ") << QStringLiteral("           FROM NM_CONCE CNC ")
          << QStringLiteral("          WHERE CNC.COD_EMPR = NM_AUSEN.COD_EMPR ")
          << QStringLiteral("            AND CNC.COD_CONC = NM_AUSEN.COD_CONC) CLASEPRESTACION")
          << QStringLiteral(" ,'RESOLUCIÓN' CLASE") << QStringLiteral(" , NUM_RESO NUMERO")
          << QStringLiteral(" , FEC_RESO FECHA") << QStringLiteral(" , FEC_DESD FECHADESDE")
          << QStringLiteral(" , FEC_HAST FECHAHASTA") << QStringLiteral(" , 0 AGNIOS") << QStringLiteral(" , 0 MESES")
          << QStringLiteral(" ,  (");
    else
        s << QStringLiteral("   SUM(");
    s << QStringLiteral("   CAN_AUSE -") << QStringLiteral("   (") << QStringLiteral("   CAN_AUSE -(");
    // DATEDIFF takes the start first, while the plain subtraction of the other engines needs the
    // end first.
    if (Driver() == QStringLiteral("MSSQL"))
        s << QStringLiteral("   DATEDIFF(DAY") << QStringLiteral("      ,") + desde << QStringLiteral("      ,") + hasta
          << QStringLiteral("      )");
    else
        s << QStringLiteral("   (") << QStringLiteral("   ") + hasta << QStringLiteral(" - ") + desde
          << QStringLiteral("   )");
    // The three conditions accept an absence that covers the first day of the period, covers its
    // last day or lies wholly inside. One that spans the whole period meets the first.
    s << QStringLiteral("  +1)") << QStringLiteral("  )") << QStringLiteral("  ) DIAS") << QStringLiteral("  FROM NM_AUSEN")
      << QStringLiteral(" WHERE COD_EMPR = :pCOD_EMPR") << QStringLiteral("   AND COD_EMPL = :pCOD_EMPL")
      << QStringLiteral("   AND NRO_CONT = :pNRO_CONT") << QStringLiteral("   AND TIP_AUSE = :pTIP_AUSE")
      << QStringLiteral("   AND (") << QStringLiteral("         (FEC_DESD <= :pFECHAINI  AND FEC_HAST >= :pFECHAINI) OR")
      << QStringLiteral("\t        (FEC_DESD <= :pFECHAFIN  AND FEC_HAST >= :pFECHAFIN) OR")
      << QStringLiteral("\t        (FEC_DESD >= :pFECHAINI  AND FEC_HAST <= :pFECHAFIN)") << QStringLiteral("\t      )")
      << (pBoDetalle ? QStringLiteral(" ORDER BY FEC_DESD") : QString());
    return s.join(u'\r');
}

// Steps up to 5 for a full year, the gap between 365 and 360 days. Months 0 and 1, and values
// above 12, give 0.
int TDtmTalvorn::DiasDiferenciaPorMeses(uint16_t pSmMeses)
{
    switch (pSmMeses) {
    case 2: case 3: return 1;
    case 4: case 5: return 2;
    case 6: case 7: case 8: return 3;
    case 9: case 10: return 4;
    case 11: case 12: return 5;
    default: return 0;
    }
}

// Two years and 7 months give 5 * 2 + 3 = 13 days, which are then split again into the output
// arguments. Days left over from the first split add nothing.
void TDtmTalvorn::CalcularDiferenciaAnoLaboral(int pTotalDias, uint16_t& pAgnios, uint16_t& pMeses,
                                               uint16_t& pDias)
{
    uint16_t agnios = 0, meses = 0, dias = 0;
    TbxUtils::GetAgniosMesesDias(pTotalDias, agnios, meses, dias, 360);
    const int diferencia = DiasDiferenciaPorMeses(12) * agnios + DiasDiferenciaPorMeses(meses);
    TbxUtils::GetAgniosMesesDias(diferencia, pAgnios, pMeses, pDias, 360);
}

// The staff worksheet's identification memos, its summary table of service times and the
// relation of services rendered, written into the report by memo name.

#include "module/DTalvorn.h"

#include "platform/data/Field.h"
#include "platform/report/Report.h"
#include "platform/report/ReportObjects.h"
#include "platform/values/FormatSettings.h"
#include "shared/uTbxConsultasZBO.h"
#include "shared/uTbxDateTimeHelper.h"
#include "shared/uTbxUtils.h"
#include "suite/base/Application.h"
#include "suite/components/SClientDataSet.h"

#include <algorithm>
#include <cmath>

namespace {

// Drops the time of day, so that two moments of the same day compare as equal in the date tests
// below.
TDateTime Dia(TDateTime value)
{
    return std::trunc(value);
}

Variant Numero(int value)
{
    return Variant(value);
}

// A span kept as separate years, months and days. The fields are uint16_t because the date helpers
// write straight into them; total() goes back to a single day count, which is the form in which
// spans are added and subtracted here.
struct Tiempo
{
    uint16_t agnios = 0;
    uint16_t meses = 0;
    uint16_t dias = 0;

    int total() const { return TbxUtils::GetTotalDias(agnios, meses, dias, 360); }
};

// split(n) with the 360-day convention.
Tiempo Partir(int totalDias)
{
    Tiempo t;
    // The clamp keeps the count within what a uint16_t can hold: -5 is split as 0 and 70000 as
    // 65535.
    TbxUtils::GetAgniosMesesDias(std::clamp(totalDias, 0, 65535), t.agnios, t.meses, t.dias, 360);
    return t;
}

}  // namespace

// ---- identification --------------------------------------------------------------------

void TDtmTalvorn::AsignarMemo(report::Report& pReporte, const QString& pNombre, const Variant& pValor)
{
    // A layout that lacks the memo is skipped silently, so a template may leave out any of the
    // names used in this unit.
    if (report::Memo* memo = pReporte.FindMemo(pNombre))
        memo->setText(VarToStr(pValor));
}

// Has to run before the memos are filled: the three retirement memos are written only for a
// retired employee, and would otherwise keep the text of the worksheet filled before.
void TDtmTalvorn::LimpiarMemos(report::Report& pReporte)
{
    for (const char* nombre : {"mmCargo", "mmCargo2", "mmDepartamento", "mmCiudad", "mmEstadoCivil",
                               "mmDisposicionRetiro", "mmCausalRetiro", "mmFechaRetiro", "mmDireccionResidencia",
                               "mmTelefonoResidencia", "mmAFC", "mmFundamentoLegal", "mmTipoReconocimiento"})
        AsignarMemo(pReporte, QString::fromLatin1(nombre), Variant(QString()));
}

void TDtmTalvorn::LlenarHojaTrabajoPlanta(report::Report& pReporte)
{
    LimpiarMemos(pReporte);
    // One look-up serves both post memos.
    const std::optional<TCargo> cargo = ConsultarCargo();
    // With code 012 and name Auxiliar, mmCargo reads "012 - Auxiliar" and mmCargo2 just
    // "Auxiliar".
    AsignarMemo(pReporte, QStringLiteral("mmCargo"), TextoCargo(cargo, true));
    AsignarMemo(pReporte, QStringLiteral("mmCargo2"), TextoCargo(cargo, false));
    AsignarMemo(pReporte, QStringLiteral("mmEstadoCivil"), GetEstadoCivil());
    AsignarMemo(pReporte, QStringLiteral("mmDireccionResidencia"), GetDireccion(false));
    AsignarMemo(pReporte, QStringLiteral("mmTelefonoResidencia"), GetTelefono(false));
    AsignarMemo(pReporte, QStringLiteral("mmDepartamento"), GetDepartamento(false));
    AsignarMemo(pReporte, QStringLiteral("mmCiudad"), GetCiudad(false));
    // For a contract that is not retired these memos stay blank, as LimpiarMemos left them.
    if (EstaRetirado()) {
        AsignarMemo(pReporte, QStringLiteral("mmDisposicionRetiro"), GetDisposicionRetiro());
        AsignarMemo(pReporte, QStringLiteral("mmCausalRetiro"), GetCausalRetiro(false));
        AsignarMemo(pReporte, QStringLiteral("mmFechaRetiro"), Variant::fromDate(GetFechaRetiro()));
    }
    // There may be no view; the two memos fed from its edit boxes are then written empty.
    TDtmTalvornVista* vista = Vista();
    AsignarMemo(pReporte, QStringLiteral("mmAFC"), vista ? vista->TextoEdit(TDtmTalvornVista::edtAFC) : QString());
    AsignarMemo(pReporte, QStringLiteral("mmFundamentoLegal"), GetFundamentoLegal(false));
    AsignarMemo(pReporte, QStringLiteral("mmTipoReconocimiento"),
                vista ? vista->TextoEdit(TDtmTalvornVista::edtTipoReconocimiento) : QString());
    // The two last steps also leave results in members: the service time table sets gTotalAgnios,
    // gTotalMeses and gTotalDias, and the relation sets the gAniosRSP group that
    // LlenarTotalesServicio reads.
    LlenarTiempoServicio(pReporte);
    LlenarRelacionServicios(pReporte);
}

QString TDtmTalvorn::GetCargo(bool pBoConCodigo)
{
    return TextoCargo(ConsultarCargo(), pBoConCodigo);
}

// The contract's post as code and name; none when the post is unknown.
std::optional<TDtmTalvorn::TCargo> TDtmTalvorn::ConsultarCargo()
{
    gConsultasDB->Init()
        .AddParam(QStringLiteral("pCOD_EMPR"), Variant(Application().Tag))
        .AddParam(QStringLiteral("pCOD_CARG"), Variant(QryNmContr->FieldByName(QStringLiteral("cod_carg")).AsString()))
        .Consultar(QStringLiteral("SELECT * FROM BI_CARGO WHERE COD_EMPR=:pCOD_EMPR   AND COD_CARG=:pCOD_CARG"));
    if (!gConsultasDB->Existe())
        return std::nullopt;
    // The texts are copied out at once because the other look-ups run through the same
    // gConsultasDB and replace its result.
    return TCargo{gConsultasDB->GetCampo(QStringLiteral("COD_CARG"))->AsString(),
                  gConsultasDB->GetCampo(QStringLiteral("NOM_CARG"))->AsString()};
}

QString TDtmTalvorn::TextoCargo(const std::optional<TCargo>& pCargo, bool pBoConCodigo)
{
    // An unknown post gives an empty text, without a lone " - " separator.
    if (!pCargo)
        return QString();
    if (!pBoConCodigo)
        return pCargo->nombre;
    return pCargo->codigo + QStringLiteral(" - ") + pCargo->nombre;
}

QString TDtmTalvorn::GetEstadoCivil()
{
    const QString codigo = QryBiEmple->FieldByName(QStringLiteral("est_civi")).AsString();
    gConsultasDB->Init().ConcultarEstadoCivil(codigo, codigo);
    // A code with no match prints as empty, not as the raw code.
    if (!gConsultasDB->Existe())
        return QString();
    return gConsultasDB->GetCampo(QStringLiteral("Descripcion"))->AsString();
}

QString TDtmTalvorn::GetDisposicionRetiro()
{
    return QStringLiteral("Resolución No.") + QryNmContr->FieldByName(QStringLiteral("res_deja")).AsString()
           + QStringLiteral(" del ")
           + FormatearFechaLarga(QryNmContr->FieldByName(QStringLiteral("fec_reso")).AsDateTime());
}

QString TDtmTalvorn::FormatearFechaLarga(TDateTime pFecha)
{
    // The pattern is written with "of" because the d of a literal "de" would be read as the day
    // specifier; the word is swapped once the date has been formatted.
    return FormatDateTime(QStringLiteral("dd of mmmm of yyyy"), pFecha).replace(QStringLiteral("of"), QStringLiteral("de"));
}

// Works on whole days and on a half-open period: the entry day counts as active, the retirement
// day does not. With entry on 10 January and retirement on 20 March, 19 March is active and 20
// March is not. The indicator "A" makes every day from entry on active, without looking at the
// retirement date.
bool TDtmTalvorn::EstaActivoEn(TDateTime pFecha)
{
    const TDateTime dia = Dia(pFecha);
    if (dia < Dia(QryNmContr->FieldByName(QStringLiteral("fec_ingr")).AsDateTime()))
        return false;
    if (QryNmContr->FieldByName(QStringLiteral("ind_acti")).AsString() == QStringLiteral("A"))
        return true;
    return dia < Dia(GetFechaRetiro());
}

bool TDtmTalvorn::EstaRetirado()
{
    // Not being active is also true before the contract starts, so the second test is needed to
    // keep a future entry from being taken for a retirement.
    return !EstaActivoEn(gFechaElabora)
           && Dia(QryNmContr->FieldByName(QStringLiteral("fec_ingr")).AsDateTime()) <= gFechaElabora;
}

QString TDtmTalvorn::GetNombreNivelAnive(int pNumero)
{
    gConsultasDB->Init()
        .AddParam(QStringLiteral("pCOD_EMPR"), Variant(Application().Tag))
        .AddParam(QStringLiteral("pRmtAniv"), Variant(pNumero))
        .Consultar(QStringLiteral(" SELECT * FROM GN_NIVEL NIV,GN_ANIVE ANI WHERE NIV.COD_EMPR = ANI.COD_EMPR"
                                  " AND NIV.COD_ARBO = ANI.COD_ARBO AND NIV.COD_NIVE = ANI.COD_NIVE"
                                  " AND NIV.COD_EMPR = :pCOD_EMPR AND ANI.RMT_ANIV = :pRmtAniv"));
    if (!gConsultasDB->Existe())
        return QString();
    return gConsultasDB->GetCampo(QStringLiteral("nom_nive"))->AsString();
}

// ---- service times ---------------------------------------------------------------------

void TDtmTalvorn::LlenarTiempoServicio(report::Report& pReporte)
{
    // Without a start date there is no service time: the table stays empty.
    if (QryNmContr->FieldByName(QStringLiteral("fec_ingr")).IsNull()) {
        // Blanks the whole grid of 5 rows by 8 columns, so no figures of an earlier contract
        // remain; the totals are zeroed for the same reason.
        for (int fila = 1; fila <= 5; ++fila)
            for (int columna = 1; columna <= 8; ++columna)
                AsignarMemo(pReporte, QStringLiteral("mmRSP_%1_%2").arg(fila).arg(columna), Variant(QString()));
        gTotalAgnios = gTotalMeses = gTotalDias = 0;
        return;
    }
    const TDateTime fin = GetFechaFinal();
    Tiempo t;
    // Writes whatever t holds at that moment, captured by reference, into four neighbouring cells:
    // years, months, days and the total in days. Each step below must therefore set t before
    // calling it. Column 1 fills cells 1 to 4, column 5 fills cells 5 to 8.
    auto asignarFilaTiempo = [&](int fila, int columna) {
        const QString prefijo = QStringLiteral("mmRSP_%1_").arg(fila);
        AsignarMemo(pReporte, prefijo + QString::number(columna), Numero(t.agnios));
        AsignarMemo(pReporte, prefijo + QString::number(columna + 1), Numero(t.meses));
        AsignarMemo(pReporte, prefijo + QString::number(columna + 2), Numero(t.dias));
        AsignarMemo(pReporte, prefijo + QString::number(columna + 3), Numero(t.total()));
    };
    // Absence days between the given start and fin. The parameters go in after Init and before
    // Consultar, and the sum is rounded to whole days, so 2.5 becomes 3.
    auto getDiasAusencia = [&](TDateTime inicio) {
        gConsultasDB->Init();
        AgregarParametrosAusencias(inicio, fin);
        gConsultasDB->Consultar(GetSQLAusencias(false));
        return int(std::lround(gConsultasDB->getValorCampo(QStringLiteral("DIAS"), Variant(0)).toDouble()));
    };

    // The left half of the table starts from the year of gFechaElabora, the right half from a
    // lower bound of 0. The order matters, because the totals stored after the loop come from the
    // last group.
    const TDateTime inicios[] = {GetFechaInicial(TbxDateTimeHelper::StartOfTheYear(gFechaElabora)),
                                 GetFechaInicial(0)};
    const int columnas[] = {1, 5};
    for (int g = 0; g < 2; ++g) {
        const TDateTime inicio = inicios[g];
        const int columna = columnas[g];

        TbxDateTimeHelper::YearsMonthsDaysTo(inicio, fin, t.agnios, t.meses, t.dias);
        // Both ends count: equal dates differ by 0 days but are 1 day of service. The extra day is
        // not carried into the months, so row 1 can show 30 days.
        if (inicio <= fin)
            ++t.dias;
        // Kept apart because t is overwritten by the absences next.
        const int fisico = t.total();
        asignarFilaTiempo(1, columna);

        t = Partir(getDiasAusencia(inicio));
        asignarFilaTiempo(2, columna);

        // The subtraction is done in days and then split again, since years, months and days
        // cannot be subtracted field by field without borrowing. 800 days less 30 of absence leave
        // 770; 20 less 25 give 0.
        const int tiempoTotal = std::max(0, fisico - t.total());
        t = Partir(tiempoTotal);
        asignarFilaTiempo(3, columna);

        int liquidacion = tiempoTotal;
        // Row 5 holds the labour-year difference and row 4 the time with it added: 770 days and a
        // difference of 10 give 780. In the other case row 5 is all zeros and row 4 repeats row 3.
        if (IngresoDesdeTransicion()) {
            CalcularDiferenciaAnoLaboral(tiempoTotal, t.agnios, t.meses, t.dias);
            liquidacion = tiempoTotal + t.total();
        } else {
            t = Tiempo();
        }
        asignarFilaTiempo(5, columna);

        // Row 4 is written after row 5 because it needs that difference, and because t must end
        // the loop holding this span.
        t = Partir(liquidacion);
        asignarFilaTiempo(4, columna);
    }
    // t still holds row 4 of the second group here, which is what becomes the overall total.
    gTotalAgnios = t.agnios;
    gTotalMeses = t.meses;
    gTotalDias = t.dias;
}

void TDtmTalvorn::LlenarRelacionServicios(report::Report& pReporte)
{
    // These names are not in LimpiarMemos, and the early return below leaves the start date and
    // the counts unwritten, so they are blanked here.
    for (const char* nombre : {"mmRSP_Clase", "mmRSP_Numero", "mmRSP_Fecha", "mmRSP_FechaDesde", "mmRSP_FechaHasta",
                               "mmRSP_Agnios", "mmRSP_Meses", "mmRSP_Dias"})
        AsignarMemo(pReporte, QString::fromLatin1(nombre), Variant(QString()));

    if (EstaRetirado()) {
        AsignarMemo(pReporte, QStringLiteral("mmRSP_Clase"), QStringLiteral("RESOLUCIÓN"));
        AsignarMemo(pReporte, QStringLiteral("mmRSP_Numero"), QryNmContr->FieldByName(QStringLiteral("res_deja")).AsString());
        AsignarMemo(pReporte, QStringLiteral("mmRSP_Fecha"), Variant::fromDate(GetFechaRetiro()));
    } else {
        AsignarMemo(pReporte, QStringLiteral("mmRSP_Clase"), QStringLiteral("ACTA"));
        AsignarMemo(pReporte, QStringLiteral("mmRSP_Numero"), QryNmContr->FieldByName(QStringLiteral("res_pose")).AsString());
        AsignarMemo(pReporte, QStringLiteral("mmRSP_Fecha"), QryNmContr->FieldByName(QStringLiteral("fec_pose")).AsString());
    }

    const TDateTime hasta = GetFechaFinal();
    AsignarMemo(pReporte, QStringLiteral("mmRSP_FechaHasta"), Variant::fromDate(hasta));
    // Zeroed ahead of the early return, so that LlenarTotalesServicio does not add the time of a
    // previous contract.
    gAniosRSP = gMesesRSP = gDiasRSP = 0;
    const TField& ingreso = QryNmContr->FieldByName(QStringLiteral("fec_ingr"));
    if (ingreso.IsNull())
        return;  // no start, no time of service
    const TDateTime desde = Dia(ingreso.AsDateTime());
    AsignarMemo(pReporte, QStringLiteral("mmRSP_FechaDesde"), Variant::fromDate(desde));

    Tiempo t;
    TbxDateTimeHelper::YearsMonthsDaysTo(desde, hasta, t.agnios, t.meses, t.dias);
    // Counts the last day as well: from 10 to 12 March the difference is 2 and the service 3 days.
    ++t.dias;
    AsignarMemo(pReporte, QStringLiteral("mmRSP_Agnios"), Numero(t.agnios));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_Meses"), Numero(t.meses));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_Dias"), Numero(t.dias));
    gAniosRSP = t.agnios;
    gMesesRSP = t.meses;
    gDiasRSP = t.dias;
}

// Needs gAniosRSP, gMesesRSP and gDiasRSP from LlenarRelacionServicios and a finished
// gTotalCdsDetalleRSP, so it runs after both. The suffix 1 memos take the subtotal, suffix 3 the
// labour-year difference and suffix 2 their sum: 400 days of this contract plus 100 of detail make
// 500, and a difference of 7 gives 507.
void TDtmTalvorn::LlenarTotalesServicio(report::Report& pReporte)
{
    const int subtotal = TbxUtils::GetTotalDias(gAniosRSP, gMesesRSP, gDiasRSP, 360) + gTotalCdsDetalleRSP;
    const Tiempo s = Partir(subtotal);
    AsignarMemo(pReporte, QStringLiteral("mmRSP_AA1"), Numero(s.agnios));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_MM1"), Numero(s.meses));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_DD1"), Numero(s.dias));

    Tiempo d;
    CalcularDiferenciaAnoLaboral(subtotal, d.agnios, d.meses, d.dias);
    AsignarMemo(pReporte, QStringLiteral("mmRSP_AA3"), Numero(d.agnios));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_MM3"), Numero(d.meses));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_DD3"), Numero(d.dias));

    // Added in days and split afresh, so that surplus days and months carry over.
    const Tiempo total = Partir(subtotal + d.total());
    AsignarMemo(pReporte, QStringLiteral("mmRSP_AA2"), Numero(total.agnios));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_MM2"), Numero(total.meses));
    AsignarMemo(pReporte, QStringLiteral("mmRSP_DD2"), Numero(total.dias));
}

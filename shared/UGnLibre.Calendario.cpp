// Commercial calendar (30-day months, 360-day years), stopwatches and time sums.

#include "shared/UGnLibre.h"

#include "platform/values/Exception.h"

#include <cmath>

namespace {

// Start times of stopwatches 1 to 5; zero at load.
TDateTime s_cronometros[5] = {0, 0, 0, 0, 0};

}  // namespace

// For start dates: only day 31 becomes 30, and the end of February stays as it is.
void TDtmGnLibre::ValidarLimFecCalComInic(uint16_t& /*pWoYear*/, uint16_t& /*pWoMonth*/, uint16_t& pWoDay)
{
    if (pWoDay == 31)
        pWoDay = 30;
}

// Also stretches the last day of February to 30: 28 February 2023 becomes 30, while 28 February
// 2024 stays 28.
void TDtmGnLibre::ValidarLimFecCalCom(uint16_t& pWoYear, uint16_t& pWoMonth, uint16_t& pWoDay)
{
    if (pWoMonth == 2) {
        if ((EsBisiesto(pWoYear) && pWoDay == 29) || (!EsBisiesto(pWoYear) && pWoDay == 28))
            pWoDay = 30;
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

namespace {

// From 15 January to 15 March with extra 1 this gives 60 + 0 + 1 = 61. The result must fit 16
// bits, that is, at most 32767 days or about 91 years.
int16_t Comercial(int y1, int m1, int d1, int y2, int m2, int d2, int extra)
{
    return static_cast<int16_t>(360 * (y2 - y1) + 30 * (m2 - m1) + (d2 - d1) + extra);
}

}  // namespace

// Counts both end dates. Type A uses real days and ignores the order of the dates, type C uses the
// commercial calendar, and another or empty type answers 0.
int16_t TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario)
{
    const QChar tipo = pStTipoDeCalentario.isEmpty() ? QChar() : pStTipoDeCalentario.at(0);
    if (tipo == u'A') {
        const double dias = std::trunc(std::fabs(pDTFechaFin - pDTFechaIni) + 1e-9);
        return static_cast<int16_t>(static_cast<int64_t>(dias) + 1);
    }
    if (tipo != u'C')
        return 0;
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(pDTFechaIni, y1, m1, d1);
    DecodeDate(pDTFechaFin, y2, m2, d2);
    // Covers a February end in years of different length. From 28 February 2023 to 28 February
    // 2024 both days become 30 and the result is 360; the general path would give 361.
    if (m1 == 2 && m2 == 2 && pDTFechaIni == UltimoDiaDelMes(pDTFechaIni)
        && pDTFechaFin == UltimoDiaDelMes(pDTFechaFin) - 1) {
        ++d2;
        ValidarLimFecCalCom(y1, m1, d1);
        ValidarLimFecCalCom(y2, m2, d2);
        return Comercial(y1, m1, d1, y2, m2, d2, 0);
    }
    // A start in February keeps its day, so 28 February 2023 alone counts as days 28 to 30, which
    // is 3.
    if (m1 != 2)
        ValidarLimFecCalCom(y1, m1, d1);
    ValidarLimFecCalCom(y2, m2, d2);
    return Comercial(y1, m1, d1, y2, m2, d2, 1);
}

// Differs from DiasEntre in two ways. Type A keeps the sign, so an end three days before the start
// gives -2 instead of 4; and the February case leaves the start day unstretched, giving 362
// instead of 360 for 28 February 2023 to 28 February 2024.
int16_t TDtmGnLibre::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario)
{
    const QChar tipo = pStTipoDeCalentario.isEmpty() ? QChar() : pStTipoDeCalentario.at(0);
    if (tipo == u'A')
        return static_cast<int16_t>(static_cast<int64_t>(std::trunc(pDTFechaFin - pDTFechaIni + 1)));
    if (tipo != u'C')
        return 0;
    uint16_t y1, m1, d1, y2, m2, d2;
    DecodeDate(pDTFechaIni, y1, m1, d1);
    DecodeDate(pDTFechaFin, y2, m2, d2);
    if (m1 == 2 && m2 == 2 && pDTFechaIni == UltimoDiaDelMes(pDTFechaIni)
        && pDTFechaFin == UltimoDiaDelMes(pDTFechaFin) - 1) {
        ++d2;
        ValidarLimFecCalComInic(y1, m1, d1);
        ValidarLimFecCalCom(y2, m2, d2);
        return Comercial(y1, m1, d1, y2, m2, d2, 0);
    }
    ValidarLimFecCalComInic(y1, m1, d1);
    ValidarLimFecCalCom(y2, m2, d2);
    return Comercial(y1, m1, d1, y2, m2, d2, 1);
}

TDateTime TDtmGnLibre::SumaAFechaComerc(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                        bool pBoAjusteUnDia, QChar pChTipoCalen)
{
    if (pChUnidad.toUpper() == u'D' && pChTipoCalen == u'C') {
        const TDateTime desde = pBoAjusteUnDia ? pTDFecha + 1 : pTDFecha;
        // Day 31 does not exist in the commercial calendar: each one passed adds a day.
        int treintaiunos = 0;
        // Both ends are included: 30 January plus 1 meets the 31st and lands on 1 February. A
        // negative quantity skips the loop and subtracts plain calendar days.
        for (int k = 0; k <= pSmCantidad; ++k)
            if (::DayOf(desde + k) == 31)
                ++treintaiunos;
        return desde + pSmCantidad + treintaiunos;
    }
    return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
}

// ---------------------------------------------------------------------------------------------
// Stopwatches and time sums

TDateTime TDtmGnLibre::Cronometro(uint8_t pByCronometro, QChar pChAccion)
{
    if (pByCronometro < 1 || pByCronometro > 5)
        throw Exception(QStringLiteral("Cronómetro inválido para la función Cronometro: %1 (de 1 a 5)").arg(pByCronometro));
    // The start times are shared by the whole program, not kept per object. Reading a stopwatch
    // that was never started measures from zero, so it returns the full current date and time.
    TDateTime& inicio = s_cronometros[pByCronometro - 1];
    if (pChAccion == u'I') {
        inicio = Now();
        return inicio;
    }
    if (pChAccion == u'R')
        return Now() - inicio;
    throw Exception(QStringLiteral("Accion inválida para la función Cronometro"));
}

void TDtmGnLibre::IniciarCronometro(uint8_t pByCronometro)
{
    Cronometro(pByCronometro, u'I');
}

TDateTime TDtmGnLibre::GetTiempoCronometro(uint8_t pByCronometro)
{
    return Cronometro(pByCronometro, u'R');
}

TDateTime TDtmGnLibre::SumaATiempo(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo)
{
    uint16_t h, m, s, ms;
    DecodeTime(pTDTiempo, h, m, s, ms);
    // A negative quantity works through 16-bit wrap-around while the field itself stays at zero or
    // above: 30 minutes and -5 give 25. Nothing is borrowed from the next larger unit.
    const uint16_t cantidad = static_cast<uint16_t>(pSmCantidad);
    switch (pChUnidad.toUpper().unicode()) {
    case u'H': h = static_cast<uint16_t>(h + cantidad); break;
    case u'M': m = static_cast<uint16_t>(m + cantidad); break;
    case u'S': s = static_cast<uint16_t>(s + cantidad); break;
    case u'L': ms = static_cast<uint16_t>(ms + cantidad); break;
    default: break;
    }
    // The carry must run from the smallest unit upwards: 10:59:30 plus 45 seconds makes 75
    // seconds, then 60 minutes, and ends as 11:00:15.
    s = static_cast<uint16_t>(s + ms / 1000);
    ms = static_cast<uint16_t>(ms % 1000);
    m = static_cast<uint16_t>(m + s / 60);
    s = static_cast<uint16_t>(s % 60);
    h = static_cast<uint16_t>(h + m / 60);
    m = static_cast<uint16_t>(m % 60);
    return EncodeTime(h, m, s, ms);  // 24 hours or more raise the invalid-time error
}

QString TDtmGnLibre::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina)
{
    // A microsecond of slack keeps binary fractions from losing a whole millisecond.
    const double span = (pDtHorFina - pDtHorInic) * kMSecsPerDay;
    // Division and remainder truncate toward zero, so a negative span carries its sign in each
    // non-zero part: -90 seconds reads "0D:0H:-1M:-30S.". Leftover milliseconds are dropped.
    int64_t resto = static_cast<int64_t>(std::trunc(span + (span >= 0 ? 1e-3 : -1e-3)));
    const int64_t dias = resto / 86400000;
    resto %= 86400000;
    const int64_t horas = resto / 3600000;
    resto %= 3600000;
    const int64_t minutos = resto / 60000;
    resto %= 60000;
    const int64_t segundos = resto / 1000;
    return QStringLiteral("%1D:%2H:%3M:%4S.").arg(dias).arg(horas).arg(minutos).arg(segundos);
}

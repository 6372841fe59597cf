/*
 * Sets up the data module's connection, queries and in-memory lists, and gives the rest of the
 * program re-query, rounding and date helpers. The constructor fixes the SQL and parameter types
 * that the error log relies on; statements that depend on the driver are built later, when the log
 * is started. The ReConsultar overloads share one routine that reopens a dataset only when its
 * parameters changed or the caller insists. The date helpers build on EncodeDateC, which carries
 * months into years and shortens days to fit the month; the rounding helpers keep no state.
 */
#include "shared/UGnLibre.h"

#include "platform/data/Params.h"
#include "platform/report/DataSetAdapter.h"
#include "platform/report/Report.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"

#include <cmath>

// The constructor does not set this pointer; whoever creates the module does. The destructor
// clears it.
TDtmGnLibre* DtmGnLibre = nullptr;

TDtmGnLibre::TDtmGnLibre(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DtmGnLibre"));
    CdsRptErrores.SetName(QStringLiteral("CdsRptErrores"));
    // AgregarListaLocal cuts its texts to this same length.
    CdsRptErrores.FieldDefs().Add(QStringLiteral("TXT_ERRO"), TFieldType::ftString, 1024);
    CdsRptErrorAux.SetName(QStringLiteral("CdsRptErrorAux"));
    CdsRptErrorAux.FieldDefs().Add(QStringLiteral("TEX_EROR"), TFieldType::ftMemo);
    // The default driver, which stands when there is no settings file to load.
    DBGnLibre.DriverName = QStringLiteral("MSSQL");
    if (FileExists(PlatformSettingsFile()))
        DBGnLibre.LoadSettings(PlatformSettingsFile());
    // The handler captures this module, which is sound because the connection is a member and does
    // not outlive it.
    DBGnLibre.AfterConnect = [this](SDatabase& sender) { DBGnLibreAfterConnect(sender); };

    QryGnProgr.SetSQL({QStringLiteral("SELECT COD_PROG"), QStringLiteral("FROM GN_PROGR"),
                       QStringLiteral("WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)")});
    QryGnProgr.ParamByName(QStringLiteral("PSTCODPROG")).SetDataType(TFieldType::ftString);
    QryGnDlogeCount.SetSQL({QStringLiteral("SELECT COUNT(COD_EMPR) AS CONTEO"), QStringLiteral("FROM GN_DLOGE"),
                            QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR"),
                            QStringLiteral("  AND RMT_LOGP = :PIN_RMT_LOGP"),
                            QStringLiteral("  AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)"),
                            QStringLiteral("  AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)"),
                            QStringLiteral("  AND RMT_THRD = :PIN_RMT_THRD")});
    // Types are given by position, in the order in which the parameters appear in the SQL above:
    // company, session, user, program, thread. Adding or moving a condition there means changing
    // this list and the count in the loop.
    const TFieldType tiposConteo[] = {TFieldType::ftSmallint, TFieldType::ftInteger, TFieldType::ftString,
                                      TFieldType::ftString, TFieldType::ftInteger};
    for (int i = 0; i < 5; ++i)
        QryGnDlogeCount.Params()[i].SetDataType(tiposConteo[i]);
    QryInsGnDloge.SetSQL({QStringLiteral("SELECT * FROM GN_DLOGE"), QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR"),
                          QStringLiteral("  AND RMT_LOGP = :PIN_RMT_LOGP")});
    // The condition 1 = 0 returns the columns without any row: the query serves only to collect
    // new rows and send them in groups.
    QryInsGnDlogeCache.SetSQL({QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA,"),
                               QStringLiteral("COD_EMPR, RMT_LOGP, COD_USUA,"),
                               QStringLiteral("COD_PROG, FEC_PROC, RMT_ERRO,"), QStringLiteral("RMT_THRD, TXT_ERRO"),
                               QStringLiteral("FROM GN_DLOGE"), QStringLiteral("WHERE 1 = 0")});
    QryInsGnDlogeCache.SetCachedUpdates(true);
    // A starting value; InicLogCache sets it again once the driver of the bound database is known.
    QryInsGnDlogeCache.SetAutoIncField(QStringLiteral("RMT_ERRO"), true);
    // The provider receives the session's company and number; the rows of every program of
    // the session are listed.
    QryGnDloge.SetProviderName(QStringLiteral("DtsPGnDloge"));
    QryGnDloge.SetCommandText(QStringLiteral("SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_ERRO, TXT_ERRO\r\n"
                                             "FROM GN_DLOGE\r\n"
                                             "WHERE COD_EMPR = :PSM_COD_EMPR\r\n"
                                             "  AND RMT_LOGP = :PIN_RMT_LOGP\r\n"
                                             "ORDER BY RMT_ERRO"));
    QryGnDloge.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetDataType(TFieldType::ftSmallint);
    QryGnDloge.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetDataType(TFieldType::ftInteger);
    for (TDataSet* ds : std::initializer_list<TDataSet*>{&QryPais, &QryDpto, &QryMpio, &QryLoca, &CdsRptErrores,
                                                         &CdsRptErrorAux, &QryGnDloge, &QryGnProgr, &QryGnDlogeCount,
                                                         &QryInsGnDloge, &QryUpdGnDloge, &QryGnDlogeIns,
                                                         &QryInsGnDlogeCache, &QryTemporal})
        ds->SetOwner(this);
}

TDtmGnLibre::~TDtmGnLibre()
{
    // Another instance may be the current one, so the pointer is cleared only if it refers to this
    // object.
    if (DtmGnLibre == this)
        DtmGnLibre = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Re-query

namespace {

// The values match the parameters only when at least one is given and each, up to the
// last, is assigned and equal to the parameter at its position.
bool ParametrosIguales(const TClientDataSet& pDataSet, const QList<Variant>& pValores)
{
    // With no values there is nothing to compare, so a call with an empty list reopens the dataset
    // each time.
    if (pValores.isEmpty())
        return false;
    for (int i = 0; i < pValores.size(); ++i) {
        const Variant& valor = pValores.at(i);
        // A null value counts as a difference as well, although ReConsultarDataSet then leaves
        // that parameter as it was.
        if (valor.IsEmptyOrNull())
            return false;
        if (valor != pDataSet.Params()[i].Value())
            return false;
    }
    return true;
}

// Used when the parameter's declared type has no case in AsignarParametro: the type of the value
// then decides how it is stored.
void AsignarPorTipoVariant(TParam& pParam, const Variant& pValor)
{
    switch (pValor.BaseType()) {
    case varSmallint:
        pParam.SetAsSmallInt(static_cast<int16_t>(pValor.toInt()));
        break;
    case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varUInt64:
        pParam.SetAsInteger(pValor.toInt());
        break;
    case varSingle: case varDouble: case varCurrency:
        pParam.SetAsFloat(pValor.toDouble());
        break;
    case varDate:
        pParam.SetAsDateTime(pValor.toDateTime());
        break;
    case varOleStr: case varString: case varUString:
        pParam.SetAsString(pValor.toString());
        break;
    default:
        pParam.SetValue(pValor);
        break;
    }
}

void AsignarParametro(TParam& pParam, const Variant& pValor)
{
    // Arrays are passed on whole, before the parameter's type is looked at, because the
    // conversions below expect single values.
    if (pValor.IsArray()) {
        pParam.SetValue(pValor);
        return;
    }
    // The declared type of the parameter wins over that of the value: the text "15" given to an
    // ftInteger parameter is stored as the number 15.
    switch (pParam.DataType()) {
    case TFieldType::ftString:
        pParam.SetAsString(pValor.toString());
        break;
    case TFieldType::ftSmallint:
        pParam.SetAsSmallInt(static_cast<int16_t>(pValor.toInt64()));
        break;
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
        pParam.SetAsInteger(pValor.toInt());
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        pParam.SetAsFloat(pValor.toDouble());
        break;
    case TFieldType::ftDate:
        pParam.SetAsDate(pValor.toDateTime());
        break;
    case TFieldType::ftDateTime:
        pParam.SetAsDateTime(pValor.toDateTime());
        break;
    default:
        AsignarPorTipoVariant(pParam, pValor);
        break;
    }
}

}  // namespace

// Brings a dataset up to date for the given values. They are matched to parameters by position,
// and an open dataset with equal values is not read again unless pBoForzar is set. In every case
// the cursor ends on the first row, if there is one.
void TDtmGnLibre::ReConsultarDataSet(TClientDataSet& pDataSet, const QList<Variant>& pValores, bool pBoForzar)
{
    const bool reabrir = pBoForzar || !pDataSet.Active() || !ParametrosIguales(pDataSet, pValores);
    if (reabrir) {
        pDataSet.Close();
        for (int i = 0; i < pValores.size(); ++i) {
            const Variant& valor = pValores.at(i);
            // A null value skips its position, so the parameter keeps what it held before. To
            // change only the second parameter, pass null for the first.
            if (valor.IsEmptyOrNull())
                continue;
            AsignarParametro(pDataSet.Params()[i], valor);
        }
        for (int i = 0; i < pDataSet.Params().Count(); ++i) {
            const TParam& param = pDataSet.Params()[i];
            // Only parameters marked as input are checked, after the new values are in, so one
            // left from an earlier call counts as assigned. The message numbers them from 1. The
            // dataset is already closed when this throws.
            if (param.ParamType() == TParamType::ptInput && param.IsNull())
                throw EDatabaseError(QStringLiteral("No se ha asignado el parámetro %1 de la consulta %2")
                                         .arg(i + 1)
                                         .arg(pDataSet.Name()));
        }
        pDataSet.Open();
    }
    if (pDataSet.Active() && !pDataSet.IsEmpty())
        pDataSet.First();
}

void TDtmGnLibre::ReConsultar(SClientDataSet& pDataSet, const QList<Variant>& pValores)
{
    ReConsultarDataSet(pDataSet, pValores, false);
}

void TDtmGnLibre::ReConsultar(SQuery& pQuery, const QList<Variant>& pValores)
{
    ReConsultarDataSet(pQuery, pValores, false);
}

void TDtmGnLibre::ReConsultar(SClientDataSet& pDataSet, const QList<Variant>& pValores, bool pBoForzar)
{
    ReConsultarDataSet(pDataSet, pValores, pBoForzar);
}

void TDtmGnLibre::ReConsultar(SQuery& pQuery, const QList<Variant>& pValores, bool pBoForzar)
{
    ReConsultarDataSet(pQuery, pValores, pBoForzar);
}

// ---------------------------------------------------------------------------------------------
// Rounding

long double TDtmGnLibre::RedondearFloat(long double pExNumero, int16_t pSmPotenciaDiez)
{
    // The divisor is held in single precision.
    const float divisor = static_cast<float>(std::pow(10.0L, static_cast<long double>(pSmPotenciaDiez)));
    // The exponent names the unit to round to: with 1250 and 2 the divisor is 100, the quotient
    // 12.5, its whole part 12, and the fraction of 0.5 lifts it to 13, giving 1300.
    const long double p = static_cast<long double>(divisor);
    const long double q = pExNumero / p;
    const long double entero = std::truncl(q);
    const long double redondeado = (q - entero >= 0.5L) ? entero + 1.0L : entero;
    return p * redondeado;
}

long double TDtmGnLibre::RedondearValor(long double pNumeroARedondear, int32_t pNumeroDeRedondeo,
                                        TTipoRedondeo pTipoRedondeo)
{
    // Stops a division by zero before it happens.
    if (pNumeroDeRedondeo == 0)
        throw EConvertError(QStringLiteral("El número de redondeo no puede ser cero"));
    const double q = static_cast<double>(pNumeroARedondear / static_cast<long double>(pNumeroDeRedondeo));
    const double entero = std::trunc(q);
    const double fraccion = q - entero;
    // Exact multiples leave here, so trPorArriba keeps 1200 at 1200 for a step of 100 and does not
    // push it to 1300.
    if (fraccion <= 0)
        return static_cast<long double>(pNumeroDeRedondeo) * q;
    double cociente = entero;
    // For 1230 and a step of 100 the quotient is 12.3: trNormal and trPorAbajo give 1200,
    // trPorArriba gives 1300. At 1250 trNormal goes up to 1300.
    switch (pTipoRedondeo) {
    case trNormal:
        cociente = fraccion >= 0.5 ? entero + 1 : entero;
        break;
    case trPorArriba:
        cociente = entero + 1;
        break;
    case trPorAbajo:
        cociente = entero;
        break;
    }
    return static_cast<long double>(pNumeroDeRedondeo) * cociente;
}

// ---------------------------------------------------------------------------------------------
// Dates

bool TDtmGnLibre::EsBisiesto(uint16_t Year)
{
    // Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
    return (Year % 4 == 0) && ((Year % 100 != 0) || (Year % 400 == 0));
}

TDateTime TDtmGnLibre::EncodeDateC(int16_t pSmAno, int16_t pSmMes, int16_t pSmDia)
{
    int ano = pSmAno;
    int mes = pSmMes;
    int dia = pSmDia;
    // Months outside 1 to 12 are carried into the year. Month 14 of 2023 becomes February 2024;
    // month 0 of 2024 becomes December 2023, so zero has to step downwards like the negative
    // months.
    const int paso = mes == 0 ? -1 : (mes > 0 ? 1 : -1);
    while (mes < 1 || mes > 12) {
        mes -= 12 * paso;
        ano += paso;
    }
    // This must follow the carry above, since the length of February depends on the final year.
    // Day 31 becomes 29 in February 2024 and 28 in February 2023; days above 31 are not shortened
    // and end in the error below.
    if (mes == 2) {
        if (dia >= 29 && dia <= 31)
            dia = (ano >= 0 && EsBisiesto(uint16_t(ano))) ? 29 : 28;
    } else if (mes == 4 || mes == 6 || mes == 9 || mes == 11) {
        if (dia == 31)
            dia = 30;
    }
    if (ano < 1 || ano > 9999 || dia < 1 || dia > 31)
        return EncodeDate(0, 0, 0);  // raises the platform's invalid-date error
    return EncodeDate(uint16_t(ano), uint16_t(mes), uint16_t(dia));
}

// Adds an amount of years (A or Y), months (M), days (D) or weeks (S), in either case; a negative
// amount goes back. Years and months pass through EncodeDateC, so 31 January 2023 plus one month
// is 28 February 2023.
TDateTime TDtmGnLibre::SumaAFecha(int16_t pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia)
{
    TDateTime fecha = pTDFecha;
    // The extra day is added before the unit is applied, so it can move the date into the next
    // month first: 31 January 2023 becomes 1 February, and one month more gives 1 March.
    if (pBoAjusteUnDia)
        fecha = fecha + 1;
    QChar unidad = pChUnidad;
    if (unidad >= u'a' && unidad <= u'z')
        unidad = QChar(unidad.unicode() - (u'a' - u'A'));
    uint16_t ano, mes, dia;
    switch (unidad.unicode()) {
    case u'A':
    case u'Y':
        DecodeDate(fecha, ano, mes, dia);
        return EncodeDateC(int16_t(ano + pSmCantidad), int16_t(mes), int16_t(dia));
    case u'M':
        DecodeDate(fecha, ano, mes, dia);
        return EncodeDateC(int16_t(ano), int16_t(mes + pSmCantidad), int16_t(dia));
    case u'D':
        return fecha + pSmCantidad;
    case u'S':
        return fecha + 7 * pSmCantidad;
    default:
        throw Exception(QStringLiteral("Unidad de Tiempo inválida para la función SumaAFecha"));
    }
}

TDateTime TDtmGnLibre::PrimerDiaDelMes(TDateTime pDTFecha)
{
    uint16_t ano, mes, dia;
    DecodeDate(pDTFecha, ano, mes, dia);
    return EncodeDate(ano, mes, 1);
}

TDateTime TDtmGnLibre::UltimoDiaDelMes(TDateTime pDTFecha)
{
    // Goes to the next month, takes its first day and steps back one. For 31 January 2023 that is
    // 28 February, 1 February, then 31 January, so month lengths and leap years need no table
    // here.
    return PrimerDiaDelMes(SumaAFecha(1, u'm', pDTFecha, false)) - 1;
}

TDateTime TDtmGnLibre::EneroPrimero(TDateTime pDTFecha)
{
    // The result is a whole date: any time of day in the argument is dropped.
    return EncodeDate(::YearOf(pDTFecha), 1, 1);
}

TDateTime TDtmGnLibre::DiciembreUltimo(TDateTime pDTFecha)
{
    // Also without a time of day, so moments later on 31 December compare as greater than this
    // value.
    return EncodeDate(::YearOf(pDTFecha), 12, 31);
}

// Remote clean-up, political-division names and values through the application server.

#include "shared/UGnLibre.h"

#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"

namespace {

// Runs a statement through "EjecutarSQL"; an answer of 1 raises the prefix and the message.
void EjecutarRemoto(TDCOMConnection& pConexion, const QList<Variant>& pEntrada, const QString& pStPrefijo)
{
    // The call takes three arguments: the statement followed by its values, an empty array, and a
    // text that the server fills with its error message. The message is therefore read from args
    // after the call, not from the return value.
    QList<Variant> args{VarArrayOf(pEntrada), Variant::createArray(0, -1), Variant(QString())};
    const Variant respuesta = pConexion.AppServerCall(QStringLiteral("EjecutarSQL"), args);
    if (respuesta.toInt() == 1)
        throw EServerError(pStPrefijo + args.value(2).toString());
}

// Opens a catalogue dataset on the server once; it stays open for later calls.
void AbrirCatalogo(SClientDataSet& pDataSet, TDCOMConnection& pConexion, const QString& pStSql,
                   const QString& pStFiltro)
{
    // Once open, the dataset ignores the connection and the SQL passed in, so changes made to the
    // catalogue on the server stay unseen until the dataset is closed.
    if (pDataSet.Active())
        return;
    pDataSet.SetRemoteConnection(&pConexion);
    pDataSet.SetProviderName(QStringLiteral("DtsPTemporal"));
    pDataSet.SetCommandText(pStSql);
    // The filter is set before Open, so lookups meet filtered rows from the start.
    pDataSet.SetFilter(pStFiltro);
    pDataSet.SetFiltered(true);
    pDataSet.Open();
}

// The name is read from nom_mpio at each level, since departments, municipalities and localities
// share the table gn_divip. The flag tells a missing row from a row whose name is blank.
QString Buscar(SClientDataSet& pDataSet, const QString& pStCampos, const Variant& pValores, bool& pBoHallado)
{
    pBoHallado = pDataSet.Locate(pStCampos, pValores, {});
    return pBoHallado ? pDataSet.FieldByName(QStringLiteral("nom_mpio")).AsString() : QString();
}

}  // namespace

void TDtmGnLibre::LimpiarLogErrores(TDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                                    const QString& pStCodUsua, const QString& pStCodProg)
{
    // The order must follow the parameters in both statements below: company, session, user,
    // program. User and program are compared without regard to case or outer blanks.
    const QList<Variant> valores{Variant::fromSmallint(pSmCodEmpr), Variant(pInSessionID),
                                 Variant(pStCodUsua.trimmed().toUpper()), Variant(pStCodProg.trimmed().toUpper())};
    // The detail rows go before the GN_LOGPR row. If this call reports an error it throws, and the
    // second delete is not sent.
    EjecutarRemoto(pDcomCnction,
                   QList<Variant>{Variant(QStringLiteral(
                       " DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
                       "AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    "
                       "AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) "))}
                       + valores,
                   QStringLiteral("Error al Borrar el Detalle del Log de Errores: "));
    EjecutarRemoto(pDcomCnction,
                   QList<Variant>{Variant(QStringLiteral(
                       " DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    "
                       "AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    "
                       "AND (UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) "))}
                       + valores,
                   QStringLiteral("Error al Borrar el Log de Errores: "));
}

void TDtmGnLibre::LimpiarRegistroProc(TDCOMConnection& pDcomCnction, int16_t pSmCodEmpr, int32_t pInSessionID,
                                      const QString& pStCodUsua, const QString& pStCodProg)
{
    // The session number is matched against RMT_IPRO here. User and program are sent as received,
    // without the trimming done in LimpiarLogErrores; only the difference in case is evened out.
    EjecutarRemoto(pDcomCnction,
                   {Variant(QStringLiteral(" DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        "
                                           "(RMT_IPRO = :PIN_RMT_IPRO) AND        "
                                           "(UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        "
                                           "(UPPER (COD_PROG) = UPPER (:PST_COD_PROG)) ")),
                    Variant::fromSmallint(pSmCodEmpr), Variant(pInSessionID), Variant(pStCodUsua), Variant(pStCodProg)},
                   QStringLiteral("Error al Borrar el Registro del Proceso: "));
}

void TDtmGnLibre::LocalQuerys(TDCOMConnection& DComConnection, const Variant& Pais, const Variant& Dpto,
                              const Variant& Mpio, const Variant& Loca, QString& NomPais, QString& NomDpto,
                              QString& NomMpio, QString& NomLoca)
{
    // The first call opens four catalogues on the server; later calls search the copies in memory.
    // In gn_divip the zero codes mark the level: cod_mpio = 0 is a department, cod_loca = 0 with a
    // municipality code is a municipality, and the rest are localities.
    AbrirCatalogo(QryPais, DComConnection, QStringLiteral("select * from gn_paise"), QStringLiteral("cod_pais > 0"));
    AbrirCatalogo(QryDpto, DComConnection,
                  QStringLiteral("select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0"),
                  QStringLiteral("cod_dpto > 0"));
    AbrirCatalogo(QryMpio, DComConnection,
                  QStringLiteral("select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 "
                                 "and cod_loca = 0"),
                  QStringLiteral("cod_mpio > 0"));
    AbrirCatalogo(QryLoca, DComConnection,
                  QStringLiteral("select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0"),
                  QStringLiteral("cod_loca > 0"));

    const QString noExiste = QStringLiteral("NO EXISTE");
    bool hallado = QryPais.Locate(QStringLiteral("cod_pais"), Pais, {});
    NomPais = hallado ? QryPais.FieldByName(QStringLiteral("nom_pais")).AsString() : noExiste;
    // Codes are unique only within their parent, so each search carries the codes of all the
    // levels above it.
    NomDpto = Buscar(QryDpto, QStringLiteral("cod_pais;cod_dpto"), VarArrayOf({Pais, Dpto}), hallado);
    if (!hallado)
        NomDpto = noExiste;
    NomMpio = Buscar(QryMpio, QStringLiteral("cod_pais;cod_dpto;cod_mpio"), VarArrayOf({Pais, Dpto, Mpio}), hallado);
    if (!hallado)
        NomMpio = noExiste;
    // The locality is optional. A null code gives an empty name, and so does 0, which the filter
    // cod_loca > 0 keeps from being found; any other code without a row gives "NO EXISTE".
    NomLoca.clear();
    if (!Loca.IsEmptyOrNull()) {
        NomLoca = Buscar(QryLoca, QStringLiteral("cod_pais;cod_dpto;cod_mpio;cod_loca"),
                         VarArrayOf({Pais, Dpto, Mpio, Loca}), hallado);
        if (!hallado && Loca != Variant(0))
            NomLoca = noExiste;
    }
}

void TDtmGnLibre::DiviPol(TDCOMConnection& pConexion, TDataSet& pDataSet, const QList<Variant>& pCodigos,
                          const QStringList& pCampos)
{
    QList<Variant> codigos;
    // Null codes are sent as 0, the value the catalogue uses for a level that is not given.
    for (const Variant& c : pCodigos)
        codigos.append(c.IsNull() ? Variant(0) : c);
    QList<Variant> args{VarArrayOf(codigos), Variant::createArray(0, -1), Variant(QString())};
    const Variant respuesta = pConexion.AppServerCall(QStringLiteral("DiviPol"), args);
    // Any answer other than 0 is an error here, unlike EjecutarSQL, where only 1 is.
    if (respuesta.toInt() != 0)
        throw EServerError(args.value(2).toString());
    const Variant& resultados = args[1];
    for (int i = 0; i < pCampos.size(); ++i) {
        TField& campo = pDataSet.FieldByName(pCampos[i]);
        // Names are paired with pCampos by position, shifted by the array's lower bound. With
        // bounds 0 to 1 and three fields, the third gets an empty text, so no name from an earlier
        // code remains. Edit and Post are left to the caller.
        const int k = resultados.IsArray() ? resultados.LowBound() + i : -1;
        campo.SetAsString(resultados.IsArray() && k <= resultados.HighBound() ? resultados.at(k).toString() : QString());
    }
}

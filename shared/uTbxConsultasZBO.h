/*
 * Offers payroll, catalogue and free SQL queries that share one parameter context, one set of
 * clause fragments and one result dataset. A caller picks a connection or a local provider, resets
 * with Init, sets company and fragments, runs a query and then reads the result. Behind the named
 * queries, EmpresaDelContexto and Argumento resolve values, the ZboSentencias builders produce
 * text with its bindings, and Ejecutar binds and opens it. Since a new query replaces the shared
 * result, rows needed for longer must be copied out with Existe(TClientDataSet*) or
 * AssignToDataSet.
 */
#pragma once

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSet.h"
#include "platform/data/Params.h"
#include "platform/values/DateTime.h"
#include "platform/values/Variant.h"
#include "shared/uTbxConsultasZBO.Sentencias.h"

#include <QChar>
#include <QObject>
#include <QString>

#include <memory>

class TDCOMConnection;
class IAppServer;

// The remote query object: a parameter context that always holds COD_EMPR, optional clause
// fragments, and one client dataset with the last result, served by the application
// server's generic provider "DtsPTemporal". Setters and queries answer the object itself
// so calls chain: q.Init().SetSelect("...").ConsultarAcumulados(...).Existe().
class TbxConsultasZBO : public QObject
{
public:
    // AOwner is the Qt parent and deletes this object when it is destroyed itself; with none, the
    // creator has to delete it.
    explicit TbxConsultasZBO(QObject* AOwner = nullptr);
    // The connection is borrowed and can be replaced later with SetDCOM. Null is accepted and
    // leaves the object without a remote server.
    TbxConsultasZBO(QObject* AOwner, TDCOMConnection* pDCOM);
    // Local mode: the result is served in process by the given provider (not owned).
    TbxConsultasZBO(QObject* AOwner, IAppServer* pDataSetProvider);
    ~TbxConsultasZBO() override;

    // Properties.
    int CodEmpr() const { return FCodEmpr; }
    const QString& Driver() const { return FDriver; }
    const QString& UserName() const { return FUserName; }
    QString Select() const;                          // "*" while no select fragment is set
    const QString& GroupBy() const { return FGroupBy; }
    const QString& OrderBy() const { return FOrderBy; }
    const QString& Condicion() const { return FCondicion; }
    QString XMLData() const;                         // empty while the result is closed
    // Parameters of the current command text, not of the context. Consultar copies the context
    // over them, so a value for it belongs in AddParam.
    TParams& CDSParams() { return FCDS->Params(); }
    TField* Campo(const QString& pFieldName) const { return GetCampo(pFieldName); }

    // Context, clause fragments and command text.
    TbxConsultasZBO& ClearParams();
    // The value serves later queries too, until it is overwritten or ClearParams, Init or Close
    // rebuilds the context.
    TbxConsultasZBO& AddParam(const QString& pNombre, const Variant& pValor);
    TbxConsultasZBO& SetCodEmpr(int Value);
    TbxConsultasZBO& SetDriver(const QString& Value);
    TbxConsultasZBO& SetUserName(const QString& Value);
    // The four fragments, set here and in the next three setters, hold until they are set again or
    // Init clears them; Close keeps them.
    TbxConsultasZBO& SetSelect(const QString& Value);
    TbxConsultasZBO& SetCondicion(const QString& Value);
    TbxConsultasZBO& SetGroupBy(const QString& Value);
    TbxConsultasZBO& SetOrderBy(const QString& Value);
    TbxConsultasZBO& Init();
    TbxConsultasZBO& Close();
    // Gathers text line by line for a later Consultar with empty text or for EjecutarSQL() without
    // arguments. Call sqlClear or Init first, or the lines are added to the text of the previous
    // statement.
    TbxConsultasZBO& sqlAdd(const QString& Value);
    TbxConsultasZBO& sqlClear();
    QString getSQL() const;
    const TParams& Contexto() const { return FParams; }

    // Connection.
    TbxConsultasZBO& SetDCOM(TDCOMConnection* Value);
    // Speaks of the connection alone: an object that was given only a local provider answers
    // false.
    bool EstaDComAsignado() const { return FDCOM != nullptr; }
    TbxConsultasZBO& setDtsProvider(IAppServer* pDataSetProvider);
    TbxConsultasZBO& setDtsProvider(const QString& pDataSetProvider);

    // Execution and reads.
    TbxConsultasZBO& Consultar(const QString& pSQL);
    TbxConsultasZBO& Consultar(TClientDataSet& pDataSet, const QString& pSQL);
    bool Existe() const;
    bool Existe(TClientDataSet* pCDS);
    // Null when the result is closed or has no such field. The field belongs to the result
    // dataset, so it must not be deleted. Unlike getValorCampo, this works on an open result with
    // no rows.
    TField* GetCampo(const QString& pFieldName) const;
    Variant getValorCampo(const QString& pFieldName) const;
    Variant getValorCampo(const QString& pFieldName, const Variant& pDefault) const;
    QString getValoresColumna(const QString& pFieldName, QChar pSeparador, bool pBoFactorizado);
    bool Locate(const QString& pKeyFields, const Variant& pKeyValues, TLocateOptions pOptions = {});
    // The cursor is shared with the value reads, so a loop goes First, then Eof, getValorCampo and
    // Next in turn. getValoresColumna must not be called inside such a loop, as it moves the
    // cursor to the end.
    TbxConsultasZBO& First();
    TbxConsultasZBO& Last();
    TbxConsultasZBO& Next();
    TbxConsultasZBO& Prior();
    bool Eof() const;
    void AssignToDataSet(TDataSet& pDataSet);
    TbxConsultasZBO& SetFilter(const QString& Value);
    // The live dataset, not a copy: closing, moving or filtering it changes what Existe and
    // getValorCampo answer here.
    TClientDataSet& Resultado() { return *FCDS; }

    // Remote calls.
    int ExecRemoteFunction(const QString& pFunctionName, const OleVariant& pDataIn,
                           OleVariant& pDataOUT, QString& pStError);
    void EjecutarSQL(const QString& sSql, const OleVariant& pParams);
    void EjecutarSQL(const QString& sSql);
    void EjecutarSQL(TClientDataSet& pQuery);
    void EjecutarSQL();
    TDateTime getFechaServidor();

    // Accumulated payroll and salary history.
    TbxConsultasZBO& ConsultarAcumulados(TDateTime pFechaIni, TDateTime pFechaFin,
                                         const QString& pListaValores,
                                         TenumOrigenConcpetos pOrigenConceptos,
                                         TsetTablasAcum pTablas, double pCod_empl,
                                         const QString& pNro_Cont);
    // Takes its clauses as arguments, whereas ConsultarAcumulados has none in its signature and
    // leaves them to the fragment setters. The same goes for the prototype form below.
    TbxConsultasZBO& ConsultarAcumuladosConceptos(double pCod_Empl, const QString& pNro_cont,
                                                  TDateTime pFechaIni, TDateTime pFechaFin,
                                                  const QString& pListaConceptos,
                                                  const QString& pSelect, const QString& pGroupBy,
                                                  const QString& pOrderBy, TsetTablasAcum pTablas,
                                                  const QString& pCondicion);
    TbxConsultasZBO& ConsultarAcumuladosPrototipos(double pCod_Empl, const QString& pNro_cont,
                                                   TDateTime pFechaIni, TDateTime pFechaFin,
                                                   const QString& pListaPrototipos,
                                                   const QString& pSelect, const QString& pGroupBy,
                                                   const QString& pOrderBy, TsetTablasAcum pTablas,
                                                   const QString& pCondicion);
    // pTablas can name several tables at once: {taACUMU, taHACUM} sets bits 0 and 2, which gives 1
    // + 4 = 5.
    TbxConsultasZBO& ConsultarFechasAcumu(TDateTime pFechaIni, TDateTime pFechaFin,
                                          TsetTablasAcum pTablas);
    // Answers the date itself instead of the object, so it ends a chain of calls.
    TDateTime ConsultarMaxFechaAcumu(TDateTime pFechaFin, TsetTablasAcum pTablas);
    TbxConsultasZBO& ConsultarSueldos(TDateTime pFechaFin, TenumTablasSueldo pTablaSueldo,
                                      double pCod_empl, const QString& pNro_Cont);

    // Catalogues. -1 (or empty text) takes the value from the context.
    TbxConsultasZBO& ConsultarConcepto(int pCodConc);
    TbxConsultasZBO& ConsultarContrato(double pCodEmpl, const QString& pNroCont);
    TbxConsultasZBO& ConsultarGrupoPrototipos(int pCodGprot);
    TbxConsultasZBO& ConsultarCtaContable(const QString& pCod_Cuen);
    TbxConsultasZBO& ConsultarLiquidacion(TDateTime pFechaIni, TDateTime pFechaFin, double pCod_empl,
                                          const QString& pNro_Cont);
    TbxConsultasZBO& ConsultarCuentaEntidad(double pCod_empl, const QString& pNro_Cont,
                                            const QString& pTipEnti);
    TbxConsultasZBO& ConsultarBrixFlag(const QString& pCodBrixFlag);
    TbxConsultasZBO& ConsultarDiviPol(int pCod_Pais, int pCod_Dpto, int pCod_Mpio, int pCod_Loca);
    TbxConsultasZBO& ConsultarEmpleado(double pCodEmpl);
    TbxConsultasZBO& ConsultarJuzgado(const QString& pCodJuzg);
    TbxConsultasZBO& ConsultarCalendario(const QString& pIniTipc, int pCodTipc);
    TbxConsultasZBO& ConsultarVariable(const QString& pCodVari);
    TbxConsultasZBO& ConsultarPrototipo(int pCodProt);
    TbxConsultasZBO& ConsultarSucursalEntidad(const QString& pTipEnti, int pCodEnti, int pCodSucu);
    TbxConsultasZBO& ConsultarEntidad(const QString& pTipEnti, int pCodEnti);
    TbxConsultasZBO& ListarConceptos(int pCodProt, const QString& pSelect, const QString& pOrderBy);
    TbxConsultasZBO& ConsultarTercero(double pCodTerc);
    TbxConsultasZBO& ConsultarEmpresa(int pCod_Empr);
    TbxConsultasZBO& ConsultarNmParco(int pCod_Empr);
    TbxConsultasZBO& ConsultarTipoDocumento(const QString& pStTipDocu, const QString& pStDriver);
    TbxConsultasZBO& ConcultarEstadoCivil(const QString& pCodEstado, const QString& pDefault);

private:
    void CrearComponentes();
    void CdsBeforeOpen();
    void LimpiarClausulas();
    // Takes the names to leave alone, not the names to fill; empty text fills every parameter.
    void CompletarParametros(const QString& list);
    IAppServer* Servidor() const;

    // Sets the statement, binds its values, completes it when asked and opens the result.
    void Ejecutar(const TbxSentencia& s);
    // The context's company, or the operation's "Código Empresa no definido".
    Variant EmpresaDelContexto(const QString& metodo) const;
    // Writes an argument into the context when given, else requires the context to hold it.
    Variant Argumento(const QString& metodo, const QString& nombre, bool dado, const Variant& valor,
                      const QString& texto);
    // Hands over FSelect as it is, not the "*" of Select(), because the builders read an empty
    // select as every column.
    ZboSentencias::TbxFragmentos Fragmentos() const;
    // Receives its arguments by value, so changes made to them inside do not reach the caller's
    // copy.
    TbxConsultasZBO& Acumulados(const QString& metodo, ZboSentencias::TbxArgsAcumulados a,
                                const QString& textoLista);

    // Created before anything else touches it and never replaced afterwards, so references from
    // Resultado stay valid for the life of this object.
    std::unique_ptr<TClientDataSet> FCDS;
    // Not owned. While it is set, it is put back as the dataset's server before each opening,
    // ahead of FDCOM.
    IAppServer* FProvider = nullptr;
    // The context: the source of values by name, kept apart from the parameters inside FCDS.
    TParams FParams;
    // Mirrors COD_EMPR so that the company survives a rebuild of the context; -1 until one is
    // given.
    int FCodEmpr = -1;
    QString FDriver;
    // Not owned; null makes EjecutarSQL raise and ExecRemoteFunction answer 1.
    TDCOMConnection* FDCOM = nullptr;
    QString FOrderBy, FCondicion, FGroupBy, FSelect;
    QString FUserName;
};

// Error log, flag log, counters and session settings of the general library data module.

#include "shared/UGnLibre.h"

#include "platform/system/WinPath.h"
#include "platform/values/CodePage.h"
#include "platform/values/Exception.h"
#include "platform/values/FormatSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// Texts that drivers put before their messages.
QString LimpiarMensaje(QString pStMensaje)
{
    // Every occurrence goes, wherever it stands in the text and in either case, so "[ODBC][SQL
    // Server]Invalid object dbo.GN_X" becomes "Invalid object GN_X". Blanks around a removed piece
    // stay, which is why the callers for the local list trim afterwards.
    static const char16_t* const prefijos[] = {
        u"[Phys]", u"[ODBC]", u"[Microsoft]", u"[SQL Server Native Client 10.0]",
        u"[SQL Server Native Client 11.0]", u"[SQL Server Native Client 12.0]", u"[SQL Server]", u"dbo.",
        u"[Firedac]"};
    for (const char16_t* p : prefijos)
        pStMensaje.remove(QString::fromUtf16(p), Qt::CaseInsensitive);
    return pStMensaje;
}

// The code as a whole number when it converts to one, else as its text.
QString TextoCodigo(const Variant& pVaCodigo)
{
    // Text that converts loses its leading zeros: "0042" becomes 42 and is logged as "42". A code
    // such as "E15" makes the conversion throw and is kept as it came.
    double numero = 0;
    try {
        numero = pVaCodigo.toDouble();
    } catch (const Exception&) {
        return pVaCodigo.toString();
    }
    return FormatFloat(QStringLiteral("0"), numero);
}

// Builds the HTML form of a log entry: code 15 with "Falta la cuenta" gives "<b>15</b>  Falta la
// cuenta". The GrabarLogQ2 variants skip this step and store the bare message.
QString Entrada(const Variant& pVaCodigo, const QString& pStMensaje)
{
    return QStringLiteral("<b>") + TextoCodigo(pVaCodigo) + QStringLiteral("</b>  ") + pStMensaje;
}

// The executable's file name with every ".exe" removed.
QString ProgramaEjecutable()
{
    QString nombre = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    nombre.remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
    return nombre;
}

// A query with no database yet gives an empty name, so comparisons with "ORA" or "MSSQL" simply
// fail. GrabarEntrada relies on this: its test of the driver name comes before it touches the
// Database() pointer.
QString DriverDe(const SQuery& pQuery)
{
    return pQuery.Database() ? pQuery.Database()->DriverName : QString();
}

// Declares the type of one parameter. Each call follows the SetSQL whose text names that
// parameter.
void ParamTipo(SQuery& q, const char16_t* nombre, TFieldType tipo)
{
    q.ParamByName(QString::fromUtf16(nombre)).SetDataType(tipo);
}

// GenerarRMT joins table and column names into its SQL text, because names cannot be bound as
// parameters, so they must pass this test first. The limit is 63 characters, starting with a
// letter or underscore: GN_DLOGF passes, while "dbo.GN_DLOGF" fails on the dot.
bool EsIdentificador(const QString& pStNombre)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return ident.match(pStNombre).hasMatch();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text files

void TTextFile::OpenMode(QIODevice::OpenMode mode)
{
    // QFile must not be given a new name while it is open, so an earlier file is closed first.
    // This also lets one TTextFile be opened again under another name.
    if (m_file.isOpen())
        m_file.close();
    if (m_fileName.isEmpty())
        throw EInOutError(QStringLiteral("No se ha asignado el archivo de texto"));
    // The error text below quotes the name as the caller gave it, not the converted local path.
    m_file.setFileName(LocalPath(m_fileName));
    if (!m_file.open(mode))
        throw EInOutError(QStringLiteral("No se pudo abrir el archivo %1: %2").arg(m_fileName, m_file.errorString()));
}

// Discards any earlier content of the file.
void TTextFile::Rewrite()
{
    OpenMode(QIODevice::WriteOnly | QIODevice::Truncate);
}

// Keeps earlier content and writes after it; QFile creates the file when it does not exist.
void TTextFile::Append()
{
    OpenMode(QIODevice::WriteOnly | QIODevice::Append);
}

void TTextFile::WriteLn(const QString& line)
{
    if (!m_file.isOpen())
        throw EInOutError(QStringLiteral("El archivo de texto no está abierto"));
    // The line end is written out because the file is opened without Qt's text mode. The size
    // check below compares bytes, since the converted text may differ in length from the QString.
    const QByteArray bytes = ToAnsi(line) + QByteArrayLiteral("\r\n");
    // A buffered write can report the full size while the disk write still fails, so flush() is
    // tested too. Flushing after each line also means that lines already written survive if the
    // program ends abruptly.
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        throw EInOutError(QStringLiteral("No se pudo escribir en el archivo %1: %2").arg(m_fileName, m_file.errorString()));
}

// Does nothing on a file that is not open, so it may be called twice.
void TTextFile::CloseFile()
{
    if (m_file.isOpen())
        m_file.close();
}

// ---------------------------------------------------------------------------------------------
// Error log

void TDtmGnLibre::PrepararListaLocal()
{
    // The structure is created once, from the field definitions set in the constructor; later
    // starts of the log only drop the rows left by the previous run.
    if (!CdsRptErrores.Active())
        CdsRptErrores.CreateDataSet();
    CdsRptErrores.EmptyDataSet();
}

// QryInsGnDlogeCache is not in this list: InicLog binds it separately, while InicBanderas leaves
// it on the database it had.
void TDtmGnLibre::BindQueries(SDatabase* pDataBase)
{
    for (SQuery* q : {&QryGnProgr, &QryGnDlogeCount, &QryInsGnDloge, &QryUpdGnDloge, &QryGnDlogeIns, &QryTemporal})
        q->SetDatabase(pDataBase);
}

// Starts a log for the in-memory list alone, as used by GrabarLogCli and GrabarLogQ2Cli. No
// database is bound and the session data keep their values, so GrabarLog still needs the long form
// of InicLog to have run before.
void TDtmGnLibre::InicLog()
{
    gBoCacheLogErrores = false;
    gBoIndErro = false;
    PrepararListaLocal();
}

// Sets the values that identify a log row (company, session, user, program, thread), binds the
// queries and builds the driver-specific SQL. The queries go on using pDataBase after this
// returns, so it must outlive the log. Buffering is switched off here; InicLogCache turns it on
// again afterwards.
void TDtmGnLibre::InicLog(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                          SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                          const QString& /*pStSqlQbe*/, int32_t pInThreadID)
{
    gBoCacheLogErrores = false;
    // A user that is already set wins over the argument, so a second start with another user keeps
    // the first one. The program code below, in contrast, is replaced on each start.
    if (gStCodUsua.trimmed().isEmpty())
        gStCodUsua = pStCodUsua;
    gStCodProg = pStNomProg;
    gSmCodigoEmpresa = pSmCodigoEmpresa;
    gBoIndErro = false;
    PrepararListaLocal();
    BindQueries(&pDataBase);
    QryInsGnDlogeCache.SetDatabase(&pDataBase);

    // A blank program name falls back to the executable's name, which then goes through the same
    // lookup in the master.
    if (gStCodProg.trimmed().isEmpty())
        gStCodProg = ProgramaEjecutable();
    if (gStCodProg.trimmed().isEmpty())
        throw Exception(QStringLiteral("Error al iniciar Log de Errores: El código de programa no ha sido "
                                       "encontrado en el maestro de programas."));
    {
        // The guard closes the query even when Open or the field access throws. The explicit Close
        // before it covers a query that was left open, so the new parameter value takes effect.
        const auto cerrar = qScopeGuard([this] { QryGnProgr.Close(); });
        QryGnProgr.Close();
        QryGnProgr.ParamByName(QStringLiteral("PSTCODPROG")).SetAsString(gStCodProg);
        QryGnProgr.Open();
        // A code missing from the master leaves the program code empty.
        gStCodProg = QryGnProgr.IsEmpty() ? QString() : QryGnProgr.FieldByName(QStringLiteral("COD_PROG")).AsString().trimmed();
    }
    // gInRmtLogP and gInRmtThrd are part of the key by which GrabarEntrada finds the row to
    // extend; gDtFecProc is stored with the row but takes no part in the search.
    gDtFecProc = pDtFecProc;
    gInRmtLogP = pInSessionID;
    gInRmtThrd = pInThreadID;

    // SQLite has no CHR(): its CHAR() gives the line break there.
    QString anexo;
    // Each driver joins strings its own way. On SQL Server the cast makes the whole sum
    // NVARCHAR(MAX), so a long log text is not cut at the limit of the shorter string types.
    if (pDataBase.DriverName == u"MSSQL")
        anexo = QStringLiteral(" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO ");
    else if (pDataBase.IsSQLite())
        anexo = QStringLiteral(" TXT_ERRO = TXT_ERRO || CHAR(13)||CHAR(10) || :PST_TXT_ERRO ");
    else
        anexo = QStringLiteral(" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO ");
    // These five conditions must stay the same as those of QryGnDlogeCount, set in the
    // constructor. GrabarEntrada picks this UPDATE when that count is above zero; if the two
    // differed, it could update no row and lose the message without an error.
    QryUpdGnDloge.SetSQL({QStringLiteral(" UPDATE GN_DLOGE SET "), anexo,
                          QStringLiteral(" WHERE COD_EMPR = :PSM_COD_EMPR "),
                          QStringLiteral("   AND RMT_LOGP = :PIN_RMT_LOGP "),
                          QStringLiteral("   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) "),
                          QStringLiteral("   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) "),
                          QStringLiteral("   AND RMT_THRD = :PIN_RMT_THRD ")});
    // The message is declared as a memo because the update path passes it at full length.
    ParamTipo(QryUpdGnDloge, u"PST_TXT_ERRO", TFieldType::ftMemo);
    ParamTipo(QryUpdGnDloge, u"PSM_COD_EMPR", TFieldType::ftSmallint);
    ParamTipo(QryUpdGnDloge, u"PIN_RMT_LOGP", TFieldType::ftInteger);
    ParamTipo(QryUpdGnDloge, u"PST_COD_USUA", TFieldType::ftString);
    ParamTipo(QryUpdGnDloge, u"PST_COD_PROG", TFieldType::ftString);
    ParamTipo(QryUpdGnDloge, u"PIN_RMT_THRD", TFieldType::ftInteger);

    // Only Oracle gets an explicit RMT_ERRO. The three tests of this flag belong together: the
    // column, its value and the parameter type must appear or be left out as one.
    const bool ora = DriverDe(QryGnDlogeIns) == u"ORA";
    QStringList ins = {QStringLiteral(" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, "),
                       QStringLiteral("                       COD_EMPR, RMT_LOGP, COD_USUA, "),
                       QStringLiteral("                       COD_PROG, FEC_PROC, "),
                       QStringLiteral("                       RMT_THRD, TXT_ERRO  ")};
    if (ora)
        ins << QStringLiteral(", RMT_ERRO ");
    ins << QStringLiteral(") ") << QStringLiteral(" VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, ")
        << QStringLiteral("         :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, ")
        << QStringLiteral("         :PST_COD_PROG, :PDT_FEC_PROC, ")
        << QStringLiteral("         :PIN_RMT_THRD, :PST_TXT_ERRO  ");
    if (ora)
        ins << QStringLiteral(", :PIN_RMT_ERRO ");
    ins << QStringLiteral(") ");
    QryGnDlogeIns.SetSQL(ins);
    ParamTipo(QryGnDlogeIns, u"PST_ACT_USUA", TFieldType::ftString);
    ParamTipo(QryGnDlogeIns, u"PDT_ACT_HORA", TFieldType::ftDateTime);
    ParamTipo(QryGnDlogeIns, u"PST_ACT_ESTA", TFieldType::ftString);
    ParamTipo(QryGnDlogeIns, u"PSM_COD_EMPR", TFieldType::ftSmallint);
    ParamTipo(QryGnDlogeIns, u"PIN_RMT_LOGP", TFieldType::ftInteger);
    ParamTipo(QryGnDlogeIns, u"PST_COD_USUA", TFieldType::ftString);
    ParamTipo(QryGnDlogeIns, u"PST_COD_PROG", TFieldType::ftString);
    ParamTipo(QryGnDlogeIns, u"PDT_FEC_PROC", TFieldType::ftDateTime);
    ParamTipo(QryGnDlogeIns, u"PIN_RMT_THRD", TFieldType::ftInteger);
    ParamTipo(QryGnDlogeIns, u"PST_TXT_ERRO", TFieldType::ftMemo);
    if (ora)
        ParamTipo(QryGnDlogeIns, u"PIN_RMT_ERRO", TFieldType::ftInteger);
}

// The buffered form of InicLog. The flag is raised last, so a start that throws leaves buffering
// off, and the driver can be read only once InicLog has bound the cache query.
void TDtmGnLibre::InicLogCache(const QString& pStNomProg, int16_t pSmCodigoEmpresa, int32_t pInSessionID,
                               SDatabase& pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                               const QString& pStSqlQbe, int32_t pInThreadID)
{
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe, pInThreadID);
    // Oracle has no automatic entry number: the log writes 0 itself.
    QryInsGnDlogeCache.SetAutoIncField(QStringLiteral("RMT_ERRO"), DriverDe(QryInsGnDlogeCache) != u"ORA");
    gBoCacheLogErrores = true;
}

// Logs a coded message. A new row takes at most 1024 characters of it, markup included. The error
// flag is raised before the write, so callers see that an error occurred even when the log itself
// cannot be written.
void TDtmGnLibre::GrabarLog(const Variant& pVaCodigo, const QString& pStMenErro)
{
    const QString mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    GrabarEntrada(Entrada(pVaCodigo, mensaje), true);
}

// Logs a message without a code and without the 1024 limit, so long texts such as a full statement
// fit whole.
void TDtmGnLibre::GrabarLogQ2(const QString& pStMenErro)
{
    const QString mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    GrabarEntrada(mensaje, false);
}

// Both kinds of entry end here. With buffering on, each entry becomes its own pending row. Without
// it, one row per company, session, user, program and thread collects the messages: the first,
// "A", is inserted and the second, "B", makes the text "A", a line break and "B".
void TDtmGnLibre::GrabarEntrada(const QString& pStEntrada, bool pBoCortar)
{
    // The cut applies where a row is created. When a row already exists the whole entry is
    // appended, so a coded entry of 1500 characters is stored as 1024 in a new row but in full as
    // a second message.
    const QString inicial = pBoCortar ? pStEntrada.left(1024) : pStEntrada;
    // Runs on each way out, including the early return of the buffered branch and an exception. It
    // turns row counts off again after the direct branch has turned them on.
    const auto nocount = qScopeGuard([this] {
        if (DriverDe(QryInsGnDloge).toUpper() == u"MSSQL" && QryInsGnDloge.Database()->Connected()) {
            // The error must be swallowed here: an exception that leaves a scope guard's
            // destructor ends the program.
            try {
                QryInsGnDloge.Database()->ExecSQL(QStringLiteral("SET NOCOUNT ON"));
            } catch (const Exception&) {
                // the error being reported, if any, matters more
            }
        }
    });

    if (gBoCacheLogErrores) {
        SQuery& q = QryInsGnDlogeCache;
        // Posted rows stay in memory as pending inserts until AplicarLogCache sends them. The
        // query's own WHERE 1 = 0 keeps it from loading existing rows.
        q.SetCachedUpdates(true);
        if (!q.Active())
            q.Open();
        q.Append();
        q.FieldByName(QStringLiteral("ACT_USUA")).SetAsString(gStCodUsua);
        q.FieldByName(QStringLiteral("ACT_HORA")).SetAsDateTime(Now());
        q.FieldByName(QStringLiteral("ACT_ESTA")).SetAsString(QStringLiteral("A"));
        q.FieldByName(QStringLiteral("COD_EMPR")).SetAsInteger(gSmCodigoEmpresa);
        q.FieldByName(QStringLiteral("RMT_LOGP")).SetAsInteger(gInRmtLogP);
        q.FieldByName(QStringLiteral("COD_USUA")).SetAsString(gStCodUsua);
        q.FieldByName(QStringLiteral("COD_PROG")).SetAsString(gStCodProg);
        q.FieldByName(QStringLiteral("FEC_PROC")).SetAsDateTime(gDtFecProc);
        // Matches the setting made in InicLogCache: on Oracle the field is not automatic and needs
        // a value, elsewhere it is left for the database to fill.
        if (DriverDe(q) == u"ORA")
            q.FieldByName(QStringLiteral("RMT_ERRO")).SetAsInteger(0);
        q.FieldByName(QStringLiteral("RMT_THRD")).SetAsInteger(gInRmtThrd);
        q.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(inicial);
        q.Post();
        // Pending rows are sent in groups of 50. After 120 entries two groups have gone out and 20
        // rows still wait, so the caller has to finish with AplicarLogCache; CerrarLog does not do
        // it. If a group fails, its rows stay pending and the next entry tries again.
        if (q.ChangeCount() >= 50)
            AplicarLogCache();
        return;
    }

    try {
        SDatabase* db = QryGnDlogeCount.Database();
        // Happens when no start has bound the queries. The handler below catches it as well, so
        // the caller sees it with the "Error GrabarLog: " prefix.
        if (!db)
            throw EDatabaseError(QStringLiteral("El log de errores no ha sido iniciado"));
        // NOCOUNT holds for the whole connection; with it off, the server reports the number of
        // affected rows for the statements that follow.
        if (db->DriverName.toUpper() == u"MSSQL")
            db->ExecSQL(QStringLiteral("SET NOCOUNT OFF"));
        // The SQL trims only the column side, so blanks at the end of the parameter could keep it
        // from matching. The insert below stores the codes as they are held, not these upper-case
        // copies.
        const QString usuario = gStCodUsua.trimmed().toUpper();
        const QString programa = gStCodProg.trimmed().toUpper();
        int conteo = 0;
        {
            // The inner block closes the count's result set before the insert or update runs on
            // the same connection.
            const auto cerrar = qScopeGuard([this] { QryGnDlogeCount.Close(); });
            QryGnDlogeCount.Close();
            QryGnDlogeCount.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
            QryGnDlogeCount.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
            QryGnDlogeCount.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(usuario);
            QryGnDlogeCount.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(programa);
            QryGnDlogeCount.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
            QryGnDlogeCount.Open();
            conteo = QryGnDlogeCount.FieldByName(QStringLiteral("CONTEO")).AsInteger();
        }
        if (conteo <= 0) {
            SQuery& q = QryGnDlogeIns;
            q.ParamByName(QStringLiteral("PST_ACT_USUA")).SetAsString(gStCodUsua);
            q.ParamByName(QStringLiteral("PDT_ACT_HORA")).SetAsDateTime(Now());
            q.ParamByName(QStringLiteral("PST_ACT_ESTA")).SetAsString(QStringLiteral("A"));
            q.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
            q.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
            q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(gStCodUsua);
            q.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(gStCodProg);
            q.ParamByName(QStringLiteral("PDT_FEC_PROC")).SetAsDateTime(gDtFecProc);
            // The parameter is in the statement only when InicLog built it for Oracle, hence
            // FindParam and a test instead of ParamByName.
            if (TParam* p = q.FindParam(QStringLiteral("PIN_RMT_ERRO")))
                p->SetAsInteger(0);
            q.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
            q.ParamByName(QStringLiteral("PST_TXT_ERRO")).SetAsString(inicial);
            q.ExecSQL();
        } else {
            SQuery& q = QryUpdGnDloge;
            // Takes the uncut entry; the line break before it comes from the SQL built in InicLog.
            q.ParamByName(QStringLiteral("PST_TXT_ERRO")).SetAsString(pStEntrada);
            q.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
            q.ParamByName(QStringLiteral("PIN_RMT_LOGP")).SetAsInteger(gInRmtLogP);
            q.ParamByName(QStringLiteral("PST_COD_USUA")).SetAsString(usuario);
            q.ParamByName(QStringLiteral("PST_COD_PROG")).SetAsString(programa);
            q.ParamByName(QStringLiteral("PIN_RMT_THRD")).SetAsInteger(gInRmtThrd);
            q.ExecSQL();
        }
    } catch (const Exception& e) {
        // Callers get an EDatabaseError whatever the first exception type was; only its message is
        // carried over.
        throw EDatabaseError(QStringLiteral("Error GrabarLog: ") + e.Message());
    }
}

// Works even without a start of the log, since it creates the dataset when needed. The cut at 1024
// equals the size given to TXT_ERRO in the constructor; change both together.
void TDtmGnLibre::AgregarListaLocal(const QString& pStTexto)
{
    if (!CdsRptErrores.Active())
        CdsRptErrores.CreateDataSet();
    CdsRptErrores.Append();
    CdsRptErrores.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(pStTexto.left(1024));
    CdsRptErrores.Post();
}

// Like GrabarLog, but for the in-memory list: no database is touched. The trim comes after the
// cleaning, because removing a driver prefix can leave a blank at the front.
void TDtmGnLibre::GrabarLogCli(const Variant& pVaCodigo, const QString& pStMenErro)
{
    const QString mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    AgregarListaLocal(Entrada(pVaCodigo, mensaje.trimmed()));
}

// The form without a code for the in-memory list; unlike GrabarLogQ2, its text is cut at 1024 by
// AgregarListaLocal.
void TDtmGnLibre::GrabarLogQ2Cli(const QString& pStMenErro)
{
    const QString mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    AgregarListaLocal(mensaje.trimmed());
}

void TDtmGnLibre::AplicarLogCache()
{
    SQuery& q = QryInsGnDlogeCache;
    // With nothing pending the call has no effect, so it may be made freely at the end of a
    // process.
    if (q.ChangeCount() <= 0)
        return;
    // All or nothing: failed inserts stay waiting for the next application, and those that
    // would have succeeded are not written twice.
    if (q.ApplyUpdates(-1) > 0)
        throw EDatabaseError(q.LastApplyError());
    // Reached only when no insert failed; this is what empties the pending list, so skipping it
    // would send the same rows again.
    q.CommitUpdates();
}

void TDtmGnLibre::GrabarTitulo(const QString& pStMenErro)
{
    // Writes to the text file, not to the log table. The caller must have opened gTxArcErro, or
    // WriteLn throws.
    gTxArcErro.WriteLn(pStMenErro + QStringLiteral(" "));
}

void TDtmGnLibre::CerrarLog(TDateTime /*pDtHorInic*/, TDateTime& pDtHorFina)
{
    // Only hands back the end time; the start time is ignored, and neither files nor pending rows
    // are dealt with here.
    pDtHorFina = Now();
}

// ---------------------------------------------------------------------------------------------
// Flag log

void TDtmGnLibre::InicBanderas(const QString& pStArchivoBanderas, SDatabase& pDataBase, const QString& pStCodUsua,
                               TDateTime pDtFecProc)
{
    // A bare file name has no folder part and needs none created. The file itself is not opened
    // here, yet GenerarBandera writes to gTxArcBand first and so needs it open.
    const QString carpeta = ExtractFilePath(pStArchivoBanderas);
    if (!carpeta.isEmpty())
        ForceDirectories(carpeta);
    BindQueries(&pDataBase);
    // m_qrTemporalB owns the query and gQrTemporalB is a plain pointer to it, null while the flag
    // log is not started. Flags are inserted through the module's own DBGnLibre, not through
    // pDataBase, which serves the error log queries.
    m_qrTemporalB = std::make_unique<SQuery>(QStringLiteral("gQrTemporalB"));
    m_qrTemporalB->SetDatabase(&DBGnLibre);
    gQrTemporalB = m_qrTemporalB.get();
    if (gStCodProg.trimmed().isEmpty())
        gStCodProg = ProgramaEjecutable();
    if (gStCodUsua.trimmed().isEmpty())
        gStCodUsua = pStCodUsua;
    gDtFecProc = pDtFecProc;
    // The argument for GenerarRMT: company, table and column. The company is taken at this moment,
    // so InicLog has to run first; a later change of gSmCodigoEmpresa does not reach this array.
    gDataIB = VarArrayOf({Variant::fromSmallint(gSmCodigoEmpresa), Variant(QStringLiteral("GN_DLOGF")),
                          Variant(QStringLiteral("RMT_FLAG"))});
}

void TDtmGnLibre::GenerarBandera(const QString& pStMenBand)
{
    // The text file comes first, so a flag stays on record there even when the database part below
    // fails.
    gTxArcBand.WriteLn(pStMenBand);
    if (!gQrTemporalB)
        throw EDatabaseError(QStringLiteral("El log de banderas no ha sido iniciado"));
    SQuery& q = *gQrTemporalB;
    q.SetSQL({QStringLiteral("INSERT INTO GN_DLOGF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA,"),
              QStringLiteral("                     COD_PROG, FEC_PROC, RMT_FLAG, TXT_FLAG)"),
              QStringLiteral("VALUES (:PSTACT_USUA, :PDTACT_HORA, :PSTACT_ESTA, :PSMCOD_EMPR, :PINRMT_LOGP, :PSTCOD_USUA,"),
              QStringLiteral("        :PSTCOD_PROG, :PDTFEC_PROC, :PINRMT_FLAG, :PSTTXT_FLAG)")});
    // The number is taken before the insert. GenerarRMT commits it when it opened the transaction
    // itself, so an insert that then fails leaves a gap in the numbering instead of a repeated
    // number.
    const int32_t numero = GenerarRMT(gDataIB);
    q.ParamByName(QStringLiteral("PSTACT_USUA")).SetAsString(gStCodUsua);
    q.ParamByName(QStringLiteral("PDTACT_HORA")).SetAsDateTime(Now());
    q.ParamByName(QStringLiteral("PSTACT_ESTA")).SetAsString(QStringLiteral("A"));
    q.ParamByName(QStringLiteral("PSMCOD_EMPR")).SetAsSmallInt(gSmCodigoEmpresa);
    q.ParamByName(QStringLiteral("PINRMT_LOGP")).SetAsInteger(gInRmtLogP);
    q.ParamByName(QStringLiteral("PSTCOD_USUA")).SetAsString(gStCodUsua);
    q.ParamByName(QStringLiteral("PSTCOD_PROG")).SetAsString(gStCodProg);
    q.ParamByName(QStringLiteral("PDTFEC_PROC")).SetAsDateTime(gDtFecProc);
    q.ParamByName(QStringLiteral("PINRMT_FLAG")).SetAsInteger(numero);
    q.ParamByName(QStringLiteral("PSTTXT_FLAG")).SetAsString(pStMenBand);
    q.ParamByName(QStringLiteral("PSTTXT_FLAG")).SetDataType(TFieldType::ftMemo);
    if (!DBGnLibre.Connected())
        DBGnLibre.Open();
    q.ExecSQL();
}

void TDtmGnLibre::CerrarBanderas(TDateTime, TDateTime)
{
    if (gBoBanderasAbierto)
        gTxArcBand.CloseFile();
    gBoBanderasAbierto = false;
    // The plain pointer is cleared before its owner destroys the query, so GenerarBandera reports
    // a log that is not started instead of using a dead object.
    gQrTemporalB = nullptr;
    m_qrTemporalB.reset();
}

// ---------------------------------------------------------------------------------------------
// Counters

int32_t TDtmGnLibre::GenerarRMT(const Variant& pDataIn)
{
    // Expects an array with company, table and column in that order. Positions are counted from
    // LowBound, as a variant array need not start at 0.
    if (!pDataIn.IsArray() || pDataIn.Count() < 3)
        throw EDatabaseError(QStringLiteral("GenerarRMT requiere el código de empresa, la tabla y la columna"));
    const int lo = pDataIn.LowBound();
    const int16_t empresa = static_cast<int16_t>(pDataIn.at(lo).toInt());
    const QString tabla = pDataIn.at(lo + 1).toString().trimmed();
    const QString columna = pDataIn.at(lo + 2).toString().trimmed();
    if (!EsIdentificador(tabla))
        throw EDatabaseError(QStringLiteral("GenerarRMT: el nombre de tabla \"%1\" no es válido").arg(tabla));
    if (!EsIdentificador(columna))
        throw EDatabaseError(QStringLiteral("GenerarRMT: el nombre de columna \"%1\" no es válido").arg(columna));

    if (!DBGnLibre.Connected())
        DBGnLibre.Open();
    // Checked before the transaction starts, so a wrong name gives a clear message and takes no
    // lock.
    if (!DBGnLibre.TableExists(tabla))
        throw EDatabaseError(QStringLiteral("GenerarRMT: la tabla %1 no existe en la base de datos").arg(tabla));
    if (!DBGnLibre.ColumnExists(tabla, columna))
        throw EDatabaseError(QStringLiteral("GenerarRMT: la columna %1 no existe en la tabla %2").arg(columna, tabla));

    const TParamValue pEmpresa{QStringLiteral("P_COD_EMPR"), TFieldType::ftSmallint, Variant::fromSmallint(empresa)};
    const TParamValue pTabla{QStringLiteral("P_NOM_TABL"), TFieldType::ftString, Variant(tabla)};

    // The counter row is read and written under a lock, so that two callers never get the
    // same number: the write lock at BEGIN on SQLite, a table lock on PostgreSQL.
    const bool propia = !DBGnLibre.InTransaction();
    // Inside a caller's transaction no new one is started: the lock then lasts until the caller
    // ends it, and a rollback there also takes back the counter.
    if (propia)
        DBGnLibre.StartTransaction();
    try {
        if (DBGnLibre.IsPostgreSQL())
            DBGnLibre.ExecSQL(QStringLiteral("LOCK TABLE GN_CORMT IN SHARE ROW EXCLUSIVE MODE"));
        const TDataPacket contador = DBGnLibre.Select(
            QStringLiteral(" SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
                           "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "),
            {pEmpresa, pTabla});
        const TDataPacket maximo = DBGnLibre.Select(
            QStringLiteral(" SELECT MAX (") + columna + QStringLiteral(") AS SECUENCIAL ") + QStringLiteral(" FROM ")
                + tabla + QStringLiteral(" WHERE (COD_EMPR = :P_COD_EMPR) "),
            {pEmpresa});
        // MAX over no rows gives null, which counts as 0.
        int32_t secuencial = 0;
        if (!maximo.rows.isEmpty() && !maximo.rows[0][0].IsEmptyOrNull())
            secuencial = maximo.rows[0][0].toInt();
        int32_t numero = 0;
        const bool sinFila = contador.rows.isEmpty();
        // The higher of the counter and the column's real maximum decides. Counter 10 and maximum
        // 14 give 15, which skips rows numbered by other means; counter 20 and maximum 14 give 21.
        // With neither, the first number is 1.
        if (sinFila || contador.rows[0][0].IsEmptyOrNull())
            numero = secuencial + 1;
        else
            numero = std::max(contador.rows[0][0].toInt(), secuencial) + 1;
        // A row whose counter is null is updated: inserting it again would break its key.
        if (sinFila) {
            // The INSERT names no columns, so its values depend on the column order of GN_CORMT:
            // company, table name, counter.
            DBGnLibre.ExecSQL(QStringLiteral(" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) "),
                              {pEmpresa, pTabla, {QStringLiteral("P_RMT_MAXI"), TFieldType::ftInteger, Variant(numero)}});
        } else {
            DBGnLibre.ExecSQL(QStringLiteral(" UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
                                             "(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "),
                              {{QStringLiteral("P_RMT_MAXI"), TFieldType::ftInteger, Variant(numero)}, pEmpresa, pTabla});
        }
        if (propia)
            DBGnLibre.Commit();
        return numero;
    } catch (...) {
        // A transaction that belongs to the caller is left for the caller to undo; the error is
        // passed on unchanged in both cases.
        if (propia)
            DBGnLibre.Rollback();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Session settings of the module's own connection

void TDtmGnLibre::DBGnLibreAfterConnect(SDatabase& Sender)
{
    // Runs after DBGnLibre connects, because these settings belong to a session and are lost with
    // it. They make the server read dates in text with the day first: 03/04/2024 is 3 April. Other
    // drivers get no settings, and the database passed to InicLog is not touched here.
    const QString driver = Sender.DriverName.toUpper();
    if (driver == u"MSSQL") {
        Sender.ExecSQL(QStringLiteral("SET NOCOUNT OFF"));
        Sender.ExecSQL(QStringLiteral("SET DATEFORMAT dmy"));
    } else if (driver == u"ORA") {
        Sender.ExecSQL(QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"));
    }
}

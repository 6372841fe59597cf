/*
 * Opens one Qt SQL connection to a SQLite file or a PostgreSQL database and runs statements with
 * named parameters on it. Open registers the connection with Qt under a name unique to the object,
 * and later methods look it up by that name instead of holding a handle. A statement is parsed
 * into SQL and an ordered list of markers, its values are bound in that order, and rows come back
 * as a data packet. Engine and conversion failures surface as EDatabaseError. Transactions are
 * tracked by a flag that Close also consults, so unfinished work is rolled back.
 */
#include "suite/components/SDatabase.h"

#include "platform/system/IniFile.h"
#include "platform/system/WinPath.h"
#include "platform/values/Exception.h"
#include "suite/server/db/SqlStatement.h"
#include "suite/server/db/SqlValues.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Shared by all instances and atomic, so objects created on different threads still get different
// numbers.
QAtomicInt s_connectionSerial;

// Prefers the engine's own message and falls back on Qt's combined text when the driver gives
// none.
QString errorText(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

// Case and surrounding blanks don't count: " sqlite " selects SQLite.
bool isDriver(const QString& name, const char16_t* driver)
{
    return name.trimmed().compare(QString::fromUtf16(driver), Qt::CaseInsensitive) == 0;
}

}  // namespace

SDatabase::SDatabase(const QString& name) : m_name(name)
{
    // Qt replaces a registered connection when another is added under the same name, so the serial
    // keeps two objects with equal names apart. The first object, if named "X", gets
    // "SDatabase_X_0".
    m_connectionName = QStringLiteral("SDatabase_%1_%2").arg(name).arg(s_connectionSerial.fetchAndAddRelaxed(1));
}

SDatabase::~SDatabase()
{
    Close();
}

void SDatabase::LoadSettings(const QString& iniFile)
{
    const TIniFile ini(iniFile);
    m_settingsFile = iniFile;
    // The current values serve as defaults, so a key absent from the section leaves the property
    // as it was.
    Server = ini.ReadString(m_name, QStringLiteral("Server"), Server);
    DatabaseName = ini.ReadString(m_name, QStringLiteral("Database"), DatabaseName);
    UserName = ini.ReadString(m_name, QStringLiteral("User_Name"), UserName);
    DriverName = ini.ReadString(m_name, QStringLiteral("DriverID"), DriverName);
}

bool SDatabase::IsSQLite() const
{
    return isDriver(DriverName, u"SQLite");
}

bool SDatabase::IsPostgreSQL() const
{
    return isDriver(DriverName, u"PG");
}

void SDatabase::Open()
{
    // Opening twice does nothing, and AfterConnect does not run again.
    if (m_connected)
        return;
    if (!IsSQLite() && !IsPostgreSQL())
        throw EDatabaseError(QStringLiteral("La conexión %1 no puede abrirse: el controlador \"%2\" no está disponible")
                                 .arg(m_name, DriverName));
    if (DatabaseName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("La conexión %1 no tiene base de datos configurada").arg(m_name));

    QString error;
    {
        // The handle lives in its own block because removeDatabase, further down, needs every
        // QSqlDatabase copy for that name to be gone first.
        QSqlDatabase db = QSqlDatabase::addDatabase(IsSQLite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
                                                    m_connectionName);
        bool ok = false;
        if (IsSQLite()) {
            db.setDatabaseName(LocalPath(DatabaseName));
            // The file must exist: a typing error must not create an empty database.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            if (!FileExists(DatabaseName))
                error = QStringLiteral("no existe el archivo %1").arg(DatabaseName);
            else
                ok = db.open();
        } else {
            QString host = Server.trimmed();
            // "host:5433" gives host "host" and port 5433. Without a numeric ending the text is
            // the host and the driver uses its default port.
            const QRegularExpression withPort(QStringLiteral("^(.*):(\\d+)$"));
            const QRegularExpressionMatch m = withPort.match(host);
            if (m.hasMatch()) {
                host = m.captured(1);
                db.setPort(m.captured(2).toInt());
            }
            // With an empty host name the driver falls back on its own default for reaching the
            // server.
            if (!host.isEmpty())
                db.setHostName(host);
            db.setDatabaseName(DatabaseName.trimmed());
            QString password;
            if (!m_settingsFile.isEmpty())
                password = TIniFile(m_settingsFile).ReadString(m_name, QStringLiteral("Password"), QString());
            // The driver receives the password for this connection only; Qt does not keep it.
            ok = db.open(UserName, password);
            password.fill(u'\0');
        }
        // A message already set, such as the missing file, is kept, since the driver was never
        // asked to open and has nothing to report.
        if (!ok && error.isEmpty())
            error = errorText(db.lastError());
        if (!ok)
            db.close();
    }
    if (!error.isEmpty()) {
        QSqlDatabase::removeDatabase(m_connectionName);
        throw EDatabaseError(QStringLiteral("No se pudo conectar %1: %2").arg(m_name, error));
    }
    m_connected = true;
    m_inTransaction = false;
    // No real schema has been read yet on this connection; -1 makes DateColumns compare afresh, as
    // the file may have changed while closed.
    m_schemaVersion = -1;
    // Runs once the connection counts as open, so the handler can use ExecSQL and Select on it. If
    // it raises, the connection is closed again and the caller gets the handler's exception.
    if (AfterConnect) {
        try {
            AfterConnect(*this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

void SDatabase::Close()
{
    if (!m_connected)
        return;
    {
        // The false argument keeps Qt from reopening the connection when it is merely being looked
        // up.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (m_inTransaction)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    // Must come after the block above, when the local handle and the temporary query no longer use
    // the connection.
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connected = false;
    m_inTransaction = false;
}

void SDatabase::CheckConnected() const
{
    if (!m_connected)
        throw EDatabaseError(QStringLiteral("La conexión %1 no está abierta").arg(m_name));
}

namespace {

// Prepares and binds a client statement; positional values follow its markers.
void bindStatement(QSqlQuery& q, const SqlStatement& st, const QList<TParamValue>& params, bool sqlite)
{
    // Rows are read once from first to last, so the driver need not keep earlier ones for moving
    // back.
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(st.sql))
        throw EDatabaseError(errorText(q.lastError()));
    // Values are added in marker order, whatever the order of params. With markers B, A and params
    // A=1, B=2, the values bound are 2 and then 1. Names match without regard to case, the first
    // match wins, and params without a marker are ignored.
    for (const QString& marker : st.markers) {
        const TParamValue* found = nullptr;
        for (const TParamValue& p : params)
            if (p.name.compare(marker, Qt::CaseInsensitive) == 0) {
                found = &p;
                break;
            }
        // Stops before execution, since a skipped value would shift all those after it by one
        // position.
        if (!found)
            throw EDatabaseError(QStringLiteral("Falta el valor del parámetro %1").arg(marker));
        // Conversion errors become EDatabaseError, so callers deal with one type for both bad
        // values and engine failures.
        try {
            q.addBindValue(SqlValues::ToSql(found->value, found->dataType, sqlite, marker));
        } catch (const Exception& e) {
            throw EDatabaseError(e.Message());
        }
    }
}

// Parses the statement and turns a parser error into EDatabaseError, as the binding does.
SqlStatement parse(const QString& sql)
{
    try {
        return SqlStatement::Parse(sql);
    } catch (const Exception& e) {
        throw EDatabaseError(e.Message());
    }
}

}  // namespace

int SDatabase::ExecSQL(const QString& sql, const QList<TParamValue>& params)
{
    CheckConnected();
    const SqlStatement st = parse(sql);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    // A statement without markers runs directly, without being prepared, and any params given are
    // ignored.
    if (st.markers.isEmpty()) {
        if (!q.exec(st.sql))
            throw EDatabaseError(errorText(q.lastError()));
    } else {
        bindStatement(q, st, params, IsSQLite());
        if (!q.exec())
            throw EDatabaseError(errorText(q.lastError()));
    }
    // Qt answers -1 when the driver cannot tell the number of rows.
    return q.numRowsAffected();
}

TDataPacket SDatabase::Select(const QString& sql, const QList<TParamValue>& params)
{
    CheckConnected();
    const SqlStatement st = parse(sql);
    // Fetched before the main query is prepared, because it may run catalogue queries of its own
    // on this connection.
    const QHash<QString, QString> dates = DateColumns();
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    bindStatement(q, st, params, IsSQLite());
    if (!q.exec())
        throw EDatabaseError(errorText(q.lastError()));
    // Known only after execution: a statement that answers no result set has already run when this
    // raises.
    if (!q.isSelect())
        throw EDatabaseError(QStringLiteral("La sentencia no devuelve registros"));
    TDataPacket packet = SqlValues::ReadPacket(q, IsSQLite(), dates);
    // The sizes read from the rows would clip values written back through the dataset.
    for (TPacketField& f : packet.fields)
        if (f.type == TFieldType::ftString)
            f.size = 0;
    return packet;
}

TDataPacket SDatabase::GetRecords(const QString&, const QString& commandText, const QList<TParamValue>& params)
{
    return Select(commandText, params);
}

// A direct connection has no remote methods, so this raises for any name.
Variant SDatabase::Call(const QString& method, QList<Variant>&)
{
    throw EDatabaseError(QStringLiteral("La conexión %1 no tiene el método remoto \"%2\"").arg(m_name, method));
}

void SDatabase::StartTransaction()
{
    CheckConnected();
    // Transactions don't nest. Callers that may run inside another one test InTransaction first.
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("La conexión %1 ya tiene una transacción abierta").arg(m_name));
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    // Sent as text because Qt's own transaction call issues a plain BEGIN on SQLite, which delays
    // the write lock until the first write.
    if (!q.exec(IsSQLite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        throw EDatabaseError(errorText(q.lastError()));
    m_inTransaction = true;
}

void SDatabase::Commit()
{
    CheckConnected();
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.exec(QStringLiteral("COMMIT"))) {
        // A failed commit ends the transaction too: the message is kept, the work rolled back, and
        // then the error raised.
        const QString why = errorText(q.lastError());
        Rollback();
        throw EDatabaseError(why);
    }
    m_inTransaction = false;
}

void SDatabase::Rollback()
{
    // Harmless without an open transaction, so error paths can call it unconditionally.
    if (!m_connected || !m_inTransaction)
        return;
    QSqlQuery(QSqlDatabase::database(m_connectionName, false)).exec(QStringLiteral("ROLLBACK"));
    m_inTransaction = false;
}

bool SDatabase::TableExists(const QString& table)
{
    // Both queries count views as tables. On PostgreSQL the search covers the schemas of the
    // current search path, without the implicit system ones.
    const QString sql = IsSQLite()
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND UPPER(name) = UPPER(:T)")
        : QStringLiteral("SELECT table_name FROM information_schema.tables"
                         " WHERE table_schema = ANY (current_schemas(false)) AND UPPER(table_name) = UPPER(:T)");
    return !Select(sql, {{QStringLiteral("T"), TFieldType::ftString, Variant(table)}}).rows.isEmpty();
}

bool SDatabase::ColumnExists(const QString& table, const QString& column)
{
    if (IsSQLite()) {
        if (!TableExists(table))
            return false;
        // SQLite matches table names without regard to case.
        return !Select(QStringLiteral("SELECT name FROM pragma_table_info(:T) WHERE UPPER(name) = UPPER(:C)"),
                       {{QStringLiteral("T"), TFieldType::ftString, Variant(table)},
                        {QStringLiteral("C"), TFieldType::ftString, Variant(column)}})
                    .rows.isEmpty();
    }
    return !Select(QStringLiteral("SELECT column_name FROM information_schema.columns"
                                  " WHERE table_schema = ANY (current_schemas(false))"
                                  " AND UPPER(table_name) = UPPER(:T) AND UPPER(column_name) = UPPER(:C)"),
                   {{QStringLiteral("T"), TFieldType::ftString, Variant(table)},
                    {QStringLiteral("C"), TFieldType::ftString, Variant(column)}})
                .rows.isEmpty();
}

// SQLite keeps dates as day serials: the columns declared as dates or times, by name in
// upper case, so that reads give dates back. Refreshed when the schema changes.
QHash<QString, QString> SDatabase::DateColumns()
{
    if (!IsSQLite())
        return {};
    // Uses plain queries, because Select calls this method and would recurse.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    qint64 version = -1;
    if (q.exec(QStringLiteral("PRAGMA schema_version")) && q.next())
        version = q.value(0).toLongLong();
    // SQLite changes this number whenever the schema changes, so an equal number means the stored
    // map still holds.
    if (version == m_schemaVersion)
        return m_dateColumns;
    QHash<QString, QString> columns;
    QStringList tables;
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')")))
        while (q.next())
            tables << q.value(0).toString();
    for (const QString& t : std::as_const(tables)) {
        QSqlQuery info(db);
        if (!info.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)")))
            continue;
        info.addBindValue(t);
        if (!info.exec())
            continue;
        while (info.next()) {
            const QString type = info.value(1).toString().toUpper();
            // Matching part of the type covers DATETIME and TIMESTAMP as well. The key has no
            // table name, so columns sharing a name share one entry and the last one read sets its
            // type.
            if (type.contains(u"DATE") || type.contains(u"TIME"))
                columns.insert(info.value(0).toString().toUpper(), type);
        }
    }
    m_dateColumns = columns;
    m_schemaVersion = version;
    return columns;
}

#pragma once

#include "platform/data/DataPacket.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// A direct database connection on Qt SQL, to the same SQLite file or PostgreSQL database
// the application server uses. Server, database, user and driver are settings (section
// [name] of a settings file); the password is read from the same section only while
// connecting, handed to the driver and never kept or written anywhere.
//
// DriverName selects the engine: "SQLite" (DatabaseName is the file) or "PG" (Server is
// "host" or "host:port", DatabaseName the database). Other names ("MSSQL", "ORA") still
// select their SQL forms in the callers, but cannot be opened here.
//
// The connection belongs to the thread that opened it, as Qt SQL connections do.
class SDatabase : public IAppServer
{
public:
    explicit SDatabase(const QString& name = QString());
    ~SDatabase() override;
    SDatabase(const SDatabase&) = delete;
    SDatabase& operator=(const SDatabase&) = delete;

    const QString& Name() const { return m_name; }
    QString Server;
    QString DatabaseName;
    QString UserName;
    QString DriverName;

    // Reads Server, Database, User_Name and DriverID from section [name] of a settings file,
    // and remembers the file for the password.
    void LoadSettings(const QString& iniFile);
    const QString& SettingsFile() const { return m_settingsFile; }

    // Runs right after every successful connection.
    std::function<void(SDatabase&)> AfterConnect;

    bool Connected() const { return m_connected; }
    // Raises EDatabaseError with the engine's message when the connection fails.
    void Open();
    void Close();

    bool IsSQLite() const;
    bool IsPostgreSQL() const;

    // Runs a statement with ":NAME" parameters bound by name; answers the rows affected.
    int ExecSQL(const QString& sql, const QList<TParamValue>& params = {});
    // Runs a statement that answers rows.
    TDataPacket Select(const QString& sql, const QList<TParamValue>& params = {});

    // A transaction; on SQLite it takes the write lock at once, so two writers never
    // read the same state before either writes.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // The database's catalogue: the table (or view) and the column as they exist, compared
    // without regard to case.
    bool TableExists(const QString& table);
    bool ColumnExists(const QString& table, const QString& column);

    // IAppServer: the queries of this connection read through it (the provider is ignored).
    TDataPacket GetRecords(const QString& providerName, const QString& commandText,
                           const QList<TParamValue>& params) override;
    Variant Call(const QString& method, QList<Variant>& args) override;

private:
    void CheckConnected() const;
    QHash<QString, QString> DateColumns();

    QString m_name;
    QString m_settingsFile;
    QString m_connectionName;
    bool m_connected = false;
    bool m_inTransaction = false;
    QHash<QString, QString> m_dateColumns;
    qint64 m_schemaVersion = -1;
};

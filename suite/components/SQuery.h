#pragma once

#include "suite/components/SClientDataSet.h"

#include <QSet>
#include <QStringList>

class SDatabase;

// A query: statement lines and parameters. Without a database it runs on the application
// server's generic provider "DtsPTemporal"; bound to a database (SetDatabase) it runs on that
// direct connection. Changing the lines derives the parameters again (values of parameters
// with the same names are kept).
class SQuery : public SClientDataSet
{
public:
    SQuery();
    explicit SQuery(const QString& name);

    const QStringList& SQL() const { return m_sql; }
    void SetSQL(const QStringList& lines);
    void AddSQL(const QString& line);
    void ClearSQL();

    SDatabase* Database() const { return m_database; }
    // Binds the query to a direct connection (nullptr unbinds); the query is closed first.
    void SetDatabase(SDatabase* value);

    // Runs the statement on the database with the current parameter values.
    void ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

    // Cached updates: records appended and posted while open wait in the query until
    // ApplyUpdates inserts them into the table of the statement's FROM clause.
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool value) { m_cachedUpdates = value; }
    // A field the database fills (left out of the inserts); names without regard to case.
    void SetAutoIncField(const QString& fieldName, bool autoInc);
    bool IsAutoIncField(const QString& fieldName) const;
    // Records waiting to be applied.
    int ChangeCount() const;
    // Inserts every waiting record in one transaction and answers the number of failures.
    // When one fails, none is kept by the database and all stay waiting; maxErrors is the
    // platform's argument (-1: no limit) and only limits how many failures are counted.
    int ApplyUpdates(int maxErrors = -1);
    // Drops the records applied from the query.
    void CommitUpdates();
    const QString& LastApplyError() const { return m_lastApplyError; }

protected:
    void InternalClose() override;

private:
    void Sync();
    SDatabase& RequireDatabase() const;

    QStringList m_sql;
    SDatabase* m_database = nullptr;
    int m_rowsAffected = 0;
    bool m_cachedUpdates = false;
    int m_appliedRows = 0;  // records at the front already in the database
    QSet<QString> m_autoIncFields;
    QString m_lastApplyError;
};

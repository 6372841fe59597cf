#pragma once

#include "suite/components/SClientDataSet.h"

#include <QStringList>

class SDatabase;

// A query: statement lines and parameters, run on the application server's generic
// provider "DtsPTemporal". Changing the lines derives the parameters again (values of
// parameters with the same names are kept).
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
    void SetDatabase(SDatabase* value) { m_database = value; }

private:
    void Sync();

    QStringList m_sql;
    SDatabase* m_database = nullptr;
};

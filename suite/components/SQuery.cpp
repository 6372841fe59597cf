#include "suite/components/SQuery.h"

SQuery::SQuery()
{
    SetProviderName(QStringLiteral("DtsPTemporal"));
}

SQuery::SQuery(const QString& name)
    : SQuery()
{
    SetName(name);
}

void SQuery::SetSQL(const QStringList& lines)
{
    m_sql = lines;
    Sync();
}

void SQuery::AddSQL(const QString& line)
{
    m_sql.append(line);
    Sync();
}

void SQuery::ClearSQL()
{
    m_sql.clear();
    Sync();
}

void SQuery::Sync()
{
    SetCommandText(m_sql.join(QStringLiteral("\r\n")));
}

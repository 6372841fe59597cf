/*
 * Keeps a statement as lines and runs it through either the application server or a direct
 * database, and writes appended records back as inserts. Each change of the lines goes through
 * Sync into the command text, from which reading, executing and updating all work. With cached
 * updates, m_appliedRows splits the records into a front already stored and a tail still waiting.
 * ApplyUpdates moves that border and CommitUpdates then removes the front.
 */
#include "suite/components/SQuery.h"

#include "platform/values/Exception.h"
#include "suite/components/SDatabase.h"

#include <QRegularExpression>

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

void SQuery::SetDatabase(SDatabase* value)
{
    if (value == m_database)
        return;
    // Rows read through the old connection must not stay open under the new one.
    Close();
    m_database = value;
    // The database itself acts as the server interface, so opening the query ends in
    // SDatabase::GetRecords.
    SetRemoteServer(value);
}

SDatabase& SQuery::RequireDatabase() const
{
    if (!m_database)
        throw EDatabaseError(QStringLiteral("La consulta %1 no tiene conexión").arg(Name()));
    return *m_database;
}

void SQuery::ExecSQL()
{
    SDatabase& db = RequireDatabase();
    m_rowsAffected = db.ExecSQL(CommandText(), Params().ToValues());
}

void SQuery::SetAutoIncField(const QString& fieldName, bool autoInc)
{
    if (autoInc)
        m_autoIncFields.insert(fieldName.toUpper());
    else
        m_autoIncFields.remove(fieldName.toUpper());
}

bool SQuery::IsAutoIncField(const QString& fieldName) const
{
    return m_autoIncFields.contains(fieldName.toUpper());
}

int SQuery::ChangeCount() const
{
    // With 5 records of which 2 are applied, 3 are waiting. A closed query, or one without cached
    // updates, has none.
    return m_cachedUpdates && Active() ? RecordCount() - m_appliedRows : 0;
}

namespace {

// The table of "... FROM name ...".
QString updateTable(const QString& sql)
{
    // Takes the first FROM in the text: "select * from CLIENTES where ..." gives CLIENTES.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

int SQuery::ApplyUpdates(int maxErrors)
{
    m_lastApplyError.clear();
    // With nothing waiting, neither a database nor a table name is required.
    if (ChangeCount() == 0)
        return 0;
    SDatabase& db = RequireDatabase();
    const QString table = updateTable(CommandText());
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("La consulta %1 no nombra la tabla que actualiza").arg(Name()));

    QStringList columns;
    QStringList markers;
    QList<const TField*> fields;
    for (int i = 0; i < FieldCount(); ++i) {
        const TField& f = Fields()[i];
        if (f.FieldKind() != TFieldKind::fkData || IsAutoIncField(f.FieldName()))
            continue;
        columns << f.FieldName();
        // The number is the field's position in the list before it is added, so :P0 belongs to
        // fields[0]. The loop over the rows builds the same names from k.
        markers << QStringLiteral(":P%1").arg(fields.size());
        fields << &f;
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.join(QStringLiteral(", ")), markers.join(QStringLiteral(", ")));

    CheckBrowseMode();
    int errors = 0;
    // Inside a caller's transaction the inserts join it, and committing or rolling back is left to
    // the caller.
    const bool own = !db.InTransaction();
    if (own)
        db.StartTransaction();
    for (int row = m_appliedRows; row < RecordCount(); ++row) {
        QList<TParamValue> values;
        for (int k = 0; k < fields.size(); ++k)
            values.append({QStringLiteral("P%1").arg(k), fields[k]->DataType(), ValueAt(row, *fields[k])});
        try {
            db.ExecSQL(sql, values);
        } catch (const Exception& e) {
            // The first failure's message is the one kept for LastApplyError.
            if (m_lastApplyError.isEmpty())
                m_lastApplyError = e.Message();
            ++errors;
            // A failed statement aborts a PostgreSQL transaction: nothing more can be applied.
            break;
        }
        if (maxErrors >= 0 && errors > maxErrors)
            break;
    }
    // m_appliedRows is left alone here, so the same records are tried again on the next call.
    if (errors > 0) {
        if (own)
            db.Rollback();
        return errors;
    }
    if (own)
        db.Commit();
    // Moved after the commit: if Commit raises, the records still count as waiting.
    m_appliedRows = RecordCount();
    return 0;
}

void SQuery::CommitUpdates()
{
    if (!Active() || m_appliedRows == 0)
        return;
    if (m_appliedRows >= RecordCount()) {
        EmptyDataSet();
    } else {
        // Applied records are at the front, so deleting from the first one leaves the waiting
        // ones. With 5 records and 3 applied, three deletions leave 2.
        First();
        for (int i = 0; i < m_appliedRows; ++i)
            Delete();
    }
    m_appliedRows = 0;
}

void SQuery::InternalClose()
{
    // The count refers to the open rows and means nothing once they are gone.
    m_appliedRows = 0;
    SClientDataSet::InternalClose();
}

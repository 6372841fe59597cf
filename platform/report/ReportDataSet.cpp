/*
 * Moves a cursor over a source, translates the field names a template uses into source names and
 * reads values by them. Lookups go through sourceField(), and its result also keys the remembered
 * record, so one record can be kept while the source moves on. MemoryDataSet supplies the source
 * side from rows in memory.
 */
#include "platform/report/ReportDataSet.h"

#include "platform/report/Report.h"
#include "platform/values/Exception.h"

namespace report {

ReportDataSet::~ReportDataSet()
{
    // The loop runs over a copy, so a change to m_reports during RemoveDataSet() cannot upset it.
    for (Report* r : QList<Report*>(m_reports))
        r->RemoveDataSet(*this);
}

void ReportDataSet::rememberRecord()
{
    // Values come from sourceValue() rather than value(), which could hand back the record
    // remembered before.
    m_remembered.clear();
    for (const QString& f : sourceFieldNames())
        m_remembered.insert(f, sourceValue(f));
    m_hasRemembered = true;
}

void ReportDataSet::first()
{
    m_hasRemembered = m_showRemembered = false;
    doFirst();
    if (report())
        report()->fireEvent(*this, QStringLiteral("OnFirst"));
}

void ReportDataSet::next()
{
    doNext();
    // The move past the last record fires no OnNext, whereas first() fires OnFirst even on an
    // empty source.
    if (report() && !eof())
        report()->fireEvent(*this, QStringLiteral("OnNext"));
}

QStringList ReportDataSet::fieldNames() const
{
    if (m_aliases.isEmpty())
        return sourceFieldNames();
    QStringList names;
    for (const auto& alias : m_aliases)
        names.append(alias.first);
    return names;
}

QString ReportDataSet::sourceField(const QString& field) const
{
    if (m_aliases.isEmpty()) {
        for (const QString& f : sourceFieldNames()) {
            if (f.compare(field, Qt::CaseInsensitive) == 0)
                return f;
        }
        return {};
    }
    for (const auto& alias : m_aliases) {
        if (alias.first.compare(field, Qt::CaseInsensitive) == 0)
            return alias.second;
    }
    return {};
}

bool ReportDataSet::hasField(const QString& name) const
{
    return !sourceField(name).isEmpty();
}

Variant ReportDataSet::value(const QString& field) const
{
    const QString source = sourceField(field);
    if (source.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: campo '%2' no encontrado").arg(userName(), field));
    if (m_showRemembered) {
        auto it = m_remembered.constFind(source);
        if (it != m_remembered.constEnd())
            return *it;
    }
    return sourceValue(source);
}

MemoryDataSet::MemoryDataSet(const QString& userName, const QStringList& fields, QList<QList<Variant>> rows)
    : ReportDataSet(userName), m_fields(fields), m_rows(std::move(rows))
{
}

Variant MemoryDataSet::sourceValue(const QString& sourceField) const
{
    const int column = m_fields.indexOf(sourceField);
    if (m_rows.isEmpty() || column < 0)
        return Variant::Null();
    // At the end the last row still answers: with 3 rows and m_pos 3, index 2 is read.
    const QList<Variant>& row = m_rows.at(std::min<qsizetype>(m_pos, m_rows.size() - 1));
    return column < row.size() ? row.at(column) : Variant::Null();
}

}  // namespace report

/*
 * Feeds a report from a dataset by forwarding movement, end-of-data and field reads to it. The
 * state queries accept a missing or closed dataset and answer that there are no records, while
 * moving and reading go through source(), which throws when no dataset is set.
 */
#include "platform/report/DataSetAdapter.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/values/Exception.h"

namespace report {

DataSetAdapter::DataSetAdapter(const QString& userName, TDataSet* dataSet)
    : ReportDataSet(userName), m_dataSet(dataSet)
{
}

TDataSet& DataSetAdapter::source() const
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("%1: no tiene conjunto de datos asignado").arg(userName()));
    return *m_dataSet;
}

bool DataSetAdapter::eof() const
{
    return !m_dataSet || !m_dataSet->Active() || m_dataSet->Eof();
}

int DataSetAdapter::recordCount() const
{
    return m_dataSet && m_dataSet->Active() ? m_dataSet->RecordCount() : 0;
}

void DataSetAdapter::doFirst()
{
    TDataSet& ds = source();
    if (!ds.Active())
        ds.Open();
    ds.First();
}

void DataSetAdapter::doNext()
{
    TDataSet& ds = source();
    if (ds.Active())
        ds.Next();
}

QStringList DataSetAdapter::sourceFieldNames() const
{
    return source().FieldNames();
}

Variant DataSetAdapter::sourceValue(const QString& sourceField) const
{
    const TDataSet& ds = source();
    TField* field = ds.FindField(sourceField);
    if (!field)
        throw EDatabaseError(QStringLiteral("%1: campo '%2' no encontrado").arg(userName(), sourceField));
    // The field is looked up before the state is checked, so an unknown name throws even on a
    // closed dataset, whereas a known one reads as Null there.
    if (!ds.Active())
        return Variant::Null();
    return field->Value();
}

}  // namespace report

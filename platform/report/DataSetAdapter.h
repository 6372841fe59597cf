#pragma once

#include "platform/report/ReportDataSet.h"

class TDataSet;

namespace report {

// A report data set over a dataset of the data layer. It moves the dataset itself, so the
// dataset's scroll events run for every record the report prints; a closed dataset is opened
// on first() and left open afterwards.
class DataSetAdapter : public ReportDataSet
{
public:
    explicit DataSetAdapter(const QString& userName = {}, TDataSet* dataSet = nullptr);

    TDataSet* dataSet() const { return m_dataSet; }
    void setDataSet(TDataSet* dataSet) { m_dataSet = dataSet; }

    bool eof() const override;
    int recordCount() const override;

protected:
    void doFirst() override;
    void doNext() override;
    QStringList sourceFieldNames() const override;
    Variant sourceValue(const QString& sourceField) const override;

private:
    TDataSet& source() const;  // raises when no dataset is set
    TDataSet* m_dataSet = nullptr;
};

}  // namespace report

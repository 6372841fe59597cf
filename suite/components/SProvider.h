#pragma once

#include <QString>

class TDataSet;

// A dataset provider: names a dataset that clients reach by the provider's name.
class SProvider
{
public:
    explicit SProvider(const QString& name = QString()) : m_name(name) {}

    const QString& Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* value) { m_dataSet = value; }

private:
    QString m_name;
    TDataSet* m_dataSet = nullptr;
};

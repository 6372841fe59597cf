#pragma once

#include "platform/data/DataSet.h"

#include <QObject>

#include <functional>

// Links data-aware controls to a dataset: reports its data and state changes.
// OnDataChange receives the changed field, or nullptr when the record or the whole
// content changed. Nothing is reported while the dataset's controls are disabled;
// enabling them reports one change.
class TDataSource : public QObject
{
    Q_OBJECT

public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    TDataSetState State() const;
    // Puts the dataset in edit state when it is browsing.
    void Edit();

    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;

signals:
    void dataChanged(TField* field);
    void dataSetChanged();              // content or structure changed
    void scrolled();                    // current record moved
    void stateChanged();

private:
    friend class TDataSet;
    void Notify(TDataEvent event, TField* field);
    void DataSetDestroyed();

    TDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
};

#pragma once

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

#include <QAbstractTableModel>

#include <vector>

// A read-only table model over a dataset for grids: one row per visible record, one
// column per Visible field with its display label as header and its display text as
// data. It follows the dataset (open, close, filter, edits) and its current record.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSetModel(QObject* parent = nullptr);
    explicit DataSetModel(TDataSet* dataSet, QObject* parent = nullptr);

    TDataSet* DataSet() const { return m_source.DataSet(); }
    void SetDataSet(TDataSet* dataSet);
    TDataSource& DataSource() { return m_source; }

    TField* FieldAt(int column) const;      // nullptr out of range
    int ColumnOf(const TField* field) const; // -1 when not shown
    int CurrentRow() const;                 // RecNo - 1, -1 when none
    void SetCurrentRow(int row);            // moves the dataset

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);

private:
    void Rebuild();
    void OnDataChanged(TField* field);

    TDataSource m_source;
    std::vector<TField*> m_columns;
    int m_rowCount = 0;
    int m_lastRow = -1;
};

#pragma once

#include <QStringList>
#include <QTableView>

class DataSetModel;
class TDataSet;
class TDataSource;

// The data grid: shows the records of a data source's dataset, rows alternately white and
// info-tip coloured, the current record highlighted and followed both ways.
class TZumbekDBgrid : public QTableView
{
    Q_OBJECT

public:
    explicit TZumbekDBgrid(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* source);
    // The columns to show, by field name and in that order (empty: every visible field).
    void SetColumnas(const QStringList& fieldNames);
    DataSetModel* Modelo() const { return m_model; }

signals:
    void DblClick();

private:
    void Sincronizar();
    void AplicarColumnas();

    DataSetModel* m_model;
    TDataSource* m_source = nullptr;
    QStringList m_columnas;
};

/*
 * Shows the visible records of a dataset as a Qt table and keeps the current row in step both
 * ways. Signals of the embedded data source lead either to Rebuild, which resets the model and
 * caches columns and row count, or to OnDataChanged, which repaints just the current row while the
 * count still matches. m_lastRow holds the row last announced, so a scroll that ends on the same
 * row emits nothing.
 */
#include "platform/data/DataSetModel.h"

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent)
{
    connect(&m_source, &TDataSource::dataSetChanged, this, &DataSetModel::Rebuild);
    connect(&m_source, &TDataSource::dataChanged, this, &DataSetModel::OnDataChanged);
    connect(&m_source, &TDataSource::stateChanged, this, [this] { OnDataChanged(nullptr); });
    connect(&m_source, &TDataSource::scrolled, this, [this] {
        const int row = CurrentRow();
        if (row != m_lastRow) {
            m_lastRow = row;
            emit currentRowChanged(row);
        }
    });
}

DataSetModel::DataSetModel(TDataSet* dataSet, QObject* parent) : DataSetModel(parent)
{
    SetDataSet(dataSet);
}

void DataSetModel::SetDataSet(TDataSet* dataSet)
{
    m_source.SetDataSet(dataSet);
    // Drops the field pointers of the previous dataset at once; a null or closed dataset gives an
    // empty table.
    Rebuild();
}

void DataSetModel::Rebuild()
{
    beginResetModel();
    m_columns.clear();
    m_rowCount = 0;
    TDataSet* ds = m_source.DataSet();
    if (ds && ds->Active()) {
        // The columns are bare pointers to fields the dataset owns, so they must be collected
        // again once fields are removed.
        for (const auto& f : ds->Fields())
            if (f->Visible())
                m_columns.push_back(f.get());
        m_rowCount = ds->RecordCount();
    }
    endResetModel();
    // Announced after endResetModel, when views can address the new rows, and even if unchanged,
    // because a reset clears a view's current index.
    const int row = CurrentRow();
    m_lastRow = row;
    emit currentRowChanged(row);
}

void DataSetModel::OnDataChanged(TField*)
{
    TDataSet* ds = m_source.DataSet();
    if (!ds || !ds->Active())
        return;
    // Single insertions and removals are not tracked, so a different count means a full reset.
    if (ds->RecordCount() != m_rowCount) {
        Rebuild();
        return;
    }
    const int row = CurrentRow();
    // Repaints the whole row whichever field changed, which also covers calculated columns. During
    // an insert CurrentRow is -1 and nothing is repainted.
    if (row >= 0 && !m_columns.empty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    if (row != m_lastRow) {
        m_lastRow = row;
        emit currentRowChanged(row);
    }
}

TField* DataSetModel::FieldAt(int column) const
{
    if (column < 0 || size_t(column) >= m_columns.size())
        return nullptr;
    return m_columns[size_t(column)];
}

int DataSetModel::ColumnOf(const TField* field) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == field)
            return int(i);
    return -1;
}

int DataSetModel::CurrentRow() const
{
    TDataSet* ds = m_source.DataSet();
    if (!ds || !ds->Active())
        return -1;
    const int recNo = ds->RecNo();
    return recNo > 0 ? recNo - 1 : -1;
}

void DataSetModel::SetCurrentRow(int row)
{
    TDataSet* ds = m_source.DataSet();
    if (!ds || !ds->Active() || row < 0 || row >= ds->RecordCount())
        return;
    // SetRecNo ends a pending edit, so a view that reports the row already current must not reach
    // it. Row 4 matches RecNo 5.
    if (ds->RecNo() != row + 1)
        ds->SetRecNo(row + 1);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    TDataSet* ds = m_source.DataSet();
    TField* field = FieldAt(index.column());
    if (!ds || !field || index.row() < 0 || index.row() >= m_rowCount)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return ds->DisplayTextAt(index.row(), *field);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(int(field->IsNumericType() ? (Qt::AlignRight | Qt::AlignVCenter)
                                                              : (Qt::AlignLeft | Qt::AlignVCenter)));
    return QVariant();
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (TField* f = FieldAt(section))
            return f->DisplayLabel();
        return QVariant();
    }
    // Row headers count from 1, like RecNo.
    return section + 1;
}

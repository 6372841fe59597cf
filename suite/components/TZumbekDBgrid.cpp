#include "suite/components/TZumbekDBgrid.h"

#include "platform/data/DataSetModel.h"
#include "platform/data/DataSource.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QToolTip>

TZumbekDBgrid::TZumbekDBgrid(QWidget* parent)
    : QTableView(parent), m_model(new DataSetModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QToolTip::palette().color(QPalette::ToolTipBase));
    setPalette(p);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);

    connect(m_model, &DataSetModel::currentRowChanged, this, [this](int row) {
        // Moves only when the row differs, as does the slot below, which stops the two from
        // calling each other endlessly. The column is kept; with no current index it is -1, and
        // qMax makes it 0.
        if (row >= 0 && (!currentIndex().isValid() || currentIndex().row() != row))
            setCurrentIndex(m_model->index(row, qMax(0, currentIndex().column())));
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != m_model->CurrentRow())
                    m_model->SetCurrentRow(current.row());
            });
    // A reset drops the view's current index, so the row is taken again from the model once the
    // columns are in place.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        AplicarColumnas();
        resizeColumnsToContents();
        const int row = m_model->CurrentRow();
        if (row >= 0)
            setCurrentIndex(m_model->index(row, 0));
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { emit DblClick(); });
}

void TZumbekDBgrid::SetDataSource(TDataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &TDataSource::dataSetChanged, this, &TZumbekDBgrid::Sincronizar);
    Sincronizar();
}

void TZumbekDBgrid::Sincronizar()
{
    TDataSet* ds = m_source ? m_source->DataSet() : nullptr;
    // The columns follow the model's reset: the model rebuilds on its own when the same data
    // set changes, and until then its fields may already be gone.
    if (m_model->DataSet() != ds)
        m_model->SetDataSet(ds);
}

void TZumbekDBgrid::SetColumnas(const QStringList& fieldNames)
{
    m_columnas = fieldNames;
    AplicarColumnas();
}

void TZumbekDBgrid::AplicarColumnas()
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        bool mostrar = true;
        if (!m_columnas.isEmpty()) {
            // With a list set, a column without a field is hidden.
            const TField* f = m_model->FieldAt(c);
            mostrar = f && m_columnas.contains(f->FieldName(), Qt::CaseInsensitive);
        }
        setColumnHidden(c, !mostrar);
    }
    // The listed columns come first, in the order of the list.
    QHeaderView* cabecera = horizontalHeader();
    int destino = 0;
    // With fields A, B, C and the list C, A: C moves from position 2 to 0, giving C, A, B; A is
    // then already at 1 and stays. A name that matches no field takes up no position.
    for (const QString& nombre : std::as_const(m_columnas)) {
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const TField* f = m_model->FieldAt(c);
            if (!f || f->FieldName().compare(nombre, Qt::CaseInsensitive) != 0)
                continue;
            const int visual = cabecera->visualIndex(c);
            if (visual != destino)
                cabecera->moveSection(visual, destino);
            ++destino;
            break;
        }
    }
}

/*
 * Builds a row of four buttons that move a data source's dataset and switches each button on or
 * off to match the dataset's position. A click goes through a guarded handler to the dataset; the
 * source's signals then lead back to Actualizar, which reads the state afresh. The click handlers
 * and Actualizar share only the source pointer, which may be null.
 */
#include "suite/components/TZNavegador.h"

#include "platform/data/DataSource.h"
#include "suite/base/Application.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

QToolButton* Boton(QWidget* parent, const QString& name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

TZNavegador::TZNavegador(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    BtnPrimero = Boton(this, QStringLiteral("BtnPrimero"), QStringLiteral("|<"), QStringLiteral("Primero"));
    BtnAnterior = Boton(this, QStringLiteral("BtnAnterior"), QStringLiteral("<"), QStringLiteral("Anterior"));
    BtnSiguiente = Boton(this, QStringLiteral("BtnSiguiente"), QStringLiteral(">"), QStringLiteral("Siguiente"));
    BtnUltimo = Boton(this, QStringLiteral("BtnUltimo"), QStringLiteral(">|"), QStringLiteral("Último"));
    for (QToolButton* b : {BtnPrimero, BtnAnterior, BtnSiguiente, BtnUltimo})
        layout->addWidget(b);
    layout->addStretch(1);

    // Makes one click handler per step from a pointer to a TDataSet method. The source is looked
    // up at click time, so the buttons follow a later SetDataSource without being reconnected.
    auto mover = [this](void (TDataSet::*paso)()) {
        return [this, paso] {
            Application().RunHandler([this, paso] {
                if (m_source && m_source->DataSet() && m_source->DataSet()->Active())
                    (m_source->DataSet()->*paso)();
            });
        };
    };
    connect(BtnPrimero, &QToolButton::clicked, this, mover(&TDataSet::First));
    connect(BtnAnterior, &QToolButton::clicked, this, mover(&TDataSet::Prior));
    connect(BtnSiguiente, &QToolButton::clicked, this, mover(&TDataSet::Next));
    connect(BtnUltimo, &QToolButton::clicked, this, mover(&TDataSet::Last));
    // No source is set yet, so this leaves all four buttons disabled.
    Actualizar();
}

void TZNavegador::SetDataSource(TDataSource* source)
{
    // Drops every connection from the old source to this widget; without it a replaced source
    // would go on triggering updates, and setting the same one twice would double them.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::dataSetChanged, this, &TZNavegador::Actualizar);
        connect(m_source, &TDataSource::scrolled, this, &TZNavegador::Actualizar);
        connect(m_source, &TDataSource::stateChanged, this, &TZNavegador::Actualizar);
    }
    Actualizar();
}

void TZNavegador::Actualizar()
{
    TDataSet* ds = m_source ? m_source->DataSet() : nullptr;
    // Every test below begins with activo, so Bof and Eof are not called on a null, closed or
    // empty dataset.
    const bool activo = ds && ds->Active() && !ds->IsEmpty();
    BtnPrimero->setEnabled(activo && !ds->Bof());
    BtnAnterior->setEnabled(activo && !ds->Bof());
    BtnSiguiente->setEnabled(activo && !ds->Eof());
    BtnUltimo->setEnabled(activo && !ds->Eof());
}

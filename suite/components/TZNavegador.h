#pragma once

#include <QWidget>

class QToolButton;
class TDataSource;

// Record navigator: first, prior, next and last record of a data source's dataset.
class TZNavegador : public QWidget
{
    Q_OBJECT

public:
    explicit TZNavegador(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* source);

    QToolButton* BtnPrimero;
    QToolButton* BtnAnterior;
    QToolButton* BtnSiguiente;
    QToolButton* BtnUltimo;

private:
    void Actualizar();

    TDataSource* m_source = nullptr;
};

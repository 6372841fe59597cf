#pragma once

#include <QComboBox>

// A combo box of texts, each with a code; the chosen item is read by its code.
class TZbCmbCodigo : public QComboBox
{
    Q_OBJECT

public:
    explicit TZbCmbCodigo(QWidget* parent = nullptr);

    void AddItem(const QString& codigo, const QString& texto);
    void Limpiar() { clear(); }
    QString Codigo() const;              // "" when nothing is chosen
    QString CodigoAt(int index) const;
    bool SetCodigo(const QString& codigo);  // false when no item has it
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int rows) { setMaxVisibleItems(rows); }
};

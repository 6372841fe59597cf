/*
 * Keeps each code as the item's user data beside its visible text, so lookups go by code.
 */
#include "suite/components/TZbCmbCodigo.h"

TZbCmbCodigo::TZbCmbCodigo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
}

void TZbCmbCodigo::AddItem(const QString& codigo, const QString& texto)
{
    addItem(texto, codigo);
}

QString TZbCmbCodigo::Codigo() const
{
    return currentIndex() >= 0 ? currentData().toString() : QString();
}

QString TZbCmbCodigo::CodigoAt(int index) const
{
    return itemData(index).toString();
}

bool TZbCmbCodigo::SetCodigo(const QString& codigo)
{
    // An unknown code leaves the current choice as it was.
    const int i = findData(codigo);
    if (i < 0)
        return false;
    setCurrentIndex(i);
    return true;
}

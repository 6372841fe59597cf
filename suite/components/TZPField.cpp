/*
 * Sets the button's look and forwards clicked to the Click signal.
 */
#include "suite/components/TZPField.h"

TZPField::TZPField(QWidget* parent)
    : QToolButton(parent)
{
    setText(QStringLiteral("..."));
    setToolTip(QStringLiteral("Lupa"));
    connect(this, &QToolButton::clicked, this, &TZPField::Click);
}

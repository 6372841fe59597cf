#include "suite/components/TZbFecha.h"

#include "platform/values/FormatSettings.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

const QString TZbFecha::kSinFecha = QStringLiteral("Unknown");

TZbFecha::TZbFecha(QWidget* parent)
    : QToolButton(parent), m_fecha(kSinFecha)
{
    setText(QStringLiteral("..."));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        Ejecutar();
        // Emitted after a cancel too; handlers tell the cases apart by comparing Fecha with
        // kSinFecha.
        emit Click();
    });
}

void TZbFecha::Ejecutar()
{
    QDialog dialogo(this, Qt::Popup | Qt::FramelessWindowHint);
    dialogo.setObjectName(QStringLiteral("ZbFechaCalendario"));
    auto* layout = new QVBoxLayout(&dialogo);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* calendario = new QCalendarWidget(&dialogo);
    calendario->setObjectName(QStringLiteral("Calendario"));
    calendario->setGridVisible(true);
    TDateTime inicial = kNoDate;
    // Text that does not parse, or that parses to kNoDate, starts the calendar at today.
    if (!TryStrToDate(m_fecha, inicial) || inicial == kNoDate)
        inicial = Date();
    calendario->setSelectedDate(ToQDate(inicial));
    layout->addWidget(calendario);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(botones);
    connect(botones, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    connect(calendario, &QCalendarWidget::activated, &dialogo, &QDialog::accept);
    dialogo.move(mapToGlobal(QPoint(0, height())));

    m_dialogo = &dialogo;
    const bool elegida = dialogo.exec() == QDialog::Accepted;
    // The dialog lives on the stack, so the pointer must be cleared before this method returns.
    m_dialogo = nullptr;
    // A cancel replaces an earlier date with kSinFecha.
    m_fecha = elegida ? DateToStr(FromQDate(calendario->selectedDate())) : kSinFecha;
}

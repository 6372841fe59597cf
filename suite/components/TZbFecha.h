#pragma once

#include <QToolButton>

class QCalendarWidget;
class QDialog;

// A date picker button: a click opens a calendar; once it closes the button's Click signal
// runs. Fecha is the chosen date in the short date form, or "Unknown" when the calendar
// was closed without a choice.
class TZbFecha : public QToolButton
{
    Q_OBJECT

public:
    explicit TZbFecha(QWidget* parent = nullptr);

    static const QString kSinFecha;  // "Unknown"

    QString Fecha() const { return m_fecha; }
    void SetFecha(const QString& fecha) { m_fecha = fecha; }
    // Shows the calendar (modal) starting at Fecha, or today when Fecha is no date.
    void Ejecutar();
    // The open calendar while Ejecutar runs (for keyboard-free use), else nullptr.
    QDialog* Calendario() const { return m_dialogo; }

signals:
    void Click();

private:
    QString m_fecha;
    QDialog* m_dialogo = nullptr;
};

#pragma once

#include "HostOptions.h"
#include "ModuleLoader.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;

// The host's main window: opens the module, embeds the window it answers and keeps it
// sized to the window's client area; closes the module when it closes.
class HostWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HostWindow(HostOptions options);
    ~HostWindow() override;

    // Loads the module with the password given; false when the module answered no window.
    bool AbrirModulo(const QString& clave);
    QWidget* FormaModulo() const { return m_forma.data(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AjustarForma();
    void CerrarModulo();

    HostOptions m_options;
    ModuleLoader m_loader;
    QWidget* m_area = nullptr;
    QPointer<QWidget> m_forma;
    QLabel* m_estado = nullptr;
};

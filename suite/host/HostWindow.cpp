#include "HostWindow.h"

#include "platform/values/FormatSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>

HostWindow::HostWindow(HostOptions options)
    : m_options(std::move(options))
{
    setObjectName(QStringLiteral("HostWindow"));
    setWindowTitle(QStringLiteral("Zumbek"));
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("AreaModulo"));
    setCentralWidget(m_area);
    m_estado = new QLabel(this);
    statusBar()->addPermanentWidget(m_estado);
    resize(m_options.ancho, m_options.alto);
}

HostWindow::~HostWindow()
{
    CerrarModulo();
}

bool HostWindow::AbrirModulo(const QString& clave)
{
    m_loader.Open(m_options.modulo);
    const QString version = QStringLiteral("1.0;") + DateToStr(Date());
    // The order is positional and must match what the module expects; the password goes straight
    // through and is not kept in a member.
    const QString args[9] = {QString(),           m_options.protocolo, m_options.alias,
                             m_options.servidor,  m_options.usuario,   clave,
                             m_options.empresa,   m_options.parametros, version};
    const int32_t handle = m_loader.Load(args);
    if (handle == 0)
        return false;
    // find knows only widgets of this process and returns null for any other handle.
    QWidget* forma = QWidget::find(WId(uint32_t(handle)));
    if (!forma)
        return false;
    m_forma = forma;
    forma->setParent(m_area);
    forma->move(0, 0);
    forma->show();
    setWindowTitle(QStringLiteral("Zumbek - ") + forma->windowTitle());
    m_estado->setText(QStringLiteral("Usuario: %1   Conexión: %2").arg(m_options.usuario, m_options.protocolo));
    m_estado->setToolTip(m_loader.ServerNameNet() + u' ' + m_loader.ServerGuidNet());
    AjustarForma();
    return true;
}

void HostWindow::AjustarForma()
{
    // Resize events can arrive before a module is open or after it is closed.
    if (m_forma)
        m_loader.Resize(m_area->width(), m_area->height());
}

void HostWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    AjustarForma();
}

void HostWindow::CerrarModulo()
{
    // A normal close comes here twice, from closeEvent and then from the destructor.
    m_loader.Unload();
    m_forma.clear();
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    CerrarModulo();
    event->accept();
}

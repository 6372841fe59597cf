#include "HostOptions.h"
#include "HostWindow.h"
#include "LoginDialog.h"

#include "platform/ui/Dialogs.h"
#include "platform/ui/QtTranslations.h"
#include "suite/base/Application.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

void Nombrar()
{
    QCoreApplication::setApplicationName(QStringLiteral("zumbek-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
}

// Qt's widgets need a display, unless a platform plugin is named.
bool HayPantalla()
{
    return !qEnvironmentVariable("QT_QPA_PLATFORM").isEmpty() || !qEnvironmentVariable("DISPLAY").isEmpty()
           || !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty();
}

// Nobody sees the screen: a run for a screenshot, or a platform without one.
bool SinUsuario(const HostOptions& options)
{
    const QString platform = QGuiApplication::platformName();
    return !options.captura.isEmpty() || platform == u"offscreen" || platform == u"minimal";
}

// The password: environment, then a file, then the login dialog. Never the command line.
bool ObtenerClave(HostOptions& options, QString& clave)
{
    if (qEnvironmentVariableIsSet("ZUMBEK_PASSWORD")) {
        clave = qEnvironmentVariable("ZUMBEK_PASSWORD");
        return true;
    }
    if (!options.archivoClave.isEmpty()) {
        QFile file(options.archivoClave);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("No se pudo leer el archivo de contraseña " + options.archivoClave).toStdString());
        clave = QString::fromUtf8(file.readLine()).remove(u'\r').remove(u'\n');
        return true;
    }
    if (Unattended())
        throw std::runtime_error("Falta la contraseña: sin nadie ante la pantalla no se pide; "
                                 "defina ZUMBEK_PASSWORD o use --password-file");
    LoginDialog dialog(options.usuario, options.servidor);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.usuario = dialog.Usuario();
    clave = dialog.Clave();
    return true;
}

// Opens the module in the host's window and runs until the window closes. Unattended, any
// message shown (on standard error) makes the run fail.
int Ejecutar(HostOptions& options)
{
    QString clave;
    try {
        if (!ObtenerClave(options, clave))
            return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zumbek-host: %s\n", e.what());
        return 2;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = FitToScreen(QSize(options.ancho, options.alto), screen->availableGeometry().size());
        options.ancho = size.width();
        options.alto = size.height();
    }
    HostWindow window(options);
    {
        // The password is wiped as soon as the module has it, whichever way this ends.
        const auto wipe = qScopeGuard([&clave] { clave.fill(u'\0'); });
        try {
            window.show();
            if (!window.AbrirModulo(clave)) {
                ShowException(std::runtime_error("El módulo no pudo abrirse"));
                return 1;
            }
        } catch (const std::exception& e) {
            ShowException(e);
            return 1;
        }
    }
    if (Unattended() && UnattendedMessages() > 0)
        return 1;
    if (!options.captura.isEmpty()) {
        const QString file = options.captura;
        QTimer::singleShot(1500, &window, [&window, file] {
            if (!window.grab().save(file))
                ShowException(std::runtime_error("No se pudo guardar la imagen " + file.toStdString()));
            window.close();
        });
    }
    const int rc = QApplication::exec();
    return Unattended() && UnattendedMessages() > 0 ? 1 : rc;
}

}  // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    {
        // The options first, without a display, so that --help and --version print anywhere.
        QCoreApplication core(argc, argv);
        Nombrar();
        InstallQtTranslations();
        try {
            options = ReadHostOptions(core.arguments());
        } catch (const HostHelpRequested& help) {
            std::fputs(help.what(), stdout);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zumbek-host: %s\n", e.what());
            return 2;
        }
    }
    if (!HayPantalla()) {
        std::fputs("zumbek-host: no hay pantalla (DISPLAY ni WAYLAND_DISPLAY); ejecute con xvfb-run -a, "
                   "o con QT_QPA_PLATFORM=offscreen y --screenshot\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    Nombrar();
    InstallQtTranslations();
    SetUnattended(SinUsuario(options));
    const int rc = Ejecutar(options);
    Application().FreeOwned();
    return rc;
}

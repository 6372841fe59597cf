/*
 * Starts the host program: reads the options, obtains the password, shows the window and has it
 * open the module, then runs the event loop. Each step needs the one before it, and a failed step
 * ends the process before app.exec. The exit code is 2 when options or password cannot be read, 1
 * when the login is cancelled or the module does not open, and 0 after help.
 */
#include "HostOptions.h"
#include "HostWindow.h"
#include "LoginDialog.h"

#include "suite/base/Application.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

// The password: environment, then a file, then the login dialog. Never the command line.
bool ObtenerClave(HostOptions& options, QString& clave)
{
    // A variable that is set but empty still counts: the password is then empty, and neither file
    // nor dialog is tried.
    if (qEnvironmentVariableIsSet("ZUMBEK_PASSWORD")) {
        clave = qEnvironmentVariable("ZUMBEK_PASSWORD");
        return true;
    }
    if (!options.archivoClave.isEmpty()) {
        QFile file(options.archivoClave);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("No se pudo leer el archivo de contraseña " + options.archivoClave).toStdString());
        // Only the first line is used, without its line ending; an empty file gives an empty
        // password.
        clave = QString::fromUtf8(file.readLine()).remove(u'\r').remove(u'\n');
        return true;
    }
    LoginDialog dialog(options.usuario, options.servidor);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog's user name replaces the one in options before main builds HostWindow from them.
    options.usuario = dialog.Usuario();
    clave = dialog.Clave();
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("zumbek-host"));
    // The block below destroys window and options before FreeOwned runs.
    int rc = 0;
    {
        HostOptions options;
        try {
            options = ReadHostOptions(app.arguments());
        } catch (const HostHelpRequested& help) {
            std::fputs(help.what(), stdout);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zumbek-host: %s\n", e.what());
            return 2;
        }
        QString clave;
        try {
            if (!ObtenerClave(options, clave))
                return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zumbek-host: %s\n", e.what());
            return 2;
        }
        HostWindow window(options);
        try {
            window.show();
            if (!window.AbrirModulo(clave)) {
                QMessageBox::critical(&window, QStringLiteral("Zumbek"),
                                      QStringLiteral("El módulo no pudo abrirse."));
                return 1;
            }
        } catch (const std::exception& e) {
            QMessageBox::critical(nullptr, QStringLiteral("Zumbek"), QString::fromUtf8(e.what()));
            return 1;
        }
        clave.fill(u'\0');
        if (!options.captura.isEmpty()) {
            const QString file = options.captura;
            // With window as the timer's context, the callback is dropped if window is destroyed
            // first.
            QTimer::singleShot(1500, &window, [&window, file] {
                if (!window.grab().save(file))
                    std::fprintf(stderr, "zumbek-host: could not save %s\n", qPrintable(file));
                window.close();
            });
        }
        rc = app.exec();
    }
    Application().FreeOwned();
    return rc;
}

#include "HostOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

QString DefaultHostSettingsPath()
{
    // The per-user configuration folder shared by applications, so the path does not depend on the
    // application's name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Zumbek/host.ini");
}

HostOptions ReadHostOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zumbek: carga un módulo y muestra su forma principal."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("Archivo de configuración ([Conexion])."),
                                      QStringLiteral("file"));
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("Ruta del módulo."),
                                    QStringLiteral("path"));
    const QCommandLineOption protocol(QStringLiteral("protocol"),
                                      QStringLiteral("Protocolo: local, http o https."),
                                      QStringLiteral("name"));
    const QCommandLineOption alias(QStringLiteral("alias"), QStringLiteral("Alias de conexión."),
                                   QStringLiteral("name"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Servidor (carpeta de datos para local, host:puerto)."),
                                    QStringLiteral("server"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Usuario."),
                                  QStringLiteral("name"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("Código de empresa."),
                                     QStringLiteral("code"));
    const QCommandLineOption params(QStringLiteral("params"), QStringLiteral("Parámetros adicionales."),
                                    QStringLiteral("text"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Archivo con la contraseña (primera línea)."),
                                          QStringLiteral("file"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Guarda una imagen de la ventana y termina."),
                                        QStringLiteral("file"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Tamaño inicial, ANCHOxALTO."),
                                  QStringLiteral("WxH"));
    parser.addOptions({settings, module, protocol, alias, server, user, company, params, passwordFile,
                       screenshot, size});
    if (!parser.parse(arguments))
        throw std::runtime_error(parser.errorText().toStdString());
    if (parser.isSet(QStringLiteral("help")))
        throw HostHelpRequested(parser.helpText().toStdString());
    if (parser.isSet(QStringLiteral("version")))
        throw HostHelpRequested((QCoreApplication::applicationName() + u' '
                                 + QCoreApplication::applicationVersion() + u'\n').toStdString());
    if (!parser.positionalArguments().isEmpty())
        throw std::runtime_error(("Argumento no reconocido: " + parser.positionalArguments().first()).toStdString());

    HostOptions o;
    const QString settingsPath = parser.isSet(settings) ? parser.value(settings) : DefaultHostSettingsPath();
    if (parser.isSet(settings) && !QFileInfo::exists(settingsPath))
        throw std::runtime_error(("No existe el archivo de configuración " + settingsPath).toStdString());
    if (QFileInfo::exists(settingsPath)) {
        QSettings ini(settingsPath, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Conexion"));
        o.modulo = ini.value(QStringLiteral("Modulo"), o.modulo).toString();
        o.protocolo = ini.value(QStringLiteral("Protocolo"), o.protocolo).toString();
        o.alias = ini.value(QStringLiteral("Alias"), o.alias).toString();
        o.servidor = ini.value(QStringLiteral("Servidor"), o.servidor).toString();
        o.usuario = ini.value(QStringLiteral("Usuario"), o.usuario).toString();
        o.empresa = ini.value(QStringLiteral("Empresa"), o.empresa).toString();
        o.parametros = ini.value(QStringLiteral("Parametros"), o.parametros).toString();
        o.archivoClave = ini.value(QStringLiteral("ArchivoClave"), o.archivoClave).toString();
        ini.endGroup();
    }
    auto take = [&parser](const QCommandLineOption& option, QString& target) {
        if (parser.isSet(option))
            target = parser.value(option);
    };
    take(module, o.modulo);
    take(protocol, o.protocolo);
    take(alias, o.alias);
    take(server, o.servidor);
    take(user, o.usuario);
    take(company, o.empresa);
    take(params, o.parametros);
    take(passwordFile, o.archivoClave);
    take(screenshot, o.captura);
    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).split(u'x');
        bool okW = false, okH = false;
        const int w = wh.value(0).toInt(&okW);
        const int h = wh.value(1).toInt(&okH);
        if (wh.size() != 2 || !okW || !okH || w < 200 || h < 200)
            throw std::runtime_error("--size espera ANCHOxALTO, por ejemplo 1100x760");
        o.ancho = w;
        o.alto = h;
    }
    if (o.modulo.isEmpty())
        o.modulo = QCoreApplication::applicationDirPath() + QStringLiteral("/CTalvorn.oxvm");
    if (o.protocolo == QStringLiteral("local") && !o.servidor.isEmpty())
        o.servidor = QDir(o.servidor).absolutePath();
    return o;
}

QSize FitToScreen(QSize wanted, QSize available)
{
    if (available.isEmpty())
        return wanted;
    return QSize(qMin(wanted.width(), available.width() * 95 / 100),
                 qMin(wanted.height(), available.height() * 95 / 100));
}

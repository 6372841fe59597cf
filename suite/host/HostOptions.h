#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <stdexcept>

// What the host needs to open a module. The password is not part of it on purpose: it is
// asked for, or read from a file or the environment, right before the module is loaded.
struct HostOptions
{
    QString modulo;        // path of CTalvorn.oxvm
    QString protocolo = QStringLiteral("local");
    QString alias;
    QString servidor;
    QString usuario;
    QString empresa = QStringLiteral("1");
    QString parametros;
    QString archivoClave;  // file holding the password (first line)
    QString captura;       // screenshot file; the host saves one and quits
    int ancho = 1100;
    int alto = 760;
};

// --help or --version: the text to print.
struct HostHelpRequested : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Reads the settings file (section [Conexion]) and then the command line over it.
// Throws std::runtime_error with a message for unusable options.
HostOptions ReadHostOptions(const QStringList& arguments);
// The settings file used when --settings is not given.
QString DefaultHostSettingsPath();

// The first window's size: the size wanted, each side at most 95 % of the available screen's.
QSize FitToScreen(QSize wanted, QSize available);

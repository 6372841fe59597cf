/*
 * Derives the paths inside a server data folder, and reads and writes its server.ini. Load starts
 * from the struct's defaults and replaces them with the keys it finds, raising at the first
 * invalid one. Save writes the same keys, so a key added to one has to be added to the other. The
 * folder itself is not stored in the file: dataDir must be set before Save or any of the paths is
 * used.
 */
#include "suite/server/ServerSettings.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString ServerSettings::databaseFile() const
{
    return QDir(dataDir).filePath(QStringLiteral("zumbek.sqlite"));
}

QString ServerSettings::fileStoreDir() const
{
    return QDir(dataDir).filePath(QStringLiteral("files"));
}

QString ServerSettings::settingsFile() const
{
    return QDir(dataDir).filePath(QStringLiteral("server.ini"));
}

ServerSettings ServerSettings::Load(const QString& dir)
{
    QFileInfo info(dir);
    if (!info.isDir())
        throw EServerError(QStringLiteral("La carpeta de datos del servidor no existe: %1").arg(dir));
    ServerSettings s;
    // Made absolute so that the paths derived from it do not move when the process changes its
    // working directory.
    s.dataDir = info.absoluteFilePath();
    if (!QFileInfo::exists(s.settingsFile()))
        return s;

    QSettings ini(s.settingsFile(), QSettings::IniFormat);
    // Case and surrounding blanks do not matter, so " SQLite " is accepted.
    const QString engine = ini.value(QStringLiteral("database/engine"), QStringLiteral("sqlite"))
                               .toString().trimmed().toLower();
    if (engine == u"sqlite")
        s.engine = Engine::SQLite;
    else if (engine == u"postgres" || engine == u"postgresql")
        s.engine = Engine::PostgreSQL;
    else
        throw EServerError(QStringLiteral("Motor de base de datos no soportado: %1").arg(engine));
    s.connection = ini.value(QStringLiteral("database/connection")).toString();
    if (s.engine == Engine::PostgreSQL && s.connection.trimmed().isEmpty())
        throw EServerError(QStringLiteral("Falta la cadena de conexión de PostgreSQL en server.ini"));

    bool ok = true;
    const QVariant limit = ini.value(QStringLiteral("files/max_size"));
    if (limit.isValid()) {
        // An absent key keeps the default, but a key present with an empty value does not parse
        // and raises. 0 is accepted, -1 is not.
        s.maxFileSize = limit.toString().toLongLong(&ok);
        if (!ok || s.maxFileSize < 0)
            throw EServerError(QStringLiteral("Tamaño máximo de archivo no válido en server.ini"));
    }
    s.bareFolder = ini.value(QStringLiteral("files/bare_folder"), s.bareFolder).toString();
    const QVariant threads = ini.value(QStringLiteral("http/threads"));
    if (threads.isValid()) {
        s.threads = threads.toString().toInt(&ok);
        if (!ok || s.threads < 1)
            throw EServerError(QStringLiteral("Número de hilos no válido en server.ini"));
    }
    // A relative path starts at the data folder: with /srv/z, certs/a.pem gives
    // /srv/z/certs/a.pem. An empty value has to stay empty, for it means that TLS is not set; made
    // absolute, it would become the folder's own path.
    auto path = [&](const QString& key) {
        const QString v = ini.value(key).toString().trimmed();
        return v.isEmpty() ? v : QDir(s.dataDir).absoluteFilePath(v);
    };
    s.tlsCertificate = path(QStringLiteral("tls/certificate"));
    s.tlsPrivateKey = path(QStringLiteral("tls/private_key"));
    return s;
}

void ServerSettings::Save() const
{
    {
        QSettings ini(settingsFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/engine"),
                     engine == Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres"));
        ini.setValue(QStringLiteral("database/connection"), connection);
        ini.setValue(QStringLiteral("files/max_size"), QString::number(maxFileSize));
        ini.setValue(QStringLiteral("files/bare_folder"), bareFolder);
        ini.setValue(QStringLiteral("http/threads"), QString::number(threads));
        ini.setValue(QStringLiteral("tls/certificate"), tlsCertificate);
        ini.setValue(QStringLiteral("tls/private_key"), tlsPrivateKey);
        // QSettings raises nothing when a write fails. The sync forces the write now, so that
        // status can tell its outcome.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw EServerError(QStringLiteral("No se pudo escribir %1").arg(settingsFile()));
    }
    QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
}

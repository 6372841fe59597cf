/*
 * Reads the server's settings from server.ini in the data folder, writes them back, and derives
 * paths, connection strings and a row limit from them. Load starts from the struct's defaults,
 * overrides them with the keys present and throws at the first value it cannot accept, so a caller
 * gets either a checked set or an exception. Save writes the same keys without checking them, so a
 * bad value shows only at the next Load. The path methods build on dataDir, which has to be set
 * before they or Save are used.
 */
#include "suite/server/store/ServerSettings.h"

#include "platform/values/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <limits>
#include <type_traits>

// The file methods only build a path and do not look at whether anything is there. After Load the
// path is absolute, because dataDir is.
QString ServerSettings::databaseFile() const
{
    return QDir(dataDir).filePath(QStringLiteral("zumbek.sqlite"));
}

QString ServerSettings::usersFile() const
{
    return QDir(dataDir).filePath(QStringLiteral("users.sqlite"));
}

// libpq takes the last of repeated keywords, so the role's user name wins.
QString ServerSettings::readerConnectionOptions() const
{
    // A blank reader connection derives one from the main string: "host=db user=a" with role r
    // gives "host=db user=a user=r", keeping the other options, any password among them. The role
    // goes in unquoted, which the name pattern in Load allows. A connection of its own is used as
    // written, without the role.
    return readerConnection.trimmed().isEmpty() ? connection + QStringLiteral(" user=") + readerRole
                                                : readerConnection;
}

QString ServerSettings::writerConnectionOptions() const
{
    // Works as for the reader, with the writer's role and string.
    return writerConnection.trimmed().isEmpty() ? connection + QStringLiteral(" user=") + writerRole
                                                : writerConnection;
}

QString ServerSettings::fileStoreDir() const
{
    return QDir(dataDir).filePath(QStringLiteral("files"));
}

QString ServerSettings::settingsFile() const
{
    return QDir(dataDir).filePath(QStringLiteral("server.ini"));
}

int64_t ServerSettings::maxRowSize() const
{
    // An eighth of each thread's share of the memory: 1 GiB with 16 threads gives 1 GiB / 128 = 8
    // MiB. The qMax avoids a division by zero when threads was set without Load.
    const int64_t share = maxMemory / (8 * int64_t(qMax(threads, 1)));
    // A small share is raised to 64 KiB: 16 MiB with 64 threads gives 32 KiB, so 64 KiB is used.
    // maxResultSize is applied last and wins even when it is below that floor.
    return qMin(maxResultSize, qMax<int64_t>(share, 64 * 1024));
}

// Throws EServerError for a missing folder or a bad value. Values are read in a fixed order, so
// with several mistakes only the first is reported.
ServerSettings ServerSettings::Load(const QString& dir)
{
    QFileInfo info(dir);
    if (!info.isDir())
        throw EServerError(QStringLiteral("La carpeta de datos del servidor no existe: %1").arg(dir));
    ServerSettings s;
    // Made absolute, so the derived paths do not change with the working directory.
    s.dataDir = info.absoluteFilePath();
    // A folder without server.ini is valid and runs on the defaults.
    if (!QFileInfo::exists(s.settingsFile()))
        return s;

    QSettings ini(s.settingsFile(), QSettings::IniFormat);
    // A missing key means SQLite. Case and outer blanks do not matter, and both "postgres" and
    // "postgresql" are accepted; Save writes the shorter one.
    const QString engine = ini.value(QStringLiteral("database/engine"), QStringLiteral("sqlite"))
                               .toString().trimmed().toLower();
    if (engine == u"sqlite")
        s.engine = Engine::SQLite;
    else if (engine == u"postgres" || engine == u"postgresql")
        s.engine = Engine::PostgreSQL;
    else
        throw EServerError(QStringLiteral("Motor de base de datos no soportado: %1").arg(engine));
    s.connection = ini.value(QStringLiteral("database/connection")).toString();
    // Only PostgreSQL needs the string; with SQLite it may stay empty.
    if (s.engine == Engine::PostgreSQL && s.connection.trimmed().isEmpty())
        throw EServerError(QStringLiteral("Falta la cadena de conexión de PostgreSQL en server.ini"));

    auto role = [&](const QString& key, QString& value) {
        // The current member serves as the default, so a missing key keeps it, but it is checked
        // all the same. A key present with an empty value is refused.
        value = ini.value(key, value).toString().trimmed();
        static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
        // Lower-case letters, digits and underscores, at most 63 characters, which is PostgreSQL's
        // usual limit for a name. Nothing in such a name needs quoting in a connection string. The
        // check runs with SQLite too.
        if (!plain.match(value).hasMatch())
            throw EServerError(QStringLiteral("Nombre de rol no válido en server.ini (%1): %2").arg(key, value));
    };
    role(QStringLiteral("database/reader_role"), s.readerRole);
    role(QStringLiteral("database/writer_role"), s.writerRole);
    s.readerConnection = ini.value(QStringLiteral("database/reader_connection")).toString();
    s.writerConnection = ini.value(QStringLiteral("database/writer_connection")).toString();

    // A whole number of at least min, or the default when the key is absent.
    auto number = [&](const QString& key, auto& value, long long min, const QString& what) {
        const QVariant v = ini.value(key);
        // Only a missing key keeps the default. One that is present but empty goes on to the
        // conversion and is refused, as is "5.5".
        if (!v.isValid())
            return;
        bool ok = false;
        const long long n = v.toString().trimmed().toLongLong(&ok);
        using T = std::remove_reference_t<decltype(value)>;
        // Tested as long long against the member's own type before the cast: 3000000000 is refused
        // for an int instead of wrapping to a negative number.
        if (!ok || n < min || n > std::numeric_limits<T>::max())
            throw EServerError(QStringLiteral("%1 no válido en server.ini (%2): %3").arg(what, key, v.toString()));
        value = T(n);
    };
    // 0 is allowed, and FileStore takes a limit of 0 as no limit.
    number(QStringLiteral("files/max_size"), s.maxFileSize, 0, QStringLiteral("Tamaño máximo de archivo"));
    // Unlike the numbers, an empty value is accepted here and replaces the default; for FileStore
    // it means bare names stay at the root.
    s.bareFolder = ini.value(QStringLiteral("files/bare_folder"), s.bareFolder).toString();
    // At least one thread, which also keeps the division in maxRowSize meaningful.
    number(QStringLiteral("http/threads"), s.threads, 1, QStringLiteral("Número de hilos"));
    number(QStringLiteral("http/read_timeout"), s.readTimeout, 1, QStringLiteral("Tiempo de espera de lectura"));
    number(QStringLiteral("http/keep_alive"), s.keepAlive, 1, QStringLiteral("Tiempo de una conexión inactiva"));
    number(QStringLiteral("http/max_connections"), s.maxConnections, 1, QStringLiteral("Número máximo de conexiones"));
    number(QStringLiteral("http/max_connections_per_address"), s.maxConnectionsPerAddress, 1,
           QStringLiteral("Número máximo de conexiones por dirección"));
    number(QStringLiteral("limits/max_depth"), s.maxDepth, 2, QStringLiteral("Anidamiento máximo"));
    number(QStringLiteral("limits/body_before_login"), s.bodyBeforeLogin, 1024, QStringLiteral("Tamaño de solicitud sin sesión"));
    number(QStringLiteral("limits/request_deadline"), s.requestDeadline, 1, QStringLiteral("Plazo de una solicitud"));
    number(QStringLiteral("limits/statement_timeout"), s.statementTimeout, 0, QStringLiteral("Tiempo máximo de una sentencia"));
    number(QStringLiteral("limits/max_rows"), s.maxRows, 1, QStringLiteral("Número máximo de filas"));
    number(QStringLiteral("limits/max_result_size"), s.maxResultSize, 1024, QStringLiteral("Tamaño máximo de un resultado"));
    number(QStringLiteral("limits/max_sql_length"), s.maxSqlLength, 64, QStringLiteral("Longitud máxima de una sentencia"));
    // The floor is 16 MiB, given in bytes like the value in the file.
    number(QStringLiteral("limits/max_memory"), s.maxMemory, 16LL * 1024 * 1024, QStringLiteral("Memoria máxima"));
    number(QStringLiteral("login/max_failures"), s.loginMaxFailures, 1, QStringLiteral("Número de intentos fallidos"));
    // 0 is allowed because LoginThrottle takes it as switched off, whereas the failure limit above
    // must be at least 1.
    number(QStringLiteral("login/lockout"), s.loginLockout, 0, QStringLiteral("Tiempo de bloqueo"));
    number(QStringLiteral("login/concurrent_hashes"), s.concurrentHashes, 1, QStringLiteral("Número de contraseñas validadas a la vez"));
    number(QStringLiteral("sessions/idle_timeout"), s.sessionIdleTimeout, 1, QStringLiteral("Tiempo de inactividad de una sesión"));
    auto path = [&](const QString& key) {
        const QString v = ini.value(key).toString().trimmed();
        // A relative path counts from the data folder, not the working directory: "tls/a.pem"
        // under /srv/z gives /srv/z/tls/a.pem, and an absolute one is kept. An empty value stays
        // empty, since resolving it would give the folder itself.
        return v.isEmpty() ? v : QDir(s.dataDir).absoluteFilePath(v);
    };
    s.tlsCertificate = path(QStringLiteral("tls/certificate"));
    s.tlsPrivateKey = path(QStringLiteral("tls/private_key"));
    return s;
}

// Writes every setting, defaults included, so a folder once saved keeps these values even if the
// defaults in the code change later. A key added here needs its counterpart in Load under the same
// name.
void ServerSettings::Save() const
{
    {
        // The inner block destroys the QSettings object before the permissions are set, so it
        // cannot write the file again afterwards.
        QSettings ini(settingsFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("database/engine"),
                     engine == Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres"));
        ini.setValue(QStringLiteral("database/connection"), connection);
        ini.setValue(QStringLiteral("database/reader_role"), readerRole);
        ini.setValue(QStringLiteral("database/writer_role"), writerRole);
        ini.setValue(QStringLiteral("database/reader_connection"), readerConnection);
        ini.setValue(QStringLiteral("database/writer_connection"), writerConnection);
        // Numbers go out as decimal text, the form that number in Load parses.
        ini.setValue(QStringLiteral("files/max_size"), QString::number(maxFileSize));
        ini.setValue(QStringLiteral("files/bare_folder"), bareFolder);
        ini.setValue(QStringLiteral("http/threads"), QString::number(threads));
        ini.setValue(QStringLiteral("http/read_timeout"), QString::number(readTimeout));
        ini.setValue(QStringLiteral("http/keep_alive"), QString::number(keepAlive));
        ini.setValue(QStringLiteral("http/max_connections"), QString::number(maxConnections));
        ini.setValue(QStringLiteral("http/max_connections_per_address"), QString::number(maxConnectionsPerAddress));
        ini.setValue(QStringLiteral("limits/max_depth"), QString::number(maxDepth));
        ini.setValue(QStringLiteral("limits/body_before_login"), QString::number(bodyBeforeLogin));
        ini.setValue(QStringLiteral("limits/request_deadline"), QString::number(requestDeadline));
        ini.setValue(QStringLiteral("limits/statement_timeout"), QString::number(statementTimeout));
        ini.setValue(QStringLiteral("limits/max_rows"), QString::number(maxRows));
        ini.setValue(QStringLiteral("limits/max_result_size"), QString::number(maxResultSize));
        ini.setValue(QStringLiteral("limits/max_sql_length"), QString::number(maxSqlLength));
        ini.setValue(QStringLiteral("limits/max_memory"), QString::number(maxMemory));
        ini.setValue(QStringLiteral("login/max_failures"), QString::number(loginMaxFailures));
        ini.setValue(QStringLiteral("login/lockout"), QString::number(loginLockout));
        ini.setValue(QStringLiteral("login/concurrent_hashes"), QString::number(concurrentHashes));
        ini.setValue(QStringLiteral("sessions/idle_timeout"), QString::number(sessionIdleTimeout));
        // After a Load these are absolute paths, so saving turns a relative entry into an absolute
        // one, and moving the data folder then means editing them.
        ini.setValue(QStringLiteral("tls/certificate"), tlsCertificate);
        ini.setValue(QStringLiteral("tls/private_key"), tlsPrivateKey);
        // setValue only changes memory and reports no error. sync forces the write now, so that
        // status can tell whether it worked.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw EServerError(QStringLiteral("No se pudo escribir %1").arg(settingsFile()));
    }
    // Leaves the file to its owner, because the connection strings in it may hold passwords. It
    // comes after the write, as the file may not exist before.
    QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
}

/*
 * Sets up a server data folder and manages the users in it. Init writes the settings and the
 * readme, loads the settings back, and only then creates the database through a short-lived
 * connection, so the engine named in server.ini decides which steps run. Adding or removing a user
 * first passes through a check that the folder has been set up, then goes to UserStore. Failures
 * found here are raised as EServerError with a message in Spanish.
 */
#include "suite/server/DataFolder.h"

#include "platform/values/Exception.h"
#include "suite/server/db/PgAccess.h"
#include "suite/server/db/Schema.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/db/UserStore.h"
#include "suite/server/demo/DemoData.h"
#include "suite/server/store/ServerSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QUuid>

namespace {

// Written only when a folder has no server.ini, so a default changed here does not reach existing
// folders. Init reads the password of the last section back under the key demo/password, so the
// two names must change together.
const char kSettingsTemplate[] =
    "; Settings of the Zumbek application server.\n"
    "[database]\n"
    "; sqlite (the database file zumbek.sqlite in this folder) or postgres\n"
    "engine=sqlite\n"
    "; PostgreSQL only, in libpq form: host=... port=... dbname=... user=... password=...\n"
    "; the owner of the tables; the client statements log in as the two roles below\n"
    "connection=\n"
    "reader_role=zumbek_lector\n"
    "writer_role=zumbek_escritor\n"
    "; their own connection strings, when not the one above with user= the role\n"
    "reader_connection=\n"
    "writer_connection=\n"
    "\n"
    "[files]\n"
    "; largest file accepted by PutFile, in bytes\n"
    "max_size=67108864\n"
    "\n"
    "[http]\n"
    "; worker threads, and seconds one read or write on a socket may wait\n"
    "threads=64\n"
    "read_timeout=10\n"
    "\n"
    "[limits]\n"
    "; nesting of arrays in a value; bytes of a request without a session; seconds to\n"
    "; receive a whole request; seconds one statement may run (0: no limit); rows and\n"
    "; bytes of one result\n"
    "max_depth=32\n"
    "body_before_login=65536\n"
    "request_deadline=30\n"
    "statement_timeout=30\n"
    "max_rows=200000\n"
    "max_result_size=67108864\n"
    "\n"
    "[login]\n"
    "; failed logins of a user (four times as many from one address) within lockout\n"
    "; seconds lock them for lockout seconds\n"
    "max_failures=5\n"
    "lockout=60\n"
    "\n"
    "[sessions]\n"
    "; seconds a session lives without a request\n"
    "idle_timeout=28800\n"
    "\n"
    "[tls]\n"
    "; PEM certificate and private key; HTTPS is served when both are set\n"
    "certificate=\n"
    "private_key=\n"
    "\n"
    "[demo]\n"
    "; password of the user \"demo\" created by \"init --demo\" (ZUMBEK_DEMO_PASSWORD overrides it)\n"
    "password=demo\n";

const char kReadme[] =
    "Zumbek application server data folder\n"
    "\n"
    "server.ini     settings (database engine, connection, file size limit, TLS)\n"
    "zumbek.sqlite  the SQLite database (engine=sqlite)\n"
    "users.sqlite   the users and their password hashes (engine=sqlite)\n"
    "files/         the file store; C:\\Zumbek\\... paths land in files/c/Zumbek/..., bare names in\n"
    "               the folder [files] bare_folder (default C:\\Zumbek\\Pelm\\nm\\wrk\\)\n"
    "\n"
    "zumbek-appserver serve DIR [--listen HOST:PORT]   serves this folder (default 127.0.0.1:8211)\n"
    "zumbek-appserver user add DIR NAME                adds a user; the password is read from stdin\n"
    "\n"
    "\"init --demo\" creates the user \"demo\" with the [demo] password of server.ini\n"
    "(\"demo\" unless changed) or with ZUMBEK_DEMO_PASSWORD when that is set.\n"
    "Change it with \"zumbek-appserver user add DIR demo\".\n";

// Replaces the whole file. A failed open and a write that takes fewer bytes than given raise the
// same error; line ends stay as they are in contents, since the file is not opened in text mode.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size())
        throw EServerError(QStringLiteral("No se pudo escribir %1").arg(path));
}

// Runs job on a connection of its own and unregisters it afterwards, whether job returns or
// throws.
template <typename Job>
void withDatabase(const ServerSettings& s, bool create, Job job)
{
    // Qt keeps connections in a registry by name, and opening a second one under the same name
    // would replace the first; the UUID, 32 hex digits, keeps each call apart.
    const QString name = QStringLiteral("zbinit_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = ServerDatabase::OpenDirect(s, name, create);
        try {
            job(db);
        } catch (...) {
            db.close();
            // Drops this handle's reference first: removeDatabase expects that no QSqlDatabase
            // still uses the connection. On the normal path the end of the inner block does the
            // same.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

namespace DataFolder {

void Init(const QString& dir, bool demo, QDate demoOpenMonth)
{
    // mkpath also succeeds when the folder is already there, so a prepared folder is accepted.
    if (!QDir().mkpath(dir))
        throw EServerError(QStringLiteral("No se pudo crear la carpeta %1").arg(dir));
    const QString settingsPath = QDir(dir).filePath(QStringLiteral("server.ini"));
    if (!QFileInfo::exists(settingsPath)) {
        writeFile(settingsPath, QByteArray(kSettingsTemplate));
        // The file may hold database passwords, so only its owner may read or write it. A
        // server.ini that already existed keeps its permissions.
        QFile::setPermissions(settingsPath, QFile::ReadOwner | QFile::WriteOwner);
    }
    writeFile(QDir(dir).filePath(QStringLiteral("README.txt")), QByteArray(kReadme));
    const ServerSettings s = ServerSettings::Load(dir);
    // Stays ahead of the try block: the clean-up there deletes the database file, which must not
    // be one from an earlier set-up.
    if (s.engine == ServerSettings::Engine::SQLite && QFileInfo::exists(s.databaseFile()))
        throw EServerError(QStringLiteral("La carpeta %1 ya tiene base de datos").arg(dir));
    if (!QDir().mkpath(s.fileStoreDir()))
        throw EServerError(QStringLiteral("No se pudo crear la carpeta %1").arg(s.fileStoreDir()));

    // Settled before the database is created, so a missing password stops Init with nothing to
    // undo there. A variable that is set but empty counts as not set.
    QString demoPassword;
    if (demo) {
        demoPassword = qEnvironmentVariable("ZUMBEK_DEMO_PASSWORD");
        if (demoPassword.isEmpty())
            demoPassword = QSettings(settingsPath, QSettings::IniFormat)
                               .value(QStringLiteral("demo/password")).toString();
        if (demoPassword.isEmpty())
            throw EServerError(QStringLiteral(
                "Falta la contraseña del usuario demo: defina ZUMBEK_DEMO_PASSWORD o [demo] password en server.ini"));
    }
    try {
        withDatabase(s, true, [&](QSqlDatabase& db) {
            CreateSchema(db);
            if (demo)
                FillDemoData(db, s.fileStoreDir(), demoOpenMonth);
            if (s.engine == ServerSettings::Engine::PostgreSQL) {
                UserStore::Prepare(db, s);
                PgAccess::Prepare(db, s, true);
            }
        });
        // Runs once the set-up connection is closed, and inside the try so that a failure here
        // also removes the new SQLite files.
        if (demo)
            UserStore::AddUser(s, QStringLiteral("demo"), demoPassword);
    } catch (...) {
        // A half-made SQLite database would block the next attempt.
        if (s.engine == ServerSettings::Engine::SQLite)
            for (const QString& file : {s.databaseFile(), s.usersFile()})
                for (const char* suffix : {"", "-wal", "-shm"})
                    QFile::remove(file + QLatin1String(suffix));
        // The caller gets the original error; removing a file that does not exist just returns
        // false, which is ignored.
        throw;
    }
}

namespace {

// Loads the settings for work on an existing folder. Only SQLite can be checked by looking for a
// file; with PostgreSQL the settings are returned without looking at the database.
ServerSettings initialized(const QString& dir)
{
    ServerSettings s = ServerSettings::Load(dir);
    if (s.engine == ServerSettings::Engine::SQLite && !QFileInfo::exists(s.databaseFile()))
        throw EServerError(QStringLiteral(
            "La carpeta %1 no tiene base de datos; créela con \"zumbek-appserver init\"").arg(dir));
    return s;
}

} // namespace

void AddUser(const QString& dir, const QString& name, const QString& password)
{
    UserStore::AddUser(initialized(dir), name, password);
}

void RemoveUser(const QString& dir, const QString& name)
{
    UserStore::RemoveUser(initialized(dir), name);
}

} // namespace DataFolder

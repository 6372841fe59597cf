#pragma once

#include <QString>

#include <cstdint>

// The settings of a server data folder, kept in DIR/server.ini.
struct ServerSettings
{
    enum class Engine { SQLite, PostgreSQL };

    QString dataDir;                 // absolute path of the data folder
    Engine engine = Engine::SQLite;
    QString connection;              // PostgreSQL connection string (libpq key=value form)
    int64_t maxFileSize = 64LL * 1024 * 1024;
    // Server folder where bare file names (no folder part) are kept.
    QString bareFolder = QStringLiteral("C:\\Zumbek\\Pelm\\nm\\wrk\\");
    QString tlsCertificate;          // PEM files; TLS is on when both are set
    QString tlsPrivateKey;
    int threads = 8;                 // HTTP worker threads

    QString databaseFile() const;    // the SQLite database in the data folder
    QString fileStoreDir() const;    // DIR/files
    QString settingsFile() const;    // DIR/server.ini

    // Reads DIR/server.ini; a missing file gives the defaults. Raises EServerError when the
    // folder does not exist or a setting is invalid.
    static ServerSettings Load(const QString& dataDir);
    // Writes the settings to DIR/server.ini, readable by the owner only.
    void Save() const;
};

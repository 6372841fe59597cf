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
    // PostgreSQL: the login roles of the client statements. Provider reads run as the reader
    // (SELECT grants only), EjecutarSQL as the writer (the application's tables only); the
    // connection above is the owner's, used by the server itself and never for client text.
    QString readerRole = QStringLiteral("zumbek_lector");
    QString writerRole = QStringLiteral("zumbek_escritor");
    QString readerConnection;        // empty: connection with user=readerRole
    QString writerConnection;        // empty: connection with user=writerRole
    QString tlsCertificate;          // PEM files; TLS is on when both are set
    QString tlsPrivateKey;
    int threads = 64;                // HTTP worker threads
    int readTimeout = 10;            // seconds one read or write on a socket may wait
    int keepAlive = 5;               // seconds an idle connection stays open between requests
    int maxConnections = 16384;      // open client connections in all (within the file limit)
    int maxConnectionsPerAddress = 256;  // open client connections from one address

    // Limits on what one request may cost.
    int maxDepth = 32;                       // nesting of arrays in a value
    int64_t bodyBeforeLogin = 64 * 1024;     // bytes of a body without a valid session
    int requestDeadline = 30;                // seconds to receive a whole body
    int statementTimeout = 30;               // seconds one statement may run; 0 = no limit
    int maxRows = 200000;                    // rows of one result
    int64_t maxResultSize = 64LL * 1024 * 1024;  // bytes of one result, roughly
    int64_t maxSqlLength = 1024 * 1024;      // characters of one client statement's text
    int64_t maxMemory = 1024LL * 1024 * 1024;  // bytes the server's results in flight may hold in all
    int loginMaxFailures = 5;                // failed logins per user or address ...
    int loginLockout = 60;                   // ... within this many seconds lock it for as long
    int concurrentHashes = 4;                // password hashes (64 MiB each) computed at once
    int sessionIdleTimeout = 8 * 3600;       // seconds a session lives without a request

    QString databaseFile() const;    // the SQLite database in the data folder
    QString usersFile() const;       // the SQLite store of users and their password hashes
    QString readerConnectionOptions() const;
    QString writerConnectionOptions() const;
    QString fileStoreDir() const;    // DIR/files
    QString settingsFile() const;    // DIR/server.ini
    // Bytes of one row of a client's result: each worker's database client may hold a row twice
    // while it arrives, so that all of them together keep within a quarter of maxMemory.
    int64_t maxRowSize() const;

    // Reads DIR/server.ini; a missing file gives the defaults. Raises EServerError when the
    // folder does not exist or a setting is invalid.
    static ServerSettings Load(const QString& dataDir);
    // Writes the settings to DIR/server.ini, readable by the owner only.
    void Save() const;
};

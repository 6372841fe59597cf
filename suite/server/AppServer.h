#pragma once

#include "platform/Variant.h"
#include "platform/data/DataPacket.h"
#include "suite/server/FileStore.h"
#include "suite/server/ServerDatabase.h"
#include "suite/server/ServerSettings.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The application server on one data folder: sessions, providers and remote methods.
// Thread-safe: every thread works on its own database connections.
class AppServer
{
public:
    explicit AppServer(const QString& dataDir);
    ~AppServer();

    // One server per data folder inside this process, shared by its local connections.
    static std::shared_ptr<AppServer> Shared(const QString& dataDir);

    const ServerSettings& settings() const { return m_settings; }
    QString DriverName() const { return m_db.driverName(); }

    // Checks the password and answers a new session token. serverName is the client's
    // server object ("ZTalvorn.ZTalvornDmr"); its first part names the program whose
    // settings text "IniServidor" keeps. address names the client in the log and the
    // throttling of failed logins ("local" in process).
    QString Login(const QString& user, const QString& password, const QString& serverName,
                  const QString& address = QStringLiteral("local"));
    void Logout(const QString& session);
    // True for a session that is open and not idle past its time; touches it.
    bool HasSession(const QString& session);

    // Where the server's log lines go (by default standard error). Never given a password.
    void SetLogSink(std::function<void(const QString&)> sink);

    // Runs the client's statement read-only with its parameters bound by name.
    TDataPacket GetRecords(const QString& session, const QString& providerName,
                           const QString& commandText, const QList<TParamValue>& params);
    // Remote methods by name; arguments in and out.
    Variant Call(const QString& session, const QString& method, QList<Variant>& args);

    static bool IsProvider(const QString& name);

private:
    struct Session
    {
        QString user;
        QString program;
        std::chrono::steady_clock::time_point lastUsed;
    };
    struct Failures
    {
        int count = 0;
        std::chrono::steady_clock::time_point first;
        std::chrono::steady_clock::time_point lockedUntil;
    };

    Session session(const QString& token);
    void checkLockout(const QString& key, std::chrono::steady_clock::time_point now);
    void noteFailure(const QString& key, int limit, std::chrono::steady_clock::time_point now);
    void log(const QString& line);
    int Generic(const Session& s, const Variant& in, Variant& out);
    int IniServidor(const Session& s, const QList<Variant>& in, QList<Variant>& results);
    int EjecutarSQL(const Variant& in, QString& message);
    int DiviPol(const Variant& in, Variant& out, QString& message);

    ServerSettings m_settings;
    ServerDatabase m_db;
    FileStore m_files;
    mutable QMutex m_mutex;
    QHash<QString, Session> m_sessions;
    QHash<QString, Failures> m_failures;
    std::function<void(const QString&)> m_log;
};

#pragma once

#include "platform/data/DataPacket.h"
#include "platform/values/Variant.h"
#include "suite/server/db/ClientStatements.h"
#include "suite/server/db/ServerDatabase.h"
#include "suite/server/store/FileStore.h"
#include "suite/server/store/LoginThrottle.h"
#include "suite/server/store/ServerSettings.h"
#include "suite/server/store/UserStamps.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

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
    // throttling of failed logins ("local" in process). The attempt is counted before the
    // password is checked; waiting for the throttle and for a turn to hash ends at the
    // request's deadline (by default the request deadline of the settings from now).
    QString Login(const QString& user, const QString& password, const QString& serverName,
                  const QString& address = QStringLiteral("local"),
                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    void Logout(const QString& session);

    // An open session as checked for one request.
    struct Session
    {
        QString user;
        QString program;
        QString stamp;  // the user's credential stamp at login
        std::chrono::steady_clock::time_point lastUsed;
    };
    // The session when it is open, not idle past its time and its user still has the
    // credentials it was opened with; touches it. None otherwise.
    std::optional<Session> FindSession(const QString& session);
    bool HasSession(const QString& session) { return FindSession(session).has_value(); }

    // Where the server's log lines go (by default standard error). Never given a password.
    void SetLogSink(std::function<void(const QString&)> sink);

    // Runs the client's statement read-only with its parameters bound by name.
    TDataPacket GetRecords(const QString& session, const QString& providerName,
                           const QString& commandText, const QList<TParamValue>& params);
    // The same for a session already checked for this request. With keep, the result's share
    // of the results' budget goes there, to be held until its reply has been handed over.
    TDataPacket GetRecords(const Session& s, const QString& providerName, const QString& commandText,
                           const QList<TParamValue>& params, SqlValues::ResultShare* keep = nullptr);
    // Remote methods by name; arguments in and out. A file got ("GetFile") holds a share of the
    // results' budget for itself and its encoded reply: in keep when given, else until return.
    Variant Call(const QString& session, const QString& method, QList<Variant>& args);
    Variant Call(const Session& s, const QString& method, QList<Variant>& args,
                 SqlValues::ResultShare* keep = nullptr);

    // What the results and files in flight hold now of their budget (a quarter of the ceiling).
    int64_t ResultsHeld() const { return m_clients.Held(); }

    // Generic "PutFile" with the file as base64 text (FilePutText::Find), decoded piece by piece
    // into the store: answers as Generic does, with its out array.
    int PutFileText(const Session& s, const QString& remoteName, std::string_view base64, Variant& out);

    static bool IsProvider(const QString& name);

private:
    Session session(const QString& token);
    void log(const QString& line);
    void checkLength(const QString& sql) const;
    int Generic(const Session& s, const Variant& in, Variant& out, SqlValues::ResultShare* keep = nullptr);
    QByteArray getFile(const QString& remoteName, SqlValues::ResultShare& share);
    void storeFile(const QString& remoteName, qint64 size, const FilePieces& pieces);
    int IniServidor(const Session& s, const QList<Variant>& in, QList<Variant>& results);
    int EjecutarSQL(const Variant& in, QString& message);
    int DiviPol(const Variant& in, Variant& out, QString& message);

    ServerSettings m_settings;
    ServerDatabase m_db;
    ClientStatements m_clients;
    FileStore m_files;
    mutable QMutex m_mutex;
    QHash<QString, Session> m_sessions;
    std::unique_ptr<UserStamps> m_stamps;  // SQLite only
    LoginThrottle m_throttle;
    std::function<void(const QString&)> m_log;
};

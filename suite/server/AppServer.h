#pragma once

#include "platform/Variant.h"
#include "platform/data/DataPacket.h"
#include "suite/server/FileStore.h"
#include "suite/server/ServerDatabase.h"
#include "suite/server/ServerSettings.h"

#include <QHash>
#include <QMutex>
#include <QString>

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
    // settings text "IniServidor" keeps.
    QString Login(const QString& user, const QString& password, const QString& serverName);
    void Logout(const QString& session);
    bool HasSession(const QString& session) const;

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
    };

    Session session(const QString& token) const;
    int Generic(const Session& s, const Variant& in, Variant& out);
    int IniServidor(const Session& s, const QList<Variant>& in, QList<Variant>& results);
    int EjecutarSQL(const Variant& in, QString& message);
    int DiviPol(const Variant& in, Variant& out, QString& message);

    ServerSettings m_settings;
    ServerDatabase m_db;
    FileStore m_files;
    mutable QMutex m_mutex;
    QHash<QString, Session> m_sessions;
};

#pragma once

#include "platform/data/DataPacket.h"
#include "platform/values/Variant.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// The connection to the application server. Protocol "local" runs the server in this process
// on the data folder named by Server; "http" and "https" reach a zumbek-appserver at
// Server = "host:port". Calls are synchronous; server failures raise EServerError with the
// server's message. The password given to Login is used once and never kept.
class TDCOMConnection : public QObject, public IAppServer
{
    Q_OBJECT
public:
    explicit TDCOMConnection(QObject* owner = nullptr);
    ~TDCOMConnection() override;

    QString ServerGUID() const { return m_serverGUID; }
    void SetServerGUID(const QString& value) { m_serverGUID = value; }
    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString& value) { m_serverName = value; }
    QString Protocol() const { return m_protocol; }
    void SetProtocol(const QString& value);  // closes an open connection
    QString Server() const { return m_server; }
    void SetServer(const QString& value);    // closes an open connection

    bool Connected() const;
    void SetConnected(bool value);
    void Open();   // reaches the server; raises EServerError when it cannot
    void Close();  // ends the session, if any, and the connection

    // Opens when needed and logs in; raises EServerError("...usuario o contraseña...") on refusal.
    void Login(const QString& user, const QString& password);
    bool LoggedIn() const { return !m_session.isEmpty(); }
    QString UserName() const { return m_user; }
    QString DriverName() const { return m_driver; }  // the server's database driver, after Login

    // A remote method by name; arguments in and out by reference.
    Variant AppServerCall(const QString& method, QList<Variant>& args);

    TDataPacket GetRecords(const QString& providerName, const QString& commandText,
                           const QList<TParamValue>& params) override;
    Variant Call(const QString& method, QList<Variant>& args) override;

    // Server round trips (GetRecords and remote calls) made so far.
    uint64_t CallCount() const { return m_calls; }

    class Transport;

private:
    Transport& transport();

    QString m_serverGUID;
    QString m_serverName;
    QString m_protocol = QStringLiteral("local");
    QString m_server;
    QString m_user;
    QString m_driver;
    QString m_session;
    std::unique_ptr<Transport> m_transport;
    std::atomic<uint64_t> m_calls{0};
};

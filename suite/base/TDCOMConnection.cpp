/*
 * Gives callers one connection to the application server, reached either inside this process or
 * over HTTP or HTTPS. Open picks the transport from the protocol text, and the calls open it on
 * demand. Login stores the session that later calls pass along, so calls made before it carry an
 * empty one. Changing the protocol or the server closes the connection and ends that session.
 * Failures of the HTTP exchange, and replies that do not say "ok", reach the caller as
 * EServerError.
 */
#include "suite/base/TDCOMConnection.h"

#include "suite/base/HttpClient.h"

#include "platform/values/Exception.h"
#include "suite/server/AppServer.h"
#include "suite/server/wire/WireFormat.h"

#include <httplib.h>

#include <memory>
#include <mutex>


// What the connection needs from either kind of server. Call takes its arguments by non-const
// reference because the server may hand back changed values in them.
class TDCOMConnection::Transport
{
public:
    virtual ~Transport() = default;
    virtual QString Login(const QString& user, const QString& password, const QString& serverName,
                          QString& driver) = 0;
    virtual void Logout(const QString& session) = 0;
    virtual TDataPacket GetRecords(const QString& session, const QString& provider,
                                   const QString& command, const QList<TParamValue>& params) = 0;
    virtual Variant Call(const QString& session, const QString& method, QList<Variant>& args) = 0;
};

namespace {

class LocalTransport final : public TDCOMConnection::Transport
{
public:
    // With the local protocol the connection's server text arrives here and serves as the data
    // directory.
    explicit LocalTransport(const QString& dataDir) : m_app(AppServer::Shared(dataDir)) {}

    QString Login(const QString& user, const QString& password, const QString& serverName,
                  QString& driver) override
    {
        const QString session = m_app->Login(user, password, serverName);
        driver = m_app->DriverName();
        return session;
    }
    void Logout(const QString& session) override { m_app->Logout(session); }
    TDataPacket GetRecords(const QString& session, const QString& provider, const QString& command,
                           const QList<TParamValue>& params) override
    {
        return m_app->GetRecords(session, provider, command, params);
    }
    Variant Call(const QString& session, const QString& method, QList<Variant>& args) override
    {
        return m_app->Call(session, method, args);
    }

private:
    std::shared_ptr<AppServer> m_app;
};

// What failed, in the user's words: which server, what happened and what to check.
QString communicationError(const QString& address, const QString& what)
{
    return QStringLiteral("Error de comunicación con el servidor de aplicaciones %1: %2.").arg(address, what);
}

// Maps the HTTPS library's error code to the same Spanish wording the plain client uses, so both
// protocols report alike.
QString communicationError(httplib::Error error, const QString& address, const std::string& host, int port)
{
    QString what;
    switch (error) {
    case httplib::Error::Connection:
        // The library's code does not tell a refused port from an unknown host, so one more
        // connection is tried, for up to 3 seconds, to find out. The answer describes that second
        // attempt: a server that has come up meanwhile yields the general Unreachable text.
        what = HttpClient::Describe(HttpClient::Probe(host, port, 3000), host, port);
        break;
    case httplib::Error::ConnectionTimeout:
        what = HttpClient::Describe(HttpClient::Failure::TimedOut, host, port);
        break;
    case httplib::Error::SSLServerVerification:
        what = QStringLiteral("se rechazó el certificado del servidor (no es de confianza o no corresponde a la "
                              "dirección). Verifique el certificado del servidor o el archivo indicado en ZUMBEK_TLS_CA");
        break;
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
        what = QStringLiteral("no se pudo establecer la conexión segura (HTTPS). Verifique que el servidor atienda "
                              "HTTPS en ese puerto y los certificados de confianza");
        break;
    case httplib::Error::Read:
    case httplib::Error::Write:
        what = HttpClient::Describe(HttpClient::Failure::Cut, host, port);
        break;
    default:
        what = QStringLiteral("falló la comunicación (%1)").arg(QString::fromStdString(httplib::to_string(error)));
        break;
    }
    return communicationError(address, what);
}

class HttpTransport final : public TDCOMConnection::Transport
{
public:
    // Only parses the address and prepares one of the two clients; an unreachable server shows up
    // at the first request, not here.
    HttpTransport(const QString& scheme, const QString& server)
    {
        const QString address = server.trimmed();
        m_address = address;
        if (address.isEmpty())
            throw EServerError(QStringLiteral("Error: falta la dirección del servidor de aplicaciones (host:puerto)"));
        QString host = address;
        m_port = scheme == u"https" ? 443 : 80;
        const int colon = int(address.lastIndexOf(u':'));
        // The last colon starts the port unless the address ends in a bracket, where it belongs to
        // an IPv6 host. "[::1]:8080" gives "[::1]" and 8080, while "[::1]" keeps the scheme's
        // default port. A port that is not a number becomes 0.
        if (colon > 0 && !address.endsWith(u']')) {
            host = address.left(colon);
            m_port = address.mid(colon + 1).toInt();
        }
        // Brackets are address syntax and not part of the host, so "[::1]" is stored as "::1" for
        // connecting and probing.
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        m_host = host.toStdString();
        // Returning here leaves m_client null; post relies on exactly one of the two clients being
        // set.
        if (scheme == u"http") {
            m_plain = std::make_unique<HttpClient>(m_host, m_port, address.toStdString());
            m_plain->SetTimeouts(10 * 1000, 300 * 1000, 300 * 1000);
            return;
        }
        m_client = std::make_unique<httplib::Client>((scheme + QStringLiteral("://") + address).toStdString());
        if (!m_client->is_valid())
            throw EServerError(QStringLiteral("Error: dirección del servidor de aplicaciones no válida: %1").arg(address));
        m_client->set_connection_timeout(10, 0);
        m_client->set_read_timeout(300, 0);
        m_client->set_write_timeout(300, 0);
        m_client->set_keep_alive(true);
        m_client->set_tcp_nodelay(true);
        // When the variable is unset or empty, the library's default certificates stay in use.
        // Verification is on in either case.
        const QByteArray ca = qgetenv("ZUMBEK_TLS_CA");
        if (!ca.isEmpty())
            m_client->set_ca_cert_path(ca.constData());
        m_client->enable_server_certificate_verification(true);
    }

    QString Login(const QString& user, const QString& password, const QString& serverName,
                  QString& driver) override
    {
        const auto out = post("/v1/login", WireFormat::LoginRequest(user, password, serverName));
        // The driver is optional in the reply and becomes empty when absent; the session is read
        // without such a check.
        driver = out->Has("driver") ? out->Text("driver") : QString();
        return out->Text("session");
    }
    void Logout(const QString& session) override
    {
        post("/v1/logout", WireFormat::LogoutRequest(session));
    }
    // Every call names its session in a header too, so that the server checks it before it
    // reads the body.
    TDataPacket GetRecords(const QString& session, const QString& provider, const QString& command,
                           const QList<TParamValue>& params) override
    {
        const auto out = post("/v1/records", WireFormat::RecordsRequest(session, provider, command, params),
                                          session);
        return out->Packet("packet");
    }
    Variant Call(const QString& session, const QString& method, QList<Variant>& args) override
    {
        const auto out = post("/v1/call", WireFormat::CallRequest(session, method, args), session);
        QList<Variant> back = out->Args("args");
        // Copies the returned arguments over the caller's, up to the shorter list: with three sent
        // and two returned, the third keeps its value.
        for (int k = 0; k < args.size() && k < back.size(); ++k)
            args[k] = back[k];
        return out->Value("result");
    }

private:
    // The reply's body, once it says "ok"; its "error" raised otherwise.
    std::unique_ptr<const WireFormat::Body> post(const char* path, const std::string& text, const QString& session = {})
    {
        // Held for the whole exchange, since the plain client serves one caller at a time; a
        // second thread waits until the first reply has been decoded.
        std::lock_guard lock(m_mutex);
        int status = 0;
        std::string reply;
        if (m_plain) {
            // The plain client takes whole header lines, hence the line ending. An empty session,
            // as at login, sends no such header.
            const std::string bearer =
                session.isEmpty() ? std::string() : "Authorization: Bearer " + session.toStdString() + "\r\n";
            try {
                HttpClient::Reply res = m_plain->Post(path, kJson, text, bearer);
                status = res.status;
                reply = std::move(res.body);
            } catch (const HttpClient::Error& e) {
                // Rethrown with the server's address added, which the client's own message leaves
                // out.
                throw EServerError(communicationError(m_address, e.Message()));
            }
        } else {
            httplib::Headers headers;
            if (!session.isEmpty())
                headers.emplace("Authorization", "Bearer " + session.toStdString());
            auto res = m_client->Post(path, headers, text, kJson);
            if (!res)
                throw EServerError(communicationError(res.error(), m_address, m_host, m_port));
            status = res->status;
            reply = std::move(res->body);
        }
        std::unique_ptr<const WireFormat::Body> out;
        try {
            out = std::make_unique<const WireFormat::Body>(std::move(reply));
        } catch (const Exception&) {
            // The HTTP status is used only here, when the body cannot be decoded. A decodable body
            // is judged by its "ok" alone, whatever the status was.
            throw EServerError(QStringLiteral("Error: respuesta no válida del servidor de aplicaciones (HTTP %1)")
                                   .arg(status));
        }
        // A reply without "ok" counts as a failure. The general text stands in when "error" is
        // missing or is not text.
        if (!out->Has("ok") || !out->Bool("ok")) {
            throw EServerError(out->IsText("error") ? out->Text("error")
                                                    : QStringLiteral("Error del servidor de aplicaciones"));
        }
        return out;
    }

    static constexpr const char* kJson = "application/json; charset=utf-8";

    std::mutex m_mutex;
    std::unique_ptr<HttpClient> m_plain;        // http
    std::unique_ptr<httplib::Client> m_client;  // https
    QString m_address;
    std::string m_host;
    int m_port = 0;
};

} // namespace

TDCOMConnection::TDCOMConnection(QObject* owner) : QObject(owner) {}

// Close swallows only the platform's Exception at logout; anything else is stopped here, because
// an exception leaving a destructor would end the process.
TDCOMConnection::~TDCOMConnection()
{
    try {
        Close();
    } catch (...) {
    }
}

// The raw texts are compared, so going from "http" to "HTTP" also closes the connection, although
// Open treats both alike.
void TDCOMConnection::SetProtocol(const QString& value)
{
    if (value == m_protocol)
        return;
    Close();
    m_protocol = value;
}

void TDCOMConnection::SetServer(const QString& value)
{
    if (value == m_server)
        return;
    Close();
    m_server = value;
}

// True once a transport exists, which does not mean that the server has answered or that a user is
// logged in.
bool TDCOMConnection::Connected() const
{
    return m_transport != nullptr;
}

void TDCOMConnection::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

// Does nothing when already open. If the transport's constructor throws, m_transport stays null
// and a later call tries again.
void TDCOMConnection::Open()
{
    if (m_transport)
        return;
    const QString protocol = m_protocol.trimmed().toLower();
    if (protocol.isEmpty() || protocol == u"local")
        m_transport = std::make_unique<LocalTransport>(m_server);
    else if (protocol == u"http" || protocol == u"https")
        m_transport = std::make_unique<HttpTransport>(protocol, m_server);
    else
        throw EServerError(QStringLiteral("Error: protocolo de conexión no soportado \"%1\"").arg(m_protocol));
}

void TDCOMConnection::Close()
{
    if (!m_transport)
        return;
    // The transport and session are taken out of the members before the logout, so the connection
    // already counts as closed even if that request fails. The transport itself is destroyed on
    // return.
    std::unique_ptr<Transport> t = std::move(m_transport);
    const QString session = m_session;
    m_session.clear();
    m_user.clear();
    m_driver.clear();
    if (!session.isEmpty()) {
        try {
            t->Logout(session);
        } catch (const Exception&) {
            // The server may already be gone; the session ends with it.
        }
    }
}

// Every call passes through here, so using the connection after Close reopens it, but with an
// empty session until the next Login.
TDCOMConnection::Transport& TDCOMConnection::transport()
{
    Open();
    return *m_transport;
}

void TDCOMConnection::Login(const QString& user, const QString& password)
{
    Transport& t = transport();
    // A previous session is ended first, so that logging in twice does not leave it open. An error
    // from this logout reaches the caller and the new login is not tried.
    if (!m_session.isEmpty()) {
        t.Logout(m_session);
        m_session.clear();
    }
    QString driver;
    // Assigned only when the server accepts, so a refused login leaves the session empty.
    m_session = t.Login(user, password, m_serverName, driver);
    m_user = user;
    m_driver = driver;
}

Variant TDCOMConnection::AppServerCall(const QString& method, QList<Variant>& args)
{
    // Counted before the transport is used, so failed calls count too; logins and logouts do not.
    ++m_calls;
    return transport().Call(m_session, method, args);
}

TDataPacket TDCOMConnection::GetRecords(const QString& providerName, const QString& commandText,
                                        const QList<TParamValue>& params)
{
    ++m_calls;
    return transport().GetRecords(m_session, providerName, commandText, params);
}

// Same as AppServerCall, including the counting and the values written back into args.
Variant TDCOMConnection::Call(const QString& method, QList<Variant>& args)
{
    return AppServerCall(method, args);
}

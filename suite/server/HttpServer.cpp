#include "suite/server/HttpServer.h"

#include "platform/Exception.h"
#include "suite/server/AppServer.h"
#include "suite/server/WireFormat.h"

#include <httplib.h>

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

void reply(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

void fail(httplib::Response& res, int status, const QString& message)
{
    reply(res, status, json{{"protocol", WireFormat::kVersion}, {"ok", false},
                            {"error", WireFormat::Utf8(message)}});
}

bool isSessionError(const QString& message)
{
    return message.contains(QStringLiteral("sesión no válida"));
}

// Runs one request; every failure becomes an answer with the message.
template <typename Handler>
httplib::Server::Handler guarded(Handler handler)
{
    return [handler](const httplib::Request& req, httplib::Response& res) {
        try {
            const json body = WireFormat::Parse(req.body);
            json out = handler(body);
            out["protocol"] = WireFormat::kVersion;
            out["ok"] = true;
            reply(res, 200, out);
        } catch (const Exception& e) {
            const QString& m = e.Message();
            const int status = m.startsWith(QStringLiteral("Solicitud mal formada")) ? 400
                : isSessionError(m) || m.contains(QStringLiteral("usuario o contraseña")) ? 401
                : 422;
            fail(res, status, m);
        } catch (const json::exception& e) {
            fail(res, 400, QStringLiteral("Solicitud mal formada: %1").arg(QString::fromUtf8(e.what())));
        } catch (const std::exception& e) {
            fail(res, 500, QStringLiteral("Error interno del servidor: %1").arg(QString::fromUtf8(e.what())));
        }
    };
}

const json& member(const json& obj, const char* key)
{
    if (!obj.contains(key))
        WireFormat::Malformed(QStringLiteral("falta \"%1\"").arg(QString::fromLatin1(key)));
    return obj[key];
}

} // namespace

HttpServer::HttpServer(std::shared_ptr<AppServer> server) : m_app(std::move(server)) {}

HttpServer::~HttpServer()
{
    Stop();
}

int HttpServer::Start(const QString& host, int port)
{
    const ServerSettings& s = m_app->settings();
    if (!s.tlsCertificate.isEmpty() && !s.tlsPrivateKey.isEmpty()) {
        const QByteArray cert = s.tlsCertificate.toLocal8Bit();
        const QByteArray key = s.tlsPrivateKey.toLocal8Bit();
        auto tls = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
        if (!tls->is_valid())
            throw EServerError(QStringLiteral("No se pudo cargar el certificado o la clave TLS"));
        m_http = std::move(tls);
        m_tls = true;
    } else {
        m_http = std::make_unique<httplib::Server>();
    }
    const int threads = s.threads;
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    // Whole files travel base64-encoded inside one body.
    m_http->set_payload_max_length(size_t(s.maxFileSize > 0 ? s.maxFileSize : (1LL << 30)) * 4 / 3 + (1 << 20));
    m_http->set_tcp_nodelay(true);
    m_http->set_read_timeout(60, 0);
    m_http->set_write_timeout(60, 0);
    Route();

    const std::string h = host.toStdString();
    int bound = port;
    if (port == 0)
        bound = m_http->bind_to_any_port(h);
    else if (!m_http->bind_to_port(h, port))
        bound = -1;
    if (bound <= 0)
        throw EServerError(QStringLiteral("No se pudo escuchar en %1:%2").arg(host).arg(port));
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    return bound;
}

void HttpServer::Stop()
{
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void HttpServer::RequestStop()
{
    if (m_http)
        m_http->stop();
}

void HttpServer::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void HttpServer::Route()
{
    AppServer* app = m_app.get();
    m_http->Post("/v1/login", guarded([app](const json& b) {
        const QString server = b.contains("server") ? WireFormat::Text(b["server"]) : QString();
        const QString session = app->Login(WireFormat::Text(member(b, "user")),
                                           WireFormat::Text(member(b, "password")), server);
        return json{{"session", WireFormat::Utf8(session)}, {"driver", WireFormat::Utf8(app->DriverName())}};
    }));
    m_http->Post("/v1/logout", guarded([app](const json& b) {
        app->Logout(WireFormat::Text(member(b, "session")));
        return json::object();
    }));
    m_http->Post("/v1/records", guarded([app](const json& b) {
        const QString session = WireFormat::Text(member(b, "session"));
        const QString provider = WireFormat::Text(member(b, "provider"));
        const QString command = WireFormat::Text(member(b, "command"));
        const QList<TParamValue> params =
            b.contains("params") ? WireFormat::ToParams(b["params"]) : QList<TParamValue>();
        return json{{"packet", WireFormat::FromPacket(app->GetRecords(session, provider, command, params))}};
    }));
    m_http->Post("/v1/call", guarded([app](const json& b) {
        const QString session = WireFormat::Text(member(b, "session"));
        const QString method = WireFormat::Text(member(b, "method"));
        QList<Variant> args = b.contains("args") ? WireFormat::ToArgs(b["args"]) : QList<Variant>();
        const Variant result = app->Call(session, method, args);
        return json{{"result", WireFormat::FromVariant(result)}, {"args", WireFormat::FromArgs(args)}};
    }));
    m_http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            fail(res, res.status, QStringLiteral("Solicitud no válida (HTTP %1)").arg(res.status));
    });
}

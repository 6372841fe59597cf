#include "suite/server/HttpServer.h"

#include "platform/Exception.h"
#include "suite/server/AppServer.h"
#include "suite/server/WireFormat.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string_view>

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a socket event; false on a time-out or a failure.
bool WaitFor(int sock, short events, int ms)
{
    pollfd p{sock, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, ms < 0 ? 0 : ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// The socket of one request, whose reads share one deadline: its headers and body must
// arrive within it however slowly the bytes trickle in; each wait is also bounded by the
// read time-out, each write by the write time-out.
// Bytes received on a connection and not read yet; they outlive one request's stream.
struct ReceiveBuffer
{
    char bytes[4096];
    size_t pos = 0;
    size_t len = 0;
    bool Empty() const { return pos == len; }
};

class DeadlineStream final : public httplib::Stream
{
public:
    DeadlineStream(int sock, ReceiveBuffer& buffer, int readTimeoutSec, int writeTimeoutSec, Clock::time_point deadline)
        : m_sock(sock), m_buffer(buffer), m_readMs(readTimeoutSec * 1000), m_writeMs(writeTimeoutSec * 1000),
          m_deadline(deadline)
    {
    }

    bool is_readable() const override
    {
        if (!m_buffer.Empty())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        if (left <= 0) {
            m_expired = true;
            return false;
        }
        if (WaitFor(m_sock, POLLIN, int(std::min<int64_t>(left, m_readMs))))
            return true;
        // The deadline, not the read time-out, ended this wait.
        m_expired = left <= m_readMs;
        return false;
    }
    // True once a read found the deadline passed: the connection is not kept.
    bool Expired() const { return m_expired; }
    bool is_writable() const override { return WaitFor(m_sock, POLLOUT, m_writeMs); }

    // Served from the connection's buffer, which one receive fills at a time.
    ssize_t read(char* ptr, size_t size) override
    {
        if (m_buffer.Empty()) {
            if (!is_readable())
                return -1;
            ssize_t n;
            do {
                n = ::recv(m_sock, m_buffer.bytes, sizeof m_buffer.bytes, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_buffer.pos = 0;
            m_buffer.len = size_t(n);
        }
        const size_t k = std::min(size, m_buffer.len - m_buffer.pos);
        std::memcpy(ptr, m_buffer.bytes + m_buffer.pos, k);
        m_buffer.pos += k;
        return ssize_t(k);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    void Address(bool remote, std::string& ip, int& port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int r = remote ? ::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len)
                             : ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len);
        char host[NI_MAXHOST] = {};
        char serv[NI_MAXSERV] = {};
        if (r != 0 || ::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        ip = host;
        port = std::atoi(serv);
    }

    int m_sock;
    ReceiveBuffer& m_buffer;
    int m_readMs;
    int m_writeMs;
    Clock::time_point m_deadline;
    mutable bool m_expired = false;
};

// The plain HTTP server with a deadline for the whole of each request, headers included: a
// client that trickles its bytes loses its connection when the deadline passes.
class DeadlineServer final : public httplib::Server
{
public:
    explicit DeadlineServer(int deadlineSec) : m_deadlineSec(deadlineSec) {}

private:
    bool process_and_close_socket(socket_t sock) override
    {
        bool ret = false;
        ReceiveBuffer buffer;
        for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
            // Between requests a connection may stay idle for the keep-alive time.
            if (buffer.Empty() && !WaitFor(sock, POLLIN, int(keep_alive_timeout_sec_ * 1000)))
                break;
            DeadlineStream strm(sock, buffer, int(read_timeout_sec_), int(write_timeout_sec_),
                                Clock::now() + std::chrono::seconds(m_deadlineSec));
            bool closed = false;
            ret = process_request(strm, left == 1, closed, nullptr);
            if (!ret || closed || strm.Expired())
                break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ret;
    }

    int m_deadlineSec;
};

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

// Refuses the request and closes the connection: the body may still be on its way.
void refuse(httplib::Response& res, int status, const QString& message)
{
    fail(res, status, message);
    res.set_header("Connection", "close");
}

bool isSessionError(const QString& message)
{
    return message.contains(QStringLiteral("sesión no válida"));
}

int statusOf(const QString& m)
{
    if (m.startsWith(QStringLiteral("Solicitud mal formada")) || m.startsWith(QStringLiteral("Error: el valor del parámetro")))
        return 400;
    if (isSessionError(m) || m.contains(QStringLiteral("usuario o contraseña")))
        return 401;
    if (m.contains(QStringLiteral("demasiados intentos")))
        return 429;
    return 422;
}

const json& member(const json& obj, const char* key)
{
    if (!obj.contains(key))
        WireFormat::Malformed(QStringLiteral("falta \"%1\"").arg(QString::fromLatin1(key)));
    return obj[key];
}

// The session named by the request's "Authorization: Bearer" header, empty when none.
QString headerSession(const httplib::Request& req)
{
    const std::string value = req.get_header_value("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    if (value.size() <= bearer.size() || value.compare(0, bearer.size(), bearer) != 0)
        return {};
    return QString::fromStdString(value.substr(bearer.size())).trimmed();
}

struct Limits
{
    int64_t bodyBeforeLogin;
    int64_t bodyWithSession;
    int deadline;
    int maxDepth;
};

// What one route does with the parsed body: session is the checked session ("" for login).
using Route = std::function<json(const json& body, const QString& session, const httplib::Request& req)>;

// Reads the body within its limits, checks the session before decoding anything, runs the
// route; every failure becomes an answer with the message.
httplib::Server::HandlerWithContentReader guarded(AppServer* app, Limits limits, bool needsSession, Route route)
{
    return [=](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        const auto started = std::chrono::steady_clock::now();
        try {
            const QString fromHeader = needsSession ? headerSession(req) : QString();
            const bool trusted = !fromHeader.isEmpty() && app->HasSession(fromHeader);
            if (!fromHeader.isEmpty() && !trusted) {
                refuse(res, 401, QStringLiteral("Error: sesión no válida; inicie sesión en el servidor de aplicaciones"));
                return;
            }
            const int64_t limit = trusted ? limits.bodyWithSession : limits.bodyBeforeLogin;
            if (req.has_header("Content-Length")) {
                const std::string declared = req.get_header_value("Content-Length");
                bool ok = false;
                const qint64 length = QByteArray::fromStdString(declared).toLongLong(&ok);
                if (!ok || length < 0) {
                    refuse(res, 400, QStringLiteral("Solicitud mal formada: Content-Length no válido"));
                    return;
                }
                if (length > limit) {
                    refuse(res, 413, QStringLiteral("Error: la solicitud de %1 bytes excede el máximo de %2 bytes%3")
                                         .arg(length).arg(limit)
                                         .arg(trusted ? QString() : QStringLiteral(" sin una sesión iniciada")));
                    return;
                }
            }
            std::string body;
            int status = 0;
            const bool complete = reader([&](const char* data, size_t size) {
                if (int64_t(body.size() + size) > limit) {
                    status = 413;
                    return false;
                }
                if (std::chrono::steady_clock::now() - started > std::chrono::seconds(limits.deadline)) {
                    status = 408;
                    return false;
                }
                body.append(data, size);
                return true;
            });
            if (status == 413) {
                refuse(res, 413, QStringLiteral("Error: la solicitud excede el máximo de %1 bytes").arg(limit));
                return;
            }
            if (status == 408 || !complete
                || std::chrono::steady_clock::now() - started > std::chrono::seconds(limits.deadline)) {
                refuse(res, 408, QStringLiteral("Error: la solicitud no llegó completa en %1 segundos").arg(limits.deadline));
                return;
            }
            const json b = WireFormat::Parse(body, WireFormat::JsonDepthFor(limits.maxDepth));
            QString session;
            if (needsSession) {
                session = fromHeader.isEmpty() ? WireFormat::Text(member(b, "session")) : fromHeader;
                if (!trusted && !app->HasSession(session))
                    throw EServerError(QStringLiteral("Error: sesión no válida; inicie sesión en el servidor de aplicaciones"));
            }
            json out = route(b, session, req);
            out["protocol"] = WireFormat::kVersion;
            out["ok"] = true;
            reply(res, 200, out);
        } catch (const Exception& e) {
            fail(res, statusOf(e.Message()), e.Message());
        } catch (const json::exception& e) {
            fail(res, 400, QStringLiteral("Solicitud mal formada: %1").arg(QString::fromUtf8(e.what())));
        } catch (const std::bad_alloc&) {
            refuse(res, 503, QStringLiteral("Error interno del servidor: memoria insuficiente"));
        } catch (const std::exception& e) {
            fail(res, 500, QStringLiteral("Error interno del servidor: %1").arg(QString::fromUtf8(e.what())));
        }
    };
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
        m_http = std::make_unique<DeadlineServer>(s.requestDeadline);
    }
    const int threads = s.threads;
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_http->set_payload_max_length(size_t(bodyLimit()));
    m_http->set_tcp_nodelay(true);
    m_http->set_read_timeout(s.readTimeout, 0);
    m_http->set_write_timeout(s.readTimeout, 0);
    m_http->set_keep_alive_timeout(5);
    // A client keeps its connection for many requests (a connection costs more than a small
    // query); it still lets go of its worker now and then.
    m_http->set_keep_alive_max_count(100);
    // The library listens with a short queue; the listening socket is noted here so that
    // it can listen again with a long one (Linux then takes the new length).
    int listening = -1;
    m_http->set_socket_options([&listening](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    Route();

    const std::string h = host.toStdString();
    int bound = port;
    if (port == 0)
        bound = m_http->bind_to_any_port(h);
    else if (!m_http->bind_to_port(h, port))
        bound = -1;
    if (bound <= 0)
        throw EServerError(QStringLiteral("No se pudo escuchar en %1:%2").arg(host).arg(port));
    if (listening >= 0)
        ::listen(listening, kListenBacklog);
    m_thread = std::thread([this] { m_http->listen_after_bind(); });
    // A stop before the loop runs would be lost and leave the loop waiting for ever.
    for (int k = 0; k < 5000 && !m_http->is_running(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

int64_t HttpServer::bodyLimit() const
{
    // Whole files travel base64-encoded inside one body.
    const int64_t files = m_app->settings().maxFileSize > 0 ? m_app->settings().maxFileSize : (1LL << 30);
    return files * 4 / 3 + (1 << 20);
}

void HttpServer::Route()
{
    AppServer* app = m_app.get();
    const ServerSettings& s = app->settings();
    const Limits limits{s.bodyBeforeLogin, bodyLimit(), s.requestDeadline, s.maxDepth};
    const int depth = s.maxDepth;
    m_http->Post("/v1/login", guarded(app, limits, false, [app](const json& b, const QString&, const httplib::Request& req) {
        const QString server = b.contains("server") ? WireFormat::Text(b["server"]) : QString();
        const QString session = app->Login(WireFormat::Text(member(b, "user")), WireFormat::Text(member(b, "password")),
                                           server, QString::fromStdString(req.remote_addr));
        return json{{"session", WireFormat::Utf8(session)}, {"driver", WireFormat::Utf8(app->DriverName())}};
    }));
    m_http->Post("/v1/logout", guarded(app, limits, false, [app](const json& b, const QString&, const httplib::Request&) {
        app->Logout(WireFormat::Text(member(b, "session")));
        return json::object();
    }));
    m_http->Post("/v1/records", guarded(app, limits, true, [app, depth](const json& b, const QString& session,
                                                                         const httplib::Request&) {
        const QString provider = WireFormat::Text(member(b, "provider"));
        const QString command = WireFormat::Text(member(b, "command"));
        const QList<TParamValue> params =
            b.contains("params") ? WireFormat::ToParams(b["params"], depth) : QList<TParamValue>();
        return json{{"packet", WireFormat::FromPacket(app->GetRecords(session, provider, command, params))}};
    }));
    m_http->Post("/v1/call", guarded(app, limits, true, [app, depth](const json& b, const QString& session,
                                                                      const httplib::Request&) {
        const QString method = WireFormat::Text(member(b, "method"));
        QList<Variant> args = b.contains("args") ? WireFormat::ToArgs(b["args"], depth) : QList<Variant>();
        const Variant result = app->Call(session, method, args);
        return json{{"result", WireFormat::FromVariant(result)}, {"args", WireFormat::FromArgs(args)}};
    }));
    m_http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty())
            fail(res, res.status, QStringLiteral("Solicitud no válida (HTTP %1)").arg(res.status));
    });
}

/*
 * Puts the application server behind four JSON POST routes, over TLS when a certificate and key
 * are set. Start builds the routes and the library's server, binds, and leaves the accept loop on
 * its own thread until Stop or RequestStop ends it. Each connection is served on a pool worker,
 * which finds the handler by path. That handler, made by guarded, checks session, length and size
 * before it reads the body, then runs the route and turns exceptions into replies. Handlers share
 * one AppServer through a plain pointer, so the loop must be joined before it goes.
 */
#include "suite/server/HttpServer.h"

#include "platform/Exception.h"
#include "suite/server/AppServer.h"
#include "suite/server/HttpConnection.h"
#include "suite/server/WireFormat.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string_view>

#include <sys/socket.h>

namespace {

void reply(HttpReply& res, int status, std::string body)
{
    res.status = status;
    res.body = std::move(body);
}

void fail(HttpReply& res, int status, const QString& message)
{
    reply(res, status, WireFormat::ErrorReply(message));
}

// Refuses the request and closes the connection: the body may still be on its way.
void refuse(HttpReply& res, int status, const QString& message)
{
    // Sets status and body first, then close, which ServeRequest turns into "Connection: close" so
    // that unread body bytes are not taken for the next request.
    fail(res, status, message);
    res.close = true;
}

bool isSessionError(const QString& message)
{
    return message.contains(QStringLiteral("sesión no válida"));
}

// Derives the status from the message text, so rewording a message can change the status clients
// see. "Error: sesión no válida; ..." matches no 400 prefix and gives 401; text that matches
// nothing gives 422.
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

// The session named by the request's "Authorization: Bearer" header, empty when none.
QString headerSession(const HttpRequest& req)
{
    const std::string_view value = req.Header("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    // The scheme is matched exactly, case included, and at least one character must follow it:
    // "Bearer abc" yields "abc".
    if (value.size() <= bearer.size() || value.compare(0, bearer.size(), bearer) != 0)
        return {};
    const std::string_view token = value.substr(bearer.size());
    return QString::fromUtf8(token.data(), qsizetype(token.size())).trimmed();
}

struct Limits
{
    // Also applies when the session is named inside the body, since it cannot be checked until the
    // body has been read.
    int64_t bodyBeforeLogin;
    int64_t bodyWithSession;
    // In seconds, and used here just for the text of the 408 answer; the connection stream
    // enforces the same setting, handed to the server in Start.
    int deadline;
    int maxDepth;
};

// What one route does with the parsed body: session is the checked session ("" for login);
// it answers the whole reply text.
using Route = std::function<std::string(const WireFormat::Body& body, const QString& session, const HttpRequest& req)>;

// Reads the body within its limits, checks the session before decoding anything, runs the
// route; every failure becomes an answer with the message.
HttpHandler guarded(AppServer* app, Limits limits, bool needsSession, Route route)
{
    return [=](HttpRequest& req, HttpReply& res) {
        try {
            // Routes that need no session ignore the header, so their bodies stay under the
            // smaller limit.
            const QString fromHeader = needsSession ? headerSession(req) : QString();
            const bool trusted = !fromHeader.isEmpty() && app->HasSession(fromHeader);
            if (!fromHeader.isEmpty() && !trusted) {
                refuse(res, 401, QStringLiteral("Error: sesión no válida; inicie sesión en el servidor de aplicaciones"));
                return;
            }
            const int64_t limit = trusted ? limits.bodyWithSession : limits.bodyBeforeLogin;
            // Must come before the size check: an invalid Content-Length leaves BodyLength at 0,
            // which would pass as an empty body.
            if (!req.LengthValid()) {
                refuse(res, 400, QStringLiteral("Solicitud mal formada: Content-Length no válido"));
                return;
            }
            if (req.BodyLength() > uint64_t(limit)) {
                refuse(res, 413, QStringLiteral("Error: la solicitud de %1 bytes excede el máximo de %2 bytes%3")
                                     .arg(qulonglong(req.BodyLength())).arg(limit)
                                     .arg(trusted ? QString() : QStringLiteral(" sin una sesión iniciada")));
                return;
            }
            std::string body;
            // The connection's stream holds the request to its deadline: a body cut by it is incomplete.
            if (!req.ReadBody(body)) {
                refuse(res, 408, QStringLiteral("Error: la solicitud no llegó completa en %1 segundos").arg(limits.deadline));
                return;
            }
            const WireFormat::Body b(std::move(body), WireFormat::JsonDepthFor(limits.maxDepth));
            QString session;
            if (needsSession) {
                session = fromHeader.isEmpty() ? b.Text("session") : fromHeader;
                // A session taken from the body is checked here, before the route runs. The
                // exception becomes a 401 through statusOf, and the connection may be kept because
                // the whole body has been read.
                if (!trusted && !app->HasSession(session))
                    throw EServerError(QStringLiteral("Error: sesión no válida; inicie sesión en el servidor de aplicaciones"));
            }
            // The route finishes before res is touched, so one that throws leaves no half-made
            // reply behind.
            reply(res, 200, route(b, session, req));
        } catch (const Exception& e) {
            fail(res, statusOf(e.Message()), e.Message());
        } catch (const std::bad_alloc&) {
            // Memory may run out while ReadBody is still growing its buffer. The request already
            // counts as read by then, so ServeRequest would not close the connection by itself;
            // refuse does.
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
        auto tls = std::make_unique<DeadlineServer<httplib::SSLServer>>(Routes(), s.requestDeadline, cert.constData(),
                                                                       key.constData());
        // Checked before the move into m_http, so a failed load leaves that member as it was.
        if (!tls->is_valid())
            throw EServerError(QStringLiteral("No se pudo cargar el certificado o la clave TLS"));
        m_http = std::move(tls);
        m_tls = true;
    } else {
        m_http = std::make_unique<DeadlineServer<httplib::Server>>(Routes(), s.requestDeadline);
    }
    const int threads = s.threads;
    // A worker stays with its connection until ServeConnection returns, idle waits included, so
    // this number bounds the connections served at once, not just the requests.
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_http->set_tcp_nodelay(true);
    m_http->set_read_timeout(s.readTimeout, 0);
    m_http->set_write_timeout(s.readTimeout, 0);
    m_http->set_keep_alive_timeout(5);
    m_http->set_keep_alive_max_count(kRequestsPerConnection);
    // The library listens with a short queue; the listening socket is noted here so that
    // it can listen again with a long one (Linux then takes the new length).
    int listening = -1;
    // Runs while the bind calls below create the socket, during the life of the captured local. It
    // replaces the library's default options, so address reuse has to be set here.
    m_http->set_socket_options([&listening](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });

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
    // For port 0 this is the port the system chose. The wait above ends after 5000 pauses of 1 ms,
    // about five seconds, even if the loop is not yet running.
    return bound;
}

void HttpServer::Stop()
{
    // Stopping comes first, because the join returns only once the accept loop has ended. A
    // repeated call finds no thread left to join.
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Signals the loop without joining; Wait, Stop or the destructor still has to collect the thread.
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
    // Base64 turns 3 bytes into 4, and 1 MiB is added for the rest of the JSON. With no file limit
    // set, 1073741824 bytes give 1431655765 + 1048576 = 1432704341.
    return files * 4 / 3 + (1 << 20);
}

std::shared_ptr<const HttpRoutes> HttpServer::Routes() const
{
    AppServer* app = m_app.get();
    const ServerSettings& s = app->settings();
    // Copied into each handler, so these limits stay as they were when Start built the routes.
    const Limits limits{s.bodyBeforeLogin, bodyLimit(), s.requestDeadline, s.maxDepth};
    const int depth = s.maxDepth;
    auto routes = std::make_shared<HttpRoutes>();
    // ServeRequest compares paths exactly and keeps the last match, so a path added twice is
    // answered by its later handler.
    auto post = [&routes](const char* path, HttpHandler handler) { routes->post.emplace_back(path, std::move(handler)); };
    post("/v1/login", guarded(app, limits, false, [app](const WireFormat::Body& b, const QString&, const HttpRequest& req) {
        const QString server = b.Has("server") ? b.Text("server") : QString();
        const QString session = app->Login(b.Text("user"), b.Text("password"), server,
                                           QString::fromStdString(req.RemoteAddress()));
        return WireFormat::LoginReply(session, app->DriverName());
    }));
    post("/v1/logout", guarded(app, limits, false, [app](const WireFormat::Body& b, const QString&, const HttpRequest&) {
        // The session comes from the body alone and is not checked beforehand, as guarded is told
        // that none is needed.
        app->Logout(b.Text("session"));
        return WireFormat::OkReply();
    }));
    post("/v1/records", guarded(app, limits, true, [app, depth](const WireFormat::Body& b, const QString& session,
                                                                 const HttpRequest&) {
        const QString provider = b.Text("provider");
        const QString command = b.Text("command");
        const QList<TParamValue> params = b.Has("params") ? b.Params("params", depth) : QList<TParamValue>();
        return WireFormat::RecordsReply(app->GetRecords(session, provider, command, params));
    }));
    post("/v1/call", guarded(app, limits, true, [app, depth](const WireFormat::Body& b, const QString& session,
                                                              const HttpRequest&) {
        const QString method = b.Text("method");
        QList<Variant> args = b.Has("args") ? b.Args("args", depth) : QList<Variant>();
        // Kept as a statement of its own so that the reply reads args after Call has finished with
        // them.
        const Variant result = app->Call(session, method, args);
        return WireFormat::CallReply(result, args);
    }));
    // Used for answers given without a route's own text, such as 404 for an unknown path or 431
    // for an overlong header block.
    routes->errorBody = [](int status) {
        return WireFormat::ErrorReply(QStringLiteral("Solicitud no válida (HTTP %1)").arg(status));
    };
    return routes;
}

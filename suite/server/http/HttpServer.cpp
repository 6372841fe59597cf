#include "suite/server/http/HttpServer.h"

#include "platform/values/Exception.h"
#include "suite/server/AppServer.h"
#include "suite/server/http/ByteChannel.h"
#include "suite/server/http/ConnectionLoop.h"
#include "suite/server/http/HttpRequest.h"
#include "suite/server/http/LoopBudget.h"
#include "suite/server/http/WorkerPool.h"
#include "suite/server/wire/FilePutText.h"
#include "suite/server/wire/WireFormat.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void reply(HttpReply& res, int status, std::string body, std::shared_ptr<void> keep = {})
{
    res.status = status;
    res.body = std::move(body);
    res.keep = std::move(keep);
}

void fail(HttpReply& res, int status, const QString& message)
{
    reply(res, status, WireFormat::ErrorReply(message));
}

// Refuses the request and closes the connection: the body may still be on its way.
void refuse(HttpReply& res, int status, const QString& message)
{
    fail(res, status, message);
    res.close = true;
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

// The session named by the request's "Authorization: Bearer" header, empty when none.
QString headerSession(const HttpRequest& req)
{
    const std::string_view value = req.Header("Authorization");
    constexpr std::string_view bearer = "Bearer ";
    if (value.size() <= bearer.size() || value.compare(0, bearer.size(), bearer) != 0)
        return {};
    const std::string_view token = value.substr(bearer.size());
    return QString::fromUtf8(token.data(), qsizetype(token.size())).trimmed();
}

// Runs step; every failure becomes an answer with its message.
void answering(HttpReply& res, const std::function<void()>& step)
{
    try {
        step();
    } catch (const Exception& e) {
        fail(res, statusOf(e.Message()), e.Message());
    } catch (const std::bad_alloc&) {
        refuse(res, 503, QStringLiteral("Error interno del servidor: memoria insuficiente"));
    } catch (const std::exception& e) {
        fail(res, 500, QStringLiteral("Error interno del servidor: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The soft limit of open files raised to the hard one, as a service raises it; answers the limit.
size_t raiseFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1024;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    return files.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : size_t(files.rlim_cur);
}

// A listening socket on host:port; -1 when none can be made. port gets the bound port.
int listenOn(const std::string& host, int& port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int sock = -1;
    for (addrinfo* a = found; a && sock < 0; a = a->ai_next) {
        sock = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0)
            continue;
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 || ::listen(sock, HttpServer::kListenBacklog) != 0) {
            ::close(sock);
            sock = -1;
        }
    }
    ::freeaddrinfo(found);
    if (sock >= 0) {
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        char service[NI_MAXSERV] = {};
        if (::getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &len) == 0
            && ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), len, nullptr, 0, service, sizeof service, NI_NUMERICSERV) == 0)
            port = std::atoi(service);
    }
    return sock;
}

struct Limits
{
    int64_t bodyBeforeLogin;
    int64_t bodyWithSession;
    int64_t bodyRoom;  // what the connections may hold in all
    int maxDepth;
};

// A route's reply text, with what its making holds until the connection has counted it.
struct Routed
{
    Routed(std::string text) : body(std::move(text)) {}
    Routed(std::string text, SqlValues::ResultShare share) : body(std::move(text))
    {
        if (share.Held() > 0)
            keep = std::make_shared<SqlValues::ResultShare>(std::move(share));
    }
    std::string body;
    std::shared_ptr<void> keep;
};

// What one route does with the parsed body: session is the session checked for this request
// (empty for login); it answers the whole reply text.
using Route = std::function<Routed(const WireFormat::Body& body, const AppServer::Session& session,
                                   const HttpRequest& req)>;

// Checks what the line and headers tell, before anything of the body is decoded: a session
// named by the header must be valid (checked then holds it), and the declared length within
// the limit that follows. False with the refusal in res.
bool admitted(AppServer* app, const Limits& limits, bool needsSession, const HttpRequest& req, HttpReply& res,
              std::optional<AppServer::Session>& checked)
{
    const QString fromHeader = needsSession ? headerSession(req) : QString();
    if (!fromHeader.isEmpty())
        checked = app->FindSession(fromHeader);
    const bool trusted = checked.has_value();
    if (!fromHeader.isEmpty() && !trusted) {
        refuse(res, 401, QStringLiteral("Error: sesión no válida; inicie sesión en el servidor de aplicaciones"));
        return false;
    }
    const int64_t limit = trusted ? limits.bodyWithSession : limits.bodyBeforeLogin;
    if (!req.LengthValid()) {
        refuse(res, 400, QStringLiteral("Solicitud mal formada: Content-Length no válido"));
        return false;
    }
    if (req.BodyLength() > uint64_t(limit)) {
        refuse(res, 413, QStringLiteral("Error: la solicitud de %1 bytes excede el máximo de %2 bytes%3")
                             .arg(qulonglong(req.BodyLength())).arg(limit)
                             .arg(trusted ? QString() : QStringLiteral(" sin una sesión iniciada")));
        return false;
    }
    if (req.BodyLength() > uint64_t(limits.bodyRoom)) {
        refuse(res, 413, QStringLiteral("Error: la solicitud de %1 bytes excede los %2 bytes de memoria que el servidor "
                                        "dedica a las solicitudes en curso")
                             .arg(qulonglong(req.BodyLength())).arg(limits.bodyRoom));
        return false;
    }
    return true;
}

// A route that admits its request, checks the session before decoding the body, and runs;
// every failure becomes an answer with the message.
HttpRoute guarded(const char* path, AppServer* app, Limits limits, bool needsSession, Route route)
{
    HttpRoute r;
    r.path = path;
    r.admit = [=](const HttpRequest& req, HttpReply& res) {
        bool ok = false;
        answering(res, [&] {
            std::optional<AppServer::Session> checked;
            ok = admitted(app, limits, needsSession, req, res, checked);
        });
        return ok;
    };
    // The session is checked once here and that check serves the whole request (a long body
    // admitted earlier is checked again once it has arrived).
    r.serve = [=](HttpRequest& req, HttpReply& res) {
        answering(res, [&] {
            std::optional<AppServer::Session> checked;
            if (!admitted(app, limits, needsSession, req, res, checked))
                return;
            const WireFormat::Body b(req.TakeBody(), WireFormat::JsonDepthFor(limits.maxDepth));
            if (needsSession && !checked) {
                checked = app->FindSession(b.Text("session"));
                if (!checked)
                    throw EServerError(QStringLiteral("Error: sesión no válida; inicie sesión en el servidor de aplicaciones"));
            }
            Routed routed = route(b, checked ? *checked : AppServer::Session(), req);
            reply(res, 200, std::move(routed.body), std::move(routed.keep));
        });
    };
    return r;
}

} // namespace

HttpServer::HttpServer(std::shared_ptr<AppServer> server)
    : m_app(std::move(server)), m_budget(std::make_unique<LoopBudget>(uint64_t(m_app->settings().maxMemory / kHeldShare)))
{
}

HttpServer::~HttpServer()
{
    Stop();
}

int HttpServer::Start(const QString& host, int port)
{
    const ServerSettings& s = m_app->settings();
    if (!s.tlsCertificate.isEmpty() && !s.tlsPrivateKey.isEmpty()) {
        m_tlsContext = TlsServerContext(s.tlsCertificate.toLocal8Bit().toStdString(),
                                        s.tlsPrivateKey.toLocal8Bit().toStdString());
        if (!m_tlsContext)
            throw EServerError(QStringLiteral("No se pudo cargar el certificado o la clave TLS"));
        m_tls = true;
    }
    int bound = port;
    const int listening = listenOn(host.toStdString(), bound);
    if (listening < 0 || bound <= 0)
        throw EServerError(QStringLiteral("No se pudo escuchar en %1:%2").arg(host).arg(port));

    // Each connection holds a descriptor: the cap stays within the file limit, raised as far as
    // the process may, less what the workers and the server itself need.
    const size_t files = raiseFileLimit();
    const size_t reserved = kFilesReserved + kFilesPerWorker * size_t(s.threads);
    m_connectionCap = std::min(size_t(s.maxConnections), files > reserved * 2 ? files - reserved : files / 2);
    const ConnectionCaps caps{m_connectionCap, size_t(s.maxConnectionsPerAddress)};
    const ConnectionLimits limits{s.requestDeadline, s.readTimeout * 1000, s.readTimeout * 1000, s.keepAlive * 1000,
                                  size_t(kRequestsPerConnection)};
    m_routes = Routes();
    m_pool = std::make_unique<WorkerPool>(s.threads);
    m_loop = std::make_unique<ConnectionLoop>(listening, m_tlsContext, limits, caps, *m_routes, *m_pool, *m_budget);
    m_thread = std::thread([this] { m_loop->Run(); });
    return bound;
}

void HttpServer::Stop()
{
    RequestStop();
    Wait();
    m_loop.reset();
    m_pool.reset();
    if (m_tlsContext) {
        FreeTlsContext(m_tlsContext);
        m_tlsContext = nullptr;
    }
}

void HttpServer::RequestStop()
{
    if (m_loop)
        m_loop->Stop();
}

void HttpServer::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

uint64_t HttpServer::HeldBytes() const
{
    return m_budget->Used();
}

uint64_t HttpServer::HeldLimit() const
{
    return m_budget->Limit();
}

int64_t HttpServer::bodyLimit() const
{
    // Whole files travel base64-encoded inside one body.
    const int64_t files = m_app->settings().maxFileSize > 0 ? m_app->settings().maxFileSize : (1LL << 30);
    return files * 4 / 3 + (1 << 20);
}

std::shared_ptr<const HttpRoutes> HttpServer::Routes() const
{
    AppServer* app = m_app.get();
    const ServerSettings& s = app->settings();
    const Limits limits{s.bodyBeforeLogin, bodyLimit(), int64_t(m_budget->Limit()), s.maxDepth};
    const int depth = s.maxDepth;
    const int deadline = s.requestDeadline;
    auto routes = std::make_shared<HttpRoutes>();
    auto post = [&](const char* path, bool needsSession, Route route) {
        routes->post.push_back(guarded(path, app, limits, needsSession, std::move(route)));
    };
    post("/v1/login", false, [app, deadline](const WireFormat::Body& b, const AppServer::Session&, const HttpRequest& req) {
        const QString server = b.Has("server") ? b.Text("server") : QString();
        // Waiting for a turn to check the password ends at the deadline of the request's first byte.
        const QString session = app->Login(b.Text("user"), b.Text("password"), server,
                                           QString::fromStdString(req.RemoteAddress()),
                                           req.Began() + std::chrono::seconds(deadline));
        return WireFormat::LoginReply(session, app->DriverName());
    });
    post("/v1/logout", false, [app](const WireFormat::Body& b, const AppServer::Session&, const HttpRequest&) {
        app->Logout(b.Text("session"));
        return WireFormat::OkReply();
    });
    // Their replies are short: they are served while long replies wait for their clients.
    for (HttpRoute& r : routes->post)
        r.shortReplies = true;
    post("/v1/records", true, [app, depth](const WireFormat::Body& b, const AppServer::Session& session, const HttpRequest&) {
        const QString provider = b.Text("provider");
        const QString command = b.Text("command");
        const QList<TParamValue> params = b.Has("params") ? b.Params("params", depth) : QList<TParamValue>();
        // The result's share of the results' budget lasts until the connection counts the reply;
        // it covers the packet and, as it grows, the reply's text (and its copy while it grows).
        SqlValues::ResultShare share;
        const TDataPacket packet = app->GetRecords(session, provider, command, params, &share);
        const int64_t packetPart = share.Held() / 2;
        std::string text = WireFormat::RecordsReply(packet, [&share, packetPart](size_t capacity) {
            share.Cover(packetPart + int64_t(capacity) * 3 / 2);
        });
        return Routed(std::move(text), std::move(share));
    });
    post("/v1/call", true, [app, depth](const WireFormat::Body& b, const AppServer::Session& session, const HttpRequest&) {
        const QString method = b.Text("method");
        // A file put is written from the body's text, without a decoded copy of the whole file.
        if (method.compare(u"Generic", Qt::CaseInsensitive) == 0)
            if (const std::optional<FilePutText::Put> put = FilePutText::Find(b, "args")) {
                Variant out;
                const int answer = app->PutFileText(session, put->remoteName, put->base64, out);
                return Routed(WireFormat::CallReply(Variant(answer), {Variant(), out}));
            }
        QList<Variant> args = b.Has("args") ? b.Args("args", depth) : QList<Variant>();
        // A file got holds its share of the results' budget until the connection counts the reply.
        SqlValues::ResultShare share;
        const Variant result = app->Call(session, method, args, &share);
        return Routed(WireFormat::CallReply(result, args), std::move(share));
    });
    routes->errorBody = [deadline](int status) {
        if (status == 408)
            return WireFormat::ErrorReply(QStringLiteral("Error: la solicitud no llegó completa en %1 segundos").arg(deadline));
        if (status == 503)
            return WireFormat::ErrorReply(QStringLiteral("Error: el servidor de aplicaciones tiene demasiadas conexiones "
                                                         "abiertas (desde esta dirección o en total); intente de nuevo más tarde"));
        return WireFormat::ErrorReply(QStringLiteral("Solicitud no válida (HTTP %1)").arg(status));
    };
    routes->busyBody = WireFormat::ErrorReply(
        QStringLiteral("Error: el servidor no tiene memoria libre para esta solicitud ahora; intente de nuevo en unos momentos"));
    // Bodies no route refuses for their length are read before any worker sees them.
    routes->smallBody = uint64_t(std::min(limits.bodyBeforeLogin, limits.bodyWithSession));
    return routes;
}

#include "suite/server/HttpConnection.h"

#include "suite/base/HttpText.h"
#include "suite/base/SocketWait.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>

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

class PlainSocket final : public ByteChannel
{
public:
    explicit PlainSocket(int sock) : m_sock(sock) {}

    Result Receive(char* into, size_t size) override
    {
        for (;;) {
            const ssize_t n = ::recv(m_sock, into, size, MSG_DONTWAIT);
            if (n >= 0)
                return {n, 0};
            if (errno != EINTR)
                return {-1, short(errno == EAGAIN || errno == EWOULDBLOCK ? POLLIN : 0)};
        }
    }

    Result Send(const char* from, size_t size) override
    {
        for (;;) {
            const ssize_t n = ::send(m_sock, from, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0)
                return {n, 0};
            if (errno != EINTR)
                return {-1, short(errno == EAGAIN || errno == EWOULDBLOCK ? POLLOUT : 0)};
        }
    }

private:
    int m_sock;
};

class TlsSocket final : public ByteChannel
{
public:
    explicit TlsSocket(SSL* ssl) : m_ssl(ssl) {}
    ~TlsSocket() override { SSL_free(m_ssl); }
    TlsSocket(const TlsSocket&) = delete;
    TlsSocket& operator=(const TlsSocket&) = delete;

    Result Open() override
    {
        ERR_clear_error();
        const int r = SSL_do_handshake(m_ssl);
        if (r == 1) {
            m_open = true;
            return {1, 0};
        }
        return Stopped(r, false);
    }

    Result Receive(char* into, size_t size) override
    {
        ERR_clear_error();
        const int n = SSL_read(m_ssl, into, int(std::min<size_t>(size, INT_MAX)));
        return n > 0 ? Result{n, 0} : Stopped(n, true);
    }

    Result Send(const char* from, size_t size) override
    {
        ERR_clear_error();
        const int n = SSL_write(m_ssl, from, int(std::min<size_t>(size, INT_MAX)));
        return n > 0 ? Result{n, 0} : Stopped(n, false);
    }

    // Read ahead, so whole records may wait in the session while the socket has nothing.
    bool HasPending() const override { return SSL_has_pending(m_ssl) == 1; }

    void Close() override
    {
        // A close_notify, sent once without waiting for the peer's.
        if (m_open && !m_broken) {
            ERR_clear_error();
            SSL_shutdown(m_ssl);
        }
    }

private:
    Result Stopped(int r, bool reading)
    {
        switch (SSL_get_error(m_ssl, r)) {
        case SSL_ERROR_WANT_READ:
            return {-1, POLLIN};
        case SSL_ERROR_WANT_WRITE:
            return {-1, POLLOUT};
        case SSL_ERROR_ZERO_RETURN:
            // The peer's close_notify: the end of its data.
            if (reading)
                return {0, 0};
            return {-1, 0};
        default:
            // After a failure of the session or of its socket no shutdown may be tried.
            m_broken = true;
            return {-1, 0};
        }
    }

    SSL* m_ssl;
    bool m_open = false;
    bool m_broken = false;
};

} // namespace

// The stream of one connection: reads through a buffer kept for the whole connection and
// bounded, for each request, by its deadline; writes gathered and sent at once when the
// request has been answered, or when they pass kGather.
class ConnectionStream final
{
public:
    static constexpr size_t kGather = 64 * 1024;
    static constexpr std::chrono::microseconds kSpinForRequest{1000};

    ConnectionStream(int sock, ByteChannel& channel, const ConnectionLimits& limits)
        : m_sock(sock), m_channel(channel), m_limits(limits)
    {
    }

    // A new request: its deadline starts now.
    void Begin()
    {
        m_deadline = Clock::now() + std::chrono::seconds(m_limits.deadlineSec);
        m_expired = false;
    }

    // Brings the channel up within the request's deadline.
    bool Open()
    {
        for (;;) {
            const ByteChannel::Result r = m_channel.Open();
            if (r.bytes > 0)
                return true;
            if (!r.waitFor || !AwaitRead(r.waitFor))
                return false;
        }
    }

    // Waits, for at most the keep-alive time, until the next request begins to arrive. A
    // client in the middle of a job sends it within moments: the first of them are waited awake.
    bool AwaitRequest() const
    {
        return m_pos < m_len || m_channel.HasPending() || SpinUntilReadable(m_sock, kSpinForRequest)
               || WaitFor(m_sock, POLLIN, m_limits.keepAliveMs);
    }

    int KeepAliveSeconds() const { return m_limits.keepAliveMs / 1000; }

    // True once a read found the deadline passed: the connection is not kept.
    bool Expired() const { return m_expired; }

    // Sends what was written; false when the connection cannot take it.
    bool Flush()
    {
        if (m_out.empty())
            return !m_broken;
        const bool sent = SendAll(m_out.data(), m_out.size());
        m_out.clear();
        return sent;
    }

    enum class Head { Read, Closed, Cut, TooLarge };

    // Appends the request's header block, up to and with its empty line, to head. Closed when
    // the peer closed before sending anything of it.
    Head ReadHead(std::string& head, size_t max)
    {
        size_t scanned = 0;
        for (;;) {
            if (m_pos == m_len) {
                const ssize_t n = fill();
                if (n <= 0)
                    return n == 0 && head.empty() ? Head::Closed : Head::Cut;
            }
            // Only the bytes up to the blank line are taken: what follows is the body.
            const size_t from = head.size();
            const size_t k = std::min(m_len - m_pos, max + 1 - from);
            head.append(m_in + m_pos, k);
            const size_t end = head.find("\r\n\r\n", scanned);
            if (end != std::string::npos) {
                const size_t taken = end + 4 - from;
                m_pos += taken;
                head.resize(end + 4);
                return Head::Read;
            }
            m_pos += k;
            if (head.size() > max)
                return Head::TooLarge;
            scanned = head.size() >= 3 ? head.size() - 3 : 0;
        }
    }

    // Reads up to size bytes; 0 when the peer closed, -1 on a failure or the deadline.
    ssize_t read(char* ptr, size_t size)
    {
        if (m_pos == m_len) {
            const ssize_t n = fill();
            if (n <= 0)
                return n;
        }
        const size_t k = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_in + m_pos, k);
        m_pos += k;
        return ssize_t(k);
    }

    ssize_t write(const char* ptr, size_t size)
    {
        if (m_broken)
            return -1;
        if (m_out.size() + size > kGather && !Flush())
            return -1;
        // A large piece goes out as it is rather than copied.
        if (size > kGather)
            return SendAll(ptr, size) ? ssize_t(size) : -1;
        m_out.append(ptr, size);
        return ssize_t(size);
    }

    // The peer's address, asked of the socket once; empty when it cannot be had.
    std::string RemoteAddress() const
    {
        if (!m_remote) {
            m_remote.emplace();
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            char host[NI_MAXHOST] = {};
            if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0
                && ::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
                *m_remote = host;
        }
        return *m_remote;
    }

private:
    // Refills the empty read buffer; what was written goes out before any wait (an interim
    // "100 Continue").
    ssize_t fill()
    {
        if (!Flush())
            return -1;
        for (;;) {
            const ByteChannel::Result r = m_channel.Receive(m_in, sizeof m_in);
            if (r.bytes == 0)
                return 0;
            if (r.bytes > 0) {
                m_pos = 0;
                m_len = size_t(r.bytes);
                return r.bytes;
            }
            if (!r.waitFor || !AwaitRead(r.waitFor))
                return -1;
        }
    }

    // Waits for the event a read needs within the read time-out and the request's deadline.
    bool AwaitRead(short events) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        if (left <= 0) {
            m_expired = true;
            return false;
        }
        if (WaitFor(m_sock, events, int(std::min<int64_t>(left, m_limits.readMs))))
            return true;
        // The deadline, not the read time-out, ended this wait.
        m_expired = left <= m_limits.readMs;
        return false;
    }

    bool SendAll(const char* ptr, size_t size)
    {
        while (size > 0) {
            const ByteChannel::Result r = m_channel.Send(ptr, size);
            if (r.bytes > 0) {
                ptr += r.bytes;
                size -= size_t(r.bytes);
            } else if (!r.waitFor || !WaitFor(m_sock, r.waitFor, m_limits.writeMs)) {
                m_broken = true;
                return false;
            }
        }
        return true;
    }

    int m_sock;
    ByteChannel& m_channel;
    ConnectionLimits m_limits;
    Clock::time_point m_deadline;
    mutable bool m_expired = false;
    bool m_broken = false;
    char m_in[16 * 1024];
    size_t m_pos = 0;
    size_t m_len = 0;
    std::string m_out;
    mutable std::optional<std::string> m_remote;
};

namespace {

using httptext::equalsNoCase;
using httptext::hasToken;
using httptext::trimmed;

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

const char* reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

void writeReply(ConnectionStream& stream, const HttpReply& reply, bool keep, size_t requestsLeft, int keepAliveSec)
{
    std::string head;
    head.reserve(192);
    head.append("HTTP/1.1 ").append(std::to_string(reply.status)).append(" ").append(reasonOf(reply.status));
    head.append("\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: ");
    head.append(std::to_string(reply.body.size()));
    if (keep) {
        head.append("\r\nConnection: keep-alive\r\nKeep-Alive: timeout=").append(std::to_string(keepAliveSec));
        head.append(", max=").append(std::to_string(requestsLeft - 1));
    } else {
        head.append("\r\nConnection: close");
    }
    head.append("\r\n\r\n");
    stream.write(head.data(), head.size());
    stream.write(reply.body.data(), reply.body.size());
}

} // namespace

std::string_view HttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : m_headers)
        if (equalsNoCase(key, name))
            return value;
    return {};
}

bool HttpRequest::HasHeader(std::string_view name) const
{
    for (const auto& header : m_headers)
        if (equalsNoCase(header.first, name))
            return true;
    return false;
}

std::string HttpRequest::RemoteAddress() const
{
    return m_stream.RemoteAddress();
}

bool HttpRequest::ReadBody(std::string& body)
{
    body.clear();
    if (m_bodyRead || m_bodyLength == 0) {
        m_bodyRead = true;
        return true;
    }
    m_bodyRead = true;
    if (!m_http10 && hasToken(Header("Expect"), "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        m_stream.write(kContinue.data(), kContinue.size());
    }
    // Grown as the bytes arrive rather than trusting the announced length with memory up front.
    size_t got = 0;
    while (got < m_bodyLength) {
        if (body.size() == got)
            body.resize(size_t(std::min<uint64_t>(m_bodyLength, std::max<uint64_t>(got * 2, 64 * 1024))));
        const ssize_t n = m_stream.read(body.data() + got, body.size() - got);
        if (n <= 0) {
            body.resize(got);
            return false;
        }
        got += size_t(n);
    }
    return true;
}

HttpRequest::Parse HttpRequest::Read()
{
    m_headers.clear();
    m_http10 = false;
    m_lengthValid = true;
    m_bodyLength = 0;
    m_bodyRead = false;
    const std::string_view head(m_head.data(), m_head.size() - 2);  // each line ends with CRLF
    // "METHOD TARGET HTTP/1.x"
    size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp1 == 0 || sp2 == sp1 + 1)
        return Parse::Malformed;
    m_method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!std::all_of(m_method.begin(), m_method.end(), isTokenChar) || target.find(' ') != std::string_view::npos)
        return Parse::Malformed;
    if (version == "HTTP/1.0")
        m_http10 = true;
    else if (version != "HTTP/1.1")
        return Parse::Malformed;
    m_path = target.substr(0, target.find('?'));

    for (size_t pos = lineEnd + 2; pos < head.size(); pos = lineEnd + 2) {
        lineEnd = head.find("\r\n", pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = head.size();
        const std::string_view field = head.substr(pos, lineEnd - pos);
        const size_t colon = field.find(':');
        // A name of token characters right before the colon; no folded lines.
        if (colon == 0 || colon == std::string_view::npos
            || !std::all_of(field.begin(), field.begin() + std::ptrdiff_t(colon), isTokenChar))
            return Parse::Malformed;
        const std::string_view value = trimmed(field.substr(colon + 1));
        if (value.find_first_of("\r\n") != std::string_view::npos)
            return Parse::Malformed;
        m_headers.emplace_back(field.substr(0, colon), value);
    }

    if (HasHeader("Transfer-Encoding"))
        return Parse::Unsupported;
    // Every Content-Length must be the same plain number.
    bool seen = false;
    for (const auto& [key, value] : m_headers) {
        if (!equalsNoCase(key, "Content-Length"))
            continue;
        uint64_t n = 0;
        if (!httptext::parseLength(value, n) || (seen && n != m_bodyLength)) {
            m_lengthValid = false;
            m_bodyLength = 0;
            break;
        }
        seen = true;
        m_bodyLength = n;
    }
    return Parse::Ok;
}

bool ServeRequest(ConnectionStream& stream, HttpRequest& request, const HttpRoutes& routes, size_t requestsLeft)
{
    const int keepAliveSec = stream.KeepAliveSeconds();
    request.m_head.clear();
    HttpReply reply;
    auto refuse = [&](int status) {
        reply.status = status;
        reply.body = routes.errorBody(status);
        writeReply(stream, reply, false, requestsLeft, keepAliveSec);
        return false;
    };
    switch (stream.ReadHead(request.m_head, kMaxRequestHead)) {
    case ConnectionStream::Head::Read: break;
    case ConnectionStream::Head::TooLarge: return refuse(431);
    case ConnectionStream::Head::Closed:
    case ConnectionStream::Head::Cut: return false;
    }
    switch (request.Read()) {
    case HttpRequest::Parse::Ok: break;
    case HttpRequest::Parse::Malformed: return refuse(400);
    case HttpRequest::Parse::Unsupported: return refuse(501);
    }

    const std::string_view connection = request.Header("Connection");
    bool keep = request.m_http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
    const HttpHandler* handler = nullptr;
    if (request.Method() == "POST")
        for (const auto& [path, h] : routes.post)
            if (request.Path() == path)
                handler = &h;
    if (!handler) {
        reply.status = 404;
        reply.body = routes.errorBody(404);
        reply.close = request.BodyLength() > 0 || !request.m_lengthValid;
    } else {
        try {
            (*handler)(request, reply);
        } catch (const std::exception&) {
            reply = HttpReply{500, routes.errorBody(500), true};
        }
        // A body left unread, or one whose length is not known, leaves the connection out of step.
        if ((!request.m_bodyRead && request.BodyLength() > 0) || !request.m_lengthValid)
            reply.close = true;
    }
    keep = keep && !reply.close && requestsLeft > 1 && !stream.Expired();
    writeReply(stream, reply, keep, requestsLeft, keepAliveSec);
    return keep;
}

bool ServeConnection(int sock, ByteChannel& channel, const ConnectionLimits& limits,
                     const std::atomic<socket_t>& listening, const HttpRoutes& routes)
{
    ConnectionStream strm(sock, channel, limits);
    HttpRequest request(strm);
    bool ret = false;
    for (size_t left = limits.maxRequests; left > 0 && listening != INVALID_SOCKET; --left) {
        // Before a request, the first included, a connection may stay idle for the keep-alive time.
        if (!strm.AwaitRequest())
            break;
        strm.Begin();
        // The first request's deadline covers bringing the channel up.
        if (left == limits.maxRequests && !strm.Open())
            return false;
        const bool keep = ServeRequest(strm, request, routes, left);
        ret = strm.Flush();
        if (!keep || !ret || strm.Expired())
            break;
    }
    return ret;
}

std::unique_ptr<ByteChannel> PlainChannel(int sock)
{
    return std::make_unique<PlainSocket>(sock);
}

std::unique_ptr<ByteChannel> TlsChannel(SSL_CTX* context, int sock)
{
    // OpenSSL writes to the socket with write(), which raises SIGPIPE once the peer has gone;
    // the worker keeps it blocked, so that the write fails with EPIPE instead.
    static thread_local bool pipeBlocked = false;
    if (!pipeBlocked) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        pipeBlocked = true;
    }
    SSL* ssl = SSL_new(context);
    if (!ssl)
        return nullptr;
    auto channel = std::make_unique<TlsSocket>(ssl);
    const int flags = ::fcntl(sock, F_GETFL);
    if (flags < 0 || ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0 || SSL_set_fd(ssl, sock) != 1)
        return nullptr;
    SSL_set_accept_state(ssl);
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_read_ahead(ssl, 1);
    return channel;
}

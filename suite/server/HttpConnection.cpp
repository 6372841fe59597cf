#include "suite/server/HttpConnection.h"

#include "suite/base/SocketWait.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>

namespace {

using Clock = std::chrono::steady_clock;

// Set while a request is served when its reply closes the connection.
thread_local bool t_closeAfterReply = false;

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

    SSL* Session() const { return m_ssl; }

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

// The stream of one connection: reads through a buffer kept for the whole connection and
// bounded, for each request, by its deadline; writes gathered and sent at once when the
// request has been answered, or when they pass kGather.
class ConnectionStream final : public httplib::Stream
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

    bool is_readable() const override
    {
        return m_pos < m_len || m_channel.HasPending() || AwaitRead(POLLIN);
    }
    // Writes go to the buffer until the connection fails.
    bool is_writable() const override { return !m_broken; }

    ssize_t read(char* ptr, size_t size) override
    {
        if (m_pos == m_len) {
            // Whatever was written goes out before a wait (an interim "100 Continue").
            if (!Flush())
                return -1;
            for (;;) {
                const ByteChannel::Result r = m_channel.Receive(m_in, sizeof m_in);
                if (r.bytes == 0)
                    return 0;
                if (r.bytes > 0) {
                    m_pos = 0;
                    m_len = size_t(r.bytes);
                    break;
                }
                if (!r.waitFor || !AwaitRead(r.waitFor))
                    return -1;
            }
        }
        const size_t k = std::min(size, m_len - m_pos);
        std::memcpy(ptr, m_in + m_pos, k);
        m_pos += k;
        return ssize_t(k);
    }

    ssize_t write(const char* ptr, size_t size) override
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

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, m_remote, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, m_local, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    struct Endpoint
    {
        std::string ip;
        int port = -1;
    };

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

    // The connection's addresses, asked of the socket once.
    void Address(bool remote, std::optional<Endpoint>& cached, std::string& ip, int& port) const
    {
        if (!cached) {
            cached.emplace();
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int r = remote ? ::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len)
                                 : ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len);
            char host[NI_MAXHOST] = {};
            char serv[NI_MAXSERV] = {};
            if (r == 0 && ::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                                        NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
                cached->ip = host;
                cached->port = std::atoi(serv);
            }
        }
        if (cached->port < 0)
            return;
        ip = cached->ip;
        port = cached->port;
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
    mutable std::optional<Endpoint> m_remote;
    mutable std::optional<Endpoint> m_local;
};

} // namespace

bool ServeConnection(int sock, ByteChannel& channel, const ConnectionLimits& limits,
                     const std::atomic<socket_t>& listening, const RequestProcessor& process)
{
    ConnectionStream strm(sock, channel, limits);
    bool ret = false;
    for (size_t left = limits.maxRequests; left > 0 && listening != INVALID_SOCKET; --left) {
        // Before a request, the first included, a connection may stay idle for the keep-alive time.
        if (!strm.AwaitRequest())
            break;
        strm.Begin();
        // The first request's deadline covers bringing the channel up.
        if (left == limits.maxRequests && !strm.Open())
            return false;
        bool closed = false;
        t_closeAfterReply = false;
        ret = process(strm, left == 1, closed);
        if (!strm.Flush())
            ret = false;
        if (!ret || closed || t_closeAfterReply || strm.Expired())
            break;
    }
    return ret;
}

void CloseAfterReply()
{
    t_closeAfterReply = true;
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

const SSL* TlsSession(const ByteChannel& channel)
{
    const auto* tls = dynamic_cast<const TlsSocket*>(&channel);
    return tls ? tls->Session() : nullptr;
}

/*
 * Moves the bytes of one connection over a socket, either directly or through an OpenSSL server
 * session. A transfer gives a byte count, a poll event to wait for, or -1 with waitFor 0 for a
 * failure. On the TLS path the caller repeats Open after each named event until it returns 1, and
 * Close sends its farewell only after that. Neither channel closes the socket, which stays the
 * caller's to close.
 */
#include "suite/server/http/ByteChannel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

namespace {

class PlainSocket final : public ByteChannel
{
public:
    explicit PlainSocket(int sock) : m_sock(sock) {}

    Result Receive(char* into, size_t size) override
    {
        for (;;) {
            // MSG_DONTWAIT keeps the call from blocking whatever the socket's own mode. A signal
            // (EINTR) just repeats it, and an empty socket gives {-1, POLLIN}.
            const ssize_t n = ::recv(m_sock, into, size, MSG_DONTWAIT);
            if (n >= 0)
                return {n, 0};
            if (errno != EINTR)
                return {-1, short(errno == EAGAIN || errno == EWOULDBLOCK ? POLLIN : 0)};
        }
    }

    Result Send(const char* from, size_t size, bool more) override
    {
        for (;;) {
            // May take fewer bytes than offered, so the caller continues from the returned count.
            // MSG_NOSIGNAL turns a vanished peer into an EPIPE failure instead of a signal.
            const ssize_t n = ::send(m_sock, from, size, MSG_DONTWAIT | MSG_NOSIGNAL | (more ? MSG_MORE : 0));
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
        // SSL_get_error also looks at this thread's error queue, so an entry left by another
        // connection would make a mere wait look like a failure.
        ERR_clear_error();
        const int r = SSL_do_handshake(m_ssl);
        if (r == 1) {
            m_open = true;
            return {1, 0};
        }
        return Stopped(r, false);
    }

    bool IsOpen() const override { return m_open; }

    Result Receive(char* into, size_t size) override
    {
        ERR_clear_error();
        // OpenSSL takes an int length; a larger size is cut to INT_MAX rather than wrapping
        // negative.
        const int n = SSL_read(m_ssl, into, int(std::min<size_t>(size, INT_MAX)));
        return n > 0 ? Result{n, 0} : Stopped(n, true);
    }

    Result Send(const char* from, size_t size, bool) override
    {
        ERR_clear_error();
        const int n = SSL_write(m_ssl, from, int(std::min<size_t>(size, INT_MAX)));
        return n > 0 ? Result{n, 0} : Stopped(n, false);
    }

    void Close() override
    {
        // A close_notify, sent once without waiting for the peer's.
        if (m_open && !m_broken) {
            ERR_clear_error();
            SSL_shutdown(m_ssl);
        }
    }

private:
    // The event follows the session's need, not the call's direction: an SSL_read that must first
    // write gives POLLOUT.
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

std::unique_ptr<ByteChannel> PlainChannel(int sock)
{
    return std::make_unique<PlainSocket>(sock);
}

std::unique_ptr<ByteChannel> TlsChannel(SSL_CTX* context, int sock)
{
    SSL* ssl = SSL_new(context);
    if (!ssl)
        return nullptr;
    auto channel = std::make_unique<TlsSocket>(ssl);
    // On failure the unique_ptr frees the session, while the socket stays open for the caller.
    if (SSL_set_fd(ssl, sock) != 1)
        return nullptr;
    SSL_set_accept_state(ssl);
    // Read-ahead can pull several records off the socket at once. Poll does not report bytes
    // already held in the session, so a reader goes on until Receive names an event.
    SSL_set_read_ahead(ssl, 1);
    return channel;
}

SSL_CTX* TlsServerContext(const std::string& certificate, const std::string& privateKey)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // Partial writes, retried from wherever the reply got to; idle sessions give their
    // buffers back (thousands of connections wait between requests).
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER
                                  | SSL_MODE_RELEASE_BUFFERS);
    if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context, privateKey.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context) != 1) {
        ERR_clear_error();
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

void FreeTlsContext(SSL_CTX* context)
{
    // Drops one reference; sessions still open hold their own.
    SSL_CTX_free(context);
}

void BlockBrokenPipe()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask belongs to the calling thread, and threads it starts later inherit it.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

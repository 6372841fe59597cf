/*
 * Sends HTTP POST requests over one kept TCP connection and reads replies whose length is
 * announced in the headers. Post builds the request, connects when m_fd is -1, and lets exchange
 * send it and fill the reply. There sendAll and receive report a broken socket by throwing Broken,
 * which exchange turns into one retry or into an Error for the caller. These steps share the
 * socket m_fd and the buffer m_in without a lock, so a client handles one request at a time. An
 * Error is thrown only after the socket is closed, so the next Post starts on a new connection.
 */
#include "suite/base/HttpClient.h"

#include "suite/base/HttpText.h"
#include "suite/base/SocketWait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The connection broke (or a wait timed out) while a request was sent or its reply read.
struct Broken
{
    // True when a socket timeout ran out. Such a request is not repeated, since the server may
    // still be working on it.
    bool timedOut;
};

// Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs. For these
// socket options a value of 0 means waiting without limit.
void setTimeout(int fd, int option, int ms)
{
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

} // namespace

using httptext::equalsNoCase;
using httptext::hasToken;
using httptext::parseLength;
using httptext::trimmed;

// Only the refused text uses the port and only the unknown-host text uses the name. BadReply
// leaves the switch for the shared last return.
QString HttpClient::Describe(Failure failure, const std::string& host, int port)
{
    switch (failure) {
    case Failure::Refused:
        return QStringLiteral("el equipo rechazó la conexión: nada atiende en el puerto %1. Verifique que el "
                              "servidor de aplicaciones esté en marcha y que el puerto sea el correcto").arg(port);
    case Failure::TimedOut:
        return QStringLiteral("el servidor no respondió a tiempo. Verifique la red, el cortafuegos y que la "
                              "dirección sea la correcta");
    case Failure::UnknownHost:
        return QStringLiteral("no se encontró el equipo \"%1\". Verifique el nombre del servidor")
            .arg(QString::fromStdString(host));
    case Failure::Unreachable:
        return QStringLiteral("no se pudo conectar. Verifique la red y que el servidor de aplicaciones esté en marcha");
    case Failure::Cut:
        return QStringLiteral("la conexión se cortó antes de recibir la respuesta. Intente de nuevo; si persiste, "
                              "verifique que el protocolo (http o https) sea el del servidor");
    case Failure::BadReply:
        break;
    }
    return QStringLiteral("la respuesta del servidor no es HTTP válido");
}

HttpClient::Failure HttpClient::Probe(const std::string& host, int port, int timeoutMs)
{
    // No request is sent on this client, so the header name does not matter and the host is passed
    // for it. The destructor closes the socket.
    HttpClient client(host, port, host);
    client.SetTimeouts(timeoutMs, timeoutMs, timeoutMs);
    try {
        client.connect();
    } catch (const Error& e) {
        return e.failure();
    }
    return Failure::Unreachable;
}

HttpClient::HttpClient(std::string host, int port, std::string hostHeader)
    : m_host(std::move(host)), m_port(port), m_hostHeader(std::move(hostHeader))
{
}

HttpClient::~HttpClient()
{
    Disconnect();
}

// The read and write limits reach an open connection at once; the connect limit counts from the
// next connect. The limits apply to each single receive or send, not to a whole reply.
void HttpClient::SetTimeouts(int connectMs, int readMs, int writeMs)
{
    m_connectMs = connectMs;
    m_readMs = readMs;
    m_writeMs = writeMs;
    if (m_fd >= 0) {
        setTimeout(m_fd, SO_RCVTIMEO, m_readMs);
        setTimeout(m_fd, SO_SNDTIMEO, m_writeMs);
    }
}

void HttpClient::Disconnect()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // The value -1 marks "no connection" for connect, Post and the destructor. It also makes a
        // second call harmless, where closing the old number again could hit a descriptor opened
        // since.
        m_fd = -1;
    }
}

void HttpClient::fail(Failure failure)
{
    Disconnect();
    throw Error(failure, Describe(failure, m_host, m_port));
}

// Closes first because the unread rest of a rejected reply would otherwise be taken as the start
// of the next one.
void HttpClient::badReply(const QString& what)
{
    Disconnect();
    throw Error(Failure::BadReply, what);
}

// Tries the addresses of the host in turn until one accepts. It must be called with m_fd at -1, or
// the loop does not run and no new socket is made.
void HttpClient::connect()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(m_host.c_str(), std::to_string(m_port).c_str(), &hints, &found) != 0 || !found)
        fail(Failure::UnknownHost);
    // One deadline for all addresses together, started after the name lookup. With 5000 ms, a
    // first address that uses up 4000 leaves 1000 for the others.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_connectMs);
    int err = 0;
    for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
        // Non-blocking while connecting, so that the wait is bounded by poll and the deadline
        // instead of the system's own connect timeout.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        err = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        // An interrupted connect goes on in the background just like one in progress, so both are
        // waited for here. A signal during poll repeats the loop with the remaining time worked
        // out anew.
        while (err == EINPROGRESS || err == EINTR) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLOUT, 0};
            const int r = left > 0 ? ::poll(&p, 1, int(left)) : 0;
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                err = ETIMEDOUT;
                break;
            }
            // A writable socket only says that the attempt is over. SO_ERROR tells how: 0 ends the
            // loop as connected, another value ends it as this address's failure.
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
        if (err != 0) {
            ::close(fd);
            continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // TCP_NODELAY sends the last small piece of a request at once instead of holding it until
        // earlier data is acknowledged.
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // These timeouts need the socket back in blocking mode. On a non-blocking one, receive
        // would get EAGAIN immediately and report a timeout that never happened.
        setTimeout(fd, SO_RCVTIMEO, m_readMs);
        setTimeout(fd, SO_SNDTIMEO, m_writeMs);
        m_fd = fd;
    }
    ::freeaddrinfo(found);
    if (m_fd < 0) {
        // err holds the result of the last address tried, so a refusal followed by a timeout is
        // reported as TimedOut. An unreachable host or network is put in that group too.
        fail(err == ECONNREFUSED                                                 ? Failure::Refused
             : (err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH) ? Failure::TimedOut
                                                                               : Failure::Unreachable);
    }
    // Counts successful connections only, those made for a retry included.
    ++m_connections;
}

// A kept connection that has something to read before a request was sent was closed by the
// server (or is out of step): it cannot be used.
bool HttpClient::closedWhileIdle() const
{
    pollfd p{m_fd, POLLIN, 0};
    // A zero timeout makes this a look without waiting. Anything but 0 counts as unusable:
    // readable data, a hang-up, or a failed poll (-1).
    return ::poll(&p, 1, 0) != 0;
}

// Headers and body are joined in one string, so a retry can send the same bytes again. The blank
// line is added right after extraHeaders, so each line in it must end with CRLF; an empty one is
// fine.
HttpClient::Reply HttpClient::Post(std::string_view path, std::string_view contentType, std::string_view body,
                                   std::string_view extraHeaders)
{
    const std::string length = std::to_string(body.size());
    std::string request;
    // The fixed text adds up to 60 characters, so 64 spare ones let the string be built without
    // growing.
    request.reserve(path.size() + m_hostHeader.size() + contentType.size() + length.size() + extraHeaders.size()
                    + body.size() + 64);
    request.append("POST ").append(path).append(" HTTP/1.1\r\nHost: ").append(m_hostHeader);
    request.append("\r\nContent-Type: ").append(contentType);
    request.append("\r\nContent-Length: ").append(length).append("\r\n");
    request.append(extraHeaders).append("\r\n").append(body);

    bool reused = m_fd >= 0;
    if (reused && closedWhileIdle()) {
        Disconnect();
        reused = false;
    }
    if (m_fd < 0)
        connect();
    Reply reply;
    // Retry comes back with the socket already closed, as connect needs. The second exchange is
    // told that the connection is new, so it either completes or throws and there is no third try.
    if (exchange(request, reused, reply) == Outcome::Retry) {
        connect();
        exchange(request, false, reply);
    }
    return reply;
}

// Returns 0 when the server has closed its side; the callers treat that as a break because they
// still expect bytes. With a receive timeout set, EAGAIN means that the time ran out.
size_t HttpClient::receive(char* into, size_t size)
{
    for (;;) {
        const ssize_t n = ::recv(m_fd, into, size, 0);
        if (n >= 0)
            return size_t(n);
        if (errno != EINTR)
            throw Broken{errno == EAGAIN || errno == EWOULDBLOCK};
    }
}

// send may take just part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a write to a closed connection into an error; without it SIGPIPE could end the process.
void HttpClient::sendAll(const std::string& request)
{
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n == 0 || errno != EINTR)
            throw Broken{n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)};
    }
}

// Sends one request and reads one reply. Broken is handled inside, while the Error thrown by
// badReply passes through. On Done the connection stays open for the next request unless the reply
// or stray bytes require closing it.
HttpClient::Outcome HttpClient::exchange(const std::string& request, bool reused, Reply& reply)
{
    // Counts the bytes of the whole reply; a retry is possible only while it is 0.
    size_t received = 0;
    // The inner try forgives a failed send so that an early answer can still be read. A send that
    // timed out is thrown again and lands in the outer handler.
    try {
        try {
            sendAll(request);
        } catch (const Broken& broken) {
            // A server that refuses a request may answer and close before reading all of it:
            // its answer is read below, if there is one.
            if (broken.timedOut)
                throw;
        }

        // The header block, with whatever of the body came along. A server at hand answers
        // within moments: those are waited awake.
        if (m_in.size() < kMaxHeaderBlock)
            m_in.resize(kMaxHeaderBlock);
        SpinUntilReadable(m_fd, kSpinForReply);
        size_t len = 0;
        size_t end = std::string_view::npos;
        while (end == std::string_view::npos) {
            if (len == m_in.size())
                badReply(QStringLiteral("la cabecera de la respuesta excede el máximo de %1 bytes").arg(kMaxHeaderBlock));
            const size_t n = receive(m_in.data() + len, m_in.size() - len);
            if (n == 0)
                throw Broken{false};
            // The blank line may be split between two reads, so the search starts three bytes
            // back. If 100 bytes ended in CR LF CR, it starts at 97 and finds the end once the LF
            // arrives.
            const size_t from = len >= 3 ? len - 3 : 0;
            len += n;
            received += n;
            if (len >= 5 && m_in.compare(0, 5, "HTTP/") != 0)
                throw Broken{false};  // not an HTTP server (an HTTPS one, say)
            end = std::string_view(m_in.data(), len).find("\r\n\r\n", from);
        }
        end += 4;

        // Keeps the CRLF of the last header and leaves out that of the blank line, so each line in
        // head ends the same way and the first search finds an end.
        const std::string_view head(m_in.data(), end - 2);
        size_t lineEnd = head.find("\r\n");
        const std::string_view status = head.substr(0, lineEnd);
        // "HTTP/1.x NNN reason"
        if (status.size() < 12 || status.compare(0, 7, "HTTP/1.") != 0 || status[8] != ' '
            || (status.size() > 12 && status[12] != ' ')
            || !std::all_of(status.begin() + 9, status.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
            badReply(Describe(Failure::BadReply, m_host, m_port));
        // In "HTTP/1.1 200 OK" the digits stand at 9 to 11, giving 2 * 100 + 0 * 10 + 0 = 200. The
        // checks above guarantee at least 12 characters.
        reply.status = (status[9] - '0') * 100 + (status[10] - '0') * 10 + (status[11] - '0');
        // HTTP/1.0 closes after a reply by default and later versions keep the connection; a
        // Connection header below can change either.
        bool close = status[7] == '0';
        bool hasLength = false;
        uint64_t length = 0;
        for (size_t pos = lineEnd + 2; pos < head.size(); pos = lineEnd + 2) {
            lineEnd = head.find("\r\n", pos);
            const std::string_view line = head.substr(pos, lineEnd - pos);
            const size_t colon = line.find(':');
            if (colon == 0 || colon == std::string_view::npos)
                badReply(Describe(Failure::BadReply, m_host, m_port));
            const std::string_view name = line.substr(0, colon);
            const std::string_view value = trimmed(line.substr(colon + 1));
            if (equalsNoCase(name, "Content-Length")) {
                uint64_t n = 0;
                // A repeated Content-Length is accepted when the values agree. Two different ones
                // leave the end of the reply unknown, so it is rejected.
                if (!parseLength(value, n) || (hasLength && n != length))
                    badReply(Describe(Failure::BadReply, m_host, m_port));
                hasLength = true;
                length = n;
            } else if (equalsNoCase(name, "Transfer-Encoding")) {
                // Chunked and other transfer codings are not decoded here, so they are refused
                // rather than returned as body text.
                if (!equalsNoCase(value, "identity"))
                    badReply(QStringLiteral("la respuesta del servidor no indica su longitud (Transfer-Encoding: %1)")
                                 .arg(QString::fromLatin1(value.data(), qsizetype(value.size()))));
            } else if (equalsNoCase(name, "Connection")) {
                if (hasToken(value, "close"))
                    close = true;
                else if (hasToken(value, "keep-alive"))
                    close = false;
            }
            if (lineEnd == std::string_view::npos)
                break;
        }
        // These two statuses carry no body even if a length is announced; waiting for one would
        // run into the read timeout.
        if (reply.status == 204 || reply.status == 304) {
            hasLength = true;
            length = 0;
        }
        if (!hasLength)
            badReply(QStringLiteral("la respuesta del servidor no indica su longitud"));
        // Checked before the conversion to size_t and before memory is taken for the body.
        if (length > kMaxBody)
            badReply(QStringLiteral("la respuesta de %1 bytes excede el máximo de %2 bytes").arg(length).arg(kMaxBody));

        // The body: what came with the headers, then straight into the reply, growing it as
        // bytes arrive rather than trusting the announced length with memory up front.
        const size_t total = size_t(length);
        // With headers ending at 120, 400 bytes read and a length of 200, 280 bytes are left over:
        // 200 go into the body, and the surplus 80 cause the connection to be closed.
        size_t got = std::min(len - end, total);
        if (len - end > total)
            close = true;  // bytes beyond the reply: the connection is out of step
        reply.body.assign(m_in.data() + end, got);
        while (got < total) {
            // Doubles the space, with at least 1 MiB and at most the total. For a 5 MiB body that
            // starts with 1000 bytes, the sizes are 1, 2, 4 and 5 MiB.
            if (reply.body.size() == got)
                reply.body.resize(std::min(total, std::max(got * 2, size_t(1) << 20)));
            // The body is never larger than total, so this read cannot take bytes beyond the
            // reply. Such bytes stay in the socket, where closedWhileIdle finds them before the
            // next request.
            const size_t n = receive(reply.body.data() + got, reply.body.size() - got);
            if (n == 0)
                throw Broken{false};
            got += n;
            received += n;
        }
        reply.body.resize(total);
        if (close)
            Disconnect();
        return Outcome::Done;
    } catch (const Broken& broken) {
        // Must come before the retry is returned, because connect opens a socket only while m_fd
        // is -1.
        Disconnect();
        // Only a kept connection that gave nothing back is tried once more: the server closed
        // it as the request went out, before reading it.
        if (reused && received == 0 && !broken.timedOut)
            return Outcome::Retry;
        fail(Failure::Cut);
    }
}

#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

// How the bytes of one connection come and go: straight on the socket or through a TLS
// session over it. Every call returns at once; when it cannot go on it names the socket
// event to wait for.
class ByteChannel
{
public:
    struct Result
    {
        ssize_t bytes;   // bytes moved; 0 from Receive when the peer closed; -1 when it cannot go on
        short waitFor;   // with -1: POLLIN or POLLOUT to wait for before trying again, 0 for a failure
    };

    virtual ~ByteChannel() = default;
    // Brings the channel up (the TLS handshake); bytes 1 once done.
    virtual Result Open() { return {1, 0}; }
    virtual Result Receive(char* into, size_t size) = 0;
    virtual Result Send(const char* from, size_t size) = 0;
    // Bytes received from the socket and held by the channel, not read yet.
    virtual bool HasPending() const { return false; }
    // Takes leave of the peer before the socket closes.
    virtual void Close() {}
};

// The limits a connection is served within.
struct ConnectionLimits
{
    int deadlineSec;    // one request, headers and body, from its first byte (and, for the first, the handshake)
    int readMs;         // one wait for bytes
    int writeMs;        // one wait to send
    int keepAliveMs;    // idle time between two requests
    size_t maxRequests; // requests on one connection
};

class ConnectionStream;
class HttpRequest;
struct HttpRoutes;

// Reads one request off the stream and answers it; false when the connection cannot go on.
bool ServeRequest(ConnectionStream& stream, HttpRequest& request, const HttpRoutes& routes, size_t requestsLeft);

// One request read off a connection: its line and headers, with the body still to be read.
class HttpRequest
{
public:
    explicit HttpRequest(ConnectionStream& stream) : m_stream(stream) {}
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    std::string_view Method() const { return m_method; }
    std::string_view Path() const { return m_path; }
    // The first header of that name, in any case; empty when there is none.
    std::string_view Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    std::string RemoteAddress() const;

    // The body's length as Content-Length declares it (0 without one, or when it is not valid).
    uint64_t BodyLength() const { return m_bodyLength; }
    // False when Content-Length is not a plain number, or differs between its headers.
    bool LengthValid() const { return m_lengthValid; }
    // Reads the whole body into body; false when it did not arrive within the request's
    // deadline. Whoever waits for "100 Continue" gets it first.
    bool ReadBody(std::string& body);

private:
    friend bool ServeRequest(ConnectionStream&, HttpRequest&, const HttpRoutes&, size_t);
    enum class Parse { Ok, Malformed, Unsupported };
    Parse Read();  // line and headers of m_head

    ConnectionStream& m_stream;
    std::string m_head;
    std::string_view m_method;
    std::string_view m_path;
    std::vector<std::pair<std::string_view, std::string_view>> m_headers;
    bool m_http10 = false;
    bool m_lengthValid = true;
    uint64_t m_bodyLength = 0;
    bool m_bodyRead = false;
};

// What a handler answers: a JSON body with its status; close ends the connection once the
// reply has left (a refusal whose body may still be on its way).
struct HttpReply
{
    int status = 200;
    std::string body;
    bool close = false;
};

using HttpHandler = std::function<void(HttpRequest& request, HttpReply& reply)>;

// What a server answers: POST handlers by path, and the body of the answers the connection
// gives on its own (unknown path, malformed request) by their status.
struct HttpRoutes
{
    std::vector<std::pair<std::string, HttpHandler>> post;
    std::function<std::string(int status)> errorBody;
};

// The longest header block a request may have.
constexpr size_t kMaxRequestHead = 64 * 1024;

// Serves the requests of one connection until it closes, fails, lets a request pass its
// deadline, has served its requests or the server stops listening (listening is invalid).
bool ServeConnection(int sock, ByteChannel& channel, const ConnectionLimits& limits,
                     const std::atomic<socket_t>& listening, const HttpRoutes& routes);

// A channel straight on the socket.
std::unique_ptr<ByteChannel> PlainChannel(int sock);
// A TLS session over the socket from the context; null when none can be made. The socket is
// made non-blocking for the session.
std::unique_ptr<ByteChannel> TlsChannel(SSL_CTX* context, int sock);

// The library's server (plain or TLS) for listening and its workers, with each connection
// served by ServeConnection: each request has one deadline for its handshake, headers and body
// however slowly its bytes trickle in, and each reply leaves in one send.
template <class Base>
class DeadlineServer final : public Base
{
public:
    template <class... Args>
    DeadlineServer(std::shared_ptr<const HttpRoutes> routes, int deadlineSec, Args&&... args)
        : Base(std::forward<Args>(args)...), m_routes(std::move(routes)), m_deadlineSec(deadlineSec)
    {
    }

private:
    static constexpr bool kTls = std::is_base_of_v<httplib::SSLServer, Base>;

    bool process_and_close_socket(socket_t sock) override
    {
        std::unique_ptr<ByteChannel> channel;
        if constexpr (kTls)
            channel = TlsChannel(this->ssl_context(), sock);
        else
            channel = PlainChannel(sock);
        bool ret = false;
        if (channel) {
            const ConnectionLimits limits{m_deadlineSec, int(this->read_timeout_sec_ * 1000),
                                          int(this->write_timeout_sec_ * 1000), int(this->keep_alive_timeout_sec_ * 1000),
                                          this->keep_alive_max_count_};
            ret = ServeConnection(sock, *channel, limits, this->svr_sock_, *m_routes);
            channel->Close();
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ret;
    }

    std::shared_ptr<const HttpRoutes> m_routes;
    int m_deadlineSec;
};

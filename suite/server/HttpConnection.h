#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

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

// Answers one request read from the stream; false when the connection cannot go on.
using RequestProcessor = std::function<bool(httplib::Stream& strm, bool lastRequest, bool& closed)>;

// Serves the requests of one connection until it closes, fails, lets a request pass its
// deadline, has served its requests or the server stops listening (listening is invalid).
bool ServeConnection(int sock, ByteChannel& channel, const ConnectionLimits& limits,
                     const std::atomic<socket_t>& listening, const RequestProcessor& process);

// Ends the connection once the reply to the request being served has left.
void CloseAfterReply();

// A channel straight on the socket.
std::unique_ptr<ByteChannel> PlainChannel(int sock);
// A TLS session over the socket from the context; null when none can be made. The socket is
// made non-blocking for the session.
std::unique_ptr<ByteChannel> TlsChannel(SSL_CTX* context, int sock);
// The TLS session of a channel TlsChannel made.
const SSL* TlsSession(const ByteChannel& channel);

// The library's server (plain or TLS) with its connections served by ServeConnection: each
// request has one deadline for its handshake, headers and body however slowly its bytes
// trickle in, and each reply leaves in one send.
template <class Base>
class DeadlineServer final : public Base
{
public:
    template <class... Args>
    explicit DeadlineServer(int deadlineSec, Args&&... args) : Base(std::forward<Args>(args)...), m_deadlineSec(deadlineSec)
    {
        // A reply that says "Connection: close" closes it: what follows a refused request is
        // not read as requests.
        this->set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.get_header_value("Connection") == "close") {
                res.headers.erase("Keep-Alive");
                CloseAfterReply();
            }
        });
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
            std::function<void(httplib::Request&)> setup;
            if constexpr (kTls)
                setup = [ssl = TlsSession(*channel)](httplib::Request& req) { req.ssl = ssl; };
            ret = ServeConnection(sock, *channel, limits, this->svr_sock_,
                                  [this, &setup](httplib::Stream& strm, bool last, bool& closed) {
                                      return this->process_request(strm, last, closed, setup);
                                  });
            channel->Close();
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ret;
    }

    int m_deadlineSec;
};

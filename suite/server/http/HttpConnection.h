#pragma once

#include "suite/server/http/ByteChannel.h"
#include "suite/server/http/HttpRequest.h"
#include "suite/server/http/LoopBudget.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// The limits a connection is served within.
struct ConnectionLimits
{
    int deadlineSec;    // one request, headers and body, from its first byte (and, for the first, the handshake)
    int readMs;         // one wait for bytes within a request
    int writeMs;        // one wait to send
    int keepAliveMs;    // idle time between two requests
    size_t maxRequests; // requests on one connection
};

// One client connection as a state machine that never waits: Advance goes on with whatever
// the socket allows (the TLS handshake, reading and framing a request, sending a reply) and says
// what the connection needs next. Only a whole request (or a long body's admission) needs a
// worker, which runs Work. One thread at a time drives a connection.
// The body being received and the reply waiting to leave are counted in the budget the
// connections share: a body longer than HttpRoutes::smallBody is read only once its whole
// length fits, a request of a route with long replies goes to a worker only while the budget
// is not overdrawn; either waits for room up to the request's deadline, then gets 503. What the
// connection holds goes back to the budget once the reply has left or the connection ends.
class HttpConnection
{
public:
    using Clock = std::chrono::steady_clock;
    enum class Next {
        Wait,   // for the socket, or for Due
        Work,   // a worker runs Work, then Advance
        Room,   // for room in the budget: Advance once some is given back, or Expire at Due
        Close,  // finished: the connection is closed
    };

    HttpConnection(int sock, std::unique_ptr<ByteChannel> channel, std::string remoteAddress,
                   const ConnectionLimits& limits, const HttpRoutes& routes, LoopBudget& budget,
                   Clock::time_point now);
    ~HttpConnection();  // takes leave of the peer and closes the socket
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    int Socket() const { return m_sock; }
    const std::string& RemoteAddress() const { return m_request.RemoteAddress(); }

    Next Advance(Clock::time_point now);
    // Runs the handler of the request (or the admission of its long body).
    void Work();
    // When the current wait times out: the keep-alive time, a read or write time-out, or a deadline.
    Clock::time_point Due() const;
    // The wait passed Due: Close, or what Advance says while a refusal goes out.
    Next Expire(Clock::time_point now);
    // What a Wait waits for: POLLIN, POLLOUT or both.
    short Awaits() const;
    // Between two requests with nothing of the next one read and nothing to send.
    bool Idle() const;

private:
    enum class State { Idle, Opening, Head, Room, Body, Admit, Serve, Writing, Draining };
    enum class Read { Got, Later, Closed };

    Read fill(Clock::time_point now);
    // Frames the request once its head is here (the state changes); what to do meanwhile otherwise.
    std::optional<Next> readHead(Clock::time_point now);
    // Reads the body; once it is whole the state changes, what to do meanwhile otherwise.
    std::optional<Next> readBody(Clock::time_point now);
    void startBody();
    // The body's length counted in the budget (the state changes); false while it does not fit.
    bool takeRoom();
    bool send(Clock::time_point now);
    Next drain(Clock::time_point now);
    void refuse(int status);
    void queueReply(HttpReply reply);
    void begin(Clock::time_point now);

    int m_sock;
    std::unique_ptr<ByteChannel> m_channel;
    ConnectionLimits m_limits;
    const HttpRoutes& m_routes;
    LoopBudget& m_budget;
    uint64_t m_held = 0;     // counted in the budget: the body, then the reply
    State m_state = State::Idle;
    HttpRequest m_request;
    const HttpRoute* m_route = nullptr;
    size_t m_served = 0;
    short m_waitFor = 0;     // socket events the last Advance stopped for

    std::string m_in;        // bytes read and not yet taken; m_in[m_inPos...]
    size_t m_inPos = 0;
    size_t m_scanned = 0;    // of m_in, searched for the blank line
    size_t m_bodyGot = 0;

    std::string m_out;       // what goes out first: an interim answer, a reply's head (or whole reply)
    size_t m_outPos = 0;
    std::string m_outBody;   // a long reply body, sent after m_out without a copy
    size_t m_outBodyPos = 0;
    bool m_closeAfter = false;
    bool m_drainAfter = false;  // a refusal: what the client still sends is read and dropped before closing

    Clock::time_point m_idleSince;
    Clock::time_point m_deadline;      // of the request being read
    Clock::time_point m_lastActivity;  // the last bytes (or handshake step) of the request
    Clock::time_point m_lastProgress;  // the last bytes of the reply that left
    Clock::time_point m_replyDue;      // when the reply must have left
    Clock::time_point m_drainDue;      // when a refused client's bytes are no longer waited for
};

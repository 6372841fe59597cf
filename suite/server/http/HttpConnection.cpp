/*
 * Drives one client connection through its states, from the first byte to the last reply byte.
 * Advance runs the state machine until it must wait, needs a worker or is finished; Work runs the
 * route's code in between and leaves either a queued reply or a body to be read. Replies and
 * refusals alike pass through queueReply, which moves the state to Writing. m_in and m_inPos carry
 * bytes over from one step to the next, so a following request that came early is not lost. m_held
 * mirrors what this connection has taken from the shared budget and must change together with it.
 */
#include "suite/server/http/HttpConnection.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = HttpConnection::Clock;

// Replies up to this long leave as one piece, head and body copied together.
constexpr size_t kGather = 64 * 1024;
// An idle connection keeps a read buffer up to this size.
constexpr size_t kKeptWhileIdle = 2048;
// Beyond the request deadline, a reply may take one second per this many bytes to leave.
constexpr size_t kSlowestReplyRate = 256 * 1024;
// After a refusal that closes the connection, what the client still sends is read and dropped
// for up to this long, so that its stack does not lose the answer to a reset.
constexpr auto kDrainFor = std::chrono::seconds(2);

// Where each read lands before it is kept: an idle connection holds no buffer.
char* scratch(size_t& size)
{
    // One buffer for each thread, shared by the connections it drives: fill and readBody copy the
    // bytes out before they return, and drain ignores them. Nothing may keep a pointer into it.
    static thread_local char buffer[64 * 1024];
    size = sizeof buffer;
    return buffer;
}

} // namespace

// The connection owns sock from here on and closes it in the destructor. The routes and the budget
// are only referenced and must outlive it.
HttpConnection::HttpConnection(int sock, std::unique_ptr<ByteChannel> channel, std::string remoteAddress,
                               const ConnectionLimits& limits, const HttpRoutes& routes, LoopBudget& budget,
                               Clock::time_point now)
    : m_sock(sock), m_channel(std::move(channel)), m_limits(limits), m_routes(routes), m_budget(budget), m_idleSince(now)
{
    m_request.SetRemoteAddress(std::move(remoteAddress));
}

HttpConnection::~HttpConnection()
{
    // Whatever stage the connection ends in, m_held is what it still has in the budget: a body, a
    // reply or nothing.
    m_budget.Give(m_held);
    // In Draining the sending side of the socket has already been shut, so the channel is not
    // asked to close.
    if (m_state != State::Draining)
        m_channel->Close();
    ::shutdown(m_sock, SHUT_RDWR);
    ::close(m_sock);
}

short HttpConnection::Awaits() const
{
    return m_waitFor ? m_waitFor : short(POLLIN);
}

bool HttpConnection::Idle() const
{
    return m_state == State::Idle && m_inPos == m_in.size() && m_out.empty();
}

void HttpConnection::begin(Clock::time_point now)
{
    // The deadline is set once for a request, while m_lastActivity moves with the bytes that
    // arrive. A client that trickles bytes therefore stays within readMs but still meets the
    // deadline.
    m_deadline = now + std::chrono::seconds(m_limits.deadlineSec);
    m_request.SetBegan(now);
    m_lastActivity = now;
    m_scanned = m_inPos;
}

HttpConnection::Read HttpConnection::fill(Clock::time_point now)
{
    size_t size = 0;
    char* buffer = scratch(size);
    const ByteChannel::Result r = m_channel->Receive(buffer, size);
    if (r.bytes > 0) {
        // With all buffered bytes taken, the new ones replace them and the positions start at zero
        // again; otherwise they are appended, so that positions into m_in stay valid.
        if (m_inPos == m_in.size()) {
            m_in.assign(buffer, size_t(r.bytes));
            m_inPos = m_scanned = 0;
        } else {
            m_in.append(buffer, size_t(r.bytes));
        }
        m_lastActivity = now;
        return Read::Got;
    }
    m_waitFor |= r.waitFor;
    return r.bytes < 0 && r.waitFor ? Read::Later : Read::Closed;
}

HttpConnection::Next HttpConnection::Advance(Clock::time_point now)
{
    // Cleared on entry, so that Awaits names only the events this call stopped for.
    m_waitFor = 0;
    for (;;) {
        switch (m_state) {
        case State::Idle:
            // Bytes left over from the previous read are the start of the next request. They are
            // handled without reading first, since the socket may never signal again for bytes
            // already taken from it.
            if (m_inPos == m_in.size()) {
                if (!m_channel->IsOpen()) {
                    // Before the handshake: the first byte of the client's hello starts the deadline.
                    char c;
                    // MSG_PEEK leaves the byte in the socket, where the handshake still has to
                    // read it.
                    const ssize_t n = ::recv(m_sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                        m_waitFor |= POLLIN;
                        return Next::Wait;
                    }
                    if (n <= 0)
                        return Next::Close;
                    begin(now);
                    m_state = State::Opening;
                    continue;
                }
                // Little is kept for a connection that waits between requests.
                if (m_in.capacity() > kKeptWhileIdle)
                    std::string().swap(m_in);
                m_in.clear();
                m_inPos = 0;
                switch (fill(now)) {
                case Read::Got: break;
                case Read::Later: return Next::Wait;
                case Read::Closed: return Next::Close;
                }
            }
            begin(now);
            m_state = State::Head;
            continue;
        case State::Opening: {
            const ByteChannel::Result r = m_channel->Open();
            if (r.bytes > 0) {
                // The state goes to Head without another begin, so the handshake and the first
                // request share one deadline.
                m_state = State::Head;
                continue;
            }
            if (!r.waitFor)
                return Next::Close;
            m_waitFor |= r.waitFor;
            m_lastActivity = now;
            return Next::Wait;
        }
        case State::Head:
            if (const std::optional<Next> wait = readHead(now))
                return *wait;
            continue;
        case State::Room:
            if (!takeRoom())
                return Next::Room;
            continue;
        case State::Body:
            if (const std::optional<Next> wait = readBody(now))
                return *wait;
            continue;
        case State::Admit:
            return Next::Work;
        case State::Serve:
            // The state stays Serve while the budget is overdrawn, so the next Advance asks again.
            // Routes with short replies go on regardless.
            if (!m_route->shortReplies && m_budget.Over())
                return Next::Room;
            return Next::Work;
        case State::Writing:
            if (!send(now))
                return Next::Close;
            if (m_outPos < m_out.size() || m_outBodyPos < m_outBody.size())
                return Next::Wait;
            // The memory is released before its bytes are given back to the budget below.
            std::string().swap(m_outBody);
            if (m_out.capacity() > 16 * 1024)
                std::string().swap(m_out);
            m_out.clear();
            m_outPos = m_outBodyPos = 0;
            m_budget.Give(m_held);
            m_held = 0;
            // Only a reply that itself asked to close is drained. A connection that ends because
            // of its request count or the client's wish closes at once.
            if (m_closeAfter && m_drainAfter) {
                // The client learns that nothing more is read; its bytes on the way are dropped.
                ::shutdown(m_sock, SHUT_WR);
                // The shorter of the two waits counts: with readMs at 500 the drain ends after
                // half a second, not two. Bytes that arrive do not extend it.
                m_drainDue = now + std::min<Clock::duration>(kDrainFor, std::chrono::milliseconds(m_limits.readMs));
                m_state = State::Draining;
                continue;
            }
            if (m_closeAfter)
                return Next::Close;
            m_idleSince = now;
            m_state = State::Idle;
            continue;
        case State::Draining:
            return drain(now);
        }
    }
}

HttpConnection::Next HttpConnection::drain(Clock::time_point)
{
    size_t size = 0;
    char* buffer = scratch(size);
    for (;;) {
        const ByteChannel::Result r = m_channel->Receive(buffer, size);
        if (r.bytes > 0)
            continue;
        m_waitFor |= r.waitFor;
        return r.bytes < 0 && r.waitFor ? Next::Wait : Next::Close;
    }
}

std::optional<HttpConnection::Next> HttpConnection::readHead(Clock::time_point now)
{
    for (;;) {
        const size_t end = std::string_view(m_in).find("\r\n\r\n", m_scanned);
        if (end != std::string::npos) {
            if (end + 4 - m_inPos > kMaxRequestHead + 1) {
                refuse(431);
                return std::nullopt;
            }
            std::string head = m_in.substr(m_inPos, end + 4 - m_inPos);
            // What follows the blank line stays in m_in, as the beginning of the body or of the
            // next request.
            m_inPos = end + 4;
            switch (m_request.Read(std::move(head))) {
            case HttpRequest::Parse::Ok: break;
            case HttpRequest::Parse::Malformed: refuse(400); return std::nullopt;
            case HttpRequest::Parse::Unsupported: refuse(501); return std::nullopt;
            }
            m_route = m_routes.Find(m_request);
            if (!m_route) {
                // A body left unread, or one whose length is not known, leaves the connection out of step.
                queueReply({404, m_routes.errorBody(404), m_request.BodyLength() > 0 || !m_request.LengthValid(), {}});
                return std::nullopt;
            }
            // A request whose length is not valid is still served, without a body; Work then makes
            // its reply close the connection, as the next request could not be found in the
            // stream.
            if (!m_request.LengthValid() || m_request.BodyLength() == 0)
                m_state = State::Serve;
            else if (m_request.BodyLength() <= m_routes.smallBody)
                startBody();
            else
                m_state = State::Admit;
            return std::nullopt;
        }
        if (m_in.size() - m_inPos > kMaxRequestHead) {
            refuse(431);
            return std::nullopt;
        }
        // The blank line may be split between two reads, so the last three bytes are searched
        // again. If 100 bytes end in "\r\n\r", the next search starts at 97 and finds the end once
        // "\n" arrives.
        m_scanned = std::max(m_inPos, m_in.size() >= 3 ? m_in.size() - 3 : 0);
        switch (fill(now)) {
        case Read::Got: break;
        case Read::Later: return Next::Wait;
        case Read::Closed: return Next::Close;
        }
    }
}

void HttpConnection::startBody()
{
    m_state = State::Room;
}

// Counts the body before any memory is reserved for it. On false nothing has changed, so the call
// can be repeated.
bool HttpConnection::takeRoom()
{
    const uint64_t length = m_request.BodyLength();
    // A short body is always taken: what it holds is bounded for each connection, as its head is.
    if (length <= m_routes.smallBody)
        m_budget.Take(length);
    else if (!m_budget.TryTake(length))
        return false;
    m_held += length;
    m_state = State::Body;
    m_bodyGot = 0;
    std::string& body = m_request.Body();
    body.clear();
    // Room for the whole body, in memory that is only touched as the bytes arrive.
    body.reserve(size_t(length));
    // What came with the head first; the rest as it comes.
    const size_t here = std::min(size_t(length), m_in.size() - m_inPos);
    body.assign(m_in, m_inPos, here);
    m_inPos += here;
    m_bodyGot = here;
    if (m_bodyGot < length && m_request.ExpectsContinue())
        m_out.append("HTTP/1.1 100 Continue\r\n\r\n");
    return true;
}

std::optional<HttpConnection::Next> HttpConnection::readBody(Clock::time_point now)
{
    if (!m_out.empty() && !send(now))
        return Next::Close;
    std::string& body = m_request.Body();
    const size_t length = size_t(m_request.BodyLength());
    size_t size = 0;
    char* buffer = scratch(size);
    while (m_bodyGot < length) {
        // Never asks for more than the body lacks, so bytes of a following request stay in the
        // channel.
        const ByteChannel::Result r = m_channel->Receive(buffer, std::min(size, length - m_bodyGot));
        if (r.bytes <= 0) {
            m_waitFor |= r.waitFor;
            return r.bytes < 0 && r.waitFor ? Next::Wait : Next::Close;
        }
        body.append(buffer, size_t(r.bytes));
        m_bodyGot += size_t(r.bytes);
        m_lastActivity = now;
    }
    // A wait for the interim answer relies on the events that send recorded at the top.
    if (m_outPos < m_out.size())
        return Next::Wait;  // the interim answer has not left yet
    m_out.clear();
    m_outPos = 0;
    m_state = State::Serve;
    return std::nullopt;
}

void HttpConnection::Work()
{
    HttpReply reply;
    if (m_state == State::Admit) {
        bool admitted = false;
        try {
            admitted = m_route->admit(m_request, reply);
        } catch (const std::exception&) {
            reply = HttpReply{500, m_routes.errorBody(500), true, {}};
        }
        // Admission only leads on to reading the body; the request comes to a worker a second
        // time, in Serve, once the body is whole.
        if (admitted) {
            startBody();
            return;
        }
        // The refused body was not read, so the connection cannot carry another request.
        reply.close = true;
        queueReply(std::move(reply));
        return;
    }
    try {
        m_route->serve(m_request, reply);
    } catch (const std::exception&) {
        reply = HttpReply{500, m_routes.errorBody(500), true, {}};
    }
    if (!m_request.LengthValid())
        reply.close = true;
    queueReply(std::move(reply));
}

void HttpConnection::refuse(int status)
{
    queueReply({status, m_routes.errorBody(status), true, {}});
}

void HttpConnection::queueReply(HttpReply reply)
{
    ++m_served;
    // The min keeps the subtraction from wrapping below zero. With maxRequests at 100, the
    // hundredth reply has 0 left and closes the connection.
    const size_t left = m_limits.maxRequests - std::min(m_served, m_limits.maxRequests);
    // KeepAlive has to be read before the request is cleared further down.
    m_closeAfter = reply.close || left == 0 || !m_request.KeepAlive();
    m_drainAfter = reply.close;
    m_out = ReplyHead(reply.status, reply.body.size(), !m_closeAfter, left, m_limits.keepAliveMs / 1000);
    m_outPos = 0;
    if (reply.body.size() <= kGather) {
        m_out.append(reply.body);
        m_outBody.clear();
    } else {
        m_outBody = std::move(reply.body);
    }
    m_outBodyPos = 0;
    m_request.Clear();
    // The body is gone; the reply is held until it has left.
    m_budget.Give(m_held);
    // The reply already exists, so it is counted without asking whether it fits; this is how the
    // budget can become overdrawn.
    m_held = m_out.size() + m_outBody.size();
    m_budget.Take(m_held);
    reply.keep.reset();
    // Work is given no time, and a handler may have run for long, so the clock is read anew; an
    // older time would shorten the client's time to take the reply.
    const Clock::time_point now = Clock::now();
    m_lastProgress = now;
    // A reply of 25 MiB gets 100 seconds on top of deadlineSec; one below 256 KiB gets none.
    m_replyDue = now + std::chrono::seconds(m_limits.deadlineSec)
                 + std::chrono::seconds((m_out.size() + m_outBody.size()) / kSlowestReplyRate);
    m_state = State::Writing;
}

// False means the channel failed. True means that all has left or that the socket is full, which
// callers tell apart by the positions.
bool HttpConnection::send(Clock::time_point now)
{
    auto piece = [&](const std::string& from, size_t& pos, bool more) {
        while (pos < from.size()) {
            const ByteChannel::Result r = m_channel->Send(from.data() + pos, from.size() - pos, more);
            if (r.bytes <= 0) {
                m_waitFor |= r.waitFor;
                return r.waitFor != 0;
            }
            pos += size_t(r.bytes);
            m_lastProgress = now;
        }
        return true;
    };
    if (!piece(m_out, m_outPos, !m_outBody.empty()))
        return false;
    // The long body starts only after the last byte of m_out, or the two would mix on the wire.
    return m_outPos < m_out.size() || piece(m_outBody, m_outBodyPos, false);
}

Clock::time_point HttpConnection::Due() const
{
    switch (m_state) {
    case State::Idle:
        return m_idleSince + std::chrono::milliseconds(m_limits.keepAliveMs);
    case State::Opening:
    case State::Head:
    case State::Body:
        // With deadlineSec 30 and readMs 5000, a last byte at 10 seconds gives 15, but one at 28
        // gives 30.
        return std::min(m_deadline, m_lastActivity + std::chrono::milliseconds(m_limits.readMs));
    case State::Room:
    case State::Serve:  // waiting for room: at a worker, the connection has no time-out
        return m_deadline;
    case State::Writing:
        return std::min(m_replyDue, m_lastProgress + std::chrono::milliseconds(m_limits.writeMs));
    case State::Draining:
        return m_drainDue;
    case State::Admit:
        break;
    }
    return Clock::time_point::max();
}

HttpConnection::Next HttpConnection::Expire(Clock::time_point now)
{
    // Only a request whose head has been read gets an answer here; an idle, opening or half-read
    // head, a stalled reply and a finished drain just close. After queueReply the state is
    // Writing, so Advance starts to send at once.
    switch (m_state) {
    case State::Body:
        // A body cut by the deadline (or by a silence longer than a read may wait) is incomplete.
        refuse(408);
        return Advance(now);
    case State::Room:
    case State::Serve:
        queueReply({503, m_routes.busyBody, true, {}});
        return Advance(now);
    default:
        return Next::Close;
    }
}

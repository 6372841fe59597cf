#include "suite/server/http/ConnectionLoop.h"

#include "suite/base/SocketWait.h"
#include "suite/server/http/WorkerPool.h"

#include <cerrno>
#include <cstdint>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = HttpConnection::Clock;

// Time-outs are looked for this often.
constexpr auto kSweepEvery = std::chrono::milliseconds(50);

// The peer has closed its side (or the connection failed): nothing more of it is worth serving.
bool peerGone(int sock)
{
    pollfd p{sock, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::string addressOf(const sockaddr_storage& addr, socklen_t len)
{
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return host;
}

} // namespace

ConnectionLoop::ConnectionLoop(int listening, SSL_CTX* tls, const ConnectionLimits& limits, const ConnectionCaps& caps,
                               const HttpRoutes& routes, WorkerPool& pool, LoopBudget& budget)
    : m_listening(listening), m_tls(tls), m_limits(limits), m_caps(caps), m_routes(routes), m_pool(pool),
      m_budget(budget)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.ptr = nullptr;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listening, &listen);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.ptr = &m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &wake);
}

ConnectionLoop::~ConnectionLoop()
{
    for (Entry* e : m_entries)
        delete e;
    for (Entry* e : m_closed)
        delete e;
    ::close(m_listening);
    ::close(m_wake);
    ::close(m_epoll);
}

void ConnectionLoop::Stop()
{
    m_stop = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

void ConnectionLoop::Run()
{
    BlockBrokenPipe();
    epoll_event events[256];
    Clock::time_point nextSweep = Clock::now() + kSweepEvery;
    while (!m_stop) {
        const int n = ::epoll_wait(m_epoll, events, 256, int(kSweepEvery.count()));
        const Clock::time_point now = Clock::now();
        for (int k = 0; k < n; ++k) {
            void* tag = events[k].data.ptr;
            if (!tag) {
                acceptAll();
            } else if (tag == &m_wake) {
                takeReturns();
            } else {
                Entry* e = static_cast<Entry*>(tag);
                // A connection at a worker is looked at again when it comes back.
                if (!e->closed && !e->atWorker)
                    handle(e, e->connection->Advance(now));
            }
        }
        if (now >= nextSweep) {
            sweep(now);
            nextSweep = now + kSweepEvery;
        }
        offerRoom(now);
        for (Entry* e : m_closed)
            delete e;
        m_closed.clear();
    }
    // The workers finish what they hold before the connections go.
    m_pool.Stop();
    m_awaitingRoom.clear();
    for (Entry* e : m_entries)
        delete e;
    m_entries.clear();
    std::lock_guard lock(m_returnMutex);
    m_returns.clear();
}

void ConnectionLoop::acceptAll()
{
    const Clock::time_point now = Clock::now();
    for (;;) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int sock = ::accept4(m_listening, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (sock < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Out of descriptors or memory: accepting waits for the next sweep.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting(true);
            return;
        }
        std::string address = addressOf(addr, len);
        const auto counted = m_perAddress.find(address);
        const size_t fromThere = counted == m_perAddress.end() ? 0 : counted->second;
        if (m_entries.size() >= m_caps.total || fromThere >= m_caps.perAddress) {
            refuse(sock);
            continue;
        }
        int yes = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::unique_ptr<ByteChannel> channel = m_tls ? TlsChannel(m_tls, sock) : PlainChannel(sock);
        if (!channel) {
            ::close(sock);
            continue;
        }
        auto* e = new Entry{std::make_unique<HttpConnection>(sock, std::move(channel), address, m_limits, m_routes,
                                                             m_budget, now),
                            m_entries.size()};
        // One event at a time, armed again for what the connection waits for: none reaches
        // the loop while a worker has the connection.
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        ev.data.ptr = e;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, sock, &ev) != 0) {
            delete e;
            continue;
        }
        m_entries.push_back(e);
        ++m_perAddress[address];
    }
}

void ConnectionLoop::refuse(int sock)
{
    // Over plain HTTP the client learns why; a TLS client only sees the connection end.
    if (!m_tls) {
        const std::string body = m_routes.errorBody(503);
        const std::string reply = ReplyHead(503, body.size(), false, 0, 0) + body;
        [[maybe_unused]] const ssize_t n = ::send(sock, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(sock, SHUT_WR);
    }
    ::close(sock);
}

void ConnectionLoop::pauseAccepting(bool paused)
{
    if (paused == m_acceptPaused)
        return;
    epoll_event listen{};
    listen.events = paused ? 0u : uint32_t(EPOLLIN);
    listen.data.ptr = nullptr;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listening, &listen);
    m_acceptPaused = paused;
}

void ConnectionLoop::handle(Entry* e, Next next)
{
    if (next == Next::Room) {
        // Its socket stays unarmed: nothing more of the request is read until there is room.
        if (!e->awaitingRoom)
            m_awaitingRoom.push_back(e);
        e->awaitingRoom = true;
        return;
    }
    e->awaitingRoom = false;
    switch (next) {
    case Next::Room:
        break;
    case Next::Wait: {
        const short awaits = e->connection->Awaits();
        epoll_event ev{};
        ev.events = EPOLLONESHOT | ((awaits & POLLIN) ? uint32_t(EPOLLIN | EPOLLRDHUP) : 0u)
                    | ((awaits & POLLOUT) ? uint32_t(EPOLLOUT) : 0u);
        ev.data.ptr = e;
        if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, e->connection->Socket(), &ev) != 0)
            close(e);
        break;
    }
    case Next::Work:
        e->atWorker = true;
        m_pool.Push([this, e] { work(e); });
        break;
    case Next::Close:
        close(e);
        break;
    }
}

void ConnectionLoop::close(Entry* e)
{
    e->closed = true;
    Entry* last = m_entries.back();
    m_entries[e->slot] = last;
    last->slot = e->slot;
    m_entries.pop_back();
    const auto counted = m_perAddress.find(e->connection->RemoteAddress());
    if (counted != m_perAddress.end() && --counted->second == 0)
        m_perAddress.erase(counted);
    // Freed after the events of this round, some of which may still name it.
    m_closed.push_back(e);
}

void ConnectionLoop::sweep(Clock::time_point now)
{
    // Backwards, so that a connection closed here only moves one already looked at.
    for (size_t k = m_entries.size(); k-- > 0;) {
        Entry* e = m_entries[k];
        if (!e->atWorker && now >= e->connection->Due())
            handle(e, e->connection->Expire(now));
    }
    pauseAccepting(false);
}

void ConnectionLoop::offerRoom(Clock::time_point now)
{
    // Closed connections leave the queue here, before they are freed.
    const uint64_t returns = m_budget.Returns();
    const bool changed = returns != m_returnsSeen || m_offerAgain;
    m_returnsSeen = returns;
    m_offerAgain = false;
    std::vector<Entry*> waiting;
    waiting.swap(m_awaitingRoom);
    for (Entry* e : waiting) {
        if (e->closed || !e->awaitingRoom)
            continue;
        if (!changed || m_fromRoomAtWorkers >= kFromRoomAtOnce) {
            m_awaitingRoom.push_back(e);
            continue;
        }
        e->awaitingRoom = false;
        // A client that left while its request waited costs no work.
        if (peerGone(e->connection->Socket())) {
            close(e);
            continue;
        }
        const Next next = e->connection->Advance(now);
        if (next == Next::Work) {
            e->fromRoom = true;
            ++m_fromRoomAtWorkers;
        }
        handle(e, next);
    }
}

void ConnectionLoop::takeReturns()
{
    // Read before the flag is lowered: a worker that raises it again after this writes anew.
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_wake, &count, sizeof count);
    m_wakePending = false;
    std::vector<std::pair<Entry*, Next>> back;
    {
        std::lock_guard lock(m_returnMutex);
        back.swap(m_returns);
    }
    for (auto [e, next] : back) {
        e->atWorker = false;
        if (e->fromRoom) {
            e->fromRoom = false;
            --m_fromRoomAtWorkers;
            m_offerAgain = true;
        }
        // Armed again, the connection's socket reports at once what came while the worker had it.
        handle(e, next);
    }
}

void ConnectionLoop::work(Entry* e)
{
    HttpConnection& c = *e->connection;
    Next next;
    for (;;) {
        c.Work();
        next = c.Advance(Clock::now());
        // A client in the middle of a job sends its next request within moments, and a worker
        // woken for it later than that: the first of them are waited for awake, by the worker
        // that has nothing else to do.
        if (next == Next::Wait && c.Idle() && m_pool.QueueEmpty() && SpinUntilReadable(c.Socket(), kSpinForRequest))
            next = c.Advance(Clock::now());
        if (next != Next::Work || m_stop || !m_pool.QueueEmpty())
            break;
    }
    giveBack(e, next);
}

void ConnectionLoop::giveBack(Entry* e, Next next)
{
    {
        std::lock_guard lock(m_returnMutex);
        m_returns.emplace_back(e, next);
    }
    if (!m_wakePending.exchange(true)) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
}

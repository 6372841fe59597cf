#pragma once

#include "suite/server/http/HttpConnection.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class WorkerPool;

// How many connections the loop keeps open, in all and from one address.
struct ConnectionCaps
{
    size_t total;
    size_t perAddress;
};

// Accepts the connections of a listening socket and drives every one of them from one thread
// with epoll: handshakes, request heads and bodies, replies the client is slow to take, idle
// and deadline time-outs. A whole request goes to the worker pool, and its connection comes
// back once the worker is done with it. Connections beyond the caps are refused as they come.
// Connections that wait for room in the budget are asked again, in the order they came, each
// time some is given back; a few of them at a time go on to a worker, so that room given back
// goes to requests whose replies can be counted before more follow.
class ConnectionLoop
{
public:
    // The loop takes the listening socket; tls (borrowed) serves HTTPS when set.
    ConnectionLoop(int listening, SSL_CTX* tls, const ConnectionLimits& limits, const ConnectionCaps& caps,
                   const HttpRoutes& routes, WorkerPool& pool, LoopBudget& budget);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    // Serves until Stop; then stops the pool and closes every connection.
    void Run();
    // From any thread.
    void Stop();

    // After a request's answer, a worker waits awake this long for the connection's next
    // request before it gives the connection back to the loop.
    static constexpr std::chrono::microseconds kSpinForRequest{1000};
    // Requests that waited for room and are at a worker at once, at most.
    static constexpr size_t kFromRoomAtOnce = 4;

private:
    struct Entry
    {
        std::unique_ptr<HttpConnection> connection;
        size_t slot;             // in m_entries
        bool atWorker = false;
        bool closed = false;
        bool awaitingRoom = false;  // in m_awaitingRoom
        bool fromRoom = false;      // at a worker after waiting for room
    };
    using Next = HttpConnection::Next;

    void acceptAll();
    void refuse(int sock);
    void handle(Entry* entry, Next next);
    void close(Entry* entry);
    void sweep(HttpConnection::Clock::time_point now);
    void takeReturns();
    void work(Entry* entry);
    void giveBack(Entry* entry, Next next);
    void pauseAccepting(bool paused);
    void offerRoom(HttpConnection::Clock::time_point now);

    int m_listening;
    SSL_CTX* m_tls;
    ConnectionLimits m_limits;
    ConnectionCaps m_caps;
    const HttpRoutes& m_routes;
    WorkerPool& m_pool;
    LoopBudget& m_budget;
    int m_epoll = -1;
    int m_wake = -1;
    std::atomic<bool> m_stop{false};
    bool m_acceptPaused = false;

    std::vector<Entry*> m_entries;                   // every open connection, owned
    std::vector<Entry*> m_closed;                    // closed, freed once the current events are handled
    std::unordered_map<std::string, size_t> m_perAddress;
    std::vector<Entry*> m_awaitingRoom;              // in the order they began to wait
    uint64_t m_returnsSeen = 0;                      // of m_budget, when they were last asked
    size_t m_fromRoomAtWorkers = 0;
    bool m_offerAgain = false;                       // one that waited is back from its worker

    std::mutex m_returnMutex;
    std::vector<std::pair<Entry*, Next>> m_returns;  // from the workers
    std::atomic<bool> m_wakePending{false};
};

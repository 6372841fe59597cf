#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

class AppServer;
class ConnectionLoop;
class LoopBudget;
class WorkerPool;
struct HttpRoutes;
struct ssl_ctx_st;

// Serves an application server over HTTP (HTTPS when the data folder's settings name a
// certificate and key): one thread drives every connection, and a pool of workers answers the
// requests that have arrived whole.
class HttpServer
{
public:
    explicit HttpServer(std::shared_ptr<AppServer> server);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (port 0 picks a free port) and serves in a background thread.
    // Answers the bound port; raises EServerError when the address cannot be bound.
    int Start(const QString& host, int port);
    void Stop();         // stops serving and waits for the serving thread
    void RequestStop();  // stops serving without waiting (from another thread than Wait's)
    void Wait();         // until the server stops
    bool IsTls() const { return m_tls; }
    // Connections kept open at most: the setting, within what the process's file limit allows.
    size_t ConnectionCap() const { return m_connectionCap; }
    // Bytes the connections hold now for bodies being received and replies waiting to leave,
    // and the most they may hold (a fraction of the memory ceiling).
    uint64_t HeldBytes() const;
    uint64_t HeldLimit() const;

    // Pending connections the kernel keeps until the server accepts them.
    static constexpr int kListenBacklog = 1024;
    // Requests one connection serves before the server closes it and the client connects again.
    static constexpr int kRequestsPerConnection = 1000;
    // Descriptors kept for everything but client connections (databases, files), on top of
    // kFilesPerWorker for each worker.
    static constexpr size_t kFilesReserved = 64;
    static constexpr size_t kFilesPerWorker = 8;
    // The connections' bodies and replies share this fraction of [limits] max_memory, as the
    // results being read share a quarter, the password checks about a quarter (four hashes of
    // 64 MiB) and SQLite's heap an eighth: an eighth is left for the rest of the process.
    static constexpr int64_t kHeldShare = 4;

private:
    std::shared_ptr<const HttpRoutes> Routes() const;
    int64_t bodyLimit() const;

    std::shared_ptr<AppServer> m_app;
    std::shared_ptr<const HttpRoutes> m_routes;
    std::unique_ptr<LoopBudget> m_budget;
    std::unique_ptr<WorkerPool> m_pool;
    std::unique_ptr<ConnectionLoop> m_loop;
    ssl_ctx_st* m_tlsContext = nullptr;
    std::thread m_thread;
    bool m_tls = false;
    size_t m_connectionCap = 0;
};

#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <thread>

class AppServer;
struct HttpRoutes;
namespace httplib { class Server; }

// Serves an application server over HTTP (HTTPS when the data folder's settings name a
// certificate and key) with a pool of worker threads.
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

    // Pending connections the kernel keeps while every worker is busy.
    static constexpr int kListenBacklog = 1024;
    // Requests one connection serves before the server closes it and the client connects
    // again: a connection that stays on its worker keeps that worker's caches warm, and
    // still lets go of it now and then.
    static constexpr int kRequestsPerConnection = 1000;

private:
    std::shared_ptr<const HttpRoutes> Routes() const;
    int64_t bodyLimit() const;

    std::shared_ptr<AppServer> m_app;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    bool m_tls = false;
};

// The HTTP server against many hostile connections: idle, trickling, slow to send or never
// reading, beyond the caps on connections, or with control characters in their headers. None
// may keep a worker from a login, which answers within a client's usual time-out while they
// hold on; caps refuse what is beyond them and still serve the other addresses.
#include "HttpTestSupport.h"
#include "ServerTestSupport.h"
#include "TestSupport.h"
#include "TransportFixture.h"

#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using nlohmann::json;
using zbtest::ConnectFrom;
using zbtest::LargeReplyRequest;
using zbtest::SendText;
using zbtest::Sockets;
using zbtest::RawPost;
using zbtest::StatusOf;

namespace {

using Clock = std::chrono::steady_clock;

// How long a client waits for an answer: a server that gave its few workers to the hostile
// connections (held for the 30 s request deadline) does not answer within it.
constexpr int kClientWaitSec = 10;

// Whether the server closes the connection within waitMs (whatever it still sends is read).
bool closedWithin(int fd, int waitMs)
{
    bool closed = false;
    while (!closed && !zbtest::ReceiveResponse(fd, waitMs, &closed).empty()) {
    }
    return closed;
}

const std::string kLogin = json{{"user", "luis"}, {"password", "otra"}, {"server", "ZTalvorn.X"}}.dump();

// A login on a new connection from source, asking the server to close it after the answer:
// the status of the answer (0 when none came) and what the server sent.
std::pair<int, std::string> loginFrom(const char* source, int port)
{
    const int fd = ConnectFrom(source, port);
    if (fd < 0)
        return {0, {}};
    SendText(fd, RawPost("/v1/login", kLogin, "Connection: close\r\n"));
    bool closed = false;
    const std::string answer = zbtest::ReceiveResponse(fd, kClientWaitSec * 1000, &closed);
    ::close(fd);
    return {StatusOf(answer), answer};
}

// A server on SQLite with few workers and long waits, over TLS when the parameter says so.
class HostileNet : public zbtest::TransportFixture
{
protected:
    void configure(ServerSettings& s) override
    {
        s.threads = 4;
        s.requestDeadline = 30;
        s.readTimeout = 20;
        s.keepAlive = 30;
        s.maxConnectionsPerAddress = 1000;
        adjust(s);
    }

    virtual void adjust(ServerSettings&) {}

    std::string login(const char* user, const char* password)
    {
        httplib::Client c(url());
        c.enable_server_certificate_verification(false);
        c.set_connection_timeout(kClientWaitSec, 0);
        c.set_read_timeout(kClientWaitSec, 0);
        return zbtest::HttpLogin(c, json{{"user", user}, {"password", password}});
    }

    // Logins of another user are answered.
    void expectLoginsAnswered(const char* what)
    {
        for (int k = 0; k < 2; ++k)
            EXPECT_FALSE(login("luis", "otra").empty()) << what;
    }
};

// Many connections that hold on without a whole request, or without reading their answer:
// logins are answered while they do (and, in the old way of one worker a connection, would not
// be within the client's time-out).
TEST_P(HostileNet, ConnectionsThatHoldOnKeepNoWorkerFromALogin)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    const std::string hello = tls() ? zbtest::ClientHello(context()) : std::string();
    struct Case
    {
        const char* what;
        int count;
        bool plain;                                  // the case is for plain HTTP; otherwise for TLS, or both
        bool both;
        std::function<bool(int fd)> open;            // what each sends once connected
        std::function<bool(int fd, int step)> next;  // what each sends every 100 ms after, if anything
        int receiveBuffer;
    };
    const Case cases[] = {
        {"idle sockets", 300, true, true, [](int) { return true; }, nullptr, 0},
        {"headers trickled", 64, true, false,
         [](int fd) { return SendText(fd, "POST /v1/login HTTP/1.1\r\nHost: x\r\n"); },
         [](int fd, int) { return SendText(fd, "X-Slow: 1\r\n"); }, 0},
        {"slow bodies", 64, true, false,
         [](int fd) { return SendText(fd, "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"); },
         [](int fd, int) { return SendText(fd, " "); }, 0},
        {"replies never read", 6, true, false, [&](int fd) { return SendText(fd, LargeReplyRequest(session)); }, nullptr,
         4096},
        {"hello trickled", 64, false, false, [&](int fd) { return SendText(fd, hello.substr(0, 1)); },
         [&](int fd, int step) { return SendText(fd, hello.substr(size_t(step) + 1, 1)); }, 0},
        {"half a hello", 64, false, false, [&](int fd) { return SendText(fd, hello.substr(0, hello.size() / 2)); },
         nullptr, 0},
    };
    for (const Case& c : cases) {
        if (!c.both && c.plain == tls())
            continue;
        SCOPED_TRACE(c.what);
        Sockets hostile;
        for (int k = 0; k < c.count; ++k) {
            const int fd = ConnectFrom("127.0.0.9", port, c.receiveBuffer);
            ASSERT_GE(fd, 0) << k;
            hostile.fds.push_back(fd);
            ASSERT_TRUE(c.open(fd));
        }
        std::atomic<bool> done{false};
        std::thread trickle([&] {
            for (int step = 0; c.next && !done; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                for (int fd : hostile.fds)
                    c.next(fd, step);
            }
        });
        // Let the server take the requests that it can take.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        expectLoginsAnswered(c.what);
        done = true;
        trickle.join();
        if (c.receiveBuffer > 0) {
            // The replies waited whole for their readers.
            bool closed = false;
            const std::string reply = zbtest::ReceiveResponse(hostile.fds[0], kClientWaitSec * 1000, &closed);
            EXPECT_EQ(StatusOf(reply), 200) << reply.substr(0, 400);
            EXPECT_GT(reply.size(), size_t(8'000'000));
        }
    }
}

// Requests whose header names or values, or whose target, hold control characters are refused
// with 400 and their connection closed.
TEST_P(HostileNet, ControlCharactersInTheHeadAreRefused)
{
    if (tls())
        GTEST_SKIP() << "framing is the same over TLS";
    using namespace std::string_literals;
    const std::string chunked = "2\r\n{}\r\n0\r\n\r\n";
    struct Case
    {
        const char* what;
        std::string request;
    };
    const Case cases[] = {
        {"NUL in a name", "POST /v1/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding\0: chunked\r\n\r\n"s + chunked},
        {"NUL before a length", "POST /v1/login HTTP/1.1\r\nHost: x\r\n\0Content-Length: 2\r\n\r\n{}"s},
        {"control character in a name", "POST /v1/login HTTP/1.1\r\nHost: x\r\nX-\x01Name: 1\r\nContent-Length: 2\r\n\r\n{}"s},
        {"NUL in a value", "POST /v1/login HTTP/1.1\r\nHost: x\0y\r\nContent-Length: 2\r\n\r\n{}"s},
        {"DEL in the target", "POST /v1/lo\x7fgin HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = ConnectFrom("127.0.0.1", port);
        ASSERT_GE(fd, 0);
        SendText(fd, c.request);
        bool closed = false;
        const std::string answer = zbtest::ReceiveResponse(fd, kClientWaitSec * 1000, &closed);
        EXPECT_EQ(StatusOf(answer), 400) << answer.substr(0, 300);
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(closed || closedWithin(fd, kClientWaitSec * 1000));
        ::close(fd);
        expectLoginsAnswered(c.what);
    }
}

// Many clients calling at once, each on its own kept connection, are all answered.
TEST_P(HostileNet, ManyClientsAtOnceAreAllAnswered)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    const std::string call = json{{"session", session}, {"method", "BuscarFechaServidor"}, {"args", json::array()}}.dump();
    constexpr int kClients = 32;
    constexpr int kCalls = 40;
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < kClients; ++k)
        clients.emplace_back([&] {
            httplib::Client c(url());
            c.enable_server_certificate_verification(false);
            c.set_keep_alive(true);
            c.set_read_timeout(kClientWaitSec, 0);
            for (int i = 0; i < kCalls; ++i) {
                auto res = c.Post("/v1/call", {{"Authorization", "Bearer " + session}}, call, "application/json");
                if (res && res->status == 200)
                    ++answered;
                // Now and then a pause longer than a worker waits awake for the next request.
                if (i % 8 == 7)
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(answered, kClients * kCalls);
}

// Short waits: connections that stall are let go.
class HostileNetShortWaits : public HostileNet
{
protected:
    void adjust(ServerSettings& s) override
    {
        s.requestDeadline = 3;
        s.readTimeout = 1;
        s.keepAlive = 1;
    }
};

// Idle connections end after the keep-alive time, and a reply that its client does not take
// after the write wait; each leaves a server that answers.
TEST_P(HostileNetShortWaits, StalledConnectionsAreLetGo)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    struct Case
    {
        const char* what;
        int count;
        std::string request;
        int receiveBuffer;
    };
    const Case cases[] = {
        {"idle", 100, "", 0},
        {"reply not read", 2, LargeReplyRequest(session), 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sockets stalled;
        for (int k = 0; k < c.count; ++k) {
            const int fd = ConnectFrom("127.0.0.9", port, c.receiveBuffer);
            ASSERT_GE(fd, 0);
            stalled.fds.push_back(fd);
            if (!c.request.empty()) {
                ASSERT_TRUE(SendText(fd, c.request));
            }
        }
        // Each is closed by the server: the idle ones after the keep-alive time, the others once their
        // reply has stalled for the write wait.
        int closed = 0;
        for (int fd : stalled.fds)
            closed += closedWithin(fd, kClientWaitSec * 1000) ? 1 : 0;
        EXPECT_EQ(closed, c.count);
        expectLoginsAnswered(c.what);
    }
}

INSTANTIATE_TEST_SUITE_P(Server, HostileNet, testing::Values(false, true), zbtest::TransportName);
INSTANTIATE_TEST_SUITE_P(Server, HostileNetShortWaits, testing::Values(false), zbtest::TransportName);

// The caps on open connections: 64 from one address, 160 in all.
class ConnectionCaps : public HostileNet
{
protected:
    void adjust(ServerSettings& s) override
    {
        s.maxConnectionsPerAddress = 64;
        s.maxConnections = 160;
    }

    // Opens count connections from source; answers how many of them the server closed at once
    // (after a 503 that says why).
    int openAndCountRefused(Sockets& into, const char* source, int count)
    {
        const size_t first = into.fds.size();
        for (int k = 0; k < count; ++k) {
            const int fd = ConnectFrom(source, port);
            EXPECT_GE(fd, 0);
            into.fds.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int refused = 0;
        for (size_t k = first; k < into.fds.size(); ++k) {
            std::string answer;
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(into.fds[k], buf, sizeof buf, MSG_DONTWAIT)) > 0)
                answer.append(buf, size_t(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                EXPECT_TRUE(answer.empty() || StatusOf(answer) == 503) << answer.substr(0, 300);
                ++refused;
            }
        }
        return refused;
    }

    // A login from source is answered once the server has seen closed connections go.
    bool loginAnsweredSoon(const char* source)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (loginFrom(source, port).first == 200)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

};

TEST_P(ConnectionCaps, AnAddressBeyondItsCapIsRefusedWhileOthersAreServed)
{
    ASSERT_EQ(http->ConnectionCap(), 160u);
    Sockets held;
    EXPECT_EQ(openAndCountRefused(held, "127.0.0.2", 100), 36);
    EXPECT_EQ(loginFrom("127.0.0.3", port).first, 200);
    const auto [status, answer] = loginFrom("127.0.0.2", port);
    EXPECT_TRUE(status == 503 || answer.empty()) << answer.substr(0, 300);
    if (status == 503) {
        EXPECT_NE(answer.find("demasiadas conexiones"), std::string::npos);
    }
    // Its own connections that end make room for it again.
    for (int k = 0; k < 8; ++k)
        ::close(held.fds[size_t(k)]);
    held.fds.erase(held.fds.begin(), held.fds.begin() + 8);
    EXPECT_TRUE(loginAnsweredSoon("127.0.0.2"));
}

TEST_P(ConnectionCaps, ConnectionsBeyondTheTotalCapAreRefused)
{
    Sockets held;
    EXPECT_EQ(openAndCountRefused(held, "127.0.0.4", 64), 0);
    EXPECT_EQ(openAndCountRefused(held, "127.0.0.5", 64), 0);
    EXPECT_EQ(openAndCountRefused(held, "127.0.0.6", 40), 8);
    const auto [status, answer] = loginFrom("127.0.0.3", port);
    EXPECT_TRUE(status == 503 || answer.empty()) << answer.substr(0, 300);
    for (int k = 0; k < 16; ++k)
        ::close(held.fds[size_t(k)]);
    held.fds.erase(held.fds.begin(), held.fds.begin() + 16);
    EXPECT_TRUE(loginAnsweredSoon("127.0.0.3"));
}

INSTANTIATE_TEST_SUITE_P(Server, ConnectionCaps, testing::Values(false), zbtest::TransportName);

} // namespace

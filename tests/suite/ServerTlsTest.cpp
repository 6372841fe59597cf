// The HTTP server's connections over plain TCP and over TLS: requests sent back to back, large
// replies, interim answers, and TLS clients that stall in the handshake or trickle their headers
// (each cut at the request deadline, leaving a server that answers a login within a second).
#include "HttpTestSupport.h"
#include "ServerTestSupport.h"
#include "TestSupport.h"
#include "TlsTestSupport.h"
#include "TransportFixture.h"

#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using nlohmann::json;
using zbtest::RawPost;
using zbtest::ScratchServer;
using zbtest::StatusOf;

namespace {

using Clock = std::chrono::steady_clock;

bool waitFor(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

// One client connection, over TLS when given a context, for requests no HTTP library sends.
// The socket does not block; every wait is a poll.
class Peer
{
public:
    Peer(int port, SSL_CTX* tls)
    {
        m_fd = zbtest::ConnectLoopback(port, m_ok);
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        if (tls) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, m_fd);
        }
    }
    ~Peer()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        ::close(m_fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool ok() const { return m_ok; }

    bool handshake()
    {
        return !m_ssl || retry([&] { return SSL_connect(m_ssl); });
    }

    // Bytes straight on the socket, under any TLS.
    bool sendRaw(const std::string& bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    bool send(const std::string& bytes)
    {
        if (!m_ssl)
            return sendRaw(bytes);
        return retry([&] { return SSL_write(m_ssl, bytes.data(), int(bytes.size())); });
    }

    // Each piece its own write (its own TLS record), all of them held back and leaving the
    // socket together.
    bool sendTogether(const std::vector<std::string>& pieces)
    {
        int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        bool ok = true;
        for (const std::string& piece : pieces)
            ok = ok && send(piece);
        on = 0;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        return ok;
    }

    // What the server sent until `responses` answers were complete, it closed, or waitMs
    // passed without a byte.
    std::string receive(int waitMs, int responses = 1)
    {
        std::string out;
        char buf[16384];
        for (;;) {
            const ssize_t n = readSome(buf, sizeof buf);
            if (n > 0) {
                out.append(buf, size_t(n));
                if (complete(out) >= responses)
                    break;
            } else if (n < 0 || !waitFor(m_fd, POLLIN, waitMs)) {
                break;
            }
        }
        return out;
    }

    // Leaves at once: the server's next send meets a reset.
    void reset()
    {
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::shutdown(m_fd, SHUT_RDWR);
    }

    // True once the server has closed the connection.
    bool cut()
    {
        char buf[512];
        ssize_t n;
        while ((n = readSome(buf, sizeof buf)) > 0) {
        }
        return n < 0 && m_failed;
    }

private:
    // Bytes read; 0 when nothing is there yet; -1 with m_failed once the connection ended.
    ssize_t readSome(char* buf, size_t size)
    {
        if (m_ssl && SSL_is_init_finished(m_ssl)) {
            ERR_clear_error();
            const int n = SSL_read(m_ssl, buf, int(size));
            if (n > 0)
                return n;
            m_failed = SSL_get_error(m_ssl, n) != SSL_ERROR_WANT_READ;
            return m_failed ? -1 : 0;
        }
        const ssize_t n = ::recv(m_fd, buf, size, MSG_DONTWAIT);
        if (n > 0)
            return n;
        m_failed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        return m_failed ? -1 : 0;
    }

    bool retry(const std::function<int()>& step)
    {
        for (;;) {
            ERR_clear_error();
            const int r = step();
            if (r > 0)
                return true;
            const int e = SSL_get_error(m_ssl, r);
            if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                || !waitFor(m_fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, 5000))
                return false;
        }
    }

    // Whole responses in what was received.
    static int complete(const std::string& in)
    {
        int count = 0;
        size_t at = 0;
        for (;;) {
            const size_t end = in.find("\r\n\r\n", at);
            if (end == std::string::npos)
                return count;
            const size_t length = in.find("Content-Length: ", at);
            const size_t body = length != std::string::npos && length < end ? std::stoul(in.substr(length + 16)) : 0;
            if (in.size() < end + 4 + body)
                return count;
            ++count;
            at = end + 4 + body;
        }
    }

    int m_fd = -1;
    bool m_ok = false;
    bool m_failed = false;
    SSL* m_ssl = nullptr;
};

json bodyOf(const std::string& response)
{
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? json() : json::parse(response.substr(end + 4), nullptr, false);
}

// The server's waits short enough for the cases below.
class Transport : public zbtest::TransportFixture
{
protected:
    void configure(ServerSettings& s) override
    {
        s.requestDeadline = 3;
        s.readTimeout = 2;
    }

    std::unique_ptr<Peer> connect()
    {
        auto p = std::make_unique<Peer>(port, context());
        EXPECT_TRUE(p->ok());
        EXPECT_TRUE(p->handshake());
        return p;
    }

    std::string login(const char* user, const char* password)
    {
        httplib::Client c(url());
        c.enable_server_certificate_verification(false);
        return zbtest::HttpLogin(c, json{{"user", user}, {"password", password}});
    }

    // A records request for 60,000 rows of the columns (of x, the row number).
    static std::string rowsRequest(const std::string& session, const std::string& columns)
    {
        return RawPost("/v1/records",
                       json{{"session", session}, {"provider", "DtsPTemporal"},
                            {"command", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60000)"
                                        " SELECT " + columns + " FROM c"}}.dump());
    }

    void expectPromptLogin(const char* what)
    {
        zbtest::ExpectPromptLogin([this] { return login("luis", "otra"); }, what);
    }
};

// Requests that arrive together are answered in order on the one connection, however they are
// held on the way (in the connection's buffer, or as TLS records the session read ahead).
TEST_P(Transport, RequestsThatArriveTogetherAreEachAnswered)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    std::vector<std::string> batch;
    for (int k = 0; k < 5; ++k)
        batch.push_back(RawPost("/v1/call", json{{"session", session}, {"method", "EjecutarSQL"},
                                          {"args", {{{"t", "array"}, {"lo", 0}, {"v", {"INSERT INTO T VALUES (:A, 'x')", k}}},
                                                    nullptr, ""}}}.dump()));
    batch.push_back(RawPost("/v1/records", json{{"session", session}, {"provider", "DtsPTemporal"},
                                                {"command", "SELECT COUNT(*) AS N FROM T"}}.dump()));
    auto peer = connect();
    std::string all;
    for (const std::string& one : batch)
        all += one;
    ASSERT_TRUE(peer->send(all));
    ASSERT_TRUE(peer->sendTogether(batch));
    const std::string answers = peer->receive(3000, 12);
    size_t at = 0;
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        at = answers.find("HTTP/1.1 ", at);
        ASSERT_NE(at, std::string::npos) << answers.substr(0, 400);
        EXPECT_EQ(StatusOf(answers.substr(at)), 200);
        ++at;
    }
    const json last = bodyOf(answers.substr(answers.rfind("HTTP/1.1 ")));
    EXPECT_EQ(last["packet"]["rows"][0][0], 10) << last.dump();
    EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 10);
}

// A reply of megabytes arrives whole while the client reads it slowly.
TEST_P(Transport, ALargeReplyArrivesWholeAtAnyPace)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    const std::string request = rowsRequest(session, "x AS N, 'una fila de texto algo larga' AS B");
    auto peer = connect();
    ASSERT_TRUE(peer->send(request + request));
    // The server meets a full socket before the client starts to read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string answers = peer->receive(5000, 2);
    const size_t second = answers.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos);
    for (const std::string& one : {answers.substr(0, second), answers.substr(second)}) {
        EXPECT_EQ(StatusOf(one), 200);
        EXPECT_GT(one.size(), size_t(2'000'000));
        const json packet = bodyOf(one)["packet"];
        ASSERT_TRUE(packet.is_object()) << one.substr(0, 300);
        EXPECT_EQ(packet["rows"].size(), 60000u);
    }
}

// A client that waits for "100 Continue" before its body gets it before the server waits for the body.
TEST_P(Transport, AnInterimAnswerLeavesBeforeTheBodyIsAwaited)
{
    const std::string body = json{{"user", "ana"}, {"password", "clave"}}.dump();
    std::string head = RawPost("/v1/login", body, "Expect: 100-continue\r\n");
    head.resize(head.size() - body.size());
    auto peer = connect();
    ASSERT_TRUE(peer->send(head));
    const std::string interim = peer->receive(1500);
    EXPECT_EQ(interim.rfind("HTTP/1.1 100", 0), 0u) << interim;
    ASSERT_TRUE(peer->send(body));
    const std::string answer = peer->receive(2000);
    EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 300);
    EXPECT_FALSE(bodyOf(answer).value("session", std::string()).empty());
}

// A refused request closes its connection as its answer says: what follows is not read as
// requests.
TEST_P(Transport, ARefusedRequestClosesItsConnection)
{
    auto peer = connect();
    ASSERT_TRUE(peer->send("POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{"));
    const std::string refusal = peer->receive(2000);
    EXPECT_EQ(StatusOf(refusal), 413) << refusal.substr(0, 300);
    EXPECT_NE(refusal.find("Connection: close"), std::string::npos);
    EXPECT_EQ(refusal.find("Keep-Alive"), std::string::npos);
    // The refused body goes on with what looks like a request.
    peer->send(RawPost("/v1/login", json{{"user", "ana"}, {"password", "clave"}}.dump()));
    const std::string after = peer->receive(1000);
    EXPECT_EQ(after.find("HTTP/1.1"), std::string::npos) << after.substr(0, 300);
    EXPECT_TRUE(peer->cut());
}

// Requests are framed by their line, headers and Content-Length alone: what cannot be framed is
// answered and its connection closed, what can is answered and the connection kept, in any
// case of the header names.
TEST_P(Transport, RequestsAreFramedOrRefusedWithTheirConnection)
{
    const std::string login = json{{"user", "ana"}, {"password", "clave"}}.dump();
    const std::string len = std::to_string(login.size());
    struct Case
    {
        const char* what;
        std::string request;
        int status;
        bool kept;
    };
    const Case cases[] = {
        {"lower-case names", "POST /v1/login HTTP/1.1\r\nhost: x\r\ncontent-length: " + len + "\r\n\r\n" + login, 200, true},
        {"a query after the path", "POST /v1/login?x=1 HTTP/1.1\r\nHost: x\r\nContent-Length: " + len + "\r\n\r\n" + login, 200, true},
        {"asks to close", "POST /v1/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + len + "\r\n\r\n" + login, 200, false},
        {"HTTP/1.0", "POST /v1/login HTTP/1.0\r\nContent-Length: " + len + "\r\n\r\n" + login, 200, false},
        {"HTTP/1.0 kept", "POST /v1/login HTTP/1.0\r\nConnection: Keep-Alive\r\nContent-Length: " + len + "\r\n\r\n" + login, 200, true},
        {"unknown path without body", "POST /v1/nada HTTP/1.1\r\nHost: x\r\n\r\n", 404, true},
        {"unknown path with a body", "POST /v1/nada HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 404, false},
        {"GET on a route", "GET /v1/login HTTP/1.1\r\nHost: x\r\n\r\n", 404, true},
        {"no version", "POST /v1/login\r\nHost: x\r\n\r\n", 400, false},
        {"HTTP/2.0", "POST /v1/login HTTP/2.0\r\nHost: x\r\n\r\n", 400, false},
        {"header without a colon", "POST /v1/login HTTP/1.1\r\nHost x\r\n\r\n", 400, false},
        {"folded header", "POST /v1/login HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", 400, false},
        {"space before the colon", "POST /v1/login HTTP/1.1\r\nHost : x\r\n\r\n", 400, false},
        {"chunked body", "POST /v1/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 501, false},
        {"two lengths", "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: " + len + "\r\nContent-Length: 3\r\n\r\n" + login, 400, false},
        {"length of 19 digits", "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000000000000\r\n\r\n" + login, 413, false},
        {"length past 64 bits", "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 18446744073709551617\r\n\r\n" + login, 400, false},
        {"signed length", "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: +" + len + "\r\n\r\n" + login, 400, false},
        {"headers of 70 KB", "POST /v1/login HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70 * 1024, 'a') + "\r\n\r\n", 431, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto peer = connect();
        ASSERT_TRUE(peer->send(c.request));
        const std::string answer = peer->receive(2000);
        EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 300);
        EXPECT_EQ(bodyOf(answer).value("ok", true), c.status == 200) << answer.substr(0, 300);
        const size_t head = answer.find("\r\n\r\n");
        EXPECT_EQ(answer.substr(0, head).find("Connection: close") == std::string::npos, c.kept) << answer.substr(0, 300);
        // A kept connection serves the next request; a closed one reads nothing more.
        peer->send(RawPost("/v1/login", login));
        const std::string next = peer->receive(c.kept ? 2000 : 500);
        EXPECT_EQ(StatusOf(next) == 200, c.kept) << next.substr(0, 300);
        if (!c.kept) {
            EXPECT_TRUE(peer->cut());
        }
    }
}

// A client that goes away while its reply is on the way leaves a server that serves the others.
TEST_P(Transport, AClientLeavingMidReplyLeavesTheServerServing)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    const std::string request = rowsRequest(session, "x AS N");
    for (int k = 0; k < 3; ++k) {
        auto peer = connect();
        ASSERT_TRUE(peer->send(request + request));
        peer->receive(50);
        peer->reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    expectPromptLogin("after clients that left");
}

// Seconds until the server cut a connection whose next piece comes every 500 ms: within the
// read time-out (2 s), so only the request deadline (3 s) ends it.
double secondsUntilCut(Peer& peer, const std::function<bool()>& sendNext)
{
    const auto t0 = Clock::now();
    bool cut = !sendNext();
    while (!cut && Clock::now() - t0 < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cut = peer.cut() || !sendNext();
    }
    EXPECT_TRUE(cut);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count() / 1000.0;
}

// Plain HTTP has its trickling client among the hostile clients.
class TlsTransport : public Transport
{
};

TEST_P(TlsTransport, ClientsThatStallOrTrickleAreCut)
{
    const std::string hello = zbtest::ClientHello(context());
    ASSERT_GT(hello.size(), 50u);
    struct Case
    {
        const char* what;
        bool handshake;
        std::function<bool(Peer&, int)> next;  // sends piece k
        double from, to;                         // seconds the cut may come within
    };
    const Case cases[] = {
        {"a hello a byte at a time", false,
         [&](Peer& p, int k) { return p.sendRaw(hello.substr(size_t(k), 1)); }, 2.5, 6.0},
        {"header lines one by one", true,
         [](Peer& p, int k) { return p.send(k == 0 ? "POST /v1/login HTTP/1.1\r\nHost: x\r\n" : "X-Slow: 1\r\n"); }, 2.5, 6.0},
        {"a body a byte at a time", true,
         [](Peer& p, int k) { return p.send(k == 0 ? "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{" : " "); }, 2.5, 6.0},
        // Nothing after connecting: the connection is idle, and let go after the keep-alive time (5 s).
        {"nothing after connecting", false, [](Peer&, int) { return true; }, 4.5, 6.5},
        // Half a hello and then nothing: the read time-out (2 s) ends it first.
        {"half a hello", false,
         [&](Peer& p, int k) { return k > 0 || p.sendRaw(hello.substr(0, hello.size() / 2)); }, 1.5, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer(port, context());
        ASSERT_TRUE(peer.ok());
        if (c.handshake) {
            ASSERT_TRUE(peer.handshake());
        }
        int k = 0;
        const double seconds = secondsUntilCut(peer, [&] { return c.next(peer, k++); });
        EXPECT_GE(seconds, c.from);
        EXPECT_LT(seconds, c.to);
        expectPromptLogin(c.what);
    }
}

INSTANTIATE_TEST_SUITE_P(Server, Transport, testing::Values(false, true), zbtest::TransportName);
INSTANTIATE_TEST_SUITE_P(Server, TlsTransport, testing::Values(true), zbtest::TransportName);

} // namespace

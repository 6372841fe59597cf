// The memory that connections hold for long bodies and for replies their clients do not read:
// it stays within the server's budget for it, what does not fit waits and then gets a clear
// refusal, logins are answered meanwhile, and every connection gives back what it held however
// it ends. The password check's wait counts from the request's first byte.
#include "HttpTestSupport.h"
#include "ServerTestSupport.h"
#include "TransportFixture.h"

#include "suite/server/http/HttpServer.h"
#include "suite/server/db/UserStore.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace zbtest;

constexpr int64_t kMiB = 1 << 20;

// The head of a call whose body announces length bytes.
std::string longBodyHead(const std::string& session, int64_t length)
{
    return "POST /v1/call HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer " + session
        + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A put of a file of size bytes (a multiple of 3), written out whole.
std::string putRequest(const std::string& session, const std::string& name, int64_t size)
{
    std::string base64;
    base64.reserve(size_t(size / 3 * 4));
    for (int64_t k = 0; k < size / 3; ++k)
        base64 += "YWJj";
    const json in = {{"t", "array"}, {"lo", 0}, {"v", {"PutFile", "x", name, {{"t", "bytes"}, {"v", base64}}}}};
    return RawPost("/v1/call", json{{"session", session}, {"method", "Generic"}, {"args", {in, nullptr}}}.dump(),
                   "Authorization: Bearer " + session + "\r\n");
}

bool eventually(const std::function<bool()>& done, int waitMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Samples the bytes the server's connections hold while it runs; the most seen.
class HeldSampler
{
public:
    explicit HeldSampler(const HttpServer& http)
        : m_thread([this, &http] {
              while (!m_stop) {
                  m_most = std::max<uint64_t>(m_most, http.HeldBytes());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~HeldSampler() { Stop(); }
    uint64_t Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_most;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_most{0};
    std::thread m_thread;
};

// A server whose connections may hold 64 MiB (a quarter of its 256 MiB ceiling), with bodies of
// up to 22 MiB (files of 16 MiB in base64) and short deadlines.
class HostileBodies : public zbtest::TransportFixture
{
protected:
    void configure(ServerSettings& s) override
    {
        s.threads = 4;
        s.maxMemory = 256 * kMiB;
        s.maxFileSize = 16 * kMiB;
        s.requestDeadline = 4;
        s.readTimeout = 10;
        s.keepAlive = 10;
        s.maxConnectionsPerAddress = 1000;
    }

    std::string login(const char* user, const char* password)
    {
        httplib::Client c(url());
        c.set_read_timeout(10, 0);
        return zbtest::HttpLogin(c, json{{"user", user}, {"password", password}});
    }

    void expectPromptLogin(const char* what)
    {
        zbtest::ExpectPromptLogin([this] { return login("luis", "otra"); }, what);
    }

    void expectNothingHeld(const char* what)
    {
        EXPECT_TRUE(eventually([this] { return http->HeldBytes() == 0; }, 10000))
            << what << ": " << http->HeldBytes() << " bytes still held";
    }
};

// Many connections announce long bodies at once and trickle them: no more is held than the
// budget, those that found no room get a 503 that says why, the others a 408; logins are
// answered throughout, and afterwards a put is served.
TEST_P(HostileBodies, LongBodiesAtOnceStayWithinTheBudget)
{
    ASSERT_EQ(http->HeldLimit(), uint64_t(64 * kMiB));
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    constexpr int kConnections = 24;
    HeldSampler sampler(*http);
    Sockets hostile;
    for (int k = 0; k < kConnections; ++k) {
        const int fd = ConnectFrom("127.0.0.9", port);
        ASSERT_GE(fd, 0);
        hostile.fds.push_back(fd);
        ASSERT_TRUE(SendText(fd, longBodyHead(session, 20 * kMiB) + std::string(1024, ' ')));
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int fd : hostile.fds)
                ::send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(http->HeldBytes(), uint64_t(40 * kMiB));
    expectPromptLogin("while the bodies trickle");
    int busy = 0;
    int late = 0;
    for (int fd : hostile.fds) {
        const std::string answer = zbtest::ReceiveResponse(fd, 10000);
        const int status = StatusOf(answer);
        EXPECT_TRUE(status == 503 || status == 408) << answer.substr(0, 300);
        if (status == 503) {
            EXPECT_NE(answer.find("no tiene memoria libre para esta solicitud"), std::string::npos) << answer;
            ++busy;
        }
        late += status == 408 ? 1 : 0;
    }
    done = true;
    trickle.join();
    // Three bodies of 20 MiB fit in 64 MiB (and a few more once they are refused, if their own
    // deadline has not passed yet).
    EXPECT_GE(late, 3);
    EXPECT_GE(busy, kConnections / 2);
    EXPECT_EQ(busy + late, kConnections);
    EXPECT_LE(sampler.Stop(), http->HeldLimit());
    hostile.closeAll();
    expectNothingHeld("after the refusals");

    const int fd = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendText(fd, putRequest(session, "Despues.bin", 6 * kMiB)));
    const std::string answer = zbtest::ReceiveResponse(fd, 10000);
    ::close(fd);
    EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 300);
    EXPECT_NE(answer.find("\"result\":0"), std::string::npos) << answer.substr(0, 600);
}

// Puts sent at once that do not all fit wait for room and are all served.
TEST_P(HostileBodies, PutsBeyondTheBudgetWaitTheirTurn)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    constexpr int kPuts = 8;
    const std::string request = putRequest(session, "Turno.bin", 12 * kMiB);
    ASSERT_GT(int64_t(request.size()) * kPuts, 2 * int64_t(http->HeldLimit()));
    HeldSampler sampler(*http);
    std::atomic<int> stored{0};
    std::vector<std::thread> clients;
    for (int k = 0; k < kPuts; ++k)
        clients.emplace_back([&] {
            const int fd = ConnectFrom("127.0.0.1", port);
            if (fd < 0)
                return;
            SendText(fd, request);
            const std::string answer = zbtest::ReceiveResponse(fd, 10000);
            ::close(fd);
            if (StatusOf(answer) == 200 && answer.find("\"result\":0") != std::string::npos)
                ++stored;
        });
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(stored, kPuts);
    EXPECT_LE(sampler.Stop(), http->HeldLimit());
    expectNothingHeld("after the puts");
}

// A body that could never fit is refused at once, before any of it is read.
TEST_P(HostileBodies, ABodyLongerThanTheBudgetIsRefused)
{
    ServerSettings s = server->settings();
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    http.reset();
    app.reset();
    s.maxMemory = 64 * kMiB;  // 16 MiB for the connections, bodies of up to 22 MiB
    s.Save();
    app = std::make_shared<AppServer>(server->dir());
    http = std::make_unique<HttpServer>(app);
    port = http->Start(QStringLiteral("127.0.0.1"), 0);
    const std::string again = login("ana", "clave");
    ASSERT_FALSE(again.empty());
    const int fd = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendText(fd, longBodyHead(again, 20 * kMiB)));
    const std::string answer = zbtest::ReceiveResponse(fd, 10000);
    ::close(fd);
    EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 300);
    EXPECT_NE(answer.find("bytes de memoria que el servidor dedica a las solicitudes en curso"), std::string::npos) << answer;
    expectNothingHeld("after the refusal");
}

// Replies that their clients do not read hold back further long replies (which wait, then get
// 503), never a login; closing those clients gives everything back.
TEST_P(HostileBodies, UnreadRepliesHoldBackLongRepliesNotLogins)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    constexpr int kConnections = 20;
    const auto over = [this] { return http->HeldBytes() > http->HeldLimit(); };
    Sockets hostile;
    for (int k = 0; k < kConnections; ++k) {
        const int fd = ConnectFrom("127.0.0.9", port, 4096);
        ASSERT_GE(fd, 0);
        hostile.fds.push_back(fd);
        // One after another until the budget is overdrawn (results made at once would rather
        // meet the results' own share of memory), then all at once.
        const uint64_t before = http->HeldBytes();
        ASSERT_TRUE(SendText(fd, LargeReplyRequest(session)));
        if (!over())
            ASSERT_TRUE(eventually([&] { return http->HeldBytes() > before + 4 * kMiB; }, 10000)) << k;
    }
    ASSERT_TRUE(over()) << http->HeldBytes();
    expectPromptLogin("while replies wait");
    // Beyond the budget, at most what the workers were making when it filled.
    EXPECT_LT(http->HeldBytes(), http->HeldLimit() + 4 * 9 * kMiB);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    int busy = 0;
    for (int fd : hostile.fds) {
        std::string head(512, '\0');
        const ssize_t n = ::recv(fd, head.data(), head.size(), MSG_DONTWAIT);
        head.resize(n > 0 ? size_t(n) : 0);
        if (StatusOf(head) == 503) {
            EXPECT_NE(head.find("no tiene memoria libre para esta solicitud"), std::string::npos) << head;
            ++busy;
        } else {
            EXPECT_EQ(StatusOf(head), 200) << head.substr(0, 300);
        }
    }
    EXPECT_GE(busy, kConnections / 2);
    hostile.closeAll();
    expectNothingHeld("after the readers left");
    httplib::Client c(url());
    auto res = c.Post("/v1/records", {{"Authorization", "Bearer " + session}},
                      json{{"session", session}, {"provider", "DtsPTemporal"}, {"command", "SELECT 1 AS N"}}.dump(),
                      "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
}

// A connection that ends at any stage gives back what it held.
TEST_P(HostileBodies, ConnectionsDroppedAtAnyStageGiveTheirBytesBack)
{
    const std::string session = login("ana", "clave");
    ASSERT_FALSE(session.empty());
    struct Case
    {
        const char* what;
        int count;
        std::function<bool(int fd)> send;
        int receiveBuffer;
    };
    const Case cases[] = {
        {"in the middle of a body", 2,
         [&](int fd) { return SendText(fd, longBodyHead(session, 20 * kMiB) + std::string(kMiB, ' ')); }, 0},
        {"waiting for room for a body", 6,
         [&](int fd) { return SendText(fd, longBodyHead(session, 20 * kMiB)); }, 0},
        {"in the middle of a short body", 2,
         [&](int fd) { return SendText(fd, "POST /v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{"); }, 0},
        {"with a reply not read", 2, [&](int fd) { return SendText(fd, LargeReplyRequest(session)); }, 4096},
        {"waiting for room for a reply", 12, [&](int fd) { return SendText(fd, LargeReplyRequest(session)); }, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sockets dropped;
        for (int k = 0; k < c.count; ++k) {
            const int fd = ConnectFrom("127.0.0.9", port, c.receiveBuffer);
            ASSERT_GE(fd, 0);
            dropped.fds.push_back(fd);
            ASSERT_TRUE(c.send(fd));
            // The first is held before the others come: sent together, long results can all
            // be refused for the results' budget, and then nothing is held at all.
            if (k == 0)
                EXPECT_TRUE(eventually([this] { return http->HeldBytes() > 0; }, 5000));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dropped.closeAll();
        expectNothingHeld(c.what);
        expectPromptLogin(c.what);
    }
}

INSTANTIATE_TEST_SUITE_P(Server, HostileBodies, testing::Values(false), zbtest::TransportName);

// One password checked at a time, and a deadline of 3 s.
class LoginDeadline : public HostileBodies
{
protected:
    void configure(ServerSettings& s) override
    {
        HostileBodies::configure(s);
        s.concurrentHashes = 1;
        s.requestDeadline = 3;
    }
};

// A login whose request took most of its deadline to arrive waits for a turn to check its
// password only for what is left: while another thread keeps the one turn, the refusal comes
// by the deadline of the request's first byte.
TEST_P(LoginDeadline, TheWaitForAHashCountsFromTheFirstByte)
{
    std::atomic<bool> done{false};
    std::thread busy([&] {
        while (!done)
            UserStore::HashPassword(QStringLiteral("ocupado"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    const std::string request = RawPost("/v1/login", json{{"user", "luis"}, {"password", "otra"}}.dump());
    const auto first = Clock::now();
    // The request arrives whole 2.5 s after its first byte.
    constexpr int kPieces = 10;
    const size_t piece = request.size() / kPieces + 1;
    for (size_t at = 0; at < request.size(); at += piece) {
        if (at > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2500 / (kPieces - 1)));
        ASSERT_TRUE(SendText(fd, request.substr(at, piece)));
    }
    const std::string answer = zbtest::ReceiveResponse(fd, 10000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
    ::close(fd);
    done = true;
    busy.join();
    // Refused by then, or (should it get the turn in what is left) answered.
    const int status = StatusOf(answer);
    EXPECT_TRUE(status == 200 || answer.find("ocupado validando otras contrase") != std::string::npos) << answer.substr(0, 400);
    EXPECT_LT(ms, 3000 + 800);
}

INSTANTIATE_TEST_SUITE_P(Server, LoginDeadline, testing::Values(false), zbtest::TransportName);

} // namespace

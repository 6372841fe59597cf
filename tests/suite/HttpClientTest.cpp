// The plain HTTP client: one kept connection against the real server, and framing, closed
// connections and failures against a scripted server that answers byte for byte.
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include "suite/base/HttpClient.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using zbtest::ScratchServer;

namespace {

using namespace std::chrono_literals;

// One accepted connection of the scripted server.
class Peer
{
public:
    // The peer owns fd and closes it when destroyed, so a script ends its connection just by
    // returning. The request counter belongs to the server and is shared by all its peers.
    Peer(int fd, std::atomic<int>& requests) : m_fd(fd), m_requests(requests) {}
    ~Peer() { ::close(m_fd); }

    // The next whole request (headers and body), or nothing when the client closed.
    std::optional<std::string> request()
    {
        for (;;) {
            // What is already buffered is looked at before reading more, since one recv may bring
            // the end of one request and the start of the next.
            const size_t end = m_in.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                const size_t at = m_in.find("Content-Length: ");
                // The header name is matched exactly as written here, and only before the blank
                // line, so the same words inside a body do not count. Without the header the
                // length stays 0.
                if (at != std::string::npos && at < end)
                    length = std::stoul(m_in.substr(at + 16));
                // With the blank line at 60 and a length of 2, the request is whole at 60 + 4 + 2
                // = 66 bytes. Until then the loop goes back to recv.
                if (m_in.size() >= end + 4 + length) {
                    std::string whole = m_in.substr(0, end + 4 + length);
                    m_in.erase(0, whole.size());
                    // Only whole requests are counted; one cut off by the client leaves the
                    // counter as it was.
                    ++m_requests;
                    return whole;
                }
            }
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative value an error such as a reset. Both end the
            // connection for the script.
            if (n <= 0)
                return std::nullopt;
            m_in.append(buf, size_t(n));
        }
    }

    // Writes text in pieces of the given size, each sent on its own.
    void write(const std::string& text, size_t piece = std::string::npos, std::chrono::microseconds pause = 0us)
    {
        for (size_t at = 0; at < text.size();) {
            // The default piece, npos, is larger than any text, so the minimum is all that
            // remains. With a piece of 7, a text of 10 bytes goes out as 7 and 3.
            const size_t k = std::min(piece, text.size() - at);
            // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise
            // SIGPIPE would end the whole test program. send may take fewer bytes than offered, so
            // the position advances by what it returned.
            const ssize_t n = ::send(m_fd, text.data() + at, k, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += size_t(n);
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
    }

    // Reads up to the end of a request's headers, leaving its body unread.
    void headersOnly()
    {
        char c;
        // One byte is read at a time so that nothing after the blank line leaves the socket. The
        // body stays unread in the kernel, which is the state the refusal test needs.
        while (m_in.size() < 4 || m_in.compare(m_in.size() - 4, 4, "\r\n\r\n") != 0) {
            if (::recv(m_fd, &c, 1, 0) != 1)
                return;
            m_in.push_back(c);
        }
        ++m_requests;
    }

    // Waits until the client closes its end.
    bool clientCloses()
    {
        char c;
        // This blocks until something happens: 0 is the client's orderly close, while a byte of
        // data or a reset gives false.
        return ::recv(m_fd, &c, 1, 0) == 0;
    }

private:
    int m_fd;
    std::atomic<int>& m_requests;
    std::string m_in;
};

// A server on 127.0.0.1 that runs a script on every connection (with its number, from 0).
class ScriptedServer
{
public:
    using Script = std::function<void(Peer&, int connection)>;

    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // socket is listening before the constructor returns, so a client may connect at once.
    explicit ScriptedServer(Script script) : m_script(std::move(script))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("scripted server cannot listen");
        m_port = ntohs(addr.sin_port);
        // This thread accepts until the destructor shuts the listening socket down, which makes
        // accept4 fail. Each connection gets its own thread, so a script that blocks does not hold
        // up the next connection.
        m_thread = std::thread([this] {
            for (int k = 0;; ++k) {
                const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return;
                // Without TCP_NODELAY the kernel could hold back small writes and join them, and a
                // script could not deliver a reply in small pieces.
                int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                ++m_connections;
                std::lock_guard lock(m_mutex);
                // fd and k are captured by value because the loop moves on while the peer's thread
                // runs. The Peer lives inside that thread, so the connection closes when the
                // script returns.
                m_peers.emplace_back([this, fd, k] {
                    Peer peer(fd, m_requests);
                    m_script(peer, k);
                });
            }
        });
    }
    // The shutdown wakes the blocked accept4, and the descriptor is closed only after that thread
    // has ended, so its number cannot be reused under it. Then every script is waited for. A
    // script waiting for its client returns only once that connection ends, so tests declare their
    // clients after the server, to be destroyed before it.
    ~ScriptedServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
        // The accepting thread has ended, so no peer can be added any more and the list is walked
        // without the mutex.
        for (std::thread& t : m_peers)
            t.join();
    }

    int port() const { return m_port; }
    int connections() const { return m_connections; }
    int requests() const { return m_requests; }

private:
    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::thread> m_peers;
    // The counters are atomic because the tests read them while the server's threads may still be
    // adding to them.
    std::atomic<int> m_connections{0};
    std::atomic<int> m_requests{0};
};

std::string ok(const std::string& body, const std::string& headers = {})
{
    // The length counts bytes, not characters. Extra headers go just before the blank line, so
    // each must bring its own line end, as in "connection: Close\r\n".
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
           + "\r\n" + headers + "\r\n" + body;
}

// Answers every request on the connection with the same body, until the client closes.
void answerAll(Peer& peer, int)
{
    while (peer.request())
        peer.write(ok(R"({"ok":true})"));
}

HttpClient::Reply post(HttpClient& client, const std::string& body = "{}")
{
    return client.Post("/v1/call", "application/json", body);
}

HttpClient::Failure failureOf(const std::function<void()>& f, QString* message = nullptr)
{
    // Only the client's own error is caught; any other exception goes through and fails the test.
    try {
        f();
    } catch (const HttpClient::Error& e) {
        if (message)
            *message = e.Message();
        return e.failure();
    }
    ADD_FAILURE() << "no error";
    // The test has already failed at this point and the value is only there to return something.
    // No test here expects Unreachable.
    return HttpClient::Failure::Unreachable;
}

TEST(HttpClient, KeepsOneConnectionWithTheRealServerUntilItAsksToClose)
{
    ScratchServer server(false);
    server.run({QStringLiteral("CREATE TABLE T (A INTEGER)"), QStringLiteral("INSERT INTO T VALUES (7)")});
    server.addUser(QStringLiteral("ana"), QStringLiteral("clave"));
    auto app = std::make_shared<AppServer>(server.dir());
    HttpServer http(app);
    // Port 0 lets the system choose, and Start returns the port that the clients below must use.
    const int port = http.Start(QStringLiteral("127.0.0.1"), 0);

    HttpClient client("127.0.0.1", port, "127.0.0.1:" + std::to_string(port));
    const HttpClient::Reply login = client.Post("/v1/login", "application/json", R"({"user":"ana","password":"clave"})");
    ASSERT_EQ(login.status, 200) << login.body;
    const std::string session = nlohmann::json::parse(login.body)["session"];
    const std::string bearer = "Authorization: Bearer " + session + "\r\n";
    const std::string query = R"({"session":")" + session
                              + R"(","provider":"DtsPTemporal","command":"SELECT A FROM T","params":[]})";
    // The server lets a connection serve a number of requests and says so in the last reply.
    for (int k = 0; k < HttpServer::kRequestsPerConnection + 50; ++k) {
        const HttpClient::Reply r = client.Post("/v1/records", "application/json", query, bearer);
        ASSERT_EQ(r.status, 200) << r.body;
        ASSERT_NE(r.body.find("\"ok\":true"), std::string::npos) << r.body;
        // The login was the first request on this connection, so query k is request k + 2 and this
        // one is the last allowed. With a limit of 100, k = 98 would be the 100th. The client must
        // have dropped the connection on reading that reply, before it tries to send again.
        if (k == HttpServer::kRequestsPerConnection - 2) {
            EXPECT_FALSE(client.IsConnected());
        }
    }
    // The 51 queries left after the last allowed one share a single new connection.
    EXPECT_EQ(client.ConnectionCount(), 2u);

    // Through the connection object: errors of the server keep their message.
    TDCOMConnection conn;
    conn.SetProtocol(QStringLiteral("http"));
    conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
    conn.Login(QStringLiteral("ana"), QStringLiteral("clave"));
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(conn.GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT A FROM T"), {}).rows.size(), 1);
    // GetRecords is for reading, so the DELETE is refused, and the server's own words must come
    // through in the exception.
    EXPECT_TRUE(zbtest::messageOf([&] {
                    conn.GetRecords(QStringLiteral("DtsPTemporal"), QStringLiteral("DELETE FROM T"), {});
                }).contains(QStringLiteral("lectura")));
    // A body the server refuses unread: its answer reaches the user.
    TDCOMConnection big;
    big.SetProtocol(QStringLiteral("http"));
    big.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
    // The login has no session yet, so the limit of 65536 bytes applies and 8,000,000 characters
    // are far beyond it. The client must show the server's answer and not a failure to send.
    const QString message = zbtest::messageOf([&] { big.Login(QStringLiteral("ana"), QString(8'000'000, u'x')); });
    EXPECT_TRUE(message.contains(QStringLiteral("excede el máximo de 65536 bytes sin una sesión iniciada")))
        << message.toStdString();
}

TEST(HttpClient, SendsOneWellFormedRequestAndReusesTheConnection)
{
    std::vector<std::string> seen;
    std::mutex mutex;
    ScriptedServer server([&](Peer& peer, int) {
        while (auto r = peer.request()) {
            {
                // The list is filled on the peer's thread and read at the end on the test's
                // thread. It is declared before the server, so it outlives the script that refers
                // to it.
                std::lock_guard lock(mutex);
                seen.push_back(*r);
            }
            peer.write(ok("{\"n\":" + std::to_string(seen.size()) + "}"));
        }
    });
    // The last argument goes out as the Host header just as given, and need not match the address
    // connected to.
    HttpClient client("127.0.0.1", server.port(), "servidor:8211");
    for (int k = 1; k <= 20; ++k) {
        const HttpClient::Reply r = client.Post("/v1/records", "application/json", "{\"k\":\"ñ\"}", "Authorization: Bearer x\r\n");
        EXPECT_EQ(r.status, 200);
        // The number in each body ties the reply to its request, so a reply left over from an
        // earlier call would be noticed.
        EXPECT_EQ(r.body, "{\"n\":" + std::to_string(k) + "}");
    }
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(client.ConnectionCount(), 1u);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty());
    // The length is 10 although the body has 9 characters, because ñ takes two bytes in UTF-8.
    EXPECT_EQ(seen[0], "POST /v1/records HTTP/1.1\r\nHost: servidor:8211\r\nContent-Type: application/json\r\n"
                       "Content-Length: 10\r\nAuthorization: Bearer x\r\n\r\n{\"k\":\"ñ\"}");
}

TEST(HttpClient, ReplacesAConnectionTheServerClosed)
{
    // Connection 0 answers once and closes while idle; connection 1 reads a second request
    // and closes without answering, as a server closing at that very moment does; the rest
    // answer everything.
    ScriptedServer server([](Peer& peer, int connection) {
        if (connection == 0) {
            if (peer.request())
                peer.write(ok("{\"c\":0}"));
            return;
        }
        if (connection == 1) {
            if (peer.request())
                peer.write(ok("{\"c\":1}"));
            // The request is read in full and then the return closes the connection without a
            // single byte of reply. That lets the client send it again, unlike a reply that has
            // begun and is cut.
            peer.request();
            return;
        }
        answerAll(peer, connection);
    });
    HttpClient client("127.0.0.1", server.port(), "h");
    EXPECT_EQ(post(client).body, "{\"c\":0}");
    // The pause lets the close reach the client while the connection is idle; without it the
    // second post might go out first and this would be the same case as connection 1.
    std::this_thread::sleep_for(50ms);  // connection 0 is closed by now
    EXPECT_EQ(post(client).body, "{\"c\":1}");
    EXPECT_EQ(post(client).body, R"({"ok":true})");
    // Three posts use three connections and make four requests: one on connection 0, two on
    // connection 1 and one on connection 2.
    EXPECT_EQ(client.ConnectionCount(), 3u);
    EXPECT_EQ(server.requests(), 4);  // the unanswered request went out once more
}

TEST(HttpClient, ConnectionCloseInAReplyEndsTheConnection)
{
    std::atomic<bool> closedByClient{false};
    ScriptedServer server([&](Peer& peer, int connection) {
        if (connection == 0) {
            peer.request();
            // The unusual capitals check that both the header's name and its value are compared
            // without regard to case.
            peer.write(ok("{}", "connection: Close\r\n"));
            closedByClient = peer.clientCloses();  // the server itself keeps it open
            return;
        }
        answerAll(peer, connection);
    });
    HttpClient client("127.0.0.1", server.port(), "h");
    EXPECT_EQ(post(client).body, "{}");
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(post(client).body, R"({"ok":true})");
    EXPECT_EQ(client.ConnectionCount(), 2u);
    // The flag is set on the peer's thread some time after the client closes, so it is polled for
    // up to 200 * 5 ms = 1 s.
    for (int k = 0; k < 200 && !closedByClient; ++k)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(closedByClient);
}

TEST(HttpClient, ReadsAReplySplitIntoSmallPieces)
{
    // The letters follow the position, so a piece lost, repeated or out of place changes the body
    // and not just its length.
    std::string body(3000, 'x');
    for (size_t k = 0; k < body.size(); ++k)
        body[k] = char('a' + k % 26);
    // The header name has mixed capitals, the number has spaces on both sides and X-Otro has a
    // colon in its value. The reader must ignore case, trim the value and split at the first colon
    // only.
    const std::string reply = "HTTP/1.1 201 Created\r\ncontent-LENGTH:  " + std::to_string(body.size())
                              + " \r\nX-Otro: a:b\r\nConnection: keep-alive\r\n\r\n" + body;
    ScriptedServer server([&](Peer& peer, int) {
        // The reply is 3085 bytes, so it goes out in 441 pieces, and header names, line ends and
        // the blank line may all arrive split.
        while (peer.request())
            peer.write(reply, 7, 20us);
    });
    HttpClient client("127.0.0.1", server.port(), "h");
    // Repeating it on one connection shows that each reply is consumed exactly: a byte too many or
    // too few would spoil the next one.
    for (int k = 0; k < 3; ++k) {
        const HttpClient::Reply r = post(client);
        EXPECT_EQ(r.status, 201);
        EXPECT_EQ(r.body, body);
    }
    EXPECT_EQ(client.ConnectionCount(), 1u);

    // A large body comes in pieces the size of the kernel's.
    const std::string large(5'000'000, 'z');
    ScriptedServer big([&](Peer& peer, int) {
        while (peer.request())
            peer.write(ok(large), 100'000);
    });
    HttpClient bigClient("127.0.0.1", big.port(), "h");
    EXPECT_EQ(post(bigClient).body, large);
    EXPECT_EQ(post(bigClient).body.size(), large.size());
}

TEST(HttpClient, AReplyCutInTheMiddleIsAnErrorAndNotSentAgain)
{
    ScriptedServer server([](Peer& peer, int) {
        while (peer.request()) {
            // 100 bytes are announced and 8 are sent before the connection closes.
            peer.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"ok\":tr");
            return;
        }
    });
    HttpClient client("127.0.0.1", server.port(), "h");
    QString message;
    EXPECT_EQ(failureOf([&] { post(client); }, &message), HttpClient::Failure::Cut);
    EXPECT_TRUE(message.contains(QStringLiteral("se cortó antes de recibir la respuesta"))) << message.toStdString();
    // The reply had begun, so the server had the request and may have carried it out; sending it
    // again could do the work twice.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_FALSE(client.IsConnected());

    // Cut on a kept connection after part of the reply: still not sent again.
    ScriptedServer kept([](Peer& peer, int) {
        if (peer.request())
            peer.write(ok("{}"));
        if (peer.request())
            peer.write("HTTP/1.1 200 OK\r\nContent-Le");
    });
    HttpClient keptClient("127.0.0.1", kept.port(), "h");
    post(keptClient);
    EXPECT_EQ(failureOf([&] { post(keptClient); }), HttpClient::Failure::Cut);
    // One request for each post; a repeated one would have made it 3.
    EXPECT_EQ(kept.requests(), 2);

    // The connection object names the server.
    TDCOMConnection conn;
    // The first server cuts every connection in the same way, so the login gets half a reply too.
    conn.SetProtocol(QStringLiteral("http"));
    conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    message = zbtest::messageOf([&] { conn.Login(QStringLiteral("ana"), QStringLiteral("clave")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error de comunicación con el servidor de aplicaciones 127.0.0.1:%1: "
                                                  "la conexión se cortó").arg(server.port())))
        << message.toStdString();
}

TEST(HttpClient, ReadsTheRefusalOfAServerThatStoppedReadingTheRequest)
{
    // The server reads the headers only, refuses, and closes with the body still unread.
    ScriptedServer server([](Peer& peer, int) {
        peer.headersOnly();
        peer.write("HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 8\r\n\r\n{\"ok\":0}");
    });
    HttpClient client("127.0.0.1", server.port(), "h");
    // 32 MB is more than the socket buffers normally hold, so the client is still sending when the
    // refusal arrives. It has to look for a reply even though its sending fails.
    const HttpClient::Reply r = client.Post("/v1/call", "application/json", std::string(32'000'000, ' '));
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.body, "{\"ok\":0}");
    EXPECT_EQ(server.connections(), 1);
}

TEST(HttpClient, AReplyThatDoesNotComeInTimeIsNotSentAgain)
{
    std::atomic<bool> done{false};
    ScriptedServer server([&](Peer& peer, int) {
        // The request is held for up to 400 * 5 ms = 2 s, longer than the 1.5 s allowed below, so
        // the client must give up by itself.
        while (peer.request())
            for (int k = 0; k < 400 && !done; ++k)
                std::this_thread::sleep_for(5ms);
    });
    HttpClient client("127.0.0.1", server.port(), "h");
    client.SetTimeouts(1000, 200, 1000);
    const auto started = std::chrono::steady_clock::now();
    // A reply that is late counts as Cut, the same as one broken off; TimedOut is what a
    // connection that cannot be made in time gives.
    EXPECT_EQ(failureOf([&] { post(client); }), HttpClient::Failure::Cut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
    // This frees the script from its wait, so the server's destructor does not have to sit out the
    // full 2 s.
    done = true;
    EXPECT_EQ(server.requests(), 1);
}

TEST(HttpClient, RefusesRepliesItCannotFrame)
{
    struct Case { const char* name; std::string reply; HttpClient::Failure failure; const char* message; };
    // The messages are fragments, looked for inside the whole text. The body over the maximum is
    // refused from its header alone, as only two bytes of it are ever sent. The last reply is
    // built with its length because it holds a NUL, where a C string would end.
    const Case cases[] = {
        {"header block over 64 KiB", "HTTP/1.1 200 OK\r\nX-Relleno: " + std::string(70'000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}",
         HttpClient::Failure::BadReply, "la cabecera de la respuesta excede el máximo de 65536 bytes"},
        {"no length", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}",
         HttpClient::Failure::BadReply, "no indica su longitud"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         HttpClient::Failure::BadReply, "no indica su longitud (Transfer-Encoding: chunked)"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
         HttpClient::Failure::BadReply, "no es HTTP válido"},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\n{}", HttpClient::Failure::BadReply, "no es HTTP válido"},
        {"bad status", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\n{}", HttpClient::Failure::BadReply, "no es HTTP válido"},
        {"line without colon", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nbasura\r\n\r\n{}",
         HttpClient::Failure::BadReply, "no es HTTP válido"},
        {"body over the maximum", "HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n{}",
         HttpClient::Failure::BadReply, "la respuesta de 3000000000 bytes excede el máximo de 2147483648 bytes"},
        {"not HTTP", std::string("\x15\x03\x01\x00\x02\x02\x46", 7), HttpClient::Failure::Cut, "se cortó"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](Peer& peer, int) {
            if (peer.request())
                peer.write(c.reply);
            // The script keeps the connection open after replying, so the failure does not come
            // from the server closing it.
            peer.clientCloses();
        });
        HttpClient client("127.0.0.1", server.port(), "h");
        QString message;
        EXPECT_EQ(failureOf([&] { post(client); }, &message), c.failure);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        // After a reply that cannot be framed, nobody knows where the next one would start, so the
        // connection must not be kept.
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(server.requests(), 1);
    }

    // A header block just within the limit is read.
    const std::string filler(60'000, 'b');
    ScriptedServer server([&](Peer& peer, int) {
        // The 60,000 bytes of filler plus the other header lines stay under 65536, and they arrive
        // in pieces of 1000, so the limit must hold for the sum and not trip early.
        if (peer.request())
            peer.write(ok("{}", "X-Relleno: " + filler + "\r\n"), 1000);
        peer.clientCloses();
    });
    HttpClient client("127.0.0.1", server.port(), "h");
    EXPECT_EQ(post(client).body, "{}");
}

TEST(HttpClient, SaysWhyItCouldNotConnect)
{
    int closedPort = 0;
    {
        // The server lives just long enough to be given a free port. Once it is destroyed nothing
        // listens there, and connecting is refused.
        ScriptedServer gone([](Peer&, int) {});
        closedPort = gone.port();
    }
    struct Case { std::string host; int port; HttpClient::Failure failure; const char* message; };
    // The name ends in .invalid, a domain reserved so that it never resolves.
    const Case cases[] = {
        {"127.0.0.1", closedPort, HttpClient::Failure::Refused, "rechazó la conexión: nada atiende en el puerto"},
        {"nohay.invalid", 8211, HttpClient::Failure::UnknownHost, "no se encontró el equipo \"nohay.invalid\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        HttpClient client(c.host, c.port, "h");
        QString message;
        EXPECT_EQ(failureOf([&] { post(client); }, &message), c.failure);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        // Only connections that were really made are counted, not attempts.
        EXPECT_EQ(client.ConnectionCount(), 0u);
    }

    // A listener whose queue is full drops new connections: the wait ends at the time-out.
    const int full = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    ASSERT_EQ(::getsockname(full, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> queued;
    for (int k = 0; k < 3; ++k) {
        // Non-blocking sockets let connect return at once; a blocking one would hang the test as
        // soon as the queue is full.
        queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(queued.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    // The handshakes finish in the background, and the client must not arrive while there is still
    // room in the queue.
    std::this_thread::sleep_for(50ms);
    HttpClient client("127.0.0.1", ntohs(addr.sin_port), "h");
    client.SetTimeouts(300, 1000, 1000);
    const auto started = std::chrono::steady_clock::now();
    QString message;
    EXPECT_EQ(failureOf([&] { post(client); }, &message), HttpClient::Failure::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(message.contains(QStringLiteral("no respondió a tiempo"))) << message.toStdString();
    // The queued sockets stay open until here, since they are what keeps the queue full during the
    // client's attempt.
    for (const int fd : queued)
        ::close(fd);
    ::close(full);
}

} // namespace

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One request read off a connection: its line, headers and whole body.
class HttpRequest
{
public:
    std::string_view Method() const { return m_method; }
    std::string_view Path() const { return m_path; }
    // The first header of that name, in any case; empty when there is none.
    std::string_view Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    const std::string& RemoteAddress() const { return m_remote; }

    // The body's length as Content-Length declares it (0 without one, or when it is not valid).
    uint64_t BodyLength() const { return m_bodyLength; }
    // False when Content-Length is not a plain number, or differs between its headers.
    bool LengthValid() const { return m_lengthValid; }
    // Hands over the body, which the connection reads whole before the handler runs.
    std::string TakeBody() { return std::move(m_body); }

    enum class Parse { Ok, Malformed, Unsupported };
    // Reads the line and headers of head (up to and with its blank line).
    Parse Read(std::string head);
    // Whether the client keeps the connection after this request (HTTP/1.1 unless it says
    // "close", HTTP/1.0 when it says "keep-alive").
    bool KeepAlive() const;
    // Whether the client waits for "100 Continue" before it sends the body.
    bool ExpectsContinue() const;

    // When the request's first byte came (over TLS, for a connection's first request, the
    // first byte of the handshake): its deadline counts from there.
    std::chrono::steady_clock::time_point Began() const { return m_began; }

    void SetRemoteAddress(std::string address) { m_remote = std::move(address); }
    void SetBegan(std::chrono::steady_clock::time_point began) { m_began = began; }
    std::string& Body() { return m_body; }
    // Lets go of the head and body of the last request.
    void Clear();

private:
    std::string m_head;
    std::string_view m_method;
    std::string_view m_path;
    std::vector<std::pair<std::string_view, std::string_view>> m_headers;
    bool m_http10 = false;
    bool m_lengthValid = true;
    uint64_t m_bodyLength = 0;
    std::string m_body;
    std::string m_remote;
    std::chrono::steady_clock::time_point m_began;
};

// What a handler answers: a JSON body with its status; close ends the connection once the
// reply has left (a refusal whose body may still be on its way).
struct HttpReply
{
    int status = 200;
    std::string body;
    bool close = false;
    // What the reply's making held (a share of a budget): let go once the connection counts the
    // reply as its own.
    std::shared_ptr<void> keep;
};

using HttpHandler = std::function<void(HttpRequest& request, HttpReply& reply)>;

// One POST path: admit decides from the line and headers alone whether a body longer than
// HttpRoutes::smallBody may come (false with the refusal in the reply); serve answers the
// whole request. Both run on a worker. A route whose replies may be long waits for a worker
// while the replies that wait for their clients hold more than the connections' memory.
struct HttpRoute
{
    std::string path;
    bool shortReplies = false;  // its replies are a few KiB at most
    std::function<bool(const HttpRequest& request, HttpReply& reply)> admit;
    HttpHandler serve;
};

// What a server answers: its routes, and the body of the answers the connection gives on its
// own (unknown path, malformed request, a body not in time, too many connections) by status.
struct HttpRoutes
{
    std::vector<HttpRoute> post;
    std::function<std::string(int status)> errorBody;
    // The 503 of a request that found no room in the connections' memory before its deadline.
    std::string busyBody;
    // Bodies up to this long are read before any handler runs; longer ones after admit.
    uint64_t smallBody = 0;

    const HttpRoute* Find(const HttpRequest& request) const;
};

// The longest header block a request may have.
constexpr size_t kMaxRequestHead = 64 * 1024;

// The status line and headers of a reply with a body of bodyLength bytes; keep names the
// requests the connection still serves after this one and the idle seconds it waits for them.
std::string ReplyHead(int status, size_t bodyLength, bool keep, size_t requestsLeft, int keepAliveSec);

#pragma once

#include "platform/values/Exception.h"

#include <cstddef>
#include <cstdint>
#include <chrono>
#include <string>
#include <string_view>

// A small HTTP/1.1 client for the application server's plain HTTP: one TCP connection kept
// between requests, each request (line, headers and body) written with one send, replies
// read through a buffer and framed by their Content-Length. Not thread-safe: one caller at
// a time.
class HttpClient
{
public:
    // Why an exchange failed; Error's message says it in Spanish (Describe, or what was wrong
    // with the reply).
    enum class Failure {
        Refused,      // nothing listens on the port
        TimedOut,     // the connection was not made in time, or the host is unreachable
        UnknownHost,  // the name does not resolve
        Unreachable,  // any other failure to connect
        Cut,          // the connection ended, failed or timed out before the whole reply came
        BadReply,     // a reply that is not HTTP we can frame, or too large
    };

    class Error : public EServerError
    {
    public:
        Error(Failure failure, QString message) : EServerError(std::move(message)), m_failure(failure) {}
        Failure failure() const { return m_failure; }

    private:
        Failure m_failure;
    };

    struct Reply
    {
        int status = 0;
        std::string body;
    };

    // A reply's header block may be this large, its body this large (well above what the
    // server's result and file limits let through by default).
    static constexpr size_t kMaxHeaderBlock = 64 * 1024;
    static constexpr uint64_t kMaxBody = uint64_t(2) << 30;
    // A reply is waited for awake this long before the thread sleeps on it.
    static constexpr std::chrono::microseconds kSpinForReply{500};

    // hostHeader is what the Host header names (the address as the user wrote it).
    HttpClient(std::string host, int port, std::string hostHeader);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void SetTimeouts(int connectMs, int readMs, int writeMs);

    // Why a TCP connection to host:port fails, found by trying once within timeoutMs
    // (Unreachable when it connects now).
    static Failure Probe(const std::string& host, int port, int timeoutMs);

    // What a failure means for the user, in Spanish (without the server's address).
    static QString Describe(Failure failure, const std::string& host, int port);

    // Sends a POST and reads its reply; extraHeaders are whole "Name: value\r\n" lines.
    // Raises Error. A connection the server closed while idle is replaced without an error;
    // a request whose reply had begun to arrive is never sent again.
    Reply Post(std::string_view path, std::string_view contentType, std::string_view body,
               std::string_view extraHeaders = {});

    bool IsConnected() const { return m_fd >= 0; }
    void Disconnect();
    // TCP connections made so far.
    uint64_t ConnectionCount() const { return m_connections; }

private:
    enum class Outcome { Done, Retry };

    void connect();
    bool closedWhileIdle() const;
    Outcome exchange(const std::string& request, bool reused, Reply& reply);
    void sendAll(const std::string& request);
    size_t receive(char* into, size_t size);
    [[noreturn]] void fail(Failure failure);
    [[noreturn]] void badReply(const QString& what);

    std::string m_host;
    int m_port;
    std::string m_hostHeader;
    int m_connectMs = 10000;
    int m_readMs = 300000;
    int m_writeMs = 300000;
    int m_fd = -1;
    uint64_t m_connections = 0;
    std::string m_in;  // the receive buffer; holds the header block and what came with it
};

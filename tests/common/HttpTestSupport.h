#pragma once

// Logins over HTTP for the server tests.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace zbtest {

// Logs in through the client with the given body: the session, empty when refused (status, when
// asked for, gets the HTTP status, 0 without an answer).
inline std::string HttpLogin(httplib::Client& client, const nlohmann::json& body, int* status = nullptr)
{
    auto res = client.Post("/v1/login", body.dump(), "application/json");
    if (status)
        *status = res ? res->status : 0;
    if (!res || res->status != 200)
        return {};
    return nlohmann::json::parse(res->body).value("session", std::string());
}

// A TCP socket connected to port on the loopback address; ok tells whether it connected.
inline int ConnectLoopback(int port, bool& ok)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    return fd;
}

// What the server sent on fd until its answer was whole (by its Content-Length), it closed the
// connection (closed, when asked for, says so), or waitMs passed without a byte.
inline std::string ReceiveResponse(int fd, int waitMs, bool* closed = nullptr)
{
    std::string out;
    char buf[65536];
    if (closed)
        *closed = false;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed)
                *closed = true;
            break;
        }
        out.append(buf, size_t(n));
        const size_t end = out.find("\r\n\r\n");
        const size_t length = out.find("Content-Length: ");
        if (end != std::string::npos && length != std::string::npos && length < end
            && out.size() >= end + 4 + std::stoul(out.substr(length + 16)))
            break;
    }
    return out;
}

// A normal login answers within a second.
inline void ExpectPromptLogin(const std::function<std::string()>& login, const char* what)
{
    const auto t0 = std::chrono::steady_clock::now();
    const std::string s = login();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(s.empty()) << what;
    EXPECT_LT(ms, 1000) << what;
}

} // namespace zbtest

#pragma once

// Requests on bare TCP sockets, for what no HTTP library sends: connecting from a chosen
// loopback address, a request written out whole, and an answer read back by its length.

#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zbtest {

// Sends text whole in one call; false when it could not.
inline bool SendText(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

// Sockets closed at the end of a scope.
struct Sockets
{
    std::vector<int> fds;
    ~Sockets() { closeAll(); }
    void closeAll()
    {
        for (int fd : fds)
            ::close(fd);
        fds.clear();
    }
};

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

// A TCP connection to port on 127.0.0.1 from the loopback address source (any of 127/8);
// receiveBuffer, when set, keeps what the server may send ahead of the reader small. -1 when it
// cannot be made.
inline int ConnectFrom(const char* source, int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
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

// A POST of a JSON body, written out whole; extraHeaders are lines ending in CRLF.
inline std::string RawPost(const std::string& path, const std::string& body, const std::string& extraHeaders = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders
        + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The status of a response; 0 when it is not one.
inline int StatusOf(const std::string& response)
{
    return response.size() > 12 && response.compare(0, 5, "HTTP/") == 0 ? std::stoi(response.substr(9, 3)) : 0;
}

} // namespace zbtest

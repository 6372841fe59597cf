#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <sys/types.h>

struct ssl_ctx_st;
using SSL_CTX = ssl_ctx_st;

// How the bytes of one connection come and go: straight on the socket or through a TLS
// session over it. The socket does not block: every call returns at once, and when it cannot
// go on it names the socket event to wait for.
class ByteChannel
{
public:
    struct Result
    {
        ssize_t bytes;   // bytes moved; 0 from Receive when the peer closed; -1 when it cannot go on
        short waitFor;   // with -1: POLLIN or POLLOUT to wait for before trying again, 0 for a failure
    };

    virtual ~ByteChannel() = default;
    // Brings the channel up (the TLS handshake); bytes 1 once done.
    virtual Result Open() { return {1, 0}; }
    virtual bool IsOpen() const { return true; }
    virtual Result Receive(char* into, size_t size) = 0;
    // more: further bytes follow at once, so they may leave together.
    virtual Result Send(const char* from, size_t size, bool more) = 0;
    // Takes leave of the peer before the socket closes.
    virtual void Close() {}
};

// A channel straight on the socket.
std::unique_ptr<ByteChannel> PlainChannel(int sock);
// A TLS session over the socket from the context; null when none can be made.
std::unique_ptr<ByteChannel> TlsChannel(SSL_CTX* context, int sock);

// A server context from PEM files; null when they cannot be loaded or do not match.
SSL_CTX* TlsServerContext(const std::string& certificate, const std::string& privateKey);
void FreeTlsContext(SSL_CTX* context);

// OpenSSL writes to the socket with write(), which raises SIGPIPE once the peer has gone; a
// thread that keeps it blocked sees the write fail with EPIPE instead.
void BlockBrokenPipe();

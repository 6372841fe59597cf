#pragma once

// A server on SQLite with the users ana and luis, over plain HTTP or, when the test parameter
// says so, over TLS with a certificate made for the test.

#include "ServerTestSupport.h"
#include "TlsTestSupport.h"

#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zbtest {

class TransportFixture : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        server = std::make_unique<ScratchServer>(false);
        ServerSettings s = server->settings();
        configure(s);
        if (tls()) {
            if (!UseTestCertificate(s))
                GTEST_SKIP() << "openssl cannot make a test certificate";
            m_context = SSL_CTX_new(TLS_client_method());
        }
        s.Save();
        server->run({QStringLiteral("CREATE TABLE T (A INTEGER, B VARCHAR(40))")});
        server->addUser(QStringLiteral("ana"), QStringLiteral("clave"));
        server->addUser(QStringLiteral("luis"), QStringLiteral("otra"));
        app = std::make_shared<AppServer>(server->dir());
        http = std::make_unique<HttpServer>(app);
        port = http->Start(QStringLiteral("127.0.0.1"), 0);
        ASSERT_EQ(http->IsTls(), tls());
    }

    // The settings of the test's server, before they are saved.
    virtual void configure(ServerSettings&) {}

    void TearDown() override
    {
        http.reset();
        app.reset();
        server.reset();
        if (m_context)
            SSL_CTX_free(m_context);
    }

    bool tls() const { return GetParam(); }
    SSL_CTX* context() const { return m_context; }
    // The server's address for an HTTP client.
    std::string url() const { return (tls() ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port); }

    std::unique_ptr<ScratchServer> server;
    std::shared_ptr<AppServer> app;
    std::unique_ptr<HttpServer> http;
    int port = 0;

private:
    SSL_CTX* m_context = nullptr;
};

inline std::string TransportName(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "Tls" : "Plain";
}

} // namespace zbtest

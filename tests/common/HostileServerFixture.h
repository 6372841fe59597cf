#pragma once

// A server on the test's engine (PostgreSQL when the parameter says so, skipped without a
// cluster) with the users ana and luis, on loopback HTTP, the lines of its log kept.

#include "HttpTestSupport.h"
#include "ServerTestSupport.h"

#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

namespace zbtest {

class HostileServerFixture : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam() && pgConnInfo().isEmpty())
            GTEST_SKIP() << "ZB_PG_CONNINFO is not set";
        server = std::make_unique<ScratchServer>(GetParam());
        ServerSettings s = server->settings();
        configure(s);
        s.Save();
        server->run(schema());
        server->addUser(QStringLiteral("ana"), QStringLiteral("clave"));
        server->addUser(QStringLiteral("luis"), QStringLiteral("otra"));
        start();
    }

    // The settings of the test's server, before they are saved, and the statements that make
    // its tables.
    virtual void configure(ServerSettings&) {}
    virtual QStringList schema() const = 0;

    void start()
    {
        app = std::make_shared<AppServer>(server->dir());
        app->SetLogSink([this](const QString& line) {
            std::lock_guard lock(logMutex);
            logLines << line;
        });
        http = std::make_unique<HttpServer>(app);
        port = http->Start(QStringLiteral("127.0.0.1"), 0);
    }

    void stop()
    {
        http.reset();
        app.reset();
    }

    void TearDown() override
    {
        stop();
        server.reset();
    }

    // A login over HTTP (on onPort when given): the session, empty when refused (status, when
    // asked for, gets the HTTP status).
    std::string login(const std::string& user, const std::string& password, int* status = nullptr, int onPort = 0)
    {
        httplib::Client c("127.0.0.1", onPort ? onPort : port);
        c.set_read_timeout(30, 0);
        return HttpLogin(c, nlohmann::json{{"user", user}, {"password", password}, {"server", "ZTalvorn.X"}}, status);
    }

    void expectPromptLogin(const char* what)
    {
        ExpectPromptLogin([this] { return login("luis", "otra"); }, what);
    }

    QString log()
    {
        std::lock_guard lock(logMutex);
        return logLines.join(u'\n');
    }

    std::unique_ptr<ScratchServer> server;
    std::shared_ptr<AppServer> app;
    std::unique_ptr<HttpServer> http;
    int port = 0;

private:
    std::mutex logMutex;
    QStringList logLines;
};

} // namespace zbtest

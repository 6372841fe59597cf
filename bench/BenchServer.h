#pragma once

// A data folder in a temporary directory, served on loopback HTTP, for the application-server
// benchmarks.
#include "suite/server/AppServer.h"
#include "suite/server/http/HttpServer.h"
#include "suite/server/store/ServerSettings.h"

#include <QTemporaryDir>

#include <memory>

namespace benchserver {

struct LoopbackServer
{
    QTemporaryDir dir;
    std::shared_ptr<AppServer> app;
    std::unique_ptr<HttpServer> http;
    int port = 0;

    // Settings that name the folder, to adjust and save before Start.
    ServerSettings settings() const
    {
        ServerSettings s;
        s.dataDir = dir.path();
        return s;
    }

    // Serves the folder on 127.0.0.1, on a port of the system's choosing.
    void Start()
    {
        app = std::make_shared<AppServer>(dir.path());
        http = std::make_unique<HttpServer>(app);
        port = http->Start(QStringLiteral("127.0.0.1"), 0);
    }
};

// The fixture in slot, made at its first use.
template <class F>
F& MadeOnce(std::unique_ptr<F>& slot)
{
    if (!slot)
        slot = std::make_unique<F>();
    return *slot;
}

} // namespace benchserver

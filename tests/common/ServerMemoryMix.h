#pragma once

// A mix of heavy SQL requests sent at once to the real zumbek-appserver program, with the peak
// resident memory the program reached (its VmHWM), for the memory-ceiling test and benchmark.

#include <QProcess>
#include <QString>
#include <QTcpServer>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zbtest {

struct MixAnswer
{
    std::string what;
    int status = 0;       // HTTP status; 0 when no answer came
    std::string error;    // the server's message on a refusal
};

struct MixResult
{
    bool started = false;
    long peakKb = 0;                // the program's peak resident memory
    std::vector<MixAnswer> answers;
    std::string normal;             // the small query's answer afterwards ("PENSION" when right)
};

// The kilobytes of a process's peak resident memory; 0 when it cannot be read.
inline long PeakResidentKb(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Serves dataDir (a folder with table NM_MDEJA holding (2, 'PENSION') and the given user) with
// the program, sends the mix (unless heavy is false) and asks the small query afterwards.
inline MixResult RunHeavyMix(const QString& program, const QString& dataDir, bool postgres,
                             const std::string& user, const std::string& password, bool heavy = true)
{
    using nlohmann::json;
    MixResult result;
    int port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return result;
        port = probe.serverPort();
    }
    QProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serve.start(program, {QStringLiteral("serve"), dataDir, QStringLiteral("--listen"),
                          QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!serve.waitForStarted())
        return result;
    std::string session;
    for (int attempt = 0; attempt < 200 && session.empty(); ++attempt) {
        httplib::Client c("127.0.0.1", port);
        auto res = c.Post("/v1/login", json{{"user", user}, {"password", password}, {"server", "ZTalvorn.X"}}.dump(),
                          "application/json");
        if (res && res->status == 200)
            session = json::parse(res->body).value("session", std::string());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    result.started = !session.empty();
    auto records = [&](const std::string& command) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(120, 0);
        c.set_write_timeout(120, 0);
        auto res = c.Post("/v1/records", {{"Authorization", "Bearer " + session}},
                          json{{"session", session}, {"provider", "DtsPTemporal"}, {"command", command},
                               {"params", json::array()}}.dump(),
                          "application/json");
        MixAnswer a;
        if (!res)
            return a;
        a.status = res->status;
        const json j = json::parse(res->body, nullptr, false);
        if (j.is_object()) {
            a.error = j.value("error", std::string());
            if (j.contains("packet") && j["packet"].contains("rows") && !j["packet"]["rows"].empty())
                a.error = j["packet"]["rows"][0].dump();
        }
        return a;
    };
    struct Kind
    {
        const char* what;
        std::string command;
        int copies;
    };
    const std::string longText = "SELECT '" + std::string(20 * 1024 * 1024, 'x') + "' AS X";
    const std::vector<Kind> kinds = {
        {"3,000,000 rows", postgres ? "SELECT a.n * 1000 + b.n AS N FROM generate_series(1, 3000) AS a(n), generate_series(1, 1000) AS b(n)"
                                    : "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3000000) SELECT n FROM r",
         8},
        {"doubling text", "WITH RECURSIVE r(x) AS (SELECT 'a' UNION ALL SELECT x || x FROM r) SELECT max(length(x)) AS N FROM r", 4},
        // PostgreSQL sends a row whole: libpq holds one value entire, twice, before the cap can
        // refuse it, so one such value at a time is what the ceiling leaves room for there.
        {"one big value", postgres ? "SELECT repeat('x', 100000000) AS X" : "SELECT hex(zeroblob(900000000)) AS X",
         postgres ? 1 : 2},
        {"wide rows", postgres ? "SELECT repeat('x', 500) AS X FROM generate_series(1, 200000)"
                               : "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 200000)"
                                 " SELECT printf('%.*c', 500, 'x') AS X FROM r",
         16},
    };
    std::mutex mutex;
    if (result.started) {
        std::vector<std::thread> clients;
        for (const Kind& k : kinds)
            for (int copy = 0; heavy && copy < k.copies; ++copy)
                clients.emplace_back([&, k] {
                    MixAnswer a = records(k.command);
                    a.what = k.what;
                    std::lock_guard lock(mutex);
                    result.answers.push_back(std::move(a));
                });
        // Ten long texts, one after another, beside the rest: none stays held once refused.
        for (int k = 0; heavy && k < 10; ++k) {
            MixAnswer a = records(longText);
            a.what = "20 MB text";
            std::lock_guard lock(mutex);
            result.answers.push_back(std::move(a));
        }
        for (auto& t : clients)
            t.join();
        const MixAnswer normal = records("SELECT NOM_MDEJ FROM NM_MDEJA WHERE COD_MDEJ = 2");
        result.normal = normal.status == 200 ? normal.error : normal.error + " (" + std::to_string(normal.status) + ")";
    }
    result.peakKb = PeakResidentKb(serve.processId());
    serve.terminate();
    if (!serve.waitForFinished(20000)) {
        serve.kill();
        serve.waitForFinished(5000);
    }
    return result;
}

} // namespace zbtest

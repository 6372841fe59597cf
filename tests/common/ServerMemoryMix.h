#pragma once

// A mix of heavy requests sent at once to the real zumbek-appserver program, with the peak
// resident memory the program reached (its VmHWM), for the memory-ceiling test and benchmark.
// The program may run under a limit of its data memory (RLIMIT_DATA, as prlimit sets it), so
// that going past the ceiling fails instead of only showing in the peak.

#include <QProcess>
#include <QString>
#include <QTcpServer>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace zbtest {

struct MixAnswer
{
    std::string what;
    int status = 0;          // HTTP status; 0 when no answer came
    std::string error;       // the server's message on a refusal
    bool refused = false;    // a clear refusal (an HTTP error, or EjecutarSQL's message)
    bool mayAnswer = false;  // a request that the server may also answer
    size_t bytes = 0;        // the answer's length
};

struct MixResult
{
    bool started = false;
    long peakKb = 0;                // the program's peak resident memory
    long dataLimitKb = 0;           // the data limit it ran under; 0 for none
    long idleDataKb = 0;            // its data memory once started
    long dataPeakKb = 0;            // the most data memory seen while the mix ran (sampled)
    size_t sent = 0;                // requests of the mix
    std::vector<MixAnswer> answers;
    std::string normal;             // the small query's answer afterwards ("PENSION" when right)
    bool filePut = false;           // the large file was put before the mix
};

// A field of /proc/PID/status in kilobytes ("VmHWM", "VmData"); 0 when it cannot be read.
inline long ProcessStatusKb(qint64 pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

inline long PeakResidentKb(qint64 pid)
{
    return ProcessStatusKb(pid, "VmHWM");
}

// Limits the data memory of a started process (RLIMIT_DATA: its heap and private writable
// mappings, thread stacks among them) to what it holds now plus ceiling bytes: past that its
// allocations fail. Answers the limit in kilobytes, 0 when it could not be set.
inline long LimitDataMemory(qint64 pid, int64_t ceiling)
{
    const long nowKb = ProcessStatusKb(pid, "VmData");
    if (nowKb <= 0 || ceiling <= 0)
        return 0;
    const rlim_t bytes = rlim_t(nowKb) * 1024 + rlim_t(ceiling);
    const rlimit limit{bytes, bytes};
    return ::prlimit(pid_t(pid), RLIMIT_DATA, &limit, nullptr) == 0 ? long(bytes / 1024) : 0;
}

// Serves dataDir (a folder with table NM_MDEJA holding (2, 'PENSION') and the given user) with
// the program, sends the mix (unless heavy is false) and asks the small query afterwards. With
// a ceiling (bytes), the idle program's data memory may grow by that much at most.
inline MixResult RunHeavyMix(const QString& program, const QString& dataDir, bool postgres,
                             const std::string& user, const std::string& password, bool heavy = true,
                             int64_t ceiling = 0)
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
    auto post = [&](const std::string& path, const json& body, const std::string& session) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(120, 0);
        c.set_write_timeout(120, 0);
        httplib::Headers headers;
        if (!session.empty())
            headers.emplace("Authorization", "Bearer " + session);
        MixAnswer a;
        auto res = c.Post(path, headers, body.dump(), "application/json");
        if (!res)
            return std::make_pair(a, json());
        a.status = res->status;
        a.bytes = res->body.size();
        // A long answer (a file) is not parsed: its length tells.
        if (res->body.size() > 16 * 1024 * 1024)
            return std::make_pair(a, json());
        json j = json::parse(res->body, nullptr, false);
        if (j.is_object())
            a.error = j.value("error", std::string());
        a.refused = a.status != 200 && !a.error.empty();
        return std::make_pair(a, j);
    };
    std::string session;
    for (int attempt = 0; attempt < 200 && session.empty(); ++attempt) {
        auto [a, j] = post("/v1/login", json{{"user", user}, {"password", password}, {"server", "ZTalvorn.X"}}, {});
        if (a.status == 200)
            session = j.value("session", std::string());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    result.started = !session.empty();
    result.idleDataKb = ProcessStatusKb(serve.processId(), "VmData");
    if (result.started && ceiling > 0)
        result.dataLimitKb = LimitDataMemory(serve.processId(), ceiling);
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            result.dataPeakKb = std::max(result.dataPeakKb, ProcessStatusKb(serve.processId(), "VmData"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    auto records = [&](const std::string& command) {
        auto [a, j] = post("/v1/records", json{{"session", session}, {"provider", "DtsPTemporal"}, {"command", command},
                                               {"params", json::array()}},
                           session);
        if (a.status == 200 && j.contains("packet") && j["packet"].contains("rows") && !j["packet"]["rows"].empty())
            a.error = j["packet"]["rows"][0].dump().substr(0, 200);
        return a;
    };
    auto execute = [&](const std::string& statement) {
        const json args = json::array({json{{"t", "array"}, {"lo", 0}, {"v", json::array({statement})}},
                                       json{{"t", "empty"}}, ""});
        auto [a, j] = post("/v1/call", json{{"session", session}, {"method", "EjecutarSQL"}, {"args", args}}, session);
        if (a.status == 200 && j.value("result", json(0)) != json(0) && j.contains("args") && j["args"].size() > 2
            && j["args"][2].is_string()) {
            a.error = j["args"][2].get<std::string>();
            a.refused = !a.error.empty();
        }
        return a;
    };
    const int64_t fileBytes = 64LL * 1024 * 1024 - 1;  // a multiple of 3 within max_file_size
    // A file got: answered whole (its base64 text is fileBytes * 4 / 3) or refused with a message.
    auto getFile = [&](const std::string& name) {
        const json in = {{"t", "array"}, {"lo", 0}, {"v", {"GetFile", name}}};
        auto [a, j] = post("/v1/call", json{{"session", session}, {"method", "Generic"}, {"args", {in, nullptr}}}, session);
        if (a.status == 200 && j.is_object()) {
            a.error = j.value("result", json(0)) != json(0) ? j["args"][1]["v"][0].get<std::string>() : "no file";
            a.refused = !a.error.empty();
        } else if (a.status == 200 && a.bytes < size_t(fileBytes) / 3 * 4) {
            a.error = "a short answer";
        }
        return a;
    };
    auto login = [&](const std::string& command) {
        auto [a, j] = post("/v1/login", json{{"user", command}, {"password", "no-es-la-clave"}, {"server", "ZTalvorn.X"}}, {});
        return a;
    };
    enum class Way { Provider, EjecutarSql, Login, GetFile };
    struct Kind
    {
        const char* what;
        std::string command;
        int copies;
        Way way = Way::Provider;
        bool mayAnswer = false;
    };
    const std::string longText = "SELECT '" + std::string(20 * 1024 * 1024, 'x') + "' AS X";
    const std::string hugeValue = postgres ? "SELECT repeat('x', 900000000) AS X" : "SELECT hex(zeroblob(900000000)) AS X";
    const std::vector<Kind> kinds = {
        {"3,000,000 rows", postgres ? "SELECT a.n * 1000 + b.n AS N FROM generate_series(1, 3000) AS a(n), generate_series(1, 1000) AS b(n)"
                                    : "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3000000) SELECT n FROM r",
         8},
        {"doubling text", "WITH RECURSIVE r(x) AS (SELECT 'a' UNION ALL SELECT x || x FROM r) SELECT max(length(x)) AS N FROM r", 4},
        {"900 MB value", hugeValue, 3},
        {"900 MB value, EjecutarSQL", hugeValue, 1, Way::EjecutarSql},
        {"wide rows", postgres ? "SELECT repeat('x', 500) AS X FROM generate_series(1, 200000)"
                               : "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 200000)"
                                 " SELECT printf('%.*c', 500, 'x') AS X FROM r",
         16},
        // Rows just within the row cap (2 MiB), answered or refused while memory is short.
        {"2 MB rows", postgres ? "SELECT repeat('x', 2000000) AS X" : "SELECT printf('%.*c', 2000000, 'x') AS X", 8,
         Way::Provider, true},
        {"logins", "nadie", 24, Way::Login},
        // Many results near the row cap at once, each answered or refused while memory is short.
        {"2 MB rows, many at once", postgres ? "SELECT repeat('y', 2090000) AS X" : "SELECT printf('%.*c', 2090000, 'y') AS X",
         32, Way::Provider, true},
        // A file of the largest size got by many at once.
        {"64 MiB file", "Grande.bin", 64, Way::GetFile, true},
    };
    // The file is put first, alone.
    if (result.started && heavy) {
        std::string base64;
        base64.reserve(size_t(fileBytes) / 3 * 4);
        for (int64_t k = 0; k < fileBytes / 3; ++k)
            base64 += "eHl6";
        const json in = {{"t", "array"}, {"lo", 0}, {"v", {"PutFile", "x", "Grande.bin", {{"t", "bytes"}, {"v", std::move(base64)}}}}};
        auto [a, j] = post("/v1/call", json{{"session", session}, {"method", "Generic"}, {"args", {in, nullptr}}}, session);
        result.filePut = a.status == 200 && j.value("result", json(1)) == json(0);
    }
    std::mutex mutex;
    if (result.started && heavy) {
        std::vector<std::thread> clients;
        for (const Kind& k : kinds)
            for (int copy = 0; copy < k.copies; ++copy) {
                ++result.sent;
                clients.emplace_back([&, k, copy] {
                    // Logins of users unknown, each of its own name: their passwords are checked.
                    MixAnswer a = k.way == Way::Login         ? login(k.command + std::to_string(copy))
                                  : k.way == Way::EjecutarSql ? execute(k.command)
                                  : k.way == Way::GetFile     ? getFile(k.command)
                                                              : records(k.command);
                    a.what = k.what;
                    a.mayAnswer = k.mayAnswer;
                    std::lock_guard lock(mutex);
                    result.answers.push_back(std::move(a));
                });
            }
        // Ten long texts, one after another, beside the rest: none stays held once refused.
        for (int k = 0; k < 10; ++k) {
            ++result.sent;
            MixAnswer a = records(longText);
            a.what = "20 MB text";
            std::lock_guard lock(mutex);
            result.answers.push_back(std::move(a));
        }
        for (auto& t : clients)
            t.join();
    }
    sampling = false;
    sampler.join();
    if (result.started) {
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

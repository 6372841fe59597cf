// Application server under many connections over loopback HTTP: a login while 10,000 idle
// connections and 64 that trickle their headers are held open (beside a login alone), and
// 1,024 connections from one address (those beyond its cap refused, a login from another
// address beside them). The hostile connections live in a helper process forked at start, so
// that neither process runs out of descriptors; they come from addresses of 127/8 other than
// the logins' 127.0.0.1. Counters: the worst login, connections held and refused, and the
// server's resident memory with the connections open.
#include "BenchMain.h"
#include "BenchServer.h"

#include "../tests/common/RawHttpSupport.h"

#include "platform/values/Exception.h"
#include "suite/base/TDCOMConnection.h"
#include "suite/server/DataFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The helper process: opens and holds connections on command, one line each way.
class Holder
{
public:
    // Forked before any thread exists.
    void Fork()
    {
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pair[0]);
            serve(pair[1]);
            ::_exit(0);
        }
        ::close(pair[1]);
        m_channel = pair[0];
    }

    ~Holder()
    {
        if (m_pid > 0) {
            ::close(m_channel);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // "idle PORT COUNT" (250 from each address), "trickle PORT COUNT" (from one address, a header
    // line a second), "one PORT COUNT" (idle, from one address), "close": answers "HELD REFUSED".
    std::pair<long, long> Ask(const std::string& command)
    {
        const std::string line = command + "\n";
        [[maybe_unused]] const ssize_t sent = ::write(m_channel, line.data(), line.size());
        std::string answer;
        char c;
        while (::read(m_channel, &c, 1) == 1 && c != '\n')
            answer += c;
        long held = 0, refused = 0;
        std::sscanf(answer.c_str(), "%ld %ld", &held, &refused);
        return {held, refused};
    }

private:
    // Of fds[from...], those the server has closed (after a refusal) are closed here too.
    static long dropRefused(std::vector<int>& fds, size_t from)
    {
        ::usleep(500 * 1000);
        long refused = 0;
        for (size_t k = from; k < fds.size();) {
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(fds[k], buf, sizeof buf, MSG_DONTWAIT)) > 0) {
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                ::close(fds[k]);
                fds[k] = fds.back();
                fds.pop_back();
                ++refused;
            } else {
                ++k;
            }
        }
        return refused;
    }

    static void serve(int channel)
    {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        std::vector<int> idle, trickling;
        std::string line;
        for (;;) {
            pollfd p{channel, POLLIN, 0};
            if (::poll(&p, 1, 1000) == 0) {
                for (int fd : trickling)
                    ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
                continue;
            }
            char c;
            if (::read(channel, &c, 1) != 1)
                break;
            if (c != '\n') {
                line += c;
                continue;
            }
            std::istringstream in(line);
            line.clear();
            std::string what;
            int port = 0, count = 0;
            in >> what >> port >> count;
            std::vector<int>& into = what == "trickle" ? trickling : idle;
            const size_t first = into.size();
            long failed = 0;
            for (int k = 0; k < count; ++k) {
                // 250 idle connections from each address, within the default cap of 256.
                const std::string source = what == "idle" ? "127.0.1." + std::to_string(1 + k / 250)
                                           : what == "trickle" ? std::string("127.0.2.1")
                                                               : std::string("127.0.3.1");
                const int fd = zbtest::ConnectFrom(source.c_str(), port);
                if (fd < 0) {
                    ++failed;
                    continue;
                }
                if (what == "trickle")
                    ::send(fd, "POST /v1/login HTTP/1.1\r\nHost: x\r\n", 35, MSG_NOSIGNAL);
                into.push_back(fd);
            }
            long refused = failed;
            if (what == "close") {
                for (int fd : idle)
                    ::close(fd);
                for (int fd : trickling)
                    ::close(fd);
                idle.clear();
                trickling.clear();
            } else {
                refused += dropRefused(into, first);
            }
            const std::string answer = std::to_string(into.size() - first) + " " + std::to_string(refused) + "\n";
            [[maybe_unused]] const ssize_t sent = ::write(channel, answer.data(), answer.size());
        }
    }

    pid_t m_pid = -1;
    int m_channel = -1;
};

Holder g_holder;

struct Fixture : benchserver::LoopbackServer
{
    Fixture()
    {
        ServerSettings s = settings();
        // Idle connections stay for the whole run.
        s.keepAlive = 600;
        s.Save();
        DataFolder::Init(dir.path(), false);
        DataFolder::AddUser(dir.path(), QStringLiteral("bench"), QStringLiteral("bench"));
        Start();
    }
};

std::unique_ptr<Fixture> g_fixture;

Fixture& fixture()
{
    return benchserver::MadeOnce(g_fixture);
}

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Logins, one a round, while the holder keeps what the setup asked of it open.
using Setup = std::vector<std::pair<std::string, int>>;

void Login(benchmark::State& state, const Setup& setup)
{
    Fixture& f = fixture();
    long held = 0, refused = 0;
    for (const auto& [what, count] : setup) {
        const auto [h, r] = g_holder.Ask(what + " " + std::to_string(f.port) + " " + std::to_string(count));
        held += h;
        refused += r;
    }
    double worst = 0;
    long failures = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            TDCOMConnection conn;
            conn.SetProtocol(QStringLiteral("http"));
            conn.SetServer(QStringLiteral("127.0.0.1:%1").arg(f.port));
            conn.Login(QStringLiteral("bench"), QStringLiteral("bench"));
        } catch (const Exception&) {
            ++failures;
        }
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_ms"] = worst;
    state.counters["failed"] = double(failures);
    state.counters["held"] = double(held);
    state.counters["refused"] = double(refused);
    state.counters["server_rss_mb"] = residentMegabytes();
    g_holder.Ask("close 0 0");
}

BENCHMARK_CAPTURE(Login, Alone, Setup{})->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Login, Beside10000IdleAnd64Trickling, Setup{{"idle", 10000}, {"trickle", 64}})
    ->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Login, Beside1024FromOneAddress, Setup{{"one", 1024}})
    ->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    g_holder.Fork();
    return benchmain::RunBenchmarks(argc, argv, [] { g_fixture.reset(); });
}

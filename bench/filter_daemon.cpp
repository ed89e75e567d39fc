// Key change to listener through the real filter daemon: the simulated keyboard types into
// keylume-vhidflt (started from the build's program folder), which reports over its socket to
// the filter monitor. Each key's latency runs from just before the benchmark writes it to the
// listener's call on the monitor thread, so the benchmark thread's own wake-up is not in it.
// Baseline, measured in the same run and interleaved with the keys so that both meet the same
// load: a plain Unix-socket round trip to another process (a key also crosses two sockets
// between two processes). Goal: path p50 at most 2x the round trip's.

#include "binding/FilterMonitor.h"
#include "platform/linux/SocketFilterPort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace keylume;
using namespace keylume::HidUsbFilter;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Notes when each key event reaches the listeners.
struct ArrivalClock {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
    Clock::time_point last;
    int onKeyEvent(uint8_t, uint16_t, bool) {
        const auto now = Clock::now();
        {
            std::lock_guard lock(mutex);
            last = now;
            ++count;
        }
        changed.notify_one();
        return 0;
    }
};

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    const size_t k = std::min(values.size() - 1, size_t(p * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(k), values.end());
    return values[k];
}

// A process that sends back every byte it gets, over one end of a socket pair.
struct Echo {
    Echo() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            char buffer[64];
            ssize_t n;
            while ((n = ::read(fds[1], buffer, sizeof buffer)) > 0)
                if (::write(fds[1], buffer, size_t(n)) != n)
                    break;
            ::_exit(0);
        }
        ::close(fds[1]);
        fd = fds[0];
    }
    ~Echo() {
        ::close(fd);
        ::waitpid(pid, nullptr, 0);
    }
    bool roundTrip() {
        char line[8] = "70004 1";
        if (::write(fd, line, sizeof line) != ssize_t(sizeof line))
            return false;
        size_t got = 0;
        while (got < sizeof line) {
            ssize_t n = ::read(fd, line + got, sizeof line - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }
    int fd = -1;
    pid_t pid = -1;
};

void DaemonKeyLatency(benchmark::State& state) {
    fs::path daemonPath =
        fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "keylume-vhidflt";
    char tmpl[] = "/tmp/keylume-bench-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    fs::copy_file(fs::path(KEYLUME_SOURCE_DIR) / "config.xml", dir / "config.xml");
    fs::path sock = dir / "f.sock", input = dir / "in.sock";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(daemonPath.c_str(), daemonPath.c_str(), "--config", (dir / "config.xml").c_str(),
                "--socket", sock.c_str(), "--simulate-input", input.c_str(), "--forward-log",
                (dir / "log").c_str(), "--no-seat-user", nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 500 && !(fs::exists(sock) && fs::exists(input)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::vector<double> path, baseline;
    {
        Echo echo;
        platform::SocketFilterPort port(sock.string());
        FilterMonitor monitor(port);
        ArrivalClock arrivals;
        monitor.addListener(&arrivals, &ArrivalClock::onKeyEvent);
        if (!monitor.open()) {
            state.SkipWithError("daemon not reachable");
        } else {
            monitor.start();
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            input.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            uint64_t sent = 0;
            for (auto _ : state) {
                auto before = Clock::now();
                if (!echo.roundTrip()) {
                    state.SkipWithError("echo process gone");
                    break;
                }
                baseline.push_back(micros(Clock::now() - before));

                const char* line = (sent & 1) ? "70004 0\n" : "70004 1\n";
                before = Clock::now();
                [[maybe_unused]] ssize_t n = ::write(fd, line, 8);
                ++sent;
                std::unique_lock lock(arrivals.mutex);
                arrivals.changed.wait(lock, [&] { return arrivals.count == sent; });
                path.push_back(micros(arrivals.last - before));
            }
            state.SetItemsProcessed(int64_t(sent));
            ::close(fd);
        }
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(dir);

    const double p50 = percentile(path, 0.5), p99 = percentile(path, 0.99);
    const double base50 = percentile(baseline, 0.5), base99 = percentile(baseline, 0.99);
    state.counters["path_p50_us"] = p50;
    state.counters["path_p99_us"] = p99;
    state.counters["socket_rtt_p50_us"] = base50;
    state.counters["socket_rtt_p99_us"] = base99;
    state.counters["ratio_p50"] = base50 > 0 ? p50 / base50 : 0;
    std::printf("daemon path p50 %.1f us, p99 %.1f us; socket round trip p50 %.1f us, p99 %.1f us;"
                " ratio (project/baseline) p50 %.2f, p99 %.2f (goal p50 <= 2)\n",
                p50, p99, base50, base99, base50 > 0 ? p50 / base50 : 0,
                base99 > 0 ? p99 / base99 : 0);
}
BENCHMARK(DaemonKeyLatency)->Iterations(5000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

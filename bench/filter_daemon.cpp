// Key change to listener through the real filter daemon: the simulated keyboard types into
// keylume-vhidflt (started from the build's program folder), which reports over its socket to
// the filter monitor. Each key's latency runs from just before the benchmark writes it to the
// listener's call on the monitor thread, so the benchmark thread's own wake-up is not in it.
// Floor, measured in the same run: a plain Unix-socket round trip to another process (a key also
// crosses two sockets between two processes). Keys and round trips go in alternating blocks, so
// that each block pair meets the same load while each kind stays warm; the ratio is the median
// over the block pairs of each pair's path p50 against its round trip p50. Goal: at most 2.

#include "binding/FilterControls.h"
#include "binding/FilterMonitor.h"
#include "platform/FilterProtocol.h"
#include "platform/linux/SocketFilterPort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/time.h>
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

// keylume-vhidflt in its simulated-input mode, in a folder of its own, with the simulated
// keyboard's input socket connected.
struct RunningDaemon {
    RunningDaemon() {
        fs::path daemonPath =
            fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "keylume-vhidflt";
        char tmpl[] = "/tmp/keylume-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::copy_file(fs::path(KEYLUME_SOURCE_DIR) / "config.xml", dir / "config.xml");
        sock = dir / "f.sock";
        input = dir / "in.sock";
        log = dir / "log";
        pid = ::fork();
        if (pid == 0) {
            ::execl(daemonPath.c_str(), daemonPath.c_str(), "--config",
                    (dir / "config.xml").c_str(), "--socket", sock.c_str(), "--simulate-input",
                    input.c_str(), "--forward-log", log.c_str(), "--no-seat-user", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !(fs::exists(sock) && fs::exists(input)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~RunningDaemon() {
        if (inputFd >= 0)
            ::close(inputFd);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        fs::remove_all(dir);
    }
    static int connectTo(const fs::path& path) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Types key A down (even count) or up (odd).
    void typeKey(uint64_t count) {
        if (inputFd < 0)
            inputFd = connectTo(input);
        const char* line = (count & 1) ? "70004 0\n" : "70004 1\n";
        [[maybe_unused]] ssize_t n = ::write(inputFd, line, 8);
    }

    fs::path dir, sock, input, log;
    pid_t pid = -1;
    int inputFd = -1;
};

// Each iteration is one block pair: a block of round trips, then a block of keys (the order
// turns each time, so neither kind always follows the other).
void DaemonKeyLatency(benchmark::State& state) {
    constexpr int kPerBlock = 250;
    RunningDaemon daemon;
    std::vector<double> path, baseline, ratios;
    {
        Echo echo;
        platform::SocketFilterPort port(daemon.sock.string());
        FilterMonitor monitor(port);
        ArrivalClock arrivals;
        monitor.addListener(&arrivals, &ArrivalClock::onKeyEvent);
        if (!monitor.open()) {
            state.SkipWithError("daemon not reachable");
        } else {
            monitor.start();
            uint64_t sent = 0;
            bool keysFirst = false;
            auto roundTrips = [&](std::vector<double>& block) {
                for (int i = 0; i < kPerBlock; ++i) {
                    const auto before = Clock::now();
                    if (!echo.roundTrip())
                        return false;
                    block.push_back(micros(Clock::now() - before));
                }
                return true;
            };
            auto keys = [&](std::vector<double>& block) {
                for (int i = 0; i < kPerBlock; ++i) {
                    const auto before = Clock::now();
                    daemon.typeKey(sent++);
                    std::unique_lock lock(arrivals.mutex);
                    arrivals.changed.wait(lock, [&] { return arrivals.count == sent; });
                    block.push_back(micros(arrivals.last - before));
                }
            };
            for (auto _ : state) {
                std::vector<double> keyBlock, tripBlock;
                if (keysFirst)
                    keys(keyBlock);
                if (!roundTrips(tripBlock)) {
                    state.SkipWithError("echo process gone");
                    break;
                }
                if (!keysFirst)
                    keys(keyBlock);
                keysFirst = !keysFirst;
                const double trip50 = percentile(tripBlock, 0.5);
                ratios.push_back(trip50 > 0 ? percentile(keyBlock, 0.5) / trip50 : 0);
                path.insert(path.end(), keyBlock.begin(), keyBlock.end());
                baseline.insert(baseline.end(), tripBlock.begin(), tripBlock.end());
            }
            state.SetItemsProcessed(int64_t(sent));
        }
    }

    const double p50 = percentile(path, 0.5), p99 = percentile(path, 0.99);
    const double base50 = percentile(baseline, 0.5), base99 = percentile(baseline, 0.99);
    const double ratio = percentile(ratios, 0.5);
    const double low = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    const double high = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    state.counters["path_p50_us"] = p50;
    state.counters["path_p99_us"] = p99;
    state.counters["socket_rtt_p50_us"] = base50;
    state.counters["socket_rtt_p99_us"] = base99;
    state.counters["ratio_p50"] = ratio;
    state.counters["ratio_p50_min"] = low;
    state.counters["ratio_p50_max"] = high;
    std::printf("daemon path p50 %.1f us, p99 %.1f us; socket round trip p50 %.1f us, p99 %.1f us;"
                " ratio (project/baseline) p50, median of %zu block pairs: %.2f (lowest %.2f, "
                "highest %.2f; goal <= 2)\n",
                p50, p99, base50, base99, ratios.size(), ratio, low, high);
}
BENCHMARK(DaemonKeyLatency)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same key path while another local client floods the daemon with requests it never reads
// the replies of (it is dropped and connects again, over and over). Each key is both forwarded
// to the system (not intercepted) and reported to the monitor; baseline, the same key's
// forwarding, seen as the forward log's change. Goal: path p50 no more than the forwarding's.
void DaemonKeyLatencyUnderFlood(benchmark::State& state) {
    RunningDaemon daemon;
    std::vector<uint8_t> burst;
    for (uint32_t id = 1; id <= 4096; ++id) {
        auto frame = platform::filterproto::encode({id, IOCTL_VHIDFLT_SET_VALUE, {0, 0, 0, 0}});
        burst.insert(burst.end(), frame.begin(), frame.end());
    }
    std::atomic<bool> stop{false};
    std::thread flooder([&] {
        while (!stop.load()) {
            int fd = RunningDaemon::connectTo(daemon.sock);
            if (fd < 0)
                return;
            timeval tv{0, 100'000}; // so that the end is seen while blocked
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            while (!stop.load()) {
                ssize_t n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break; // dropped
            }
            ::close(fd);
        }
    });

    std::vector<double> path, forward;
    {
        platform::SocketFilterPort port(daemon.sock.string());
        FilterMonitor monitor(port);
        ArrivalClock arrivals;
        monitor.addListener(&arrivals, &ArrivalClock::onKeyEvent);
        if (!monitor.open()) {
            state.SkipWithError("daemon not reachable");
        } else {
            monitor.start();
            uint64_t sent = 0;
            daemon.typeKey(sent++); // the keyboard is plugged and forwarding
            daemon.typeKey(sent++);
            {
                std::unique_lock lock(arrivals.mutex);
                arrivals.changed.wait(lock, [&] { return arrivals.count == sent; });
            }
            for (int i = 0; i < 500 && !fs::exists(daemon.log); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            ::inotify_add_watch(watch, daemon.log.c_str(), IN_MODIFY);
            for (auto _ : state) {
                char drain[4096];
                while (::read(watch, drain, sizeof drain) > 0) {
                }
                const auto before = Clock::now();
                daemon.typeKey(sent++);
                pollfd p{watch, POLLIN, 0};
                if (::poll(&p, 1, 5000) <= 0) {
                    state.SkipWithError("key not forwarded");
                    break;
                }
                forward.push_back(micros(Clock::now() - before));
                std::unique_lock lock(arrivals.mutex);
                arrivals.changed.wait(lock, [&] { return arrivals.count == sent; });
                path.push_back(micros(arrivals.last - before));
            }
            ::close(watch);
            state.SetItemsProcessed(int64_t(sent));
        }
    }
    stop.store(true);
    flooder.join();

    const double p50 = percentile(path, 0.5), p99 = percentile(path, 0.99);
    const double fwd50 = percentile(forward, 0.5), fwd99 = percentile(forward, 0.99);
    state.counters["path_p50_us"] = p50;
    state.counters["path_p99_us"] = p99;
    state.counters["forward_p50_us"] = fwd50;
    state.counters["forward_p99_us"] = fwd99;
    std::printf("under flood: daemon path p50 %.1f us, p99 %.1f us; forwarding p50 %.1f us, p99 "
                "%.1f us; ratio (project/baseline) p50 %.2f (goal p50 <= 1)\n",
                p50, p99, fwd50, fwd99, fwd50 > 0 ? p50 / fwd50 : 0);
}
BENCHMARK(DaemonKeyLatencyUnderFlood)
    ->Iterations(400)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

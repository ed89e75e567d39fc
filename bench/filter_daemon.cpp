// Key change to listener through the real filter daemon: the simulated keyboard types into
// keylume-vhidflt (started from the build's program folder), which reports over its socket to
// the filter monitor. Measures the daemon's and the socket client's share of a key's latency.

#include "binding/FilterMonitor.h"
#include "platform/linux/SocketFilterPort.h"

#include "ListenerCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace keylume;
using namespace keylume::HidUsbFilter;
namespace fs = std::filesystem;

namespace {

using Counter = bench_support::ListenerCounter;

void BM_DaemonKeyToListener(benchmark::State& state) {
    fs::path daemonPath =
        fs::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "keylume-vhidflt";
    char tmpl[] = "/tmp/keylume-bench-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    std::ofstream(dir / "config.xml") << "<usb vid=\"1a86\" pid=\"e0d0\" />\n";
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

    {
        platform::SocketFilterPort port(sock.string());
        FilterMonitor monitor(port);
        Counter counter;
        monitor.addListener(&counter, &Counter::onKeyEvent);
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
                const char* line = (sent & 1) ? "70004 0\n" : "70004 1\n";
                [[maybe_unused]] ssize_t n = ::write(fd, line, 8);
                ++sent;
                std::unique_lock lock(counter.mutex);
                counter.changed.wait(lock, [&] { return counter.count == sent; });
            }
            state.SetItemsProcessed(int64_t(sent));
            ::close(fd);
        }
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(dir);
}
BENCHMARK(BM_DaemonKeyToListener)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

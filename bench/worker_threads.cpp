// Worker threads: how precisely RunableThread fires its tasks, and how often idle worker threads
// wake up (voluntary context switches over 5 seconds; the goal is none), each desktop's focus
// watcher's included.

#include "binding/EasyThread.h"
#include "binding/RunableThread.h"
#include "binding/ThreadRunable.h"
#include "platform/linux/XcbFocusWatcher.h"
#include "platform/linux/gnome/GnomeFocusWatcher.h"
#include "platform/linux/hyprland/HyprlandFocusWatcher.h"
#include "platform/linux/kwin/KWinFocusWatcher.h"
#include "platform/linux/sway/SwayFocusWatcher.h"
#include "support/FakeUnixServer.h"
#include "support/FocusReports.h"
#include "support/TestGnomeShell.h"
#include "support/TestKWin.h"
#include "support/TestSway.h"
#include "support/TestXServer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace keylume;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Records the start time of every run.
struct Stamps {
    std::mutex mutex;
    std::vector<Clock::time_point> runs;
    int stamp(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) {
        std::lock_guard lock(mutex);
        runs.push_back(Clock::now());
        return 0;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return runs.size();
    }
};

void waitForRuns(Stamps& stamps, std::size_t n) {
    while (stamps.count() < n)
        std::this_thread::sleep_for(1ms);
}

// One task with runs left 1: the error is how late it runs after post + period.
void BM_OneShotFiringError(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    std::vector<double> errors;
    RunableThread thread;
    thread.start(nullptr);
    for (auto _ : state) {
        Stamps stamps;
        auto task = std::make_unique<ThreadRunable<Stamps>>(&thread, &stamps, &Stamps::stamp);
        task->period = period;
        const auto posted = Clock::now();
        thread.post(std::move(task), false);
        waitForRuns(stamps, 1);
        const double error = ms(stamps.runs[0] - posted) - period;
        errors.push_back(error);
        state.SetIterationTime(ms(stamps.runs[0] - posted) / 1000.0);
    }
    thread.stop();
    double sum = 0;
    for (double e : errors)
        sum += e;
    state.counters["late_ms_mean"] = sum / static_cast<double>(errors.size());
    state.counters["late_ms_max"] = *std::max_element(errors.begin(), errors.end());
}
BENCHMARK(BM_OneShotFiringError)
    ->Arg(2000)
    ->Arg(100)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One endless task: the error of each interval between runs against the period, and how far the
// runs drift from the nominal schedule (each period starts again just after the run is queued).
void BM_EndlessFiringError(benchmark::State& state) {
    const auto period = static_cast<std::uint32_t>(state.range(0));
    constexpr std::size_t kRuns = 31;
    for (auto _ : state) {
        Stamps stamps;
        RunableThread thread;
        thread.start(nullptr);
        auto task = std::make_unique<ThreadRunable<Stamps>>(&thread, &stamps, &Stamps::stamp);
        task->period = period;
        task->runsLeft = -1;
        const auto posted = Clock::now();
        thread.post(std::move(task), false);
        waitForRuns(stamps, kRuns);
        thread.stop();
        std::vector<double> errors;
        for (std::size_t i = 1; i < kRuns; ++i)
            errors.push_back(ms(stamps.runs[i] - stamps.runs[i - 1]) - period);
        double sum = 0;
        for (double e : errors)
            sum += e;
        state.counters["interval_err_ms_mean"] = sum / static_cast<double>(errors.size());
        state.counters["interval_err_ms_min"] = *std::min_element(errors.begin(), errors.end());
        state.counters["interval_err_ms_max"] = *std::max_element(errors.begin(), errors.end());
        state.counters["drift_ms_after_30"] = ms(stamps.runs[kRuns - 1] - posted) - 31.0 * period;
        state.SetIterationTime(ms(stamps.runs[kRuns - 1] - posted) / 1000.0);
    }
}
BENCHMARK(BM_EndlessFiringError)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Voluntary context switches of every thread of the process but the calling one, read from
// /proc/self/task/<tid>/status.
long otherThreadsSwitches() {
    const auto self = std::to_string(gettid());
    long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        if (entry.path().filename() == self)
            continue;
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

long threadCount() {
    long n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n - 1;
}

// The process-wide count minus the calling thread's own, as a cross-check of the /proc reading.
long rusageOthers() {
    rusage self{}, thread{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_THREAD, &thread);
    return self.ru_nvcsw - thread.ru_nvcsw;
}

constexpr auto kIdle = 5s;

void measureIdle(benchmark::State& state) {
    std::this_thread::sleep_for(100ms); // let the threads reach their waits
    const long before = otherThreadsSwitches();
    const long rusageBefore = rusageOthers();
    const auto begin = Clock::now();
    std::this_thread::sleep_for(kIdle);
    state.SetIterationTime(ms(Clock::now() - begin) / 1000.0);
    state.counters["threads"] = static_cast<double>(threadCount());
    state.counters["wakeups_5s"] = static_cast<double>(otherThreadsSwitches() - before);
    state.counters["wakeups_5s_rusage"] = static_cast<double>(rusageOthers() - rusageBefore);
}

void BM_IdleRunableThread(benchmark::State& state) {
    for (auto _ : state) {
        Stamps stamps;
        RunableThread thread;
        thread.start(nullptr);
        if (state.range(0)) {
            // A task that waits for a long period keeps the timer's deadline armed.
            auto task = std::make_unique<ThreadRunable<Stamps>>(&thread, &stamps, &Stamps::stamp);
            task->period = 60000;
            thread.post(std::move(task), false);
        }
        measureIdle(state);
        thread.stop();
    }
}
BENCHMARK(BM_IdleRunableThread)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

struct Waiter {
    std::uint32_t waitMs = IEasyThread::kInfinite;
    int run(IEasyThread* thread, void*) {
        thread->waitFor(waitMs);
        return 0;
    }
};

// An EasyThread whose run function waits until stop, as an idle playback does; with a 2 ms wait
// (a polling playback) for comparison.
void BM_IdleEasyThread(benchmark::State& state) {
    for (auto _ : state) {
        Waiter waiter;
        if (state.range(0) != 0)
            waiter.waitMs = static_cast<std::uint32_t>(state.range(0));
        EasyThread thread;
        thread.setRunCallback(&waiter, &Waiter::run);
        thread.start(nullptr);
        measureIdle(state);
        thread.stop();
    }
}
BENCHMARK(BM_IdleEasyThread)
    ->Arg(0)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A focus watcher started, its first report taken, then measured with nothing changing on the
// desktop.
void measureIdleWatcher(benchmark::State& state, platform::FocusWatcher& watcher) {
    std::mutex mutex;
    std::condition_variable reported;
    bool first = false;
    if (!watcher.start([&](const platform::FocusedWindow&) {
            std::lock_guard lock(mutex);
            first = true;
            reported.notify_all();
        })) {
        state.SkipWithError(watcher.why().c_str());
        return;
    }
    {
        // The window focused at the start is delivered first; idle means after it.
        std::unique_lock lock(mutex);
        reported.wait(lock, [&] { return first; });
    }
    measureIdle(state);
    watcher.stop();
}

// Each desktop's focus watcher with nothing changing there: 0, X11 on a private Xvfb with a
// window manager; 1, a headless sway (as its test runs it); 2, Hyprland's sockets played by the
// bench (Hyprland is not in Debian), which send nothing while idle; 3, KWin's virtual backend
// with its script loaded; 4, a headless GNOME Shell with the package's extension on (3 and 4 as
// their tests run them).
void BM_IdleFocusWatcher(benchmark::State& state) {
    for (auto _ : state) {
        std::string why;
        switch (state.range(0)) {
        case 0: {
            state.SetLabel("X11");
            auto server = test_support::TestXServer::start(true, why);
            if (!server) {
                state.SkipWithError(("no X server with a window manager: " + why).c_str());
                return;
            }
            platform::XcbFocusWatcher watcher(server->display());
            measureIdleWatcher(state, watcher);
            break;
        }
        case 1: {
            state.SetLabel("sway");
            auto sway = test_support::TestSway::start(why);
            if (!sway) {
                state.SkipWithError(("no headless sway: " + why).c_str());
                return;
            }
            auto watcher = platform::makeSwayFocusWatcher(sway->socket());
            measureIdleWatcher(state, *watcher);
            break;
        }
        case 3: {
            state.SetLabel("KWin");
            auto kwin = test_support::TestKWin::start(why);
            if (!kwin) {
                state.SkipWithError(("no KWin: " + why).c_str());
                return;
            }
            test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", kwin->folder().c_str());
            test_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", kwin->bus().c_str());
            auto watcher = platform::makeKWinFocusWatcher();
            measureIdleWatcher(state, *watcher);
            break;
        }
        case 4: {
            state.SetLabel("GNOME Shell");
            const std::filesystem::path source = KEYLUME_SOURCE_DIR;
            auto shell = test_support::TestGnomeShell::start(
                KEYLUME_GNOME_EXTENSIONS, source / "tests/platform/data/gnome-shell",
                platform::kGnomeExtensionUuid, why);
            if (!shell || !shell->enable(platform::kGnomeExtensionUuid)) {
                state.SkipWithError(("no GNOME Shell: " + why).c_str());
                return;
            }
            test_support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", shell->bus().c_str());
            auto watcher = platform::makeGnomeFocusWatcher();
            measureIdleWatcher(state, *watcher);
            break;
        }
        default: {
            state.SetLabel("Hyprland");
            std::string folder = "/tmp/kl-hypr-XXXXXX";
            if (!::mkdtemp(folder.data())) {
                state.SkipWithError("no temporary folder");
                return;
            }
            test_support::FakeUnixServer events(folder + "/.socket2.sock");
            test_support::FakeUnixServer requests(folder + "/.socket.sock");
            std::thread answer([&] {
                if (requests.accept() && !requests.receive(14).empty())
                    requests.send(R"({"class":"kitty","title":"~"})");
                requests.dropClient();
            });
            auto watcher = platform::makeHyprlandFocusWatcher(folder);
            measureIdleWatcher(state, *watcher);
            answer.join();
            std::filesystem::remove_all(folder);
        }
        }
    }
}
BENCHMARK(BM_IdleFocusWatcher)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

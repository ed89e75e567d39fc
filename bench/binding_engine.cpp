// The binding engine's costs, over the real VHidev and the simulated virtual keyboard:
// - DirectDispatch: a Direct binding, from the call of onKeyEvent to the block written (p50,
//   p99), beside the listener that records the block called bare;
// - FilterToBlock: the same from the key change entering the filter, through the monitor thread,
//   beside a bare wake-up of one thread by another;
// - MacroStart: a 1,000-step macro from the key press to its first block, beside a bare thread
//   start;
// - MacroStepTiming: a 1,000-step macro, each block's lateness against its schedule (first block
//   plus the steps' delays) beside a bare clock_nanosleep to the same deadlines, the error of each
//   interval against its step's delay, and the drift over the run;
// - IdleWakeups: voluntary context switches per second of the whole engine (playback thread and
//   monitor thread) while idle after a playback.

#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "binding/FilterMonitor.h"
#include "binding/VHidev.h"
#include "platform/ThreadTiming.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimVirtualHid.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace keylume;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kA = 0x00070004;
constexpr uint32_t kB = 0x00070005;

// A binding table loaded from a record.xml in a temporary folder.
class TableFile {
public:
    explicit TableFile(const std::string& records) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "keylume-bench-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        std::ofstream(folder_ / "record.xml") << "<?xml version=\"1.0\"?>\n" << records;
        table.load(folder_ / "record.xml");
    }
    ~TableFile() { std::filesystem::remove_all(folder_); }
    BindingTable table;

private:
    std::filesystem::path folder_;
};

// The virtual keyboard, with the count of blocks written and the times of the last `keep`. Every
// record it keeps (the device's blocks, the times) is allocated and touched before the timed runs,
// so a sample times the engine rather than the fixture's memory growing.
struct VirtualKeyboard {
    explicit VirtualKeyboard(size_t keep = 1) : times(keep) {
        device->setBlockLimit(16);
        backend.attach(device);
        vhidev.open();
        device->setListener(
            [this](const sim::SimVirtualHid::Block&, const sim::VirtualHidState&) { record(); });
    }
    ~VirtualKeyboard() { device->setListener(nullptr); }

    // What the device's listener does for each block; also called bare, as the baseline.
    void record() {
        std::lock_guard lock(mutex);
        times[count % times.size()] = Clock::now();
        ++count;
        changed.notify_all();
    }

    // The time of block number `n` (from 1), once written; it must be among the last `keep`.
    Clock::time_point waitForBlock(size_t n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return count >= n; });
        return times[(n - 1) % times.size()];
    }

    size_t written() {
        std::lock_guard lock(mutex);
        return count;
    }

    sim::SimHidBackend backend;
    std::shared_ptr<sim::SimVirtualHid> device = std::make_shared<sim::SimVirtualHid>();
    VHidev vhidev{backend};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> times;
    size_t count = 0;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// p50 and p99 of the samples and of their baseline, and each ratio (project / baseline).
void reportRatio(benchmark::State& state, const std::string& prefix,
                 const std::vector<double>& samples, const std::vector<double>& baseline) {
    for (const auto& [name, p] : {std::pair{"p50", 0.5}, std::pair{"p99", 0.99}}) {
        const double project = percentile(samples, p);
        const double base = percentile(baseline, p);
        state.counters[prefix + name + "_us"] = project;
        state.counters[prefix + "bare_" + name + "_us"] = base;
        state.counters[prefix + name + "_ratio"] = base > 0 ? project / base : 0;
    }
}

std::string directAToB() {
    return "<record code=\"70004\" play=\"1\"><item code=\"70005\" state=\"1\"/></record>\n";
}

// Each iteration times one dispatch (key event in, block recorded by the listener) and then, as
// the baseline, the same listener called bare, so both see the same machine at the same moment.
void DirectDispatch(benchmark::State& state) {
    TableFile file(directAToB());
    VirtualKeyboard keyboard;
    BindingEngine engine(file.table, keyboard.vhidev);
    std::vector<double> samples, bare;
    samples.reserve(size_t(state.max_iterations));
    bare.reserve(size_t(state.max_iterations));
    bool down = true;
    for (auto _ : state) {
        const size_t next = keyboard.written() + 1;
        auto begin = Clock::now();
        engine.onKeyEvent(0x07, 0x04, down);
        samples.push_back(micros(keyboard.waitForBlock(next) - begin));
        down = !down;

        begin = Clock::now();
        keyboard.record();
        bare.push_back(micros(keyboard.waitForBlock(next + 1) - begin));
    }
    reportRatio(state, "", samples, bare);
}
BENCHMARK(DirectDispatch)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// What the filter's path is built on, bare: one thread wakes another that waits on a condition
// variable, and the woken thread takes the time.
class HandOff {
public:
    HandOff()
        : waiter_([this] {
              std::unique_lock lock(mutex_);
              while (true) {
                  changed_.wait(lock, [&] { return pending_ || stop_; });
                  if (stop_)
                      return;
                  pending_ = false;
                  woke_ = Clock::now();
                  ++count_;
                  changed_.notify_all();
              }
          }) {}
    ~HandOff() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        waiter_.join();
    }
    // The time from the push to the waiter's wake-up.
    Clock::duration push() {
        std::unique_lock lock(mutex_);
        const size_t next = count_ + 1;
        const auto begin = Clock::now();
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return count_ >= next; });
        return woke_ - begin;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool pending_ = false;
    bool stop_ = false;
    size_t count_ = 0;
    Clock::time_point woke_;
    std::thread waiter_;
};

// Each iteration times a key change from the filter to the block written, then the bare hand-off
// between two threads as the baseline.
void FilterToBlock(benchmark::State& state) {
    TableFile file(directAToB());
    VirtualKeyboard keyboard;
    sim::FakeFilter filter;
    HidUsbFilter::FilterMonitor monitor(filter);
    BindingEngine engine(file.table, keyboard.vhidev);
    engine.start(monitor);
    HandOff handOff;
    std::vector<double> samples, bare;
    samples.reserve(size_t(state.max_iterations));
    bare.reserve(size_t(state.max_iterations));
    bool down = true;
    size_t written = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        filter.pushEvent(0x07, 0x04, down ? 1 : 0);
        samples.push_back(micros(keyboard.waitForBlock(++written) - begin));
        down = !down;
        bare.push_back(micros(handOff.push()));
    }
    reportRatio(state, "", samples, bare);
}
BENCHMARK(FilterToBlock)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Each iteration times a macro's start, from the key press to its first block, for a binding of
// 1,000 steps, then stops it; beside it, as the floor of any start (a playback runs on a thread
// of its own), a bare thread started and taking the time as its first act.
void MacroStart(benchmark::State& state) {
    std::string record = "<record code=\"70004\" play=\"2\" repeat=\"1\">";
    for (int i = 0; i < 1000; ++i)
        record += "<item code=\"70005\" state=\"" + std::to_string(i % 2 == 0) +
                  "\" delay=\"100\" name=\"Key " + std::to_string(i % 26) + "\"/>";
    record += "</record>\n";
    TableFile file(record);
    VirtualKeyboard keyboard;
    BindingEngine engine(file.table, keyboard.vhidev);
    std::vector<double> samples, bare;
    samples.reserve(size_t(state.max_iterations));
    bare.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const size_t next = keyboard.written() + 1;
        auto begin = Clock::now();
        engine.onKeyEvent(0x07, 0x04, true);
        samples.push_back(micros(keyboard.waitForBlock(next) - begin));
        engine.stopPlayback(); // its release is written before this returns
        engine.onKeyEvent(0x07, 0x04, false);

        Clock::time_point started;
        begin = Clock::now();
        std::thread([&] { started = Clock::now(); }).join();
        bare.push_back(micros(started - begin));
    }
    reportRatio(state, "", samples, bare);
}
BENCHMARK(MacroStart)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Step k of the 1,000-step macro waits delays[k % 4] ms (0 waits 1 ms).
constexpr int kSteps = 1000;
constexpr uint32_t kDelays[] = {0, 1, 2, 5};

std::chrono::milliseconds stepDelay(int step) {
    return std::chrono::milliseconds(std::max<uint32_t>(kDelays[step % 4], 1));
}

double median(std::vector<double> values) {
    return percentile(std::move(values), 0.5);
}

// Accumulated drift of one run: how much later the last 100 steps are than the first 100.
double drift(const std::vector<double>& lateness) {
    const auto first = lateness.begin();
    const auto last = lateness.end();
    return median({last - 100, last}) - median({first, first + 100});
}

// The kernel's own lateness for the same schedule: a thread sleeping with clock_nanosleep to each
// absolute deadline, with the timer slack the playback thread asks for (or the default one).
std::vector<double> bareSleeps(bool finestSlack) {
    std::vector<double> lateness(kSteps);
    std::thread sleeper([&] {
        if (finestSlack)
            platform::useFinestTimerSlack();
        const auto start = Clock::now();
        auto deadline = start;
        for (int i = 0; i < kSteps; ++i) {
            deadline += stepDelay(i);
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
            timespec at{time_t(ns.count() / 1000000000), long(ns.count() % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            lateness[size_t(i)] = micros(Clock::now() - deadline);
        }
    });
    sleeper.join();
    return lateness;
}

// Each iteration plays the macro once (each block's lateness against the first block plus the
// delays before it) and then sleeps the same schedule bare, with the finest and with the default
// timer slack. Drift is taken per run, then the median over the runs.
void MacroStepTiming(benchmark::State& state) {
    std::string record = "<record code=\"70004\" play=\"2\" repeat=\"1\">";
    for (int i = 0; i < kSteps; ++i)
        record += "<item code=\"70005\" state=\"" + std::to_string(i % 2 == 0) + "\" delay=\"" +
                  std::to_string(kDelays[i % 4]) + "\"/>";
    record += "</record>\n";
    TableFile file(record);

    std::vector<double> lateness, intervalError, drifts;
    std::vector<double> bare, bareDrifts, bareDefault, bareDefaultDrifts;
    for (auto _ : state) {
        // Room for the steps and the releases after the last delay (one per pressing step).
        VirtualKeyboard keyboard(2 * kSteps + 1);
        BindingEngine engine(file.table, keyboard.vhidev);
        engine.onKeyEvent(0x07, 0x04, true);
        keyboard.waitForBlock(kSteps + 1);
        std::vector<Clock::time_point> times;
        {
            std::lock_guard lock(keyboard.mutex);
            times = keyboard.times;
        }
        std::vector<double> run;
        Clock::duration scheduled{};
        for (int i = 1; i <= kSteps; ++i) {
            // Block kSteps is the release pass, due after the last step's delay.
            scheduled += stepDelay(i - 1);
            run.push_back(micros(times[size_t(i)] - times[0] - scheduled));
            intervalError.push_back(
                micros(times[size_t(i)] - times[size_t(i - 1)] - stepDelay(i - 1)));
        }
        drifts.push_back(drift(run));
        lateness.insert(lateness.end(), run.begin(), run.end());

        run = bareSleeps(true);
        bareDrifts.push_back(drift(run));
        bare.insert(bare.end(), run.begin(), run.end());
        run = bareSleeps(false);
        bareDefaultDrifts.push_back(drift(run));
        bareDefault.insert(bareDefault.end(), run.begin(), run.end());
    }
    reportRatio(state, "late_", lateness, bare);
    state.counters["late_default_slack_bare_p50_us"] = percentile(bareDefault, 0.5);
    state.counters["interval_err_p50_us"] = percentile(intervalError, 0.5);
    state.counters["interval_err_p99_us"] = percentile(intervalError, 0.99);
    state.counters["drift_us"] = median(drifts);
    state.counters["drift_max_abs_us"] =
        std::abs(*std::max_element(drifts.begin(), drifts.end(),
                                   [](double a, double b) { return std::abs(a) < std::abs(b); }));
    state.counters["bare_drift_us"] = median(bareDrifts);
    state.counters["default_slack_bare_drift_us"] = median(bareDefaultDrifts);
}
BENCHMARK(MacroStepTiming)->Iterations(3)->Unit(benchmark::kMillisecond);

long voluntarySwitches(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_nvcsw;
}

void IdleWakeups(benchmark::State& state) {
    TableFile file("<record code=\"70004\" play=\"2\" repeat=\"1\">"
                   "<item code=\"70005\" state=\"1\" delay=\"1\"/>"
                   "<item code=\"70005\" state=\"0\" delay=\"1\"/></record>\n");
    VirtualKeyboard keyboard;
    sim::FakeFilter filter;
    HidUsbFilter::FilterMonitor monitor(filter);
    BindingEngine engine(file.table, keyboard.vhidev);
    engine.start(monitor);
    filter.pushEvent(0x07, 0x04, 1); // one playback, so the playback thread exists and idles
    keyboard.waitForBlock(3);
    while (engine.isPlaying())
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);

    double perSecond = 0;
    for (auto _ : state) {
        const long process = voluntarySwitches(RUSAGE_SELF);
        const long self = voluntarySwitches(RUSAGE_THREAD);
        const auto begin = Clock::now();
        std::this_thread::sleep_for(2s);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        const long others =
            (voluntarySwitches(RUSAGE_SELF) - process) - (voluntarySwitches(RUSAGE_THREAD) - self);
        perSecond = double(others) / seconds;
    }
    state.counters["idle_switches_per_s"] = perSecond;
}
BENCHMARK(IdleWakeups)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

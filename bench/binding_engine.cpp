// The binding engine's costs, over the real VHidev and the simulated virtual keyboard. Each figure
// stands beside a floor measured in the same run and is judged by their ratio:
// - DirectDispatch: a Direct binding, from the call of onKeyEvent to the block written (p50,
//   p99), beside a bare remap of the same key: the table looked up, the target's bit set, the
//   64-byte block built and written to the same device;
// - FilterToBlock: the same from the key change entering the filter, through the monitor thread,
//   in blocks of keys that alternate with blocks of a ping-pong between two threads over a mutex
//   and a condition variable (the primitives of that hand-off); the floor is one hop of the
//   ping-pong, the ratio the median over the blocks;
// - MacroStart: a 1,000-step macro from the key press to its first block, beside a bare thread
//   start;
// - MacroStepTiming: a 1,000-step macro, each block's lateness against its schedule counted from
//   the key press that starts the playback (the playback's own schedule begins before its first
//   write), beside a bare clock_nanosleep thread to the same deadlines counted the same way; the
//   shortest gap between two steps (a step that came sooner than the engine allows shows there,
//   not in p50 or p99), the error of each interval against its step's delay, and the drift over
//   the run;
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
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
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
// the floor, a bare remap of the same key on the same device: the binding looked up in the
// table's list, the target's bit set in a keyboard report, the 64-byte block built and written.
// Both end when the device's listener has recorded the block, and both meet the machine at the
// same moment.
void DirectDispatch(benchmark::State& state) {
    TableFile file(directAToB());
    VirtualKeyboard keyboard;
    BindingEngine engine(file.table, keyboard.vhidev);
    std::array<uint8_t, VHidev::kKeyboardSize> report{};
    std::vector<double> samples, bare;
    samples.reserve(size_t(state.max_iterations));
    bare.reserve(size_t(state.max_iterations));
    bool down = true;
    for (auto _ : state) {
        size_t next = keyboard.written() + 1;
        auto begin = Clock::now();
        engine.onKeyEvent(0x07, 0x04, down);
        samples.push_back(micros(keyboard.waitForBlock(next) - begin));

        next = keyboard.written() + 1;
        begin = Clock::now();
        {
            const auto bindings = file.table.snapshot();
            const KeyBinding* binding = findBinding(*bindings, kA);
            const unsigned target = binding->steps.front().code & 0xFF;
            const auto bit = static_cast<uint8_t>(1u << (target % 8));
            uint8_t& byte = report[1 + target / 8];
            byte = down ? (byte | bit) : (byte & ~bit);
            keyboard.vhidev.writeReport(report.data(), report.size(), VHidev::kKeyboardId);
        }
        bare.push_back(micros(keyboard.waitForBlock(next) - begin));
        down = !down;
    }
    reportRatio(state, "", samples, bare);
}
BENCHMARK(DirectDispatch)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// What the filter's path is built on, bare: two threads that hand a turn back and forth over a
// mutex and a condition variable, each hop timed from just before the notify to the woken
// thread's first act. Kept going in a block of round trips, with the block's median hop as the
// figure, it gives a hand-off's cost without the swings of a single timed wake-up between runs.
class PingPong {
public:
    PingPong()
        : partner_([this] {
              std::unique_lock lock(mutex_);
              while (true) {
                  changed_.wait(lock, [&] { return turn_ != Turn::Caller; });
                  if (turn_ == Turn::Stop)
                      return;
                  woke_ = Clock::now();
                  turn_ = Turn::Caller;
                  sent_ = Clock::now();
                  changed_.notify_all();
              }
          }) {}
    ~PingPong() {
        {
            std::lock_guard lock(mutex_);
            turn_ = Turn::Stop;
        }
        changed_.notify_all();
        partner_.join();
    }
    // The median hop, in us, of `roundTrips` round trips (two hops each).
    double medianHop(int roundTrips) {
        std::vector<double> hops;
        hops.reserve(size_t(2 * roundTrips));
        std::unique_lock lock(mutex_);
        for (int i = 0; i < roundTrips; ++i) {
            turn_ = Turn::Partner;
            const auto begin = Clock::now();
            changed_.notify_all();
            changed_.wait(lock, [&] { return turn_ == Turn::Caller; });
            const auto back = Clock::now();
            hops.push_back(micros(woke_ - begin));
            hops.push_back(micros(back - sent_));
        }
        return percentile(std::move(hops), 0.5);
    }

private:
    enum class Turn { Caller, Partner, Stop };
    std::mutex mutex_;
    std::condition_variable changed_;
    Turn turn_ = Turn::Caller;
    Clock::time_point woke_, sent_;
    std::thread partner_;
};

// Each iteration times a block of key changes from the filter to the block written, then a block
// of the ping-pong. The figures: the keys' p50 and p99, the median over the blocks of the
// ping-pong's median hop as the floor (with the lowest and highest block, to show how steady it
// was), and the median over the blocks of each block's key p50 against its own hop.
void FilterToBlock(benchmark::State& state) {
    constexpr int kKeysPerBlock = 500;
    constexpr int kRoundTripsPerBlock = 500;
    TableFile file(directAToB());
    VirtualKeyboard keyboard;
    sim::FakeFilter filter;
    HidUsbFilter::FilterMonitor monitor(filter);
    BindingEngine engine(file.table, keyboard.vhidev);
    engine.start(monitor);
    PingPong pingPong;
    std::vector<double> samples, hops, ratios;
    bool down = true;
    size_t written = 0;
    for (auto _ : state) {
        std::vector<double> block;
        block.reserve(kKeysPerBlock);
        for (int i = 0; i < kKeysPerBlock; ++i) {
            const auto begin = Clock::now();
            filter.pushEvent(0x07, 0x04, down ? 1 : 0);
            block.push_back(micros(keyboard.waitForBlock(++written) - begin));
            down = !down;
        }
        const double hop = pingPong.medianHop(kRoundTripsPerBlock);
        hops.push_back(hop);
        ratios.push_back(hop > 0 ? percentile(block, 0.5) / hop : 0);
        samples.insert(samples.end(), block.begin(), block.end());
    }
    state.counters["p50_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
    state.counters["floor_hop_us"] = percentile(hops, 0.5);
    state.counters["floor_hop_min_us"] = *std::min_element(hops.begin(), hops.end());
    state.counters["floor_hop_max_us"] = *std::max_element(hops.begin(), hops.end());
    state.counters["p50_ratio"] = percentile(ratios, 0.5);
    state.counters["blocks"] = double(hops.size());
}
BENCHMARK(FilterToBlock)->Iterations(9)->Unit(benchmark::kMicrosecond);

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

// One run's times against its schedule: entry 0 is due when the run was asked to start, entry i
// the delays of steps 0 to i-1 later.
struct RunTiming {
    std::vector<double> lateness;      // each entry, in us
    std::vector<double> intervalError; // each gap minus its step's delay, in us
    double shortestGapUs = 0;          // the shortest gap between two entries
    double shortestGapOfDelay = 0;     // the smallest gap as a share of its step's delay
};

RunTiming judge(Clock::time_point start, const std::vector<Clock::time_point>& times) {
    RunTiming run;
    Clock::duration scheduled{};
    run.shortestGapUs = std::numeric_limits<double>::max();
    run.shortestGapOfDelay = std::numeric_limits<double>::max();
    for (size_t i = 0; i < times.size(); ++i) {
        if (i > 0) {
            const Clock::duration delay = stepDelay(int(i) - 1);
            scheduled += delay;
            const double gap = micros(times[i] - times[i - 1]);
            run.intervalError.push_back(gap - micros(delay));
            run.shortestGapUs = std::min(run.shortestGapUs, gap);
            run.shortestGapOfDelay = std::min(run.shortestGapOfDelay, gap / micros(delay));
        }
        run.lateness.push_back(micros(times[i] - start - scheduled));
    }
    return run;
}

// The kernel's own timing of the same schedule, counted the same way: from before a thread
// starts, which takes the time as its first act (entry 0, as the playback's first write) and
// then sleeps with clock_nanosleep to each absolute deadline after it, with the timer slack the
// playback thread asks for (or the default one).
RunTiming bareSleeps(bool finestSlack) {
    std::vector<Clock::time_point> times(kSteps + 1);
    const auto start = Clock::now();
    std::thread sleeper([&] {
        if (finestSlack)
            platform::useFinestTimerSlack();
        times[0] = Clock::now();
        auto deadline = times[0];
        for (int i = 0; i < kSteps; ++i) {
            deadline += stepDelay(i);
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
            timespec at{time_t(ns.count() / 1000000000), long(ns.count() % 1000000000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            times[size_t(i) + 1] = Clock::now();
        }
    });
    sleeper.join();
    return judge(start, times);
}

// The figures of several runs: every entry's lateness, the median drift, the shortest gaps.
struct Runs {
    std::vector<double> lateness, intervalError, drifts, firstLate, runMedians;
    double shortestGapUs = std::numeric_limits<double>::max();
    double shortestGapOfDelay = std::numeric_limits<double>::max();

    void add(const RunTiming& run) {
        lateness.insert(lateness.end(), run.lateness.begin(), run.lateness.end());
        intervalError.insert(intervalError.end(), run.intervalError.begin(),
                             run.intervalError.end());
        drifts.push_back(drift(run.lateness));
        firstLate.push_back(run.lateness.front());
        runMedians.push_back(median(run.lateness));
        shortestGapUs = std::min(shortestGapUs, run.shortestGapUs);
        shortestGapOfDelay = std::min(shortestGapOfDelay, run.shortestGapOfDelay);
    }
};

// Each iteration plays the macro once, in a fresh engine, timed from the key press that starts
// it (the schedule itself begins inside the playback thread, which the benchmark cannot see;
// the press is the nearest point before it, so the figures include the playback's start, also
// given alone as the first block's lateness), and then sleeps the same schedule bare, with the
// finest and with the default timer slack. Drift is taken per run, then the median over the runs.
// The shortest gap is the smallest over every run: the engine keeps each step at least half its
// delay after the one before, where a bare sleep after a late wake-up may come back to back.
void MacroStepTiming(benchmark::State& state) {
    std::string record = "<record code=\"70004\" play=\"2\" repeat=\"1\">";
    for (int i = 0; i < kSteps; ++i)
        record += "<item code=\"70005\" state=\"" + std::to_string(i % 2 == 0) + "\" delay=\"" +
                  std::to_string(kDelays[i % 4]) + "\"/>";
    record += "</record>\n";
    TableFile file(record);

    Runs engineRuns, bareRuns, bareDefaultRuns;
    for (auto _ : state) {
        // Room for the steps and the releases after the last delay (one per pressing step).
        VirtualKeyboard keyboard(2 * kSteps + 1);
        BindingEngine engine(file.table, keyboard.vhidev);
        const auto start = Clock::now();
        engine.onKeyEvent(0x07, 0x04, true);
        // Block kSteps is the release pass, due after the last step's delay.
        keyboard.waitForBlock(kSteps + 1);
        std::vector<Clock::time_point> times;
        {
            std::lock_guard lock(keyboard.mutex);
            times.assign(keyboard.times.begin(), keyboard.times.begin() + kSteps + 1);
        }
        engineRuns.add(judge(start, times));
        bareRuns.add(bareSleeps(true));
        bareDefaultRuns.add(bareSleeps(false));
    }
    reportRatio(state, "late_", engineRuns.lateness, bareRuns.lateness);
    // A playback that starts late is late in every step: each run's median, then the median
    // run, so that one run's slow start does not decide the figure.
    const double runMedian = median(engineRuns.runMedians);
    const double bareRunMedian = median(bareRuns.runMedians);
    state.counters["late_run_median_us"] = runMedian;
    state.counters["late_bare_run_median_us"] = bareRunMedian;
    state.counters["late_run_median_ratio"] = bareRunMedian > 0 ? runMedian / bareRunMedian : 0;
    state.counters["late_default_slack_bare_p50_us"] = percentile(bareDefaultRuns.lateness, 0.5);
    state.counters["first_block_late_p50_us"] = median(engineRuns.firstLate);
    state.counters["first_block_late_max_us"] =
        *std::max_element(engineRuns.firstLate.begin(), engineRuns.firstLate.end());
    state.counters["bare_first_late_p50_us"] = median(bareRuns.firstLate);
    state.counters["bare_first_late_max_us"] =
        *std::max_element(bareRuns.firstLate.begin(), bareRuns.firstLate.end());
    state.counters["gap_min_us"] = engineRuns.shortestGapUs;
    state.counters["gap_min_of_delay"] = engineRuns.shortestGapOfDelay;
    state.counters["bare_gap_min_us"] = bareRuns.shortestGapUs;
    state.counters["bare_gap_min_of_delay"] = bareRuns.shortestGapOfDelay;
    state.counters["interval_err_p50_us"] = percentile(engineRuns.intervalError, 0.5);
    state.counters["interval_err_p99_us"] = percentile(engineRuns.intervalError, 0.99);
    const auto& drifts = engineRuns.drifts;
    state.counters["drift_us"] = median(drifts);
    state.counters["drift_max_abs_us"] =
        std::abs(*std::max_element(drifts.begin(), drifts.end(),
                                   [](double a, double b) { return std::abs(a) < std::abs(b); }));
    state.counters["bare_drift_us"] = median(bareRuns.drifts);
    state.counters["default_slack_bare_drift_us"] = median(bareDefaultRuns.drifts);
}
BENCHMARK(MacroStepTiming)->Iterations(5)->Unit(benchmark::kMillisecond);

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

// The binding engine's costs, over the real VHidev and the simulated virtual keyboard:
// - DirectDispatch: a Direct binding, from the call of onKeyEvent to the block written (median,
// p99);
// - FilterToBlock: the same from the key change entering the filter, through the monitor thread;
// - MacroStepTiming: a 1,000-step macro, each block's lateness against its schedule (first block
//   plus the steps' delays), the error of each interval against its step's delay, and the drift
//   of the last block;
// - IdleWakeups: voluntary context switches per second of the whole engine (playback thread and
//   monitor thread) while idle after a playback.

#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "binding/FilterMonitor.h"
#include "binding/VHidev.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimVirtualHid.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// The virtual keyboard, with the time and count of blocks written.
struct VirtualKeyboard {
    VirtualKeyboard() {
        backend.attach(device);
        vhidev.open();
        device->setListener([this](const sim::SimVirtualHid::Block&, const sim::VirtualHidState&) {
            std::lock_guard lock(mutex);
            times.push_back(Clock::now());
            changed.notify_all();
        });
    }
    ~VirtualKeyboard() { device->setListener(nullptr); }

    Clock::time_point waitForBlock(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return times.size() >= count; });
        return times[count - 1];
    }

    sim::SimHidBackend backend;
    std::shared_ptr<sim::SimVirtualHid> device = std::make_shared<sim::SimVirtualHid>();
    VHidev vhidev{backend};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Clock::time_point> times;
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

std::string directAToB() {
    return "<record code=\"70004\" play=\"1\"><item code=\"70005\" state=\"1\"/></record>\n";
}

void DirectDispatch(benchmark::State& state) {
    TableFile file(directAToB());
    VirtualKeyboard keyboard;
    BindingEngine engine(file.table, keyboard.vhidev);
    std::vector<double> samples;
    bool down = true;
    for (auto _ : state) {
        size_t next;
        {
            std::lock_guard lock(keyboard.mutex);
            next = keyboard.times.size() + 1;
        }
        const auto begin = Clock::now();
        engine.onKeyEvent(0x07, 0x04, down);
        samples.push_back(micros(keyboard.waitForBlock(next) - begin));
        down = !down;
    }
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(DirectDispatch)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void FilterToBlock(benchmark::State& state) {
    TableFile file(directAToB());
    VirtualKeyboard keyboard;
    sim::FakeFilter filter;
    HidUsbFilter::FilterMonitor monitor(filter);
    BindingEngine engine(file.table, keyboard.vhidev);
    engine.start(monitor);
    std::vector<double> samples;
    bool down = true;
    size_t written = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        filter.pushEvent(0x07, 0x04, down ? 1 : 0);
        samples.push_back(micros(keyboard.waitForBlock(++written) - begin));
        down = !down;
    }
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(FilterToBlock)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void MacroStepTiming(benchmark::State& state) {
    // 1,000 steps pressing and releasing B, with delays of 0 (waits 1 ms), 1, 2 and 5 ms in turn.
    constexpr int kSteps = 1000;
    const uint32_t delays[] = {0, 1, 2, 5};
    std::string record = "<record code=\"70004\" play=\"2\" repeat=\"1\">";
    for (int i = 0; i < kSteps; ++i)
        record += "<item code=\"70005\" state=\"" + std::to_string(i % 2 == 0) + "\" delay=\"" +
                  std::to_string(delays[i % 4]) + "\"/>";
    record += "</record>\n";
    TableFile file(record);

    std::vector<double> lateness, intervalError;
    double drift = 0;
    for (auto _ : state) {
        VirtualKeyboard keyboard;
        BindingEngine engine(file.table, keyboard.vhidev);
        engine.onKeyEvent(0x07, 0x04, true);
        keyboard.waitForBlock(kSteps + 1); // the steps and the release pass
        std::vector<Clock::time_point> times;
        {
            std::lock_guard lock(keyboard.mutex);
            times = keyboard.times;
        }
        Clock::duration scheduled{};
        for (int i = 1; i <= kSteps; ++i) {
            const auto delay =
                std::chrono::milliseconds(std::max<uint32_t>(delays[(i - 1) % 4], 1));
            scheduled += delay;
            // Block kSteps is the release pass, due after the last step's delay.
            lateness.push_back(micros(times[i] - times[0] - scheduled));
            intervalError.push_back(micros(times[i] - times[i - 1] - delay));
        }
        drift = lateness.back();
    }
    state.counters["late_median_us"] = percentile(lateness, 0.5);
    state.counters["late_p99_us"] = percentile(lateness, 0.99);
    state.counters["interval_err_median_us"] = percentile(intervalError, 0.5);
    state.counters["interval_err_p99_us"] = percentile(intervalError, 0.99);
    state.counters["total_drift_us"] = drift;
}
BENCHMARK(MacroStepTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// How soon the keyboard is served again after it comes back, with the simulated keyboard and the
// real keyboard service: from its arrival (a start waiting for it, as with the desktop) to the
// first report it receives, and from the system's wake to the second of the two lights. Times
// are the keyboard's own log times, so the owner thread's loop is inside them.
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "hid/NamedMutex.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/FakeSleepWatcher.h"
#include "platform/sim/SimDeviceNotifier.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimVirtualHid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

using namespace keylume;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A Platform built from simulated parts. The constructor keeps a raw pointer to the
// FakeSleepWatcher before handing ownership to setSleepWatcher, so benchmarks can fire sleep
// changes through it later.
class BenchPlatform : public Platform {
public:
    BenchPlatform() {
        backend.attach(virtualKeyboard);
        auto watcher = std::make_unique<sim::FakeSleepWatcher>();
        sleep = watcher.get();
        setSleepWatcher(std::move(watcher));
    }
    // The keyboard is released in the destructor body, so it goes before any member or the
    // Platform base is destroyed.
    ~BenchPlatform() override { keyboard.reset(); }
    platform::HidBackend& hid() override { return backend; }
    platform::DeviceNotifier& notices() override { return notifier; }
    platform::FilterPort& filter() override { return filter_; }

    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notifier;
    sim::FakeFilter filter_;
    std::shared_ptr<sim::SimVirtualHid> virtualKeyboard = std::make_shared<sim::SimVirtualHid>();
    std::unique_ptr<sim::SimKeyboard> keyboard;
    sim::FakeSleepWatcher* sleep = nullptr;
};

// The owner thread: the benchmark's own, running what was posted until a condition holds.
class Owner {
public:
    // The returned callable captures this, so the Owner must outlive every service given it. It
    // queues the work under the mutex and wakes runUntil.
    KeyboardService::Poster poster() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
            posted_.notify_all();
        };
    }
    // done is checked before each piece of work. Each wait lasts at most 5 ms, so done is checked
    // again even when nothing is posted. The call returns false once 10 s have passed in total.
    bool runUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + 10s;
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_until(lock, std::min(end, Clock::now() + 5ms),
                                        [this] { return !work_.empty(); })) {
                    if (Clock::now() >= end)
                        return false;
                    continue; // the keyboard's log is looked at again
                }
                work = std::move(work_.front());
                work_.pop_front();
            }
            // Runs after the lock is released, so the work can post more work without deadlocking
            // on mutex_.
            work();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> work_;
};

// The constructor makes the folder and lock folder, writes the two effect files and loads the
// device config before loadSettingsFiles. The sim keyboard is created last, from the config as
// loaded.
struct Setting {
    std::filesystem::path dir;
    BenchPlatform platform;
    SettingsRegistry registry;
    Owner owner;
    KeyboardView view;

    Setting() {
        char pattern[] = "/tmp/keylume-bench-XXXXXX";
        dir = mkdtemp(pattern);
        NamedMutex::setFolder(dir / "locks");
        std::ofstream(dir / "ledeffect.xml") << R"(<effect sel="5"/>)";
        std::ofstream(dir / "sidemodel.xml") << R"(<effect sel="4"/>)";
        registry.deviceConfig().loadFromBuffer(
            R"(<usb vid="1209" pid="0001" interface="01" subdevice="02"/>)");
        platform.registerFactories(registry);
        loadSettingsFiles(registry, dir);
        platform.keyboard = std::make_unique<sim::SimKeyboard>(platform.backend, platform.notifier,
                                                               registry.deviceConfig());
    }
    // Runs before the members are destroyed, so the lock folder setting is cleared while the
    // platform still exists.
    ~Setting() {
        NamedMutex::setFolder({});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Each call makes a new KeyboardService over the same platform, registry, view and owner.
    // waitForKeyboard decides whether start() may return Waiting when no keyboard is present.
    std::unique_ptr<KeyboardService> service(bool waitForKeyboard) {
        KeyboardService::Options options;
        options.waitForKeyboard = waitForKeyboard;
        return std::make_unique<KeyboardService>(platform, registry, view, owner.poster(), options);
    }
    // Counts SetFeature reports whose second byte is 0xFF. For example, two such reports plus one
    // other report give 2.
    size_t lightsSent() const {
        size_t lights = 0;
        for (const auto& r : platform.keyboard->reports())
            lights += r.kind == sim::SimKeyboard::ReportKind::SetFeature && r.bytes[1] == 0xFF;
        return lights;
    }
};

// Each iteration unplugs the keyboard and clears its reports first, so start() must return
// Waiting; otherwise the run is skipped. The time runs from just before plug() to the first
// report's own log time.
void BM_ArrivalToFirstReport(benchmark::State& state) {
    Setting setting;
    auto& keyboard = *setting.platform.keyboard;
    for (auto _ : state) {
        keyboard.unplug();
        keyboard.clearReports();
        auto service = setting.service(/*waitForKeyboard=*/true);
        if (service->start() != KeyboardService::StartResult::Waiting) {
            state.SkipWithError("the keyboard was found before it arrived");
            return;
        }
        const auto plugged = Clock::now();
        keyboard.plug();
        if (!setting.owner.runUntil([&] { return !keyboard.reports().empty(); })) {
            state.SkipWithError("no report within 10 s");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(keyboard.reports().front().time - plugged).count());
    }
}
// Manual time: each iteration's seconds come from SetIterationTime and are shown in milliseconds,
// over 20 iterations.
BENCHMARK(BM_ArrivalToFirstReport)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The service is started once and run until its first two lights are sent, so each iteration
// begins settled. The time runs from just before Sleeping and Resumed are fired to the last
// report's log time.
void BM_WakeToBothLights(benchmark::State& state) {
    Setting setting;
    auto& keyboard = *setting.platform.keyboard;
    auto service = setting.service(/*waitForKeyboard=*/false);
    service->start();
    service->settle(10s);
    setting.owner.runUntil([&] { return setting.lightsSent() >= 2; });
    for (auto _ : state) {
        service->settle(10s);
        keyboard.clearReports();
        const auto woken = Clock::now();
        setting.platform.sleep->fire(platform::SleepWatcher::Change::Sleeping);
        setting.platform.sleep->fire(platform::SleepWatcher::Change::Resumed);
        if (!setting.owner.runUntil([&] { return setting.lightsSent() >= 2; })) {
            state.SkipWithError("the lights did not come within 10 s");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(keyboard.reports().back().time - woken).count());
    }
}
BENCHMARK(BM_WakeToBothLights)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// What one command to the keyboard costs in the channel itself: the named lock of the operation
// (in-process owner plus the user's lock file) and the report through the simulated keyboard.
#include "config/DeviceConfig.h"
#include "hid/DevicePath.h"
#include "hid/HidDevice.h"
#include "hid/NamedMutex.h"
#include "platform/sim/SimKeyboard.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace keylume;

namespace {

// Makes a fresh folder with mkdtemp and points NamedMutex at its "locks" subfolder, so each
// benchmark's lock files live there; the destructor clears that setting and removes the folder,
// with the error code swallowing any failure.
struct PrivateLocks {
    std::filesystem::path base;
    PrivateLocks() {
        char pattern[] = "/tmp/keylume-bench-XXXXXX";
        base = mkdtemp(pattern);
        NamedMutex::setFolder(base / "locks");
    }
    ~PrivateLocks() {
        NamedMutex::setFolder({});
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
};

// Matches the HidInterfaceFilter given to Open below (vendor 0x1209, product 0x0001, interface 1,
// collection 2), so the opened device is the simulated keyboard.
DeviceConfig keyboardConfig() {
    DeviceConfig config;
    config.vendorId = 0x1209;
    config.productId = 0x0001;
    config.interfaceNumber = 1;
    config.collectionNumber = 2;
    return config;
}

void BM_NamedLockUncontended(benchmark::State& state) {
    PrivateLocks locks;
    for (auto _ : state) {
        // The lock is built and destroyed inside each iteration, so both taking and releasing it
        // are timed; ClobberMemory is a compiler barrier that keeps the loop body from being
        // dropped.
        NamedLock lock("HidDevice::SetFeature");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NamedLockUncontended);

void BM_SetFeatureOnSimKeyboard(benchmark::State& state) {
    PrivateLocks locks;
    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notifier;
    sim::SimKeyboard keyboard(backend, notifier, keyboardConfig());
    HidDevice device(backend);
    device.Open(HidInterfaceFilter{0x1209, {0x0001}, 1, 2}, platform::kReadWriteShared);
    const HidReport light{0x07, 0xFF, 0xFF, 0x13, 0x03, 0x01, 0x00, 0x00};
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(device.SetFeature(light));
        // Every 4096 sends, clearReports runs with the timer paused, so that cost stays out of the
        // figure.
        if (++n % 4096 == 0) {
            state.PauseTiming();
            keyboard.clearReports();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SetFeatureOnSimKeyboard);

void BM_ParseDevicePath(benchmark::State& state) {
    // Its VID_1209, PID_0001, MI_01 and COL02 fields carry the same ids as keyboardConfig.
    const std::string path =
        R"(\\?\HID#VID_1209&PID_0001&MI_01&COL02#7&2A5F1C31&0&0002#{4D1E55B2-F16F-11CF-88CB-001111000030})";
    for (auto _ : state)
        benchmark::DoNotOptimize(parseDevicePath(path));
}
BENCHMARK(BM_ParseDevicePath);

} // namespace

BENCHMARK_MAIN();

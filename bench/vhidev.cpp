// The cost of one virtual key change: report update, 64-byte block and the write call, under the
// device's lock. The device here takes every block at once, so only our side is measured.

#include "binding/VHidev.h"

#include <benchmark/benchmark.h>

using namespace keylume;

namespace {

class NullHandle : public platform::HidHandle {
public:
    bool getFeature(uint8_t*, size_t) override { return false; }
    bool setFeature(const uint8_t*, size_t) override { return false; }
    size_t write(const uint8_t* report, size_t length, std::chrono::milliseconds) override {
        uint8_t key = report[1];
        benchmark::DoNotOptimize(key);
        return length;
    }
    platform::HidCaps caps() const override { return {0xFF00, 0x01, 0, 64, 0}; }
};

class NullBackend : public platform::HidBackend {
public:
    std::vector<platform::HidEnumEntry> enumerate() override {
        platform::HidEnumEntry e;
        e.path = "vhidev";
        e.vendorId = 0xDEED;
        e.productId = 0xFEED;
        e.usagePage = 0xFF00;
        e.usage = 0x01;
        return {e};
    }
    std::unique_ptr<platform::HidHandle> open(const std::string&, uint32_t) override {
        return std::make_unique<NullHandle>();
    }
};

NullBackend backend;
VHidev& device() {
    static VHidev* d = [] {
        auto* v = new VHidev(backend);
        v->open();
        return v;
    }();
    return *d;
}

// One key down and up: two keyboard reports written.
void BM_KeyPressRelease(benchmark::State& state) {
    auto& d = device();
    const auto key = static_cast<uint16_t>(0x04 + state.thread_index());
    for (auto _ : state) {
        d.pressUsage(0x07, key, true);
        d.pressUsage(0x07, key, false);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyPressRelease)->Threads(1)->Threads(2)->UseRealTime();

void BM_BuildBlock(benchmark::State& state) {
    uint8_t report[33] = {0, 0x30};
    for (auto _ : state)
        benchmark::DoNotOptimize(VHidev::buildBlock(report, sizeof report, 1));
}
BENCHMARK(BM_BuildBlock);

} // namespace

BENCHMARK_MAIN();

// Key event to listener: how long a key change takes from the filter's completion of a read
// to the listener on the monitor thread (fake filter, so the driver's own time is left out).

#include "binding/FilterMonitor.h"
#include "binding/InterceptList.h"
#include "platform/sim/FakeFilter.h"

#include "ListenerCounter.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace keylume;
using namespace keylume::HidUsbFilter;

namespace {

using Counter = bench_support::ListenerCounter;

void BM_KeyEventToListener(benchmark::State& state) {
    sim::FakeFilter filter;
    FilterMonitor monitor(filter);
    Counter counter;
    monitor.addListener(&counter, &Counter::onKeyEvent);
    monitor.open();
    monitor.start();
    uint64_t sent = 0;
    for (auto _ : state) {
        filter.pushEvent(0x07, 0x04, uint8_t(sent & 1));
        ++sent;
        std::unique_lock lock(counter.mutex);
        counter.changed.wait(lock, [&] { return counter.count == sent; });
    }
    state.SetItemsProcessed(int64_t(sent));
}
BENCHMARK(BM_KeyEventToListener)->UseRealTime();

void BM_BuildInterceptList(benchmark::State& state) {
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < 300; ++i)
        codes.push_back(0x00070000 | (i & 0xFF));
    for (auto _ : state)
        benchmark::DoNotOptimize(buildInterceptList(codes));
}
BENCHMARK(BM_BuildInterceptList);

} // namespace

BENCHMARK_MAIN();

#pragma once
// A filter monitor listener for the benchmarks: counts events and wakes a waiting benchmark loop.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace keylume::bench_support {

struct ListenerCounter {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t count = 0;
    int onKeyEvent(uint8_t, uint16_t, bool) {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_one();
        return 0;
    }
};

} // namespace keylume::bench_support

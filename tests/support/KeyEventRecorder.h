#pragma once
// A filter monitor listener for tests: records every key event it is given, lets a test wait for
// a number of them, and returns a fixed result (non-zero consumes the event).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace keylume::test_support {

struct SeenKey {
    uint8_t page;
    uint16_t usage;
    bool down;
    bool operator==(const SeenKey&) const = default;
};

class KeyEventRecorder {
public:
    explicit KeyEventRecorder(int result = 0) : result_(result) {}

    int onKeyEvent(uint8_t page, uint16_t usage, bool down) {
        std::lock_guard lock(mutex_);
        seen_.push_back({page, usage, down});
        changed_.notify_all();
        return result_;
    }
    // A second member function, so a test can register the same object twice with different ones.
    int other(uint8_t, uint16_t, bool) { return 0; }

    // True once count events have arrived; the limit only guards against hangs.
    bool waitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return seen_.size() >= count; });
    }
    std::vector<SeenKey> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    int result_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenKey> seen_;
};

} // namespace keylume::test_support

#pragma once
// Waits for a condition that another thread makes true; the limit only guards against hangs, it
// is no timing assertion.

#include <chrono>
#include <functional>
#include <thread>

namespace keylume::test_support {

inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace keylume::test_support

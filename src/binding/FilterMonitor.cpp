#include "binding/FilterMonitor.h"

#include "binding/FilterControls.h"
#include "binding/KeyEvent.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <system_error>

namespace keylume::HidUsbFilter {

namespace {
// How long the thread rests after a read that failed, before it tries again.
constexpr auto kFailurePause = std::chrono::milliseconds(10);
} // namespace

std::chrono::milliseconds reconnectDelay(unsigned attempt) {
    constexpr std::chrono::milliseconds kFirst{100}, kLongest{3000};
    return attempt >= 5 ? kLongest : std::min(kFirst * (1 << attempt), kLongest);
}

FilterMonitor::FilterMonitor(platform::FilterPort& port) : device_(port) {}

FilterMonitor::~FilterMonitor() {
    stop();
    std::array<uint8_t, kClearListBytes> clear{};
    control(IOCTL_VHIDFLT_SET_KEYS, clear.data(), clear.size());
    {
        std::lock_guard lock(listenerMutex_);
        listeners_.clear();
        listenerCount_.store(0);
    }
    device_.close();
}

bool FilterMonitor::open() {
    bool opened = device_.open() != nullptr;
    wake();
    return opened;
}

bool FilterMonitor::start() {
    stop();
    control(IOCTL_VHIDFLT_START1, nullptr, 0);
    control(IOCTL_VHIDFLT_START2, nullptr, 0);
    uint32_t id = ++lastId_;
    if (id == 0)
        id = ++lastId_;
    threadId_.store(id);
    try {
        thread_ = std::thread([this, id] { run(id); });
    } catch (const std::system_error&) {
        threadId_.store(0);
        return false;
    }
    return true;
}

void FilterMonitor::stop() {
    if (!thread_.joinable())
        return;
    threadId_.store(0);
    device_.cancelAll();
    wake();
    thread_.join();
}

bool FilterMonitor::control(uint32_t code, const void* in, size_t inLength, void* out,
                            size_t outLength) {
    auto handle = device_.readWriteHandle();
    if (!handle)
        return false;
    return handle->control(code, in, inLength, out, outLength) == platform::FilterResult::Completed;
}

bool FilterMonitor::setValue(uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
    return control(IOCTL_VHIDFLT_SET_VALUE, bytes, sizeof bytes);
}

void FilterMonitor::wake() {
    // Taking the mutex orders the change before the thread's next look at its predicate.
    { std::lock_guard lock(stateMutex_); }
    stateChanged_.notify_all();
}

void FilterMonitor::run(uint32_t id) {
    auto stopping = [&] { return threadId_.load() != id; };
    for (;;) {
        uint64_t generation = 0;
        auto handle = device_.readWriteHandle(&generation);
        // Reset before the tests: a stop, or a reopen's cancel of this handle, that comes after
        // them still ends the read. A reopen that came before (its cancel now undone) shows in
        // the generation: take the new handle instead of reading one nothing would wake.
        if (handle)
            handle->resetCancel();
        if (stopping())
            return;
        if (handle && device_.generation() != generation)
            continue;

        if (!handle || listenerCount_.load() == 0) {
            handle.reset();
            std::unique_lock lock(stateMutex_);
            stateChanged_.wait(lock, [&] {
                return stopping() || (listenerCount_.load() > 0 && device_.isOpen());
            });
            continue;
        }

        uint8_t event[4] = {};
        auto result = handle->readKey(event);
        if (result == platform::FilterResult::Completed) {
            deliver(event);
            continue;
        }
        if (result == platform::FilterResult::Released) {
            if (noticeHandler_)
                noticeHandler_(Notice::Released);
            continue;
        }
        handle.reset();
        if (result == platform::FilterResult::Closed) {
            // The filter went away (a daemon restart, as an upgrade does): connect again.
            if (reconnect(generation) && noticeHandler_)
                noticeHandler_(Notice::Reconnected);
            continue;
        }
        // Cancelled or failed: rest, unless the handles were replaced or a stop came.
        auto replaced = [&] { return stopping() || device_.generation() != generation; };
        std::unique_lock lock(stateMutex_);
        stateChanged_.wait_for(lock, kFailurePause, replaced);
    }
}

// Tries to open the device again, waiting longer between attempts. Returns true when this
// thread reconnected, false when a stop came or someone else reopened the device meanwhile.
bool FilterMonitor::reconnect(uint64_t generation) {
    const uint32_t id = threadId_.load();
    auto interrupted = [&] { return threadId_.load() != id || device_.generation() != generation; };
    for (unsigned attempt = 0;; ++attempt) {
        {
            std::unique_lock lock(stateMutex_);
            if (stateChanged_.wait_for(lock, reconnectDelay(attempt), interrupted))
                return false;
        }
        if (device_.open()) {
            control(IOCTL_VHIDFLT_START1, nullptr, 0);
            control(IOCTL_VHIDFLT_START2, nullptr, 0);
            return true;
        }
        // A failed open also counts as a new generation: follow our own.
        generation = device_.generation();
    }
}

void FilterMonitor::deliver(const uint8_t (&bytes)[4]) {
    KeyEvent event = KeyEvent::fromBytes(bytes);
    const uint32_t key = uint32_t(event.usagePage) << 16 | event.usage;
    const bool down = event.down();
    std::lock_guard lock(listenerMutex_);
    bool consumed = false;
    for (auto& listener : listeners_) {
        auto seen = std::find(listener.down.begin(), listener.down.end(), key);
        const bool sawPress = seen != listener.down.end();
        if (sawPress && !down)
            listener.down.erase(seen);
        if (!consumed) {
            if (down && !sawPress)
                listener.down.push_back(key);
            consumed = listener.proxy->onKeyEvent(event.usagePage, event.usage, down) != 0;
        } else if (sawPress && !down) {
            // Taken by a listener before it, but this one saw the press: it gets the release.
            listener.proxy->onKeyEvent(event.usagePage, event.usage, false);
        }
    }
}

} // namespace keylume::HidUsbFilter

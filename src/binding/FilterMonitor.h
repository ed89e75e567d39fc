#pragma once
// The connection to the filter driver: opens the device, sends its controls and runs a thread
// that reads one key event at a time and hands it to the listeners, last registered first.
// A listener that consumes an event keeps it from the listeners after it, with one exception: a
// listener that saw a key go down also sees it come up, so that what its press started (a key
// held on the virtual keyboard) ends even when a listener registered since takes the release.
// The thread blocks while it has nothing to do: in its read, or until a listener is added or
// the device opened; stop() ends any of those waits at once.

#include "binding/FilterDevice.h"
#include "binding/MonitorProxy.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace keylume::HidUsbFilter {

// How long the monitor waits before its attempt-th try (from 0) to connect again to a filter
// that went away: doubling from 100 ms up to 3 s, so a restarted daemon is found soon and a
// stopped one costs a wake-up every few seconds.
std::chrono::milliseconds reconnectDelay(unsigned attempt);

class FilterMonitor {
public:
    explicit FilterMonitor(platform::FilterPort& port);
    // Stops the thread, clears the driver's intercept list (a 256-byte zero list, when the
    // device is open), drops the listeners and closes the device.
    ~FilterMonitor();
    FilterMonitor(const FilterMonitor&) = delete;
    FilterMonitor& operator=(const FilterMonitor&) = delete;

    // Reopens the device (closing it first when open). A running thread's pending read ends
    // and its next read uses the new handle. True when the read/write handle opened.
    bool open();

    // Registers object->method at the front of the list, unless the same registration exists.
    // Waits while an event is being delivered. Never call from inside onKeyEvent.
    template <class T>
    void addListener(T* object, typename MonitorProxy<T>::Method method, ptrdiff_t adjustment = 0) {
        {
            std::lock_guard lock(listenerMutex_);
            if (findLocked(object, method, adjustment) != listeners_.end())
                return;
            listeners_.insert(listeners_.begin(),
                              {std::make_unique<MonitorProxy<T>>(object, method, adjustment), {}});
            listenerCount_.store(listeners_.size());
        }
        wake();
    }

    // Removes the first matching registration.
    template <class T>
    void removeListener(T* object, typename MonitorProxy<T>::Method method,
                        ptrdiff_t adjustment = 0) {
        std::lock_guard lock(listenerMutex_);
        auto it = findLocked(object, method, adjustment);
        if (it != listeners_.end()) {
            listeners_.erase(it);
            listenerCount_.store(listeners_.size());
        }
    }

    size_t listenerCount() const { return listenerCount_.load(); }

    enum class Notice {
        Released,    // the panic chord let the keyboard go: the filter sends no keys until a
                     // list comes again, and holds none back
        Reconnected, // the filter went away and the monitor is connected again: no list is set
    };
    // Called on the monitor thread, outside the listener lock; must not wait for the monitor.
    // Set before start.
    void setNoticeHandler(std::function<void(Notice)> handler) {
        noticeHandler_ = std::move(handler);
    }

    // Stops a running thread, sends the two start controls and starts the thread. False when
    // the thread could not be created.
    bool start();
    // Ends the thread, cancelling its read; returns once it has ended. Nothing when none runs.
    void stop();
    bool isRunning() const { return thread_.joinable(); }

    // Sends a control on the read/write handle and waits for it. Nothing when the device is
    // closed. True when the control completed.
    bool control(uint32_t code, const void* in, size_t inLength, void* out = nullptr,
                 size_t outLength = 0);
    bool setValue(uint32_t value);

    FilterDevice& device() { return device_; }

private:
    struct Listener {
        std::unique_ptr<IMonitorProxy> proxy;
        std::vector<uint32_t> down; // the keys it saw go down and not yet come up
    };

    template <class T>
    std::vector<Listener>::iterator
    findLocked(const T* object, typename MonitorProxy<T>::Method method, ptrdiff_t adjustment) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            auto* proxy = dynamic_cast<MonitorProxy<T>*>(it->proxy.get());
            if (proxy && proxy->matches(object, method, adjustment))
                return it;
        }
        return listeners_.end();
    }

    void run(uint32_t id);
    void deliver(const uint8_t (&event)[4]);
    void wake();
    bool reconnect(uint64_t generation);

    std::thread thread_;
    std::mutex listenerMutex_;          // the listener lock: held around every delivery
    std::atomic<uint32_t> threadId_{0}; // the running thread's id; 0 asks it to stop
    uint32_t lastId_ = 0;
    FilterDevice device_;
    std::vector<Listener> listeners_;
    std::atomic<size_t> listenerCount_{0};

    // Where the thread sleeps while idle; woken by listeners, open() and stop().
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    std::function<void(Notice)> noticeHandler_;
};

} // namespace keylume::HidUsbFilter

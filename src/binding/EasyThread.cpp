#include "binding/EasyThread.h"

#include "binding/WorkerIdentity.h"

#include <system_error>

namespace keylume {

EasyThread::~EasyThread() {
    stop();
}

void EasyThread::setRunCallback(std::unique_ptr<ICallback<IEasyThread>> callback) {
    std::shared_ptr<ICallback<IEasyThread>> shared(std::move(callback));
    std::lock_guard lock(callbackLock_);
    callback_.swap(shared);
    // The old run function is deleted here, or after its call in progress has returned.
}

bool EasyThread::calledFromOwnThread() const {
    return worker::current.owner == this;
}

int EasyThread::start(void* argument) {
    if (calledFromOwnThread()) {
        // The thread cannot wait for its own end, so it cannot make its successor either.
        if (running_.load() == 0)
            return 1;
        argument_.store(argument);
        return 0;
    }
    std::lock_guard control(controlLock_);
    if (running_.load() != 0) {
        argument_.store(argument);
        return 0;
    }
    if (thread_.joinable())
        thread_.join(); // ended on its own, or told to stop from inside
    argument_.store(argument);
    stopEvent_.reset();
    const auto generation = worker::newGeneration();
    running_.store(generation);
    try {
        thread_ = std::thread(&EasyThread::body, this, generation);
    } catch (const std::system_error&) {
        running_.store(0);
        return 1;
    }
    return 0;
}

void EasyThread::requestStop() {
    running_.store(0);
    stopEvent_.set();
}

void EasyThread::stop() {
    if (calledFromOwnThread()) {
        requestStop();
        return;
    }
    std::lock_guard control(controlLock_);
    requestStop();
    if (thread_.joinable())
        thread_.join();
}

void EasyThread::body(std::uint64_t generation) {
    worker::current = {this, generation};
    while (running_.load() == generation) {
        std::shared_ptr<ICallback<IEasyThread>> callback;
        {
            std::lock_guard lock(callbackLock_);
            callback = callback_;
        }
        int result = 0;
        if (callback) {
            try {
                result = callback->call(this, argument_.load());
            } catch (...) {
                result = 1; // nothing may escape the thread: a throwing run function ends it
            }
        }
        if (result != 0) {
            auto expected = generation;
            running_.compare_exchange_strong(expected, 0);
            break;
        }
        // Paces a run function that returns at once; a stop request cuts it short.
        stopEvent_.waitFor(std::chrono::milliseconds(1));
    }
    worker::current = {};
}

bool EasyThread::waitFor(std::uint32_t ms) {
    if (ms == kInfinite) {
        stopEvent_.wait();
        return true;
    }
    return stopEvent_.waitFor(std::chrono::milliseconds(ms));
}

bool EasyThread::waitUntil(std::chrono::steady_clock::time_point deadline) {
    return stopEvent_.waitUntil(deadline);
}

bool EasyThread::isStopping() const {
    const auto& me = worker::current;
    return me.owner != this || running_.load() != me.generation;
}

void EasyThread::setUserData(void* pointer, std::int32_t value) {
    userPointer_.store(pointer);
    userValue_.store(value);
}

} // namespace keylume

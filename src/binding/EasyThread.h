#pragma once
// EasyThread: calls one run function over and over on a thread of its own until it is stopped.
//
// Contract:
// - setRunCallback() names the run function (an object and its member function). It is meant to
//   be set before the first start(); replacing it later takes effect at the next call.
// - start(argument) creates the thread when none runs (a thread that ended on its own is joined
//   first) and returns 0, or 1 when the thread cannot be created (the object stays idle). On a
//   running object it only replaces the argument (so a start() that races with the run function
//   ending the thread may leave no thread running). The stop event is reset before the thread
//   runs.
// - The thread calls the run function with (this object, argument) again and again while it
//   returns 0, with a 1 ms pause between calls that a stop request cuts short; a non-zero result
//   (or an exception, which goes no further) ends the thread. A run function that waits (waitFor)
//   sets its own pace: an idle thread whose run function waits wakes up for nothing.
// - stop() requests stop (isStopping() turns true, every waitFor ends at once) and waits without
//   limit for the thread to end; on an idle object it returns at once. The stop event stays set
//   until the next start(). Called from the run function itself it only requests stop.
// - start() and stop() may be called from any threads other than the running one; they are
//   serialised, so a start() that follows a stop() always finds the old thread ended.
// - Destruction stops the thread.

#include "binding/IEasyThread.h"
#include "binding/StopEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace keylume {

class EasyThread final : public IEasyThread {
public:
    // The run function's form: call(thread, argument) -> 0 to be called again, non-zero to end.
    template <class I> class ICallback {
    public:
        virtual ~ICallback() = default;
        virtual int call(I* thread, void* argument) = 0;
    };

    // Calls a member function of T on one object.
    template <class I, class T> class Callback final : public ICallback<I> {
    public:
        using Member = int (T::*)(I* thread, void* argument);
        Callback(T* object, Member member) : object_(object), member_(member) {}
        int call(I* thread, void* argument) override {
            return (object_->*member_)(thread, argument);
        }

    private:
        T* object_;
        Member member_;
    };

    EasyThread() = default;
    ~EasyThread() override;
    EasyThread(const EasyThread&) = delete;
    EasyThread& operator=(const EasyThread&) = delete;

    // Runs `member` on `object`; a null object or member removes the run function (the thread
    // then only pauses between passes until stopped).
    template <class T>
    void setRunCallback(T* object, typename Callback<IEasyThread, T>::Member member) {
        std::unique_ptr<ICallback<IEasyThread>> callback;
        if (object && member)
            callback = std::make_unique<Callback<IEasyThread, T>>(object, member);
        setRunCallback(std::move(callback));
    }
    void setRunCallback(std::unique_ptr<ICallback<IEasyThread>> callback);

    int start(void* argument);
    void stop();

    // True from a successful start() until stop is requested or the run function ends the thread.
    bool isRunning() const { return running_.load() != 0; }

    // IEasyThread
    void lock() override { userLock_.lock(); }
    void unlock() override { userLock_.unlock(); }
    bool waitFor(std::uint32_t ms) override;
    bool waitUntil(std::chrono::steady_clock::time_point deadline) override;
    bool isStopping() const override;
    void setUserData(void* pointer, std::int32_t value) override;
    void* userPointer() const override { return userPointer_.load(); }
    std::int32_t userValue() const override { return userValue_.load(); }

private:
    void body(std::uint64_t generation);
    bool calledFromOwnThread() const;
    void requestStop();

    std::atomic<void*> userPointer_{nullptr};
    std::atomic<std::int32_t> userValue_{0};
    std::atomic<void*> argument_{nullptr};
    std::mutex userLock_;
    std::mutex callbackLock_;
    std::shared_ptr<ICallback<IEasyThread>> callback_;

    // The running thread's identity: the generation that start() gave it, 0 when stop was
    // requested or no thread runs. Each thread knows its own generation.
    std::atomic<std::uint64_t> running_{0};
    std::mutex controlLock_; // serialises start() and stop()
    std::thread thread_;     // under controlLock_
    StopEvent stopEvent_;
};

} // namespace keylume

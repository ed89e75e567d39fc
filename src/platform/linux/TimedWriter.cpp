/*
 * Hands each write to one worker thread through buffer_ and the busy_ and done_ flags under
 * mutex_, and waits on changed_ until the worker reports or the deadline passes.
 */
#include "platform/linux/TimedWriter.h"

#include <cerrno>
#include <unistd.h>

namespace keylume::platform {

TimedWriter::~TimedWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

size_t TimedWriter::write(const uint8_t* data, size_t length, std::chrono::milliseconds timeout) {
    // One deadline covers both the wait for an earlier write and this one, so a call does not wait
    // much past timeout.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    // A write that timed out earlier must end before this one starts.
    if (!changed_.wait_until(lock, deadline, [&] { return !busy_; }))
        return 0;
    // buffer_ is replaced only once busy_ is false, so a write still in progress is never given
    // new bytes.
    buffer_.assign(data, data + length);
    busy_ = true;
    done_ = false;
    changed_.notify_all();
    if (!changed_.wait_until(lock, deadline, [&] { return done_; }))
        return 0; // still pending: awaited by the next write or by the destructor
    return result_ > 0 ? static_cast<size_t>(result_) : 0;
}

void TimedWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || (busy_ && !done_); });
        if (!(busy_ && !done_))
            return; // stopping, nothing pending
        // The bytes are copied out so the blocking write runs unlocked, leaving write() and the
        // destructor free to take the lock.
        std::vector<uint8_t> data = buffer_;
        lock.unlock();
        ssize_t n;
        do {
            n = ::write(fd_, data.data(), data.size());
        } while (n < 0 && errno == EINTR);
        lock.lock();
        // A failed write leaves a negative result_, which write() turns into 0.
        result_ = n;
        done_ = true;
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace keylume::platform

#pragma once
// Writes to a file descriptor whose writes can block for long (a hidraw node of a device that
// does not take its report), giving up waiting after a time-out.
//
// The write runs on a thread of its own, started with the first write and blocked while idle. A
// write that is still pending after its time-out goes on in the background: the next write waits
// for it first (within its own time-out), and destroying the writer waits for it, so writes never
// overlap and the descriptor may be closed once the writer is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace keylume::platform {

class TimedWriter {
public:
    explicit TimedWriter(int fd) : fd_(fd) {}
    ~TimedWriter();
    TimedWriter(const TimedWriter&) = delete;
    TimedWriter& operator=(const TimedWriter&) = delete;

    // Bytes written, 0 on failure or when the write did not end within timeout.
    size_t write(const uint8_t* data, size_t length, std::chrono::milliseconds timeout);

private:
    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    std::vector<uint8_t> buffer_;
    bool busy_ = false; // a write is posted or in progress
    bool done_ = false; // the posted write has ended
    bool stopping_ = false;
    ssize_t result_ = 0;
};

} // namespace keylume::platform

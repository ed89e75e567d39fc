#pragma once
// Identity of the worker threads: each thread that EasyThread or RunableThread creates records,
// in a thread-local slot, the object that owns it and a generation number unique in the process.
// An object knows its running thread by that number, so "is the caller my running thread, and not
// told to stop" is one atomic comparison, and a number is never reused by a later thread.

#include <atomic>
#include <cstdint>

namespace keylume::worker {

struct Identity {
    const void* owner = nullptr;
    std::uint64_t generation = 0;
};

// A new generation, never 0.
inline std::uint64_t newGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The calling thread's identity; empty on threads that no worker object created.
inline thread_local Identity current;

} // namespace keylume::worker

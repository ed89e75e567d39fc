#pragma once
// The one thread of keylumectl's long-running commands (monitor, run): runs work that other
// threads post to it, in order, until it is asked to stop, by another thread or by SIGINT or
// SIGTERM. No work is done in a signal handler: the signals are blocked and read from a
// signalfd, and other threads wake the loop through an eventfd.

#include "app/TerminationSignals.h"

#include <deque>
#include <functional>
#include <mutex>

namespace keylume::cli {

class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts later,
    // and lets run() end on them. Call first thing in main(), before any thread exists.
    // False when the signals cannot be caught (run() then ends only on requestStop()).
    bool catchTerminationSignals();

    // Any thread: work to run on the loop's thread, after the work posted before it.
    void post(std::function<void()> work);

    // Any thread: makes run() return once the work posted before it is done. Stays set.
    void requestStop();

    // Runs posted work until a stop is requested or a caught signal arrives. Returns the signal
    // number that ended it, or 0 for requestStop().
    int run();

    // Runs the work posted so far (and any it posts), on the calling thread, without waiting.
    // True when a stop has been requested. For the end of a command, after its threads stopped.
    bool runPending();

    // Drops the work posted so far without running it.
    void discardPending();

private:
    void wake();

    int wakeFd_ = -1;            // eventfd
    TerminationSignals signals_; // SIGINT and SIGTERM, when caught
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    bool stop_ = false;
};

} // namespace keylume::cli

#pragma once
// SIGINT and SIGTERM as something a program's loop can read: the signals are blocked (in the
// calling thread, and so in every thread it starts later) and arrive on a descriptor, so the
// program ends in order (keys released, settings saved) instead of dying wherever it was. No
// work is done in a signal handler.

namespace keylume {

class TerminationSignals {
public:
    TerminationSignals() = default;
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Call first thing in main(), before any thread exists. False when the signals cannot be
    // caught; they then end the program as before.
    bool catchSignals();

    // Readable when a signal waits; -1 when none are caught.
    int descriptor() const { return fd_; }

    // The signal that waited (SIGINT, SIGTERM), or 0 when none did. Does not block.
    int take();

private:
    int fd_ = -1;
};

} // namespace keylume

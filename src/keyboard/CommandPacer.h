#pragma once
// Keeps paced commands (the interactive lighting commands) at least 100 ms apart, because the
// keyboard drops a command that follows the previous one too closely. Runs on the steady clock,
// so a change of the wall clock neither stalls nor rushes commands.

#include <chrono>

namespace keylume {

class CommandPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kGap{100};

    // Sleeps until kGap has passed since the last command (or since the keyboard was opened).
    void pace() const;
    // The last command time becomes now: after every paced command, and when the keyboard opens.
    void markSent() { last_ = Clock::now(); }

    Clock::time_point lastCommandTime() const { return last_; }

private:
    Clock::time_point last_{}; // the clock's epoch: the first command never waits
};

} // namespace keylume

#pragma once
// The one sender of a front end's commands to the keyboard: lights, version requests and the
// factory restore go out on its own thread, one after the other in the order they were given,
// the lights at least 100 ms apart (the keyboard drops a light command that follows the previous
// one too closely). The thread that gives the commands never waits for the pacing.
//
// A light command still waiting when a newer one for the same light (main or side) is given is
// dropped, and the newer one takes its place at the back: the keyboard sees the commands in the
// order they were given, less the superseded light commands. So a slider dragged across its
// range ends, within about 100 ms, in the state of its last position, and no queue of stale
// positions builds up. A command already being sent is never dropped; version requests and the
// factory restore never are.
//
// Each command's result goes to the result handler, on the sender's thread, in order; a window
// hands it on to its own thread. The thread sleeps while there is nothing to send.

#include "hid/HidDevice.h"
#include "keyboard/CommandPacer.h"
#include "keyboard/CommandReport.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace keylume {

class CommandSender {
public:
    enum class Kind { MainLight, SideLight, VersionRequest, FactoryRestore };

    struct Result {
        Kind kind = Kind::MainLight;
        // The report that went out (the request itself for a version request).
        CommandReport report{};
        // The keyboard took it: the feature report was set, the version answered, the restore
        // written whole.
        bool delivered = false;
        // VersionRequest: major * 256 + minor, when the keyboard answered.
        std::optional<int32_t> version;
        // FactoryRestore: the bytes written (8, or 0).
        size_t bytesWritten = 0;
    };
    using ResultHandler = std::function<void(const Result&)>;

    // Starts the sender's thread. The channel must outlive the sender; onResult may be empty.
    explicit CommandSender(HidDevice& channel, ResultHandler onResult = {});
    // stop(false).
    ~CommandSender();
    CommandSender(const CommandSender&) = delete;
    CommandSender& operator=(const CommandSender&) = delete;

    // Any thread; none of them waits for the keyboard. Ignored once stop() was called.
    void sendMainLight(const CommandReport& report);
    void sendSideLight(const CommandReport& report);
    void requestVersion();
    void sendFactoryRestore();

    // The next light command goes 100 ms after now at the earliest: when the keyboard was
    // (re)opened, and for a rest before a light.
    void restartPacing();

    // Waits until every command given so far has been sent and its result handed over. False
    // when the limit passes first.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // Ends the thread and returns once it has ended. With sendWaiting, the commands still
    // waiting are sent first (paced as ever); otherwise they are dropped. Later calls do nothing.
    void stop(bool sendWaiting);

    // Commands sent so far, and light commands dropped for a newer one.
    size_t sentCount() const;
    size_t supersededCount() const;

private:
    struct Command {
        Kind kind;
        CommandReport report;
    };

    void give(Command command);
    void run();
    Result execute(const Command& command);

    HidDevice& channel_;
    ResultHandler onResult_;

    mutable std::mutex mutex_;     // guards everything below; never held while a report goes out
    std::condition_variable wake_; // a command, a stop, or a change of the pacing
    std::condition_variable idle_; // the queue ran empty
    std::deque<Command> queue_;
    CommandPacer pacer_; // when the last light command went out (or the keyboard opened)
    bool sending_ = false;
    bool stopping_ = false;
    bool sendWaiting_ = false;
    size_t sent_ = 0;
    size_t superseded_ = 0;
    std::thread thread_; // last: starts once everything above exists
};

} // namespace keylume

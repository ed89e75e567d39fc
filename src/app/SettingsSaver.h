#pragma once
// Writes settings files on a thread of its own, so that the window thread never waits for the
// disk (a save is flushed to the disk before it replaces the old file, which can take tens of
// milliseconds, and a dragged slider saves at every step).
//
// Files are written whole and atomically (writeFileAtomically), in the order they were first
// given. A text given for a file whose earlier text is still waiting replaces that text in its
// place: the file then goes through fewer states, and always ends holding the last text given.
// The thread sleeps while nothing waits. Destruction writes what still waits, then ends.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace keylume {

class SettingsSaver {
public:
    SettingsSaver();
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Any thread; returns at once. An empty path is ignored.
    void save(std::filesystem::path path, std::string text);

    // Waits until every text given so far is written (or failed). False when the limit passes
    // first.
    bool flush(std::chrono::milliseconds limit);

    size_t writtenCount() const;
    size_t replacedCount() const;
    // Writes that failed: the file was left as it was (a full disk, a folder gone).
    size_t failedCount() const;

private:
    struct Pending {
        std::filesystem::path path;
        std::string text;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Pending> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    size_t written_ = 0;
    size_t replaced_ = 0;
    size_t failed_ = 0;
    std::thread thread_; // last: starts once everything above exists
};

} // namespace keylume

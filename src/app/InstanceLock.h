#pragma once
// The claim of the one running instance: flock() on a lock file, taken without waiting and held
// until release or the end of the process (the kernel drops it however the process ends, so a
// crash leaves nothing to clean up). Taking it is atomic: of any number of programs started at
// once, exactly one gets it. The window program's SingleInstance claims it before it asks or
// listens; any other front end can claim the same file.

#include <filesystem>
#include <string_view>

namespace keylume {

class InstanceLock {
public:
    enum class Result {
        Acquired,      // this process holds the lock now
        HeldElsewhere, // another process (or another InstanceLock of this one) holds it
        Unavailable,   // the lock file cannot be opened (folder missing, not writable, a link)
    };

    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // "<folder>/<name>.lock", the name reduced to letters, digits, '-', '_' and '.' (any other
    // character becomes '_'), so that it cannot form a path.
    static std::filesystem::path pathFor(const std::filesystem::path& folder,
                                         std::string_view instanceName);

    // Tries to take the lock on path (created 0600 if missing, never through a symbolic link).
    // Releases any lock this object held before.
    Result tryLock(const std::filesystem::path& path);

    // Replaces the lock file's contents with `note` (who holds it); false when not held or the
    // write fails.
    bool writeNote(std::string_view note);

    bool held() const { return fd_ >= 0; }
    void release();

private:
    int fd_ = -1;
};

} // namespace keylume

#pragma once
// A lock named by a string and shared by every thread of the process and every process of the
// user, like a named system mutex: re-entrant for the thread that holds it, waited for without
// time limit.
//
// Within the process, one owner thread per name (with a nesting depth). Across processes, the
// outermost lock takes flock() on "<name>.lock" in the user's private lock folder, opened for this
// hold only and closed on the outermost unlock, so that a forked child never shares the parent's
// lock. The folder is $XDG_RUNTIME_DIR/keylume when that is an absolute path, otherwise
// /tmp/keylume-<uid>; it is created 0700 and used only when it is a real directory (no symlink)
// owned by the user with no access for others. When the lock file cannot be used the lock still
// serialises the threads of this process, and the program goes on rather than hang.

#include <filesystem>
#include <memory>
#include <string>

namespace keylume {

class NamedMutex {
public:
    explicit NamedMutex(std::string name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    void lock();
    void unlock(); // only by the thread that holds the lock, once per lock()

    const std::string& name() const { return name_; }

    // The folder of the lock files; tests point it at a private temporary folder before any lock
    // is taken. An empty path restores the default.
    static void setFolder(std::filesystem::path folder);
    static std::filesystem::path folder();

    struct State;

private:
    std::string name_;
    std::shared_ptr<State> state_;
};

// Holds a NamedMutex for a scope: `NamedLock lock("HidDevice::Open");`
class NamedLock {
public:
    explicit NamedLock(const std::string& name) : mutex_(name) { mutex_.lock(); }
    ~NamedLock() { mutex_.unlock(); }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

private:
    NamedMutex mutex_;
};

} // namespace keylume

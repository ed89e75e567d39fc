#include "hid/NamedMutex.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keylume {

// One per name in the process, shared by every NamedMutex of that name.
struct NamedMutex::State {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    pid_t ownerPid = 0; // a forked child inherits the parent's hold, which is not its own
    int depth = 0;
    int fd = -1; // the lock file while held across processes
};

namespace {

std::mutex gRegistryMutex;
std::map<std::string, std::weak_ptr<NamedMutex::State>>& registry() {
    static std::map<std::string, std::weak_ptr<NamedMutex::State>> states;
    return states;
}
std::filesystem::path& folderOverride() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path defaultFolder() {
    // Only the path is taken from the environment; the folder itself is checked before use.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::filesystem::path(runtime) / "keylume";
    return std::filesystem::path("/tmp") / ("keylume-" + std::to_string(getuid()));
}

// A file name from the lock's name: letters, digits, '.', '-' and '_' stay, the rest become '_',
// so that no name can reach outside the folder.
std::string fileNameFor(const std::string& name) {
    std::string out;
    for (char c : name) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || (c == '.' && !out.empty());
        out += keep ? c : '_';
    }
    return out + ".lock";
}

// The lock folder opened as a directory, after checking that it is ours and private; -1 otherwise.
int openPrivateFolder(const std::filesystem::path& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return -1;
    struct stat st {};
    if (fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        close(dir);
        return -1;
    }
    return dir;
}

int openLockFile(const std::string& name) {
    int dir = openPrivateFolder(NamedMutex::folder());
    if (dir < 0)
        return -1;
    int fd =
        openat(dir, fileNameFor(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(dir);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name)) {
    std::lock_guard lock(gRegistryMutex);
    auto& slot = registry()[name_];
    state_ = slot.lock();
    if (!state_) {
        state_ = std::make_shared<State>();
        slot = state_;
    }
}

NamedMutex::~NamedMutex() {
    std::lock_guard lock(gRegistryMutex);
    state_.reset();
    auto it = registry().find(name_);
    if (it != registry().end() && it->second.expired())
        registry().erase(it);
}

void NamedMutex::lock() {
    auto self = std::this_thread::get_id();
    {
        std::unique_lock lock(state_->mutex);
        if (state_->depth > 0 && state_->ownerPid != getpid()) {
            // Held by the parent when this process was forked: the hold and its lock file belong to
            // the parent. Closing our copy of the file leaves the parent's flock in place.
            if (state_->fd >= 0)
                close(state_->fd);
            state_->fd = -1;
            state_->depth = 0;
            state_->owner = std::thread::id();
        }
        if (state_->owner == self) {
            ++state_->depth;
            return;
        }
        state_->released.wait(lock, [&] { return state_->depth == 0; });
        state_->owner = self;
        state_->ownerPid = getpid();
        state_->depth = 1;
    }
    // This thread now holds the name within the process; take it from the other processes too.
    // The wait for the file lock happens outside the state's mutex, so other threads only wait on
    // the condition.
    int fd = openLockFile(name_);
    std::lock_guard lock(state_->mutex);
    state_->fd = fd;
}

void NamedMutex::unlock() {
    std::lock_guard lock(state_->mutex);
    if (state_->owner != std::this_thread::get_id() || state_->ownerPid != getpid() ||
        state_->depth == 0)
        return;
    if (--state_->depth > 0)
        return;
    if (state_->fd >= 0) {
        flock(state_->fd, LOCK_UN);
        close(state_->fd);
        state_->fd = -1;
    }
    state_->owner = std::thread::id();
    state_->released.notify_all();
}

void NamedMutex::setFolder(std::filesystem::path folder) {
    std::lock_guard lock(gRegistryMutex);
    folderOverride() = std::move(folder);
}

std::filesystem::path NamedMutex::folder() {
    std::lock_guard lock(gRegistryMutex);
    return folderOverride().empty() ? defaultFolder() : folderOverride();
}

} // namespace keylume

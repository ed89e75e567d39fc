#include "config/FolderLock.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace keylume {

struct FolderLock::State {
    std::filesystem::path lockFile;
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
    int fd = -1;
};

namespace {

// One state per folder for the life of the process: few folders are ever locked.
std::shared_ptr<FolderLock::State> stateOf(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<FolderLock::State>> states;
    std::error_code ec;
    std::filesystem::path key = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec)
        key = folder;
    std::lock_guard lock(mutex);
    auto& state = states[key.string()];
    if (!state) {
        state = std::make_shared<FolderLock::State>();
        state->lockFile = key / FolderLock::kFileName;
    }
    return state;
}

// Opened for reading (flock needs no more): closing it then tells the folder's watchers of no
// write. Made once, empty.
int openAndLock(const std::filesystem::path& file) {
    constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(file.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == ENOENT) {
        const int made = ::open(file.c_str(), O_WRONLY | O_CREAT | kFlags, 0600);
        if (made >= 0)
            ::close(made);
        fd = ::open(file.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0)
        return -1;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

std::atomic<FolderLock::Recovery> recovery{nullptr};

} // namespace

void FolderLock::setRecovery(Recovery work) {
    recovery.store(work);
}

FolderLock::FolderLock(const std::filesystem::path& folder) : state_(stateOf(folder)) {
    std::unique_lock lock(state_->mutex);
    const auto self = std::this_thread::get_id();
    if (state_->depth > 0 && state_->owner == self) {
        ++state_->depth;
        return;
    }
    state_->released.wait(lock, [this] { return state_->depth == 0; });
    state_->owner = self;
    state_->depth = 1;
    lock.unlock();
    // Outside the mutex: another process may hold the file lock for a while, and a thread that
    // only asks heldAcrossProcesses() must not wait for it.
    const int fd = openAndLock(state_->lockFile);
    lock.lock();
    state_->fd = fd;
    lock.unlock();
    if (Recovery work = recovery.load())
        work(state_->lockFile.parent_path());
}

FolderLock::~FolderLock() {
    if (!state_)
        return;
    std::unique_lock lock(state_->mutex);
    if (--state_->depth > 0)
        return;
    if (state_->fd >= 0)
        ::close(state_->fd); // ends the flock
    state_->fd = -1;
    state_->owner = {};
    lock.unlock();
    state_->released.notify_one();
}

bool FolderLock::heldAcrossProcesses() const {
    std::lock_guard lock(state_->mutex);
    return state_->fd >= 0;
}

} // namespace keylume

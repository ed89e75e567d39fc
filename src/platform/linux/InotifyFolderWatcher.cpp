#include "platform/linux/InotifyFolderWatcher.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace keylume::platform {
namespace {

// A finished write, a rename into the folder (how every settings file is saved), a new or
// removed file, and a change of permissions (a file that becomes readable again).
constexpr uint32_t kEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;

} // namespace

InotifyFolderWatcher::~InotifyFolderWatcher() {
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (inotifyFd_ >= 0)
        ::close(inotifyFd_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

bool InotifyFolderWatcher::watch(std::vector<std::filesystem::path> folders, Handler handler) {
    std::lock_guard lock(mutex_);
    if (inotifyFd_ < 0) {
        inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (inotifyFd_ < 0 || stopFd_ < 0)
            return false;
    }
    for (const auto& [wd, folder] : folders_)
        inotify_rm_watch(inotifyFd_, wd);
    folders_.clear();
    handler_ = handler ? std::move(handler) : Handler();
    bool all = true;
    if (handler_) {
        for (const auto& folder : folders) {
            const int wd = inotify_add_watch(inotifyFd_, folder.c_str(), kEvents);
            if (wd < 0)
                all = false;
            else
                folders_[wd] = folder; // one folder given twice gets one descriptor
        }
    }
    if (!thread_.joinable() && !folders_.empty())
        thread_ = std::thread([this] { run(); });
    return all;
}

void InotifyFolderWatcher::run() {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
        if (length <= 0)
            continue; // EAGAIN after a spurious wake-up, or EINTR
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            Handler handler;
            std::filesystem::path path;
            {
                std::lock_guard lock(mutex_);
                auto folder = folders_.find(event->wd);
                if (folder == folders_.end() || event->len == 0)
                    continue; // a folder no longer watched, or an event of the folder itself
                path = folder->second / event->name;
                handler = handler_;
            }
            if (handler)
                handler(path);
        }
    }
}

} // namespace keylume::platform

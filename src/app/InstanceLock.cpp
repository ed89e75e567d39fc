#include "app/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace keylume {

std::filesystem::path InstanceLock::pathFor(const std::filesystem::path& folder,
                                            std::string_view instanceName) {
    std::string safe;
    for (char c : instanceName) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        safe += plain ? c : '_';
    }
    return folder / (safe + ".lock");
}

InstanceLock::Result InstanceLock::tryLock(const std::filesystem::path& path) {
    release();
    // Close-on-exec: a program started from here (the driver tool) must not keep the claim.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unavailable;
    // flock() belongs to the open file: a second open, in this process or another, conflicts.
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::HeldElsewhere : Result::Unavailable;
    }
    fd_ = fd;
    return Result::Acquired;
}

bool InstanceLock::writeNote(std::string_view note) {
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0)
        return false;
    return ::pwrite(fd_, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size());
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        // The file stays: removing it could let a later start lock a new file while an earlier
        // one still waits on the old.
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace keylume

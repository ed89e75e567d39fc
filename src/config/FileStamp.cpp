#include "config/FileStamp.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

namespace keylume {
namespace {

// Wider than any file system's time step (ext4 and tmpfs follow the kernel's tick; FAT's is 2 s).
constexpr std::int64_t kSettleNs = 3'000'000'000;

std::int64_t nanoseconds(const timespec& time) {
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileStamp FileStamp::of(const std::filesystem::path& path) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return of(path, nanoseconds(now));
}

FileStamp FileStamp::of(const std::filesystem::path& path, std::int64_t nowNs) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Missing is a state that can be compared; any other failure (a folder on the way that
        // cannot be searched) is not.
        stamp.settled = errno == ENOENT || errno == ENOTDIR;
        return stamp;
    }
    stamp.exists = true;
    stamp.device = std::uint64_t(info.st_dev);
    stamp.inode = std::uint64_t(info.st_ino);
    stamp.size = std::int64_t(info.st_size);
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.changedNs = nanoseconds(info.st_ctim);
    const std::int64_t latest =
        stamp.modifiedNs > stamp.changedNs ? stamp.modifiedNs : stamp.changedNs;
    stamp.settled = latest < nowNs - kSettleNs;
    return stamp;
}

bool FileStamp::sameAs(const FileStamp& other) const {
    if (!settled || !other.settled || exists != other.exists)
        return false;
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       modifiedNs == other.modifiedNs && changedNs == other.changedNs);
}

} // namespace keylume

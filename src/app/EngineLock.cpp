#include "app/EngineLock.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace keylume {
namespace {

// A folder that only this user can reach: owned by us, a real folder, no access for others.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The holder's note: the first line of the lock file, printable characters only.
std::string readNote(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    char buffer[128];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string note;
    for (ssize_t i = 0; i < n && buffer[i] != '\n'; ++i)
        if (buffer[i] >= 0x20 && buffer[i] < 0x7F)
            note += buffer[i];
    return note;
}

} // namespace

std::optional<std::filesystem::path> userRuntimeFolder(const EnvironmentLookup& environment) {
    if (const auto xdg = environment("XDG_RUNTIME_DIR")) {
        const std::filesystem::path folder(*xdg);
        if (folder.is_absolute() && isPrivateFolder(folder))
            return folder;
    }
    const std::filesystem::path folder =
        std::filesystem::path("/tmp") / ("keylume-" + std::to_string(::geteuid()));
    // mkdir fails on anything already there, a planted link included; what is there must then
    // prove to be our own private folder.
    ::mkdir(folder.c_str(), 0700);
    if (!isPrivateFolder(folder))
        return std::nullopt;
    return folder;
}

bool EngineLock::claim(const std::filesystem::path& folder, std::string_view program) {
    holder_.clear();
    const std::filesystem::path path = InstanceLock::pathFor(folder, kName);
    switch (lock_.tryLock(path)) {
    case InstanceLock::Result::Acquired:
        // The note is a courtesy to the next start; a failed write only makes its message vaguer.
        (void)lock_.writeNote(std::string(program) + " (process " + std::to_string(::getpid()) +
                              ")\n");
        return true;
    case InstanceLock::Result::Unavailable:
        return true;
    case InstanceLock::Result::HeldElsewhere:
        holder_ = readNote(path);
        if (holder_.empty())
            holder_ = "another program";
        return false;
    }
    return true;
}

bool claimEngine(EngineLock& lock, std::string_view program, const EnvironmentLookup& environment) {
    const auto folder = userRuntimeFolder(environment);
    // Without a private folder there is nowhere safe to keep the lock: run unguarded.
    return !folder || lock.claim(*folder, program);
}

} // namespace keylume

#pragma once
// A stand-in for a device such as /dev/zero, made in a test's own folder: tests never link to the
// machine's /dev (CI runs as root, and a save gone wrong there would replace a real node).

#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace keylume::test_support {

// Makes a character device with /dev/zero's numbers at path when this user may (root), else a
// FIFO: both are "not a regular file" to every reader and writer. True when a device was made.
inline bool makeDeviceNode(const std::filesystem::path& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0)
        return true;
    ::mkfifo(path.c_str(), 0666);
    return false;
}

} // namespace keylume::test_support

/*
 * Reads a file whole after opening it once and checking what was opened. fstat decides whether it
 * is a regular file within the limit, and the read loop enforces the limit again on the bytes it
 * actually gets. readRegularFileBelow first resolves both folder and path, keeps the path inside
 * the folder, then hands the resolved path to the same reader. Every refusal comes back as a
 * FileContents whose why() turns refusal, errno and limit into a message.
 */
#include "config/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keylume {
namespace {

// Whole mebibytes only: 16777216 gives "16 MiB", while 1000000 gives "1000000 bytes".
std::string sizeText(std::size_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

FileContents refused(FileRefusal refusal, std::size_t limit, int error = 0) {
    FileContents out;
    out.refusal = refusal;
    out.error = error;
    out.limit = limit;
    return out;
}

// True when inner lies below folder; both resolved, so neither holds "." or "..".
bool isBelow(const std::filesystem::path& folder, const std::filesystem::path& inner) {
    // Compares path elements, not characters: /a/b holds /a/b/c but not /a/bc, and not /a/b
    // itself, because inner must have an element left after folder's last one.
    auto [f, i] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
    return f == folder.end() && i != inner.end();
}

} // namespace

std::string FileContents::why() const {
    switch (refusal) {
    case FileRefusal::None:
        return {};
    case FileRefusal::Missing:
        return "it does not exist";
    case FileRefusal::NotRegular:
        return "it is not a regular file";
    case FileRefusal::TooLarge:
        return "it is larger than " + sizeText(limit);
    case FileRefusal::Outside:
        return "it leads outside its folder";
    case FileRefusal::Unreadable:
        return std::strerror(error);
    }
    return {};
}

FileContents readRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer; fstat then refuses it as
    // NotRegular.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refused(errno == ENOENT ? FileRefusal::Missing : FileRefusal::Unreadable, maxBytes,
                       errno);
    struct stat st {};
    FileContents out;
    out.limit = maxBytes;
    if (::fstat(fd, &st) != 0) {
        out = refused(FileRefusal::Unreadable, maxBytes, errno);
    } else if (!S_ISREG(st.st_mode)) {
        out = refused(FileRefusal::NotRegular, maxBytes);
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        out = refused(FileRefusal::TooLarge, maxBytes);
    } else {
        out.text.reserve(static_cast<std::size_t>(st.st_size));
        // The size may change while reading: the limit holds for what is read, not for stat.
        char buffer[16384];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                out = refused(FileRefusal::Unreadable, maxBytes, errno);
                break;
            }
            if (n == 0)
                break;
            // out.text.size() never exceeds maxBytes here, so the subtraction cannot wrap; with
            // maxBytes 10 and 8 bytes held, a read of 3 is refused.
            if (static_cast<std::size_t>(n) > maxBytes - out.text.size()) {
                out = refused(FileRefusal::TooLarge, maxBytes);
                break;
            }
            out.text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return out;
}

FileContents readRegularFileBelow(const std::filesystem::path& folder,
                                  const std::filesystem::path& path, std::size_t maxBytes) {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec)
        return refused(FileRefusal::Unreadable, maxBytes, ec.value());
    // A path that cannot resolve because something on it does not exist is Missing; any other
    // error is Unreadable, as is a folder that cannot be resolved.
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (ec)
        return refused(ec == std::errc::no_such_file_or_directory ? FileRefusal::Missing
                                                                  : FileRefusal::Unreadable,
                       maxBytes, ec.value());
    if (!isBelow(root, resolved))
        return refused(FileRefusal::Outside, maxBytes);
    return readRegularFile(resolved, maxBytes);
}

} // namespace keylume

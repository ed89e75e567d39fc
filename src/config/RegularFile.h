#pragma once
// Reading a whole file that comes from outside the program's control (a settings file, a resource
// of the window's package, a file the user imports) without trusting what is at the path: only a
// regular file is read, opened without blocking (a FIFO in its place is refused, not waited on),
// and never more than a limit (a link to /dev/zero or a huge file cannot eat the memory).

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

namespace keylume {

// Why a file was not read.
enum class FileRefusal {
    None,       // read: text holds it
    Missing,    // nothing at the path (a dangling link included)
    NotRegular, // a folder, a FIFO, a device or a socket
    TooLarge,   // more than the limit
    Outside,    // it resolves (links followed) to a file outside the folder it must stay in
    Unreadable, // the system refused to open or read it (error holds errno)
};

struct FileContents {
    std::string text;
    FileRefusal refusal = FileRefusal::None;
    int error = 0; // errno, for Unreadable
    bool ok() const { return refusal == FileRefusal::None; }
    // Why it was refused, for a message: "it is not a regular file", "it is larger than 16 MiB",
    // "Permission denied"...; empty when read.
    std::string why() const;
    std::size_t limit = 0; // the limit it was read with, for why()
};

// The whole file at path when it is a regular file of at most maxBytes, checked on the opened
// file, so it cannot be swapped between the check and the read.
FileContents readRegularFile(const std::filesystem::path& path,
                             std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// The same, but only when path, with every link resolved, lies below folder (itself resolved):
// a link inside the folder to a file elsewhere is refused as Outside.
FileContents readRegularFileBelow(const std::filesystem::path& folder,
                                  const std::filesystem::path& path, std::size_t maxBytes);

} // namespace keylume

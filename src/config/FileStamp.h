#pragma once
// What a file was when it was read, cheaply compared later without reading it again: a program
// that loaded its settings and starts watching them a moment afterwards reads again only a file
// that changed in between.
//
// A stamp is the file's identity (device, inode), size and change times, taken with links
// followed. Saves replace a file by renaming (a new inode); an edit in place changes the size or
// the times; a change of permissions changes the change time. File times move in coarse steps, so
// a file changed in the same step as its stamp was taken may change again unseen: such a stamp is
// not settled and never counts as the same.

#include <cstdint>
#include <filesystem>

namespace keylume {

struct FileStamp {
    bool exists = false;
    bool settled = false; // last changed long enough before the stamp was taken
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    // The file at path now: a missing file (a dangling link included) is a stamp too.
    static FileStamp of(const std::filesystem::path& path);
    // The same, as if taken at nowNs (CLOCK_REALTIME, in nanoseconds).
    static FileStamp of(const std::filesystem::path& path, std::int64_t nowNs);

    // True only when both are settled stamps of the same unchanged file, or both say missing.
    bool sameAs(const FileStamp& other) const;
};

} // namespace keylume

#pragma once
// Changes of files in folders, the port through which a front end that stays open follows the
// settings files that another program writes. linux/ uses inotify; a test may fire its own.

#include <filesystem>
#include <functional>
#include <vector>

namespace keylume::platform {

class FolderWatcher {
public:
    // The path (watched folder / file name) of a file that was written and closed, replaced by a
    // rename, created, removed, or had its owner or permissions changed.
    using Handler = std::function<void(const std::filesystem::path&)>;

    virtual ~FolderWatcher() = default;

    // Watches these folders from now on, replacing the earlier set and handler; an empty set (or
    // handler) stops. The handler runs on the thread the implementation documents, one change at
    // a time, in order; nothing runs while nothing changes. False when a folder cannot be
    // watched (the others still are).
    virtual bool watch(std::vector<std::filesystem::path> folders, Handler handler) = 0;
};

} // namespace keylume::platform

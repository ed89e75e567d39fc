#pragma once
// Folder changes from inotify. The handler runs on the watcher's own thread, which blocks in
// poll() while nothing changes and is started by the first watch().

#include "platform/FolderWatcher.h"

#include <map>
#include <mutex>
#include <thread>

namespace keylume::platform {

class InotifyFolderWatcher : public FolderWatcher {
public:
    InotifyFolderWatcher() = default;
    // Stops the thread; a change being delivered ends first.
    ~InotifyFolderWatcher() override;
    InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
    InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

    // May be called from the handler.
    bool watch(std::vector<std::filesystem::path> folders, Handler handler) override;

private:
    void run();

    std::mutex mutex_; // guards everything below but the thread
    int inotifyFd_ = -1;
    int stopFd_ = -1;
    std::map<int, std::filesystem::path> folders_; // watch descriptor -> folder
    Handler handler_;
    std::thread thread_;
};

} // namespace keylume::platform

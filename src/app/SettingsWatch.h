#pragma once
// Follows the settings folder that the window and keylumectl share: when another program changes
// one of the four settings files, the registry's object for it reads the file again and the front
// end is told, so that what it shows and what the keyboard and the engine do follow the file.
//
// The folder is watched through the platform's FolderWatcher (no polling: nothing runs while
// nothing changes), together with the folders of the files that a settings file links to. A
// change reaches the owner thread through the poster.
//
// A front end's own writes do not come back: a file is reloaded only when what it holds differs
// from what memory holds, and not while the front end still has writes of it waiting
// (writesPending); it calls check() when they are done. A file that becomes unreadable or not XML
// is left alone, its object keeps its values and refuses to save, and keptFilesChanged() lets the
// front end name it; it is read again when it recovers (a change of its permissions counts).
//
// Threads: construct, start, check and destroy on the owner thread; the hooks run there.

#include "platform/FolderWatcher.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keylume {

class SettingsFile;
class SettingsRegistry;

class SettingsWatch {
public:
    enum class File { Bindings, Macros, MainLight, SideLight };

    using Poster = std::function<void(std::function<void()>)>;

    struct Hooks {
        // The file's object now holds another program's change.
        std::function<void(File)> reloaded;
        // A file became unreadable, or readable again (keptSettingsFileTexts names them).
        std::function<void()> keptFilesChanged;
        // False while the file may not be reloaded (a dialog is editing it); the front end calls
        // check() once it may. None: always.
        std::function<bool(File)> mayReload;
        // True while the front end's own writes of the file still wait; it calls check() once
        // they are written. None: never.
        std::function<bool(const std::filesystem::path&)> writesPending;
        // Another profile became the active one (ProfileStore): its files come as the changes
        // above; a playing macro of the profile before should stop. Called when the active
        // profile's name file beside record.xml changes.
        std::function<void()> profileSwitched;
        // A profile was made, renamed or deleted (a folder in "profiles" beside record.xml came
        // or went), or the profile rules changed.
        std::function<void()> profilesChanged;
    };

    // The registry's four objects are made (and loaded) before start().
    SettingsWatch(platform::FolderWatcher& watcher, SettingsRegistry& registry, Poster post,
                  Hooks hooks);
    // Stops watching; changes posted meanwhile do nothing.
    ~SettingsWatch();
    SettingsWatch(const SettingsWatch&) = delete;
    SettingsWatch& operator=(const SettingsWatch&) = delete;

    // Watches the folders of the four files' paths (and of their link targets), and looks at
    // each file that changed since the registry noted it loaded (all without a note). False when
    // there is nothing to watch or a folder cannot be watched.
    bool start();

    // Looks at a file again now (after the front end's writes, or when it may reload again).
    void check(File file);
    void checkPath(const std::filesystem::path& path);

    static const char* fileName(File file);

private:
    SettingsFile& object(File file);
    std::vector<std::filesystem::path> folders();
    std::filesystem::path profilesFolder(); // "profiles" beside record.xml
    void changed(const std::filesystem::path& path);

    platform::FolderWatcher& watcher_;
    SettingsRegistry& registry_;
    Poster post_;
    Hooks hooks_;
    std::vector<std::filesystem::path> watched_;
    bool started_ = false;
    std::shared_ptr<SettingsWatch*> self_;
};

} // namespace keylume

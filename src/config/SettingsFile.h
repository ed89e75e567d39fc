#pragma once
// What every settings file's owner (binding table, macro library, the two lighting profiles)
// offers to the code that keeps one settings folder shared between programs: read the file again
// after another program changed it, and change it under the folder's lock without losing what
// another program wrote meanwhile (changeSettingsFile).

#include "config/XmlFile.h"

#include <filesystem>
#include <functional>
#include <string>

namespace keylume {

class SettingsFile {
public:
    virtual ~SettingsFile() = default;

    // The file that save() writes.
    virtual const std::filesystem::path& path() const = 0;

    // Reads the file again, as after another program changed it. A file that reads replaces the
    // values in memory and ends fileUnreadable(). A missing file changes nothing and ends it too
    // (the next save makes the file from memory). A file that is there but cannot be read, or is
    // not XML, is left alone: the values stay, fileUnreadable() is set and saves refuse until a
    // later reload reads it. Nothing is written. Returns what was found.
    virtual XmlFileState reload() = 0;

    // The bytes save() writes.
    virtual std::string toXml() const = 0;

    // Writes the whole file, under the folder's lock; false when it refuses or cannot write.
    virtual bool save() const = 0;

    // The last load or reload left the file alone; save() refuses.
    virtual bool fileUnreadable() const = 0;
};

struct SettingsChangeResult {
    bool changed = false; // change() returned true
    bool saved = false;
    // The file held another program's change, which is now in memory (and was kept by the
    // write): what shows the values should show them again.
    bool reloaded = false;
    XmlFileState found = XmlFileState::Missing; // what the reload found
};

// One change of a settings file as one writer of a shared folder makes it: under the folder's
// lock (FolderLock), the file is read afresh (reload), change() is applied to the values in
// memory, and the file is saved unless change() returns false (nothing to change: nothing is
// written). A file that cannot be read is left alone: the change stays in memory only and saved
// is false.
SettingsChangeResult changeSettingsFile(SettingsFile& file, const std::function<bool()>& change);

} // namespace keylume

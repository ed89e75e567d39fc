#include "config/SettingsFile.h"

#include "config/FolderLock.h"

#include <optional>

namespace keylume {

SettingsChangeResult changeSettingsFile(SettingsFile& file, const std::function<bool()>& change) {
    SettingsChangeResult result;
    // A file without a path cannot be saved; it has no folder to lock either.
    std::optional<FolderLock> lock;
    if (!file.path().empty())
        lock.emplace(file.path().has_parent_path() ? file.path().parent_path()
                                                   : std::filesystem::path("."));
    const std::string before = file.toXml();
    result.found = file.reload();
    result.reloaded = file.toXml() != before;
    result.changed = change();
    result.saved = result.changed && file.save();
    return result;
}

} // namespace keylume

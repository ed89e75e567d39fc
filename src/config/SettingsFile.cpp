#include "config/SettingsFile.h"

#include "config/FolderLock.h"

namespace keylume {

SettingsChangeResult changeSettingsFile(SettingsFile& file, const std::function<bool()>& change) {
    SettingsChangeResult result;
    FolderLock lock = FolderLock::forFile(file.path());
    const std::string before = file.toXml();
    result.found = file.reload();
    result.reloaded = file.toXml() != before;
    result.changed = change();
    result.saved = result.changed && file.save();
    return result;
}

} // namespace keylume

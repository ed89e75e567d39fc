#include "app/SettingsWatch.h"

#include "app/ProfileStore.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "config/FileStamp.h"
#include "config/SettingsFile.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

#include <algorithm>

namespace keylume {
namespace {

constexpr SettingsWatch::File kFiles[] = {
    SettingsWatch::File::Bindings, SettingsWatch::File::Macros, SettingsWatch::File::MainLight,
    SettingsWatch::File::SideLight};

// The file that a save of path replaces: path or, through links, their last target.
std::filesystem::path finalTarget(const std::filesystem::path& path) {
    std::filesystem::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(target, ec))
            break;
        std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target.lexically_normal();
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

SettingsWatch::SettingsWatch(platform::FolderWatcher& watcher, SettingsRegistry& registry,
                             Poster post, Hooks hooks)
    : watcher_(watcher), registry_(registry), post_(std::move(post)), hooks_(std::move(hooks)),
      self_(std::make_shared<SettingsWatch*>(this)) {}

SettingsWatch::~SettingsWatch() {
    if (!watched_.empty())
        watcher_.watch({}, {});
    *self_ = nullptr;
}

const char* SettingsWatch::fileName(File file) {
    switch (file) {
    case File::Bindings:
        return BindingTable::kFileName;
    case File::Macros:
        return MacroLibrary::kFileName;
    case File::MainLight:
        return LightingProfile::kFileName;
    case File::SideLight:
        return SideLightProfile::kFileName;
    }
    return "";
}

SettingsFile& SettingsWatch::object(File file) {
    switch (file) {
    case File::Bindings:
        return registry_.get<BindingTable>();
    case File::Macros:
        return registry_.get<MacroLibrary>();
    case File::MainLight:
        return registry_.get<LightingProfile>();
    case File::SideLight:
        break;
    }
    return registry_.get<SideLightProfile>();
}

// The folders of the four paths and of the files their links name: a change written through a
// link shows only in the target's folder.
std::vector<std::filesystem::path> SettingsWatch::folders() {
    std::vector<std::filesystem::path> result;
    const auto add = [&](const std::filesystem::path& folder) {
        if (std::find(result.begin(), result.end(), folder) == result.end())
            result.push_back(folder);
    };
    for (File file : kFiles) {
        const std::filesystem::path& path = object(file).path();
        if (path.empty())
            continue;
        add(folderOf(path).lexically_normal());
        add(folderOf(finalTarget(path)));
    }
    // The profiles' folder once it is there: its own folder shows when it comes.
    if (const auto profiles = profilesFolder(); !profiles.empty() && hooks_.profilesChanged) {
        std::error_code ec;
        if (std::filesystem::is_directory(profiles, ec))
            add(profiles);
    }
    return result;
}

bool SettingsWatch::start() {
    watched_ = folders();
    if (watched_.empty())
        return false;
    std::weak_ptr<SettingsWatch*> weak = self_;
    Poster post = post_;
    // On the watcher's thread: only a hop to the owner thread.
    const bool all = watcher_.watch(watched_, [weak, post](const std::filesystem::path& path) {
        post([weak, path] {
            if (auto self = weak.lock(); self && *self)
                (*self)->changed(path);
        });
    });
    // What changed between the front end's load and now would otherwise wait for the next
    // change of that file. At the first start a file still as loadSettingsFiles read it is not
    // read again: with large files that would double the start-up's reading.
    const bool first = !started_;
    started_ = true;
    for (File file : kFiles) {
        const std::filesystem::path& path = object(file).path();
        if (first && !path.empty() && registry_.loadedStamp(path).sameAs(FileStamp::of(path)))
            continue;
        check(file);
    }
    return all;
}

void SettingsWatch::changed(const std::filesystem::path& path) {
    checkPath(path);
    const std::filesystem::path& bindings = object(File::Bindings).path();
    if (hooks_.profileSwitched && !bindings.empty() &&
        path.lexically_normal() ==
            (folderOf(bindings) / ProfileStore::kActiveFile).lexically_normal())
        hooks_.profileSwitched();
    if (const auto profiles = profilesFolder(); hooks_.profilesChanged && !profiles.empty()) {
        const auto normal = path.lexically_normal();
        if (normal == profiles || folderOf(normal) == profiles)
            hooks_.profilesChanged();
    }
    // A settings file that became a link, or a link that now names another folder.
    if (auto now = folders(); now != watched_) {
        watched_.clear();
        start();
    }
}

std::filesystem::path SettingsWatch::profilesFolder() {
    const std::filesystem::path& bindings = object(File::Bindings).path();
    if (bindings.empty())
        return {};
    return (folderOf(bindings) / ProfileStore::kFolder).lexically_normal();
}

void SettingsWatch::checkPath(const std::filesystem::path& path) {
    const std::filesystem::path normal = path.lexically_normal();
    for (File file : kFiles) {
        const std::filesystem::path& own = object(file).path();
        if (own.empty())
            continue;
        if (own.lexically_normal() == normal || finalTarget(own) == normal)
            check(file);
    }
}

void SettingsWatch::check(File file) {
    SettingsFile& settings = object(file);
    if ((hooks_.mayReload && !hooks_.mayReload(file)) ||
        (hooks_.writesPending && hooks_.writesPending(settings.path())))
        return; // the front end calls check() again when it may
    const std::string before = settings.toXml();
    const bool wasKept = settings.fileUnreadable();
    settings.reload();
    if (settings.toXml() != before && hooks_.reloaded)
        hooks_.reloaded(file);
    if (settings.fileUnreadable() != wasKept && hooks_.keptFilesChanged)
        hooks_.keptFilesChanged();
}

} // namespace keylume

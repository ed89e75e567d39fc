#include "app/ProfileStore.h"

#include "app/ProfileName.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "config/FolderLock.h"
#include "config/RegularFile.h"
#include "config/XmlFile.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

#include <algorithm>
#include <sys/stat.h>

namespace keylume {
namespace {

namespace fs = std::filesystem;

// A rules file is a few kilobytes at most (kMaxProfileRules short rules).
constexpr std::size_t kMaxRulesBytes = 1u << 20;

// Far above any real settings file; a link to something endless is not followed into memory.
constexpr std::size_t kMaxFileBytes = 256u << 20;

ProfileStore::Result failure(std::string error) {
    ProfileStore::Result result;
    result.ok = false;
    result.error = std::move(error);
    return result;
}

ProfileStore::Result badName(const std::string& name) {
    if (std::string problem = profileNameProblem(name); !problem.empty()) {
        ProfileStore::Result result = failure(problem);
        result.usage = true;
        return result;
    }
    return {};
}

std::string trimmedLine(std::string text) {
    if (auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    return text;
}

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// Profile folders are the user's settings: private, as the settings folder is made.
bool makeFolder(const fs::path& path) {
    if (isFolder(path))
        return true;
    return ::mkdir(path.c_str(), 0700) == 0 || isFolder(path);
}

} // namespace

ProfileStore::ProfileStore(std::filesystem::path settingsFolder)
    : settings_(std::move(settingsFolder)) {}

const std::vector<std::string>& ProfileStore::fileNames() {
    static const std::vector<std::string> names{BindingTable::kFileName, MacroLibrary::kFileName,
                                                LightingProfile::kFileName,
                                                SideLightProfile::kFileName};
    return names;
}

std::string ProfileStore::factoryText(const std::string& fileName) {
    if (fileName == LightingProfile::kFileName) {
        LightingProfile profile;
        profile.resetToFactory(); // no path: the values only, nothing is written
        return profile.toXml();
    }
    if (fileName == SideLightProfile::kFileName) {
        SideLightProfile profile;
        profile.resetToFactory();
        return profile.toXml();
    }
    if (fileName == MacroLibrary::kFileName)
        return MacroLibrary().toXml();
    return BindingTable().toXml();
}

fs::path ProfileStore::folderOf(const std::string& name) const {
    return settings_ / kFolder / name;
}

std::string ProfileStore::active() const {
    FileContents file = readRegularFile(settings_ / kActiveFile, 4096);
    if (!file.ok())
        return kDefaultProfile;
    std::string name = trimmedLine(file.text);
    return profileNameProblem(name).empty() ? name : kDefaultProfile;
}

bool ProfileStore::exists(const std::string& name) const {
    return profileNameProblem(name).empty() &&
           (name == kDefaultProfile || name == active() || isFolder(folderOf(name)));
}

std::vector<ProfileStore::Entry> ProfileStore::list() const {
    const std::string current = active();
    std::vector<std::string> names{kDefaultProfile};
    if (current != kDefaultProfile)
        names.push_back(current);
    std::error_code ec;
    for (fs::directory_iterator it(settings_ / kFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (profileNameProblem(name).empty() && isFolder(it->path()) &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    std::sort(names.begin() + 1, names.end());
    std::vector<Entry> entries;
    for (auto& name : names)
        entries.push_back({name, name == current});
    return entries;
}

// The four files of a folder, a missing one as its factory text; none (and result says why)
// when one is there but cannot be read.
std::optional<std::vector<std::string>> ProfileStore::readSet(const fs::path& folder,
                                                              Result& result) const {
    std::vector<std::string> texts;
    for (const std::string& fileName : fileNames()) {
        FileContents file = readRegularFile(folder / fileName, kMaxFileBytes);
        if (file.refusal == FileRefusal::Missing) {
            texts.push_back(factoryText(fileName));
        } else if (file.ok()) {
            texts.push_back(std::move(file.text));
        } else {
            result = failure("cannot read \"" + (folder / fileName).string() + "\": " + file.why() +
                             "; nothing was changed");
            return std::nullopt;
        }
    }
    return texts;
}

ProfileStore::Result ProfileStore::storeActiveInto(const std::string& name) {
    Result result;
    auto texts = readSet(settings_, result);
    if (!texts)
        return result;
    const fs::path folder = folderOf(name);
    if (!makeFolder(settings_ / kFolder) || !makeFolder(folder))
        return failure("cannot make the folder \"" + folder.string() + "\"; nothing was changed");
    for (size_t i = 0; i < texts->size(); ++i) {
        const fs::path path = folder / fileNames()[i];
        // A file the profile already holds as it is needs no write (and no flush): a switch
        // back and forth without edits writes only the chosen set.
        if (FileContents held = readRegularFile(path, kMaxFileBytes);
            held.ok() && held.text == (*texts)[i])
            continue;
        if (!writeFileAtomically(path, (*texts)[i]))
            return failure("cannot write \"" + path.string() +
                           "\"; the active settings are as "
                           "they were");
    }
    return result;
}

bool ProfileStore::finishLocked() {
    const fs::path journal = settings_ / kFolder / kJournal;
    FileContents file = readRegularFile(journal, 4096);
    if (file.refusal == FileRefusal::Missing)
        return false;
    const std::string target = trimmedLine(file.text);
    if (file.ok() && target == active()) {
        // Finished but for the journal's removal: the active files may have changed since, and
        // must not be overwritten again.
        std::error_code ec;
        fs::remove(journal, ec);
        return true;
    }
    Result ignored;
    std::optional<std::vector<std::string>> texts;
    if (file.ok() && profileNameProblem(target).empty())
        texts = readSet(folderOf(target), ignored);
    if (!texts) {
        // A journal that names nothing usable cannot be finished; the active set stays as it is
        // and the active name with it, which is what the user sees.
        std::error_code ec;
        fs::remove(journal, ec);
        return true;
    }
    for (size_t i = 0; i < texts->size(); ++i)
        if (!writeFileAtomically(settings_ / fileNames()[i], (*texts)[i]))
            return true; // the journal stays: the next operation tries again
    if (!writeFileAtomically(settings_ / kActiveFile, target + "\n"))
        return true;
    std::error_code ec;
    fs::remove(journal, ec);
    return true;
}

bool ProfileStore::finishInterruptedSwitch() {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(settings_ / kFolder / kJournal, ec)))
        return false; // the usual case, without taking the lock
    FolderLock lock(settings_);
    return finishLocked();
}

ProfileStore::Result ProfileStore::save(const std::string& name) {
    if (Result bad = badName(name); !bad)
        return bad;
    FolderLock lock(settings_);
    finishLocked();
    return storeActiveInto(name);
}

ProfileStore::Result ProfileStore::create(const std::string& name) {
    if (Result bad = badName(name); !bad)
        return bad;
    FolderLock lock(settings_);
    finishLocked();
    if (exists(name))
        return failure("a profile named \"" + name + "\" exists already");
    return storeActiveInto(name);
}

ProfileStore::Result ProfileStore::duplicate(const std::string& from, const std::string& copy) {
    if (Result bad = badName(copy); !bad)
        return bad;
    FolderLock lock(settings_);
    finishLocked();
    if (!exists(from))
        return failure("no profile named \"" + from + "\"");
    if (exists(copy))
        return failure("a profile named \"" + copy + "\" exists already");
    if (from == active())
        return storeActiveInto(copy);
    Result result;
    auto texts = readSet(folderOf(from), result);
    if (!texts)
        return result;
    const fs::path folder = folderOf(copy);
    if (!makeFolder(settings_ / kFolder) || !makeFolder(folder))
        return failure("cannot make the folder \"" + folder.string() + "\"");
    for (size_t i = 0; i < texts->size(); ++i)
        if (!writeFileAtomically(folder / fileNames()[i], (*texts)[i]))
            return failure("cannot write \"" + (folder / fileNames()[i]).string() + "\"");
    return result;
}

ProfileStore::Result ProfileStore::use(const std::string& name) {
    if (Result bad = badName(name); !bad)
        return bad;
    FolderLock lock(settings_);
    finishLocked();
    const std::string current = active();
    if (name == current)
        return {};
    if (!exists(name))
        return failure("no profile named \"" + name + "\"; nothing was changed");
    Result result;
    // Read first: a file that cannot be read stops the switch before anything changes.
    auto chosen = readSet(folderOf(name), result);
    if (!chosen)
        return result;
    if (result = storeActiveInto(current); !result)
        return result;
    const fs::path journal = settings_ / kFolder / kJournal;
    if (!writeFileAtomically(journal, name + "\n"))
        return failure("cannot write \"" + journal.string() + "\"; nothing was changed");
    for (size_t i = 0; i < chosen->size(); ++i) {
        if (!writeFileAtomically(settings_ / fileNames()[i], (*chosen)[i]))
            return failure("cannot write \"" + (settings_ / fileNames()[i]).string() +
                           "\"; the switch is finished by the next profile command");
        if (crashPoint_ && !crashPoint_(static_cast<int>(i) + 1))
            return failure("stopped");
    }
    if (!writeFileAtomically(settings_ / kActiveFile, name + "\n"))
        return failure("cannot write \"" + (settings_ / kActiveFile).string() +
                       "\"; the switch is finished by the next profile command");
    std::error_code ec;
    fs::remove(journal, ec); // a journal left behind is finished again, which changes nothing
    return result;
}

ProfileStore::Result ProfileStore::rename(const std::string& from, const std::string& to) {
    if (Result bad = badName(to); !bad)
        return bad;
    FolderLock lock(settings_);
    finishLocked();
    if (from == kDefaultProfile)
        return failure("the default profile keeps its name");
    if (!exists(from))
        return failure("no profile named \"" + from + "\"");
    if (exists(to))
        return failure("a profile named \"" + to + "\" exists already");
    const bool isActive = from == active();
    std::error_code ec;
    if (isFolder(folderOf(from))) {
        fs::rename(folderOf(from), folderOf(to), ec);
        if (ec)
            return failure("cannot rename \"" + folderOf(from).string() + "\": " + ec.message());
    }
    // The active profile's folder may not exist yet; its name alone changes. A crash between
    // the two steps leaves the active set under the old name, to be stored there at the next
    // switch: a name to tidy, nothing lost.
    if (isActive && !writeFileAtomically(settings_ / kActiveFile, to + "\n"))
        return failure("cannot write \"" + (settings_ / kActiveFile).string() + "\"");
    renameInRules(from, to);
    return {};
}

ProfileStore::Result ProfileStore::remove(const std::string& name) {
    FolderLock lock(settings_);
    finishLocked();
    if (name == kDefaultProfile)
        return failure("the default profile cannot be deleted");
    if (!exists(name))
        return failure("no profile named \"" + name + "\"");
    if (name == active())
        return failure("\"" + name + "\" is the active profile; switch to another one first");
    // Out of sight by one rename first, so a crash while its files go leaves no half profile in
    // the list (list() skips names with a leading dot).
    const fs::path doomed = settings_ / kFolder / ("." + name + ".deleted");
    std::error_code ec;
    fs::remove_all(doomed, ec);
    fs::rename(folderOf(name), doomed, ec);
    if (ec)
        return failure("cannot delete \"" + folderOf(name).string() + "\": " + ec.message());
    fs::remove_all(doomed, ec);
    renameInRules(name, {});
    return {};
}

fs::path ProfileStore::rulesPath() const {
    return settings_ / kFolder / kProfileRulesFile;
}

ParsedProfileRules ProfileStore::readRules() const {
    FileContents file = readRegularFile(rulesPath(), kMaxRulesBytes);
    if (file.refusal == FileRefusal::Missing)
        return {};
    if (!file.ok()) {
        ParsedProfileRules parsed;
        parsed.ok = false;
        parsed.problems.push_back("cannot read \"" + rulesPath().string() + "\": " + file.why());
        return parsed;
    }
    ParsedProfileRules parsed = parseProfileRules(file.text);
    if (!parsed.ok)
        parsed.problems.front() =
            "\"" + rulesPath().string() + "\" holds no rules: " + parsed.problems.front();
    return parsed;
}

ProfileStore::Result ProfileStore::saveRules(const ProfileRules& rules) {
    FolderLock lock(settings_);
    if (!makeFolder(settings_ / kFolder) ||
        !writeFileAtomically(rulesPath(), encodeProfileRules(rules)))
        return failure("cannot write \"" + rulesPath().string() + "\"; the rules are as they were");
    return {};
}

// A rules file that cannot be read is left alone: it is the user's to mend, and the rules it
// holds cannot be changed without losing the others.
void ProfileStore::renameInRules(const std::string& from, const std::string& to) {
    ParsedProfileRules parsed = readRules();
    if (!parsed.ok)
        return;
    ProfileRules rules = parsed.rules;
    if (to.empty()) {
        std::erase_if(rules.rules, [&](const ProfileRule& rule) { return rule.profile == from; });
        if (rules.otherwise == from)
            rules.otherwise = kDefaultProfile;
    } else {
        for (ProfileRule& rule : rules.rules)
            if (rule.profile == from)
                rule.profile = to;
        if (rules.otherwise == from)
            rules.otherwise = to;
    }
    if (!(rules == parsed.rules))
        writeFileAtomically(rulesPath(), encodeProfileRules(rules)); // a failure leaves a rule
                                                                     // that is passed over
}

} // namespace keylume

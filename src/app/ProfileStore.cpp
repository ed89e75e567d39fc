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
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string ProfileStore::unlistable() const {
    for (const fs::path& folder : {settings_, settings_ / kFolder})
        if (::faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT)
            return "cannot read the folder \"" + folder.string() + "\": " + std::strerror(errno);
    return {};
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
    // A profile that already holds the active set as it is needs no write (and no flush): a
    // switch back and forth without edits writes only the chosen set.
    Result unused;
    if (isFolder(folderOf(name)))
        if (auto held = readSet(folderOf(name), unused); held && *held == *texts)
            return result;
    return writeProfile(name, *texts);
}

// The four files go into profiles/.<name>.saving, which becomes .<name>.saved once all are on the
// disk, and then takes the profile's place (the old folder stepping aside as .<name>.deleted): a
// profile is never seen with some files new and some old, or some missing. A crash after the
// .saved rename is rolled forward by the next operation (tidyLocked), one before it leaves the
// profile as it was.
ProfileStore::Result ProfileStore::writeProfile(const std::string& name,
                                                const std::vector<std::string>& texts) {
    const fs::path profiles = settings_ / kFolder;
    const fs::path staging = profiles / ("." + name + kSavingSuffix);
    const fs::path ready = profiles / ("." + name + kSavedSuffix);
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::remove_all(ready, ec);
    if (!makeFolder(profiles) || ::mkdir(staging.c_str(), 0700) != 0)
        return failure("cannot make the folder \"" + staging.string() +
                       "\"; the profile is as it was");
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!writeFileAtomically(staging / fileNames()[i], texts[i])) {
            fs::remove_all(staging, ec);
            return failure("cannot write \"" + (staging / fileNames()[i]).string() +
                           "\"; the profile is as it was");
        }
    }
    fs::rename(staging, ready, ec);
    if (ec) {
        fs::remove_all(staging, ec);
        return failure("cannot rename \"" + staging.string() + "\": " + ec.message() +
                       "; the profile is as it was");
    }
    syncFolder(profiles);
    if (!putInPlace(name))
        return failure("cannot put \"" + ready.string() + "\" in the place of \"" +
                       folderOf(name).string() + "\"; the next profile command finishes it");
    return {};
}

// .<name>.saved becomes profiles/<name>; false when a rename fails (the next operation tries
// again, nothing is lost: the saved folder or the old one is always whole).
bool ProfileStore::putInPlace(const std::string& name) {
    const fs::path profiles = settings_ / kFolder;
    const fs::path ready = profiles / ("." + name + kSavedSuffix);
    const fs::path old = profiles / ("." + name + kDeletedSuffix);
    std::error_code ec;
    if (isFolder(folderOf(name))) {
        fs::remove_all(old, ec);
        fs::rename(folderOf(name), old, ec);
        if (ec)
            return false;
    }
    fs::rename(ready, folderOf(name), ec);
    if (ec)
        return false;
    syncFolder(profiles);
    fs::remove_all(old, ec);
    return true;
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

// Whether a killed operation left anything in profiles/: a journal, a save's folders, a deleted
// folder, temporaries. Looked at without the lock, so the usual case takes none.
bool ProfileStore::leftovers() const {
    const auto temporary = [](const fs::path& path) {
        return path.filename().string().ends_with(".tmp");
    };
    std::error_code ec;
    for (fs::directory_iterator it(settings_ / kFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || temporary(it->path()))
            return true;
        if (!isFolder(it->path()))
            continue;
        std::error_code inner;
        for (fs::directory_iterator file(it->path(), inner); !inner && file != end;
             file.increment(inner))
            if (temporary(file->path()))
                return true;
    }
    return false;
}

void ProfileStore::tidyLocked() {
    finishLocked();
    const fs::path profiles = settings_ / kFolder;
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(profiles, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    const auto nameWith = [](const std::string& entry, const char* suffix) -> std::string {
        if (!entry.starts_with('.') || !entry.ends_with(suffix))
            return {};
        std::string name = entry.substr(1, entry.size() - 1 - std::strlen(suffix));
        return profileNameProblem(name).empty() ? name : std::string();
    };
    // A save that was written whole takes its place first: its old folder is among the rest.
    for (const fs::path& entry : entries)
        if (std::string name = nameWith(entry.filename().string(), kSavedSuffix);
            !name.empty() && isFolder(entry))
            putInPlace(name);
    for (const fs::path& entry : entries) {
        const std::string file = entry.filename().string();
        if ((!nameWith(file, kSavingSuffix).empty() || !nameWith(file, kDeletedSuffix).empty()) &&
            isFolder(entry))
            fs::remove_all(entry, ec);
        else if (isFolder(entry) && profileNameProblem(file).empty())
            removeStaleTemporariesIn(entry);
    }
    removeStaleTemporariesIn(profiles);
}

bool ProfileStore::finishInterruptedSwitch() {
    if (!leftovers())
        return false; // the usual case, without taking the lock
    FolderLock lock(settings_);
    tidyLocked();
    return true;
}

void ProfileStore::finishSwitchesUnderEveryLock() {
    FolderLock::setRecovery([](const fs::path& folder) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(folder / kFolder / kJournal, ec)))
            ProfileStore(folder).finishLocked();
    });
}

ProfileStore::Result ProfileStore::save(const std::string& name) {
    if (Result bad = badName(name); !bad)
        return bad;
    FolderLock lock(settings_);
    tidyLocked();
    return storeActiveInto(name);
}

ProfileStore::Result ProfileStore::create(const std::string& name) {
    if (Result bad = badName(name); !bad)
        return bad;
    FolderLock lock(settings_);
    tidyLocked();
    if (exists(name))
        return failure("a profile named \"" + name + "\" exists already");
    return storeActiveInto(name);
}

ProfileStore::Result ProfileStore::duplicate(const std::string& from, const std::string& copy) {
    if (Result bad = badName(copy); !bad)
        return bad;
    FolderLock lock(settings_);
    tidyLocked();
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
    return writeProfile(copy, *texts);
}

ProfileStore::Result ProfileStore::use(const std::string& name) {
    if (Result bad = badName(name); !bad)
        return bad;
    FolderLock lock(settings_);
    tidyLocked();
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
    tidyLocked();
    if (from == kDefaultProfile)
        return failure("the default profile keeps its name");
    if (!exists(from))
        return failure("no profile named \"" + from + "\"");
    if (exists(to))
        return failure("a profile named \"" + to + "\" exists already");
    // The rules are read first: a rules file that cannot be rewritten whole stops the rename
    // before anything changes, rather than leave rules naming a profile that is gone.
    std::optional<std::string> rules;
    if (Result read = rulesRenamed(from, to, rules); !read)
        return read;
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
    return writeRules(rules, "the profile was renamed");
}

ProfileStore::Result ProfileStore::remove(const std::string& name) {
    if (Result bad = badName(name); !bad)
        return bad;
    FolderLock lock(settings_);
    tidyLocked();
    if (name == kDefaultProfile)
        return failure("the default profile cannot be deleted");
    if (!exists(name))
        return failure("no profile named \"" + name + "\"");
    if (name == active())
        return failure("\"" + name + "\" is the active profile; switch to another one first");
    std::optional<std::string> rules;
    if (Result read = rulesRenamed(name, {}, rules); !read)
        return read;
    // Out of sight by one rename first, so a crash while its files go leaves no half profile in
    // the list (list() skips names with a leading dot).
    const fs::path doomed = settings_ / kFolder / ("." + name + kDeletedSuffix);
    std::error_code ec;
    fs::remove_all(doomed, ec);
    fs::rename(folderOf(name), doomed, ec);
    if (ec)
        return failure("cannot delete \"" + folderOf(name).string() + "\": " + ec.message());
    fs::remove_all(doomed, ec);
    return writeRules(rules, "the profile was deleted");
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

// The rules file's text with every rule naming from renamed to `to`, or dropped when to is empty
// (an otherwise naming it becomes "default"); the document is edited as it stands, so every other
// rule, attribute and element is kept, however many there are. text stays empty when nothing
// changes. A rules file that is there but cannot be read whole (too large, not readable) is an
// error: rewriting it would lose the rules it holds, and leaving it would keep them naming a
// profile that is gone.
ProfileStore::Result ProfileStore::rulesRenamed(const std::string& from, const std::string& to,
                                                std::optional<std::string>& text) const {
    FileContents file = readRegularFile(rulesPath(), kMaxRulesBytes);
    if (file.refusal == FileRefusal::Missing)
        return {};
    if (!file.ok())
        return failure("cannot read \"" + rulesPath().string() + "\": " + file.why() +
                       "; nothing was changed (mend or remove the file first)");
    // A file that holds no rules at all is the user's to mend, and is left as it is: no rule in
    // it is read, none can be lost.
    pugi::xml_document doc;
    pugi::xml_node root;
    if (doc.load_buffer(file.text.data(), file.text.size(), pugi::parse_default,
                        pugi::encoding_utf8))
        root = doc.child("rules");
    if (!root)
        return {};
    bool changed = false;
    for (pugi::xml_node rule = root.child("rule"); rule;) {
        const pugi::xml_node next = rule.next_sibling("rule");
        if (pugi::xml_attribute profile = rule.attribute("profile"); profile.as_string() == from) {
            if (to.empty())
                root.remove_child(rule);
            else
                profile.set_value(to.c_str());
            changed = true;
        }
        rule = next;
    }
    if (pugi::xml_attribute otherwise = root.attribute("otherwise");
        otherwise && otherwise.as_string() == from) {
        otherwise.set_value(to.empty() ? kDefaultProfile : to.c_str());
        changed = true;
    }
    if (changed)
        text = xmlText(doc);
    return {};
}

ProfileStore::Result ProfileStore::writeRules(const std::optional<std::string>& text,
                                              const std::string& done) {
    if (text && !writeFileAtomically(rulesPath(), *text))
        return failure(done + ", but \"" + rulesPath().string() +
                       "\" could not be written: its rules still name the old profile");
    return {};
}

} // namespace keylume

#pragma once
// Named sets of the four settings files. The files at the top of the settings folder stay the
// active set, in their own format, so everything that reads them is unchanged; each profile is a
// folder profiles/<name>/ holding its own record.xml, macro.xml, ledeffect.xml and sidemodel.xml,
// and the file "active-profile" beside the active set names the profile they belong to ("default"
// when it is missing). Front ends that stay open follow a switch through their change watch,
// as they follow any other program's change.
//
// Every operation runs under the settings folder's lock (FolderLock), the one every writer of the
// four files takes, so a front end's save never falls between the files of a switch.
//
// A switch from N to T: (1) T's four files are read and the active four are read, so that a file
// that cannot be read stops the switch before anything changed; (2) the active files are stored
// into profiles/N/; (3) a journal file profiles/.switching naming T is written; (4) T's files
// replace the active ones, each by an atomic rename; (5) "active-profile" becomes T; (6) the
// journal goes. Four files cannot be replaced by one rename, so the switch as a whole is made
// atomic by rolling forward: a crash before (3) leaves the active set N's, whole (profiles/N/ then
// holds a mix of N's older and newer copies, all N's own, and the active set still has the
// newest); a crash after (3) leaves a journal, and the next operation of any program (and the
// next start of a front end, through loadSettingsFiles) first copies T's untouched files into
// place again and names T. No file is lost at any point: N's values are safe in profiles/N/
// before the first active file changes, and T's folder is only read. Each step is written to the
// disk before the next (writeFileAtomically flushes the file and its folder).
//
// A save (save, create, duplicate, and the store of step 2 when anything changed) writes the four
// files into profiles/.<name>.saving, renames that to .<name>.saved once all are on the disk and
// then puts it in the profile's place, the old folder stepping aside as .<name>.deleted: a profile
// is whole, old or new, at every moment, and the next operation rolls a .saved forward. It also
// clears what killed operations left (half-written saves, deleted folders, temporaries).
//
// A missing file (a profile saved before that file was first written) stands for that file's
// factory values: the empty binding table and macro library, the factory lights.
//
// The rules of automatic switching (ProfileRules) are kept in profiles/rules.xml. A rename
// changes the rules that name the old name; a delete drops the rules that name the profile (and
// an otherwise naming it becomes "default"), so a profile made later under that name is not
// chosen by a forgotten rule. The rules file is edited as it stands, every other rule kept; one
// that cannot be read whole stops the rename or delete before anything changes. A crash between
// the two steps leaves a rule naming a profile that is not there, which switching passes over.

#include "app/ProfileRules.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace keylume {

class ProfileStore {
public:
    static constexpr const char* kActiveFile = "active-profile";
    static constexpr const char* kFolder = "profiles";
    static constexpr const char* kJournal = ".switching";
    // profiles/.<name><suffix>: a save being written, one written whole, an old folder going.
    static constexpr const char* kSavingSuffix = ".saving";
    static constexpr const char* kSavedSuffix = ".saved";
    static constexpr const char* kDeletedSuffix = ".deleted";

    struct Result {
        bool ok = true;
        bool usage = false; // the request itself was wrong (a bad name): nothing was tried
        std::string error;  // one line for the user; says what was left as it was
        explicit operator bool() const { return ok; }
    };

    struct Entry {
        std::string name;
        bool active = false;
    };

    explicit ProfileStore(std::filesystem::path settingsFolder);

    // The active profile's name: "active-profile" read, or "default" when it is missing or does
    // not hold a usable name.
    std::string active() const;

    // The default profile, the active one and every folder of profiles/ with a usable name,
    // sorted by their bytes with the default first.
    std::vector<Entry> list() const;

    bool exists(const std::string& name) const;

    // Why the profiles cannot be listed (the settings folder or profiles/ may not be read or
    // searched by this user); empty when they can. list() alone would show only "default".
    std::string unlistable() const;

    // Stores the active set into profiles/<name>/ (made when new), replacing what it held. The
    // active profile stays what it was.
    Result save(const std::string& name);
    // save(), but refuses a name that is taken (the window's "New" and "Duplicate").
    Result create(const std::string& name);
    // A copy of profile from under the name copy (the window's "Duplicate"); the active
    // profile's copy takes the active files as they are now.
    Result duplicate(const std::string& from, const std::string& copy);
    // Makes name the active profile (see above). Nothing happens when it is already active.
    Result use(const std::string& name);
    // The default profile keeps its name; the new name must be free.
    Result rename(const std::string& from, const std::string& to);
    // Not the default profile, and not the active one (switch away first).
    Result remove(const std::string& name);

    // profiles/rules.xml: a missing file is the defaults (switching off), a file that cannot be
    // read or is not rules is the defaults with ok false and the reason first in problems.
    // Readers need no lock: the file is replaced by an atomic rename.
    ParsedProfileRules readRules() const;
    Result saveRules(const ProfileRules& rules);
    std::filesystem::path rulesPath() const;

    // Finishes what a killed program left (see above): a switch, a save, a delete, temporary
    // files; false when nothing waited. Every operation above does it first.
    bool finishInterruptedSwitch();

    // Makes every program's first hold of a settings folder's lock finish an interrupted switch
    // first, so a change written to the active files is never copied over by the switch's end.
    // Called once by each front end's composition root.
    static void finishSwitchesUnderEveryLock();

    // Tests: called after each active file is replaced during a switch, with the count replaced
    // so far; returning false ends the switch there, as a crash would (the journal stays).
    void setCrashPoint(std::function<bool(int replaced)> crashPoint) {
        crashPoint_ = std::move(crashPoint);
    }

    // The factory text of one of the four settings files (by its file name).
    static std::string factoryText(const std::string& fileName);
    static const std::vector<std::string>& fileNames();

private:
    std::filesystem::path folderOf(const std::string& name) const;
    Result storeActiveInto(const std::string& name);
    std::optional<std::vector<std::string>> readSet(const std::filesystem::path& folder,
                                                    Result& result) const;
    Result writeProfile(const std::string& name, const std::vector<std::string>& texts);
    bool putInPlace(const std::string& name);
    bool finishLocked();
    bool leftovers() const;
    // Under the lock: finishes or clears what a killed operation left (see above).
    void tidyLocked();
    Result rulesRenamed(const std::string& from, const std::string& to,
                        std::optional<std::string>& text) const;
    Result writeRules(const std::optional<std::string>& text, const std::string& done);

    std::filesystem::path settings_;
    std::function<bool(int)> crashPoint_;
};

} // namespace keylume

// Profiles: named sets of the four settings files, the active set at the top of the folder.

#include "app/ProfileName.h"
#include "app/ProfileStore.h"
#include "config/FolderLock.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace keylume;
using keylume::test::readFile;
using keylume::test::TempFolder;
using keylume::test::writeFile;
namespace fs = std::filesystem;

namespace {

// A recognisable text for each file of a set.
void writeSet(const fs::path& folder, const std::string& tag) {
    // Each file of the set gets XML naming both the tag and the file, so no two files in two sets
    // are alike and setOf comparisons catch any file landing in the wrong place.
    fs::create_directories(folder);
    for (const auto& file : ProfileStore::fileNames())
        writeFile(folder / file, "<?xml version=\"1.0\"?>\n<" + tag + " file=\"" + file + "\"/>\n");
}

// Only the set's own file names are read, so other entries in the folder never affect a
// comparison.
std::map<std::string, std::string> setOf(const fs::path& folder) {
    std::map<std::string, std::string> texts;
    for (const auto& file : ProfileStore::fileNames())
        texts[file] = readFile(folder / file);
    return texts;
}

// An active entry is marked with "*", so one vector checks the listing's order and which profile
// is active; the expected lists put default first.
std::vector<std::string> names(const ProfileStore& store) {
    std::vector<std::string> out;
    for (const auto& entry : store.list())
        out.push_back(entry.name + (entry.active ? "*" : ""));
    return out;
}

} // namespace

TEST(ProfileName, RefusesWhatCannotBeOneFolderNameAndKeepsAnyScript) {
    // A name of exactly kProfileNameMaxBytes bytes passes and one byte more is refused below, so
    // the limit is inclusive.
    for (std::string good : std::vector<std::string>{
             "work", "Game 2", "игры", "ゲーム", "عمل", "a.b", "x-y_z",
             std::string(kProfileNameMaxBytes, 'a'), std::string("\xF0\x9F\x8E\xAE")})
        EXPECT_EQ(profileNameProblem(good), "") << good;
    // The three-argument std::string("a\0b", 3) keeps the embedded NUL, which the plain literal
    // would cut off at 'a'.
    for (std::string bad : std::vector<std::string>{
             std::string(), std::string(kProfileNameMaxBytes + 1, 'a'), std::string("a/b"),
             std::string("a\\b"), std::string(".hidden"), std::string(".."), std::string("a\tb"),
             std::string("a\nb"), std::string("a\0b", 3), std::string(" lead"),
             std::string("trail "), std::string("rules.xml"), std::string("\xC3"),
             std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("\xC2\x85")})
        EXPECT_NE(profileNameProblem(bad), "") << bad;
    // 22 three-byte characters are 66 bytes: the limit is in bytes.
    std::string cjk;
    // Each pass appends one three-byte sequence, giving 22 characters but 66 bytes.
    for (int i = 0; i < 22; ++i)
        cjk += "\xE6\xB8\xB8";
    EXPECT_NE(profileNameProblem(cjk), "");
}

// A folder with files but no profiles/ counts as the default profile being active.
TEST(ProfileStore, SwitchesStoreTheActiveSetAndPutTheChosenOneInPlace) {
    TempFolder dir;
    writeSet(dir.path, "home");
    ProfileStore store(dir.path);
    EXPECT_EQ(store.active(), "default");
    EXPECT_EQ(names(store), (std::vector<std::string>{"default*"}));

    writeSet(dir / "profiles" / "ゲーム", "game");
    const auto game = setOf(dir / "profiles" / "ゲーム");
    const auto home = setOf(dir.path);
    // The streamed message is only evaluated when the assertion fails, so the second use() call
    // runs only to show the error.
    ASSERT_TRUE(store.use("ゲーム")) << store.use("ゲーム").error;
    // One switch moves three things: the top-level set goes to profiles/default, the chosen set
    // comes to the top, and active-profile records its name followed by a newline.
    EXPECT_EQ(setOf(dir.path), game);
    EXPECT_EQ(setOf(dir / "profiles" / "default"), home);
    EXPECT_EQ(readFile(dir / "active-profile"), "ゲーム\n");
    EXPECT_EQ(names(store), (std::vector<std::string>{"default", "ゲーム*"}));

    // What was changed while active goes with the profile.
    writeFile(dir / "record.xml", "<?xml version=\"1.0\"?>\n<changed/>\n");
    ASSERT_TRUE(store.use("default"));
    EXPECT_EQ(setOf(dir.path), home);
    EXPECT_EQ(readFile(dir / "profiles" / "ゲーム" / "record.xml"),
              "<?xml version=\"1.0\"?>\n<changed/>\n");
    // No .switching marker remains once a switch has finished.
    EXPECT_FALSE(fs::exists(dir / "profiles" / ".switching"));
    EXPECT_TRUE(store.use("default")); // already active: nothing to do
}

// An empty profile folder still switches: each missing file is written with
// ProfileStore::factoryText for that file.
TEST(ProfileStore, AProfileWithoutAFileGetsThatFilesFactoryValues) {
    TempFolder dir;
    writeSet(dir.path, "home");
    fs::create_directories(dir / "profiles" / "empty");
    ProfileStore store(dir.path);
    ASSERT_TRUE(store.use("empty"));
    for (const auto& file : ProfileStore::fileNames())
        EXPECT_EQ(readFile(dir.path / file), ProfileStore::factoryText(file)) << file;
    EXPECT_NE(ProfileStore::factoryText("ledeffect.xml").find("effect"), std::string::npos);
}

// Everything that cannot be done says why and changes nothing.
TEST(ProfileStore, RefusedRequestsChangeNothing) {
    TempFolder dir;
    writeSet(dir.path, "home");
    ProfileStore store(dir.path);
    ASSERT_TRUE(store.save("work"));
    ASSERT_TRUE(store.save("play"));
    // record.xml as a folder makes the broken profile's files unreadable, so switching to it must
    // fail while it stays listed.
    fs::create_directories(dir / "profiles" / "broken" / "record.xml"); // a folder: unreadable
    const auto before = setOf(dir.path);

    struct Case {
        const char* what;
        ProfileStore::Result result;
        bool usage;
    };
    // The calls run in order as the array is built, each on the state the previous ones left;
    // usage is true only for requests refused by their arguments (bad or empty names) and false
    // for those refused by the store's state.
    const Case cases[] = {
        {"bad name", store.use("../x"), true},
        {"delete no name", store.remove(""), true},
        {"unknown", store.use("nothing"), false},
        {"unreadable file", store.use("broken"), false},
        {"delete default", store.remove("default"), false},
        {"rename default", store.rename("default", "other"), false},
        {"rename onto taken", store.rename("work", "play"), false},
        {"rename to bad", store.rename("work", ".x"), true},
        {"create taken", store.create("work"), false},
        {"duplicate onto taken", store.duplicate("work", "play"), false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result.ok) << c.what;
        EXPECT_FALSE(c.result.error.empty()) << c.what;
        EXPECT_EQ(c.result.usage, c.usage) << c.what;
    }
    // After ten refusals the top-level files, the active name and the listing are all as before.
    EXPECT_EQ(setOf(dir.path), before);
    EXPECT_EQ(store.active(), "default");
    EXPECT_EQ(names(store), (std::vector<std::string>{"default*", "broken", "play", "work"}));

    // Only once work is active is removing it refused, since the active profile cannot be deleted.
    ASSERT_TRUE(store.use("work"));
    EXPECT_FALSE(store.remove("work").ok); // the active profile stays
}

TEST(ProfileStore, RenameDuplicateAndDeleteFollowTheActiveName) {
    TempFolder dir;
    writeSet(dir.path, "home");
    ProfileStore store(dir.path);
    writeSet(dir / "profiles" / "work", "work");
    ASSERT_TRUE(store.use("work"));
    // Renaming the active profile renames it in the store's record too, so active() follows.
    ASSERT_TRUE(store.rename("work", "Arbeit"));
    EXPECT_EQ(store.active(), "Arbeit");
    ASSERT_TRUE(store.duplicate("Arbeit", "copy"));
    // The active set lives at the top of the folder, so duplicating the active profile copies the
    // top-level files.
    EXPECT_EQ(setOf(dir / "profiles" / "copy"), setOf(dir.path));
    // Duplicating a stored profile copies its folder under profiles/.
    ASSERT_TRUE(store.duplicate("default", "home2"));
    EXPECT_EQ(readFile(dir / "profiles" / "home2" / "record.xml"),
              readFile(dir / "profiles" / "default" / "record.xml"));
    ASSERT_TRUE(store.remove("copy"));
    EXPECT_FALSE(fs::exists(dir / "profiles" / "copy"));
    EXPECT_EQ(names(store), (std::vector<std::string>{"default", "Arbeit*", "home2"}));
}

// A crash after k of the four active files were replaced: nothing is lost, and the next
// operation (or the next start) finishes the switch.
TEST(ProfileStore, ASwitchStoppedHalfWayIsFinishedAndLosesNothing) {
    // For each k the predicate is told how many active files were replaced so far, and every k
    // makes use() fail partway; stored sets are compared so each crash point is shown to lose
    // nothing.
    for (int k = 1; k <= 4; ++k) {
        TempFolder dir;
        writeSet(dir.path, "home");
        writeSet(dir / "profiles" / "game", "game");
        const auto home = setOf(dir.path);
        const auto game = setOf(dir / "profiles" / "game");
        ProfileStore crashing(dir.path);
        crashing.setCrashPoint([k](int replaced) { return replaced < k; });
        EXPECT_FALSE(crashing.use("game").ok) << k;
        // The outgoing set was already stored in profiles/default before any top-level file was
        // replaced.
        EXPECT_EQ(setOf(dir / "profiles" / "default"), home) << k; // stored before any change
        EXPECT_EQ(setOf(dir / "profiles" / "game"), game) << k;

        // A fresh store on the same folder finishes the switch once (true), leaving game active
        // and its set at the top; a second call finds nothing to do.
        ProfileStore next(dir.path);
        EXPECT_TRUE(next.finishInterruptedSwitch()) << k;
        EXPECT_EQ(next.active(), "game") << k;
        EXPECT_EQ(setOf(dir.path), game) << k;
        EXPECT_FALSE(next.finishInterruptedSwitch()) << k;
        // Switching back restores home exactly and leaves game's stored set intact, so no file was
        // lost or mixed between the two.
        ASSERT_TRUE(next.use("default")) << k;
        EXPECT_EQ(setOf(dir.path), home) << k;
        EXPECT_EQ(setOf(dir / "profiles" / "game"), game) << k;
    }
}

// Every writer takes the folder's lock, and the first hold finishes a switch that a killed
// program left: a change written after it lands in the profile switched to, and is not copied
// over by the switch's end.
TEST(ProfileStore, AWriterAfterAKilledSwitchFinishesItFirst) {
    // Set before any lock is taken, so that the FolderLock below finishes the killed switch before
    // its write.
    ProfileStore::finishSwitchesUnderEveryLock();
    TempFolder dir;
    writeSet(dir.path, "home");
    writeSet(dir / "profiles" / "game", "game");
    const auto home = setOf(dir.path);
    ProfileStore killed(dir.path);
    killed.setCrashPoint([](int replaced) { return replaced < 2; });
    ASSERT_FALSE(killed.use("game").ok);

    const std::string changed = "<?xml version=\"1.0\"?>\n<changed/>\n";
    {
        // The lock covers only the write and is released at the closing brace, before the store is
        // built.
        FolderLock lock(dir.path); // as BindingTable, MacroLibrary and the lights take it
        writeFile(dir / "record.xml", changed);
    }
    ProfileStore store(dir.path);
    EXPECT_EQ(store.active(), "game");
    EXPECT_FALSE(fs::exists(dir / "profiles" / ".switching"));
    ASSERT_TRUE(store.use("default"));
    // The write made under the lock ended in game's set and was not overwritten when the switch
    // was finished, then went into profiles/game on the way back to default.
    EXPECT_EQ(readFile(dir / "profiles" / "game" / "record.xml"), changed);
    EXPECT_EQ(setOf(dir.path), home);
}

// A save is whole at every moment: what a killed save, delete or write left in profiles/ is
// rolled forward or cleared by the next operation, and nothing else is touched.
TEST(ProfileStore, WhatKilledOperationsLeftIsFinishedOrClearedByTheNext) {
    // A process id that is surely gone: a child that has been reaped.
    const pid_t child = ::fork();
    // The child exits at once and is reaped by waitpid, so its process id names no running
    // process, while getppid gives a process that is running.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());

    struct Case {
        const char* what;
        std::function<void(const fs::path& profiles)> plant;
        std::string workTag; // what profiles/work holds afterwards
    };
    // Each case plants what a killed operation leaves under profiles/: a half-written .saving
    // folder is discarded, a whole .saved folder replaces work, a .saved folder beside a
    // moved-away .work.deleted becomes work, a .deleted folder is removed, and temporaries named
    // with the dead process id are removed wherever they lie.
    const Case cases[] = {
        {"save killed while writing: the old profile stays",
         [](const fs::path& p) {
             fs::create_directories(p / ".work.saving");
             writeFile(p / ".work.saving" / "record.xml", "<new/>");
         },
         "old"},
        {"save written whole: it takes its place",
         [](const fs::path& p) { writeSet(p / ".work.saved", "new"); }, "new"},
        {"save killed between its two renames",
         [](const fs::path& p) {
             writeSet(p / ".work.saved", "new");
             fs::rename(p / "work", p / ".work.deleted");
         },
         "new"},
        {"delete killed after its rename",
         [](const fs::path& p) { writeSet(p / ".gone.deleted", "gone"); }, "old"},
        {"temporaries of dead saves",
         [&](const fs::path& p) {
             writeFile(p / (".switching." + dead + ".3.tmp"), "half");
             writeFile(p / ("rules.xml." + dead + ".0.tmp"), "half");
             writeFile(p / "work" / ("record.xml." + dead + ".1.tmp"), "half");
         },
         "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        writeSet(dir.path, "home");
        writeSet(dir / "profiles" / "work", "old");
        // A temporary named with a running process id stands for a save still under way; it must
        // survive every case.
        writeFile(dir / "profiles" / ("rules.xml." + alive + ".0.tmp"), "a live save");
        c.plant(dir / "profiles");

        ProfileStore store(dir.path);
        // Something is planted in every case, so the call must report work done.
        ASSERT_TRUE(store.finishInterruptedSwitch());
        // The full recursive listing must be exactly work, its files and the live temporary; any
        // leftover folder or temporary fails the comparison.
        std::set<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "profiles"))
            left.insert(fs::relative(entry.path(), dir / "profiles").string());
        std::set<std::string> expected{"work", "rules.xml." + alive + ".0.tmp"};
        for (const auto& file : ProfileStore::fileNames())
            expected.insert("work/" + file);
        EXPECT_EQ(left, expected);
        // The live temporary is removed by hand, since the store leaves it in place.
        fs::remove(dir / "profiles" / ("rules.xml." + alive + ".0.tmp"));
        // A set written with the case's tag gives the texts profiles/work must hold afterwards,
        // "old" or "new".
        TempFolder tagged;
        writeSet(tagged.path, c.workTag);
        EXPECT_EQ(setOf(dir / "profiles" / "work"), setOf(tagged.path));
        EXPECT_FALSE(store.finishInterruptedSwitch()); // nothing left to do
    }
}

// Renaming or deleting a profile edits the rules file as it stands: every rule is kept however
// many there are; one that cannot be read whole stops the request before anything changes.
TEST(ProfileStore, RulesFollowARenameOrDeleteWithoutLosingAny) {
    TempFolder dir;
    writeSet(dir.path, "home");
    ProfileStore store(dir.path);
    ASSERT_TRUE(store.save("game"));
    ASSERT_TRUE(store.save("work"));
    std::string many = "<?xml version=\"1.0\"?>\n<rules enabled=\"1\" otherwise=\"game\">\n";
    // Odd i name game and even i name work, so each profile has 10000 of the 20000 rules.
    for (int i = 0; i < 20000; ++i)
        many += "\t<rule class=\"app" + std::to_string(i) + "\" profile=\"" +
                (i % 2 ? "game" : "work") + "\" />\n";
    many += "</rules>\n";
    writeFile(store.rulesPath(), many);
    // Counts occurrences by searching again from one past each hit.
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };

    // The rename rewrites all 10000 game rules and the otherwise attribute; the work rules are
    // kept.
    ASSERT_TRUE(store.rename("game", "play"));
    std::string rules = readFile(store.rulesPath());
    EXPECT_EQ(count(rules, "profile=\"play\""), 10000u);
    EXPECT_EQ(count(rules, "profile=\"work\""), 10000u);
    EXPECT_NE(rules.find("otherwise=\"play\""), std::string::npos);
    // Deleting play drops its 10000 rules and sets otherwise to "default", leaving the 10000 work
    // rules.
    ASSERT_TRUE(store.remove("play"));
    rules = readFile(store.rulesPath());
    EXPECT_EQ(count(rules, "<rule "), 10000u);
    EXPECT_EQ(count(rules, "profile=\"work\""), 10000u);
    EXPECT_NE(rules.find("otherwise=\"default\""), std::string::npos);

    // Too large to read: refused, with the file's name, and nothing changed.
    const std::string huge = std::string(2u << 20, ' ') + "<rules/>";
    writeFile(store.rulesPath(), huge);
    const ProfileStore::Result renamed = store.rename("work", "job");
    EXPECT_FALSE(renamed.ok);
    EXPECT_NE(renamed.error.find("rules.xml"), std::string::npos) << renamed.error;
    EXPECT_FALSE(store.remove("work").ok);
    EXPECT_TRUE(fs::is_directory(dir / "profiles" / "work"));
    EXPECT_EQ(readFile(store.rulesPath()), huge);
}

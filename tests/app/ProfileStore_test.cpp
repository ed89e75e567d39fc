// Profiles: named sets of the four settings files, the active set at the top of the folder.

#include "app/ProfileName.h"
#include "app/ProfileStore.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace keylume;
using keylume::test::readFile;
using keylume::test::TempFolder;
using keylume::test::writeFile;
namespace fs = std::filesystem;

namespace {

// A recognisable text for each file of a set.
void writeSet(const fs::path& folder, const std::string& tag) {
    fs::create_directories(folder);
    for (const auto& file : ProfileStore::fileNames())
        writeFile(folder / file, "<?xml version=\"1.0\"?>\n<" + tag + " file=\"" + file + "\"/>\n");
}

std::map<std::string, std::string> setOf(const fs::path& folder) {
    std::map<std::string, std::string> texts;
    for (const auto& file : ProfileStore::fileNames())
        texts[file] = readFile(folder / file);
    return texts;
}

std::vector<std::string> names(const ProfileStore& store) {
    std::vector<std::string> out;
    for (const auto& entry : store.list())
        out.push_back(entry.name + (entry.active ? "*" : ""));
    return out;
}

} // namespace

TEST(ProfileName, RefusesWhatCannotBeOneFolderNameAndKeepsAnyScript) {
    for (std::string good : std::vector<std::string>{
             "work", "Game 2", "игры", "ゲーム", "عمل", "a.b", "x-y_z",
             std::string(kProfileNameMaxBytes, 'a'), std::string("\xF0\x9F\x8E\xAE")})
        EXPECT_EQ(profileNameProblem(good), "") << good;
    for (std::string bad : std::vector<std::string>{
             std::string(), std::string(kProfileNameMaxBytes + 1, 'a'), std::string("a/b"),
             std::string("a\\b"), std::string(".hidden"), std::string(".."), std::string("a\tb"),
             std::string("a\nb"), std::string("a\0b", 3), std::string(" lead"),
             std::string("trail "), std::string("rules.xml"), std::string("\xC3"),
             std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), std::string("\xC2\x85")})
        EXPECT_NE(profileNameProblem(bad), "") << bad;
    // 22 three-byte characters are 66 bytes: the limit is in bytes.
    std::string cjk;
    for (int i = 0; i < 22; ++i)
        cjk += "\xE6\xB8\xB8";
    EXPECT_NE(profileNameProblem(cjk), "");
}

TEST(ProfileStore, SwitchesStoreTheActiveSetAndPutTheChosenOneInPlace) {
    TempFolder dir;
    writeSet(dir.path, "home");
    ProfileStore store(dir.path);
    EXPECT_EQ(store.active(), "default");
    EXPECT_EQ(names(store), (std::vector<std::string>{"default*"}));

    writeSet(dir / "profiles" / "ゲーム", "game");
    const auto game = setOf(dir / "profiles" / "ゲーム");
    const auto home = setOf(dir.path);
    ASSERT_TRUE(store.use("ゲーム")) << store.use("ゲーム").error;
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
    EXPECT_FALSE(fs::exists(dir / "profiles" / ".switching"));
    EXPECT_TRUE(store.use("default")); // already active: nothing to do
}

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
    fs::create_directories(dir / "profiles" / "broken" / "record.xml"); // a folder: unreadable
    const auto before = setOf(dir.path);

    struct Case {
        const char* what;
        ProfileStore::Result result;
        bool usage;
    };
    const Case cases[] = {
        {"bad name", store.use("../x"), true},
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
    EXPECT_EQ(setOf(dir.path), before);
    EXPECT_EQ(store.active(), "default");
    EXPECT_EQ(names(store), (std::vector<std::string>{"default*", "broken", "play", "work"}));

    ASSERT_TRUE(store.use("work"));
    EXPECT_FALSE(store.remove("work").ok); // the active profile stays
}

TEST(ProfileStore, RenameDuplicateAndDeleteFollowTheActiveName) {
    TempFolder dir;
    writeSet(dir.path, "home");
    ProfileStore store(dir.path);
    writeSet(dir / "profiles" / "work", "work");
    ASSERT_TRUE(store.use("work"));
    ASSERT_TRUE(store.rename("work", "Arbeit"));
    EXPECT_EQ(store.active(), "Arbeit");
    ASSERT_TRUE(store.duplicate("Arbeit", "copy"));
    EXPECT_EQ(setOf(dir / "profiles" / "copy"), setOf(dir.path));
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
    for (int k = 1; k <= 4; ++k) {
        TempFolder dir;
        writeSet(dir.path, "home");
        writeSet(dir / "profiles" / "game", "game");
        const auto home = setOf(dir.path);
        const auto game = setOf(dir / "profiles" / "game");
        ProfileStore crashing(dir.path);
        crashing.setCrashPoint([k](int replaced) { return replaced < k; });
        EXPECT_FALSE(crashing.use("game").ok) << k;
        EXPECT_EQ(setOf(dir / "profiles" / "default"), home) << k; // stored before any change
        EXPECT_EQ(setOf(dir / "profiles" / "game"), game) << k;

        ProfileStore next(dir.path);
        EXPECT_TRUE(next.finishInterruptedSwitch()) << k;
        EXPECT_EQ(next.active(), "game") << k;
        EXPECT_EQ(setOf(dir.path), game) << k;
        EXPECT_FALSE(next.finishInterruptedSwitch()) << k;
        ASSERT_TRUE(next.use("default")) << k;
        EXPECT_EQ(setOf(dir.path), home) << k;
        EXPECT_EQ(setOf(dir / "profiles" / "game"), game) << k;
    }
}

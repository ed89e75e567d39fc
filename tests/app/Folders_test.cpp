/*
 * Tests resolveFolders, which turns an optional folder option, a program folder and an environment
 * lookup into a Folders value. It also tests where configFolder reads config.xml from, and how
 * prepareSettingsFolder creates folders and words its errors. The environment is faked with a map.
 * Cases on disk use a fresh temporary folder that the fixture deletes afterwards.
 */
#include "app/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

// A name missing from the map reads as unset. A name mapped to "" is still returned, as an empty
// string.
EnvironmentLookup variables(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

class FoldersOnDisk : public ::testing::Test {
protected:
    FoldersOnDisk() {
        std::string pattern = (fs::temp_directory_path() / "keylume-folders-XXXXXX").string();
        dir = mkdtemp(pattern.data());
    }
    ~FoldersOnDisk() override {
        std::error_code ec;
        // Gives the owner all rights back first, so a folder whose mode a test narrowed cannot
        // stop the removal; errors are ignored.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// Keeps the permission bits along with setuid, setgid and sticky; if stat fails, the zeroed struct
// gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Without the option, settings go to XDG_CONFIG_HOME/keylume when that is absolute, else to
// HOME/.config/keylume. An empty or relative HOME gives an empty settings path. Program and data
// always stay at the program folder.
TEST(Folders, SettingsFolderFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        fs::path settings;
    } cases[] = {
        {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, "/x/conf/keylume"},
        {{{"HOME", "/home/u"}}, "/home/u/.config/keylume"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/keylume"},
        // A relative XDG path is invalid and ignored.
        {{{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}}, "/home/u/.config/keylume"},
        // A HOME that is set but unusable is not guessed around.
        {{{"HOME", "home/u"}}, ""},
        {{{"HOME", ""}}, ""},
    };
    for (const auto& c : cases) {
        Folders f = resolveFolders(std::nullopt, "/usr/lib/keylume", variables(c.env));
        EXPECT_EQ(f.settings, c.settings) << testing::PrintToString(c.env);
        EXPECT_EQ(f.program, "/usr/lib/keylume");
        EXPECT_EQ(f.data, "/usr/lib/keylume");
        EXPECT_FALSE(f.portable);
        EXPECT_EQ(f.uires(), "/usr/lib/keylume/uires");
    }
}

// The option moves data, settings and config into one folder and sets portable, but the driver
// package stays under the program folder's driver folder.
TEST(Folders, FolderOptionHoldsEverythingButTheDriverPackage) {
    Folders f =
        resolveFolders(fs::path("/data/kb"), "/usr/lib/keylume", variables({{"HOME", "/home/u"}}));
    EXPECT_TRUE(f.portable);
    EXPECT_EQ(f.data, "/data/kb");
    EXPECT_EQ(f.settings, "/data/kb");
    EXPECT_EQ(f.configFolder(), "/data/kb");
    EXPECT_EQ(f.uires(), "/data/kb/uires");
    EXPECT_EQ(f.driver().parent_path(), "/usr/lib/keylume/driver");

    // A relative folder is taken from the current directory.
    Folders relative = resolveFolders(fs::path("kb"), "/usr/lib/keylume", variables({}));
    EXPECT_EQ(relative.settings, fs::current_path() / "kb");
}

// configFolder takes the user's settings folder if its config.xml exists in any form, else the
// system folder if its config.xml exists, else the program folder. A folder alone without the file
// is not enough.
TEST_F(FoldersOnDisk, AUsersOwnConfigWinsThenTheSystemWideOne) {
    Folders f =
        resolveFolders(std::nullopt, dir / "program",
                       variables({{"XDG_CONFIG_HOME", (dir / "conf").string()}}), dir / "etc");
    EXPECT_EQ(f.configFolder(), dir / "program"); // no settings folder, no system file yet
    fs::create_directories(f.settings);
    fs::create_directories(dir / "etc");
    EXPECT_EQ(f.configFolder(), dir / "program");
    std::ofstream(dir / "etc" / "config.xml") << "<usb />\n";
    EXPECT_EQ(f.configFolder(), dir / "etc");
    // Even a dangling link wins, so the user hears that their file cannot be read.
    fs::create_symlink(dir / "nowhere", f.settings / "config.xml");
    EXPECT_EQ(f.configFolder(), f.settings);

    // "--folder" reads its own config.xml and nothing else.
    Folders portable = resolveFolders(dir / "kb", dir / "program", variables({}), dir / "etc");
    EXPECT_EQ(portable.configFolder(), dir / "kb");
}

// On success prepareSettingsFolder returns an empty string. It creates a missing .config and
// keylume folder with mode 0700, but leaves an existing folder's mode and files as they are.
TEST_F(FoldersOnDisk, SettingsFolderIsMadePrivateOnFirstUse) {
    Folders f = resolveFolders(std::nullopt, dir / "program", variables({{"HOME", dir.string()}}));
    ASSERT_EQ(prepareSettingsFolder(f), "");
    EXPECT_TRUE(fs::is_directory(dir / ".config" / "keylume"));
    EXPECT_EQ(modeOf(dir / ".config"), 0700u);
    EXPECT_EQ(modeOf(dir / ".config" / "keylume"), 0700u);
    EXPECT_EQ(settingsFolderWritable(f), "");

    // An existing folder keeps the mode its user gave it.
    fs::permissions(f.settings,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::ofstream(f.settings / "record.xml") << "<?xml version=\"1.0\"?>\n";
    ASSERT_EQ(prepareSettingsFolder(f), "");
    EXPECT_EQ(modeOf(f.settings), 0750u);
    EXPECT_TRUE(fs::exists(f.settings / "record.xml"));
}

// An XDG path under a plain file fails at creation with the system's error text. A folder option
// must already exist as a folder, and it is never created.
TEST_F(FoldersOnDisk, FoldersThatCannotBeUsedSaySo) {
    std::ofstream(dir / "file") << "x";
    struct Case {
        std::optional<fs::path> option;
        std::map<std::string, std::string> env;
        std::string message;
    } cases[] = {
        {std::nullopt,
         {{"XDG_CONFIG_HOME", (dir / "file").string()}},
         "cannot create the configuration folder \"" + (dir / "file/keylume").string() +
             "\": Not a directory"},
        {std::nullopt,
         {{"XDG_CONFIG_HOME", (dir / "file/deeper").string()}},
         "cannot create the configuration folder \"" + (dir / "file/deeper/keylume").string() +
             "\": Not a directory"},
        {dir / "missing", {}, "the folder \"" + (dir / "missing").string() + "\" does not exist"},
        {dir / "file", {}, "the folder \"" + (dir / "file").string() + "\" is not a folder"},
    };
    for (const auto& c : cases) {
        Folders f = resolveFolders(c.option, dir, variables(c.env));
        EXPECT_EQ(prepareSettingsFolder(f), c.message);
    }
    EXPECT_FALSE(fs::exists(dir / "missing")); // a --folder DIR is never made

    // A default Folders has no settings path, and the message points the user at the two
    // variables.
    Folders none;
    EXPECT_NE(prepareSettingsFolder(none).find("set HOME or XDG_CONFIG_HOME"), std::string::npos);
}

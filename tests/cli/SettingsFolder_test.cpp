// keylumectl without --folder, as installed: config.xml from the program folder (or the user's
// own), the settings files in the user's configuration folder. HOME and XDG_CONFIG_HOME are
// given to each run, never taken from the machine.

#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace keylume;
using namespace keylume::cli;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Maps each path below dir, relative to dir, to its contents, or to "<dir>" for a folder, so two
// equal snapshots mean the same tree and the same bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        files[fs::relative(entry.path(), dir).string()] =
            entry.is_regular_file() ? readFile(entry.path()) : "<dir>";
    return files;
}

class SettingsFolderTest : public ::testing::Test {
protected:
    SettingsFolderTest() {
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of pattern, and
        // each test gets its own base folder.
        std::string pattern = (fs::temp_directory_path() / "keylume-settings-XXXXXX").string();
        base = mkdtemp(pattern.data());
        program = base / "program";
        home = base / "home";
        settings = home / ".config" / "keylume";
        fs::create_directories(program);
        fs::create_directories(home);
        // The program folder holds only a copy of the shipped config.xml, so its snapshot can show
        // whether a run wrote anything there.
        fs::copy_file(fs::path(KEYLUME_PROGRAM_DIR) / "config.xml", program / "config.xml");
        // HOME is the only variable set at first, so the settings folder defaults to
        // home/.config/keylume.
        variables["HOME"] = home.string();
    }
    // Removes every folder the test made, including settings, program and any xdg folder.
    ~SettingsFolderTest() override { fs::remove_all(base); }

    // Runs the tool with --simulate put before the given arguments and returns its exit code.
    int run(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--simulate"};
        all.insert(all.end(), args.begin(), args.end());
        // Clears both streams so out and err hold only the text of the latest run.
        out.str({});
        err.str({});
        CliEnvironment env;
        env.programFolder = program;
        // Names missing from variables read as unset, so XDG_CONFIG_HOME stays unset until a test
        // adds it.
        env.environment = [this](const char* name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end())
                return std::nullopt;
            return found->second;
        };
        return runCli(all, out, err, env);
    }

    fs::path base, program, home, settings;
    std::map<std::string, std::string> variables; // the only environment the runs see
    std::ostringstream out, err;
};

} // namespace

TEST_F(SettingsFolderTest, SettingsGoToTheConfigurationFolderAndNothingToTheProgramFolder) {
    // Saved before any run, to prove later that the program folder was left unchanged.
    const auto programBefore = snapshot(program);
    ASSERT_EQ(run({"light", "main", "19", "--brightness", "3"}), kDone) << err.str();
    ASSERT_EQ(run({"light", "side", "4", "--level", "7"}), kDone) << err.str();
    ASSERT_EQ(run({"bindings", "set", "A", "--key", "B"}), kDone) << err.str();
    EXPECT_EQ(snapshot(program), programBefore);

    struct stat st {};
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    // The settings folder must be created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The writers' lock file is empty.
    EXPECT_EQ(snapshot(settings), (std::map<std::string, std::string>{
                                      {".keylume.lock", ""},
                                      {"ledeffect.xml", readFile(settings / "ledeffect.xml")},
                                      {"record.xml", readFile(settings / "record.xml")},
                                      {"sidemodel.xml", readFile(settings / "sidemodel.xml")}}));
    ASSERT_EQ(run({"bindings"}), kDone);
    // The first listed binding is the A key set above.
    EXPECT_EQ(out.str().substr(0, 2), "A\t");

    // XDG_CONFIG_HOME moves the folder.
    variables["XDG_CONFIG_HOME"] = (base / "xdg").string();
    ASSERT_EQ(run({"bindings", "set", "C", "--key", "D"}), kDone) << err.str();
    // With XDG_CONFIG_HOME set, the settings live in its keylume subfolder rather than under HOME.
    EXPECT_TRUE(fs::exists(base / "xdg" / "keylume" / "record.xml"));
    ASSERT_EQ(run({"bindings"}), kDone);
    EXPECT_EQ(out.str().substr(0, 2), "C\t");
}

TEST_F(SettingsFolderTest, AUsersOwnConfigWinsOverTheProgramsOne) {
    // Before the user's config.xml exists, "Own Key" is unknown, so the command is rejected as a
    // usage error.
    EXPECT_EQ(run({"bindings", "set", "A", "--media", "Own Key"}), kUsageError);
    fs::create_directories(settings);
    std::ofstream(settings / "config.xml")
        << "<usb vid=\"1209\" pid=\"0001\" interface=\"01\" subdevice=\"02\" />\n"
           "<funkey><key name=\"Own Key\" code=\"c00cd\" /></funkey>\n";
    ASSERT_EQ(run({"bindings", "set", "A", "--media", "Own Key"}), kDone) << err.str();

    // One that cannot be read is not passed over for the program's.
    fs::remove(settings / "config.xml");
    // A folder with the config's name makes the user's config unreadable; the run must then fail
    // rather than fall back to the program's config.xml.
    fs::create_directory(settings / "config.xml");
    EXPECT_EQ(run({"version"}), kFailure);
    EXPECT_NE(err.str().find("cannot read \"" + (settings / "config.xml").string() +
                             "\": it is not a regular file"),
              std::string::npos)
        << err.str();
}

TEST_F(SettingsFolderTest, AConfigurationFolderThatCannotBeMadeStopsBeforeAnythingIsSent) {
    // A regular file in place of XDG_CONFIG_HOME means the keylume subfolder cannot be created
    // beneath it.
    std::ofstream(base / "file") << "not a folder";
    variables["XDG_CONFIG_HOME"] = (base / "file").string();
    EXPECT_EQ(run({"light", "main", "3"}), kFailure);
    EXPECT_EQ(err.str(), "keylumectl: cannot create the configuration folder \"" +
                             (base / "file" / "keylume").string() + "\": Not a directory\n");
    // The failed run must not have changed the file.
    EXPECT_EQ(readFile(base / "file"), "not a folder");
}

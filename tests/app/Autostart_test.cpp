/*
 * Tests the autostart folder taken from environment variables, the desktop entry text and its
 * escaping, and DesktopAutostart writing, reading and removing the entry on disk. Lookups go
 * through a map-backed EnvironmentLookup rather than the process environment. Each disk test gets
 * a fresh folder made by mkdtemp and removed afterwards.
 */
#include "app/Autostart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

// The map is captured by value, so the lookup stays valid after this returns; a name absent from
// the map reads as unset.
EnvironmentLookup variables(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Only permission and special bits are kept, so 0700 compares directly; a path that cannot be
    // stat'ed reads as 0 because st was zeroed.
    return st.st_mode & 07777;
}

class AutostartOnDisk : public ::testing::Test {
protected:
    AutostartOnDisk() {
        std::string pattern = (fs::temp_directory_path() / "keylume-autostart-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why pattern is a mutable string.
        dir = mkdtemp(pattern.data());
    }
    ~AutostartOnDisk() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST(Autostart, FolderFromTheEnvironment) {
    EXPECT_EQ(autostartFolder(variables({{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}})),
              "/x/conf/autostart");
    EXPECT_EQ(autostartFolder(variables({{"HOME", "/home/u"}})), "/home/u/.config/autostart");
    // A relative HOME gives an empty folder rather than one relative to the working directory.
    EXPECT_EQ(autostartFolder(variables({{"HOME", "relative"}})), "");
}

TEST(Autostart, EntryQuotesAndEscapesThePathAsDesktopEntriesAsk) {
    // A plain path, and one with a blank, a quote, a dollar, a backslash and a percent sign.
    const std::string plain = autostartEntryText("/usr/lib/keylume/keylume", {});
    EXPECT_NE(plain.find("\nTryExec=/usr/lib/keylume/keylume\n"), std::string::npos) << plain;
    // TryExec holds the bare path, while Exec quotes it and appends -hid.
    EXPECT_NE(plain.find("\nExec=\"/usr/lib/keylume/keylume\" -hid\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);

    const std::string odd = autostartEntryText("/opt/my \"kb\"/$x\\y%/keylume", {"--folder", "/d"});
    // In TryExec only the backslash is escaped, written as two backslashes.
    EXPECT_NE(odd.find("\nTryExec=/opt/my \"kb\"/$x\\\\y%/keylume\n"), std::string::npos) << odd;
    // In Exec a quote becomes two backslashes and a quote, a dollar two backslashes and a dollar,
    // a backslash four backslashes, and a percent sign two; the blank needs nothing inside the
    // quotes, and extra arguments are quoted the same way before -hid.
    EXPECT_NE(odd.find("\nExec=\"/opt/my \\\\\"kb\\\\\"/\\\\$x\\\\\\\\y%%/keylume\" \"--folder\" "
                       "\"/d\" -hid\n"),
              std::string::npos)
        << odd;
}

TEST_F(AutostartOnDisk, ChoosingWritesTheEntryAndUnchoosingRemovesIt) {
    const fs::path folder = dir / "conf" / "autostart";
    DesktopAutostart autostart(folder, "/usr/lib/keylume/keylume");
    EXPECT_FALSE(autostart.enabled());

    ASSERT_EQ(autostart.setEnabled(true), "");
    EXPECT_TRUE(autostart.enabled());
    EXPECT_EQ(readFile(folder / "keylume.desktop"),
              autostartEntryText("/usr/lib/keylume/keylume", {}));
    // Folders the call creates, the intermediate conf folder as well as autostart, must be 0700,
    // and the entry 0644.
    EXPECT_EQ(modeOf(dir / "conf"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "keylume.desktop"), 0644u);
    ASSERT_EQ(autostart.setEnabled(true), ""); // again: replaced, nothing left beside it
    // A single entry in the folder shows the rewrite leaves no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    ASSERT_EQ(autostart.setEnabled(false), "");
    EXPECT_FALSE(fs::exists(folder / "keylume.desktop"));
    EXPECT_EQ(autostart.setEnabled(false), "") << "nothing to remove is not a failure";
}

TEST_F(AutostartOnDisk, AnEntrySwitchedOffByTheDesktopIsNotEnabled) {
    fs::create_directories(dir / "autostart");
    DesktopAutostart autostart(dir / "autostart", "/usr/bin/keylume");
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        // Each pass overwrites the file with an entry carrying one of the two switches, which
        // alone must make enabled() false.
        std::ofstream(autostart.file()) << "[Desktop Entry]\nExec=keylume -hid\n" << line << "\n";
        EXPECT_FALSE(autostart.enabled()) << line;
    }
}

TEST_F(AutostartOnDisk, AFolderThatCannotBeUsedSaysSoAndWritesNothing) {
    // A plain file where the folder should be makes creating the folder fail.
    std::ofstream(dir / "autostart") << "a file where the folder should be";
    DesktopAutostart autostart(dir / "autostart", "/usr/bin/keylume");
    const std::string message = autostart.setEnabled(true);
    EXPECT_NE(message.find((dir / "autostart").string()), std::string::npos) << message;
    EXPECT_FALSE(autostart.enabled());
    // An empty folder path is refused with a message as well.
    EXPECT_EQ(DesktopAutostart({}, "/usr/bin/keylume").setEnabled(true).empty(), false);
}

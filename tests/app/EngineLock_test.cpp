/*
 * Tests that claimEngine lets only one EngineLock hold the engine at a time in a runtime folder
 * taken from a faked XDG_RUNTIME_DIR. It also tests that userRuntimeFolder swaps a folder open to
 * others for a private one.
 */
#include "app/EngineLock.h"

#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace keylume;
using namespace keylume::test;

namespace {
// Only XDG_RUNTIME_DIR resolves, to dir; every other variable reads as unset.
EnvironmentLookup runtimeDir(const std::filesystem::path& dir) {
    return [dir](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_RUNTIME_DIR")
            return dir.string();
        return std::nullopt;
    };
}
} // namespace

TEST(EngineLock, TheSecondClaimNamesTheHolderUntilItLetsGo) {
    TempFolder dir;
    ::chmod(dir.path.c_str(), 0700);
    auto first = std::make_unique<EngineLock>();
    ASSERT_TRUE(claimEngine(*first, "keylumectl run", runtimeDir(dir.path)));

    EngineLock second;
    EXPECT_FALSE(claimEngine(second, "keylume", runtimeDir(dir.path)));
    // The failed claim names the holder as its given name plus the process id, which is this
    // test's own process since both locks live here.
    EXPECT_EQ(second.holder(), "keylumectl run (process " + std::to_string(::getpid()) + ")");

    first.reset(); // the holder ends
    EXPECT_TRUE(claimEngine(second, "keylume", runtimeDir(dir.path)));
}

TEST(EngineLock, ARuntimeFolderOpenToOthersIsNotUsed) {
    TempFolder dir;
    ::chmod(dir.path.c_str(), 0777);
    const auto folder = userRuntimeFolder(runtimeDir(dir.path));
    ASSERT_TRUE(folder);
    EXPECT_NE(*folder, dir.path);
    struct stat st {};
    ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A relative XDG_RUNTIME_DIR leads to the same private folder as the open one.
    EXPECT_EQ(userRuntimeFolder(runtimeDir("relative/run")), folder);
}

#include "app/SettingsSaver.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempFolder {
    fs::path path =
        fs::temp_directory_path() /
        ("keylume-saver-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() { fs::remove_all(path); }
};

} // namespace

// A burst of saves (a dragged slider) ends with each file holding its last text, and no more
// writes than the burst had texts.
TEST(SettingsSaver, EachFileEndsWithItsLastText) {
    TempFolder dir;
    SettingsSaver saver;
    // Built up: "a" + std::to_string(i) trips a false -Wrestrict of GCC 12 at -O3.
    const auto text = [](char file, int i) {
        std::string out(1, file);
        out += std::to_string(i);
        return out;
    };
    for (int i = 0; i < 200; ++i) {
        saver.save(dir.path / "a.xml", text('a', i));
        saver.save(dir.path / "b.xml", text('b', i));
    }
    ASSERT_TRUE(saver.flush(std::chrono::seconds(10)));
    EXPECT_EQ(read(dir.path / "a.xml"), "a199");
    EXPECT_EQ(read(dir.path / "b.xml"), "b199");
    EXPECT_EQ(saver.writtenCount() + saver.replacedCount(), 400u);
    EXPECT_EQ(saver.failedCount(), 0u);
}

TEST(SettingsSaver, DestructionWritesWhatWaits) {
    TempFolder dir;
    {
        SettingsSaver saver;
        saver.save(dir.path / "a.xml", "first");
        saver.save(dir.path / "a.xml", "last");
    }
    EXPECT_EQ(read(dir.path / "a.xml"), "last");
}

TEST(SettingsSaver, AFailedWriteLeavesTheOldFileAndIsCounted) {
    TempFolder dir;
    SettingsSaver saver;
    saver.save(dir.path / "missing-folder" / "a.xml", "text");
    saver.save({}, "ignored");
    ASSERT_TRUE(saver.flush(std::chrono::seconds(10)));
    EXPECT_EQ(saver.failedCount(), 1u);
    EXPECT_FALSE(fs::exists(dir.path / "missing-folder"));
}

// A failed write is named among the unsaved files and tried again until the folder is back; a
// newer text for the file takes the failed one's place, and the listener hears both changes.
TEST(SettingsSaver, AFailedWriteIsTriedAgainUntilItSucceeds) {
    TempFolder dir;
    const fs::path folder = dir.path / "settings";
    const fs::path file = folder / "a.xml";
    SettingsSaver saver({}, std::chrono::milliseconds(20));
    std::atomic<int> told{0};
    saver.setUnsavedListener([&] { ++told; });
    saver.save(file, "old");
    ASSERT_TRUE(saver.flush(std::chrono::seconds(10)));
    EXPECT_EQ(saver.unsavedFiles(), std::vector<fs::path>{file});
    EXPECT_EQ(told.load(), 1);
    saver.save(file, "new");
    fs::create_directories(folder);
    // The listener is told after the list changed, outside the saver's lock: wait for both.
    EXPECT_TRUE(keylume::test_support::eventually(
        [&] { return saver.unsavedFiles().empty() && told.load() == 2; },
        std::chrono::seconds(30)));
    EXPECT_EQ(read(file), "new");
    EXPECT_EQ(told.load(), 2);
}

// Ending tries once more what still failed.
TEST(SettingsSaver, DestructionTriesTheFailedOnesOnceMore) {
    TempFolder dir;
    const fs::path file = dir.path / "later" / "a.xml";
    {
        SettingsSaver saver({}, std::chrono::hours(1));
        saver.save(file, "text");
        ASSERT_TRUE(saver.flush(std::chrono::seconds(10)));
        ASSERT_EQ(saver.failedCount(), 1u);
        fs::create_directories(file.parent_path());
    }
    EXPECT_EQ(read(file), "text");
}

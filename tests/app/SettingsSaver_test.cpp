#include "app/SettingsSaver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    for (int i = 0; i < 200; ++i) {
        saver.save(dir.path / "a.xml", "a" + std::to_string(i));
        saver.save(dir.path / "b.xml", "b" + std::to_string(i));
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

/*
 * Checks readRegularFile and readRegularFileBelow. The first reads a path only when it is a
 * regular file within a byte limit; otherwise it gives a FileRefusal, a why() text and no
 * contents. The second also resolves links and refuses anything that ends outside the given
 * folder, while the folder itself may be reached through a link.
 */
#include "config/RegularFile.h"

#include "support/DeviceNode.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace keylume;
using namespace keylume::test;
namespace fs = std::filesystem;

TEST(RegularFile, OnlyRegularFilesWithinTheLimitAreRead) {
    TempFolder dir;
    // Exactly ten bytes, so a limit of 10 still passes and 9 is refused: the limit is inclusive.
    std::ofstream(dir.path / "ten") << "0123456789";
    ::mkfifo((dir.path / "fifo").c_str(), 0600);
    fs::create_directory(dir.path / "folder");
    fs::create_symlink(dir.path / "nowhere", dir.path / "dangling");
    test_support::makeDeviceNode(dir.path / "zero");
    struct Case {
        fs::path path;
        std::size_t limit;
        FileRefusal refusal;
        const char* why;
    };
    const Case cases[] = {
        {dir.path / "ten", 10, FileRefusal::None, ""},
        {dir.path / "ten", 9, FileRefusal::TooLarge, "it is larger than 9 bytes"},
        {dir.path / "fifo", 100, FileRefusal::NotRegular, "it is not a regular file"},
        {dir.path / "zero", 100, FileRefusal::NotRegular, "it is not a regular file"},
        {dir.path / "folder", 100, FileRefusal::NotRegular, "it is not a regular file"},
        {dir.path / "missing", 100, FileRefusal::Missing, "it does not exist"},
        {dir.path / "dangling", 100, FileRefusal::Missing, "it does not exist"},
        {dir.path / "ten" / "x", 100, FileRefusal::Unreadable, "Not a directory"},
    };
    for (const Case& c : cases) {
        const FileContents read = readRegularFile(c.path, c.limit);
        EXPECT_EQ(read.refusal, c.refusal) << c.path;
        EXPECT_EQ(read.why(), c.why) << c.path;
        // Every refusal leaves the text empty.
        EXPECT_EQ(read.text, c.refusal == FileRefusal::None ? "0123456789" : "") << c.path;
    }
}

TEST(RegularFile, BelowAFolderLinksAreResolvedBeforeTheCheck) {
    TempFolder dir;
    const fs::path package = dir.path / "package";
    fs::create_directories(package / "sub");
    std::ofstream(package / "inside") << "in";
    std::ofstream(dir.path / "outside") << "out";
    // A relative link resolves from the link's own folder: sub/../inside stays inside package.
    fs::create_symlink("../inside", package / "sub/to-inside");
    fs::create_symlink(dir.path / "outside", package / "to-outside");
    test_support::makeDeviceNode(dir.path / "zero");
    fs::create_symlink(dir.path / "zero", package / "to-zero");
    fs::create_directory_symlink(package, dir.path / "package-link");

    EXPECT_EQ(readRegularFileBelow(package, package / "sub/to-inside", 100).text, "in");
    // The folder itself may be reached through a link.
    EXPECT_EQ(
        readRegularFileBelow(dir.path / "package-link", dir.path / "package-link/inside", 100).text,
        "in");
    // A link to a file outside, a link to a device outside, ".." out of the folder and "sub/..",
    // which ends at the folder itself and not below it, are all Outside.
    for (const fs::path& p :
         {package / "to-outside", package / "to-zero", package / "../outside", package / "sub/.."})
        EXPECT_EQ(readRegularFileBelow(package, p, 100).refusal, FileRefusal::Outside) << p;
    // A missing file inside the folder is Missing, not Outside.
    EXPECT_EQ(readRegularFileBelow(package, package / "none", 100).refusal, FileRefusal::Missing);
}

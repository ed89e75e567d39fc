// A record.xml or macro.xml that is there but cannot be read may hold the user's only copy of
// their bindings or macros: the load fails, the file is kept, and no change saves over it until a
// later load reads a file (or finds none).
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"

#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace keylume;
using namespace keylume::test;
namespace fs = std::filesystem;

namespace {

struct Bindings {
    using Owner = BindingTable;
    static constexpr const char* kFile = "record.xml";
    static constexpr const char* kGood = "<record code=\"70004\" name=\"A\"/>";
    // Every change the window or keylumectl makes that saves.
    static void change(BindingTable& table) {
        KeyBinding b;
        b.code = 0x70005;
        b.name = "B";
        table.set(b);
        table.clearAll();
    }
};

struct Macros {
    using Owner = MacroLibrary;
    static constexpr const char* kFile = "macro.xml";
    static constexpr const char* kGood = "<config repeat=\"3\"/><macro><group name=\"m\"/></macro>";
    static void change(MacroLibrary& library) {
        library.addGroup();
        library.renameGroup(0, "renamed");
        library.removeGroup(0);
    }
};

struct Planted {
    const char* what;
    std::string text; // the file's bytes; none: a FIFO
    bool fifo = false;
};

std::vector<Planted> plantedFiles(const char* good) {
    return {
        {"plain text", "my bindings: caps lock types escape\n"},
        {"binary", std::string("\x7f"
                               "ELF\x02\x01\x01\0\0\xff\xfe",
                               11)},
        {"empty", ""},
        {"blanks", " \n\t\n"},
        {"a lone comment", "<!-- my bindings -->\n"},
        {"text after NUL bytes", std::string(4096, '\0') + good},
        {"a FIFO", "", true},
    };
}

bool stillThere(const fs::path& path, const Planted& planted) {
    if (planted.fifo)
        return fs::symlink_status(path).type() == fs::file_type::fifo;
    return fs::is_regular_file(path) && readFile(path) == planted.text;
}

} // namespace

template <class T> class KeptSettingsFile : public ::testing::Test {};
using Owners = ::testing::Types<Bindings, Macros>;
TYPED_TEST_SUITE(KeptSettingsFile, Owners);

TYPED_TEST(KeptSettingsFile, FailedLoadBlocksEverySaveUntilAGoodLoad) {
    for (const Planted& planted : plantedFiles(TypeParam::kGood)) {
        SCOPED_TRACE(planted.what);
        TempFolder dir;
        const fs::path path = dir / TypeParam::kFile;
        if (planted.fifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            writeFile(path, planted.text);

        typename TypeParam::Owner owner;
        EXPECT_FALSE(owner.load(path));
        EXPECT_TRUE(owner.fileUnreadable());
        TypeParam::change(owner);
        EXPECT_FALSE(owner.save());
        EXPECT_TRUE(stillThere(path, planted));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

        // The user mends the file: it loads, and saves go through again.
        fs::remove(path);
        writeFile(path, TypeParam::kGood);
        EXPECT_TRUE(owner.load(path));
        EXPECT_FALSE(owner.fileUnreadable());
        TypeParam::change(owner);
        EXPECT_TRUE(owner.save());
        EXPECT_NE(readFile(path), TypeParam::kGood);
    }
}

TYPED_TEST(KeptSettingsFile, MissingFileOrDeclarationAloneIsNothingToKeep) {
    TempFolder dir;
    const fs::path path = dir / TypeParam::kFile;
    writeFile(path, "plain text");
    typename TypeParam::Owner owner;
    EXPECT_FALSE(owner.load(path));
    ASSERT_TRUE(owner.fileUnreadable());

    // Gone: the next load fails, but the first save creates the file.
    fs::remove(path);
    EXPECT_FALSE(owner.load(path));
    EXPECT_FALSE(owner.fileUnreadable());
    EXPECT_TRUE(owner.save());
    EXPECT_TRUE(fs::is_regular_file(path));

    // An XML declaration with blanks holds nothing: an empty list.
    writeFile(path, "<?xml version=\"1.0\"?>\n\n");
    EXPECT_TRUE(owner.load(path));
    EXPECT_FALSE(owner.fileUnreadable());
    EXPECT_TRUE(owner.save());
}

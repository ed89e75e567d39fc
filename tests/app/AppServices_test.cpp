/*
 * Tests the control-name table, the settings registry's create-once and factory behaviour, the
 * program and driver folders, and runAndWait handing arguments to a child process. The run test
 * writes a shell script into a temporary folder whose name holds blanks and quotes, then reads
 * back the arguments the script recorded.
 */
#include "app/ControlNames.h"
#include "app/ProgramFolder.h"
#include "app/SettingsRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace keylume;
namespace fs = std::filesystem;

// Strict ordering of neighbours also proves the names unique; the spot checks pin ids at both ends
// of the range and at points inside it.
TEST(ControlNames, SixtyNineSortedUniqueEntries) {
    auto table = controlNameTable();
    ASSERT_EQ(table.size(), 69u);
    std::set<std::string_view> names;
    std::set<uint32_t> ids;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_FALSE(table[i].name.empty());
        names.insert(table[i].name);
        ids.insert(table[i].id);
        if (i > 0) {
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
    }
    EXPECT_EQ(names.size(), 69u);
    EXPECT_EQ(*ids.begin(), 65535u);
    EXPECT_EQ(*ids.rbegin(), 65603u);
    EXPECT_EQ(controlId("_name_start"), 65535u);
    EXPECT_EQ(controlId("title"), 65536u);
    EXPECT_EQ(controlId("bar_side_brightness"), 65559u);
    EXPECT_EQ(controlId("btnMin"), 65560u);
    EXPECT_EQ(controlId("btnDelete"), 65596u);
    EXPECT_EQ(controlId("msgtitle"), 65597u);
    EXPECT_EQ(controlId("button3rd"), 65603u);
    EXPECT_EQ(controlId("btn_close"), std::nullopt);
}

namespace {
struct Counted {
    static constexpr int kRegistrySlot = 3;
    // made counts constructions across the test, so a second get() that built again would show 2.
    static inline int made = 0;
    Counted() { ++made; }
};
struct NeedsArgument {
    static constexpr int kRegistrySlot = 0;
    explicit NeedsArgument(int v) : value(v) {}
    int value;
};
} // namespace

TEST(SettingsRegistry, GetOrCreateOnceAndFactories) {
    SettingsRegistry reg;
    EXPECT_FALSE(reg.has<Counted>());
    auto& a = reg.get<Counted>();
    auto& b = reg.get<Counted>();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Counted::made, 1);
    // NeedsArgument has no default constructor, so get() here depends on the factory set just
    // before.
    reg.setFactory<NeedsArgument>([] { return std::make_unique<NeedsArgument>(42); });
    EXPECT_EQ(reg.get<NeedsArgument>().value, 42);
    EXPECT_EQ(&reg.deviceConfig(), &reg.deviceConfig());
    EXPECT_EQ(reg.deviceConfig().vendorId, 0);
}

TEST(ProgramFolder, ExecutableFolderAndDriverFolder) {
    EXPECT_TRUE(fs::exists(executableFolder()));
    auto d = driverFolder("/opt/key lume");
    EXPECT_EQ(d.parent_path(), fs::path("/opt/key lume/driver"));
    // On a 64-bit build the leaf must be x64; on others the check compares the name with itself
    // and passes.
    EXPECT_EQ(d.filename(), sizeof(void*) == 8 ? "x64" : d.filename());
}

TEST(RunAndWait, PassesArgumentsUnquotedAndWaits) {
    auto dir = fs::temp_directory_path() / ("keylume run \"q\" " + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto tool = dir / "tool";
    auto out = dir / "args.txt";
    {
        std::ofstream s(tool);
        // The script writes each argument on its own line into args.txt beside itself; dirname of
        // $0 is quoted because the folder name holds blanks and quotes.
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname "
             "\"$0\")/args.txt\"\n";
    }
    fs::permissions(tool, fs::perms::owner_all);
    // The path with blanks and the backslash in root\vhidev must each arrive as one argument,
    // unchanged.
    ASSERT_TRUE(runAndWait(tool, {"install", (dir / "vhidflt.inf").string(), "root\\vhidev"}));
    std::ifstream in(out); // written before runAndWait returned
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    EXPECT_EQ(l1, "install");
    EXPECT_EQ(l2, (dir / "vhidflt.inf").string());
    EXPECT_EQ(l3, "root\\vhidev");

    // An empty path and a missing program must both report failure.
    EXPECT_FALSE(runAndWait("", {}));
    EXPECT_FALSE(runAndWait(dir / "missing", {}));
    fs::remove_all(dir);
}

#include "app/FactoryRestore.h"
#include "app/KeptSettingsFiles.h"
#include "app/LoadSettings.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace keylume;
namespace fs = std::filesystem;

TEST(LoadSettings, LoadsTheFourFilesIntoTheirSlots) {
    std::string pattern = (fs::temp_directory_path() / "keylume-load-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    std::ofstream(dir / "record.xml") << "<record code=\"70004\" name=\"A\"/>";
    std::ofstream(dir / "macro.xml") << "<config repeat=\"3\"/><macro><group name=\"m\"/></macro>";

    SettingsRegistry registry;
    loadSettingsFiles(registry, dir);

    EXPECT_EQ(registry.get<BindingTable>().size(), 1u);
    EXPECT_EQ(registry.get<BindingTable>().path(), dir / "record.xml");
    EXPECT_EQ(registry.get<MacroLibrary>().repeat, 3);
    EXPECT_EQ(registry.get<MacroLibrary>().groupCount(), 1);
    // The lighting files were missing: factory values, written at once.
    EXPECT_EQ(registry.get<LightingProfile>().selected(), LightingProfile::kNoEffect);
    EXPECT_EQ(registry.get<SideLightProfile>().record(0)->level(), 4);
    EXPECT_TRUE(fs::exists(dir / "ledeffect.xml"));
    EXPECT_TRUE(fs::exists(dir / "sidemodel.xml"));

    // Without files the binding table and the library start empty and write nothing.
    fs::remove(dir / "record.xml");
    fs::remove(dir / "macro.xml");
    SettingsRegistry fresh;
    loadSettingsFiles(fresh, dir);
    EXPECT_EQ(fresh.get<BindingTable>().size(), 0u);
    EXPECT_EQ(fresh.get<MacroLibrary>().repeat, 1);
    EXPECT_FALSE(fs::exists(dir / "record.xml"));
    EXPECT_FALSE(fs::exists(dir / "macro.xml"));
    fs::remove_all(dir);
}

// A record.xml and a macro.xml that are not XML hold the user's bindings and macros all the same:
// what the front ends do after start-up (a new binding, a new group, the factory restore) leaves
// them byte for byte, and the restore names them among the files it could not write.
TEST(LoadSettings, FilesThatAreNotXmlAreKeptThroughEveryChange) {
    test::TempFolder dir;
    const std::string record = std::string(4096, '\0') + "<record code=\"70004\" name=\"A\"/>";
    const std::string macros = "caps lock: escape\n";
    test::writeFile(dir / "record.xml", record);
    test::writeFile(dir / "macro.xml", macros);

    SettingsRegistry registry;
    loadSettingsFiles(registry, dir.path);
    EXPECT_EQ(keptSettingsFileTexts(registry),
              (std::vector<const char*>{kBindingsFileKept, kMacrosFileKept}));

    KeyBinding binding;
    binding.code = 0x70005;
    registry.get<BindingTable>().set(binding);
    EXPECT_EQ(registry.get<BindingTable>().size(), 1u); // in use until the program ends
    registry.get<MacroLibrary>().addGroup();

    FactoryRestoreCommands commands; // no keyboard: the files alone
    FactoryRestoreResult result = runFactoryRestore(registry, commands);
    EXPECT_EQ(result.unsaved, (std::vector<fs::path>{dir / "macro.xml", dir / "record.xml"}));

    EXPECT_EQ(test::readFile(dir / "record.xml"), record);
    EXPECT_EQ(test::readFile(dir / "macro.xml"), macros);
    // The lighting files were missing and written as before: nothing there to keep.
    EXPECT_TRUE(fs::is_regular_file(dir / "ledeffect.xml"));
}

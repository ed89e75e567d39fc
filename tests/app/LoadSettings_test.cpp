#include "app/LoadSettings.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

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

/*
 * Tests runFactoryRestore against settings files in a fresh temporary folder and a simulated
 * keyboard. The first test checks that the hooks run in order around the reports, that the
 * keyboard gets the side light and then the restore, and that every file is rewritten. A new
 * registry reloads the files to prove they hold the factory state. The second test blocks one
 * file's path with a folder and expects that file to be named as unsaved.
 */
#include "app/FactoryRestore.h"
#include "app/KeyboardAccess.h"
#include "app/LoadSettings.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "hid/HidDevice.h"
#include "keyboard/CommandPacer.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/sim/SimKeyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(FactoryRestore, ResetsFilesThenSendsSideLightAndRestoreInOrder) {
    std::string pattern = (fs::temp_directory_path() / "keylume-restore-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in pattern and creates the folder, so each run gets its own.
    fs::path dir = mkdtemp(pattern.data());
    // The files start with values that differ from the factory state, so the reset can be seen.
    std::ofstream(dir / "macro.xml")
        << "<config repeat=\"3\" type=\"2\"/><macro><group name=\"m\"><item code=\"458756\" "
           "state=\"1\"/></group></macro>";
    std::ofstream(dir / "record.xml") << "<record code=\"70004\" play=\"1\" type=\"1\"/>";
    std::ofstream(dir / "ledeffect.xml") << "<effect sel=\"7\"><item brightness=\"1\"/></effect>";
    std::ofstream(dir / "sidemodel.xml") << "<effect sel=\"4\"><item brightness=\"1\"/></effect>";

    DeviceConfig config;
    config.loadFromBuffer(R"(<usb vid="1209" pid="0001" interface="01" subdevice="02"/>)");
    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notices;
    sim::SimKeyboard keyboard(backend, notices, config);
    HidDevice channel(backend);
    ASSERT_TRUE(openKeyboard(channel, config));

    SettingsRegistry registry;
    loadSettingsFiles(registry, dir);
    CommandPacer pacer;
    std::vector<std::string> calls;
    FactoryRestoreHooks hooks;
    // Each hook records its name, with " after reports" added when the keyboard has already logged
    // a report. The expected list therefore shows stop and intercept run before any command, and
    // show and marks after.
    auto note = [&](const char* name) {
        return [&calls, &keyboard, name] {
            calls.push_back(name + std::string(keyboard.reports().empty() ? "" : " after reports"));
        };
    };
    hooks.stopPlayback = note("stop");
    hooks.sendInterceptList = note("intercept");
    hooks.showLighting = note("show");
    hooks.clearKeyMarks = note("marks");

    FactoryRestoreResult result = runFactoryRestore(registry, channel, pacer, hooks);

    EXPECT_TRUE(result.unsaved.empty());
    // A restore that was written reports 8 bytes, the full report.
    EXPECT_EQ(result.restoreBytes, 8u);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "intercept", "show after reports",
                                               "marks after reports"}));
    // The side light for side effect 0 (factory level 4), no main light, then the restore.
    auto reports = keyboard.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].kind, sim::SimKeyboard::ReportKind::SetFeature);
    EXPECT_EQ(reports[0].bytes, (HidReport{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x40, 0x00}));
    EXPECT_EQ(reports[1].kind, sim::SimKeyboard::ReportKind::Output);
    EXPECT_EQ(reports[1].bytes, (HidReport{0x07, 0xF0, 0xAA, 0, 0, 0, 0, 0}));

    // Every file holds the factory state; the reset macro library is saved at once, so the old
    // macros do not come back at the next start.
    SettingsRegistry next;
    loadSettingsFiles(next, dir);
    EXPECT_EQ(next.get<MacroLibrary>().groupCount(), 0);
    EXPECT_EQ(next.get<MacroLibrary>().repeat, 1);
    EXPECT_EQ(next.get<MacroLibrary>().type, 0);
    EXPECT_EQ(next.get<BindingTable>().size(), 0u);
    EXPECT_EQ(next.get<LightingProfile>().selected(), LightingProfile::kNoEffect);
    EXPECT_EQ(next.get<LightingProfile>().record(7), LightingProfile::kFactoryRecord);
    EXPECT_EQ(next.get<SideLightProfile>().selected(), 0);
    EXPECT_EQ(next.get<SideLightProfile>().record(5)->level(), 7);
    // A reset record file holds only the XML declaration.
    EXPECT_EQ(readFile(dir / "record.xml"), "<?xml version=\"1.0\"?>\n");

    // Waits for the simulated keyboard to finish its restore before the folder is removed.
    keyboard.waitForRestore(std::chrono::seconds(5));
    fs::remove_all(dir);
}

TEST(FactoryRestore, NamesTheFilesItCouldNotWrite) {
    std::string pattern = (fs::temp_directory_path() / "keylume-restore-XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    fs::create_directory(dir / "record.xml"); // a path no file can be written to

    sim::SimHidBackend backend;
    HidDevice channel(backend); // closed: the commands fail, the files are reset all the same
    SettingsRegistry registry;
    loadSettingsFiles(registry, dir);
    CommandPacer pacer;
    // No hooks are passed here, so the call must work without them.
    FactoryRestoreResult result = runFactoryRestore(registry, channel, pacer);

    // Only the blocked path is named: the other files were written, and restoreBytes is 0 because
    // the closed channel wrote nothing.
    EXPECT_EQ(result.unsaved, (std::vector<fs::path>{dir / "record.xml"}));
    EXPECT_EQ(result.restoreBytes, 0u);
    EXPECT_TRUE(fs::exists(dir / "macro.xml"));
    fs::remove_all(dir);
}

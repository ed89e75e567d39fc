#include "app/DriverCheck.h"
#include "app/ProgramFolder.h"
#include "binding/VHidev.h"
#include "platform/sim/SimVirtualHid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace keylume;
namespace fs = std::filesystem;

namespace {

// The virtual device appears once a stub tool has run "install" (it leaves a marker file),
// as it would after the real package is installed.
class InstallableBackend : public platform::HidBackend {
public:
    explicit InstallableBackend(fs::path marker) : marker_(std::move(marker)) {}
    std::vector<platform::HidEnumEntry> enumerate() override {
        if (!attached_ && fs::exists(marker_)) {
            sim_.attach(device);
            attached_ = true;
        }
        return sim_.enumerate();
    }
    std::unique_ptr<platform::HidHandle> open(const std::string& path, uint32_t access) override {
        return sim_.open(path, access);
    }
    void plugNow() {
        sim_.attach(device);
        attached_ = true;
    }
    void refuse() { sim_.setRefused(VHidev::kVendorId, VHidev::kProductId, true); }
    std::shared_ptr<sim::SimVirtualHid> device = std::make_shared<sim::SimVirtualHid>();

private:
    fs::path marker_;
    bool attached_ = false;
    sim::SimHidBackend sim_;
};

class DriverCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("keylume driver check " + std::to_string(::getpid()) + " " +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        program = root / "Program Files" / "key lume";
        defaultDrivers = driverFolder(program);
        fs::create_directories(defaultDrivers);
        // Daemons beside the program, as a source install has them: whatever this machine has
        // installed, the check may run the tool.
        std::ofstream(program / "keylume-vhidev") << "daemon\n";
        log = root / "calls.log";
        marker = root / "installed";
        backend = std::make_unique<InstallableBackend>(marker);
        registry.setFactory<VHidev>([this] { return std::make_unique<VHidev>(*backend); });
    }
    void TearDown() override { fs::remove_all(root); }

    // A devcon that records its own path and arguments, one call a line, and "installs".
    void stubTool(const fs::path& folder) {
        fs::create_directories(folder);
        const auto tool = folder / "devcon";
        std::ofstream s(tool);
        s << "#!/bin/sh\n"
          << "{ printf '%s' \"$0\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; } >> '"
          << log.string() << "'\n"
          << "[ \"$1\" = install ] && touch '" << marker.string() << "'\n"
          << "exit 0\n";
        s.close();
        fs::permissions(tool, fs::perms::owner_all);
    }
    void touch(const fs::path& file) { std::ofstream(file) << "package\n"; }
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    fs::path root, program, defaultDrivers, log, marker;
    std::unique_ptr<InstallableBackend> backend;
    SettingsRegistry registry;
};

} // namespace

TEST_F(DriverCheckTest, DevicePresentRunsNothing) {
    stubTool(defaultDrivers);
    backend->plugNow();
    EXPECT_TRUE(checkDrivers(registry, program));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(registry.get<VHidev>().isOpen());
}

TEST_F(DriverCheckTest, MissingDeviceRemovesThenInstallsTheFilterPackage) {
    stubTool(defaultDrivers);
    touch(defaultDrivers / "vhidflt.inf");
    touch(defaultDrivers / "vhidev.inf");
    const auto tool = (defaultDrivers / "devcon").string();

    EXPECT_TRUE(checkDrivers(registry, program)); // installed, then found
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  tool + "|remove|root\\vhidev",
                  tool + "|install|" + (defaultDrivers / "vhidflt.inf").string() + "|root\\vhidev",
              }));
    // The device now answers: the check's VHidev writes to it.
    EXPECT_TRUE(registry.get<VHidev>().pressUsage(0x07, 0x04, true));
    EXPECT_EQ(backend->device->keysDown(), (std::vector<uint8_t>{0x04}));
}

TEST_F(DriverCheckTest, PackageChoice) {
    struct Case {
        const char* name;
        bool filterFile, filterIsFolder, deviceFile;
        const char* expected;
    };
    const Case cases[] = {
        {"only the device package", false, false, true, "vhidev.inf"},
        {"filter package is a folder", false, true, true, "vhidev.inf"},
        {"neither: the device package is named anyway", false, false, false, "vhidev.inf"},
        {"both", true, false, true, "vhidflt.inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / "pkg folder" / c.name;
        stubTool(folder);
        if (c.filterFile)
            touch(folder / "vhidflt.inf");
        if (c.filterIsFolder)
            fs::create_directories(folder / "vhidflt.inf");
        if (c.deviceFile)
            touch(folder / "vhidev.inf");
        fs::remove(log);
        fs::remove(marker);

        InstallableBackend devices(marker);
        SettingsRegistry fresh;
        fresh.setFactory<VHidev>([&devices] { return std::make_unique<VHidev>(devices); });
        EXPECT_TRUE(checkDrivers(fresh, program, folder));
        auto got = calls();
        ASSERT_EQ(got.size(), 1u); // the default folder has no tool: only the install ran
        EXPECT_EQ(got[0], (folder / "devcon").string() + "|install|" +
                              (folder / c.expected).string() + "|root\\vhidev");
    }
}

TEST_F(DriverCheckTest, RemovalAlwaysUsesTheDefaultFolder) {
    const fs::path other = root / "other drivers";
    stubTool(defaultDrivers);
    stubTool(other);
    touch(other / "vhidev.inf");
    EXPECT_TRUE(checkDrivers(registry, program, other));
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           (defaultDrivers / "devcon").string() + "|remove|root\\vhidev",
                           (other / "devcon").string() + "|install|" +
                               (other / "vhidev.inf").string() + "|root\\vhidev",
                       }));
    fs::remove(log);
    EXPECT_TRUE(removeVirtualDevice(program, other));
    EXPECT_EQ(calls(),
              (std::vector<std::string>{(other / "devcon").string() + "|remove|root\\vhidev"}));
}

TEST_F(DriverCheckTest, MissingToolOrNoDeviceAfterInstall) {
    // No tool at all: nothing runs, the device stays closed.
    EXPECT_FALSE(removeVirtualDevice(program));
    EXPECT_FALSE(checkDrivers(registry, program));
    EXPECT_FALSE(registry.get<VHidev>().isOpen());

    // A tool that runs but produces no device.
    fs::create_directories(defaultDrivers);
    std::ofstream(defaultDrivers / "devcon") << "#!/bin/sh\nexit 1\n";
    fs::permissions(defaultDrivers / "devcon", fs::perms::owner_all);
    EXPECT_TRUE(removeVirtualDevice(program));
    EXPECT_FALSE(checkDrivers(registry, program));
}

TEST_F(DriverCheckTest, PackagedDaemonsAreNeverRemovedOrReinstalled) {
    stubTool(defaultDrivers);
    const fs::path units = root / "units";
    fs::create_directories(units);
    // Not packaged while the daemons sit beside the program (a source install), even with a unit.
    std::ofstream(units / "keylume-vhidev.service") << "[Service]\n";
    EXPECT_FALSE(daemonsArePackaged(program, units));
    fs::remove(program / "keylume-vhidev");
    ASSERT_TRUE(daemonsArePackaged(program, units));
    EXPECT_FALSE(daemonsArePackaged(program, root / "no units"));

    // The device is missing: said, and the tool is not run.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(checkDrivers(registry, program, {}, units));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(said.find("keylume-vhidev service is not running; start it with: sudo systemctl "
                        "start keylume-vhidev.service"),
              std::string::npos)
        << said;
    // Present: found as ever.
    backend->plugNow();
    EXPECT_TRUE(checkDrivers(registry, program, {}, units));
    EXPECT_TRUE(calls().empty());
}

// The device is there but its node is the seat user's: neither installing (a source install) nor
// starting the service (a packaged one) would help, so nothing is run and the user is told.
TEST_F(DriverCheckTest, ADeviceClosedToThisUserIsSaidAndNothingIsRun) {
    stubTool(defaultDrivers);
    touch(defaultDrivers / "vhidflt.inf");
    const fs::path units = root / "units";
    fs::create_directories(units);
    std::ofstream(units / "keylume-vhidev.service") << "[Service]\n";
    backend->plugNow();
    backend->refuse();
    for (const bool packaged : {false, true}) {
        if (packaged)
            fs::remove(program / "keylume-vhidev");
        ASSERT_EQ(daemonsArePackaged(program, units), packaged);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(checkDrivers(registry, program, {}, units));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(calls().empty()) << packaged;
        EXPECT_TRUE(registry.get<VHidev>().refused());
        EXPECT_NE(said.find("is there but not for this user: only root and the user of the active "
                            "seat"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("not running"), std::string::npos) << said;
    }
}

TEST_F(DriverCheckTest, StartupReleasesEveryVirtualKey) {
    backend->plugNow();
    EXPECT_TRUE(prepareVirtualKeyboard(registry, program));
    auto blocks = backend->device->blocks();
    ASSERT_EQ(blocks.size(), 4u);
    for (uint8_t id = 1; id <= 4; ++id)
        EXPECT_EQ(blocks[id - 1][1], id);

    // Without the device and the tool, start-up goes on with a closed virtual keyboard.
    SettingsRegistry fresh;
    InstallableBackend none(root / "never");
    fresh.setFactory<VHidev>([&none] { return std::make_unique<VHidev>(none); });
    EXPECT_FALSE(prepareVirtualKeyboard(fresh, root / "nowhere"));
    EXPECT_TRUE(fresh.has<VHidev>());
}

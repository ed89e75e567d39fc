#include "app/KeyboardService.h"

#include "PostedWork.h"
#include "app/DeviceTexts.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "binding/BaseRunable.h"
#include "binding/BindingTable.h"
#include "binding/FilterControls.h"
#include "binding/IRunableThread.h"
#include "binding/VHidev.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/FakeSleepWatcher.h"
#include "platform/sim/SimDeviceNotifier.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimVirtualHid.h"
#include "support/Eventually.h"
#include "support/ManualTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace keylume;
using namespace keylume::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using sim::SimKeyboard;
using test_support::PostedWork;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

// The simulated ports, with the virtual keyboard attached only when the test says so.
class TestPlatform : public Platform {
public:
    ~TestPlatform() override { keyboard.reset(); }
    platform::HidBackend& hid() override { return backend; }
    platform::DeviceNotifier& notices() override { return notifier; }
    platform::FilterPort& filter() override { return fakeFilter; }
    void plugKeyboard(const DeviceConfig& config) override {
        keyboard = std::make_unique<SimKeyboard>(backend, notifier, config);
    }
    void attachVirtualKeyboard() { backend.attach(virtualKeyboard); }

    sim::SimHidBackend backend;
    sim::SimDeviceNotifier notifier;
    sim::FakeFilter fakeFilter;
    std::shared_ptr<sim::SimVirtualHid> virtualKeyboard = std::make_shared<sim::SimVirtualHid>();
    std::unique_ptr<SimKeyboard> keyboard;
};

// What the window would show.
struct RecordingView : KeyboardView {
    void showFirmwareVersion(int32_t version) override { versions.push_back(version); }
    bool showLightsWithListSelection() override {
        ++lightsShown;
        if (lists)
            lists(); // what the lists' change handlers do
        return static_cast<bool>(lists);
    }
    void markBoundKeys() override { ++marks; }
    void showServiceStatus(const ServiceStatus& status) override { statuses.push_back(status); }
    void programShouldEnd() override { ended = true; }

    std::vector<int32_t> versions;
    int lightsShown = 0;
    std::function<void()> lists; // none: a front end without lists
    int marks = 0;
    std::vector<ServiceStatus> statuses;
    bool ended = false;
};

const HidReport kSide4Level7{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x74, 0x00};
const HidReport kMain5{0x07, 0xFF, 0xFF, 0x05, 0x02, 0x01, 0x02, 0x00};

class KeyboardServiceTest : public ::testing::Test {
protected:
    KeyboardServiceTest() {
        std::string pattern = (fs::temp_directory_path() / "keylume-service-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        // Effect 5 (brightness 2, speed 1, direction 1, position right) and side effect 4 (level 7)
        // selected.
        std::ofstream(dir / "ledeffect.xml")
            << R"(<effect sel="5"><item/><item/><item/><item/><item/>)"
            << R"(<item brightness="2" speed="1" deriction="1" selection="3"/></effect>)";
        std::ofstream(dir / "sidemodel.xml")
            << R"(<effect sel="4"><item/><item/><item/><item/><item brightness="7"/></effect>)";
        std::ofstream(dir / "record.xml") << R"(<record code="70039" play="1" type="1"/>)";
        registry.deviceConfig().loadFromBuffer(
            R"(<usb vid="1209" pid="0001" interface="01" subdevice="02"/>)");
        platform.registerFactories(registry);
        platform.attachVirtualKeyboard();
        auto watcher = std::make_unique<sim::FakeSleepWatcher>();
        sleep = watcher.get();
        platform.setSleepWatcher(std::move(watcher));
    }
    ~KeyboardServiceTest() override {
        service.reset();
        fs::remove_all(dir);
    }

    void plugKeyboard() {
        platform.plugKeyboard(registry.deviceConfig());
        platform.keyboard->setRestoreDelays(10s, 10s);
    }
    KeyboardService& makeService(bool waitForKeyboard = false) {
        loadSettingsFiles(registry, dir);
        KeyboardService::Options options;
        options.tasks = &tasks;
        options.waitForKeyboard = waitForKeyboard;
        service =
            std::make_unique<KeyboardService>(platform, registry, view, owner.poster(), options);
        return *service;
    }
    // Lets every command given so far go out and its result reach the owner thread.
    void settle() {
        ASSERT_TRUE(service->settle(10s));
        owner.runPending();
    }
    // The lights the keyboard took since the last clearReports, in order.
    std::vector<HidReport> lightsSent() const {
        std::vector<HidReport> lights;
        for (const auto& r : platform.keyboard->reports())
            if (r.kind == SimKeyboard::ReportKind::SetFeature && r.bytes[1] == 0xFF)
                lights.push_back(r.bytes);
        return lights;
    }

    fs::path dir;
    TestPlatform platform;
    SettingsRegistry registry;
    PostedWork owner;
    ManualTasks tasks;
    RecordingView view;
    sim::FakeSleepWatcher* sleep = nullptr;
    std::unique_ptr<KeyboardService> service;
};

} // namespace

TEST_F(KeyboardServiceTest, StartUpSendsVersionLightsAndResendAndStartsTheEngine) {
    plugKeyboard();
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();

    EXPECT_EQ(view.versions, (std::vector<int32_t>{0x0100}));
    EXPECT_EQ(s.firmwareVersion(), 0x0100);
    EXPECT_EQ(view.marks, 1);
    EXPECT_EQ(view.lightsShown, 1);
    // The stored selections are saved again (unchanged) and both lights sent, main first.
    EXPECT_EQ(registry.get<LightingProfile>().selected(), 5);
    EXPECT_EQ(readFile(dir / "ledeffect.xml"), registry.get<LightingProfile>().toXml());
    EXPECT_EQ(readFile(dir / "sidemodel.xml"), registry.get<SideLightProfile>().toXml());
    EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kMain5, kSide4Level7}));
    const auto reports = platform.keyboard->reports();
    EXPECT_EQ(reports.front().bytes[1], 0xF1) << "the version is asked first";

    // The engine withholds the bound key (Caps Lock), and both services are there.
    const auto list = platform.fakeFilter.interceptList();
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 4),
              (std::vector<uint8_t>{0x39, 0x00, 0x07, 0x02}));
    ASSERT_EQ(view.statuses.size(), 1u);
    EXPECT_TRUE(view.statuses[0].bothReachable());

    // The resend: once, 2 s later, the start-up form of effect 5, as chosen at start-up.
    ASSERT_EQ(tasks.posted.size(), 1u);
    EXPECT_EQ(tasks.posted[0]->period, 2000u);
    EXPECT_EQ(tasks.posted[0]->runsLeft, 1);
    EXPECT_EQ(tasks.posted[0]->first, 5);
    platform.keyboard->clearReports();
    tasks.runDue();
    EXPECT_EQ(lightsSent(),
              (std::vector<HidReport>{{0x07, 0xFF, 0xFF, 0x05, 0x02, 0x01, 0x01, 0x03}}))
        << "the direction and the raw selection";
}

// A main light sent before the start-up resend runs (a profile switch, a reload, an edit, a
// factory restore) calls it off: it was aimed at the effect chosen at start, which the lights
// shown now may not hold, and the keyboard must end on what is shown.
TEST_F(KeyboardServiceTest, AMainLightSentBeforeTheStartUpResendCallsItOff) {
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "factory restore" : "another profile");
        plugKeyboard();
        KeyboardService& s = makeService();
        tasks.posted.clear();
        ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
        settle();
        ASSERT_EQ(tasks.posted.size(), 1u);
        if (restore) {
            s.restoreFactory();
        } else {
            // Sweep from the left, as the switch's reload reads it, shown and sent.
            std::ofstream(dir / "ledeffect.xml")
                << R"(<effect sel="1"><item/><item brightness="4" selection="1"/></effect>)";
            registry.get<LightingProfile>().reload();
            s.sendMainLight(-1);
        }
        settle();
        const std::vector<HidReport> before = lightsSent();
        tasks.runDue();
        EXPECT_EQ(lightsSent(), before) << "nothing more from the resend";
        service.reset();
    }
}

TEST_F(KeyboardServiceTest, StartUpWithoutKeyboardWritesNothingAndStartsNothing) {
    KeyboardService& s = makeService();
    const auto filesBefore = snapshot(dir);
    EXPECT_EQ(s.start(), KeyboardService::StartResult::NoKeyboard);
    EXPECT_EQ(s.firmwareVersion(), -1);
    EXPECT_FALSE(s.isKeyboardOpen());
    EXPECT_EQ(snapshot(dir), filesBefore);
    EXPECT_TRUE(tasks.posted.empty());
    EXPECT_EQ(platform.fakeFilter.openedHandles(), 0);
    EXPECT_EQ(view.lightsShown, 0);

    plugKeyboard(); // the notices were let go: nothing follows
    owner.runPending();
    EXPECT_TRUE(platform.keyboard->reports().empty());
}

TEST_F(KeyboardServiceTest, AStartThatWaitsForTheKeyboardFinishesWhenItArrives) {
    KeyboardService& s = makeService(/*waitForKeyboard=*/true);
    const auto filesBefore = snapshot(dir);
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Waiting);
    EXPECT_FALSE(s.isKeyboardOpen());
    EXPECT_EQ(snapshot(dir), filesBefore);
    EXPECT_TRUE(tasks.posted.empty());
    EXPECT_EQ(platform.fakeFilter.openedHandles(), 0);

    plugKeyboard();
    owner.runPending();
    settle();
    ASSERT_TRUE(s.isKeyboardOpen());
    EXPECT_EQ(view.versions, (std::vector<int32_t>{0x0100}));
    EXPECT_EQ(view.marks, 1);
    EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kMain5, kSide4Level7}));
    ASSERT_EQ(tasks.posted.size(), 1u) << "the start-up resend, once";
    const auto list = platform.fakeFilter.interceptList();
    ASSERT_GE(list.size(), 4u) << "the engine runs and withholds the bound key";
    EXPECT_EQ(list[0], 0x39);

    // From here on it runs as any start: the keyboard's removal ends the program.
    platform.keyboard->unplug();
    owner.runPending();
    EXPECT_TRUE(view.ended);
}

TEST_F(KeyboardServiceTest, UnplugEndsUnlessARestoreIsPendingAndReplugSendsBothLights) {
    plugKeyboard();
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();

    s.setRestorePending(true);
    platform.keyboard->unplug();
    owner.runPending();
    EXPECT_FALSE(view.ended);
    EXPECT_FALSE(s.isKeyboardOpen());
    EXPECT_EQ(s.firmwareVersion(), -1);
    EXPECT_EQ(s.checkFirmware(), KeyboardService::FirmwareCheck::NoKeyboard);

    platform.keyboard->clearReports();
    const int handlesBefore = platform.fakeFilter.openedHandles();
    platform.keyboard->plug();
    owner.runPending();
    settle();
    EXPECT_TRUE(s.isKeyboardOpen());
    EXPECT_FALSE(s.restorePending());
    EXPECT_EQ(view.versions, (std::vector<int32_t>{0x0100, 0x0100}));
    EXPECT_EQ(view.marks, 2);
    EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kMain5, kSide4Level7}));
    // Every HID interface's arrival reopened the filter, which took the keys again.
    EXPECT_GT(platform.fakeFilter.openedHandles(), handlesBefore);
    int lastListHandle = 0;
    for (const auto& c : platform.fakeFilter.controls())
        if (c.code == HidUsbFilter::IOCTL_VHIDFLT_SET_KEYS && !c.input.empty() && c.input[0])
            lastListHandle = std::max(lastListHandle, c.handle);
    EXPECT_GT(lastListHandle, handlesBefore);

    platform.keyboard->unplug(); // no restore pending now
    owner.runPending();
    EXPECT_TRUE(view.ended);
}

using Sleep = platform::SleepWatcher::Change;

// Before the system sleeps our keys are released while it waits for us; on waking the keyboard
// is asked again and, once it answers (here only at the second asking), both lights go again.
TEST_F(KeyboardServiceTest, SleepReleasesOurKeysAndTheWakeSendsBothLightsOnceTheKeyboardAnswers) {
    plugKeyboard();
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();

    ASSERT_TRUE(registry.get<VHidev>().pressUsage(0x07, 0x05, true));
    sleep->fire(Sleep::Sleeping);
    EXPECT_EQ(sleep->holdsKept(), 1) << "the system waits until we are done";
    owner.runPending();
    EXPECT_FALSE(platform.virtualKeyboard->state().anythingDown());
    EXPECT_EQ(sleep->holdsKept(), 0);

    platform.keyboard->clearReports();
    platform.keyboard->setRefuseFeatures(true); // not awake yet
    sleep->fire(Sleep::Resumed);
    owner.runPending();
    settle(); // refused: asked again
    EXPECT_TRUE(lightsSent().empty());
    platform.keyboard->setRefuseFeatures(false);
    settle(); // answered: the lights follow
    settle();
    EXPECT_EQ(view.versions, (std::vector<int32_t>{0x0100, 0x0100}));
    const auto reports = platform.keyboard->reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().bytes[1], 0xF1) << "the version is asked first";
    EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kMain5, kSide4Level7}));
    EXPECT_FALSE(view.ended);
}

// A keyboard powered down in the sleep comes back as a new device, before or after the wake is
// announced: the program stays, and the lights go once, when the new keyboard answers. Its next
// removal ends the program again.
TEST_F(KeyboardServiceTest, AKeyboardReplacedInTheSleepGetsItsLightsOnceAndNothingEnds) {
    for (const bool backBeforeWake : {true, false}) {
        SCOPED_TRACE(backBeforeWake ? "back before the wake" : "back after the wake");
        view = RecordingView{};
        plugKeyboard();
        KeyboardService& s = makeService();
        ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
        settle();

        sleep->fire(Sleep::Sleeping);
        platform.keyboard->unplug();
        owner.runPending();
        EXPECT_FALSE(view.ended);
        EXPECT_FALSE(s.isKeyboardOpen());
        platform.keyboard->clearReports();
        if (backBeforeWake)
            platform.keyboard->plug();
        sleep->fire(Sleep::Resumed);
        if (!backBeforeWake)
            platform.keyboard->plug();
        owner.runPending();
        settle();
        settle();
        EXPECT_TRUE(s.isKeyboardOpen());
        EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kMain5, kSide4Level7}));
        EXPECT_FALSE(view.ended);

        platform.keyboard->unplug();
        owner.runPending();
        EXPECT_TRUE(view.ended);
        service.reset();
        platform.keyboard.reset();
    }
}

TEST_F(KeyboardServiceTest, AnotherDeviceOnlyReopensTheFilterAndChecksTheServices) {
    plugKeyboard();
    platform.backend.detach(platform.virtualKeyboard);
    platform.fakeFilter.setPresent(false);
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();
    EXPECT_EQ(s.serviceStatus(), (ServiceStatus{false, false}));
    ASSERT_EQ(view.statuses.size(), 1u);

    // The services come up; a HID device arrival shows it.
    platform.attachVirtualKeyboard();
    platform.fakeFilter.setPresent(true);
    platform.keyboard->clearReports();
    auto& notices = static_cast<sim::SimDeviceNotifier&>(platform.notices());
    notices.post(
        {platform::DeviceNotice::Kind::Arrival, "\\\\?\\HID#VID_DEED&PID_FEED#7&1&0&0000#{x}"});
    owner.runPending();
    settle();
    EXPECT_TRUE(s.serviceStatus().bothReachable());
    EXPECT_TRUE(view.statuses.back().bothReachable());
    EXPECT_FALSE(platform.fakeFilter.interceptList().empty());
    EXPECT_TRUE(platform.keyboard->reports().empty()) << "the keyboard is left alone";
    EXPECT_EQ(view.versions.size(), 1u);

    // The virtual keyboard's service stops: said at once.
    platform.backend.detach(platform.virtualKeyboard);
    notices.post(
        {platform::DeviceNotice::Kind::Removal, "\\\\?\\HID#VID_DEED&PID_FEED#7&1&0&0000#{x}"});
    owner.runPending();
    EXPECT_FALSE(s.serviceStatus().virtualKeyboard);
    EXPECT_FALSE(view.ended);
}

TEST_F(KeyboardServiceTest, PanicNoticeReleasesOurKeysAndAReconnectSendsTheListAgain) {
    plugKeyboard();
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();

    // A key of ours is down as the panic chord comes: the filter will send no release for it.
    ASSERT_TRUE(registry.get<VHidev>().pressUsage(0x07, 0x05, true));
    platform.fakeFilter.pushReleased();
    ASSERT_TRUE(
        owner.runUntil([&] { return !platform.virtualKeyboard->state().anythingDown(); }, 10s));

    // The filter daemon restarts: the monitor connects again by itself and sends the list anew.
    platform.fakeFilter.unplug();
    platform.fakeFilter.setPresent(true);
    auto listOnNewHandle = [&] {
        for (const auto& c : platform.fakeFilter.controls())
            if (c.code == HidUsbFilter::IOCTL_VHIDFLT_SET_KEYS && c.handle > 3 &&
                c.input.size() >= 4 &&
                std::vector<uint8_t>(c.input.begin(), c.input.begin() + 4) ==
                    std::vector<uint8_t>{0x39, 0x00, 0x07, 0x02})
                return true;
        return false;
    };
    ASSERT_TRUE(owner.runUntil(listOnNewHandle, 20s));
    EXPECT_TRUE(s.serviceStatus().filter);
    EXPECT_FALSE(view.ended);
}

TEST_F(KeyboardServiceTest, FirmwareCheckAnswers) {
    plugKeyboard();
    platform.keyboard->setFirmwareVersion(1, 2);
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();
    ASSERT_EQ(s.firmwareVersion(), 0x0102);

    // Not the latest: reopened and the version shown again.
    platform.keyboard->setFirmwareVersion(1, 0);
    EXPECT_EQ(s.checkFirmware(), KeyboardService::FirmwareCheck::Reread);
    settle();
    EXPECT_EQ(view.versions, (std::vector<int32_t>{0x0102, 0x0100}));
    EXPECT_TRUE(s.isKeyboardOpen());

    // Version 1.0 is the latest.
    EXPECT_EQ(s.checkFirmware(), KeyboardService::FirmwareCheck::AlreadyLatest);
    EXPECT_EQ(view.versions.size(), 2u);
    EXPECT_EQ(firmwareText(0x0102), "Firmware: v1.2");
    EXPECT_EQ(firmwareText(0), "Firmware: Early version");
}

TEST_F(KeyboardServiceTest, LightsGoOutAsTheProfilesHoldThemWhenSent) {
    plugKeyboard();
    KeyboardService& s = makeService();
    // A window's lists choose the stored lights themselves, through the service's sends.
    view.lists = [&] {
        s.sendMainLight(registry.get<LightingProfile>().selected());
        s.sendSideLight(registry.get<SideLightProfile>().selected());
    };
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();
    EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kMain5, kSide4Level7}));
    platform.keyboard->clearReports();

    // The page stores level 7 on side effect 4 after the slider moved, then sends it.
    s.sender().restartPacing(); // the first command waits its turn
    auto& side = registry.get<SideLightProfile>();
    SideRecord record = *side.record(4);
    record.setLevel(0);
    side.setRecord(4, record);
    s.sendSideLight(4);
    record.setLevel(7);
    side.setRecord(4, record); // moved again before the first went out: the newer level goes
    s.sendSideLight(4);
    // No effect (after a factory restore) and no side effect: nothing.
    s.sendMainLight(LightingProfile::kNoEffect);
    s.sendSideLight(SideLightProfile::kNoEffect);
    settle();
    EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kSide4Level7}));

    // With no lists, the service chooses the stored lights itself, as at start-up.
    view.lists = {};
    platform.keyboard->clearReports();
    s.chooseStoredLights();
    settle();
    EXPECT_EQ(lightsSent(), (std::vector<HidReport>{kMain5, kSide4Level7}));
}

TEST(DeviceTexts, FirmwareTranslatedAndInstallCommandQuoted) {
    auto upper = [](std::string_view text) {
        std::string s(text);
        std::transform(s.begin(), s.end(), s.begin(), ::toupper);
        return s;
    };
    EXPECT_EQ(firmwareText(0, upper), "FIRMWARE: EARLY VERSION");
    EXPECT_EQ(firmwareText(0xFFFF), "Firmware: v255.255");
    EXPECT_EQ(serviceInstallCommand("/opt/key \"lume\"/driver/x64"),
              "sudo \"/opt/key \\\"lume\\\"/driver/x64/devcon\" install "
              "\"/opt/key \\\"lume\\\"/driver/x64/vhidflt.inf\" 'root\\vhidev'");
}

TEST_F(KeyboardServiceTest, FactoryRestoreGoesThroughTheSenderAndSurvivesTheReconnection) {
    plugKeyboard();
    platform.keyboard->setRestoreDelays(50ms, 100ms);
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    settle();
    platform.keyboard->clearReports();
    std::vector<std::string> shown;
    FactoryRestoreHooks hooks;
    hooks.showLighting = [&] { shown.push_back("lights"); };
    hooks.clearKeyMarks = [&] { shown.push_back("marks"); };

    EXPECT_TRUE(s.restoreFactory(hooks).empty());
    EXPECT_TRUE(s.restorePending());
    EXPECT_EQ(shown, (std::vector<std::string>{"lights", "marks"}));
    EXPECT_EQ(registry.get<LightingProfile>().selected(), LightingProfile::kNoEffect);
    EXPECT_TRUE(registry.get<BindingTable>().bindings().empty());
    const auto list = platform.fakeFilter.interceptList();
    EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](uint8_t b) { return b == 0; }));

    // The side light of side effect 0, then the restore; the keyboard goes and comes back, and
    // the program stays, sends the side light again and clears the pending restore.
    ASSERT_TRUE(owner.runUntil([&] { return !s.restorePending(); }));
    settle();
    EXPECT_FALSE(view.ended);
    const HidReport side0{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x40, 0x00};
    std::vector<HidReport> taken;
    for (const auto& r : platform.keyboard->reports())
        if (r.kind != SimKeyboard::ReportKind::GetFeature && r.bytes[1] != 0xF1)
            taken.push_back(r.bytes);
    EXPECT_EQ(taken, (std::vector<HidReport>{side0, {0x07, 0xF0, 0xAA, 0, 0, 0, 0, 0}, side0}));
    EXPECT_EQ(platform.keyboard->restoreCount(), 1);
}

// The factory restore clears the table while F, bound to D, is held: F's release still lets go
// of D.
TEST_F(KeyboardServiceTest, AKeyHeldThroughTheFactoryRestoreIsReleasedWithIt) {
    std::ofstream(dir / "record.xml")
        << R"(<record code="70009" play="1" type="1"><item code="70007" state="1"/></record>)";
    plugKeyboard();
    KeyboardService& s = makeService();
    ASSERT_EQ(s.start(), KeyboardService::StartResult::Running);
    auto& vk = *platform.virtualKeyboard;
    platform.fakeFilter.pushEvent(0x07, 0x09, 1);
    ASSERT_TRUE(test_support::eventually([&] { return vk.state().anythingDown(); }));

    EXPECT_TRUE(s.restoreFactory({}).empty());
    ASSERT_TRUE(registry.get<BindingTable>().bindings().empty());
    platform.fakeFilter.pushEvent(0x07, 0x09, 0);
    EXPECT_TRUE(test_support::eventually([&] { return !vk.state().anythingDown(); }));
}

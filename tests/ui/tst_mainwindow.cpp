// The main window against the simulated keyboard, offscreen: start-up with and without the
// keyboard, the lighting page through the window's event table, arrivals and removals, the
// firmware check, the menu commands and the start-up resend.
#include "app/Autostart.h"
#include "app/DeviceTexts.h"
#include "app/KeptSettingsFiles.h"
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "binding/BaseRunable.h"
#include "binding/BindingTable.h"
#include "binding/IRunableThread.h"
#include "binding/MacroLibrary.h"
#include "binding/VHidev.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimHidBackend.h"
#include "platform/sim/SimKeyboard.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/KeyBindingPage.h"
#include "ui/main/LightingPage.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/MenuResource.h"
#include "ui/toolkit/ResourcePackage.h"

#include "support/ControlsInReach.h"
#include "support/MainWindowRig.h"
#include "support/ScriptedMessageBox.h"
#include "support/WindowTestFiles.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

using namespace keylume;
using namespace keylume::ui;
using namespace keylume::ui::test;
namespace fs = std::filesystem;

namespace {

// The autostart entry as a flag; a refusing one answers with a message and changes nothing.
struct FakeAutostart : IAutostart {
    bool on = false;
    std::string refusal;
    bool enabled() const override { return on; }
    std::string setEnabled(bool value) override {
        if (refusal.empty())
            on = value;
        return refusal;
    }
};

} // namespace

class MainWindowTest : public QObject, protected MainWindowRig {
    Q_OBJECT
private:
    std::chrono::milliseconds saveRetry_{3000};

    // The sim keyboard plugged (or not) with this firmware version.
    void prepare(bool plugged, std::pair<int, int> version = {1, 2}, bool loadNow = true) {
        startPlatform(version, loadNow);
        if (!plugged)
            keyboard().unplug();
    }

    sim::SimHidBackend& simHid() { return static_cast<sim::SimHidBackend&>(platform_->hid()); }

    bool open(const std::function<void(CMainDlg::Environment&)>& adjust = {}) {
        return openWindow([&](CMainDlg::Environment& env) {
            env.driverFolder = "/opt/keylume/driver/x64";
            env.saveRetry = saveRetry_;
            if (adjust)
                adjust(env);
        });
    }

    // Lets queued notices and command results reach the window, and the sender empty its queue.
    void settle() {
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        QVERIFY(window_->flushSettings(std::chrono::seconds(5)));
        QCoreApplication::processEvents();
    }

    template <class T> T* child(const char* name) {
        T* c = window_->findChild<T*>(name);
        if (!c)
            qFatal("no %s", name);
        return c;
    }
    // What the message boxes said: "caption|text".
    QStringList shown() const {
        QStringList list;
        for (const auto& q : messages_.asked)
            list << q.caption + "|" + q.text;
        return list;
    }
    QString label(const char* name) { return child<QLabel>(name)->text(); }
    QString lastMain() { return keyboard().mainLight() ? hex(*keyboard().mainLight()) : "none"; }
    QString lastSide() { return keyboard().sideLight() ? hex(*keyboard().sideLight()) : "none"; }
    int featureReports() {
        int n = 0;
        for (const auto& r : keyboard().reports())
            n += r.kind == sim::SimKeyboard::ReportKind::SetFeature && r.bytes[1] == 0xFF;
        return n;
    }

    void showWindow() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

private slots:
    void init() {
        makeFolder();
        messages_.asked.clear();
        tasks_.posted.clear();
    }
    void cleanup() {
        closeAll();
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    }

    void startsWithTheKeyboardShowingAndSendingTheStoredLights() {
        prepare(true, {1, 2});
        registry_->get<LightingProfile>().select(7);
        registry_->get<SideLightProfile>().select(4);
        QVERIFY(open());
        settle();
        QVERIFY(messages_.asked.isEmpty());
        QCOMPARE(label("version"), QString("Firmware: v1.2"));
        QCOMPARE(child<QComboBox>("cbx_color_effect")->currentIndex(), 7);
        QCOMPARE(child<QComboBox>("cbx_side_color_effect")->currentIndex(), 4);
        QCOMPARE(child<QTabWidget>("tab_color_effect")->currentIndex(), 1);
        QCOMPARE(child<QLabel>("text_side_brightness")->text(), QString("Brightness"));
        QVERIFY(lastMain().startsWith("07 ff ff 07"));
        QVERIFY(lastSide().startsWith("07 ff ff 20"));
        QVERIFY(!child<QLabel>("status_line")->isVisibleTo(window_.get()));
    }

    void earlyFirmwareIsNamed() {
        prepare(true, {0, 0});
        QVERIFY(open());
        settle();
        QCOMPARE(label("version"), QString("Firmware: Early version"));
    }

    // No keyboard, a config.xml whose ids match none, or a keyboard closed to this user: the
    // window says which and ends, with no settings file written (an empty folder would get every
    // file anew at the first read) and nothing sent. With the keyboard the same start reads and
    // writes them.
    void withoutTheKeyboardItSaysSoAndEndsWithoutWritingAFile() {
        for (const char* missing : {"unplugged", "other ids", "refused", ""}) {
            const std::string why = missing;
            init();
            prepare(why != "unplugged", {1, 2}, /*loadNow=*/false);
            if (why == "other ids")
                registry_->deviceConfig().productId ^= 0x5A5A;
            const auto& ids = registry_->deviceConfig();
            if (why == "refused")
                simHid().setRefused(ids.vendorId, ids.productId, true);
            const auto before = folderContents(folder_);
            openToolkit();
            QWidget* form = toolkit_->loadLayout("XML_MAINWND");
            QVERIFY(form);
            CMainDlg::Environment env = environment();
            env.loadSettings = [this] { loadSettingsFiles(*registry_, folder_); };
            window_ = std::make_unique<CMainDlg>(form, env);
            QSignalSpy programEnded(window_.get(), &CMainDlg::programEnded);
            if (why.empty()) {
                QVERIFY(window_->initialise());
                settle();
                QVERIFY(fs::exists(folder_ / "ledeffect.xml"));
                QVERIFY(fs::exists(folder_ / "sidemodel.xml"));
                cleanup();
                continue;
            }
            QVERIFY2(!window_->initialise(), missing);
            QCOMPARE(programEnded.count(), 1);
            QCOMPARE(shown(), QStringList{QString("Warning|") + (why == "refused"
                                                                     ? kKeyboardNotAllowed
                                                                     : kInsertKeyboardAtStart)});
            QCoreApplication::processEvents();
            window_.reset();
            QCOMPARE(folderContents(folder_), before);
            QVERIFY(keyboard().reports().empty());
            cleanup();
        }
    }

    void choosingEffect5SavesShowsPage1AndSendsIt() {
        prepare(true);
        QVERIFY(open());
        settle();
        auto* list = child<QComboBox>("cbx_color_effect");
        list->setCurrentIndex(5);
        settle();
        LightingProfile reread;
        reread.load(folder_ / "ledeffect.xml");
        QCOMPARE(reread.selected(), 5);
        QCOMPARE(child<QTabWidget>("tab_color_effect")->currentIndex(), 1);
        QVERIFY(lastMain().startsWith("07 ff ff 05"));

        list->setCurrentIndex(0);
        QCOMPARE(child<QTabWidget>("tab_color_effect")->currentIndex(), 2);
        list->setCurrentIndex(1);
        QCOMPARE(child<QTabWidget>("tab_color_effect")->currentIndex(), 3);
    }

    // The window's event table: sliders by name, radios by id (the right position radio too).
    void eventTableRoutesSlidersAndRadios() {
        prepare(true);
        registry_->get<LightingProfile>().setRecord(1, EffectRecord{4, 1, 0, 2});
        registry_->get<LightingProfile>().select(1); // saved: the window follows the file
        QVERIFY(open());
        showWindow();
        QVERIFY(child<QAbstractButton>("radio_loader_center_3")->isChecked());
        settle();
        const int before = featureReports();
        const EffectRecord record1 = *registry_->get<LightingProfile>().record(1);

        child<QSlider>("bar_general_speed_3")->setValue(2); // resends, stores nothing of its own
        QTest::mouseClick(child<QAbstractButton>("radio_direction_right_0"), Qt::LeftButton);
        settle();
        QCOMPARE(registry_->get<LightingProfile>().record(1), record1);
        QVERIFY(featureReports() > before);

        QTest::mouseClick(child<QAbstractButton>("radio_loader_center_3"), Qt::LeftButton);
        QCOMPARE(int(registry_->get<LightingProfile>().record(1)->selection), 2);
        QTest::mouseClick(child<QAbstractButton>("radio_loader_right_3"), Qt::LeftButton);
        QCOMPARE(int(registry_->get<LightingProfile>().record(1)->selection), 3);
        settle();
        QVERIFY(lastMain().startsWith("07 ff ff 01"));
    }

    void sideSlider7OnEffect4IsStoredSavedAndSent() {
        prepare(true);
        QVERIFY(open());
        settle();
        child<QComboBox>("cbx_side_color_effect")->setCurrentIndex(2);
        QCOMPARE(label("text_side_brightness"), QString("Speed"));
        child<QComboBox>("cbx_side_color_effect")->setCurrentIndex(4);
        QCOMPARE(label("text_side_brightness"), QString("Brightness"));
        child<QSlider>("bar_side_brightness")->setValue(7);
        settle();
        QCOMPARE(int(registry_->get<SideLightProfile>().record(4)->level()), 7);
        SideLightProfile reread;
        reread.load(folder_ / "sidemodel.xml");
        QCOMPARE(int(reread.record(4)->level()), 7);
        QCOMPARE(reread.selected(), 4);
        QCOMPARE(lastSide(), QString("07 ff ff 20 00 00 74 00"));
    }

    void unpluggingTheKeyboardEndsTheProgram() {
        prepare(true);
        QVERIFY(open());
        settle();
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        QVERIFY(!window_->endedByKeyboardRemoval());
        keyboard().unplug();
        QVERIFY(ended.wait(5000));
        // Said apart from a close, so what starts the program as the keyboard arrives can
        // start it again for a keyboard plugged straight back in.
        QVERIFY(window_->endedByKeyboardRemoval());
    }

    void unplugDuringARestoreWaitsAndTheReplugSendsBothLights() {
        prepare(true, {1, 2});
        registry_->get<LightingProfile>().select(2);
        QVERIFY(open());
        settle();
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        window_->keyboard()->setRestorePending(true);
        keyboard().unplug();
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 0);
        keyboard().clearReports();
        child<QLabel>("version")->clear();
        keyboard().plug();
        QTRY_COMPARE(label("version"), QString("Firmware: v1.2"));
        settle();
        QVERIFY(lastMain() != "none");
        QVERIFY(lastSide() != "none");
        QVERIFY(!window_->keyboard()->restorePending());
        keyboard().unplug(); // no restore pending any more
        QVERIFY(ended.wait(5000));
    }

    void firmwareCheckAnswers() {
        prepare(true, {1, 0});
        QVERIFY(open());
        settle();
        window_->menuCommand(1);
        QCOMPARE(shown(),
                 QStringList{"Warning|The firmware is already the latest version and no upgrade "
                             "is required."});
        QCOMPARE(label("status_line"),
                 QString("Firmware check: the keyboard has v1.0, the latest version."));
        window_->menuCommand(0x10001); // not a menu command
        QCOMPARE(messages_.asked.size(), 1);

        messages_.asked.clear();
        keyboard().setFirmwareVersion(1, 3);
        window_->keyboard()->setRestorePending(true);
        keyboard().unplug();
        settle();
        window_->menuCommand(1);
        QCOMPARE(shown(), QStringList{"Warning|Please insert USB device"});
    }

    void firmwareCheckOfAnOlderVersionReadsItAgain() {
        prepare(true, {1, 2});
        QVERIFY(open());
        settle();
        keyboard().setFirmwareVersion(1, 4);
        window_->menuCommand(1);
        QTRY_COMPARE(label("version"), QString("Firmware: v1.4"));
        QCOMPARE(label("status_line"), QString("Firmware check: the keyboard has v1.4."));
        QVERIFY(messages_.asked.isEmpty());

        // Unplugged before the window heard of it: the check's open fails, and the line says so.
        window_->keyboard()->setRestorePending(true); // the window outlives the removal
        keyboard().unplug();
        window_->menuCommand(1);
        QCOMPARE(label("status_line"), QString("Firmware check: the keyboard did not answer."));
    }

    // The main light's page follows the effect; the position choice and the language switch
    // are one stop each (Qt's stop in an exclusive group is its first button), arrows move
    // within them.
    void tabReachesEveryControlInOrder_data() {
        QTest::addColumn<int>("effect");
        QTest::addColumn<QStringList>("page");
        QTest::newRow("Static") << 0 << QStringList{"bar_const_brightness_2"};
        QTest::newRow("Sweep") << 1 << QStringList{"bar_const_brightness_3", "radio_loader_left_3"};
        QTest::newRow("Wave") << 4 << QStringList{"bar_const_brightness_1", "bar_general_speed_1"};
    }
    void tabReachesEveryControlInOrder() {
        QFETCH(int, effect);
        QFETCH(QStringList, page);
        prepare(true);
        QVERIFY(open());
        showWindow();
        settle();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        child<QComboBox>("cbx_color_effect")->setCurrentIndex(effect);
        child<QComboBox>("cbx_side_color_effect")->setCurrentIndex(1);
        const QStringList expected = QStringList{"img_keyboard", "cbx_color_effect"} + page +
                                     QStringList{"cbx_side_color_effect",
                                                 "bar_side_brightness",
                                                 "jp",
                                                 "btn_restore_factory",
                                                 "btn_more",
                                                 "btn_min",
                                                 "btn_max",
                                                 "btn_close"};

        // Two rounds each way: the order holds and nothing traps the focus.
        const auto walk = [&](Qt::KeyboardModifiers modifiers) {
            child<QWidget>("img_keyboard")->setFocus(Qt::OtherFocusReason);
            QStringList stops;
            for (int i = 0; i < 2 * expected.size(); ++i) {
                QWidget* focus = QApplication::focusWidget();
                stops << (focus ? focus->objectName() : QString("(none)"));
                QTest::keyClick(focus ? focus : window_.get(), Qt::Key_Tab, modifiers);
            }
            return stops;
        };
        QCOMPARE(walk(Qt::NoModifier), expected + expected);
        QStringList backwards{expected.first()};
        for (qsizetype i = expected.size() - 1; i > 0; --i)
            backwards << expected[i];
        QCOMPARE(walk(Qt::ShiftModifier), backwards + backwards);
    }

    void menuCommandSixClosesTheWindow() {
        prepare(true);
        QVERIFY(open());
        settle();
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        window_->menuCommand(7);
        window_->menuCommand(0x20006);
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 0);
        window_->menuCommand(6);
        QVERIFY(ended.wait(5000));
    }

    void theMoreMenuCarriesTheCommands() {
        prepare(true, {1, 0});
        QVERIFY(open());
        settle();
        QMenu* menu = window_->moreMenu();
        QVERIFY(menu);
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        for (QAction* action : menu->actions())
            if (menuCommandId(action) == 1)
                action->trigger();
        QCOMPARE(messages_.asked.size(), 1); // firmware 1.0 is the latest
        for (QAction* action : menu->actions())
            if (menuCommandId(action) == 6)
                action->trigger();
        QVERIFY(ended.wait(5000));
    }

    void startedHiddenWithoutTheKeyboardItWaitsQuietlyForIt() {
        prepare(false);
        QVERIFY(open([](CMainDlg::Environment& env) { env.waitForKeyboard = true; }));
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        QCoreApplication::processEvents();
        QVERIFY(messages_.asked.isEmpty());
        QCOMPARE(ended.count(), 0);
        QVERIFY(!window_->keyboard()->isKeyboardOpen());

        keyboard().plug();
        QTRY_VERIFY_WITH_TIMEOUT(window_->keyboard()->isKeyboardOpen(), 10000);
        settle();
        QTRY_COMPARE_WITH_TIMEOUT(label("version"), QString("Firmware: v1.2"), 10000);
        QVERIFY(messages_.asked.isEmpty());
    }

    void startWithTheDesktopIsAChoiceInTheMenu() {
        prepare(true);
        FakeAutostart autostart;
        autostart.on = true;
        QVERIFY(open([&](CMainDlg::Environment& env) { env.autostart = &autostart; }));
        QAction* item = nullptr;
        for (QAction* action : window_->moreMenu()->actions())
            if (menuCommandId(action) == 8)
                item = action;
        QVERIFY(item);
        QVERIFY(item->isCheckable());
        QVERIFY(item->isChecked());

        item->trigger();
        QVERIFY(!autostart.on);
        QVERIFY(!item->isChecked());

        // A refusal is told and the item keeps showing the entry as it is.
        autostart.refusal = "cannot write /home/u/.config/autostart/keylume.desktop: No space";
        item->trigger();
        QVERIFY(!autostart.on);
        QVERIFY(!item->isChecked());
        QCOMPARE(shown(), QStringList{"Warning|cannot write "
                                      "/home/u/.config/autostart/keylume.desktop: No space"});
    }

    // What waits for a click (the menus, the key binding page) is built once the window has drawn
    // its content; before that, at once when something needs it; a window never drawn (a start
    // in the tray) gets it all the same. The lights and the keys are shown from the start.
    void theRestOfTheStartUpFollowsTheFirstPaintOrTheFirstNeed() {
        const auto restBuilt = [this] { return window_->findChild<KeyBindingPage*>() != nullptr; };
        const auto bindingPage = [this](CMainDlg::Environment& env) {
            env.toolkit = toolkit_.get();
        };
        for (const char* how : {"painted", "needed", "never drawn"}) {
            init();
            prepare(true);
            registry_->get<LightingProfile>().select(7);
            QVERIFY(open(bindingPage));
            QVERIFY2(!restBuilt(), how);
            QCOMPARE(child<QComboBox>("cbx_color_effect")->currentIndex(), 7);
            if (how == std::string("painted")) {
                window_->show();
                QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
                QTRY_VERIFY(restBuilt());
            } else if (how == std::string("needed")) {
                QVERIFY(window_->moreMenu());
                QVERIFY(restBuilt());
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(restBuilt(), 5000);
                QVERIFY(!window_->isVisible());
            }
            cleanup();
        }
    }

    void theStartUpResendSendsTheStartUpFormOnce() {
        prepare(true);
        registry_->get<LightingProfile>().select(3);
        QVERIFY(open());
        settle();
        QCOMPARE(tasks_.posted.size(), size_t(1));
        keyboard().clearReports();
        tasks_.runDue();
        const auto reports = keyboard().reports();
        QCOMPARE(reports.size(), size_t(1));
        QVERIFY(hex(reports[0].bytes).startsWith("07 ff ff 03"));
    }

    void statusLineNamesTheInstallCommandUntilTheServicesAreThere() {
        prepare(true);
        platform_->simFilter()->setPresent(false);
        QVERIFY(open());
        settle();
        auto* status = child<QLabel>("status_line");
        QVERIFY(status->isVisibleTo(window_.get()));
        QVERIFY(status->text().contains("devcon"));
        QVERIFY(status->text().contains("/opt/keylume/driver/x64"));
        // The service comes; the next arrival checks again.
        platform_->simFilter()->setPresent(true);
        window_->keyboard()->setRestorePending(true);
        keyboard().unplug();
        keyboard().plug();
        QTRY_VERIFY(!status->isVisibleTo(window_.get()));
    }

    // A virtual keyboard that is there but not this user's: the line says who may use it, and
    // offers no install command that would not help.
    void statusLineSaysTheVirtualKeyboardIsNotThisUsers() {
        prepare(true);
        simHid().setRefused(VHidev::kVendorId, VHidev::kProductId, true);
        QVERIFY(open());
        settle();
        auto* status = child<QLabel>("status_line");
        QVERIFY(status->isVisibleTo(window_.get()));
        QCOMPARE(status->text(), QString(kVirtualKeyboardNotAllowed));
    }

    // A save that fails (the settings folder gone) is said in the status line and tried again:
    // once the folder is back the file holds the new brightness and the line goes.
    void aFailedSaveIsToldAndTriedAgain() {
        prepare(true);
        saveRetry_ = std::chrono::milliseconds(20);
        QVERIFY(open());
        child<QComboBox>("cbx_color_effect")->setCurrentIndex(5);
        settle();
        auto* status = child<QLabel>("status_line");
        QVERIFY(!status->isVisibleTo(window_.get()));
        const fs::path away = folder_.string() + "-away";
        fs::rename(folder_, away);
        child<QSlider>("bar_const_brightness_1")->setValue(2);
        QTRY_VERIFY(status->isVisibleTo(window_.get()));
        QVERIFY2(status->text().startsWith("Changes could not be saved to ") &&
                     status->text().contains("ledeffect.xml"),
                 qPrintable(status->text()));
        fs::rename(away, folder_);
        QTRY_VERIFY_WITH_TIMEOUT(!status->isVisibleTo(window_.get()), 30000);
        LightingProfile saved;
        QVERIFY(saved.load(folder_ / "ledeffect.xml"));
        QCOMPARE(int(saved.record(5)->brightness), 2);
        saveRetry_ = std::chrono::milliseconds(3000);
    }

    // Settings files the start-up could not read hold the user's bindings, macros and lights:
    // the status line says so, and changes while the window runs leave every byte of them.
    void unreadableSettingsFilesAreNamedAndNeverSavedOver() {
        const std::string record = "caps lock types escape\n";
        const std::string macros = std::string(4096, '\0') + "<macro><group name=\"m\"/></macro>";
        std::ofstream(folder_ / "record.xml", std::ios::binary) << record;
        std::ofstream(folder_ / "macro.xml", std::ios::binary) << macros;
        QCOMPARE(::mkfifo((folder_ / "ledeffect.xml").c_str(), 0600), 0);
        prepare(true);
        QVERIFY(open());
        settle();
        auto* status = child<QLabel>("status_line");
        QVERIFY(status->isVisibleTo(window_.get()));
        QCOMPARE(status->text(),
                 QStringList({kBindingsFileKept, kMacrosFileKept, kMainLightFileKept}).join('\n'));
        QVERIFY(messages_.asked.isEmpty());

        // Changes as the pages make them: a binding, a macro group, another main light effect.
        KeyBinding binding;
        binding.code = 0x70005;
        registry_->get<BindingTable>().set(binding);
        registry_->get<MacroLibrary>().addGroup();
        child<QComboBox>("cbx_color_effect")->setCurrentIndex(5);
        settle();
        QVERIFY(lastMain().startsWith("07 ff ff 05")); // the keyboard takes it all the same
        window_.reset();

        const auto files = folderContents(folder_);
        QCOMPARE(files.at("record.xml"), record);
        QCOMPARE(files.at("macro.xml"), macros);
        QCOMPARE(fs::symlink_status(folder_ / "ledeffect.xml").type(), fs::file_type::fifo);

        // Both language packs have the texts.
        auto package = ResourcePackage::open(kProgramFolder / "uires");
        QVERIFY(package);
        for (const char* pack : {"translator:lang_en", "translator:lang_cn"}) {
            LanguagePackTranslator translator;
            QVERIFY(translator.loadPack(package->read(pack).value_or("")));
            for (const char* text :
                 {kBindingsFileKept, kMacrosFileKept, kMainLightFileKept, kSideLightFileKept})
                QVERIFY2(!translator.translate("", text).isEmpty(), text);
        }
    }

    // 1920×1080 at scale 2 leaves 960×540; a tiling desktop may give 800 px. The window takes
    // such a size, its caption and footer stay whole, and the rest scrolls into view.
    void everyControlStaysInReachOnASmallScreen_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1080 at scale 2") << QSize(960, 540);
        QTest::newRow("a tile 800 wide") << QSize(800, 1000);
        QTest::newRow("a small tile") << QSize(800, 480);
    }
    void everyControlStaysInReachOnASmallScreen() {
        QFETCH(QSize, size);
        prepare(true);
        QVERIFY(open());
        showWindow();
        window_->resize(size);
        QCOMPARE(window_->size(), size);
        const QStringList out = ui::test::controlsOutOfReach(*window_);
        QVERIFY2(out.isEmpty(), qPrintable(out.join(", ")));
    }

    void minimiseWithoutATrayKeepsTheWindowReachable() {
        prepare(true);
        QVERIFY(open());
        showWindow();
        QTest::mouseClick(child<QAbstractButton>("btn_min"), Qt::LeftButton);
        QVERIFY(window_->isMinimized());
        QVERIFY(!window_->isHidden());
        window_->bringForward();
        QVERIFY(window_->isVisible());
        QVERIFY(!window_->isMinimized());

        // A double click on the caption maximises and restores; the buttons follow.
        auto* caption = child<QWidget>("caption");
        QTest::mouseDClick(caption, Qt::LeftButton, {}, QPoint(200, 20));
        QTRY_VERIFY(window_->isMaximized());
        QVERIFY(!child<QAbstractButton>("btn_max")->isVisibleTo(window_.get()));
        QVERIFY(child<QAbstractButton>("btn_restore")->isVisibleTo(window_.get()));
        QTest::mouseClick(child<QAbstractButton>("btn_restore"), Qt::LeftButton);
        QTRY_VERIFY(!window_->isMaximized());
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"

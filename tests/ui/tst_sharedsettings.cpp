// The window and keylumectl on one settings folder: what keylumectl changes while the window
// runs is shown, played and sent, and the window's own later edits keep it.
#include "app/KeptSettingsFiles.h"
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingTable.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimKeyboard.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/macro/DialogSeams.h"
#include "ui/macro/MacroRecordDlg.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/ProfileChooser.h"
#include "ui/main/ProfileMenus.h"
#include "ui/main/WindowToolkit.h"

#include "support/MainWindowRig.h"
#include "support/ScriptedMessageBox.h"
#include "support/WindowTestFiles.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QSlider>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace keylume;
using namespace keylume::ui;
using namespace keylume::ui::test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 20000; // ms; a guard against hangs, not a timing assertion

// The binding dialog, answered OK on the page it opens with.
class OkRunner : public IDialogRunner {
public:
    int runs = 0;
    int run(QDialog& dialog) override {
        ++runs;
        dialog.done(MacroRecordDlg::kOk);
        return dialog.result();
    }
};

class NoFiles : public IMacroFiles {
public:
    QString fileToImport(QWidget*) override { return {}; }
    QString fileToExport(QWidget*, const QString&) override { return {}; }
};

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class SharedSettingsTest : public QObject, protected MainWindowRig {
    Q_OBJECT
private:
    OkRunner runner_;
    NoFiles files_;

    CoordButtonImage& picture() { return *window_->findChild<CoordButtonImage*>("img_keyboard"); }
    template <class T> T* child(const char* name) {
        T* c = window_->findChild<T*>(name);
        if (!c)
            qFatal("no %s", name);
        return c;
    }

    void start() {
        QVERIFY(openWindow([this](CMainDlg::Environment& env) {
            env.toolkit = toolkit_.get();
            env.dialogRunner = &runner_;
            env.macroFiles = &files_;
            env.settingsFolder = folder_; // the profiles in both menus
        }));
        QVERIFY(showWindow());
    }

    // The real keylumectl, a program of its own, on the window's folder.
    void keylumectl(const QStringList& args) {
        QProcess process;
        process.setProgram(QString(KEYLUME_PROGRAM_DIR) + "/keylumectl");
        process.setArguments(
            QStringList{"--simulate", "--folder", QString::fromStdString(folder_.string())} + args);
        process.start();
        QVERIFY(process.waitForFinished(kPatience));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    }

    // A click on the picture's key with that id; the dialog answers OK (a single key binding).
    void bindInWindow(int32_t id) {
        const auto& keys = picture().keys();
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].id == id) {
                QTest::mouseClick(&picture(), Qt::LeftButton, {},
                                  picture().keyRect(int(i)).center().toPoint());
                return;
            }
        QFAIL("no such key");
    }

    bool intercepted(uint16_t usage) {
        const auto list = platform_->simFilter()->interceptList();
        for (size_t i = 0; i + 3 < list.size(); i += 4)
            if (list[i] == (usage & 0xFF) && list[i + 1] == usage >> 8 && list[i + 2] == 0x07)
                return true;
        return false;
    }

    QString lastMain() { return keyboard().mainLight() ? hex(*keyboard().mainLight()) : "none"; }
    QString lastSide() { return keyboard().sideLight() ? hex(*keyboard().sideLight()) : "none"; }

private slots:
    void init() {
        makeFolder();
        runner_ = {};
        tasks_.posted.clear(); // an earlier window's start-up resend is not this one's
    }
    void cleanup() { closeAll(); }

    // Caps Lock bound by keylumectl: marked with its text, in the engine's table and the filter's
    // intercept list; a binding the window makes later keeps it in record.xml. A second one that
    // keylumectl writes just before a window edit is kept as well, and marked.
    void aBindingSetByKeylumectlIsMarkedAndSurvivesWindowEdits() {
        // The dialog opens on its single key page with Left Shift as the key.
        std::ofstream(folder_ / "macro.xml") << "<?xml version=\"1.0\"?>\n"
                                                "<config type=\"1\" skcode=\"458977\" />\n";
        start();
        keylumectl({"bindings", "set", "Caps Lock", "--media", "Mute"});
        QTRY_VERIFY_WITH_TIMEOUT(picture().keyById(0x39)->checked, kPatience);
        QCOMPARE(picture().keyById(0x39)->text, QString("Caps Lock : Media key \"Mute\""));
        QVERIFY(registry_->get<BindingTable>().find(0x70039));
        QVERIFY(intercepted(0x39));

        bindInWindow(4); // A
        QCOMPARE(runner_.runs, 1);
        std::string record = readText(folder_ / "record.xml");
        QVERIFY(record.find("code=\"70039\"") != std::string::npos);
        QVERIFY(record.find("code=\"70004\"") != std::string::npos);

        keylumectl({"bindings", "set", "B", "--key", "70029"});
        bindInWindow(6); // C, perhaps before the window heard of B
        record = readText(folder_ / "record.xml");
        for (const char* code : {"70039", "70004", "70005", "70006"})
            QVERIFY2(record.find(std::string("code=\"") + code + "\"") != std::string::npos, code);
        QTRY_VERIFY_WITH_TIMEOUT(picture().keyById(5)->checked, kPatience);
        QVERIFY(intercepted(5));
        QVERIFY(picture().keyById(0x39)->checked);
    }

    // A main and a side light set by keylumectl: the lists, the sliders and the keyboard follow,
    // and the window's next choice of effect keeps what keylumectl stored.
    void aLightSetByKeylumectlIsShownAndSent() {
        start();
        keylumectl({"light", "main", "5", "--brightness", "2", "--speed", "2"});
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>("cbx_color_effect")->currentIndex(), 5,
                                  kPatience);
        QCOMPARE(child<QSlider>("bar_const_brightness_1")->value(), 2);
        QCOMPARE(child<QSlider>("bar_general_speed_1")->value(), 2);
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        QTRY_VERIFY_WITH_TIMEOUT(lastMain().startsWith("07 ff ff 05"), kPatience);

        keylumectl({"light", "side", "4", "--level", "3"});
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>("cbx_side_color_effect")->currentIndex(), 4,
                                  kPatience);
        QCOMPARE(child<QSlider>("bar_side_brightness")->value(), 3);
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        QTRY_COMPARE_WITH_TIMEOUT(lastSide(), QString("07 ff ff 20 00 00 34 00"), kPatience);

        child<QComboBox>("cbx_color_effect")->setCurrentIndex(6);
        QVERIFY(window_->flushSettings(std::chrono::seconds(5)));
        LightingProfile reread;
        reread.load(folder_ / "ledeffect.xml");
        QCOMPARE(reread.selected(), 6);
        QCOMPARE(int(reread.record(5)->brightness), 2);
        QCOMPARE(int(reread.record(5)->speed), 2);
    }

    // Another profile chosen by keylumectl (as automatic switching does at login) before the
    // start-up resend runs: the keyboard keeps that profile's light, as the window shows it. The
    // resend, aimed at the effect chosen at start, is called off rather than sending it with the
    // other profile's record.
    void aProfileSwitchBeforeTheStartUpResendKeepsTheKeyboardOnIt() {
        keylumectl({"light", "main", "1"}); // Sweep
        keylumectl({"profile", "save", "editor"});
        keylumectl({"light", "main", "5"}); // Ripple
        keylumectl({"profile", "save", "game"});
        keylumectl({"profile", "use", "game"});
        start();
        QCOMPARE(child<QComboBox>("cbx_color_effect")->currentIndex(), 5);
        QCOMPARE(tasks_.posted.size(), size_t(1)); // the resend, waiting for its 2 s

        keylumectl({"profile", "use", "editor"});
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>("cbx_color_effect")->currentIndex(), 1,
                                  kPatience);
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        QTRY_VERIFY_WITH_TIMEOUT(lastMain().startsWith("07 ff ff 01"), kPatience);
        keyboard().clearReports();
        tasks_.runDue(); // its time has come
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        QVERIFY2(lastMain().startsWith("07 ff ff 01"), qPrintable(lastMain()));
        for (const auto& report : keyboard().reports())
            QVERIFY2(report.bytes.size() < 2 || report.bytes[1] != 0xFF,
                     "no light after the switch's own");
    }

    // A profile that keylumectl makes, or deletes, while the chooser is open shows there at once;
    // the caption names the active profile and follows a switch.
    void theOpenChooserFollowsProfilesMadeElsewhere() {
        start();
        auto* active = child<QLabel>("active_profile");
        QCOMPARE(active->text(), QString("Profile: default"));
        ProfileChooser* chooser = window_->profileMenus()->showChooser();
        QVERIFY(chooser);
        auto* list = chooser->findChild<QListWidget*>("list_profiles");
        QVERIFY(list);
        const auto names = [list] {
            QStringList rows;
            for (int i = 0; i < list->count(); ++i)
                rows << list->item(i)->text();
            return rows.join(", ");
        };
        QCOMPARE(names(), QString("default (active)"));
        keylumectl({"profile", "save", "game"});
        QTRY_COMPARE_WITH_TIMEOUT(names(), QString("default (active), game"), kPatience);
        keylumectl({"profile", "save", "work"});
        QTRY_COMPARE_WITH_TIMEOUT(names(), QString("default (active), game, work"), kPatience);
        keylumectl({"profile", "use", "game"});
        QTRY_COMPARE_WITH_TIMEOUT(active->text(), QString("Profile: game"), kPatience);
        keylumectl({"profile", "delete", "work"});
        QTRY_COMPARE_WITH_TIMEOUT(names(), QString("default, game (active)"), kPatience);
    }

    // record.xml broken by another program while the window runs: named in the status line, the
    // bindings kept and played; fixed again, it is read and the line goes.
    void aFileBrokenWhileTheWindowRunsIsNamedAndRecovers() {
        start();
        keylumectl({"bindings", "set", "Caps Lock", "--key", "70029"});
        QTRY_VERIFY_WITH_TIMEOUT(picture().keyById(0x39)->checked, kPatience);
        const std::string good = readText(folder_ / "record.xml");

        std::ofstream(folder_ / "record.xml", std::ios::binary) << "<record code=";
        auto* status = child<QLabel>("status_line");
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(kBindingsFileKept), kPatience);
        QVERIFY(status->isVisibleTo(window_.get()));
        QVERIFY(picture().keyById(0x39)->checked);
        QVERIFY(intercepted(0x39));

        std::ofstream(folder_ / "record.xml", std::ios::binary) << good;
        QTRY_VERIFY_WITH_TIMEOUT(!status->text().contains(kBindingsFileKept), kPatience);
        QVERIFY(picture().keyById(0x39)->checked);
    }
};

QTEST_MAIN(SharedSettingsTest)
#include "tst_sharedsettings.moc"

// Automatic profile switching in the window: the rules editor writes profiles/rules.xml, and the
// window, against the simulated keyboard, switches as a (test) focus watcher reports windows.
#include "app/AutoProfileSwitch.h"
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/ProfileRules.h"
#include "app/ProfileStore.h"
#include "app/SettingsRegistry.h"
#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "platform/linux/FocusReasons.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimVirtualHid.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/ProfileChooser.h"
#include "ui/main/ProfileMenus.h"
#include "ui/main/ProfileRulesEditor.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/ResourcePackage.h"

#include "support/MainWindowRig.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestFocusWatcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace keylume;
using namespace keylume::ui;
using namespace keylume::ui::test;
using keylume::test::TestFocusWatcher;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 30000; // a guard against hangs, not a timing assertion

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class T> T* child(QWidget* parent, const char* name) {
    T* c = parent->findChild<T*>(name);
    if (!c)
        qFatal("no %s", name);
    return c;
}

QComboBox* profileOfRow(ProfileRulesEditor& editor, int row) {
    return qobject_cast<QComboBox*>(
        child<QTableWidget>(&editor, "tbl_profile_rules")->cellWidget(row, 1));
}

void choose(QComboBox* combo, const QString& name) {
    const int index = combo->findData(name);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
}

} // namespace

class TestProfileRules : public QObject, protected MainWindowRig {
    Q_OBJECT
private:
    TestFocusWatcher watcher_;

    void startWindow() {
        QVERIFY(openWindow([this](CMainDlg::Environment& env) {
            env.settingsFolder = folder_;
            env.focusWatcher = &watcher_;
        }));
        QVERIFY(showWindow());
    }

    // The window has judged this window (the decision is made when it is taken in).
    void focus(const std::string& className) {
        watcher_.fire(className + "_app", className);
        QTRY_COMPARE_WITH_TIMEOUT(window_->autoProfileSwitch()->focused().className, className,
                                  kWaitMs);
    }

    void writeRules(bool enabled) {
        ProfileRules rules;
        rules.enabled = enabled;
        rules.otherwise = "work";
        rules.rules = {{"Steam", "Games"}};
        QVERIFY(ProfileStore(folder_).saveRules(rules));
    }

private slots:
    void init() {
        makeFolder();
        // F gives D in the default profile; the others hold the factory (empty) bindings.
        std::ofstream(folder_ / "record.xml")
            << R"(<record code="70009" play="1" type="1"><item code="70007" state="1"/></record>)";
        fs::create_directories(folder_ / "profiles" / "Games");
        fs::create_directories(folder_ / "profiles" / "work");
        messages_ = {};
        watcher_.startResult = true;
        watcher_.ended.clear();
    }
    void cleanup() {
        closeAll();
        QVERIFY(!watcher_.started());
    }

    void theEditorEditsAndSavesTheRules() {
        writeRules(false);
        ProfileStore store(folder_);
        int saved = 0;
        ProfileRulesEditor editor(store, messages_, {}, "Firefox", [&] { ++saved; });
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QVERIFY(!child<QLabel>(&editor, "text_auto_switch_focus")->isVisible());
        auto* table = child<QTableWidget>(&editor, "tbl_profile_rules");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QString("Steam"));
        QCOMPARE(profileOfRow(editor, 0)->currentData().toString(), QString("Games"));
        QCOMPARE(child<QComboBox>(&editor, "cbx_rules_otherwise")->currentData().toString(),
                 QString("work"));

        // Add: the application focused before is suggested; an empty row is refused on save.
        QTest::mouseClick(child<QPushButton>(&editor, "btn_rule_add"), Qt::LeftButton);
        QCOMPARE(table->item(1, 0)->text(), QString("Firefox"));
        choose(profileOfRow(editor, 1), "work");
        QTest::mouseClick(child<QPushButton>(&editor, "btn_rule_add"), Qt::LeftButton);
        QCOMPARE(table->item(2, 0)->text(), QString()); // Firefox has its rule
        QTest::mouseClick(child<QPushButton>(&editor, "btn_rules_save"), Qt::LeftButton);
        QCOMPARE(messages_.asked.size(), 1);
        QVERIFY(messages_.asked[0].text.contains("3"));
        QCOMPARE(saved, 0);

        // A repeated class is refused too; remove takes the selected row.
        table->item(2, 0)->setText("steam");
        QTest::mouseClick(child<QPushButton>(&editor, "btn_rules_save"), Qt::LeftButton);
        QCOMPARE(messages_.asked.size(), 2);
        QVERIFY(messages_.asked[1].text.contains("steam"));
        table->setCurrentCell(2, 0);
        QTest::mouseClick(child<QPushButton>(&editor, "btn_rule_remove"), Qt::LeftButton);
        QCOMPARE(table->rowCount(), 2);

        child<QCheckBox>(&editor, "chk_auto_switch")->setChecked(true);
        choose(child<QComboBox>(&editor, "cbx_rules_otherwise"), "default");
        QTest::mouseClick(child<QPushButton>(&editor, "btn_rules_save"), Qt::LeftButton);
        QCOMPARE(saved, 1);
        QVERIFY(!editor.isVisible());
        ProfileRules expected;
        expected.enabled = true;
        expected.rules = {{"Steam", "Games"}, {"Firefox", "work"}};
        QCOMPARE(readText(store.rulesPath()), encodeProfileRules(expected));

        // A rule for a profile deleted since is shown as it is and kept.
        QVERIFY(store.remove("work"));
        expected.rules.pop_back(); // the store dropped its rule
        QCOMPARE(readText(store.rulesPath()), encodeProfileRules(expected));
        std::ofstream(store.rulesPath())
            << R"(<rules enabled="1"><rule class="gimp" profile="gone"/></rules>)";
        ProfileRulesEditor again(store, messages_, {}, {}, {});
        QCOMPARE(profileOfRow(again, 0)->currentText(), QString("gone (missing)"));
        QCOMPARE(again.rules().rules, (std::vector<ProfileRule>{{"gimp", "gone"}}));
    }

    // Said once, in the window's language: why nothing follows the focus and what to do, with
    // the switch that cannot work held as saved; or what follows it.
    void whereTheDesktopGivesNoFocusTheEditorSaysSo() {
        writeRules(true);
        watcher_.startResult = false;
        watcher_.reason = platform::reason::kGnomeExtensionOff;
        startWindow();
        QVERIFY(!window_->autoProfileSwitch()->available());
        auto package = ResourcePackage::open(kProgramFolder / "uires");
        QVERIFY(package);
        LanguagePackTranslator chinese;
        QVERIFY(chinese.loadPack(package->read("translator:lang_cn").value_or("")));
        QCoreApplication::installTranslator(&chinese);
        ProfileChooser* chooser = window_->profileMenus()->showChooser();
        QTest::mouseClick(child<QPushButton>(chooser, "btn_profile_rules"), Qt::LeftButton);
        auto* editor = chooser->findChild<ProfileRulesEditor*>();
        QVERIFY(editor && editor->isVisible());
        auto* text = child<QLabel>(editor, "text_auto_switch_focus");
        QVERIFY(text->isVisible());
        const QString reason = chinese.translate("", platform::reason::kGnomeExtensionOff);
        QVERIFY(!reason.isEmpty());
        QCOMPARE(text->text().count(reason), 1);
        QCOMPARE(text->text().count("keylumectl profile use NAME"), 1);
        QVERIFY(!text->text().contains("Wayland does not tell"));
        QVERIFY(!text->text().contains('`'));
        auto* enabled = child<QCheckBox>(editor, "chk_auto_switch");
        QVERIFY(enabled->isChecked());
        QVERIFY(!enabled->isEnabled());
        editor->reject();
        chooser->close();
        QCoreApplication::removeTranslator(&chinese);

        // Every reason a watcher can give is in both language packs.
        for (const char* pack : {"translator:lang_en", "translator:lang_cn"}) {
            LanguagePackTranslator translator;
            QVERIFY(translator.loadPack(package->read(pack).value_or("")));
            for (const char* line : platform::reason::kAll)
                QVERIFY2(!translator.translate("", line).isEmpty(), line);
        }

        // Where the focus is followed, the editor names what follows it.
        ProfileStore store(folder_);
        ProfileRulesEditor following(store, messages_, {"sway", {}}, {}, {});
        auto* says = child<QLabel>(&following, "text_auto_switch_focus");
        QVERIFY(says->text().contains("sway"));
        QVERIFY(child<QCheckBox>(&following, "chk_auto_switch")->isEnabled());
    }

    // The compositor quits while the window runs: the editor, opened after, says so.
    void whenTheCompositorQuitsTheEditorSaysSo() {
        startWindow();
        QVERIFY(window_->autoProfileSwitch()->available());
        watcher_.ended = platform::kFocusSignalEnded;
        ProfileRulesEditor* editor = window_->profileMenus()->showRulesEditor();
        auto* text = child<QLabel>(editor, "text_auto_switch_focus");
        QVERIFY(text->isVisible());
        QVERIFY(text->text().startsWith(platform::kFocusSignalEnded));
        QCOMPARE(text->text().count("keylumectl profile use NAME"), 1);
        QVERIFY(!child<QCheckBox>(editor, "chk_auto_switch")->isEnabled());
        editor->reject();
    }

    // Rules saved in the editor apply at the next focus change: a class with a rule, our own
    // window, any other, and nothing while switching is off.
    void theWindowSwitchesAsTheFocusMoves() {
        writeRules(false);
        startWindow();
        ProfileStore store(folder_);
        QVERIFY(window_->autoProfileSwitch()->available());
        focus("Steam");
        QCOMPARE(store.active(), std::string("default")); // off

        // Turned on in the editor.
        ProfileRulesEditor* editor = window_->profileMenus()->showRulesEditor();
        child<QCheckBox>(editor, "chk_auto_switch")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(editor, "btn_rules_save"), Qt::LeftButton);
        QVERIFY(store.readRules().rules.enabled);

        focus("xterm");
        QTRY_COMPARE_WITH_TIMEOUT(store.active(), std::string("work"), kWaitMs);
        focus("Steam");
        QTRY_COMPARE_WITH_TIMEOUT(store.active(), std::string("Games"), kWaitMs);
        focus("keylume"); // our own window: the profile of the game stays to be edited
        QCOMPARE(store.active(), std::string("Games"));
        QCOMPARE(window_->autoProfileSwitch()->lastApplication(), std::string("Steam"));
        // The window took the switch in: the game's profile binds nothing.
        QTRY_VERIFY_WITH_TIMEOUT(registry_->get<BindingTable>().bindings().empty(), kWaitMs);
    }

    // F, bound to D in the default profile, is held while the focus moves to a game whose
    // profile leaves F unbound: F's release still lets go of D.
    void aKeyHeldThroughAnAutomaticSwitchIsReleased() {
        writeRules(true);
        startWindow();
        auto& vk = *platform_->simVirtualKeyboard();
        platform_->simFilter()->pushEvent(0x07, 0x09, 1);
        QTRY_VERIFY_WITH_TIMEOUT(vk.state().anythingDown(), kWaitMs);

        focus("Steam");
        QTRY_COMPARE_WITH_TIMEOUT(ProfileStore(folder_).active(), std::string("Games"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(registry_->get<BindingTable>().bindings().empty(), kWaitMs);
        platform_->simFilter()->pushEvent(0x07, 0x09, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!vk.state().anythingDown(), kWaitMs);
        // The default profile kept its binding.
        QVERIFY(readText(folder_ / "profiles" / "default" / "record.xml").find("70009") !=
                std::string::npos);
    }

    // A macro that plays until replaced, started by F in the default profile, stops when the
    // focus moves to a game, and leaves no key down.
    void aMacroPlayingThroughAnAutomaticSwitchStops() {
        writeRules(true);
        std::ofstream(folder_ / "record.xml", std::ios::trunc)
            << "<record code=\"70009\" play=\"8\" type=\"0\">"
               "<item code=\"70005\" state=\"1\" delay=\"20\"/>"
               "<item code=\"70006\" state=\"1\" delay=\"20\"/>"
               "<item code=\"70005\" state=\"0\" delay=\"20\"/>"
               "<item code=\"70006\" state=\"0\" delay=\"20\"/></record>";
        startWindow();
        BindingEngine& engine = window_->keyboard()->engine();
        platform_->simFilter()->pushEvent(0x07, 0x09, 1);
        platform_->simFilter()->pushEvent(0x07, 0x09, 0);
        QTRY_VERIFY_WITH_TIMEOUT(engine.isPlaying(), kWaitMs);

        focus("Steam");
        QTRY_VERIFY_WITH_TIMEOUT(!engine.isPlaying(), kWaitMs);
        QCOMPARE(ProfileStore(folder_).active(), std::string("Games"));
        QTRY_VERIFY_WITH_TIMEOUT(!platform_->simVirtualKeyboard()->state().anythingDown(), kWaitMs);
    }
};

QTEST_MAIN(TestProfileRules)
#include "tst_profilerules.moc"

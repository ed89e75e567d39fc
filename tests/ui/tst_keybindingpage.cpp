// The key binding page end to end: the main window over the simulated keyboard, the fake filter
// and the simulated virtual keyboard; a click on the keyboard picture runs the binding dialog,
// whose modal run the test drives, and the result reaches record.xml, the picture, the filter's
// intercept list and, through the binding engine, the virtual keyboard.
#include "app/KeptSettingsFiles.h"
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "binding/BaseRunable.h"
#include "binding/BindingTable.h"
#include "binding/FilterControls.h"
#include "binding/IRunableThread.h"
#include "binding/MacroLibrary.h"
#include "platform/sim/FakeFilter.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimVirtualHid.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/macro/DialogSeams.h"
#include "ui/macro/MacroRecordDlg.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/KeyBindingPage.h"
#include "ui/main/WindowToolkit.h"

#include "support/MainWindowRig.h"
#include "support/ScriptedMessageBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace keylume;
using namespace keylume::ui;
namespace fs = std::filesystem;

namespace {

// The modal run, played by the test: the dialog is shown, the script acts as the user and ends
// it with one of its buttons; a script that ends nothing cancels.
class ScriptedRunner : public IDialogRunner {
public:
    std::function<void(MacroRecordDlg&)> script;
    int runs = 0;
    int run(QDialog& dialog) override {
        ++runs;
        dialog.open();
        if (!QTest::qWaitForWindowExposed(&dialog))
            qWarning("the binding dialog was not shown");
        if (script)
            script(static_cast<MacroRecordDlg&>(dialog));
        if (dialog.isVisible())
            dialog.done(MacroRecordDlg::kCancel);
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

template <class T> T* child(QWidget& parent, const char* name) {
    T* c = parent.findChild<T*>(name);
    if (!c)
        qFatal("no %s", name);
    return c;
}

void click(QWidget& dialog, const char* name) {
    QTest::mouseClick(child<QAbstractButton>(dialog, name), Qt::LeftButton);
}

} // namespace

class KeyBindingPageTest : public QObject, protected ui::test::MainWindowRig {
    Q_OBJECT
private:
    ScriptedRunner runner_;
    NoFiles files_;
    int32_t now_ = 5000;

    sim::FakeFilter& filter() { return *platform_->simFilter(); }
    sim::SimVirtualHid& virtualKeyboard() { return *platform_->simVirtualKeyboard(); }
    BindingTable& table() { return registry_->get<BindingTable>(); }
    MacroLibrary& library() { return registry_->get<MacroLibrary>(); }
    CoordButtonImage& picture() { return *child<CoordButtonImage>(*window_, "img_keyboard"); }

    void start() {
        QVERIFY(openWindow([this](CMainDlg::Environment& env) {
            env.toolkit = toolkit_.get();
            env.dialogRunner = &runner_;
            env.macroFiles = &files_;
            env.recordingClock = [this] { return now_; };
        }));
        QVERIFY(showWindow());
    }

    // A click on the picture's key with that id.
    void clickKey(int32_t id) {
        const auto& keys = picture().keys();
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].id == id) {
                QTest::mouseClick(&picture(), Qt::LeftButton, {},
                                  picture().keyRect(int(i)).center().toPoint());
                return;
            }
        QFAIL("no such key");
    }

    // A key change from the keyboard, handled by the open dialog.
    static void keyIntoDialog(sim::FakeFilter& filter, MacroRecordDlg& dialog, uint16_t usage,
                              bool down) {
        QSignalSpy handled(&dialog, &MacroRecordDlg::keyEventHandled);
        filter.pushEvent(0x07, usage, down ? 1 : 0);
        QVERIFY(handled.wait(5000));
    }

    int setValueControls() {
        int n = 0;
        for (const auto& c : filter().controls())
            n += c.code == HidUsbFilter::IOCTL_VHIDFLT_SET_VALUE;
        return n;
    }

    void bindAToLeftShift() {
        runner_.script = [this](MacroRecordDlg& dialog) {
            QCOMPARE(child<QLabel>(dialog, "text_recording_keys")->text(), QString("A"));
            child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(1);
            keyIntoDialog(filter(), dialog, 0xE1, true);
            keyIntoDialog(filter(), dialog, 0xE1, false);
            QCOMPARE(child<QLabel>(dialog, "edit_single_key")->text(), QString("Left Shift"));
            click(dialog, "btnOK");
        };
        clickKey(4);
        QCOMPARE(runner_.runs, 1);
    }

private slots:
    void init() {
        makeFolder();
        runner_ = {};
        messages_.asked.clear();
    }
    void cleanup() { closeAll(); }

    void aSingleKeyBindingIsStoredMarkedInterceptedAndPlayed() {
        start();
        const int setValuesBefore = setValueControls();
        bindAToLeftShift();

        const KeyBinding* binding = table().find(0x70004);
        QVERIFY(binding);
        QCOMPARE(binding->name, std::string("A"));
        QCOMPARE(binding->group, std::string("Left Shift"));
        QCOMPARE(binding->type, BindingKind::SingleKey);
        QVERIFY(
            readText(folder_ / "record.xml").find("<record code=\"70004\" play=\"1\" type=\"1\"") !=
            std::string::npos);
        QVERIFY(readText(folder_ / "macro.xml").find("skcode=\"458977\"") != std::string::npos);
        const auto list = filter().interceptList();
        QVERIFY(list.size() >= 4);
        QCOMPARE(std::vector<uint8_t>(list.begin(), list.begin() + 4),
                 (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x02}));
        QCOMPARE(setValueControls(), setValuesBefore + 2); // the single-key page and after the run
        QVERIFY(picture().keyById(4)->checked);
        QCOMPARE(picture().keyById(4)->text, QString("A : Left Shift"));

        // The dialog is gone: A on the keyboard now types Left Shift.
        filter().pushEvent(0x07, 0x04, 1);
        QTRY_COMPARE(virtualKeyboard().keysDown(), std::vector<uint8_t>{0xE1});
        filter().pushEvent(0x07, 0x04, 0);
        QTRY_VERIFY(virtualKeyboard().keysDown().empty());

        // Binding it again replaces it: one binding per code.
        runner_.script = [](MacroRecordDlg& dialog) { click(dialog, "btnOK"); };
        clickKey(4);
        QCOMPARE(table().size(), size_t(1));
    }

    // A record.xml and a macro.xml that are not XML may be the user's only copy of their
    // bindings: a key bound in the window works for this run, the status line says the files
    // are kept, and neither file changes by a byte.
    void filesThatAreNotXmlAreNeverSavedOver() {
        const std::string record = "caps lock types escape\n";
        const std::string macros = std::string(4096, '\0') + "<macro><group name=\"m\"/></macro>";
        std::ofstream(folder_ / "record.xml", std::ios::binary) << record;
        std::ofstream(folder_ / "macro.xml", std::ios::binary) << macros;
        start();
        const QString status = child<QLabel>(*window_, "status_line")->text();
        QVERIFY(status.contains(kBindingsFileKept));
        QVERIFY(status.contains(kMacrosFileKept));

        bindAToLeftShift();
        QVERIFY(table().find(0x70004));
        filter().pushEvent(0x07, 0x04, 1);
        QTRY_COMPARE(virtualKeyboard().keysDown(), std::vector<uint8_t>{0xE1});
        filter().pushEvent(0x07, 0x04, 0);
        QTRY_VERIFY(virtualKeyboard().keysDown().empty());
        window_.reset();

        QCOMPARE(readText(folder_ / "record.xml"), record);
        QCOMPARE(readText(folder_ / "macro.xml"), macros);
    }

    void noBindingFiresWhileTheDialogIsOpen() {
        start();
        bindAToLeftShift();
        virtualKeyboard().clearBlocks();
        runner_.script = [this](MacroRecordDlg& dialog) {
            for (int page : {1, 0}) {
                auto* tabs = child<QTabWidget>(dialog, "tab_macro_mode_selection");
                tabs->setCurrentIndex(page);
                if (page == 0) {
                    click(dialog, "groupAdd");
                    click(dialog, "chk_macro_record");
                }
                keyIntoDialog(filter(), dialog, 0x04, true);
                now_ += 120;
                keyIntoDialog(filter(), dialog, 0x04, false);
            }
            QCOMPARE(virtualKeyboard().blockCount(), size_t(0));
            // What was recorded on page 0 meanwhile (Cancel then drops it: it was not saved).
            const MacroGroup* group = library().group(0);
            QVERIFY(group);
            QCOMPARE(group->stepCount(), 2);
            QCOMPARE(group->steps[0].delay, 120u);
            click(dialog, "btnCancel");
        };
        clickKey(4);
        QCOMPARE(virtualKeyboard().blockCount(), size_t(0));
    }

    void cancelChangesNothingButStillSetsTheValue() {
        start();
        bindAToLeftShift();
        const std::string record = readText(folder_ / "record.xml");
        const int setValues = setValueControls();
        const auto key = *picture().keyById(4);
        runner_.script = [](MacroRecordDlg& dialog) {
            child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(2);
            click(dialog, "btnCancel");
        };
        clickKey(4);
        QCOMPARE(readText(folder_ / "record.xml"), record);
        QCOMPARE(table().find(0x70004)->group, std::string("Left Shift"));
        QCOMPARE(picture().keyById(4)->text, key.text);
        QVERIFY(picture().keyById(4)->checked);
        // Opening on the single-key page (the library remembers it) sends two, as the page is
        // selected and as the opening ends; the run's end one more.
        QCOMPARE(setValueControls(), setValues + 3);
    }

    // Cancel leaves the macros as they are stored: a step deleted in the dialog (which saves
    // nothing by itself) is there again in memory and in the next dialog, as in the file.
    void cancelLeavesTheMacrosAsStored() {
        start();
        runner_.script = [this](MacroRecordDlg& dialog) {
            child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(0);
            click(dialog, "groupAdd");
            click(dialog, "chk_macro_record");
            keyIntoDialog(filter(), dialog, 0x05, true);
            keyIntoDialog(filter(), dialog, 0x05, false);
            click(dialog, "chk_macro_record");
            click(dialog, "btnOK");
        };
        clickKey(4);
        QCOMPARE(library().group(0)->stepCount(), 2);
        int shown = -1;
        runner_.script = [&](MacroRecordDlg& dialog) {
            child<QTableView>(dialog, "key_info")->selectRow(0);
            click(dialog, "item_delete");
            shown = dialog.stepAdapter().rowCount();
            click(dialog, "btnCancel");
        };
        clickKey(6);
        QCOMPARE(shown, 1);
        QCOMPARE(library().group(0)->stepCount(), 2);
        runner_.script = [&](MacroRecordDlg& dialog) { shown = dialog.stepAdapter().rowCount(); };
        clickKey(6);
        QCOMPARE(shown, 2);
    }

    // The dialog's minimise button minimises the dialog alone; whatever brings the main window
    // back (the tray, a second start, the task bar) brings the dialog back in front of it.
    void aMinimisedDialogComesBackWithTheWindow() {
        start();
        bool alone = false, back = false, backFromTaskBar = false;
        runner_.script = [&](MacroRecordDlg& dialog) {
            click(dialog, "btnMin");
            alone = dialog.isMinimized() && window_->isVisible() && !window_->isMinimized();
            window_->bringForward();
            back = !dialog.isMinimized() && dialog.isVisible();
            dialog.showMinimized();
            window_->showMinimized();
            window_->showNormal();
            backFromTaskBar = QTest::qWaitFor([&] { return !dialog.isMinimized(); }, 5000);
        };
        clickKey(4);
        QVERIFY2(alone, "the dialog minimised alone");
        QVERIFY2(back, "the window's return brought the dialog back");
        QVERIFY2(backFromTaskBar, "the window's restore brought the dialog back");
    }

    void deleteRemovesTheBindingAndOnAnUnboundKeyStillClearsAndSends() {
        start();
        bindAToLeftShift();
        runner_.script = [](MacroRecordDlg& dialog) { click(dialog, "btnDelete"); };
        clickKey(4);
        QCOMPARE(table().size(), size_t(0));
        QVERIFY(!picture().keyById(4)->checked);
        QVERIFY(picture().keyById(4)->text.isEmpty());
        QCOMPARE(readText(folder_ / "record.xml"), std::string("<?xml version=\"1.0\"?>\n"));
        QCOMPARE(filter().interceptList(), std::vector<uint8_t>(HidUsbFilter::kInterceptListBytes));

        // B has no binding.
        fs::remove(folder_ / "record.xml");
        const size_t controls = filter().controls().size();
        clickKey(5);
        QCOMPARE(table().size(), size_t(0));
        QVERIFY(fs::exists(folder_ / "record.xml"));
        QVERIFY(!picture().keyById(5)->checked);
        const auto after = filter().controls();
        QVERIFY(std::any_of(after.begin() + qsizetype(controls), after.end(), [](const auto& c) {
            return c.code == HidUsbFilter::IOCTL_VHIDFLT_SET_KEYS;
        }));
    }

    void aPageWithoutABindingLeavesTheKeyAsItWas() {
        start();
        bool okOffered = true;
        runner_.script = [&](MacroRecordDlg& dialog) {
            child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(0);
            okOffered = child<QAbstractButton>(dialog, "btnOK")->isEnabled();
            click(dialog, "btnOK"); // no macro group: OK does nothing, the runner cancels
        };
        clickKey(4);
        QVERIFY(!okOffered);
        QCOMPARE(table().size(), size_t(0));
        QVERIFY(!picture().keyById(4)->checked);
        QVERIFY(picture().keyById(4)->text.isEmpty());
    }

    void aMacroBindingCopiesTheRecordedSteps() {
        start();
        runner_.script = [this](MacroRecordDlg& dialog) {
            click(dialog, "groupAdd");
            child<QComboBox>(dialog, "macro_play_mode")->setCurrentIndex(1); // while held
            click(dialog, "chk_macro_record");
            keyIntoDialog(filter(), dialog, 0x05, true);
            now_ += 30;
            keyIntoDialog(filter(), dialog, 0x05, false);
            click(dialog, "btnOK");
        };
        clickKey(4);
        const KeyBinding* binding = table().find(0x70004);
        QVERIFY(binding);
        QCOMPARE(binding->type, BindingKind::Macro);
        QCOMPARE(binding->play, PlayMode::WhileHeld);
        QCOMPARE(binding->group, std::string("Group 0"));
        QCOMPARE(binding->steps, library().group(0)->steps);
        QCOMPARE(binding->steps[0].delay, 30u);
        QCOMPARE(picture().keyById(4)->text, QString("A : Macro \"Group 0\" (while held)"));
    }

    // A bound key opens on its own binding, whatever page and choices were used last, so a
    // reflexive Enter keeps it.
    void aBoundKeyOpensOnItsBinding_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("macro") << 0 << "group 1, play mode 2";
        QTest::newRow("single key") << 1 << "Left Shift";
        QTest::newRow("media key") << 2 << "Previous Track";
        QTest::newRow("combination") << 3 << "Paste";
    }
    void aBoundKeyOpensOnItsBinding() {
        QFETCH(int, page);
        QFETCH(QString, chosen);
        std::ofstream(folder_ / "macro.xml", std::ios::binary)
            << "<?xml version=\"1.0\"?>\n<config />\n<macro>\n"
               "<group name=\"One\"><item code=\"458757\" state=\"1\" delay=\"0\" name=\"B\"/>"
               "<item code=\"458757\" state=\"0\" delay=\"0\" name=\"B\"/></group>\n"
               "<group name=\"Two\"><item code=\"458758\" state=\"1\" delay=\"0\" name=\"C\"/>"
               "<item code=\"458758\" state=\"0\" delay=\"0\" name=\"C\"/></group>\n</macro>\n";
        start();
        const auto choiceShown = [](MacroRecordDlg& dialog, int shownPage) -> QString {
            switch (shownPage) {
            case 0:
                return QStringLiteral("group %1, play mode %2")
                    .arg(child<QListView>(dialog, "macro_group")
                             ->selectionModel()
                             ->selectedRows()
                             .value(0)
                             .row())
                    .arg(child<QComboBox>(dialog, "macro_play_mode")->currentIndex());
            case 1:
                return child<QLabel>(dialog, "edit_single_key")->text();
            case 2:
                return child<QComboBox>(dialog, "cmb_media_keys")->currentText();
            default:
                return child<QComboBox>(dialog, "cmb_function_keys")->currentText();
            }
        };
        runner_.script = [&](MacroRecordDlg& dialog) {
            child<QTabWidget>(dialog, "tab_macro_mode_selection")->setCurrentIndex(page);
            if (page == 0) {
                auto* groups = child<QListView>(dialog, "macro_group");
                groups->setCurrentIndex(groups->model()->index(1, 0));
                child<QComboBox>(dialog, "macro_play_mode")->setCurrentIndex(2);
            } else if (page == 1) {
                keyIntoDialog(filter(), dialog, 0xE1, true);
            } else {
                child<QComboBox>(dialog, page == 2 ? "cmb_media_keys" : "cmb_function_keys")
                    ->setCurrentIndex(page == 2 ? 2 : 1);
            }
            QCOMPARE(choiceShown(dialog, page), chosen);
            click(dialog, "btnOK");
        };
        clickKey(4);
        const KeyBinding* first = table().find(0x70004);
        QVERIFY(first);
        const KeyBinding bound = *first;

        // Another page and other choices were used last.
        library().type = (page + 1) % 4;
        library().currentGroup = 0;
        library().playModeIndex = 0;
        library().singleKey = 0x70005;
        library().media = 0;
        library().function = 0;
        library().save();

        int shownPage = -1;
        QString shown;
        runner_.script = [&](MacroRecordDlg& dialog) {
            shownPage = child<QTabWidget>(dialog, "tab_macro_mode_selection")->currentIndex();
            shown = choiceShown(dialog, shownPage);
            QTest::keyClick(&dialog, Qt::Key_Return);
        };
        clickKey(4);
        QCOMPARE(shownPage, page);
        QCOMPARE(shown, chosen);
        QVERIFY(table().find(0x70004));
        QCOMPARE(*table().find(0x70004), bound);
    }

    // A macro group that is gone since leaves no group chosen: OK cannot bind another one.
    void aBindingWhoseGroupIsGoneOpensWithNoneChosen() {
        std::ofstream(folder_ / "macro.xml", std::ios::binary)
            << "<?xml version=\"1.0\"?>\n<config repeat=\"1\" />\n<macro>\n<group name=\"One\">"
               "<item code=\"458757\" state=\"1\" delay=\"0\" name=\"B\"/></group>\n</macro>\n";
        start();
        runner_.script = [](MacroRecordDlg& dialog) { click(dialog, "btnOK"); };
        clickKey(4);
        QVERIFY(table().find(0x70004));
        QVERIFY(library().renameGroup(0, "Renamed"));

        bool okOffered = true;
        runner_.script = [&](MacroRecordDlg& dialog) {
            okOffered = child<QAbstractButton>(dialog, "btnOK")->isEnabled();
            QVERIFY(child<QListView>(dialog, "macro_group")
                        ->selectionModel()
                        ->selectedRows()
                        .isEmpty());
        };
        clickKey(4);
        QVERIFY(!okOffered);
        QCOMPARE(table().find(0x70004)->group, std::string("One"));
    }

    void clicksWhileTheKeyboardIsAwayDoNothing() {
        start();
        window_->keyboard()->setRestorePending(true); // unplugged by a factory restore
        platform_->simKeyboard()->unplug();
        QTRY_VERIFY(!window_->keyboard()->isKeyboardOpen());
        clickKey(4);
        QCOMPARE(runner_.runs, 0);
    }
};

QTEST_MAIN(KeyBindingPageTest)
#include "tst_keybindingpage.moc"

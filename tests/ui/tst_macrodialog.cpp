// The binding dialog offscreen over the fake filter: opening, recording with the test's clock,
// the single key, the settings edits, groups and steps, the two models, sharing macros, and
// what the dialog leaves the filter monitor in.
#include "binding/FilterControls.h"
#include "binding/FilterMonitor.h"
#include "binding/KeyBinding.h"
#include "binding/MacroLibrary.h"
#include "config/DeviceConfig.h"
#include "platform/sim/FakeFilter.h"
#include "ui/macro/DialogSeams.h"
#include "ui/macro/MacroRecordDlg.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/LanguagePackTranslator.h"

#include "support/ControlsInReach.h"
#include "support/DeviceNode.h"
#include "support/ScriptedMessageBox.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

using namespace keylume;
using namespace keylume::ui;
using keylume::HidUsbFilter::FilterMonitor;
namespace fs = std::filesystem;

namespace {

// Layouts, the device config and language packs are read from the source tree.
const fs::path kProgramFolder = KEYLUME_SOURCE_DIR;
// A key's code is page << 16 | usage, as key() checks, so A is 0x70004 and Left Shift is 0x700E1.
// The decimal codes written into the test XML follow the same rule: 458757 is 0x70005, which is B.
constexpr uint8_t kKeyboardPage = 0x07;
constexpr uint16_t kA = 0x04, kB = 0x05, kLeftShift = 0xE1;

// Reads a whole file as bytes; a missing file reads as empty.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files the user picks, answered by the test.
class ScriptedFiles : public IMacroFiles {
public:
    // importPath and exportPath are what the "user" picks next. suggested records the name the
    // dialog proposed when it asked for an export path.
    QString importPath, exportPath, suggested;
    QString fileToImport(QWidget*) override { return importPath; }
    QString fileToExport(QWidget*, const QString& name) override {
        suggested = name;
        return exportPath;
    }
};

// The three stored fields of a recorded step, compared by value so that a whole group's steps fit
// in one QCOMPARE.
struct Step {
    uint32_t code, state, delay;
    bool operator==(const Step&) const = default;
};

} // namespace

namespace QTest {
// Lets a failing QCOMPARE on step lists print them as {code in hex,state,delay}. QTest deletes the
// returned string with delete[], which is why it is copied with qstrdup.
template <> char* toString(const std::vector<Step>& steps) {
    QStringList out;
    for (const auto& s : steps)
        out << QStringLiteral("{%1,%2,%3}").arg(s.code, 0, 16).arg(s.state).arg(s.delay);
    return qstrdup(qPrintable(out.join(' ')));
}
} // namespace QTest

class MacroDialogTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir_;
    fs::path folder_;
    std::unique_ptr<WindowToolkit> toolkit_;
    DeviceConfig config_;
    std::unique_ptr<MacroLibrary> library_;
    std::unique_ptr<sim::FakeFilter> filter_;
    std::unique_ptr<FilterMonitor> monitor_;
    test::ScriptedMessageBox messages_;
    ScriptedFiles files_;
    // Key names by usage handed to the dialog. init() leaves only A; a test may replace the map
    // before opening.
    std::map<int32_t, QString> keys_;
    // The dialog's clock. Tests advance it by hand, so recorded delays are exact numbers and not
    // timing-dependent.
    int32_t now_ = 1000;
    std::unique_ptr<MacroRecordDlg> dialog_;

    // Writes the library file that openDialog() (through loadLibrary()) then reads.
    void writeMacroXml(const std::string& text) {
        std::ofstream(folder_ / "macro.xml", std::ios::binary) << text;
    }
    // Called directly by a test that must change the library before the dialog sees it.
    // openDialog() then keeps that library instead of loading a new one.
    void loadLibrary() {
        library_ = std::make_unique<MacroLibrary>();
        library_->load(folder_ / "macro.xml");
    }
    void openDialog() {
        if (!library_)
            loadLibrary();
        QWidget* form = toolkit_->loadLayout("macro");
        QVERIFY2(form, qPrintable(toolkit_->lastError()));
        MacroRecordDlg::Environment env;
        env.library = library_.get();
        env.monitor = monitor_.get();
        env.config = &config_;
        // Reads now_ on every call, so changes a test makes after opening still count.
        env.clock = [this] { return now_; };
        env.files = &files_;
        env.messages = &messages_;
        dialog_ = std::make_unique<MacroRecordDlg>(form, keys_, env);
        dialog_->show();
        // Tests click, type into and grab the dialog, so it must be shown and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    template <class T> T* child(const char* name) {
        T* c = dialog_->findChild<T*>(name);
        if (!c)
            qFatal("no %s", name);
        return c;
    }
    // A real mouse click, so the button's own clicked handling runs as it does for a user.
    void click(const char* name) {
        QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton);
    }
    // Clears the edit by selecting all and pressing Delete, then types character by character. The
    // dialog therefore sees every intermediate text, including the empty one.
    void type(const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Clicks the centre of the row's rectangle in the list viewport, so the selection changes as
    // it does for a user.
    void selectGroup(int row) {
        auto* list = child<QListView>("macro_group");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(dialog_->groupAdapter().index(row)).center());
    }
    void selectStep(int row) {
        auto* table = child<QTableView>("key_info");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(dialog_->stepAdapter().index(row, 0)).center());
    }

    // A key change from the keyboard, once the dialog has taken it (the monitor must run).
    void key(uint16_t usage, bool down, uint8_t page = kKeyboardPage) {
        // The spy is made before the event is pushed, so the signal cannot be missed. The event
        // then goes through the filter and the monitor before the dialog handles it, hence the
        // wait of up to five seconds.
        QSignalSpy handled(dialog_.get(), &MacroRecordDlg::keyEventHandled);
        filter_->pushEvent(page, usage, down ? 1 : 0);
        QVERIFY(handled.wait(5000));
        // The handled code must be this key's: keyboard page 7 with usage 4 gives 0x70004.
        QCOMPARE(handled[0][0].toUInt(), uint32_t(page) << 16 | usage);
    }

    // The group's steps reduced to the three fields that Step compares.
    std::vector<Step> steps(int group) {
        std::vector<Step> out;
        for (const auto& s : library_->group(group)->steps)
            out.push_back({s.code, s.state, s.delay});
        return out;
    }
    // Counts the control requests with this code that the fake filter has received.
    uint32_t controlsOf(uint32_t code) {
        uint32_t n = 0;
        for (const auto& c : filter_->controls())
            n += c.code == code;
        return n;
    }

private slots:
    // The toolkit and the device config are shared by all tests and loaded once from the program
    // folder.
    void initTestCase() {
        toolkit_ = WindowToolkit::open(kProgramFolder);
        QVERIFY(toolkit_);
        QVERIFY(config_.load(kProgramFolder));
    }
    // Per test: a fresh folder, a fresh filter, a running monitor, no recorded messages, only key
    // A named, and the clock at 1000.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        folder_ = dir_->path().toStdString();
        filter_ = std::make_unique<sim::FakeFilter>();
        monitor_ = std::make_unique<FilterMonitor>(*filter_);
        QVERIFY(monitor_->open());
        messages_.asked.clear();
        keys_ = {{4, "A"}};
        now_ = 1000;
    }
    // The dialog is destroyed before the monitor and filter it was built over. The final check
    // fails a test that leaves any top-level window visible, such as a message box.
    void cleanup() {
        dialog_.reset();
        monitor_.reset();
        filter_.reset();
        library_.reset();
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    }

    void opensMendingWhatNamesNothing() {
        // Delay mode 5 and a group index one past the last group.
        writeMacroXml("<?xml version=\"1.0\"?>\n<config type=\"0\" repeat=\"3\" mode=\"5\" "
                      "delay=\"40\" media=\"2\" function=\"1\" group=\"2\" skcode=\"458977\" "
                      "play=\"2\" />\n<macro>\n\t<group name=\"One\" />\n\t<group name=\"Two\" "
                      "/>\n</macro>\n");
        // The label lists named keys in usage order, A (4) before Space (0x2C), and leaves out
        // usage 5, whose name is empty.
        keys_ = {{0x2C, "Space"}, {4, "A"}, {5, ""}};
        openDialog();
        // The out-of-range mode 5 is mended to 0 in memory and in the file. The group index 2,
        // past the last of two groups, becomes 0 and is selected in the list.
        QCOMPARE(library_->delayMode, 0);
        QVERIFY(readText(folder_ / "macro.xml").find("mode=\"0\"") != std::string::npos);
        QVERIFY(child<QAbstractButton>("chk_macro_realy_delay")->isChecked());
        QVERIFY(!child<QAbstractButton>("chk_macro_fixed_delay")->isChecked());
        QVERIFY(!child<QLineEdit>("edit_macro_delay_time")->isEnabled());
        QCOMPARE(library_->currentGroup, 0);
        QCOMPARE(child<QListView>("macro_group")->selectionModel()->selectedRows().value(0).row(),
                 0);
        QCOMPARE(child<QLabel>("text_recording_keys")->text(), QString("A,Space"));
        // skcode 458977 is 0x700E1, the keyboard page's Left Shift.
        QCOMPARE(child<QLabel>("edit_single_key")->text(), QString("Left Shift"));
        QCOMPARE(child<QLineEdit>("edit_macro_repeat_times")->text(), QString("3"));
        QCOMPARE(child<QLineEdit>("edit_macro_delay_time")->text(), QString("40"));
        QCOMPARE(child<QComboBox>("cmb_media_keys")->count(), int(config_.mediaKeys.size()));
        // Media index 2 and function index 1 are shown as stored, function 1 as Paste.
        QCOMPARE(child<QComboBox>("cmb_media_keys")->currentIndex(), 2);
        QCOMPARE(child<QComboBox>("cmb_function_keys")->currentText(), QString("Paste"));
        QCOMPARE(child<QComboBox>("macro_play_mode")->currentIndex(), 2);
        // The play mode list shows index 2, while the library keeps its value, 4, separately.
        QCOMPARE(library_->playModeValue, 4); // the third entry: Toggle
        QVERIFY(!child<QCheckBox>("chk_macro_record")->isChecked());
        QCOMPARE(child<QTabWidget>("tab_macro_mode_selection")->count(), 4);
    }

    void recordsStepsWithDelaysByMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint32_t>("firstDelay");
        // Real delays store the 120 measured between press and release. Fixed delays store the
        // fixed delay a new library has, 10, as the settings rows also expect. No delay stores 0.
        QTest::newRow("real") << 0 << 120u;
        QTest::newRow("fixed") << 1 << 10u;
        QTest::newRow("none") << 2 << 0u;
    }
    void recordsStepsWithDelaysByMode() {
        QFETCH(int, mode);
        QFETCH(uint32_t, firstDelay);
        openDialog();
        // Recording needs a selected group, so one is added first.
        click("groupAdd");
        click(mode == 0   ? "chk_macro_realy_delay"
              : mode == 1 ? "chk_macro_fixed_delay"
                          : "chk_macro_no_delay");
        QCOMPARE(library_->delayMode, mode);
        QCOMPARE(child<QLineEdit>("edit_macro_delay_time")->isEnabled(), mode == 1);
        click("chk_macro_record");
        QVERIFY(child<QCheckBox>("chk_macro_record")->isChecked());
        QCOMPARE(child<QCheckBox>("chk_macro_record")->text(), QString("Stop record"));
        QVERIFY(dialog_->recordingActive() && monitor_->isRunning());

        // A release with no press since recording began stores nothing.
        key(kB, false); // pressed before recording started: nothing
        QCOMPARE(library_->group(0)->stepCount(), 0);
        key(kA, true);
        now_ += 120;
        key(kA, false);
        // A press carries the delay to the next step, and the last step keeps 0 until a later key
        // measures it.
        QCOMPARE(steps(0), (std::vector<Step>{{0x70004, 1, firstDelay}, {0x70004, 0, 0}}));
        QCOMPARE(library_->group(0)->steps[0].name, std::string("A"));
        QCOMPARE(dialog_->stepAdapter().rowCount(), 2);

        // Stopping the recording stops the monitor too.
        click("chk_macro_record");
        QCOMPARE(child<QCheckBox>("chk_macro_record")->text(), QString("Start record"));
        QVERIFY(!monitor_->isRunning());
    }

    void recordingOntoOldStepsKeepsTheirLastDelayUntilMeasured() {
        writeMacroXml("<?xml version=\"1.0\"?>\n<config mode=\"0\" />\n<macro>\n\t<group "
                      "name=\"Old\">\n\t\t<item code=\"458757\" state=\"1\" delay=\"0\" name=\"B\" "
                      "/>\n\t\t<item code=\"458757\" state=\"0\" delay=\"33\" name=\"B\" "
                      "/>\n\t</group>\n</macro>\n");
        openDialog();
        click("chk_macro_record");
        key(0xE9, true, 0x0C); // Volume Up: not measured from anything in this dialog
        now_ += 50;
        key(0xE9, false, 0x0C);
        // The old steps load as 0x70005 with their delays. The old last step keeps 33, the new
        // press gets the 50 measured to its release, and the new release has 0 for now.
        QCOMPARE(steps(0),
                 (std::vector<Step>{
                     {0x70005, 1, 0}, {0x70005, 0, 33}, {0xC00E9, 1, 50}, {0xC00E9, 0, 0}}));
        // The consumer page's key shows its code and name, and press and release their actions.
        auto& model = dialog_->stepAdapter();
        // Column 0 shows the code in hex, column 1 the key's name and column 2 the action.
        QCOMPARE(model.index(2, 0).data().toString(), QString("c00e9"));
        QCOMPARE(model.index(2, 1).data().toString(), QString("Volume Up"));
        QCOMPARE(model.index(2, 2).data().toString(), QString("key down"));
        QCOMPARE(model.index(3, 2).data().toString(), QString("key up"));
    }

    void recordingNeedsASelectedGroup() {
        openDialog(); // no groups
        // With no group there is nothing to record into, so the box stays unchecked and the
        // monitor stays stopped.
        click("chk_macro_record");
        QVERIFY(!child<QCheckBox>("chk_macro_record")->isChecked());
        QVERIFY(!monitor_->isRunning());
    }

    void singleKeyPageTakesTheNextPress() {
        openDialog();
        // Page 1 sets type 1, starts the monitor and sends the filter at least one set-value
        // control.
        child<QTabWidget>("tab_macro_mode_selection")->setCurrentIndex(1);
        QCOMPARE(library_->type, 1);
        QVERIFY(monitor_->isRunning());
        QVERIFY(controlsOf(HidUsbFilter::IOCTL_VHIDFLT_SET_VALUE) >= 1);
        // A release is not taken as the key; the next press is, stored as 0x700E1 and shown by
        // name.
        key(kA, false);
        QCOMPARE(library_->singleKey, 0u);
        key(kLeftShift, true);
        QCOMPARE(library_->singleKey, 0x700E1u);
        QCOMPARE(child<QLabel>("edit_single_key")->text(), QString("Left Shift"));

        // Media and combination pages stop the monitor; back on page 0 it stays stopped.
        child<QTabWidget>("tab_macro_mode_selection")->setCurrentIndex(2);
        QVERIFY(!monitor_->isRunning());
        child<QTabWidget>("tab_macro_mode_selection")->setCurrentIndex(0);
        QVERIFY(!monitor_->isRunning());
    }

    void pageChangesResumeRecording() {
        openDialog();
        click("groupAdd");
        click("chk_macro_record");
        auto* tabs = child<QTabWidget>("tab_macro_mode_selection");
        // Page 2 stops the monitor. Back on page 0 with recording still on, it runs again and the
        // next press becomes a step.
        tabs->setCurrentIndex(2);
        QVERIFY(!monitor_->isRunning());
        tabs->setCurrentIndex(0);
        QVERIFY(monitor_->isRunning());
        key(kA, true);
        QCOMPARE(library_->group(0)->stepCount(), 1);
    }

    // Each row gives the edit, the delay mode, the text typed, and the repeat count and fixed
    // delay expected afterwards.
    void settingsEditsReadLeadingNumbers_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<int>("fixedDelay");
        QTest::newRow("repeat 12abc") << "edit_macro_repeat_times" << 0 << "12abc" << 12 << 10;
        QTest::newRow("repeat letters") << "edit_macro_repeat_times" << 0 << "abc" << 0 << 10;
        // The count takes digits only: the letters and the sign are not typed at all.
        QTest::newRow("repeat negative") << "edit_macro_repeat_times" << 0 << "-5" << 5 << 10;
        // Too many digits clamp to 2147483647, the largest int.
        QTest::newRow("repeat huge")
            << "edit_macro_repeat_times" << 0 << "99999999999" << 2147483647 << 10;
        // In mode 0 a typed delay leaves the fixed delay at 10. In mode 1 "55ms" gives 55, and
        // "-7" gives 0.
        QTest::newRow("delay in mode 0") << "edit_macro_delay_time" << 0 << "55" << 1 << 10;
        QTest::newRow("delay in mode 1") << "edit_macro_delay_time" << 1 << "55ms" << 1 << 55;
        QTest::newRow("delay negative") << "edit_macro_delay_time" << 1 << "-7" << 1 << 0;
    }
    void settingsEditsReadLeadingNumbers() {
        QFETCH(QString, edit);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(int, repeat);
        QFETCH(int, fixedDelay);
        // The delay mode is set before the dialog opens, so the dialog starts in it.
        loadLibrary();
        library_->delayMode = mode;
        openDialog();
        // A disabled extended edit is enabled by a click; type as the user would.
        child<QLineEdit>(qPrintable(edit))->setEnabled(true);
        type(qPrintable(edit), text);
        QCOMPARE(library_->repeat, repeat);
        QCOMPARE(library_->fixedDelay, fixedDelay);
        // A repeat count is also saved to the file at once.
        if (edit == "edit_macro_repeat_times") {
            MacroLibrary saved;
            QVERIFY(saved.load(folder_ / "macro.xml"));
            QCOMPARE(saved.repeat, repeat);
        }
    }

    void choicesAreStoredAndSaved() {
        openDialog();
        // Play index 5 has the value 8. Media and function are saved as their list indices.
        child<QComboBox>("macro_play_mode")->setCurrentIndex(5);
        child<QComboBox>("cmb_media_keys")->setCurrentIndex(3);
        child<QComboBox>("cmb_function_keys")->setCurrentIndex(4);
        QCOMPARE(library_->playModeValue, 8);
        MacroLibrary saved;
        QVERIFY(saved.load(folder_ / "macro.xml"));
        QCOMPARE(saved.playModeIndex, 5);
        QCOMPARE(saved.media, 3);
        QCOMPARE(saved.function, 4);
    }

    void groupsAreAddedDeletedAndRenamed() {
        openDialog();
        click("groupAdd");
        click("groupAdd");
        click("groupAdd");
        // New groups are named "Group" plus their index, and the newest becomes current.
        QCOMPARE(library_->groups()[0].name, std::string("Group 0"));
        QCOMPARE(library_->groups()[2].name, std::string("Group 2"));
        QCOMPARE(library_->currentGroup, 2);

        // Renaming in place stores every keystroke, an emptied name included.
        auto* list = child<QListView>("macro_group");
        // Opens the list's in-place editor, which is found by its object name.
        list->edit(dialog_->groupAdapter().index(1));
        auto* editor = list->findChild<QLineEdit*>("group_name");
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(library_->groups()[1].name, std::string());
        QTest::keyClicks(editor, "Build");
        QCOMPARE(library_->groups()[1].name, std::string("Build"));
        MacroLibrary saved;
        QVERIFY(saved.load(folder_ / "macro.xml"));
        QCOMPARE(saved.groups()[1].name, std::string("Build"));
        QTest::keyClick(editor, Qt::Key_Return);

        // Deleting the last row leaves no selection; deleting a middle row selects the next.
        selectGroup(2);
        click("groupDel");
        QCOMPARE(library_->groupCount(), 2);
        QCOMPARE(library_->currentGroup, -1);
        QCOMPARE(dialog_->stepAdapter().groupIndex(), -1);
        selectGroup(0);
        click("groupDel");
        QCOMPARE(library_->groups()[0].name, std::string("Build"));
        QCOMPARE(library_->currentGroup, 0);
        click("groupDel");
        QCOMPARE(library_->groupCount(), 0);
        QCOMPARE(dialog_->groupAdapter().rowCount(), 0);
        QCOMPARE(dialog_->stepAdapter().rowCount(), 0);
        QCOMPARE(library_->currentGroup, -1);
    }

    // A new group is named in the language shown.
    void newGroupsAreNamedInTheLanguageShown() {
        openDialog();
        click("groupAdd");
        QCOMPARE(library_->group(0)->name, std::string("Group 0"));
        LanguagePackTranslator chinese;
        const auto pack = toolkit_->resources().read("translator:lang_cn");
        QVERIFY(pack && chinese.loadPack(pack->toStdString()));
        // The translator is installed only around the second add, so the name follows the language
        // in use at the moment of adding.
        QCoreApplication::installTranslator(&chinese);
        click("groupAdd");
        QCoreApplication::removeTranslator(&chinese);
        QCOMPARE(library_->group(1)->name, std::string("宏组 1"));
    }

    void stepsMoveAndGoAndKeepTheirOrderUnderHeaderClicks() {
        writeMacroXml("<?xml version=\"1.0\"?>\n<config />\n<macro>\n\t<group name=\"G\">\n"
                      "\t\t<item code=\"458756\" state=\"1\" delay=\"1\" />\n"
                      "\t\t<item code=\"458757\" state=\"1\" delay=\"2\" />\n"
                      "\t\t<item code=\"458758\" state=\"1\" delay=\"3\" />\n"
                      "\t</group>\n</macro>\n");
        openDialog();
        // The low byte of each code is its usage; it is enough to follow the steps' order.
        auto codes = [this] {
            std::vector<uint32_t> c;
            for (const auto& s : library_->group(0)->steps)
                c.push_back(s.code & 0xFF);
            return c;
        };
        selectStep(0);
        // Up on the first step changes nothing.
        click("item_up");
        QCOMPARE(codes(), (std::vector<uint32_t>{4, 5, 6}));
        click("item_down");
        QCOMPARE(codes(), (std::vector<uint32_t>{5, 4, 6}));
        click("item_down");
        QCOMPARE(codes(), (std::vector<uint32_t>{5, 6, 4}));
        // Down on the last step changes nothing.
        click("item_down"); // the last step
        QCOMPARE(codes(), (std::vector<uint32_t>{5, 6, 4}));

        auto* header = child<QTableView>("key_info")->horizontalHeader();
        using Mark = KeyAndDelayAdapter::SortMark;
        // One click on the name column marks it ascending, a second marks it descending, and a
        // click on column 0 marks that ascending while clearing column 1. The header's indicator
        // follows the marks.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        QCOMPARE(dialog_->stepAdapter().sortMark(1), Mark::Ascending);
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        QCOMPARE(dialog_->stepAdapter().sortMark(1), Mark::Descending);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QCOMPARE(dialog_->stepAdapter().sortMark(0), Mark::Ascending);
        QCOMPARE(dialog_->stepAdapter().sortMark(1), Mark::None);
        // The header marks never reorder the stored steps.
        QCOMPARE(codes(), (std::vector<uint32_t>{5, 6, 4}));

        selectStep(1);
        click("item_delete");
        QCOMPARE(codes(), (std::vector<uint32_t>{5, 4}));
        click("item_clear");
        QCOMPARE(codes(), std::vector<uint32_t>{});
        // Step changes stay in memory until the library's next save.
        MacroLibrary saved;
        QVERIFY(saved.load(folder_ / "macro.xml"));
        // The file still holds the three loaded steps.
        QCOMPARE(saved.group(0)->stepCount(), 3);
    }

    void stepDelaysAreEditedInPlace_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<uint32_t>("delay");
        QTest::addColumn<QString>("shown");
        // The delay starts at 7. Leading digits are stored and the text stays as typed. A letter
        // or a minus alone keeps 7, and the editor shows "7" again.
        QTest::newRow("number") << "80" << 80u << "80";
        QTest::newRow("25x") << "25x" << 25u << "25x";
        QTest::newRow("letter") << "x" << 7u << "7";
        QTest::newRow("minus") << "-" << 7u << "7";
    }
    void stepDelaysAreEditedInPlace() {
        QFETCH(QString, typed);
        QFETCH(uint32_t, delay);
        QFETCH(QString, shown);
        writeMacroXml("<?xml version=\"1.0\"?>\n<config />\n<macro>\n\t<group name=\"G\">\n"
                      "\t\t<item code=\"458756\" state=\"1\" delay=\"7\" />\n"
                      "\t</group>\n</macro>\n");
        openDialog();
        auto* table = child<QTableView>("key_info");
        // Opens the delay cell's in-place editor, found by its object name.
        table->edit(dialog_->stepAdapter().index(0, KeyAndDelayAdapter::kDelayColumn));
        auto* editor = table->findChild<QLineEdit*>("key_delay");
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QCOMPARE(library_->group(0)->steps[0].delay, delay);
        QCOMPARE(editor->text(), shown);
    }

    void okOnTheCombinationPageKeepsTheGroupIndex() {
        // Type 3 opens the combination page. After a click selects group 0, the test puts
        // currentGroup back to 1, and OK on this page must leave it at 1.
        writeMacroXml("<?xml version=\"1.0\"?>\n<config type=\"3\" group=\"1\" />\n<macro>\n\t"
                      "<group name=\"A\" />\n\t<group name=\"B\" />\n</macro>\n");
        openDialog();
        selectGroup(0);
        library_->currentGroup = 1; // as stored
        QSignalSpy finished(dialog_.get(), &QDialog::finished);
        click("btnOK");
        QCOMPARE(finished.value(0).value(0).toInt(), MacroRecordDlg::kOk);
        QCOMPARE(library_->currentGroup, 1);
    }

    // OK is enabled only when it makes a binding that does something, and says what is missing
    // meanwhile: a single key not yet captured, no group, a group without steps, a count of 0.
    void okNeverMakesADeadBinding() {
        loadLibrary();
        // Type 1 is set before opening, so the dialog opens on the single-key page with nothing
        // captured yet.
        library_->type = 1;
        openDialog();
        auto* ok = child<QAbstractButton>("btnOK");
        QSignalSpy finished(dialog_.get(), &QDialog::finished);
        const auto okIsDisabledSaying = [&](const char* text) {
            return !ok->isEnabled() && ok->toolTip() == QString(text);
        };
        QVERIFY(okIsDisabledSaying("Press the key this key should act as."));
        click("btnOK");
        QCOMPARE(finished.count(), 0);
        key(kB, true);
        QVERIFY(ok->isEnabled() && ok->toolTip().isEmpty());

        child<QTabWidget>("tab_macro_mode_selection")->setCurrentIndex(0);
        QVERIFY(okIsDisabledSaying("Choose or add a macro group."));
        click("groupAdd");
        QVERIFY(okIsDisabledSaying("The macro has no keys: record them first."));
        click("chk_macro_record");
        key(kA, true);
        QVERIFY(ok->isEnabled());
        auto* play = child<QComboBox>("macro_play_mode");
        // The play mode entry whose data is PlayMode::Count. The test selects it so that a repeat
        // count of 0 is checked against OK.
        const int count = play->findData(int(PlayMode::Count));
        QVERIFY(count >= 0);
        play->setCurrentIndex(count);
        type("edit_macro_repeat_times", "0");
        QVERIFY(okIsDisabledSaying("Play the macro at least once: give a count of 1 or more."));
        // Only the digit of "x2y" is kept, which makes the count 1 or more again.
        type("edit_macro_repeat_times", "x2y");
        QCOMPARE(child<QLineEdit>("edit_macro_repeat_times")->text(), QString("2"));
        QVERIFY(ok->isEnabled());
        // After recording stops and the steps are cleared, the group is empty and OK is disabled
        // again.
        click("chk_macro_record");
        click("item_clear");
        QVERIFY(!ok->isEnabled());
        click("btnOK");
        QCOMPARE(finished.count(), 0);
    }

    // Ending an in-place edit with Enter, or by leaving it, closes the editor once: the views
    // never hear of an editor that is no longer theirs.
    void inPlaceEditsEndCleanly() {
        // static because qInstallMessageHandler takes a plain function pointer, so the lambda
        // cannot capture. Every message except debug output is collected.
        static QStringList warnings;
        warnings.clear();
        const auto previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg)
                    warnings << text;
            });
        writeMacroXml("<?xml version=\"1.0\"?>\n<config type=\"0\" />\n<macro>\n\t<group "
                      "name=\"A\">\n\t\t<item code=\"458756\" state=\"1\" delay=\"10\" "
                      "/>\n\t</group>\n</macro>\n");
        openDialog();
        auto* list = child<QListView>("macro_group");
        list->edit(dialog_->groupAdapter().index(0));
        auto* name = list->findChild<QLineEdit*>("group_name");
        QVERIFY(name);
        name->selectAll();
        QTest::keyClicks(name, "Ax");
        QTest::keyClick(name, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view's queued end of the edit
        auto* table = child<QTableView>("key_info");
        table->edit(dialog_->stepAdapter().index(0, KeyAndDelayAdapter::kDelayColumn));
        auto* delay = table->findChild<QLineEdit*>("key_delay");
        QVERIFY(delay);
        delay->selectAll();
        QTest::keyClicks(delay, "5");
        // The list edit ended with Return, and this one ends with keypad Enter.
        QTest::keyClick(delay, Qt::Key_Enter);
        // The views' queued editor work, and the editors' deletion.
        QCoreApplication::processEvents();
        // deleteLater requests are not run by processEvents() alone outside an event loop, so they
        // are sent here explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // The previous handler is restored before the checks, so a failing check does not leave
        // the collector installed.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QCOMPARE(library_->group(0)->name, std::string("Ax"));
        QCOMPARE(library_->group(0)->steps[0].delay, 5u);
    }

    // On 1920×1080 at scale 2 (960×540 left) or in a small tile, every page's controls and the
    // footer's OK and Cancel stay in reach: the page scrolls, the footer stays.
    void everyControlStaysInReachOnASmallScreen() {
        openDialog();
        // Each size must be taken exactly; otherwise the reach check would run at a larger size.
        for (const QSize size : {QSize(960, 540), QSize(800, 480)}) {
            dialog_->resize(size);
            QCOMPARE(dialog_->size(), size);
            for (int page = 0; page < 4; ++page) {
                child<QTabWidget>("tab_macro_mode_selection")->setCurrentIndex(page);
                // Names the controls that cannot be reached at this size; an empty list means all
                // of them can.
                const QStringList out = ui::test::controlsOutOfReach(*dialog_);
                QVERIFY2(out.isEmpty(), qPrintable(QString("page %1 at %2x%3: %4")
                                                       .arg(page)
                                                       .arg(size.width())
                                                       .arg(size.height())
                                                       .arg(out.join(", "))));
            }
        }
    }

    void buttonsEndWithTheirResults_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        // OK ends with 1, and Cancel and Escape with 2. Delete's result is compared as it stands.
        QTest::newRow("OK") << "btnOK" << 1;
        QTest::newRow("Cancel") << "btnCancel" << 2;
        QTest::newRow("Delete") << "btnDelete" << 65596;
        QTest::newRow("Esc") << "" << 2;
        // The settings' edits take Enter themselves (in-place edits end with it): it is OK.
        QTest::newRow("Enter in the repeat count") << "edit_macro_repeat_times" << 1;
        QTest::newRow("Enter in the fixed delay") << "edit_macro_delay_time" << 1;
    }
    void buttonsEndWithTheirResults() {
        QFETCH(QString, button);
        QFETCH(int, result);
        loadLibrary();
        // With a single key already captured, OK is enabled on the page the dialog opens on.
        library_->type = 1; // a captured single key: OK has something to bind
        library_->singleKey = 0x00070005;
        openDialog();
        QSignalSpy finished(dialog_.get(), &QDialog::finished);
        // An empty name means Escape sent to the dialog. An edit's name means Return pressed in
        // that edit. Anything else is a button clicked.
        if (button.isEmpty())
            QTest::keyClick(dialog_.get(), Qt::Key_Escape);
        else if (button.startsWith("edit_"))
            QTest::keyClick(child<QLineEdit>(qPrintable(button)), Qt::Key_Return);
        else
            click(qPrintable(button));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.value(0).value(0).toInt(), result);
    }

    // Tab visits the page shown in reading order, then the footer and the caption buttons, and
    // comes round again; Shift+Tab goes the same way back. Every stop looks different focused.
    void tabVisitsEveryControlWithVisibleFocus_data() {
        // The footer and caption stops are the same on every page and come after the page's own
        // stops.
        const QStringList footer = {"btnDelete", "btnCancel", "btnOK", "btnMin", "btnRestore"};
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("macro") << 0
                               << QStringList{"tab_macro_mode_selection",
                                              "macro_group",
                                              "groupAdd",
                                              "groupDel",
                                              "groupImport",
                                              "groupExport",
                                              "key_info",
                                              "item_up",
                                              "item_down",
                                              "item_delete",
                                              "item_clear",
                                              "chk_macro_record",
                                              "chk_macro_fixed_delay",
                                              "edit_macro_delay_time",
                                              "edit_macro_repeat_times",
                                              "macro_play_mode"} +
                                      footer;
        // The single-key page offers no control of its own as a stop.
        QTest::newRow("single key") << 1 << QStringList{"tab_macro_mode_selection"} + footer;
        QTest::newRow("media key")
            << 2 << QStringList{"tab_macro_mode_selection", "cmb_media_keys"} + footer;
        QTest::newRow("key combination")
            << 3 << QStringList{"tab_macro_mode_selection", "cmb_function_keys"} + footer;
    }
    void tabVisitsEveryControlWithVisibleFocus() {
        QFETCH(int, page);
        QFETCH(QStringList, stops);
        // OK enabled on every page (a disabled button is no stop); fixed delay: its edit too.
        // The three delay modes are one stop, the mode chosen, as a group of radios is.
        writeMacroXml(
            "<?xml version=\"1.0\"?>\n<config type=\"" + std::to_string(page) +
            "\" mode=\"1\" repeat=\"1\" skcode=\"458757\" />\n<macro>\n\t<group name=\"G\">\n"
            "\t\t<item code=\"458756\" state=\"1\" delay=\"0\" name=\"A\" />\n"
            "\t</group>\n</macro>\n");
        openDialog();
        dialog_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog_.get()));
        // Names the widget holding focus, reporting a focused tab bar as the tab control it
        // belongs to.
        const auto stop = [] {
            QWidget* focused = QApplication::focusWidget();
            if (!focused)
                return QString("(none)");
            // The page choice is the tab control's bar.
            if (qobject_cast<QTabBar*>(focused) && focused->parentWidget())
                return focused->parentWidget()->objectName();
            return focused->objectName();
        };
        QCOMPARE(stop(), stops.first()); // where the keyboard starts
        QStringList forwards{stop()};
        for (int i = 0; i < stops.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            // The stop drawn with its focus and without must differ: the focus is visible.
            const QImage withFocus = focused->grab().toImage();
            focused->clearFocus();
            const QImage withoutFocus = focused->grab().toImage();
            focused->setFocus(Qt::TabFocusReason);
            QVERIFY2(withFocus != withoutFocus, qPrintable(stop() + " shows no focus"));
            QTest::keyClick(focused, Qt::Key_Tab);
            forwards << stop();
        }
        // After the last stop, Tab comes round to the first again.
        QCOMPARE(forwards, stops + QStringList{stops.first()});

        // Starting from the first stop, Shift+Tab must visit the forward list in reverse.
        QStringList backwards{stop()};
        for (int i = 0; i < stops.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            backwards << stop();
        }
        std::reverse(forwards.begin(), forwards.end());
        QCOMPARE(backwards, forwards);
    }

    // With more steps than the list shows, the header row still runs on to the list's frame:
    // the scroll bar starts below it.
    void theStepHeaderReachesTheFrameOverTheScrollBar() {
        // 40 alternating presses and releases, more than the table shows, so the vertical scroll
        // bar appears.
        std::string items;
        for (int i = 0; i < 40; ++i)
            items += "\t\t<item code=\"458756\" state=\"" + std::to_string(i % 2) +
                     "\" delay=\"5\" name=\"A\" />\n";
        writeMacroXml("<?xml version=\"1.0\"?>\n<config type=\"0\" />\n<macro>\n\t<group "
                      "name=\"G\">\n" +
                      items + "\t</group>\n</macro>\n");
        openDialog();
        auto* table = child<QTableView>("key_info");
        auto* header = table->horizontalHeader();
        auto* bar = table->verticalScrollBar();
        // Waits up to 30 seconds for the layout to show the scroll bar.
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 30000);
        auto* end = child<QHeaderView>("key_info_header_end");
        QVERIFY(end->isVisible());
        const QRect row = header->geometry();
        // The header end piece must sit on the header's row, directly to its right, and reach the
        // inside of the table's frame. The scroll bar must start at or below the header's bottom.
        const QRect over(end->mapTo(table, QPoint(0, 0)), end->size());
        QCOMPARE(over.top(), row.top());
        QCOMPARE(over.height(), row.height());
        QCOMPARE(over.left(), row.right() + 1);
        QCOMPARE(over.right(), table->width() - table->frameWidth() - 1);
        QVERIFY(bar->mapTo(table, QPoint(0, 0)).y() >= row.bottom());
    }

    // Without a system frame, a line of the border colour runs round the dialog.
    void theFramelessDialogHasABorder() {
        openDialog();
        const QImage shot = dialog_->grab().toImage();
        // The middle of each edge of the grabbed dialog must be the palette's Mid colour.
        const QColor border = dialog_->palette().color(QPalette::Mid);
        const int w = shot.width() - 1, h = shot.height() - 1;
        for (const QPoint at :
             {QPoint(0, h / 2), QPoint(w, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h)})
            QCOMPARE(shot.pixelColor(at).rgb(), border.rgb());
    }

    void groupsAreSharedThroughFiles() {
        writeMacroXml("<?xml version=\"1.0\"?>\n<config />\n<macro>\n\t<group name=\"Build\">\n"
                      "\t\t<item code=\"458756\" state=\"1\" delay=\"120\" name=\"A\" />\n"
                      "\t\t<item code=\"458756\" state=\"0\" delay=\"0\" name=\"A\" />\n"
                      "\t</group>\n</macro>\n");
        openDialog();
        files_.exportPath = QString::fromStdString((folder_ / "shared.xml").string());
        // Export proposes the group's name and writes the declaration followed by the macro and
        // the group, with no config element in between.
        click("groupExport");
        QCOMPARE(files_.suggested, QString("Build"));
        const std::string shared = readText(folder_ / "shared.xml");
        QVERIFY(shared.rfind("<?xml version=\"1.0\"?>\n<macro>\n\t<group name=\"Build\">", 0) == 0);

        files_.importPath = files_.exportPath;
        // Importing the same file adds the group as "Build (2)" with equal steps, makes it
        // current, shows its two steps, saves the library and asks nothing.
        click("groupImport");
        QCOMPARE(library_->groupCount(), 2);
        QCOMPARE(library_->groups()[1].name, std::string("Build (2)"));
        QCOMPARE(library_->groups()[1].steps, library_->groups()[0].steps);
        QCOMPARE(library_->currentGroup, 1);
        QCOMPARE(dialog_->stepAdapter().rowCount(), 2);
        MacroLibrary saved;
        QVERIFY(saved.load(folder_ / "macro.xml"));
        QCOMPARE(saved.groupCount(), 2);
        QVERIFY(messages_.asked.isEmpty());
    }

    void aMalformedImportIsToldAndChangesNothing() {
        writeMacroXml("<?xml version=\"1.0\"?>\n<config />\n<macro>\n\t<group name=\"Build\" "
                      "/>\n</macro>\n");
        openDialog();
        const std::string before = readText(folder_ / "macro.xml");
        // Unclosed XML. The next file is well-formed but has a record root instead of a macro.
        // After that come a path that does not exist, a FIFO, a device node and an oversized file.
        std::ofstream(folder_ / "bad.xml") << "<macro><group name=\"x\"><item code=\"abc\"/>";
        files_.importPath = QString::fromStdString((folder_ / "bad.xml").string());
        click("groupImport");
        std::ofstream(folder_ / "record.xml")
            << "<?xml version=\"1.0\"?>\n<record code=\"70004\" />";
        files_.importPath = QString::fromStdString((folder_ / "record.xml").string());
        click("groupImport");
        files_.importPath = QString::fromStdString((folder_ / "missing.xml").string());
        click("groupImport");
        // A FIFO would block the window and a device would be read without end: both refused.
        ::mkfifo((folder_ / "fifo.xml").c_str(), 0600);
        files_.importPath = QString::fromStdString((folder_ / "fifo.xml").string());
        click("groupImport");
        test_support::makeDeviceNode(folder_ / "zero");
        files_.importPath = QString::fromStdString((folder_ / "zero").string());
        click("groupImport");
        std::ofstream(folder_ / "huge.xml").close();
        // One byte over 16 MiB, made by resizing so that no data is written.
        std::filesystem::resize_file(folder_ / "huge.xml", 16 * 1024 * 1024 + 1); // sparse
        files_.importPath = QString::fromStdString((folder_ / "huge.xml").string());
        click("groupImport");
        // Each of the six failed imports gives exactly one message, in order. The library keeps
        // its one group and the file is unchanged.
        QCOMPARE(messages_.asked.size(), 6);
        QVERIFY(messages_.asked[0].text.contains("is not a macro file: it is not an XML document"));
        QVERIFY(messages_.asked[1].text.contains("is not a macro file"));
        QVERIFY(messages_.asked[2].text.contains("cannot be read: it does not exist"));
        QVERIFY(
            messages_.asked[3].text.contains("fifo.xml cannot be read: it is not a regular file"));
        QVERIFY(messages_.asked[4].text.contains("/zero cannot be read: it is not a regular file"));
        QVERIFY(
            messages_.asked[5].text.contains("huge.xml is not a macro file: it is far too large"));
        QCOMPARE(library_->groupCount(), 1);
        QCOMPARE(readText(folder_ / "macro.xml"), before);
    }

    void thousandsOfGroupsOfOneNameAreNamedInTurn() {
        writeMacroXml("<?xml version=\"1.0\"?>\n<config />\n<macro>\n\t<group name=\"Build\" "
                      "/>\n</macro>\n");
        openDialog();
        std::string text = "<macro>";
        // 6000 groups with the existing name are numbered (2) through (6001) in turn, with no
        // message.
        for (int i = 0; i < 6000; ++i)
            text += "<group name=\"Build\"/>";
        text += "</macro>";
        std::ofstream(folder_ / "many.xml") << text;
        files_.importPath = QString::fromStdString((folder_ / "many.xml").string());
        click("groupImport");
        QVERIFY(messages_.asked.isEmpty());
        QCOMPARE(library_->groupCount(), 6001);
        QCOMPARE(library_->groups()[1].name, std::string("Build (2)"));
        QCOMPARE(library_->groups()[6000].name, std::string("Build (6001)"));
    }

    void modelsPassTheModelTester() {
        writeMacroXml("<?xml version=\"1.0\"?>\n<config />\n<macro>\n\t<group name=\"G\">\n"
                      "\t\t<item code=\"458756\" state=\"1\" delay=\"1\" />\n"
                      "\t\t<item code=\"458757\" state=\"0\" delay=\"2\" />\n"
                      "\t</group>\n</macro>\n");
        openDialog();
        auto& groups = dialog_->groupAdapter();
        auto& steps = dialog_->stepAdapter();
        // The testers check each model's consistency on every change made below.
        QAbstractItemModelTester groupTester(
            &groups, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester stepTester(&steps,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&steps, &QAbstractItemModel::dataChanged);
        // A new delay gives one dataChanged for that cell. A non-number is refused. The same value
        // again succeeds without a signal. Column 1 cannot be set, and column 0 is not editable.
        QVERIFY(steps.setData(steps.index(1, 3), "40"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), steps.index(1, 3));
        QVERIFY(!steps.setData(steps.index(1, 3), "x"));
        QVERIFY(steps.setData(steps.index(1, 3), "40")); // unchanged: no signal
        QCOMPARE(changed.count(), 1);
        QVERIFY(!steps.setData(steps.index(1, 1), "name"));
        QVERIFY(!(steps.flags(steps.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(steps.flags(steps.index(0, 3)) & Qt::ItemIsEditable);
        // Moving the first step down and back up both succeed, while moving up from row 0 fails. A
        // step with code 0 is refused as no key.
        QVERIFY(steps.moveStepDown(0));
        QVERIFY(steps.moveStepUp(1));
        QVERIFY(!steps.moveStepUp(0));
        QVERIFY(steps.addStep(0x70006, 1, 0, "C"));
        QVERIFY(!steps.addStep(0, 1, 0, "")); // code 0 is no key
        QVERIFY(steps.removeStep(2));
        QVERIFY(steps.clearSteps());

        QSignalSpy renamed(&groups, &QAbstractItemModel::dataChanged);
        QVERIFY(groups.setData(groups.index(0), "Renamed"));
        QCOMPARE(renamed.count(), 1);
        // addGroup returns the new row, 1. Removing a row that does not exist fails.
        QCOMPARE(groups.addGroup(), 1);
        QVERIFY(groups.removeGroup(0));
        QVERIFY(!groups.removeGroup(5));
        // With no group set, the step model has no rows.
        steps.setGroup(-1);
        QCOMPARE(steps.rowCount(), 0);
    }

    void noKeyEventGetsPastTheDialogAndItsEndRestartsTheMonitor() {
        // A later listener stands for the binding dispatch.
        struct Dispatch {
            std::atomic<int> seen{0};
            // Stands for a listener after the dialog's own; seen is atomic because it is read by
            // QTRY_COMPARE while events arrive through the monitor.
            int onKeyEvent(uint8_t, uint16_t, bool) {
                ++seen;
                return 1;
            }
        } dispatch;
        monitor_->addListener(&dispatch, &Dispatch::onKeyEvent);
        openDialog();
        // Opening the dialog adds its own listener, making two.
        QCOMPARE(monitor_->listenerCount(), size_t(2));
        child<QTabWidget>("tab_macro_mode_selection")->setCurrentIndex(1);
        key(kA, true);
        key(kA, false);
        // While the dialog takes keys, none reaches the later listener.
        QCOMPARE(dispatch.seen.load(), 0);
        child<QTabWidget>("tab_macro_mode_selection")->setCurrentIndex(3);
        QVERIFY(!monitor_->isRunning());
        // Page 3 stopped the monitor. Destroying the dialog starts it again and removes the
        // dialog's listener, so the next key reaches the dispatch listener.
        dialog_.reset();
        QVERIFY(monitor_->isRunning());
        QCOMPARE(monitor_->listenerCount(), size_t(1));
        filter_->pushEvent(kKeyboardPage, kA, 1);
        QTRY_COMPARE(dispatch.seen.load(), 1);
        // The monitor is stopped before the local listener is removed, since that listener goes
        // out of scope when the test ends.
        monitor_->stop();
        monitor_->removeListener(&dispatch, &Dispatch::onKeyEvent);
    }
};

QTEST_MAIN(MacroDialogTest)
#include "tst_macrodialog.moc"

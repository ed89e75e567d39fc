// The simulated keyboard panel beside the main window, offscreen, end to end over the simulated
// platform: a binding made in the binding dialog from a key pressed on the panel, then the bound
// key pressed on the panel comes out of the virtual keyboard, an unbound one
// passes through, the main window's lighting reaches the panel through the keyboard's reports,
// Unplug ends the program, the firmware field sets the keyboard's answer, and a hidden panel
// lets the animation clock stop. Also the animations themselves, as pure functions.
#include "app/KeyboardService.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "app/SimulationPort.h"
#include "binding/BaseRunable.h"
#include "binding/BindingTable.h"
#include "binding/IRunableThread.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "platform/sim/SimKeyboard.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/SShellNotifyIcon.h"
#include "ui/macro/DialogSeams.h"
#include "ui/macro/MacroRecordDlg.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/KeyBindingPage.h"
#include "ui/main/SideStrip.h"
#include "ui/main/WindowToolkit.h"
#include "ui/sim/KeyCodes.h"
#include "ui/sim/LightAnimation.h"
#include "ui/sim/SimKeyboardPanel.h"
#include "ui/sim/SimKeyboardPicture.h"
#include "ui/sim/SimSession.h"
#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/MenuResource.h"
#include "ui/toolkit/MessageBox.h"

#include "support/MainWindowRig.h"
#include "support/ScriptedMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

using namespace keylume;
using namespace keylume::ui;
namespace fs = std::filesystem;

namespace {

using ui::test::kProgramFolder;
constexpr uint32_t kKeyA = 0x00070004;
constexpr uint32_t kKeyB = 0x00070005;
constexpr uint32_t kLeftShift = 0x000700E1;
constexpr int kMenuExit = 6;
constexpr int kMenuShowPanel = 7;
// Keys and lights cross the simulated keyboard's threads: on a loaded machine (CI runs the package
// build beside this) that takes far longer than Qt's default five seconds.
constexpr int kWaitMs = 30000;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QAction* menuItem(const QMenu& menu, int command) {
    for (QAction* action : menu.actions())
        if (menuCommandId(action) == command)
            return action;
    return nullptr;
}

// The binding dialog's modal run, as the test plays it.
class ScriptedRunner : public IDialogRunner {
public:
    std::function<int(QDialog&)> body;
    int run(QDialog& dialog) override { return body ? body(dialog) : MacroRecordDlg::kCancel; }
};

} // namespace

class SimPanelTest : public QObject, protected ui::test::MainWindowRig {
    Q_OBJECT
private:
    IMessageBox* messageBox_ = &messages_; // the windows' message boxes
    ScriptedRunner runner_;
    std::unique_ptr<SimKeyboardPanel> panel_;
    std::unique_ptr<SimSession> session_; // when the test runs the windows as main.cpp does
    double now_ = 0;

    // The program with --simulate: settings from the temporary folder, the main window, and the
    // panel beside it, which the main window's menus bring back as main.cpp wires them (without
    // offerPanel, as for the real keyboard, they do not). scriptedDialog false: the binding
    // dialog runs its real modal loop.
    void start(bool offerPanel = true, bool scriptedDialog = true) {
        startPlatform();
        window_ = makeWindow(offerPanel, scriptedDialog);
        QVERIFY(window_);
        QVERIFY(window_->keyboard()->settle(std::chrono::seconds(5)));
        makePanel(window_->findChild<QWidget*>("img_keyboard"));
    }

    void startPlatform() {
        MainWindowRig::startPlatform();
        openToolkit();
    }

    // A main window, initialised; null when it ended at once.
    std::unique_ptr<CMainDlg> makeWindow(bool offerPanel = true, bool scriptedDialog = true) {
        CMainDlg::Environment env = environment();
        env.messages = messageBox_;
        env.toolkit = toolkit_.get();
        env.dialogRunner = scriptedDialog ? &runner_ : nullptr;
        if (offerPanel)
            env.showSimulatedKeyboard = [this] {
                if (panel_)
                    panel_->reopen();
            };
        return MainWindowRig::makeWindow(env);
    }

    // As main.cpp runs it: the session opens the main window (shown), then the panel is made.
    // scriptedDialog false: the binding dialog runs its real modal loop.
    void startSession(bool scriptedDialog = true) {
        startPlatform();
        session_ = std::make_unique<SimSession>(*platform_->simulation(), [this, scriptedDialog] {
            auto window = makeWindow(true, scriptedDialog);
            if (window)
                window->show();
            return window;
        });
        QVERIFY(session_->start());
        makePanel(session_->window()->findChild<QWidget*>("img_keyboard"));
        session_->setPanel(panel_.get());
    }

    void makePanel(QWidget* mainPicture) {
        const ControlContext controls{toolkit_->resources(), toolkit_->clock(), kProgramFolder};
        panel_ = std::make_unique<SimKeyboardPanel>(SimKeyboardPanel::Environment{
            platform_->simulation(), &controls, mainPicture, [this] { return now_; }});
        // It shows the pictures the main window was made with, not a second decoding of them
        // (compared before any event runs: each keyboard lets go of them a second after use).
        QCOMPARE(panel_->picture()->backgroundPicture().cacheKey(),
                 toolkit_->resources().picture("img:keyboard_bg").cacheKey());
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
    }

    // The binding A -> Left Shift made as a user makes it: a click on A in the main window runs
    // the binding dialog, whose single key page takes Left Shift pressed on the panel, then OK.
    void bindAToLeftShiftThroughTheDialog() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        bool captured = false;
        runner_.body = [&](QDialog& shown) {
            auto& dialog = static_cast<MacroRecordDlg&>(shown);
            dialog.show();
            dialog.findChild<QTabWidget*>("tab_macro_mode_selection")->setCurrentIndex(1);
            QSignalSpy handled(&dialog, &MacroRecordDlg::keyEventHandled);
            SimKeyboardPicture* picture = panel_->picture();
            QTest::mousePress(picture, Qt::LeftButton, {}, keyCentre(kLeftShift));
            QTest::mouseRelease(picture, Qt::LeftButton, {}, keyCentre(kLeftShift));
            captured = QTest::qWaitFor([&] { return handled.count() >= 2; }, 5000);
            QTest::mouseClick(dialog.findChild<QAbstractButton*>("btnOK"), Qt::LeftButton);
            return dialog.result();
        };
        auto* mainPicture = window_->findChild<CoordButtonImage*>("img_keyboard");
        QVERIFY(mainPicture);
        int a = -1;
        for (size_t i = 0; i < mainPicture->keys().size(); ++i)
            if (mainPicture->keys()[i].id == int32_t(kKeyA & 0xFFFF))
                a = int(i);
        QVERIFY(a >= 0);
        QTest::mouseClick(mainPicture, Qt::LeftButton, {},
                          mainPicture->keyRect(a).center().toPoint());
        QVERIFY(captured);
        QCOMPARE(registry_->get<MacroLibrary>().singleKey, kLeftShift);
        QVERIFY(registry_->get<BindingTable>().find(kKeyA));
    }

    // Through the window system, as a user's mouse: a window blocked by a modal one gets nothing.
    void pressOnPanel(uint32_t code) {
        const QPoint at = panel_->picture()->mapTo(panel_.get(), keyCentre(code));
        QTest::mousePress(panel_->windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(panel_->windowHandle(), Qt::LeftButton, {}, at);
    }

    // The binding dialog of the window once it shows, its modal run going on; null when none does.
    static MacroRecordDlg* shownDialog(CMainDlg& window) {
        MacroRecordDlg* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = window.keyBindingPage()->openDialog();
            return dialog && dialog->isVisible();
        });
        return shown ? dialog : nullptr;
    }

    void clickKeyOfMainWindow(uint32_t code, CMainDlg* window = nullptr) {
        auto* mainPicture =
            (window ? window : window_.get())->findChild<CoordButtonImage*>("img_keyboard");
        QVERIFY(mainPicture);
        for (size_t i = 0; i < mainPicture->keys().size(); ++i)
            if (mainPicture->keys()[i].id == int32_t(code & 0xFFFF))
                return QTest::mouseClick(mainPicture, Qt::LeftButton, {},
                                         mainPicture->keyRect(int(i)).center().toPoint());
        QFAIL("no such key in the main window");
    }

    // The panel's own animation clock, driven by hand here.
    AnimationClock& panelClock() {
        auto* clock = panel_->findChild<AnimationClock*>("sim_frame_clock");
        if (!clock)
            qFatal("the panel has no frame clock");
        return *clock;
    }

    template <class T> T* panelChild(const char* name) {
        T* c = panel_->findChild<T*>(name);
        if (!c)
            qFatal("no %s", name);
        return c;
    }

    // The centre of the key with this code on the panel's picture.
    QPoint keyCentre(uint32_t code) {
        SimKeyboardPicture* picture = panel_->picture();
        const auto& keys = picture->keys();
        for (size_t i = 0; i < keys.size(); ++i)
            if (uint32_t(keys[i].va) << 16 == (code & 0xFFFF0000u) &&
                uint32_t(keys[i].id) == (code & 0xFFFF))
                return picture->keyRect(int(i)).center().toPoint();
        qFatal("no key %08x on the picture", code);
    }

private slots:
    void init() {
        makeFolder();
        now_ = 0;
        messageBox_ = &messages_;
    }
    void cleanup() {
        session_.reset();
        panel_.reset();
        closeAll();
    }

    void clickingABoundKeyTypesItsBindingAndAnUnboundOnePassesThrough() {
        start();
        auto* picture = panel_->picture();
        QVERIFY(!picture->keys().empty());
        QVERIFY(!platform_->simulation()->isIntercepted(kKeyA));
        bindAToLeftShiftThroughTheDialog();
        QVERIFY(platform_->simulation()->isIntercepted(kKeyA));
        QVERIFY(!platform_->simulation()->isIntercepted(kKeyB));
        // The dialog's capture reached nobody else: Left Shift was not bound then, so it passed.
        QCOMPARE(panel_->outputText(),
                 QString("Left Shift ↓ (passed through)  Left Shift ↑ (passed through)"));

        QTest::mousePress(picture, Qt::LeftButton, {}, keyCentre(kKeyA));
        QVERIFY(picture->isKeyHeld(kKeyA));
        QTRY_VERIFY_WITH_TIMEOUT(
            panel_->outputText().endsWith(QString("(passed through)  Left Shift ↓")), kWaitMs);
        // Released away from the key: it still comes up.
        QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(1, 1));
        QTRY_VERIFY_WITH_TIMEOUT(
            panel_->outputText().endsWith(QString("(passed through)  Left Shift ↓  Left Shift ↑")),
            kWaitMs);
        QVERIFY(!picture->isKeyHeld(kKeyA));

        // From the computer's keyboard, while the picture has the focus.
        picture->setFocus();
        QTest::keyPress(picture, Qt::Key_B);
        QTest::keyRelease(picture, Qt::Key_B);
        QTRY_VERIFY(panel_->outputText().endsWith(
            QString("Left Shift ↓  Left Shift ↑  B ↓ (passed through)  B ↑ (passed through)")));
    }

    // The dialog's own modal loop: the panel is the keyboard, so while the dialog waits for a key
    // the panel still takes clicks and typing. A key typed on it is recorded into a macro, one
    // clicked is captured as the single key, and after OK the bound key types it.
    void theDialogsModalLoopLeavesThePanelUsable() {
        start(true, /*scriptedDialog=*/false);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        bool recorded = false, captured = false, modal = false;
        QTimer::singleShot(0, this, [&] {
            MacroRecordDlg* dialog = shownDialog(*window_);
            if (!dialog)
                return;
            modal = QApplication::activeModalWidget() == dialog;
            auto* tabs = dialog->findChild<QTabWidget*>("tab_macro_mode_selection");
            QSignalSpy handled(dialog, &MacroRecordDlg::keyEventHandled);

            tabs->setCurrentIndex(0);
            QTest::mouseClick(dialog->findChild<QAbstractButton*>("groupAdd"), Qt::LeftButton);
            QTest::mouseClick(dialog->findChild<QAbstractButton*>("chk_macro_record"),
                              Qt::LeftButton);
            panel_->picture()->setFocus();
            QTest::keyClick(panel_->windowHandle(), Qt::Key_C);
            recorded = QTest::qWaitFor([&] { return handled.count() >= 2; }, 10000) &&
                       dialog->stepAdapter().rowCount() == 2;
            QTest::mouseClick(dialog->findChild<QAbstractButton*>("chk_macro_record"),
                              Qt::LeftButton);

            tabs->setCurrentIndex(1);
            handled.clear();
            pressOnPanel(kKeyB);
            captured = QTest::qWaitFor([&] { return handled.count() >= 2; }, 10000);
            QTest::mouseClick(dialog->findChild<QAbstractButton*>("btnOK"), Qt::LeftButton);
        });
        clickKeyOfMainWindow(kKeyA);
        QVERIFY2(modal, "the dialog ran modally");
        QVERIFY2(recorded, "typing on the panel reached the open dialog");
        QVERIFY2(captured, "a click on the panel reached the open dialog");
        QCOMPARE(registry_->get<MacroLibrary>().singleKey, kKeyB);
        QVERIFY(registry_->get<BindingTable>().find(kKeyA));

        pressOnPanel(kKeyA);
        QTRY_VERIFY_WITH_TIMEOUT(panel_->outputText().endsWith(QString("B ↓  B ↑")), kWaitMs);
    }

    void choosingAnEffectInTheMainWindowLightsThePanel() {
        start();
        // Saved as well: the window's settings watch may still reload the file from its start-up
        // writes, and a record only in memory would then be read back as the factory one.
        auto& main = registry_->get<LightingProfile>();
        main.setRecord(5, EffectRecord{3, 2, 0, 0});
        QVERIFY(main.save());
        window_->findChild<QComboBox*>("cbx_color_effect")->setCurrentIndex(5);
        QTRY_COMPARE_WITH_TIMEOUT(panel_->mainLight(), (MainLight{5, 3, 2, 0}), kWaitMs);
        QCOMPARE(panel_->picture()->light(), (MainLight{5, 3, 2, 0}));
        QVERIFY(panelChild<QLabel>("sim_effect")->text().contains("Ripple"));
        QVERIFY(panelChild<QLabel>("sim_effect")->text().contains("brightness 3/5"));
        QVERIFY(panelChild<QPlainTextEdit>("sim_reports")
                    ->toPlainText()
                    .endsWith("sim: feature 07 ff ff 05 03 02 00 00"));
        AnimationClock& clock = panelClock();
        QVERIFY2(clock.isRunning(), "an animated effect on a shown panel ticks");

        // It wakes at the frame rate, and every wake-up draws a frame: over a simulated second
        // (the clock driven by hand), about 30 ticks, each one a new frame.
        int ticks = 0;
        int frames = 0;
        for (const double end = now_ + 1000; now_ < end; now_ += clock.intervalMs()) {
            clock.tick();
            ++ticks;
            frames += panel_->picture()->lightTime() == now_ ? 1 : 0;
        }
        QVERIFY2(ticks >= 29 && ticks <= 31, qPrintable(QString::number(ticks)));
        QCOMPARE(frames, ticks);
        QVERIFY(clock.isRunning());

        // Hidden, the panel asks for no more ticks and the clock stops.
        panel_->hide();
        clock.tick();
        QVERIFY(!clock.isRunning());
        // A light change while hidden does not start it either.
        window_->findChild<QComboBox*>("cbx_color_effect")->setCurrentIndex(6);
        QTRY_COMPARE_WITH_TIMEOUT(panel_->mainLight().effect, 6, kWaitMs);
        QVERIFY(!clock.isRunning());

        // Shown with still lights, it asks for none either.
        window_->findChild<QComboBox*>("cbx_color_effect")->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(panel_->mainLight().effect, 0, kWaitMs);
        window_->findChild<QComboBox*>("cbx_side_color_effect")->setCurrentIndex(3);
        QTRY_COMPARE_WITH_TIMEOUT(panel_->sideLight().effect, 3, kWaitMs);
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
        clock.tick();
        QVERIFY(!clock.isRunning());
    }

    // Closed, the panel comes back from the "more" menu and from the tray menu, where its item
    // sits just above "Exit" and follows the language; what the keyboard received meanwhile
    // shows, and its animation runs again.
    void theMenusReopenAClosedPanel() {
        start();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QMenu* more = window_->moreMenu();
        QVERIFY(more && window_->trayIcon() && window_->trayIcon()->trayMenu());
        QMenu* tray = window_->trayIcon()->trayMenu();
        auto* effects = window_->findChild<QComboBox*>("cbx_color_effect");
        for (QMenu* menu : {more, tray}) {
            QAction* item = menuItem(*menu, kMenuShowPanel);
            QVERIFY(item);
            QCOMPARE(item->text(), QString("Show simulated keyboard"));
            const QList<QAction*> actions = menu->actions();
            const qsizetype at = actions.indexOf(item);
            QVERIFY(at + 2 < actions.size() && actions[at + 1]->isSeparator());
            QCOMPARE(menuCommandId(actions[at + 2]), kMenuExit);

            panel_->close();
            QVERIFY(!panel_->isVisible());
            const int effect = menu == more ? 5 : 2;
            effects->setCurrentIndex(effect);
            QTRY_COMPARE_WITH_TIMEOUT(panel_->mainLight().effect, effect, kWaitMs);
            panelClock().tick();
            QVERIFY(!panelClock().isRunning());

            if (menu == more) { // as a user opens it
                QTest::mouseClick(window_->findChild<QAbstractButton*>("btn_more"), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(more->isVisible(), kWaitMs);
                QTest::mouseClick(more, Qt::LeftButton, {}, more->actionGeometry(item).center());
            } else {
                item->trigger(); // offscreen has no tray to click
            }
            QTRY_VERIFY_WITH_TIMEOUT(panel_->isVisible(), kWaitMs);
            QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
            QCOMPARE(panel_->picture()->light().effect, effect);
            QVERIFY2(panelClock().isRunning(), "the shown panel animates again");
        }

        QVERIFY(window_->switchLanguage(1));
        QTRY_COMPARE_WITH_TIMEOUT(menuItem(*more, kMenuShowPanel)->text(), QString("显示模拟键盘"),
                                  kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(menuItem(*tray, kMenuShowPanel)->text(), QString("显示模拟键盘"),
                                  kWaitMs);
    }

    // Without the simulated keyboard (the real one) neither menu offers it.
    void withoutTheSimulationTheMenusDoNotOfferThePanel() {
        start(false);
        QVERIFY(!menuItem(*window_->moreMenu(), kMenuShowPanel));
        QVERIFY(!menuItem(*window_->trayIcon()->trayMenu(), kMenuShowPanel));
        QVERIFY(menuItem(*window_->moreMenu(), kMenuExit));
        panel_->close();
        window_->menuCommand(kMenuShowPanel);
        QVERIFY(!panel_->isVisible());
    }

    void unplugEndsTheProgramAndPlugInComesBack() {
        start();
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        auto* unplug = panelChild<QAbstractButton>("btn_sim_unplug");
        auto* plug = panelChild<QAbstractButton>("btn_sim_plug");
        QVERIFY(unplug->isEnabled());
        QVERIFY(!plug->isEnabled());
        QTest::mouseClick(unplug, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(plug->isEnabled(), kWaitMs);
        QVERIFY(!unplug->isEnabled());
        QCOMPARE(panel_->mainLight().effect, 20); // no power, no light
        QTest::mouseClick(plug, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(unplug->isEnabled(), kWaitMs);
    }

    // As main.cpp runs it: Unplug ends the main window (in order) but the panel stays, so Plug
    // in can be pressed, and it opens the main window anew. The program ends when the panel is
    // closed while no main window is open, or when the main window is closed.
    void unplugKeepsThePanelAndPlugInOpensTheWindowAgain() {
        startSession();
        SimSession& session = *session_;
        QSignalSpy ended(&session, &SimSession::programEnded);
        auto* unplug = panelChild<QAbstractButton>("btn_sim_unplug");
        auto* plug = panelChild<QAbstractButton>("btn_sim_plug");

        QPointer<CMainDlg> first = session.window();
        QTest::mouseClick(unplug, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kWaitMs);
        QVERIFY(!session.window());
        QVERIFY(panel_->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(plug->isEnabled(), kWaitMs);
        QCOMPARE(ended.count(), 0);

        QTest::mouseClick(plug, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(session.window() && session.window()->isVisible(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.window()->keyboard()->isKeyboardOpen(), kWaitMs);
        QCOMPARE(ended.count(), 0);

        QTest::mouseClick(unplug, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!session.window(), kWaitMs);
        panel_->close();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWaitMs);

        panel_->reopen();
        QTest::mouseClick(plug, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(session.window(), kWaitMs);
        session.window()->close();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, kWaitMs);
        QVERIFY(session.window()); // the program's end takes it down in order
    }

    // As main.cpp runs it, with the real modal loops: the keyboard unplugged while the binding
    // dialog waits, then while a message box asks. Each ends as its Cancel would (nothing bound,
    // nothing restored), then the window goes in order; the panel stays and Plug in opens a new
    // window. Ending the window otherwise (SIGTERM, Exit) goes the same way.
    void unplugWithADialogOpenEndsItAsCancelThenTheWindow() {
        QtMessageBox realBoxes;
        messageBox_ = &realBoxes;
        startSession(/*scriptedDialog=*/false);
        SimSession& session = *session_;
        QSignalSpy ended(&session, &SimSession::programEnded);
        QVERIFY(QTest::qWaitForWindowExposed(session.window()));
        auto* unplug = panelChild<QAbstractButton>("btn_sim_unplug");
        auto* plug = panelChild<QAbstractButton>("btn_sim_plug");
        const std::string ledeffect = readFile(folder_ / "ledeffect.xml");

        // The binding dialog, its own modal loop running, on the single key page with a key.
        QPointer<CMainDlg> first = session.window();
        int result = -1;
        QTimer::singleShot(0, this, [&] {
            MacroRecordDlg* dialog = shownDialog(*first);
            if (!dialog)
                return;
            connect(dialog, &QDialog::finished, this, [&](int r) { result = r; });
            dialog->findChild<QTabWidget*>("tab_macro_mode_selection")->setCurrentIndex(1);
            pressOnPanel(kKeyB);
            unplug->click();
        });
        clickKeyOfMainWindow(kKeyA, first);
        QCOMPARE(result, int(MacroRecordDlg::kCancel));
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kWaitMs);
        QVERIFY(!registry_->get<BindingTable>().find(kKeyA));
        QVERIFY(panel_->isVisible());
        QCOMPARE(ended.count(), 0);

        // A message box of the next window, asking whether to restore the factory settings.
        QTRY_VERIFY_WITH_TIMEOUT(plug->isEnabled(), kWaitMs);
        QTest::mouseClick(plug, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(session.window() && session.window()->keyboard()->isKeyboardOpen(),
                                 kWaitMs);
        QPointer<CMainDlg> second = session.window();
        bool asked = false;
        QTimer::singleShot(0, this, [&] {
            asked = QTest::qWaitFor(
                [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
            unplug->click();
        });
        second->restoreFactory();
        QVERIFY(asked);
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), kWaitMs);
        QCOMPARE(readFile(folder_ / "ledeffect.xml"), ledeffect); // not restored
        QVERIFY(QApplication::topLevelWidgets().contains(panel_.get()));
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QDialog*>(widget), qPrintable(widget->objectName()));
        QCOMPARE(ended.count(), 0);
    }

    // SIGTERM (main.cpp calls end()) with the binding dialog open: the dialog ends as Cancel,
    // and the program ends once its run has returned.
    void endingTheProgramWithTheDialogOpenCancelsItFirst() {
        start(true, /*scriptedDialog=*/false);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QSignalSpy ended(window_.get(), &CMainDlg::programEnded);
        int result = -1;
        int endedWhileOpen = -1;
        QTimer::singleShot(0, this, [&] {
            MacroRecordDlg* dialog = shownDialog(*window_);
            if (!dialog)
                return;
            connect(dialog, &QDialog::finished, this, [&](int r) { result = r; });
            window_->end();
            endedWhileOpen = int(ended.count());
        });
        clickKeyOfMainWindow(kKeyA);
        QCOMPARE(result, int(MacroRecordDlg::kCancel));
        QCOMPARE(endedWhileOpen, 0);
        QVERIFY(!window_->keyBindingPage()->openDialog());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kWaitMs);
    }

    void theFirmwareFieldSetsTheKeyboardsAnswer() {
        start();
        auto* field = panelChild<QLineEdit>("edit_sim_firmware");
        QCOMPARE(field->text(), QString("1.0"));
        field->setText("2.7");
        emit field->editingFinished();
        QCOMPARE(platform_->simulation()->firmwareVersion(), 2 * 256 + 7);
        QCOMPARE(platform_->simKeyboard()->firmwareVersion(), 2 * 256 + 7);
    }

    // A key held on the computer's keyboard is one press until it is let go, also when its
    // auto-repeat comes as plain release and press pairs (X11 without detectable repeat); a key
    // let go and pressed again is two. Losing the focus lets go at once.
    void aKeyHeldOnTheComputersKeyboardIsOnePress() {
        SimKeyboardPicture picture;
        QSignalSpy changed(&picture, &SimKeyboardPicture::keyChanged);
        const auto seen = [&] {
            QStringList events;
            for (const auto& args : changed)
                events << QString("%1%2")
                              .arg(args[0].toUInt(), 0, 16)
                              .arg(args[1].toBool() ? "v" : "^");
            return events.join(' ');
        };
        QTest::keyPress(&picture, Qt::Key_B);
        for (int i = 0; i < 5; ++i) {
            QTest::keyRelease(&picture, Qt::Key_B);
            QTest::keyPress(&picture, Qt::Key_B);
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, {}, "b", /*autorep=*/true);
            QApplication::sendEvent(&picture, &repeat); // a repeat Qt recognises
        }
        QTest::keyRelease(&picture, Qt::Key_B);
        QTRY_COMPARE(seen(), QString("70005v 70005^"));
        QTest::keyPress(&picture, Qt::Key_B);
        QTest::keyRelease(&picture, Qt::Key_B);
        QTRY_COMPARE(seen(), QString("70005v 70005^ 70005v 70005^"));

        changed.clear();
        QTest::keyPress(&picture, Qt::Key_C);
        QTest::keyRelease(&picture, Qt::Key_C);
        picture.releaseAll(); // what losing the focus does
        QCOMPARE(seen(), QString("70006v 70006^"));
    }

    // The key the event names counts; its place (the kernel's key code) only tells left from
    // right and stands in for a key of another layout. wtype types through a keymap of its own,
    // so "z" comes with the place of Escape.
    void theKeyTheEventNamesCounts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("kernelKeycode"); // -1: none
        QTest::addColumn<uint>("code");
        QTest::newRow("z at Escape's place") << int(Qt::Key_Z) << 1 << 0x0007001Du;
        QTest::newRow("Shift at the right Shift's place")
            << int(Qt::Key_Shift) << 54 << 0x000700E5u;
        QTest::newRow("Shift at no place") << int(Qt::Key_Shift) << -1 << 0x000700E1u;
        QTest::newRow("Control at A's place") << int(Qt::Key_Control) << 30 << 0x000700E0u;
        QTest::newRow("ö of another layout, at ;'s place")
            << int(Qt::Key_Odiaeresis) << 39 << 0x00070033u;
    }
    void theKeyTheEventNamesCounts() {
        QFETCH(int, key);
        QFETCH(int, kernelKeycode);
        QFETCH(uint, code);
        const auto place =
            kernelKeycode < 0 ? std::nullopt : std::optional<uint16_t>(uint16_t(kernelKeycode));
        QCOMPARE(keyCodeOfKey(key, {}, place), std::optional<uint32_t>(code));
    }

    void qtKeysMapToKeyboardCodes() {
        QCOMPARE(keyCodeOfQtKey(Qt::Key_A, {}), std::optional<uint32_t>(kKeyA));
        QCOMPARE(keyCodeOfQtKey(Qt::Key_1, {}), std::optional<uint32_t>(0x0007001E));
        QCOMPARE(keyCodeOfQtKey(Qt::Key_1, Qt::KeypadModifier),
                 std::optional<uint32_t>(0x00070059));
        QCOMPARE(keyCodeOfQtKey(Qt::Key_Exclam, Qt::ShiftModifier),
                 std::optional<uint32_t>(0x0007001E));
        QCOMPARE(keyCodeOfQtKey(Qt::Key_F12, {}), std::optional<uint32_t>(0x00070045));
        QCOMPARE(keyCodeOfQtKey(Qt::Key_Shift, {}), std::optional<uint32_t>(kLeftShift));
        QCOMPARE(keyCodeOfQtKey(Qt::Key_VolumeUp, {}), std::optional<uint32_t>());
    }

    // Every effect lights the keys (0-19 at full brightness), effect 20 and brightness 0 light
    // nothing, the animated ones change with time and the brightness scales them.
    void everyEffectHasItsOwnLight() {
        LightAnimation animation;
        std::vector<QPointF> centres;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 20; ++x)
                centres.emplace_back(x / 19.0, y / 5.0);
        animation.setKeys(centres);
        auto lit = [](const std::vector<QRgb>& c) {
            return (long)std::count_if(c.begin(), c.end(),
                                       [](QRgb v) { return (v & 0xFFFFFF) != 0; });
        };
        std::vector<QRgb> a, b, dim;
        std::vector<double> pressed(centres.size(), -1);
        pressed[0] = 0; // one key pressed at the start, for Reactive
        for (int effect = 0; effect < LightAnimation::kEffectCount; ++effect) {
            for (int speed = 0; speed <= 2; ++speed) {
                const MainLight light{effect, 5, speed, 0};
                // Starlight and the others all show something over a few seconds.
                bool changed = false;
                long litKeys = 0;
                animation.colours(light, 0, pressed, a);
                for (double t = 250; t <= 6000; t += 250) {
                    animation.colours(light, t, pressed, b);
                    changed = changed || a != b;
                    litKeys = std::max(litKeys, lit(b));
                }
                QVERIFY2(litKeys > 0, qPrintable(QString("effect %1 lights nothing").arg(effect)));
                QCOMPARE(changed, LightAnimation::animates(light));
            }
            animation.colours({effect, 1, 1, 0}, 1000, {}, dim);
            animation.colours({effect, 5, 1, 0}, 1000, {}, a);
            for (size_t i = 0; i < a.size(); ++i)
                QVERIFY(qRed(dim[i]) <= qRed(a[i]) && qGreen(dim[i]) <= qGreen(a[i]) &&
                        qBlue(dim[i]) <= qBlue(a[i]));
            animation.colours({effect, 0, 1, 0}, 1000, {}, a);
            QCOMPARE(lit(a), 0);
        }
        animation.colours({20, 5, 1, 0}, 1000, {}, a);
        QCOMPARE(lit(a), 0);
        QVERIFY(!LightAnimation::animates(MainLight{0, 5, 1, 0}));
        QVERIFY(!LightAnimation::animates(MainLight{20, 5, 1, 0}));

        // The sweep starts where its position says: the first key to change colour differs.
        animation.colours({1, 5, 1, 0}, 0, {}, a);
        animation.colours({1, 5, 1, 2}, 0, {}, b);
        QVERIFY(a != b);

        // Side light: steady colours at their level, animated ones moving, 12 dark.
        QCOMPARE(LightAnimation::sideColour({3, 7}, 0.5, 0) & 0xFFFFFF, sideSteadyColour(3));
        QCOMPARE(LightAnimation::sideColour({3, 0}, 0.5, 0) & 0xFFFFFF, QRgb(0));
        QVERIFY(LightAnimation::sideColour({1, 4}, 0.5, 0) !=
                LightAnimation::sideColour({1, 4}, 0.5, 3000));
        QCOMPARE(LightAnimation::sideColour({12, 7}, 0.5, 0) & 0xFFFFFF, QRgb(0));
    }
};

QTEST_MAIN(SimPanelTest)
#include "tst_simpanel.moc"

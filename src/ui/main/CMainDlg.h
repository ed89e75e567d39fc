#pragma once
// The program's main window: its own caption bar, the keyboard picture, the lighting page, the
// firmware label, the "more" menu, the language switch, the factory restore button and a status
// line. It is built from the layout "LAYOUT:XML_MAINWND" (loaded by the caller) and runs the
// keyboard through the keyboard service, which it owns: the channel, the one command sender, the
// filter monitor and the binding engine live and die with the window.
//
// Clicks are matched by the sender's name first, then by its control id; slider moves by name
// (see the tables in CMainDlg.cpp). Menu commands: 1 firmware check, 6 close, 7 show the simulated
// keyboard (offered only with --simulate), 8 start with the desktop, 9 show the window (the tray's
// "Show window"); a command whose high word is not 0 is dropped, as are all others.
//
// Every call runs on the window thread. Device notices and command results of other threads come
// to it through queued invocations, in the order they happened.
//
// Settings files that another program (keylumectl) changes while the window runs are read again:
// the keys marked, the engine's table replaced and the intercept list sent, the stored lights
// shown and sent; a file that becomes unreadable is named in the status line.
//
// The window composes and routes: MainWindowStartup builds its parts, DeviceStatusLine says what
// the status line says, KeyMarks marks the bound keys, SettingsFollower follows other programs'
// changes and the automatic profile switch; the window matches clicks, menu commands and the
// keyboard service's news to them.
//
// Destruction, in this order: the automatic profile switch, the settings watch, the keyboard
// service (every virtual key released, the start-up resend's thread stopped, the last waiting light
// sent, playback stopped, the filter closed with its intercept list cleared, the channel closed),
// then the page and the widgets.

#include "app/KeyboardView.h"
#include "ui/controls/ICoordButtonClickListener.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QAbstractButton;

namespace keylume {
class AutoProfileSwitch;
class IAutostart;
class IRunableThread;
class KeyboardService;
class Platform;
class ProfileStore;
class SettingsSaver;
class SettingsRegistry;
namespace platform {
class FocusWatcher;
}
} // namespace keylume

namespace keylume::ui {

class CoordButtonImage;
class DeviceStatusLine;
class FactoryRestoreFlow;
class KeyMarks;
class MainWindowStartup;
class SettingsFollower;
class IMessageBox;
class LanguagePackTranslator;
class LanguageSwitch;
class LightingPage;
class SShellNotifyIcon;
class IDialogRunner;
class ILightSender;
class IMacroFiles;
class KeyBindingPage;
class ProfileMenus;
class WindowToolkit;
class UiResources;

class CMainDlg : public QWidget, private KeyboardView, private ICoordButtonClickListener {
    Q_OBJECT
public:
    struct Environment {
        Platform* platform = nullptr;           // the keyboard, its notices, the filter
        SettingsRegistry* registry = nullptr;   // settings loaded, factories registered
        IMessageBox* messages = nullptr;        // every question and warning
        const UiResources* resources = nullptr; // menus and icons; none: no menu, no logo
        std::filesystem::path driverFolder;     // for the services' install command
        IRunableThread* tasks = nullptr;        // the start-up resend's thread; none: its own
        // Reads the settings files once the keyboard is found (a start without it writes no
        // file); none: they were read before.
        std::function<void()> loadSettings;
        // How often a settings file whose write failed is tried again.
        std::chrono::milliseconds saveRetry = std::chrono::seconds(3);
        // The application's translator, which the language switch reloads; none: its own.
        LanguagePackTranslator* translator = nullptr;
        // The key binding page: the binding dialog's layout (none: keys cannot be bound), its
        // modal run (none: exec), the files for sharing macros (none: the desktop's dialogs) and
        // the recording clock (none: milliseconds since the program started).
        WindowToolkit* toolkit = nullptr;
        IDialogRunner* dialogRunner = nullptr;
        IMacroFiles* macroFiles = nullptr;
        std::function<int32_t()> recordingClock;
        // With --simulate: brings the simulated keyboard's window back after the user closed it.
        // The "more" and tray menus offer it only when it is given.
        std::function<void()> showSimulatedKeyboard;
        // The "Start with the desktop" choice of both menus; none: not offered.
        IAutostart* autostart = nullptr;
        // Without the keyboard, wait quietly for it rather than end ("-hid").
        bool waitForKeyboard = false;
        // The settings folder, whose profiles both menus offer; empty: no profiles.
        std::filesystem::path settingsFolder;
        // The desktop's focused window, which the profile rules follow (with a settings folder);
        // none: no automatic switching.
        platform::FocusWatcher* focusWatcher = nullptr;
        // What follows the focus on this desktop ("sway", "X11"), for the rules editor to say.
        std::string focusDesktop;
    };

    // form: the loaded main layout; the window takes it over.
    CMainDlg(QWidget* form, const Environment& environment, QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Finds the controls, opens the keyboard and starts the service. False when the layout lacks
    // a control or no keyboard is there; the user has then been told and programEnded emitted.
    bool initialise();

    // A menu command, from the "more" menu or the tray menu.
    void menuCommand(quint32 command);

    // Restore when minimised, show when hidden, bring to the front (a second start, the tray).
    void bringForward();

    // Waits until the settings files hold every change made so far. False when the limit passes.
    bool flushSettings(std::chrono::milliseconds limit);
    // "zh_cn" (1) and "jp" (0): the language pack loaded, every window retranslated. False
    // when the pack cannot be loaded; the language stays.
    bool switchLanguage(int language);
    // "btn_restore_factory": asks, and on OK restores every setting and the keyboard.
    void restoreFactory();
    // Whether the desktop shows the tray icon ("btn_min" and "-hid" hide to it, else minimise).
    bool trayShown() const;

    LightingPage* lightingPage() const { return page_; }
    LanguageSwitch* language() const { return language_.get(); }
    KeyboardService* keyboard() const { return service_.get(); }
    // Parts of the start-up's second stage: asked for, it is finished first.
    SShellNotifyIcon* trayIcon();
    KeyBindingPage* keyBindingPage();
    QMenu* moreMenu();
    ProfileMenus* profileMenus();
    AutoProfileSwitch* autoProfileSwitch();
    // The program ended because the keyboard was unplugged, not by the user.
    bool endedByKeyboardRemoval() const { return keyboardRemoved_; }

    // Ends the program as closing the window does (SIGTERM, the session's end): an open dialog or
    // message box ends as its Cancel would first.
    void end() { endProgram(); }

signals:
    // The window was closed or the keyboard unplugged (no restore pending): the program ends.
    // Emitted once no dialog's modal run is left on the stack, so a receiver may delete the
    // window.
    void programEnded();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class MainWindowStartup; // builds the parts below
    using Handler = std::function<void(QObject* sender)>;

    // The start-up's second stage, once the window has drawn its content, when anything needs it,
    // or at the latest a moment after initialise (a start in the tray draws nothing).
    void finishStartup();
    void buildEventTables();
    void connectControls();
    void onClicked(QObject* sender);
    void onSliderMoved(QObject* sender);
    void showMoreMenu();
    void minimise();
    void firmwareCheck();
    void retranslate();
    void showLanguage();
    void showActiveProfile(); // in the caption, when there are profiles
    void updateCaptionButtons();
    void endProgram();
    void showAutostart(); // both menus' "Start with the desktop" checked as the entry is
    void showOpenDialog();
    void warn(const QString& text);
    // Runs work on the window thread, after what is queued there (other threads' news).
    void post(std::function<void()> work);

    // KeyboardView
    void showFirmwareVersion(int32_t version) override;
    bool showLightsWithListSelection() override;
    void markBoundKeys() override;
    void showServiceStatus(const ServiceStatus& status) override;
    void programShouldEnd() override;

    // ICoordButtonClickListener: the key binding page's.
    bool OnCoordButtonClick(int32_t id, const QString& name, int phase, uint32_t flags, int x,
                            int y) override;

    Environment env_;
    QWidget* form_;
    // Builds the parts below; goes last, as the hooks it gave them refer to the window only.
    std::unique_ptr<MainWindowStartup> startup_;
    QObject postTarget_; // queued work of other threads runs in this object's (the window's) thread
    std::unique_ptr<SettingsSaver> saver_; // outlives the page, so its last saves are written
    std::unique_ptr<KeyboardService> service_;
    std::unique_ptr<ILightSender> lights_; // the lighting page's commands, to the service
    LightingPage* page_ = nullptr;
    std::unique_ptr<LanguageSwitch> language_;
    std::unique_ptr<FactoryRestoreFlow> restoreFlow_;
    std::unique_ptr<ProfileStore> profileStore_;
    ProfileMenus* profiles_ = nullptr; // a child; none without a settings folder
    SShellNotifyIcon* tray_ = nullptr;
    KeyBindingPage* bindingPage_ = nullptr;
    std::unique_ptr<IMacroFiles> desktopFiles_;
    std::unique_ptr<KeyMarks> keyMarks_;
    std::unique_ptr<DeviceStatusLine> status_;
    // Follows what other programs change in the settings folder and switches profiles as the
    // focus moves; goes first, before its profile store and the saver.
    std::unique_ptr<SettingsFollower> follower_;

    CoordButtonImage* keyboardPicture_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* activeProfile_ = nullptr;
    QWidget* caption_ = nullptr;
    QAbstractButton* maximise_ = nullptr;
    QAbstractButton* restore_ = nullptr;
    QMenu* moreMenu_ = nullptr;

    QHash<QString, Handler> clicksByName_;
    QHash<quint32, Handler> clicksById_;
    QHash<QString, Handler> slidersByName_;

    std::optional<QPoint> dragFrom_; // where the caption was pressed, until the move starts
    int32_t shownVersion_ = -1;
    bool ended_ = false;
    bool painted_ = false;
    bool keyboardRemoved_ = false; // the program ends because the keyboard was unplugged
};

} // namespace keylume::ui

#include "ui/main/MainWindowStartup.h"

#include "app/Autostart.h"
#include "app/DeviceTexts.h"
#include "app/KeyboardAccess.h"
#include "app/KeyboardService.h"
#include "app/Platform.h"
#include "app/ProfileStore.h"
#include "app/SettingsRegistry.h"
#include "app/SettingsSaver.h"
#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/SShellNotifyIcon.h"
#include "ui/macro/DialogSeams.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/DeviceStatusLine.h"
#include "ui/main/FactoryRestoreFlow.h"
#include "ui/main/ILightSender.h"
#include "ui/main/KeyBindingPage.h"
#include "ui/main/KeyMarks.h"
#include "ui/main/LanguageSwitch.h"
#include "ui/main/LightingPage.h"
#include "ui/main/ProfileMenus.h"
#include "ui/main/SettingsFollower.h"
#include "ui/main/WindowMenuItems.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/MenuResource.h"
#include "ui/toolkit/UiResources.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSizeGrip>

namespace keylume::ui {
namespace {

// Clears a radio even when it is the checked one of its exclusive group.
void clearRadio(QAbstractButton* radio) {
    const bool exclusive = radio->autoExclusive();
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(exclusive);
}

// A bounded flush before a profile changes: a stuck disk costs a moment, not the window.
constexpr std::chrono::seconds kFlushLimit{2};

// The lighting page's commands go to the keyboard through the service's one sender.
class ServiceLights : public ILightSender {
public:
    explicit ServiceLights(KeyboardService& service) : service_(service) {}
    void sendMainLight(int effect) override { service_.sendMainLight(effect); }
    void sendSideLight(int sideEffect) override { service_.sendSideLight(sideEffect); }

private:
    KeyboardService& service_;
};

} // namespace

bool MainWindowStartup::buildFirst() {
    const CMainDlg::Environment& env = w_.env_;
    if (!w_.form_ || !env.platform || !env.registry || !env.messages)
        return false;
    SettingsRegistry& registry = *env.registry;
    findControls();
    startService();

    w_.page_ = new LightingPage(w_.form_, registry.get<LightingProfile>(),
                                registry.get<SideLightProfile>(), *w_.lights_, w_.saver_.get());
    if (!w_.page_->complete()) {
        w_.warn(CMainDlg::tr("The user interface package is damaged: the main window lacks %1.")
                    .arg(w_.page_->missingControls().join(", ")));
        w_.endProgram();
        return false;
    }
    // Radios start cleared; showing an effect checks only the position it stores.
    for (const char* name : {"radio_direction_left_0", "radio_direction_right_0",
                             "radio_loader_left_3", "radio_loader_center_3"})
        if (auto* radio = w_.form_->findChild<QAbstractButton*>(name))
            clearRadio(radio);
    LanguageSwitch::PackReader readPack;
    if (env.resources)
        readPack = [resources = env.resources](const QString& name) {
            return resources->read(name);
        };
    w_.language_ = std::make_unique<LanguageSwitch>(env.translator, std::move(readPack),
                                                    registry.deviceConfig().chinese);
    w_.showLanguage();
    w_.buildEventTables();
    w_.connectControls();
    w_.updateCaptionButtons();
    // The caption names the active profile from the start.
    if (!env.settingsFolder.empty())
        w_.profileStore_ = std::make_unique<ProfileStore>(env.settingsFolder);
    w_.showActiveProfile();

    // A start that waits for the keyboard (with the desktop, in the tray) says nothing.
    if (w_.service_->start() == KeyboardService::StartResult::NoKeyboard) {
        const bool refused = keyboardRefused(env.platform->hid(), registry.deviceConfig());
        w_.warn(QCoreApplication::translate("", refused ? kKeyboardNotAllowed
                                                        : kInsertKeyboardAtStart));
        w_.endProgram();
        return false;
    }
    followSettings();
    // From the start too: a focus change before the menus are built must not go unseen.
    switchProfilesAutomatically();
    firstBuilt_ = true;
    return true;
}

void MainWindowStartup::buildRest() {
    if (!firstBuilt_ || restBuilt_)
        return;
    restBuilt_ = true;
    createKeyBindingPage();
    createRestoreFlow();
    wireTray();
    buildMenus();
    w_.follower_->setProfileMenus(w_.profiles_);
}

void MainWindowStartup::findControls() {
    QWidget& form = *w_.form_;
    w_.keyboardPicture_ = form.findChild<CoordButtonImage*>("img_keyboard");
    w_.version_ = form.findChild<QLabel*>("version");
    w_.activeProfile_ = form.findChild<QLabel*>("active_profile");
    w_.caption_ = form.findChild<QWidget*>("caption");
    w_.maximise_ = form.findChild<QAbstractButton*>("btn_max");
    w_.restore_ = form.findChild<QAbstractButton*>("btn_restore");
    w_.tray_ = form.findChild<SShellNotifyIcon*>();
    w_.status_ = std::make_unique<DeviceStatusLine>(form.findChild<QLabel*>("status_line"),
                                                    *w_.env_.registry, w_.env_.driverFolder);
    w_.keyMarks_ =
        std::make_unique<KeyMarks>(w_.keyboardPicture_, w_.env_.registry->get<BindingTable>());
    if (w_.keyboardPicture_)
        w_.keyboardPicture_->setClickListener(&w_);
    if (auto* level = form.findChild<QComboBox*>("cbx_in_lv")) {
        if (level->count() > 0)
            level->setCurrentIndex(0);
        // Its changes are accepted and mean nothing.
    }
    if (w_.caption_)
        w_.caption_->installEventFilter(&w_);
    if (auto* footer = form.findChild<QWidget*>("footer"); footer && footer->layout()) {
        // The window has no system frame: the corner grip resizes it.
        auto* grip = new QSizeGrip(footer);
        grip->setObjectName("size_grip");
        footer->layout()->addWidget(grip);
    }
}

// The keyboard service, whose hooks (the window) run on the window thread, and the saver of the
// settings files.
void MainWindowStartup::startService() {
    const CMainDlg::Environment& env = w_.env_;
    KeyboardService::Options options;
    options.tasks = env.tasks;
    options.waitForKeyboard = env.waitForKeyboard;
    options.loadSettings = env.loadSettings;
    w_.service_ = std::make_unique<KeyboardService>(
        *env.platform, *env.registry, static_cast<KeyboardView&>(w_),
        [this](std::function<void()> work) { w_.post(std::move(work)); }, options);
    w_.lights_ = std::make_unique<ServiceLights>(*w_.service_);
    // A file whose own writes are done is looked at again: a write that took in another
    // program's change shows it.
    w_.saver_ = std::make_unique<SettingsSaver>(
        [this](const std::filesystem::path& path) {
            w_.post([this, path] {
                if (w_.follower_)
                    w_.follower_->checkPath(path);
            });
        },
        env.saveRetry);
    // A failed save is said in the status line until a retry gets it written.
    w_.saver_->setUnsavedListener([this] { w_.post([this] { w_.status_->refresh(); }); });
    w_.status_->setSaver(w_.saver_.get());
}

void MainWindowStartup::createKeyBindingPage() {
    const CMainDlg::Environment& env = w_.env_;
    if (!env.toolkit || !w_.keyboardPicture_)
        return;
    SettingsRegistry& registry = *env.registry;
    KeyBindingPage::Environment binding;
    binding.picture = w_.keyboardPicture_;
    binding.table = &registry.get<BindingTable>();
    binding.dialog.library = &registry.get<MacroLibrary>();
    binding.dialog.monitor = &w_.service_->monitor();
    binding.dialog.config = &registry.deviceConfig();
    binding.dialog.clock = env.recordingClock;
    if (!env.macroFiles)
        w_.desktopFiles_ = std::make_unique<DesktopMacroFiles>();
    binding.dialog.files = env.macroFiles ? env.macroFiles : w_.desktopFiles_.get();
    binding.dialog.messages = env.messages;
    binding.keyboardOpen = [this] { return w_.service_ && w_.service_->isKeyboardOpen(); };
    // The dialog's layout is loaded from the package on each open.
    binding.loadLayout = [toolkit = env.toolkit] { return toolkit->loadLayout("macro"); };
    binding.sendInterceptList = [this] { w_.service_->engine().sendInterceptList(); };
    binding.tableReloaded = [this] { w_.keyMarks_->showAgain(); };
    binding.runner = env.dialogRunner;
    binding.owner = &w_;
    w_.bindingPage_ = new KeyBindingPage(binding, &w_);
}

void MainWindowStartup::createRestoreFlow() {
    FactoryRestoreHooks hooks;
    hooks.showLighting = [this] { w_.page_->showStoredLightsQuietly(); };
    hooks.clearKeyMarks = [this] { w_.keyMarks_->clear(); };
    w_.restoreFlow_ =
        std::make_unique<FactoryRestoreFlow>(*w_.service_, *w_.env_.messages, &w_, std::move(hooks),
                                             [this] { w_.flushSettings(kFlushLimit); });
}

// The tray icon of the layout: its menu's commands are the window's menu commands.
void MainWindowStartup::wireTray() {
    SShellNotifyIcon* tray = w_.tray_;
    if (!tray)
        return;
    tray->setTrayTip(tray->trayTip().isEmpty() ? w_.windowTitle() : tray->trayTip());
    QObject::connect(tray, &SShellNotifyIcon::menuCommand, &w_,
                     [this](int id) { w_.menuCommand(quint32(id)); });
    // A tray that went away would leave a hidden window out of reach.
    QObject::connect(tray, &SShellNotifyIcon::trayUnavailable, &w_, [this] {
        if (!w_.isVisible())
            w_.showMinimized();
    });
    // A tray that cannot show menus: the window comes forward with the tray's menu.
    QObject::connect(tray, &SShellNotifyIcon::menuNotShown, &w_, [this, tray] {
        w_.bringForward();
        auto* button = w_.form_->findChild<QWidget*>("btn_more");
        if (tray->trayMenu() && button)
            tray->trayMenu()->popup(button->mapToGlobal(button->rect().bottomLeft()));
    });
}

void MainWindowStartup::buildMenus() {
    const CMainDlg::Environment& env = w_.env_;
    if (env.resources) {
        if (auto xml = env.resources->read("SMENUEX:menu_more"))
            w_.moreMenu_ = buildMenu(*xml, &w_);
        if (w_.moreMenu_)
            QObject::connect(w_.moreMenu_, &QMenu::triggered, &w_, [this](QAction* action) {
                w_.menuCommand(quint32(menuCommandId(action)));
            });
    }
    QMenu* trayMenu = w_.tray_ ? w_.tray_->trayMenu() : nullptr;
    if (env.showSimulatedKeyboard)
        for (QMenu* menu : {w_.moreMenu_, trayMenu})
            offerMenuItem(menu, kMenuSimulatedKeyboard, kSimulatedKeyboardItem);
    if (env.autostart) {
        for (QMenu* menu : {w_.moreMenu_, trayMenu})
            if (QAction* item = offerMenuItem(menu, kMenuAutostart, kAutostartItem))
                item->setCheckable(true);
        w_.showAutostart();
    }
    if (w_.profileStore_)
        w_.profiles_ = new ProfileMenus(*w_.profileStore_, *env.messages, &w_, w_.moreMenu_,
                                        trayMenu, [this] { w_.flushSettings(kFlushLimit); });
}

void MainWindowStartup::followSettings() {
    SettingsFollower::Window window;
    window.lighting = w_.page_;
    window.keyMarks = w_.keyMarks_.get();
    window.status = w_.status_.get();
    window.editingMacros = [this] { return w_.bindingPage_ && w_.bindingPage_->openDialog(); };
    window.showActiveProfile = [this] { w_.showActiveProfile(); };
    window.flush = [this] { w_.flushSettings(kFlushLimit); };
    w_.follower_ = std::make_unique<SettingsFollower>(
        *w_.service_, *w_.env_.registry, w_.saver_.get(),
        [this](std::function<void()> work) { w_.post(std::move(work)); }, std::move(window));
    w_.follower_->startWatch(w_.env_.platform->folderWatcher());
}

void MainWindowStartup::switchProfilesAutomatically() {
    if (w_.profileStore_ && w_.env_.focusWatcher)
        w_.follower_->startAutomaticSwitching(*w_.profileStore_, *w_.env_.focusWatcher,
                                              w_.env_.focusDesktop);
}

} // namespace keylume::ui

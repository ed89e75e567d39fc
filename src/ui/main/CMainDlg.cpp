#include "ui/main/CMainDlg.h"

#include "app/AutoProfileSwitch.h"
#include "app/Autostart.h"
#include "app/ControlNames.h"
#include "app/DeviceTexts.h"
#include "app/KeptSettingsFiles.h"
#include "app/KeyboardAccess.h"
#include "app/KeyboardService.h"
#include "app/Platform.h"
#include "app/ProfileStore.h"
#include "app/SettingsRegistry.h"
#include "app/SettingsSaver.h"
#include "app/SettingsWatch.h"
#include "binding/BindingEngine.h"
#include "binding/BindingTable.h"
#include "binding/MacroLibrary.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/SShellNotifyIcon.h"
#include "ui/macro/DialogSeams.h"
#include "ui/main/FactoryRestoreFlow.h"
#include "ui/main/ILightSender.h"
#include "ui/main/KeyBindingPage.h"
#include "ui/main/LanguageSwitch.h"
#include "ui/main/LightingPage.h"
#include "ui/main/ProfileMenus.h"
#include "ui/main/WindowToolkit.h"
#include "ui/toolkit/ControlIds.h"
#include "ui/toolkit/MenuResource.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ModalRuns.h"
#include "ui/toolkit/UiResources.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleOption>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWindow>

#include <map>

namespace keylume::ui {
namespace {

constexpr quint32 kMenuFirmwareCheck = 1;
constexpr quint32 kMenuExit = 6;
constexpr quint32 kMenuSimulatedKeyboard = 7;
constexpr quint32 kMenuAutostart = 8;
constexpr quint32 kMenuShowWindow = 9;
const char* const kSimulatedKeyboardItem = QT_TRANSLATE_NOOP("menu", "Show simulated keyboard");
const char* const kAutostartItem = QT_TRANSLATE_NOOP("menu", "Start with the desktop");

// The texts shared with the other front ends are English; the window shows them translated.
QString translated(const char* text) {
    return QCoreApplication::translate("", text);
}

std::string translatedStd(std::string_view text) {
    return translated(std::string(text).c_str()).toStdString();
}

std::optional<quint32> idOf(const QObject& control) {
    if (auto id = controlIdOf(control))
        return id;
    return controlId(control.objectName().toStdString());
}

// A command the package's menu does not hold, added just above its "Exit" (and the separator
// before it), else at the end.
QAction* offerMenuItem(QMenu* menu, quint32 command, const char* text) {
    if (!menu)
        return nullptr;
    const QList<QAction*> actions = menu->actions();
    QAction* before = nullptr;
    for (qsizetype i = 0; i < actions.size() && !before; ++i)
        if (menuCommandId(actions[i]) == int(kMenuExit))
            before = i > 0 && actions[i - 1]->isSeparator() ? actions[i - 1] : actions[i];
    return insertMenuItem(*menu, int(command), QString::fromUtf8(text), before);
}

// Clears a radio even when it is the checked one of its exclusive group.
void clearRadio(QAbstractButton* radio) {
    const bool exclusive = radio->autoExclusive();
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(exclusive);
}

} // namespace

// The lighting page's commands go to the keyboard through the service's one sender.
class CMainDlg::ServiceLights : public ILightSender {
public:
    explicit ServiceLights(KeyboardService& service) : service_(service) {}
    void sendMainLight(int effect) override { service_.sendMainLight(effect); }
    void sendSideLight(int sideEffect) override { service_.sendSideLight(sideEffect); }

private:
    KeyboardService& service_;
};

CMainDlg::CMainDlg(QWidget* form, const Environment& environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), env_(environment), form_(form) {
    setObjectName("main_window");
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (form_) {
        form_->setParent(this);
        layout->addWidget(form_);
        resize(form_->size().expandedTo(form_->minimumSize()));
        setMinimumSize(form_->minimumSize());
    }
    setWindowTitle(QStringLiteral("Keylume"));
    if (env_.resources) {
        const QIcon logo = env_.resources->icon("ICON_LOGO");
        setWindowIcon(logo);
        if (auto* label = form_ ? form_->findChild<QLabel*>("logo") : nullptr)
            label->setPixmap(logo.pixmap(QSize(24, 24), devicePixelRatioF()));
    }
}

CMainDlg::~CMainDlg() {
    autoSwitch_.reset();
    watch_.reset();
    // The service first: it releases every virtual key and stops its threads while the window's
    // controls, which its hooks may still touch, are all there.
    service_.reset();
    restoreFlow_.reset();
    delete page_;
    page_ = nullptr;
    saver_.reset(); // the last changes reach their files
}

void CMainDlg::createKeyBindingPage() {
    if (!env_.toolkit || !keyboardPicture_)
        return;
    SettingsRegistry& registry = *env_.registry;
    KeyBindingPage::Environment binding;
    binding.picture = keyboardPicture_;
    binding.table = &registry.get<BindingTable>();
    binding.dialog.library = &registry.get<MacroLibrary>();
    binding.dialog.monitor = &service_->monitor();
    binding.dialog.config = &registry.deviceConfig();
    binding.dialog.clock = env_.recordingClock;
    if (!env_.macroFiles)
        desktopFiles_ = std::make_unique<DesktopMacroFiles>();
    binding.dialog.files = env_.macroFiles ? env_.macroFiles : desktopFiles_.get();
    binding.dialog.messages = env_.messages;
    binding.keyboardOpen = [this] { return service_ && service_->isKeyboardOpen(); };
    binding.loadLayout = [toolkit = env_.toolkit] { return toolkit->loadLayout("macro"); };
    binding.sendInterceptList = [this] { service_->engine().sendInterceptList(); };
    binding.tableReloaded = [this] { showBindingsAgain(); };
    binding.runner = env_.dialogRunner;
    binding.owner = this;
    bindingPage_ = new KeyBindingPage(binding, this);
}

bool CMainDlg::initialise() {
    if (!form_ || !env_.platform || !env_.registry || !env_.messages)
        return false;
    SettingsRegistry& registry = *env_.registry;

    // Controls.
    keyboardPicture_ = form_->findChild<CoordButtonImage*>("img_keyboard");
    version_ = form_->findChild<QLabel*>("version");
    status_ = form_->findChild<QLabel*>("status_line");
    activeProfile_ = form_->findChild<QLabel*>("active_profile");
    caption_ = form_->findChild<QWidget*>("caption");
    maximise_ = form_->findChild<QAbstractButton*>("btn_max");
    restore_ = form_->findChild<QAbstractButton*>("btn_restore");
    if (keyboardPicture_)
        keyboardPicture_->setClickListener(this);
    if (auto* level = form_->findChild<QComboBox*>("cbx_in_lv")) {
        if (level->count() > 0)
            level->setCurrentIndex(0);
        // Its changes are accepted and mean nothing.
    }
    if (caption_)
        caption_->installEventFilter(this);
    if (status_)
        status_->hide();
    if (auto* footer = form_->findChild<QWidget*>("footer"); footer && footer->layout()) {
        // The window has no system frame: the corner grip resizes it.
        auto* grip = new QSizeGrip(footer);
        grip->setObjectName("size_grip");
        footer->layout()->addWidget(grip);
    }

    // The keyboard service, whose hooks (this window) run on the window thread.
    KeyboardService::Options options;
    options.tasks = env_.tasks;
    options.waitForKeyboard = env_.waitForKeyboard;
    options.loadSettings = env_.loadSettings;
    service_ = std::make_unique<KeyboardService>(
        *env_.platform, registry, static_cast<KeyboardView&>(*this),
        [target = &postTarget_](std::function<void()> work) {
            QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
        },
        options);
    lights_ = std::make_unique<ServiceLights>(*service_);
    // A file whose own writes are done is looked at again: a write that took in another
    // program's change shows it.
    saver_ = std::make_unique<SettingsSaver>(
        [this](const std::filesystem::path& path) {
            QMetaObject::invokeMethod(
                &postTarget_,
                [this, path] {
                    if (watch_)
                        watch_->checkPath(path);
                },
                Qt::QueuedConnection);
        },
        env_.saveRetry);
    // A failed save is said in the status line until a retry gets it written.
    saver_->setUnsavedListener([target = &postTarget_, this] {
        QMetaObject::invokeMethod(
            target, [this] { showServiceStatus(lastStatus_); }, Qt::QueuedConnection);
    });
    createKeyBindingPage();
    page_ = new LightingPage(form_, registry.get<LightingProfile>(),
                             registry.get<SideLightProfile>(), *lights_, saver_.get());
    if (!page_->complete()) {
        warn(tr("The user interface package is damaged: the main window lacks %1.")
                 .arg(page_->missingControls().join(", ")));
        endProgram();
        return false;
    }

    // Radios start cleared; showing an effect checks only the position it stores.
    for (const char* name : {"radio_direction_left_0", "radio_direction_right_0",
                             "radio_loader_left_3", "radio_loader_center_3"})
        if (auto* radio = form_->findChild<QAbstractButton*>(name))
            clearRadio(radio);
    LanguageSwitch::PackReader readPack;
    if (env_.resources)
        readPack = [resources = env_.resources](const QString& name) {
            return resources->read(name);
        };
    language_ = std::make_unique<LanguageSwitch>(env_.translator, std::move(readPack),
                                                 registry.deviceConfig().chinese);
    showLanguage();

    FactoryRestoreHooks restoreHooks;
    restoreHooks.showLighting = [this] { page_->showStoredLightsQuietly(); };
    restoreHooks.clearKeyMarks = [this] { clearKeyMarks(); };
    restoreFlow_ = std::make_unique<FactoryRestoreFlow>(
        *service_, *env_.messages, this, std::move(restoreHooks),
        // Bounded: a stuck disk costs a moment, not the window.
        [this] { flushSettings(std::chrono::seconds(2)); });

    // The tray icon of the layout: its menu's commands are the window's menu commands.
    tray_ = form_->findChild<SShellNotifyIcon*>();
    if (tray_) {
        tray_->setTrayTip(tray_->trayTip().isEmpty() ? windowTitle() : tray_->trayTip());
        connect(tray_, &SShellNotifyIcon::menuCommand, this,
                [this](int id) { menuCommand(quint32(id)); });
        // A tray that went away would leave a hidden window out of reach.
        connect(tray_, &SShellNotifyIcon::trayUnavailable, this, [this] {
            if (!isVisible())
                showMinimized();
        });
        // A tray that cannot show menus: the window comes forward with the tray's menu.
        connect(tray_, &SShellNotifyIcon::menuNotShown, this, [this] {
            bringForward();
            auto* button = form_->findChild<QWidget*>("btn_more");
            if (tray_->trayMenu() && button)
                tray_->trayMenu()->popup(button->mapToGlobal(button->rect().bottomLeft()));
        });
    }

    buildEventTables();
    connectControls();
    if (env_.resources) {
        if (auto xml = env_.resources->read("SMENUEX:menu_more"))
            moreMenu_ = buildMenu(*xml, this);
        if (moreMenu_)
            connect(moreMenu_, &QMenu::triggered, this,
                    [this](QAction* action) { menuCommand(quint32(menuCommandId(action))); });
    }
    if (env_.showSimulatedKeyboard) {
        offerMenuItem(moreMenu_, kMenuSimulatedKeyboard, kSimulatedKeyboardItem);
        offerMenuItem(tray_ ? tray_->trayMenu() : nullptr, kMenuSimulatedKeyboard,
                      kSimulatedKeyboardItem);
    }
    if (env_.autostart) {
        for (QMenu* menu : {moreMenu_, tray_ ? tray_->trayMenu() : nullptr})
            if (QAction* item = offerMenuItem(menu, kMenuAutostart, kAutostartItem))
                item->setCheckable(true);
        showAutostart();
    }
    if (!env_.settingsFolder.empty()) {
        profileStore_ = std::make_unique<ProfileStore>(env_.settingsFolder);
        profiles_ = new ProfileMenus(*profileStore_, *env_.messages, this, moreMenu_,
                                     tray_ ? tray_->trayMenu() : nullptr,
                                     [this] { flushSettings(std::chrono::seconds(2)); });
    }
    showActiveProfile();
    updateCaptionButtons();

    // A start that waits for the keyboard (with the desktop, in the tray) says nothing.
    if (service_->start() == KeyboardService::StartResult::NoKeyboard) {
        const bool refused = env_.platform && env_.registry &&
                             keyboardRefused(env_.platform->hid(), env_.registry->deviceConfig());
        warn(translated(refused ? kKeyboardNotAllowed : kInsertKeyboardAtStart));
        endProgram();
        return false;
    }
    startSettingsWatch();
    startAutoProfileSwitch();
    return true;
}

// After the settings watch, which takes each switch in: the first focus report may switch.
void CMainDlg::startAutoProfileSwitch() {
    if (!profileStore_ || !env_.focusWatcher)
        return;
    AutoProfileSwitch::Hooks hooks;
    // Bounded: a stuck disk costs a moment, not the window.
    hooks.beforeSwitch = [this] { flushSettings(std::chrono::seconds(2)); };
    hooks.switched = [this](const std::string& target, const ProfileStore::Result& result) {
        const QString error =
            result.ok
                ? QString()
                : translated("Automatic switching to the profile \"%1\" failed: %2")
                      .arg(QString::fromStdString(target), QString::fromStdString(result.error));
        if (error != autoSwitchError_) {
            autoSwitchError_ = error;
            showServiceStatus(lastStatus_);
        }
    };
    autoSwitch_ = std::make_unique<AutoProfileSwitch>(
        *profileStore_, *env_.focusWatcher,
        [target = &postTarget_](std::function<void()> work) {
            QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
        },
        std::move(hooks));
    autoSwitch_->start();
    ProfileMenus::AutomaticSwitching access;
    access.desktop = QString::fromStdString(env_.focusDesktop);
    access.unavailable = [this] { return QString::fromStdString(autoSwitch_->why()); };
    access.lastApplication = [this] {
        return QString::fromStdString(autoSwitch_->lastApplication());
    };
    access.rulesSaved = [this] { autoSwitch_->rulesChanged(); };
    profiles_->setAutomaticSwitching(std::move(access));
}

void CMainDlg::startSettingsWatch() {
    SettingsWatch::Hooks hooks;
    hooks.reloaded = [this](SettingsWatch::File file) { settingsReloaded(int(file)); };
    hooks.keptFilesChanged = [this] { showServiceStatus(lastStatus_); };
    // A macro of the profile before does not play on into the next one.
    hooks.profileSwitched = [this] {
        service_->engine().stopPlayback();
        if (profiles_)
            profiles_->refresh();
        showActiveProfile();
    };
    // One made, renamed or deleted by another program shows in an open chooser at once.
    hooks.profilesChanged = [this] {
        if (profiles_)
            profiles_->refresh();
        showActiveProfile();
    };
    // The binding dialog edits the macro library in memory; it is saved when the dialog closes.
    hooks.mayReload = [this](SettingsWatch::File file) {
        return file != SettingsWatch::File::Macros || !bindingPage_ || !bindingPage_->openDialog();
    };
    hooks.writesPending = [this](const std::filesystem::path& path) {
        return saver_ && saver_->pending(path);
    };
    watch_ = std::make_unique<SettingsWatch>(
        env_.platform->folderWatcher(), *env_.registry,
        [target = &postTarget_](std::function<void()> work) {
            QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
        },
        std::move(hooks));
    // Without a watch the window works as before; only other programs' changes go unseen.
    watch_->start();
}

void CMainDlg::settingsReloaded(int file) {
    switch (SettingsWatch::File(file)) {
    case SettingsWatch::File::Bindings:
        showBindingsAgain();
        service_->engine().sendInterceptList();
        break;
    case SettingsWatch::File::MainLight:
        page_->showStoredLightsQuietly();
        service_->sendMainLight(-1);
        break;
    case SettingsWatch::File::SideLight:
        page_->showStoredLightsQuietly();
        service_->sendSideLight(-1);
        break;
    case SettingsWatch::File::Macros:
        break; // the binding dialog reads the library when it opens
    }
}

bool CMainDlg::flushSettings(std::chrono::milliseconds limit) {
    return !saver_ || saver_->flush(limit);
}

void CMainDlg::buildEventTables() {
    clicksByName_ = {
        {"btn_more", [this](QObject*) { showMoreMenu(); }},
        {"btn_close", [this](QObject*) { close(); }},
        {"btn_min", [this](QObject*) { minimise(); }},
        {"btn_max", [this](QObject*) { showMaximized(); }},
        {"btn_restore", [this](QObject*) { showNormal(); }},
        {"zh_cn", [this](QObject*) { switchLanguage(1); }},
        {"jp", [this](QObject*) { switchLanguage(0); }},
        {"btn_restore_factory", [this](QObject*) { restoreFactory(); }},
    };
    const Handler mainEdit = [this](QObject* sender) { page_->mainLightEdited(sender); };
    // The direction radios and the three position radios.
    for (quint32 id : {65544u, 65545u, 65551u, 65552u, 65553u})
        clicksById_.insert(id, mainEdit);
    for (const char* name : {"bar_general_speed_0", "bar_const_brightness_0", "bar_general_speed_1",
                             "bar_const_brightness_1", "bar_const_brightness_2",
                             "bar_general_speed_3", "bar_const_brightness_3"})
        slidersByName_.insert(name, mainEdit);
    slidersByName_.insert("bar_side_brightness",
                          [this](QObject* sender) { page_->sideLightEdited(sender); });
}

void CMainDlg::connectControls() {
    for (auto* button : form_->findChildren<QAbstractButton*>())
        connect(button, &QAbstractButton::clicked, this, [this, button] { onClicked(button); });
    for (auto* slider : form_->findChildren<QAbstractSlider*>())
        connect(slider, &QAbstractSlider::valueChanged, this,
                [this, slider] { onSliderMoved(slider); });
}

void CMainDlg::onClicked(QObject* sender) {
    if (auto it = clicksByName_.constFind(sender->objectName()); it != clicksByName_.constEnd())
        return (*it)(sender);
    if (auto id = idOf(*sender))
        if (auto it = clicksById_.constFind(*id); it != clicksById_.constEnd())
            (*it)(sender);
}

void CMainDlg::onSliderMoved(QObject* sender) {
    if (auto it = slidersByName_.constFind(sender->objectName()); it != slidersByName_.constEnd())
        (*it)(sender);
}

void CMainDlg::menuCommand(quint32 command) {
    if (command >> 16)
        return; // not a menu command
    switch (command & 0xFFFF) {
    case kMenuFirmwareCheck:
        firmwareCheck();
        break;
    case kMenuExit:
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case kMenuSimulatedKeyboard:
        if (env_.showSimulatedKeyboard)
            env_.showSimulatedKeyboard();
        break;
    case kMenuShowWindow:
        bringForward();
        break;
    case kMenuAutostart:
        if (env_.autostart) {
            if (std::string problem = env_.autostart->setEnabled(!env_.autostart->enabled());
                !problem.empty())
                warn(QString::fromStdString(problem));
            showAutostart();
        }
        break;
    default:
        break;
    }
}

void CMainDlg::showMoreMenu() {
    auto* button = form_->findChild<QWidget*>("btn_more");
    if (!moreMenu_ || !button)
        return;
    moreMenu_->popup(button->mapToGlobal(button->rect().bottomLeft()));
}

bool CMainDlg::trayShown() const {
    // Asked of the icon, not of Qt: Qt's answer is decided once and could be asked too early.
    if (!tray_ || !tray_->isTrayAvailable())
        return false;
    for (auto* tray : findChildren<QSystemTrayIcon*>())
        if (tray->isVisible())
            return true;
    return false;
}

void CMainDlg::minimise() {
    // Into the tray when one shows our icon; a desktop without a tray gets a minimised window,
    // which its task bar can bring back.
    if (trayShown())
        hide();
    else
        showMinimized();
}

bool CMainDlg::switchLanguage(int language) {
    const bool switched = language_ && language_->switchLanguage(language);
    // The clicked segment checked itself: it must show the language in use, switched or not.
    showLanguage();
    return switched;
}

void CMainDlg::restoreFactory() {
    if (!restoreFlow_)
        return;
    const auto outcome = restoreFlow_->run();
    if (!outcome.confirmed)
        return;
    unsavedFiles_.clear();
    for (const auto& path : outcome.unsaved)
        unsavedFiles_ << QString::fromStdString(path.string());
    showServiceStatus(lastStatus_);
    if (profiles_)
        profiles_->factoryRestored();
}

// Every key as the binding table has it now (another program changed it): bound keys marked
// with their text, the others plain.
void CMainDlg::showBindingsAgain() {
    if (!keyboardPicture_)
        return;
    std::map<int32_t, QString> bound;
    for (const auto& binding : *env_.registry->get<BindingTable>().snapshot())
        bound[static_cast<int32_t>(binding.code & 0xFFFF)] = KeyBindingPage::keyText(binding);
    for (const auto& key : keyboardPicture_->keys()) {
        const auto found = bound.find(key.id);
        const bool checked = found != bound.end();
        const QString text = checked ? found->second : QString();
        if (key.checked != checked)
            keyboardPicture_->setKeyChecked(key.id, checked);
        if (key.text != text)
            keyboardPicture_->setKeyText(key.id, text);
    }
}

void CMainDlg::clearKeyMarks() {
    if (!keyboardPicture_)
        return;
    // The bindings are gone: their marks and their texts (the keys' tooltips) go with them.
    for (const auto& key : keyboardPicture_->keys()) {
        if (key.checked)
            keyboardPicture_->setKeyChecked(key.id, false);
        keyboardPicture_->setKeyText(key.id, QString());
    }
}

void CMainDlg::bringForward() {
    if (isMinimized())
        showNormal();
    if (!isVisible())
        show();
    raise();
    activateWindow();
    showOpenDialog();
}

void CMainDlg::showOpenDialog() {
    // An open binding dialog, perhaps minimised on its own, comes back in front whenever the
    // window does: the window takes no input while it is open, and would otherwise look stuck.
    QDialog* dialog = bindingPage_ ? bindingPage_->openDialog() : nullptr;
    if (!dialog || !isVisible() || isMinimized())
        return;
    if (dialog->isMinimized())
        dialog->showNormal();
    dialog->raise();
    dialog->activateWindow();
}

void CMainDlg::firmwareCheck() {
    if (!service_)
        return;
    switch (service_->checkFirmware()) {
    case KeyboardService::FirmwareCheck::NoKeyboard:
        warn(translated(kInsertKeyboard));
        break;
    case KeyboardService::FirmwareCheck::AlreadyLatest:
        firmwareCheck_ = {FirmwareCheckLine::Latest, service_->firmwareVersion()};
        showServiceStatus(lastStatus_);
        warn(translated(kFirmwareIsLatest));
        break;
    case KeyboardService::FirmwareCheck::Reread:
        // The version comes back through showFirmwareVersion; a keyboard that could not be
        // opened again gives none.
        firmwareCheck_ = {service_->isKeyboardOpen() ? FirmwareCheckLine::Waiting
                                                     : FirmwareCheckLine::NoAnswer,
                          -1};
        showServiceStatus(lastStatus_);
        break;
    }
}

QString CMainDlg::firmwareCheckText() const {
    const QString version = firmwareCheck_.version == 0 ? translated("Early version")
                                                        : QStringLiteral("v%1.%2")
                                                              .arg(firmwareCheck_.version >> 8)
                                                              .arg(firmwareCheck_.version & 0xFF);
    switch (firmwareCheck_.line) {
    case FirmwareCheckLine::Found:
        return translated("Firmware check: the keyboard has %1.").arg(version);
    case FirmwareCheckLine::Latest:
        return translated("Firmware check: the keyboard has %1, the latest version.").arg(version);
    case FirmwareCheckLine::NoAnswer:
        return translated("Firmware check: the keyboard did not answer.");
    case FirmwareCheckLine::None:
    case FirmwareCheckLine::Waiting:
        break;
    }
    return {};
}

void CMainDlg::showAutostart() {
    const bool on = env_.autostart->enabled();
    for (QMenu* menu : {moreMenu_, tray_ ? tray_->trayMenu() : nullptr})
        for (QAction* action : menu ? menu->actions() : QList<QAction*>())
            if (menuCommandId(action) == int(kMenuAutostart))
                action->setChecked(on);
}

void CMainDlg::warn(const QString& text) {
    env_.messages->ask(nullptr, translated(kWarningCaption), text, QMessageBox::Ok);
}

void CMainDlg::endProgram() {
    if (ended_)
        return;
    ended_ = true;
    hide();
    // An open dialog or message box ends as its Cancel would; the program ends only once its run
    // has returned, since it runs inside this window's handlers.
    endModalRunsThen(this, [this] { emit programEnded(); });
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    endProgram();
}

void CMainDlg::showFirmwareVersion(int32_t version) {
    if (version == -1)
        return; // no version: the label keeps its text
    shownVersion_ = version;
    if (firmwareCheck_.line == FirmwareCheckLine::Waiting) {
        firmwareCheck_ = {FirmwareCheckLine::Found, version};
        showServiceStatus(lastStatus_);
    }
    if (version_)
        version_->setText(QString::fromStdString(firmwareText(version, translatedStd)));
}

bool CMainDlg::showLightsWithListSelection() {
    if (!page_)
        return false;
    // Selecting the stored effects runs the lists' handlers: saved again and sent.
    page_->showMainLight(true);
    page_->showSideLight(true);
    return true;
}

void CMainDlg::markBoundKeys() {
    if (!keyboardPicture_)
        return;
    const auto bindings = env_.registry->get<BindingTable>().snapshot();
    for (const auto& binding : *bindings) {
        const auto id = static_cast<int32_t>(binding.code & 0xFFFF);
        keyboardPicture_->setKeyChecked(id, true);
        keyboardPicture_->setKeyText(id, KeyBindingPage::keyText(binding));
    }
}

void CMainDlg::showServiceStatus(const ServiceStatus& status) {
    lastStatus_ = status;
    if (!status_)
        return;
    // Settings files left unread come first: they stay so until they read again.
    QStringList lines;
    for (const char* text : keptSettingsFileTexts(*env_.registry))
        lines << translated(text);
    if (!unsavedFiles_.isEmpty())
        lines << translated("These settings files could not be written:") + " " +
                     unsavedFiles_.join(", ");
    if (saver_) {
        QStringList failing;
        for (const auto& path : saver_->unsavedFiles())
            failing << QString::fromStdString(path.string());
        if (!failing.isEmpty())
            lines << translated("Changes could not be saved to %1. They are saved as soon as "
                                "that is possible.")
                         .arg(failing.join(", "));
    }
    // Installing again would not help a user the running filter does not serve.
    if (status.virtualKeyboardRefused)
        lines << translated(kVirtualKeyboardNotAllowed);
    if (status.filterRefused)
        lines << translated(kFilterNotAllowed);
    if ((!status.virtualKeyboard && !status.virtualKeyboardRefused) ||
        (!status.filter && !status.filterRefused))
        lines << translated(kServicesMissing)
              << QString::fromStdString(serviceInstallCommand(env_.driverFolder));
    // A line of good news alone is not dressed as a warning.
    const bool good = lines.isEmpty() && autoSwitchError_.isEmpty() &&
                      (firmwareCheck_.line == FirmwareCheckLine::Found ||
                       firmwareCheck_.line == FirmwareCheckLine::Latest);
    if (const QString firmware = firmwareCheckText(); !firmware.isEmpty())
        lines << firmware;
    if (!autoSwitchError_.isEmpty())
        lines << autoSwitchError_;
    status_->setText(lines.join("\n"));
    status_->setVisible(!lines.isEmpty());
    if (const QString tone = good ? QStringLiteral("good") : QString();
        status_->property("tone").toString() != tone) {
        status_->setProperty("tone", tone);
        status_->style()->unpolish(status_);
        status_->style()->polish(status_);
    }
}

void CMainDlg::programShouldEnd() {
    keyboardRemoved_ = !ended_;
    endProgram();
}

bool CMainDlg::OnCoordButtonClick(int32_t id, const QString& name, int phase, uint32_t flags, int x,
                                  int y) {
    return bindingPage_ && bindingPage_->OnCoordButtonClick(id, name, phase, flags, x, y);
}

void CMainDlg::retranslate() {
    if (page_)
        page_->retranslate();
    if (moreMenu_)
        retranslateMenu(*moreMenu_);
    showFirmwareVersion(shownVersion_);
    showServiceStatus(lastStatus_);
    markBoundKeys(); // the keys' tooltips name their macro groups in the new language
    showLanguage();
    showActiveProfile();
}

void CMainDlg::showActiveProfile() {
    if (!activeProfile_)
        return;
    const std::string active = profileStore_ ? profileStore_->active() : std::string();
    activeProfile_->setVisible(!active.empty());
    activeProfile_->setText(translated("Profile: %1").arg(QString::fromStdString(active)));
}

void CMainDlg::showLanguage() {
    if (!language_ || !form_)
        return;
    const bool chinese = language_->isChinese();
    if (auto* en = form_->findChild<QAbstractButton*>("jp"))
        en->setChecked(!chinese);
    if (auto* cn = form_->findChild<QAbstractButton*>("zh_cn"))
        cn->setChecked(chinese);
}

void CMainDlg::updateCaptionButtons() {
    if (maximise_)
        maximise_->setVisible(!isMaximized());
    if (restore_)
        restore_->setVisible(isMaximized());
}

void CMainDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::WindowStateChange) {
        updateCaptionButtons();
        // Restored (from the task bar, the tray): a minimised binding dialog comes back too.
        if (!isMinimized())
            QMetaObject::invokeMethod(this, &CMainDlg::showOpenDialog, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == caption_) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            isMaximized() ? showNormal() : showMaximized();
            return true;
        }
        // The move starts once the pressed mouse really moves, so that a double click still
        // reaches the caption.
        // Only mouse events are QMouseEvents: the type is checked before the cast.
        const bool isMouse =
            event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove;
        auto* mouse = isMouse ? static_cast<QMouseEvent*>(event) : nullptr;
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            dragFrom_ = mouse->globalPosition().toPoint();
            return true;
        }
        if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) &&
            dragFrom_ && windowHandle() &&
            (mouse->globalPosition().toPoint() - *dragFrom_).manhattanLength() >=
                QApplication::startDragDistance()) {
            dragFrom_.reset();
            windowHandle()->startSystemMove();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease)
            dragFrom_.reset();
    }
    return QWidget::eventFilter(watched, event);
}

void CMainDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again from the tray: a minimised binding dialog comes back with it.
    QMetaObject::invokeMethod(this, &CMainDlg::showOpenDialog, Qt::QueuedConnection);
}

void CMainDlg::paintEvent(QPaintEvent*) {
    // Lets the style sheet's window background apply to this plain widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace keylume::ui

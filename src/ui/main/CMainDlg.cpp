#include "ui/main/CMainDlg.h"

#include "app/Autostart.h"
#include "app/ControlNames.h"
#include "app/DeviceTexts.h"
#include "app/KeyboardService.h"
#include "app/ProfileStore.h"
#include "app/SettingsSaver.h"
#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/SShellNotifyIcon.h"
#include "ui/macro/DialogSeams.h"
#include "ui/main/DeviceStatusLine.h"
#include "ui/main/FactoryRestoreFlow.h"
#include "ui/main/ILightSender.h"
#include "ui/main/KeyBindingPage.h"
#include "ui/main/KeyMarks.h"
#include "ui/main/LanguageSwitch.h"
#include "ui/main/LightingPage.h"
#include "ui/main/MainWindowStartup.h"
#include "ui/main/ProfileMenus.h"
#include "ui/main/SettingsFollower.h"
#include "ui/main/WindowMenuItems.h"
#include "ui/toolkit/ControlIds.h"
#include "ui/toolkit/MenuResource.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ModalRuns.h"
#include "ui/toolkit/UiResources.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace keylume::ui {
namespace {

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

// A window started in the tray draws nothing: its start-up ends this long after initialise.
constexpr std::chrono::milliseconds kRestOfStartupLatest{200};

} // namespace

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
    follower_.reset();
    // The service first: it releases every virtual key and stops its threads while the window's
    // controls, which its hooks may still touch, are all there.
    service_.reset();
    restoreFlow_.reset();
    delete page_;
    page_ = nullptr;
    saver_.reset(); // the last changes reach their files
}

bool CMainDlg::initialise() {
    startup_ = std::make_unique<MainWindowStartup>(*this);
    if (!startup_->buildFirst())
        return false;
    QTimer::singleShot(kRestOfStartupLatest, this, &CMainDlg::finishStartup);
    return true;
}

void CMainDlg::finishStartup() {
    if (startup_)
        startup_->buildRest();
}

SShellNotifyIcon* CMainDlg::trayIcon() {
    finishStartup();
    return tray_;
}

KeyBindingPage* CMainDlg::keyBindingPage() {
    finishStartup();
    return bindingPage_;
}

QMenu* CMainDlg::moreMenu() {
    finishStartup();
    return moreMenu_;
}

ProfileMenus* CMainDlg::profileMenus() {
    finishStartup();
    return profiles_;
}

AutoProfileSwitch* CMainDlg::autoProfileSwitch() {
    finishStartup();
    return follower_ ? follower_->autoSwitch() : nullptr;
}

void CMainDlg::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&postTarget_, std::move(work), Qt::QueuedConnection);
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
    finishStartup();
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
    finishStartup();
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
    finishStartup();
    if (!restoreFlow_)
        return;
    const auto outcome = restoreFlow_->run();
    if (!outcome.confirmed)
        return;
    QStringList unsaved;
    for (const auto& path : outcome.unsaved)
        unsaved << QString::fromStdString(path.string());
    status_->setRestoreFailures(unsaved);
    if (profiles_)
        profiles_->factoryRestored();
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
        status_->setFirmwareCheck(DeviceStatusLine::FirmwareCheck::Latest,
                                  service_->firmwareVersion());
        warn(translated(kFirmwareIsLatest));
        break;
    case KeyboardService::FirmwareCheck::Reread:
        // The version comes back through showFirmwareVersion; a keyboard that could not be
        // opened again gives none.
        status_->setFirmwareCheck(service_->isKeyboardOpen()
                                      ? DeviceStatusLine::FirmwareCheck::Waiting
                                      : DeviceStatusLine::FirmwareCheck::NoAnswer);
        break;
    }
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
    if (status_)
        status_->firmwareVersionArrived(version);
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
    if (keyMarks_)
        keyMarks_->markBound();
}

void CMainDlg::showServiceStatus(const ServiceStatus& status) {
    if (status_)
        status_->show(status);
}

void CMainDlg::programShouldEnd() {
    keyboardRemoved_ = !ended_;
    endProgram();
}

bool CMainDlg::OnCoordButtonClick(int32_t id, const QString& name, int phase, uint32_t flags, int x,
                                  int y) {
    finishStartup();
    return bindingPage_ && bindingPage_->OnCoordButtonClick(id, name, phase, flags, x, y);
}

void CMainDlg::retranslate() {
    if (page_)
        page_->retranslate();
    if (moreMenu_)
        retranslateMenu(*moreMenu_);
    showFirmwareVersion(shownVersion_);
    if (status_)
        status_->refresh();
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
    // The content is drawn: the rest of the start-up follows once it is on the screen.
    if (!std::exchange(painted_, true))
        QMetaObject::invokeMethod(this, &CMainDlg::finishStartup, Qt::QueuedConnection);
    // Lets the style sheet's window background apply to this plain widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace keylume::ui

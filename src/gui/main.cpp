// The window program's entry point and composition root: prepares the process, chooses the
// platform (real or simulated), loads the settings, enforces the single instance, shows the main
// window and runs the message loop.

#include "app/Autostart.h"
#include "app/CommandLine.h"
#include "app/DeviceTexts.h"
#include "app/DriverCheck.h"
#include "app/EngineLock.h"
#include "app/Folders.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/ProfileStore.h"
#include "app/ProgramFolder.h"
#include "app/ProgramVersion.h"
#include "app/SettingsRegistry.h"
#include "app/TerminationSignals.h"
#include "app/TraceLines.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/WindowToolkit.h"
#include "ui/sim/SimKeyboardPanel.h"
#include "ui/sim/SimSession.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/ResourcePackage.h"
#include "ui/toolkit/SingleInstance.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/WindowSystemGuard.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>

using namespace keylume;

namespace {

// As keylumectl run's: the program ended because the keyboard was unplugged.
constexpr int kKeyboardRemovedStatus = 2;

// Loads the language pack that config.xml asks for; a missing pack leaves texts untranslated.
void setUpLanguage(QApplication& app, const std::optional<ui::ResourcePackage>& package,
                   DeviceConfig& config, const std::filesystem::path& folder,
                   ui::LanguagePackTranslator& translator) {
    app.installTranslator(&translator);
    config.load(folder);
    if (!package)
        return;
    if (auto pack = package->read(config.chinese ? "translator:lang_cn" : "translator:lang_en"))
        translator.loadPack(*pack);
}

// How long the main window has to end in order after SIGTERM or SIGINT before the loop ends.
constexpr std::chrono::milliseconds kTerminationLimit{500};

// A window larger than the screen (a small one, or a large scale) takes all of it.
void fitOnScreen(QWidget& window) {
    if (QScreen* screen = window.screen())
        window.resize(window.size()
                          .boundedTo(screen->availableGeometry().size())
                          .expandedTo(window.minimumSize()));
}

void centreOnScreen(QWidget& window) {
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

// Calls `then` once the window has painted for the first time, queued so that its content is
// on the screen first; at once (queued) when the window is not shown or goes before it paints.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : then_(std::move(then)) {
        if (!window || !window->isVisible() || window->isMinimized()) {
            runQueued();
            return;
        }
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &AfterFirstPaint::runQueued);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            runQueued();
        }
        return false;
    }

private:
    void runQueued() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (auto then = std::exchange(then_, {}))
                    then();
            },
            Qt::QueuedConnection);
    }

    std::function<void()> then_;
};

} // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread leaves the two signals to the window
    // thread, which ends in order on them.
    TerminationSignals termination;
    termination.catchSignals();

    std::vector<std::string> args(argv + 1, argv + argc);
    const GuiCommandLine cl = parseGuiCommandLine(args);
    // Answered before anything starts: no display, driver or settings is needed for them.
    if (!cl.error.empty()) {
        std::cerr << "keylume: " << cl.error << "\n" << guiUsageText();
        return 1;
    }
    if (cl.help) {
        std::cout << guiUsageText();
        return 0;
    }
    if (cl.version) {
        std::cout << "keylume " << programVersion() << "\n";
        return 0;
    }
    if (!cl.trace)
        routeTraceLines(-1); // failure leaves them where they were: harmless

    const Folders folders = resolveFolders(cl.folder, executableFolder());
    SettingsRegistry& registry = SettingsRegistry::instance();
    ProfileStore::finishSwitchesUnderEveryLock();

    // Never destroyed, like the registry objects that use it.
    Platform* platform =
        (cl.simulate ? makeSimulatedPlatform(&std::cerr) : makeLinuxPlatform()).release();
    platform->registerFactories(registry);

    // Every file is named from its folder, whatever the current directory was.
    std::error_code ec;
    std::filesystem::current_path(folders.data, ec); // failure is not fatal: paths are absolute

    std::optional<ui::WindowSystemGuard> windowSystemGuard(std::in_place);
    QApplication app(argc, argv);
    windowSystemGuard.reset();
    QApplication::setApplicationName("keylume");
    // SIGTERM and SIGINT end every event loop, even that of a message box or the binding
    // dialog; what follows then releases every key and writes what waits. One that comes before
    // the main loop runs keeps it from starting.
    bool terminated = false;
    std::function<ui::CMainDlg*()> openMainWindow; // the main window shown, once there is one
    std::optional<QSocketNotifier> signalNotifier;
    if (termination.descriptor() >= 0) {
        signalNotifier.emplace(termination.descriptor(), QSocketNotifier::Read);
        QObject::connect(&*signalNotifier, &QSocketNotifier::activated, &app,
                         [&app, &termination, &terminated, &openMainWindow] {
                             if (termination.take() == 0)
                                 return;
                             terminated = true;
                             ui::CMainDlg* shown = openMainWindow ? openMainWindow() : nullptr;
                             if (!shown) {
                                 QCoreApplication::exit(0);
                                 return;
                             }
                             // As its Exit: an open dialog ends as Cancel, then the window. Within
                             // a moment in any case: whoever sent the signal waits for the end.
                             QTimer::singleShot(kTerminationLimit, &app,
                                                [] { QCoreApplication::exit(0); });
                             shown->end();
                         });
    }
    const auto package = ui::ResourcePackage::open(folders.uires());

    ui::LanguagePackTranslator translator;
    setUpLanguage(app, package, registry.deviceConfig(), folders.configFolder(), translator);
    ui::QtTranslations qtTexts(translator); // Qt's dialogs follow the language shown
    platform->plugKeyboard(registry.deviceConfig());

    const QString instanceName =
        QString::fromStdString(package ? package->instanceName().value_or("keylume") : "keylume");
    ui::SingleInstance instance(instanceName);
    // A hidden start (with the desktop, or as the keyboard arrives) leaves a running window be;
    // a shown one hands over the desktop's leave to raise a window, which the running one needs.
    if (!instance.claim(cl.hidden ? ui::SingleInstance::Start::Hidden
                                  : ui::SingleInstance::Start::Shown,
                        qEnvironmentVariable("XDG_ACTIVATION_TOKEN",
                                             qEnvironmentVariable("DESKTOP_STARTUP_ID"))))
        return 0; // the running instance brings its window forward
    // One key binding engine per user: `keylumectl run` may hold it.
    EngineLock engineLock;
    if (!claimEngine(engineLock, "keylume")) {
        std::string busy = kEngineBusy;
        busy.replace(busy.find("%1"), 2, engineLock.holder());
        std::cerr << "keylume: " << busy << "\n";
        ui::QtMessageBox().ask(nullptr, QCoreApplication::translate("", kWarningCaption),
                               QCoreApplication::translate("", kEngineBusy)
                                   .arg(QString::fromStdString(engineLock.holder())),
                               QMessageBox::Ok);
        return 1;
    }
    // Only now, with both claims held, may the program touch the virtual keyboard: it must be
    // there (installed if missing) and hold no key. A refused start must not release the keys
    // of the program that runs the bindings. Its driver package is the program folder's,
    // whatever --folder says.
    prepareVirtualKeyboard(registry, folders.program);

    std::string refused; // why the package's index was refused, for the message below
    auto toolkit = ui::WindowToolkit::open(folders.data, &refused);
    // The look before the first widget: set later, the style and the style sheet would go
    // through every widget of the layout again.
    if (toolkit)
        ui::applyTheme(app, toolkit->resources());
    QWidget* form = toolkit ? toolkit->loadLayout("XML_MAINWND") : nullptr;
    ui::QtMessageBox messages;
    if (!form) {
        messages.ask(nullptr, QStringLiteral("Keylume"),
                     QStringLiteral("The user interface package in %1 cannot be read: %2")
                         .arg(QString::fromStdString(folders.uires().string()),
                              toolkit ? toolkit->lastError() : QString::fromStdString(refused)),
                     QMessageBox::Ok);
        return 1;
    }

    // With --simulate, the simulated keyboard's own window, made once the main window has
    // painted; closed, the main window's menus bring it back.
    std::unique_ptr<ui::SimKeyboardPanel> panel;
    const ui::ControlContext panelControls{toolkit->resources(), toolkit->clock(), folders.data};

    ui::CMainDlg::Environment environment;
    environment.platform = platform;
    environment.registry = &registry;
    environment.messages = &messages;
    environment.resources = &toolkit->resources();
    environment.driverFolder = folders.driver();
    environment.translator = &translator;
    environment.toolkit = toolkit.get();
    // Once the keyboard is found: without it the program ends having written no file.
    environment.loadSettings = [&registry, &folders] {
        // Without its settings folder the program still runs on factory values; it says why
        // nothing it changes will last.
        if (std::string problem = prepareSettingsFolder(folders); !problem.empty())
            std::cerr << "keylume: " << problem << "; settings will not be saved\n";
        loadSettingsFiles(registry, folders.settings);
    };
    if (platform->simulation())
        environment.showSimulatedKeyboard = [&panel] {
            if (panel)
                panel->reopen();
        };
    // "Start with the desktop" starts this program, in the tray, with the same --folder.
    std::vector<std::string> autostartArgs;
    if (folders.portable)
        autostartArgs = {"--folder", folders.data.string()};
    DesktopAutostart autostart(autostartFolder(), executableFolder() / "keylume", autostartArgs);
    environment.autostart = &autostart;
    environment.waitForKeyboard = cl.hidden;
    environment.settingsFolder = folders.settings;
    // Profiles follow the focused application through the session's desktop (sway, Hyprland,
    // X11), where it says which it is.
    environment.focusWatcher = &platform->focusWatcher();
    environment.focusDesktop = platform->focusDesktop();
    // The window ends the program (closed, or the keyboard unplugged); hiding it does not.
    app.setQuitOnLastWindowClosed(false);
    // Makes, initialises and shows a main window; null when it ended at once (no keyboard: the
    // user was told, nothing was written).
    bool firstWindow = true;
    const auto openWindow = [&]() -> std::unique_ptr<ui::CMainDlg> {
        QWidget* layout = std::exchange(form, nullptr);
        if (!layout)
            layout = toolkit->loadLayout("XML_MAINWND");
        if (!layout)
            return nullptr;
        auto window = std::make_unique<ui::CMainDlg>(layout, environment);
        if (!window->initialise())
            return nullptr;
        QObject::connect(&instance, &ui::SingleInstance::activationRequested, window.get(),
                         [w = window.get()](const QString& token) {
                             // Qt's Wayland window takes the token from here when it asks the
                             // compositor to activate it.
                             if (!token.isEmpty())
                                 qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
                             w->bringForward();
                         });
        fitOnScreen(*window);
        // Beside the simulated keyboard when it is there (plugged in again), as at the start.
        if (panel)
            ui::placeBeside(*window, *panel);
        else
            centreOnScreen(*window);
        // "-hid" (autostart) leaves only the tray icon; a desktop without a tray gets the
        // window minimised instead, so it stays within reach.
        if (!std::exchange(firstWindow, false) || !cl.hidden)
            window->show();
        else if (!window->trayShown())
            window->showMinimized();
        return window;
    };

    std::unique_ptr<ui::CMainDlg> window;
    std::optional<ui::SimSession> session;
    std::optional<AfterFirstPaint> panelLater;
    // With --trace, a line when each window first shows its content: what the start-up
    // benchmark waits for.
    const auto traceFirstPaint = [&cl](const char* which) {
        if (cl.trace)
            std::cout << which << ": first paint" << std::endl;
    };
    std::optional<AfterFirstPaint> windowShown, panelShown;
    if (SimulationPort* simulation = platform->simulation()) {
        // The panel is the keyboard: unplugged, the main window ends but the panel stays, and
        // plugging the keyboard in again opens the main window anew.
        session.emplace(*simulation, openWindow);
        QObject::connect(&*session, &ui::SimSession::programEnded, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        if (!session->start())
            return 0;
        // Made once the main window shows its content, which needs nothing of it.
        panelLater.emplace(session->window(), [&, simulation] {
            traceFirstPaint("window");
            ui::CMainDlg* first = session->window();
            panel = std::make_unique<ui::SimKeyboardPanel>(ui::SimKeyboardPanel::Environment{
                simulation,
                &panelControls,
                first ? first->findChild<QWidget*>("img_keyboard") : nullptr,
                {}});
            session->setPanel(panel.get());
            if (first)
                ui::placeBeside(*first, *panel);
            panel->show();
            panelShown.emplace(panel.get(), [&] { traceFirstPaint("panel"); });
            toolkit->resources().forgetPictures();
        });
    } else {
        window = openWindow();
        if (!window)
            return 0;
        // Ending: a start from now on (the keyboard plugged straight back in) waits to take
        // over instead of leaving this one to end alone.
        QObject::connect(window.get(), &ui::CMainDlg::programEnded, &instance,
                         &ui::SingleInstance::stopAnswering);
        QObject::connect(window.get(), &ui::CMainDlg::programEnded, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        windowShown.emplace(window.get(), [&] { traceFirstPaint("window"); });
        toolkit->resources().forgetPictures();
    }

    openMainWindow = [&session, &window] { return session ? session->window() : window.get(); };
    int code = terminated ? 0 : app.exec();
    // Ended by the keyboard's removal: a status of its own, by which the service that starts
    // the program as the keyboard arrives starts it again, in the tray, waiting for it.
    if (code == 0 && window && window->endedByKeyboardRemoval())
        code = kKeyboardRemovedStatus;
    // Every virtual key released and the engine's threads stopped before anything else goes.
    panel.reset();
    if (session)
        session->closeWindow();
    window.reset();
    return code;
}

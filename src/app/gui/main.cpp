// The window program's entry point and composition root: prepares the process, chooses the
// platform (real or simulated), loads the settings, enforces the single instance, shows the main
// window and runs the message loop.

#include "app/Autostart.h"
#include "app/CommandLine.h"
#include "app/DeviceTexts.h"
#include "app/EngineLock.h"
#include "app/DriverCheck.h"
#include "app/Folders.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/ProgramFolder.h"
#include "app/SettingsRegistry.h"
#include "app/TraceLines.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/WindowToolkit.h"
#include "ui/sim/SimKeyboardPanel.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ResourcePackage.h"
#include "ui/toolkit/SingleInstance.h"
#include "ui/toolkit/Theme.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace keylume;

namespace {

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

void centreOnScreen(QWidget& window) {
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const GuiCommandLine cl = parseGuiCommandLine(args);
    if (!cl.trace)
        routeTraceLines(-1); // failure leaves them where they were: harmless

    const Folders folders = resolveFolders(cl.folder, executableFolder());
    SettingsRegistry& registry = SettingsRegistry::instance();

    // Never destroyed, like the registry objects that use it.
    Platform* platform =
        (cl.simulate ? makeSimulatedPlatform(&std::cerr) : makeLinuxPlatform()).release();
    platform->registerFactories(registry);

    // The virtual keyboard must be there (installed if missing) and hold no key before anything
    // else happens. Its driver package is the program folder's, whatever --folder says.
    prepareVirtualKeyboard(registry, folders.program);

    // Every file is named from its folder, whatever the current directory was.
    std::error_code ec;
    std::filesystem::current_path(folders.data, ec); // failure is not fatal: paths are absolute

    QApplication app(argc, argv);
    QApplication::setApplicationName("keylume");
    const auto package = ui::ResourcePackage::open(folders.uires());

    ui::LanguagePackTranslator translator;
    setUpLanguage(app, package, registry.deviceConfig(), folders.configFolder(), translator);
    platform->plugKeyboard(registry.deviceConfig());

    // Without its settings folder the program still runs on factory values; it says why
    // nothing it changes will last.
    if (std::string problem = prepareSettingsFolder(folders); !problem.empty())
        std::cerr << "keylume: " << problem << "; settings will not be saved\n";
    loadSettingsFiles(registry, folders.settings);

    const QString instanceName =
        QString::fromStdString(package ? package->instanceName().value_or("keylume") : "keylume");
    ui::SingleInstance instance(instanceName);
    if (!instance.claim())
        return 0; // the running instance brings its window forward
    // One key binding engine per user: `keylumectl run` may hold it.
    EngineLock engineLock;
    if (!claimEngine(engineLock, "keylume")) {
        ui::QtMessageBox().ask(
            nullptr, QCoreApplication::translate("", kWarningCaption),
            QCoreApplication::translate("", kEngineBusy)
                .arg(QString::fromStdString(engineLock.holder())),
            QMessageBox::Ok);
        return 1;
    }

    auto toolkit = ui::WindowToolkit::open(folders.data);
    QWidget* form = toolkit ? toolkit->loadLayout("XML_MAINWND") : nullptr;
    ui::QtMessageBox messages;
    if (!form) {
        messages.ask(nullptr, QStringLiteral("Keylume"),
                     QStringLiteral("The user interface package in %1 cannot be read: %2")
                         .arg(QString::fromStdString(folders.uires().string()),
                              toolkit ? toolkit->lastError() : QStringLiteral("no index.xml")),
                     QMessageBox::Ok);
        return 1;
    }
    ui::applyTheme(app, toolkit->resources());

    // With --simulate, the simulated keyboard's own window, made once the main window is up;
    // closed, the main window's menus bring it back.
    std::unique_ptr<ui::SimKeyboardPanel> panel;

    ui::CMainDlg::Environment environment;
    environment.platform = platform;
    environment.registry = &registry;
    environment.messages = &messages;
    environment.resources = &toolkit->resources();
    environment.driverFolder = folders.driver();
    environment.translator = &translator;
    environment.toolkit = toolkit.get();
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
    auto window = std::make_unique<ui::CMainDlg>(form, environment);
    // The window ends the program (closed, or the keyboard unplugged); hiding it does not.
    app.setQuitOnLastWindowClosed(false);
    QObject::connect(window.get(), &ui::CMainDlg::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    if (!window->initialise())
        return 0; // no keyboard: the user was told, nothing was written
    QObject::connect(&instance, &ui::SingleInstance::activationRequested, window.get(),
                     &ui::CMainDlg::bringForward);
    centreOnScreen(*window);
    // "-hid" (autostart) leaves only the tray icon; a desktop without a tray gets the window
    // minimised instead, so it stays within reach.
    if (!cl.hidden)
        window->show();
    else if (!window->trayShown())
        window->showMinimized();

    // With --simulate, the simulated keyboard's own window beside the main one.
    if (SimulationPort* simulation = platform->simulation()) {
        const ui::ControlContext controls{toolkit->resources(), toolkit->clock(), folders.data};
        panel = std::make_unique<ui::SimKeyboardPanel>(ui::SimKeyboardPanel::Environment{
            simulation, &controls, window->findChild<QWidget*>("img_keyboard"), {}});
        ui::placeBeside(*window, *panel);
        panel->show();
    }

    const int code = app.exec();
    // Every virtual key released and the engine's threads stopped before anything else goes.
    panel.reset();
    window.reset();
    return code;
}

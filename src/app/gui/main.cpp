// The window program's entry point and composition root: prepares the process, chooses the
// platform (real or simulated), loads the settings, enforces the single instance, shows the main
// window and runs the message loop.

#include "app/CommandLine.h"
#include "app/DriverCheck.h"
#include "app/Folders.h"
#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/ProgramFolder.h"
#include "app/SettingsRegistry.h"
#include "ui/main/PlaceholderWindow.h"
#include "ui/toolkit/LanguagePackTranslator.h"
#include "ui/toolkit/ResourcePackage.h"
#include "ui/toolkit/SingleInstance.h"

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

    auto window = std::make_unique<ui::PlaceholderWindow>();
    QObject::connect(&instance, &ui::SingleInstance::activationRequested, window.get(),
                     &ui::PlaceholderWindow::bringForward);
    centreOnScreen(*window);
    if (!cl.hidden)
        window->show();

    const int code = app.exec();
    window.reset();
    return code;
}

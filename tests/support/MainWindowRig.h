#pragma once
// The window tests' start-up rig: what the program does up to its main window (the simulated
// keyboard plugged in, the settings of a temporary folder read, the resource package of the
// sources opened, the window made and initialised), with message boxes the test answers and a
// task thread it runs by hand. A window test derives from it (after QObject) and adds what its
// window needs to the environment.

#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "platform/sim/SimKeyboard.h"
#include "support/ManualTasks.h"
#include "ui/main/CMainDlg.h"
#include "ui/main/WindowToolkit.h"
#include "ui/support/ScriptedMessageBox.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace keylume::ui::test {

// The program folder of the sources: config.xml and the resource package.
inline const std::filesystem::path kProgramFolder = KEYLUME_SOURCE_DIR;

class MainWindowRig {
protected:
    std::unique_ptr<QTemporaryDir> dir_;
    std::filesystem::path folder_;
    std::unique_ptr<SettingsRegistry> registry_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<WindowToolkit> toolkit_;
    ScriptedMessageBox messages_;
    keylume::test::ManualTasks tasks_;
    std::unique_ptr<CMainDlg> window_;

    sim::SimKeyboard& keyboard() { return *platform_->simKeyboard(); }

    // A fresh settings folder holding the program's config.xml (each test's init).
    void makeFolder() {
        dir_ = std::make_unique<QTemporaryDir>();
        folder_ = dir_->path().toStdString();
        std::filesystem::copy_file(kProgramFolder / "config.xml", folder_ / "config.xml");
    }

    // The simulated keyboard plugged in (with this firmware version), then the settings read
    // from the folder. loadNow false: the window reads them once it found the keyboard, as the
    // program does.
    void startPlatform(std::optional<std::pair<int, int>> version = std::nullopt,
                       bool loadNow = true) {
        registry_ = std::make_unique<SettingsRegistry>();
        platform_ = makeSimulatedPlatform(nullptr);
        platform_->registerFactories(*registry_);
        registry_->deviceConfig().load(folder_);
        platform_->plugKeyboard(registry_->deviceConfig());
        if (version)
            keyboard().setFirmwareVersion(uint8_t(version->first), uint8_t(version->second));
        if (loadNow)
            loadSettingsFiles(*registry_, folder_);
    }

    // The package of a program folder; a test cannot go on without it.
    void openToolkit(const std::filesystem::path& programFolder = kProgramFolder) {
        toolkit_ = WindowToolkit::open(programFolder);
        if (!toolkit_)
            qFatal("no resource package in %s", programFolder.c_str());
    }

    // What every window test gives its window: the platform, the settings, the scripted message
    // boxes, the package's resources and the manual task thread.
    CMainDlg::Environment environment() {
        CMainDlg::Environment env;
        env.platform = platform_.get();
        env.registry = registry_.get();
        env.messages = &messages_;
        env.resources = &toolkit_->resources();
        env.tasks = &tasks_;
        return env;
    }

    // A main window over the package's main layout, initialised; null when it ended at once.
    std::unique_ptr<CMainDlg> makeWindow(const CMainDlg::Environment& env) {
        QWidget* form = toolkit_->loadLayout("XML_MAINWND");
        if (!form)
            qFatal("main layout: %s", qPrintable(toolkit_->lastError()));
        auto window = std::make_unique<CMainDlg>(form, env);
        if (!window->initialise())
            return nullptr;
        return window;
    }

    // The platform, the package and window_ made as environment() and adjust say; false when
    // the window ended at once.
    bool openWindow(const std::function<void(CMainDlg::Environment&)>& adjust = {}) {
        if (!platform_)
            startPlatform();
        if (!toolkit_)
            openToolkit();
        CMainDlg::Environment env = environment();
        if (adjust)
            adjust(env);
        window_ = makeWindow(env);
        return window_ != nullptr;
    }

    // window_ with its start-up commands sent (settle) and shown on the screen.
    bool showWindow(bool settle = true) {
        if (settle && !window_->keyboard()->settle(std::chrono::seconds(5)))
            return false;
        window_->show();
        return QTest::qWaitForWindowExposed(window_.get());
    }

    // The window first (it releases every key and stops its threads), then what it ran on.
    void closeAll() {
        window_.reset();
        toolkit_.reset();
        platform_.reset();
        registry_.reset();
    }
};

} // namespace keylume::ui::test

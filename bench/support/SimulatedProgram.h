#pragma once
// What the window program sets up before its main window, for the benchmarks that build that
// window in their own process: the simulated keyboard plugged in and the settings of a temporary
// folder (with the sources' config.xml); message boxes answer OK at once.

#include "app/LoadSettings.h"
#include "app/Platform.h"
#include "app/SettingsRegistry.h"
#include "ui/toolkit/MessageBox.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace keylume::bench {

struct SilentMessages : ui::IMessageBox {
    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString&,
                                    QMessageBox::StandardButtons,
                                    QMessageBox::StandardButton) override {
        return QMessageBox::Ok;
    }
};

struct SimulatedProgram {
    QTemporaryDir dir;
    std::filesystem::path folder = dir.path().toStdString();
    SettingsRegistry registry;
    std::unique_ptr<Platform> platform = makeSimulatedPlatform(nullptr);
    SilentMessages messages;

    SimulatedProgram() {
        std::filesystem::copy_file(std::filesystem::path(KEYLUME_SOURCE_DIR) / "config.xml",
                                   folder / "config.xml");
        platform->registerFactories(registry);
        registry.deviceConfig().load(folder);
        platform->plugKeyboard(registry.deviceConfig());
        loadSettingsFiles(registry, folder);
    }
};

} // namespace keylume::bench

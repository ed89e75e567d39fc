#pragma once
// The UI toolkit as the windows of the program use it: the resource package of the program
// folder, the animation clock, our controls registered, the control name table, and layouts
// loaded from the package.

#include "ui/toolkit/AnimationClock.h"
#include "ui/toolkit/ControlIds.h"
#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace keylume::ui {

class WindowToolkit {
public:
    // The package "uires" of programFolder; nullptr when its index cannot be read, and then
    // problem (when given) says which file and why.
    static std::unique_ptr<WindowToolkit> open(const std::filesystem::path& programFolder,
                                               std::string* problem = nullptr);

    // "LAYOUT:<name>"; nullptr with lastError() set when it cannot be loaded.
    QWidget* loadLayout(const QString& name, QWidget* parent = nullptr);
    QString lastError() const { return error_; }

    const UiResources& resources() const { return resources_; }
    AnimationClock& clock() { return clock_; }

private:
    WindowToolkit(ResourcePackage package, const std::filesystem::path& programFolder);

    UiResources resources_;
    AnimationClock clock_;
    ControlContext context_;
    ControlIds ids_;
    ControlRegistry registry_;
    QString error_;
};

} // namespace keylume::ui

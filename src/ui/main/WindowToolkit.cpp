/*
 * Opens the program's resource package and builds, once, what every layout load needs: the control
 * context over the resources and the clock, the control id table, and the registry filled by
 * registerControls. loadLayout then runs a fresh LayoutLoader over these each time.
 */
#include "ui/main/WindowToolkit.h"

#include "app/ControlNames.h"
#include "ui/controls/Controls.h"
#include "ui/toolkit/LayoutLoader.h"

#include <vector>

namespace keylume::ui {
namespace {

ControlIds controlIds() {
    std::vector<std::pair<QString, quint32>> table;
    // Names are converted with their explicit length, so they need no terminating zero.
    for (const auto& entry : controlNameTable())
        table.emplace_back(QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size())),
                           entry.id);
    return ControlIds(table);
}

} // namespace

std::unique_ptr<WindowToolkit> WindowToolkit::open(const std::filesystem::path& programFolder,
                                                   std::string* problem) {
    auto package = ResourcePackage::open(programFolder / "uires", problem);
    if (!package)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<WindowToolkit>(new WindowToolkit(std::move(*package), programFolder));
}

// context_ is built from resources_ and clock_, which are declared before it and so are already
// constructed.
WindowToolkit::WindowToolkit(ResourcePackage package, const std::filesystem::path& programFolder)
    : resources_(std::move(package)), context_{resources_, clock_, programFolder},
      ids_(controlIds()) {
    registerControls(registry_);
}

QWidget* WindowToolkit::loadLayout(const QString& name, QWidget* parent) {
    // Its big pictures decode on other threads while the controls are made.
    resources_.prefetchLayoutPictures(name);
    LayoutLoader loader(registry_, context_, ids_);
    QWidget* form = loader.loadLayout(name, parent);
    // A successful load clears the error left by an earlier failed one.
    error_ = form ? QString() : loader.lastError();
    return form;
}

} // namespace keylume::ui

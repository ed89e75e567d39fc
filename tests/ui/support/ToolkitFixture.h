/*
 * Builds the toolkit state that a layout needs and hands out loaded layouts. The constructor opens
 * the package's resources, builds a ControlContext over those resources, the hand-driven clock and
 * the package's parent folder, turns the shipped name table into ControlIds, then registers the
 * controls in the registry. load and loadText each make a fresh LayoutLoader over that shared
 * state and give the caller ownership of the root widget.
 */
#pragma once
// The toolkit as the window program sets it up, over a package of the tests' choice: resources,
// the animation clock (driven by hand), every control registered, the real control name table.

#include "app/ControlNames.h"
#include "ui/controls/Controls.h"
#include "ui/toolkit/AnimationClock.h"
#include "ui/toolkit/ControlIds.h"
#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/LayoutLoader.h"
#include "ui/toolkit/UiResources.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace keylume::ui::test {

inline std::filesystem::path testPackageFolder() {
    return std::filesystem::path(KEYLUME_SOURCE_DIR) / "tests/ui/data/package";
}

inline std::filesystem::path shippedPackageFolder() {
    return std::filesystem::path(KEYLUME_SOURCE_DIR) / "uires";
}

inline ControlIds realControlIds() {
    std::vector<std::pair<QString, quint32>> table;
    // Each name comes with an explicit byte length, so it needs no terminating zero.
    for (const auto& entry : keylume::controlNameTable())
        table.emplace_back(QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size())),
                           entry.id);
    return ControlIds(table);
}

struct ToolkitFixture {
    explicit ToolkitFixture(const std::filesystem::path& package = testPackageFolder())
        : resources(*ResourcePackage::open(package)), context{resources, clock,
                                                              package.parent_path()},
          ids(realControlIds()) {
        registerControls(registry);
    }

    std::unique_ptr<QWidget> load(const QString& layout) {
        LayoutLoader loader(registry, context, ids);
        return std::unique_ptr<QWidget>(loader.loadLayout(layout));
    }
    std::unique_ptr<QWidget> loadText(const QByteArray& ui) {
        LayoutLoader loader(registry, context, ids);
        return std::unique_ptr<QWidget>(loader.loadLayoutText(ui));
    }

    // Members are built in declaration order, and context refers to resources and clock, so those
    // two must stay declared above it.
    UiResources resources;
    AnimationClock clock;
    ControlContext context;
    ControlIds ids;
    ControlRegistry registry;
};

} // namespace keylume::ui::test

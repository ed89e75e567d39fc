#pragma once
// The registration table of our controls: which class a layout names, how to make it and how to
// apply its attributes. Each control class registers in one line (see controls/Controls.cpp):
//
//   registry.add<SCheckBoxEx>("SCheckBoxEx", "checkex", applyExtendedButtonAttributes);
//
// - class name: what a .ui file writes in <widget class="...">; the layout tag ("checkex") is
//   accepted there too;
// - creator: by default `new T(context, parent)` when T has that constructor, else
//   `new T(parent)`; a control gets everything it needs (resources, the animation clock, the
//   program folder) from the ControlContext, never from a global;
// - attribute applier: `void apply(T&, const ControlAttributes&, const ControlContext&)`, called
//   once the whole layout is built (Designer sets dynamic properties after creating a widget),
//   reading the attributes the layout gave as dynamic properties (stdset="0") through
//   ControlAttributes, numbers by its rule (decimal or 0x hexadecimal). It resolves references
//   through the context: skin and image names with resources.skin()/resources.image(), named
//   strings with resources.resolveString(), files through the program folder, and hands the
//   results to the control's plain setters. Attributes it does not know it leaves alone.
//
// The keyboard picture follows the same contract:
//
//   registry.add<CoordButtonImage>("CoordButtonImage", "cbimg", applyCoordButtonImageAttributes);
//
// with an applier that turns "bg", "chking" and "chked" (image references: a resource
// "type:name" or a skin name, via resources.image()) into the picture's images, "crdxml" (through
// resolveString(), then relative to context.programFolder unless absolute) into its positions
// file, and "type" (a number) into its selection type.

#include "ui/toolkit/Attributes.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <type_traits>
#include <vector>

namespace keylume::ui {

class AnimationClock;
class UiResources;

struct ControlContext {
    const UiResources& resources;
    AnimationClock& clock;
    std::filesystem::path programFolder;
};

class ControlRegistry {
public:
    using Creator = std::function<QWidget*(const ControlContext&, QWidget* parent)>;
    using Applier = std::function<void(QWidget&, const ControlAttributes&, const ControlContext&)>;

    struct Entry {
        QString className;
        QString tag;
        Creator create;
        Applier apply; // may be empty
    };

    template <class T>
    void add(const QString& className, const QString& tag,
             void (*apply)(T&, const ControlAttributes&, const ControlContext&) = nullptr) {
        static_assert(std::is_base_of_v<QWidget, T>);
        Creator create = [](const ControlContext& ctx, QWidget* parent) -> QWidget* {
            if constexpr (std::is_constructible_v<T, const ControlContext&, QWidget*>)
                return new T(ctx, parent);
            else
                return new T(parent);
        };
        Applier applier;
        if (apply)
            applier = [apply](QWidget& w, const ControlAttributes& a, const ControlContext& c) {
                apply(static_cast<T&>(w), a, c);
            };
        addEntry({className, tag, std::move(create), std::move(applier)});
    }

    void addEntry(Entry entry);

    // The entry for a class name or a layout tag; nullptr when none.
    const Entry* find(const QString& classOrTag) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace keylume::ui

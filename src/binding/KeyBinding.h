#pragma once
// One re-bound key: what it was bound to, how it plays, and its own copy of the steps, so later
// edits of the macro library leave keys that are already bound as they are.

#include "binding/MacroStep.h"

#include <cstdint>
#include <string>
#include <vector>

namespace keylume {

// The page of the binding dialog that made the binding. Stored as a raw number: a value outside
// the list is kept and saved unchanged.
enum class BindingKind : uint32_t {
    Macro = 0,       // plays a copy of a macro group's steps
    SingleKey = 1,   // acts as one other key; one step
    MediaKey = 2,    // one configured media key; one step
    FunctionKey = 3, // one configured key combination: every press, then every release
};

// How the steps are played (see the dispatch). Any other value is kept and saved unchanged; the
// dispatch ignores such a binding.
enum class PlayMode : int32_t {
    Direct = 1,
    Count = 2,
    WhileHeld = 3,
    Toggle = 4,
    UntilOtherKey = 5,
    UntilAnyKey = 6,
    UntilReplaced = 8,
};

// True for the seven play modes above.
bool isKnownPlayMode(PlayMode mode);

struct KeyBinding {
    uint32_t code = 0; // key code of the bound key; the table is looked up by it
    BindingKind type = BindingKind::Macro; // serves the user interface only
    PlayMode play = static_cast<PlayMode>(0);
    uint32_t repeat = 0; // passes per press, for PlayMode::Count
    std::string name;    // display name of the bound key
    std::string group; // label of the bound action (macro group, single key, media or function key)
    std::vector<MacroStep> steps;

    void addStep(uint32_t stepCode, uint32_t state, uint32_t delay, std::string stepName = {}) {
        steps.push_back({stepCode, state, delay, std::move(stepName)});
    }
    size_t stepCount() const { return steps.size(); }

    bool operator==(const KeyBinding&) const = default;
};

} // namespace keylume

#pragma once
// One named macro: key steps in playing order. Step operations never save; the library is saved
// by whoever changed it.

#include "binding/MacroStep.h"

#include <cstdint>
#include <string>
#include <vector>

namespace keylume {

struct MacroGroup {
    std::string name; // not required to be unique
    std::vector<MacroStep> steps;

    void addStep(uint32_t code, uint32_t state, uint32_t delay, std::string stepName = {}) {
        steps.push_back({code, state, delay, std::move(stepName)});
    }

    // Nothing happens when index is outside the list.
    void removeStep(int index);
    void clearSteps() { steps.clear(); }

    // Swaps the step with the one before it when 0 < index < count; false otherwise.
    bool moveStepUp(int index);
    // Swaps the step with the one after it when 0 <= index and index + 1 < count; false otherwise.
    bool moveStepDown(int index);

    // The step at index, or null when index is outside the list.
    MacroStep* step(int index);
    const MacroStep* step(int index) const;
    int stepCount() const { return static_cast<int>(steps.size()); }

    bool operator==(const MacroGroup&) const = default;
};

} // namespace keylume

/*
 * Index-checked edits and lookups on a group's steps; an index outside the list leaves the steps
 * untouched and gives false or null instead of throwing.
 */
#include "binding/MacroGroup.h"

#include <utility>

namespace keylume {

void MacroGroup::removeStep(int index) {
    if (index >= 0 && index < stepCount())
        steps.erase(steps.begin() + index);
}

bool MacroGroup::moveStepUp(int index) {
    if (index <= 0 || index >= stepCount())
        return false;
    std::swap(steps[index], steps[index - 1]);
    return true;
}

bool MacroGroup::moveStepDown(int index) {
    // With 3 steps, only indexes 0 and 1 can move down.
    if (index < 0 || index + 1 >= stepCount())
        return false;
    std::swap(steps[index], steps[index + 1]);
    return true;
}

MacroStep* MacroGroup::step(int index) {
    return index >= 0 && index < stepCount() ? &steps[index] : nullptr;
}

const MacroStep* MacroGroup::step(int index) const {
    return index >= 0 && index < stepCount() ? &steps[index] : nullptr;
}

} // namespace keylume

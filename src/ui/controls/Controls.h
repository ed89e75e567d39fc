#pragma once
// Registers every control of src/ui/controls with the layout loader's table, one line each.

namespace keylume::ui {

class ControlRegistry;

void registerControls(ControlRegistry& registry);

} // namespace keylume::ui

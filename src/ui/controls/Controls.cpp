#include "ui/controls/Controls.h"

#include "ui/controls/SCheckBoxEx.h"
#include "ui/controls/SEditEx.h"
#include "ui/controls/SRadioBoxEx.h"
#include "ui/toolkit/ControlRegistry.h"

namespace keylume::ui {

void registerControls(ControlRegistry& registry) {
    registry.add<SCheckBoxEx>("SCheckBoxEx", SCheckBoxEx::kTag, applyExtendedButtonAttributes);
    registry.add<SRadioBoxEx>("SRadioBoxEx", SRadioBoxEx::kTag, applyExtendedButtonAttributes);
    registry.add<SEditEx>("SEditEx", SEditEx::kTag);
}

} // namespace keylume::ui

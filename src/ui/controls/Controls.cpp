/*
 * Adds each custom control class to the toolkit's control registry under its class name and tag.
 * Most of them also get a function that applies their extra attributes.
 */
#include "ui/controls/Controls.h"

#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/CoordButtonImageAttributes.h"
#include "ui/controls/SAnimImg.h"
#include "ui/controls/SCheckBoxEx.h"
#include "ui/controls/SEditEx.h"
#include "ui/controls/SRadioBoxEx.h"
#include "ui/controls/SShellNotifyIcon.h"
#include "ui/controls/STabCtrl2.h"
#include "ui/controls/STabPage2.h"
#include "ui/toolkit/ControlRegistry.h"

namespace keylume::ui {

void registerControls(ControlRegistry& registry) {
    // The check box and radio box share one attribute function, while SEditEx is added without
    // any.
    registry.add<SCheckBoxEx>("SCheckBoxEx", SCheckBoxEx::kTag, applyExtendedButtonAttributes);
    registry.add<SRadioBoxEx>("SRadioBoxEx", SRadioBoxEx::kTag, applyExtendedButtonAttributes);
    registry.add<SEditEx>("SEditEx", SEditEx::kTag);
    registry.add<STabCtrl2>("STabCtrl2", STabCtrl2::kTag, applyTabCtrlAttributes);
    registry.add<STabPage2>("STabPage2", STabPage2::kTag, applyTabPageAttributes);
    registry.add<SAnimImg>("SAnimImg", SAnimImg::kTag, applyAnimImgAttributes);
    registry.add<SShellNotifyIcon>("SShellNotifyIcon", SShellNotifyIcon::kTag,
                                   applyNotifyIconAttributes);
    // This control is given the literal tag "cbimg", whereas every other control uses its class's
    // kTag.
    registry.add<CoordButtonImage>("CoordButtonImage", "cbimg", applyCoordButtonImageAttributes);
}

} // namespace keylume::ui

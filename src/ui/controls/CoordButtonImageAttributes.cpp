#include "ui/controls/CoordButtonImageAttributes.h"

#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/PositionsFile.h"
#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

namespace keylume::ui {

void applyCoordButtonImageAttributes(CoordButtonImage& control, const ControlAttributes& attributes,
                                     const ControlContext& context) {
    // The pictures come decoded once from the resources, shared with any other control showing
    // the same file (the simulated keyboard shows the main window's).
    if (attributes.has("crdxml")) {
        const QString value = context.resources.resolveString(attributes.text("crdxml"));
        control.setKeys(loadProgramPositionsFile(context.programFolder, value.toStdString())
                            .value_or(std::vector<CoordButton>{}));
    }
    // Once drawn, the control lets go of the full pictures; it decodes them anew (unshared) when
    // its size changes.
    const auto source = [&resources = context.resources](const QString& ref) {
        return [&resources, ref] { return resources.decodePicture(ref); };
    };
    const QString hoverRef = attributes.text("chking");
    if (QPixmap hover = context.resources.picture(hoverRef); !hover.isNull())
        control.setHoverImage(hover, source(hoverRef));
    const QString checkedRef = attributes.text("chked");
    if (QPixmap checked = context.resources.picture(checkedRef); !checked.isNull())
        control.setCheckedImage(checked, source(checkedRef));
    const QString bgRef = attributes.text("bg");
    if (QPixmap bg = context.resources.picture(bgRef); !bg.isNull())
        control.setBackground(bg, source(bgRef));
    if (attributes.has("type"))
        control.setSelectionType(attributes.number("type", 0));
}

} // namespace keylume::ui

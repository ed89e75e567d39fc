#include "ui/controls/CoordButtonImageAttributes.h"

#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/PositionsFile.h"
#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

namespace keylume::ui {

void applyCoordButtonImageAttributes(CoordButtonImage& control, const ControlAttributes& attributes,
                                     const ControlContext& context) {
    // The keys first, so the hover and checked pictures are cut down to them as each is set.
    // The pictures come decoded once from the resources, shared with any other control showing
    // the same file (the simulated keyboard shows the main window's).
    if (attributes.has("crdxml")) {
        const QString value = context.resources.resolveString(attributes.text("crdxml"));
        control.loadPositions(positionsFilePath(context.programFolder, value.toStdString()));
    }
    if (QPixmap hover = context.resources.picture(attributes.text("chking")); !hover.isNull()) {
        control.setHoverImage(hover);
        control.cropKeyPictures();
    }
    if (QPixmap checked = context.resources.picture(attributes.text("chked")); !checked.isNull()) {
        control.setCheckedImage(checked);
        control.cropKeyPictures();
    }
    if (QPixmap bg = context.resources.picture(attributes.text("bg")); !bg.isNull())
        control.setBackground(bg);
    if (attributes.has("type"))
        control.setSelectionType(attributes.number("type", 0));
}

} // namespace keylume::ui

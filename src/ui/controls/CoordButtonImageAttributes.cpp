#include "ui/controls/CoordButtonImageAttributes.h"

#include "ui/controls/CoordButtonImage.h"
#include "ui/controls/PositionsFile.h"
#include "ui/toolkit/ControlRegistry.h"
#include "ui/toolkit/UiResources.h"

#include <QImage>

namespace keylume::ui {
namespace {

// A package picture by reference; raster files named "@2x" keep their pixels and say so.
QImage picture(const QString& ref, const UiResources& resources) {
    if (ref.isEmpty())
        return {};
    if (ref.contains(u':')) {
        const QString file = resources.file(ref);
        if (file.isEmpty())
            return {};
        if (!file.endsWith(".svg", Qt::CaseInsensitive)) {
            // Decoded from the bytes the package read safely, never opened by name.
            const auto data = resources.read(ref);
            QImage image = data ? QImage::fromData(*data) : QImage();
            if (file.contains("@2x"))
                image.setDevicePixelRatio(2.0);
            return image;
        }
    }
    return resources.image(ref, 2.0);
}

} // namespace

void applyCoordButtonImageAttributes(CoordButtonImage& control, const ControlAttributes& attributes,
                                     const ControlContext& context) {
    // The keys first, so the hover and checked pictures are cut down to them as each is decoded
    // and no two whole pictures are held at once. Each decoded picture becomes its pixmap in
    // place, so no picture is held twice either.
    if (attributes.has("crdxml")) {
        const QString value = context.resources.resolveString(attributes.text("crdxml"));
        control.loadPositions(positionsFilePath(context.programFolder, value.toStdString()));
    }
    if (QImage hover = picture(attributes.text("chking"), context.resources); !hover.isNull()) {
        control.setHoverImage(std::move(hover));
        control.cropKeyPictures();
    }
    if (QImage checked = picture(attributes.text("chked"), context.resources); !checked.isNull()) {
        control.setCheckedImage(std::move(checked));
        control.cropKeyPictures();
    }
    if (QImage bg = picture(attributes.text("bg"), context.resources); !bg.isNull())
        control.setBackground(std::move(bg));
    if (attributes.has("type"))
        control.setSelectionType(attributes.number("type", 0));
}

} // namespace keylume::ui

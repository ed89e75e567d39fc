#pragma once
// The keyboard picture's layout attributes:
//   bg, chking, chked   the background, hover and checked pictures: a resource "type:name" of the
//                       package (a file named "...@2x.png" is drawn at twice the density) or a
//                       skin name
//   crdxml              the positions file: a named string ("@string/...") or a path, always
//                       below the program folder
//   type                the selection type (1 single, 2 multiple, other: the owner decides)

namespace keylume::ui {

class CoordButtonImage;
class ControlAttributes;
struct ControlContext;

void applyCoordButtonImageAttributes(CoordButtonImage& picture, const ControlAttributes& attributes,
                                     const ControlContext& context);

} // namespace keylume::ui

#pragma once
// Draws the keyboard picture: the case and every keycap with its legend (background), the keycaps
// lit for the key under the mouse (hover), and the mark of a bound key (checked). Hover and
// checked are transparent outside the keycaps, so the control can copy them key by key.

#include "ui/controls/CoordButton.h"

#include <QImage>
#include <QString>

#include <vector>

namespace keylume::tools {

struct ArtKey {
    ui::CoordButton key; // rectangle in the pictures' pixels
    QString label;       // "shifted|plain" for two legends, one legend otherwise
};

struct KeyboardArt {
    QImage background;
    QImage hover;
    QImage checked;
};

// Reads the keys and their "label" attributes; empty when the file cannot be read.
std::vector<ArtKey> readArtKeys(const QString& positionsFile);

// The three pictures, sized to enclose every key with the left and top margin repeated on the
// right and at the bottom. Pixel sizes are the positions file's; the pictures are meant at twice
// the screen's resolution.
KeyboardArt drawKeyboardArt(const std::vector<ArtKey>& keys);

} // namespace keylume::tools

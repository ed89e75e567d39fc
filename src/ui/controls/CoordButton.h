#pragma once
// One key of the keyboard picture, as read from its positions file and as changed since.

#include <QString>

#include <cstdint>

namespace keylume::ui {

struct CoordButton {
    int32_t id = -1; // the key's HID usage in our positions file; -1 when the file gives none
    int32_t va = -1; // the key's HID usage page; -1 when the file gives none
    QString name;
    // The key's rectangle in the pictures' pixels: left and top inside, right and bottom outside.
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t colour = 0xFFFFFF; // 0xRRGGBB, filled under the background picture
    QString text;               // set by the owner; the tooltip when not empty
    bool checked = false;
    bool hover = false;
    bool pressed = false; // the left button went down on the key and has not come up over it

    bool contains(double x, double y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    bool isEmpty() const { return right <= left || bottom <= top; }
};

} // namespace keylume::ui

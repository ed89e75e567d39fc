#pragma once
// Told by the keyboard picture when the left button goes down on a key and when it comes up again
// over the same key.

#include <QString>

#include <cstdint>

namespace keylume::ui {

class ICoordButtonClickListener {
public:
    static constexpr int kPress = 0;
    static constexpr int kRelease = 1;

    virtual ~ICoordButtonClickListener() = default;

    // phase is kPress or kRelease; flags are the mouse buttons and keyboard modifiers held
    // (Qt::MouseButtons | Qt::KeyboardModifiers); x and y are in the control's own coordinates.
    // The answer matters only for the press: true keeps every key's checked state as it is.
    virtual bool OnCoordButtonClick(int32_t id, const QString& name, int phase, uint32_t flags,
                                    int x, int y) = 0;
};

} // namespace keylume::ui

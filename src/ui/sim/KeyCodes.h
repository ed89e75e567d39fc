#pragma once
// Which keyboard key a key of the computer's keyboard stands for on the simulated keyboard: its
// HID code (page 7 in bits 16-31, the usage in bits 0-15).

#include <QKeyEvent>

#include <cstdint>
#include <optional>

namespace keylume::ui {

// From the scan code where the window system gives the kernel's key code (X11 and Wayland: the
// key code + 8), so both Shift keys and the keypad are told apart; otherwise from the Qt key
// (left modifiers, main block digits unless the keypad modifier is set). None for a key the
// keyboard does not have.
std::optional<uint32_t> keyCodeOf(const QKeyEvent& event);

// The part that reads the Qt key alone.
std::optional<uint32_t> keyCodeOfQtKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace keylume::ui

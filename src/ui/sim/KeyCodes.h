#pragma once
// Which keyboard key a key of the computer's keyboard stands for on the simulated keyboard: its
// HID code (page 7 in bits 16-31, the usage in bits 0-15).

#include <QKeyEvent>

#include <cstdint>
#include <optional>

namespace keylume::ui {

// The key the event names (its Qt key: what the window system's keymap made of it), with its
// place (the scan code, where the window system gives the kernel's key code: X11 and Wayland,
// the key code + 8) telling left and right modifiers apart, and standing in for a key the
// keyboard does not name (another layout's letters). None for a key the keyboard does not have.
std::optional<uint32_t> keyCodeOf(const QKeyEvent& event);

// The same from the Qt key, its modifiers and the kernel's key code where there is one.
std::optional<uint32_t> keyCodeOfKey(int key, Qt::KeyboardModifiers modifiers,
                                     std::optional<uint16_t> kernelKeycode);

// The part that reads the Qt key alone.
std::optional<uint32_t> keyCodeOfQtKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace keylume::ui

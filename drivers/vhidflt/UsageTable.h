#pragma once
// Keyboard-page HID usages (page 0x07) and Linux key codes, as the kernel's HID input layer
// maps them. Used when a key change comes without its scan code, and by the simulated input.

#include <cstdint>
#include <optional>

namespace keylume::vhidflt {

constexpr uint16_t kKeyboardPage = 0x07;

// The key code the kernel gives a keyboard-page usage; 0 when it maps none.
uint16_t keycodeForUsage(uint16_t usage);

// The keyboard-page usage of a key code: the lowest usage that maps to it (the one a keyboard
// sends; higher ones are alternates such as Keypad Clear for Delete).
std::optional<uint16_t> usageForKeycode(uint16_t keycode);

} // namespace keylume::vhidflt

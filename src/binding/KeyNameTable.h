#pragma once
// Display names of 205 HID usages: recorded macro steps, the single key and binding labels.
// A constant table; every function is safe on any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keylume {

struct KeyNameRow {
    uint16_t usage = 0;
    uint16_t page = 0;     // HID usage page
    std::string_view name; // UTF-8; empty in the "not found" row

    uint32_t code() const { return uint32_t{page} << 16 | usage; }
};

class KeyNameTable {
public:
    static constexpr size_t kRowCount = 205;

    // Every row in table order: generic desktop system keys, keyboard usages 0x00 to 0xA4 and 0xE0
    // to 0xE7, consumer keys, mouse buttons.
    static std::span<const KeyNameRow> rows();

    // The first row, in table order, whose page and usage match the key code (page in bits 16-31,
    // usage in bits 0-15); a row with usage 0, page 0 and the empty name when none does.
    static KeyNameRow lookup(uint32_t code);

    // The name of the key code; empty when the table does not know it.
    static std::string_view name(uint32_t code) { return lookup(code).name; }

    // The key code of the first row, in table order, whose name equals name ignoring ASCII case
    // ("Mute" gives the keyboard's 0x0007007F, not the consumer page's); failing that, of the
    // first whose name equals it ignoring case, blanks and underscores too ("capslock",
    // "caps_lock" and "Caps Lock" are one key). None for an unknown or empty name.
    static std::optional<uint32_t> codeOf(std::string_view name);
};

} // namespace keylume

#pragma once
// One key change as the filter driver reports it: 4 bytes, usage (little-endian), usage page,
// flags. Only bit 0 of the flags counts (1 = the key went down).

#include <array>
#include <cstdint>

namespace keylume::HidUsbFilter {

struct KeyEvent {
    uint16_t usage = 0;
    uint8_t usagePage = 0;
    uint8_t flags = 0;

    static constexpr uint8_t kDown = 0x01;

    bool down() const { return (flags & kDown) != 0; }
    // Usage page in bits 16-31, usage in bits 0-15 (keyboard "A": 0x00070004).
    uint32_t code() const { return uint32_t(usagePage) << 16 | usage; }

    static KeyEvent fromBytes(const uint8_t* bytes) {
        return {uint16_t(bytes[0] | bytes[1] << 8), bytes[2], bytes[3]};
    }
    void toBytes(uint8_t* bytes) const {
        bytes[0] = uint8_t(usage);
        bytes[1] = uint8_t(usage >> 8);
        bytes[2] = usagePage;
        bytes[3] = flags;
    }
    std::array<uint8_t, 4> bytes() const {
        std::array<uint8_t, 4> b{};
        toBytes(b.data());
        return b;
    }
    bool operator==(const KeyEvent&) const = default;
};

} // namespace keylume::HidUsbFilter

#pragma once
// The filter driver's controls: device type 0x22, buffered method, the function and access as
// the driver defines them. The daemon answers the same codes.

#include <cstddef>
#include <cstdint>

namespace keylume::HidUsbFilter {

constexpr uint32_t filterControlCode(uint32_t function, uint32_t access) {
    return 0x22u << 16 | access << 14 | function << 2;
}
constexpr uint32_t kAccessRead = 1;
constexpr uint32_t kAccessWrite = 2;

constexpr uint32_t IOCTL_VHIDFLT_START1 = filterControlCode(0x802, kAccessRead);
constexpr uint32_t IOCTL_VHIDFLT_START2 = filterControlCode(0x803, kAccessRead);
constexpr uint32_t IOCTL_VHIDFLT_SET_VALUE = filterControlCode(0x804, kAccessRead);
constexpr uint32_t IOCTL_VHIDFLT_READ_KEY = filterControlCode(0x811, kAccessRead);
constexpr uint32_t IOCTL_VHIDFLT_SET_KEYS = filterControlCode(0x800, kAccessWrite);

static_assert(IOCTL_VHIDFLT_START1 == 0x226008);
static_assert(IOCTL_VHIDFLT_START2 == 0x22600C);
static_assert(IOCTL_VHIDFLT_SET_VALUE == 0x226010);
static_assert(IOCTL_VHIDFLT_READ_KEY == 0x226044);
static_assert(IOCTL_VHIDFLT_SET_KEYS == 0x22A000);

// The intercept list: 256 entries of 4 bytes in the layout of a KeyEvent.
constexpr size_t kInterceptEntries = 256;
constexpr size_t kInterceptListBytes = kInterceptEntries * 4;
// What the monitor sends at its destruction to clear the list.
constexpr size_t kClearListBytes = 256;
// Byte 3 of every intercept entry.
constexpr uint8_t kInterceptEntryFlags = 0x02;

} // namespace keylume::HidUsbFilter

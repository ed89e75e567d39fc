#pragma once
// The list of keys the filter driver withholds from the rest of the system.

#include <array>
#include <cstdint>
#include <span>

#include "binding/FilterControls.h"

namespace keylume::HidUsbFilter {

class FilterMonitor;

using InterceptList = std::array<uint8_t, kInterceptListBytes>;

// One entry per key code in the given order, at most 256; the rest zero. Each entry holds the
// low 8 bits of the usage (as a 16-bit little-endian value, high byte 0), the usage page and
// 0x02. The driver relies on this layout.
InterceptList buildInterceptList(std::span<const uint32_t> keyCodes);

// Sends the list built from keyCodes (the binding table's codes, in table order) and waits for
// the driver. Nothing is sent while the device is closed. True when the driver took it.
bool setInterceptList(FilterMonitor& monitor, std::span<const uint32_t> keyCodes);

} // namespace keylume::HidUsbFilter

#pragma once

#include <array>
#include <cstdint>

namespace keylume {

// One command report of the keyboard: report id plus 7 data bytes.
using HidReport = std::array<uint8_t, 8>;

} // namespace keylume

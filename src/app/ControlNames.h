#pragma once
// The names and fixed ids of the controls that the layouts name, registered with the UI layer at
// start-up: "_name_start" (65535) and the 68 control names numbered from 65536, sorted by name.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keylume {

struct ControlName {
    std::string_view name;
    uint32_t id;
};

// 69 entries sorted by name (byte order).
std::span<const ControlName> controlNameTable();

std::optional<uint32_t> controlId(std::string_view name);

} // namespace keylume

#pragma once
// One step of a key sequence: press or release one key, then wait. Shared by the bindings of
// record.xml (each binding owns a copy of its steps) and the macros of macro.xml.

#include <cstdint>
#include <string>

namespace keylume {

struct MacroStep {
    uint32_t code = 0;  // key code: usage page in bits 16-31, usage in bits 0-15
    uint32_t state = 0; // 0 releases the key; any other value presses it (1 as recorded)
    uint32_t delay = 0; // milliseconds to wait after this step
    std::string name;   // display name of the key, UTF-8; may be empty

    bool pressed() const { return state != 0; }
    bool operator==(const MacroStep&) const = default;
};

} // namespace keylume

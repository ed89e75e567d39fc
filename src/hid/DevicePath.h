#pragma once
// Device paths in the system's form: "...hid#vid_1209&pid_0001&mi_01&col02#...". Every backend
// builds its paths this way, so the keyboard search and the device notices read one form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keylume {

struct DevicePathFields {
    int32_t vendorId = 0;
    int32_t productId = 0;
    int32_t interfaceNumber = -1;  // -1: the path has no "&mi_" field
    int32_t collectionNumber = -1; // -1: the path has no "&col" field
    bool operator==(const DevicePathFields&) const = default;
};

// Finds the first place where "hid#vid_XXXX&pid_XXXX[&rev_XXXX][&mi_XX][&colXX]" stands in
// path, ignoring case, and reads its fields as hexadecimal (a field's reading stops at its first
// non-hexadecimal character). The rest of the path is ignored. No value when the pattern is
// nowhere in the path, as for a volume or a USB device that is no HID interface.
std::optional<DevicePathFields> parseDevicePath(std::string_view path);

// Builds "hid#vid_1209&pid_0001[&mi_01][&col02]#<instance>" (lower case; a negative interface
// or collection number leaves its field out); instance is the system's own part after the '#'.
std::string formatDevicePath(const DevicePathFields& fields, std::string_view instance);

} // namespace keylume

#pragma once
// What the virtual keyboard device is to the kernel: its report descriptor, and how an output
// block written by the program becomes one of its input reports. Pure data, no I/O.
//
// The device's collections, in this order:
//   vendor (usage page 0xFF00, usage 0x01): output report 5, 63 bytes, the program's blocks;
//   keyboard: input report 1, a reserved byte and a 256-bit key bitmap (usages 0x00-0xFF);
//   mouse: input report 2, eight buttons, X, Y, wheel (relative);
//   consumer control: input report 3, one 16-bit usage;
//   system control: input report 4, one 16-bit usage.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace keylume::vhidev {

// The device is a uhid device on the virtual bus: the kernel names it "0006:DEED:FEED.<n>", and
// the udev rule and the installer's wait look for that name.
constexpr uint16_t kBusVirtual = 0x06;
constexpr uint32_t kVendorId = 0xDEED;
constexpr uint32_t kProductId = 0xFEED;
constexpr uint8_t kBlockReportId = 5;
constexpr size_t kBlockPayload = 63; // the output report's bytes after its id

std::span<const uint8_t> reportDescriptor();

// Bytes of input report id after its id byte; 0 for an id the device does not have.
size_t inputReportSize(uint8_t id);

// The input report (its id first) that an output report carries: block[0] must be 5 and
// block[1] an input report id (1-4); the report's bytes are taken from offset 2. Nothing for
// anything else, so a stray write never produces an input.
std::optional<std::vector<uint8_t>> blockToInputReport(std::span<const uint8_t> block);

} // namespace keylume::vhidev

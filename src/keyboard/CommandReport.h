#pragma once
// The keyboard's one command report: report id 7, 8 bytes, sent and received whole. Each command
// is built by a pure function here; sending is the business of KeyboardCommands.

#include "hid/HidReport.h"

#include <cstdint>
#include <optional>

namespace keylume {

using CommandReport = HidReport;

constexpr uint8_t kCommandReportId = 0x07;

// 07 F1 00 00 00 00 00 00: sent as a feature report, the answer comes back in the same report.
CommandReport firmwareVersionRequest();

// The version in an answer: byte 1 major, byte 2 minor, both unsigned -> major * 256 + minor.
int32_t decodeFirmwareVersion(const CommandReport& answer);

// 07 F0 AA 00 00 00 00 00: sent as an output report.
CommandReport factoryRestoreCommand();

struct MainLightSettings {
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t direction = 0;
    uint8_t selection = 0;
};

// 07 FF FF i b s p 00, the form sent when the user changes the light or the keyboard arrives:
// p is the position code (selection 1, 2, 3 -> 0, 1, 2; any other selection as it is).
CommandReport mainLightCommand(uint8_t effect, const MainLightSettings& record);

// 07 FF FF i b s d sel, the form of the one resend two seconds after start-up: the record's
// direction and its raw selection.
CommandReport mainLightStartUpCommand(uint8_t effect, const MainLightSettings& record);

// 07 FF FF 20 00 00 v 00 with v = level * 16 + side effect.
CommandReport sideLightCommand(uint8_t sideEffect, uint8_t level);

// What a main light command asks the keyboard to show.
struct MainLightCommandFields {
    uint8_t effect = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t position = 0; // position code: 0 left, 1 centre, 2 right (or any other value sent)
    bool operator==(const MainLightCommandFields&) const = default;
};

// Reads either form of the main light command (07 FF FF i b s ...; byte 3 not 0x20). The
// start-up form is told by its non-zero byte 7 (the raw selection), whose position code is
// read back as the interactive form would have sent it; the interactive form carries the code
// in byte 6. None for any other report.
std::optional<MainLightCommandFields> decodeMainLightCommand(const CommandReport& report);

struct SideLightCommandFields {
    uint8_t sideEffect = 0; // bits 0-3 of byte 6
    uint8_t level = 0;      // bits 4-7 of byte 6
    bool operator==(const SideLightCommandFields&) const = default;
};

// Reads the side light command (07 FF FF 20 ...); none for any other report.
std::optional<SideLightCommandFields> decodeSideLightCommand(const CommandReport& report);

} // namespace keylume

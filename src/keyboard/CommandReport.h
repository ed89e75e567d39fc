#pragma once
// The keyboard's one command report: report id 7, 8 bytes, sent and received whole. Each command
// is built by a pure function here; sending is the business of KeyboardCommands.

#include "hid/HidReport.h"

#include <cstdint>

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

} // namespace keylume

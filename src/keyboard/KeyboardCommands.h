#pragma once
// The keyboard's commands over its channel: the firmware version, the factory restore and the
// lighting commands. The interactive lighting commands are paced; the version request, the
// factory restore and the start-up resend of the main light are not and leave the pacer alone.

#include "hid/HidDevice.h"
#include "keyboard/CommandPacer.h"
#include "keyboard/CommandReport.h"

#include <cstdint>
#include <optional>

namespace keylume {

class LightingProfile;
class SideLightProfile;

// The interactive main light report of effect index (-1: the selected effect), built from one
// consistent record; none when the index names no effect (20: none).
std::optional<CommandReport> mainLightReport(const LightingProfile& profile, int index);

// The side light report of side effect index (-1: the selected one); none outside 0 to 11.
std::optional<CommandReport> sideLightReport(const SideLightProfile& profile, int index);

// Sends the version request and reads the answer: major * 256 + minor. None when the channel is
// closed or either report fails; the caller then keeps the version it had.
std::optional<int32_t> readFirmwareVersion(HidDevice& channel);

// Sends the factory restore as an output report; the bytes written (8, or 0 on failure).
size_t sendFactoryRestore(HidDevice& channel);

// The main light of effect index (-1: the selected effect) in its interactive form, paced.
// Nothing is sent, and the pacer is left alone, when the index names no effect (20: none).
// True when the keyboard took the report.
bool sendMainLight(HidDevice& channel, CommandPacer& pacer, const LightingProfile& profile,
                   int index);

// The main light in the form of the resend two seconds after start-up: not paced. Runs on the
// task thread; the profile hands it one consistent record. Returns 0.
int sendMainLightAtStartUp(HidDevice& channel, const LightingProfile& profile, int index);

// The side light of side effect index (-1: the selected one), paced; nothing for an index
// outside 0 to 11. True when the keyboard took the report.
bool sendSideLight(HidDevice& channel, CommandPacer& pacer, const SideLightProfile& profile,
                   int index);

} // namespace keylume

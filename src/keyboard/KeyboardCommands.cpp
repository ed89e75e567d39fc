/*
 * Turns profile records into command reports and sends them over a HidDevice. Each report is built
 * from one recordWithIndex call, so the effect number and its settings are read together. The
 * paced sends put a single SetFeature between the caller's pace() and markSent().
 */
#include "keyboard/KeyboardCommands.h"

#include "keyboard/CommandReport.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

namespace keylume {
namespace {

MainLightSettings settingsOf(const EffectRecord& r) {
    return {r.brightness, r.speed, r.direction, r.selection};
}

// The effect that index names, with its record, read together so they agree.
std::optional<std::pair<uint8_t, EffectRecord>> resolve(const LightingProfile& profile, int index) {
    auto chosen = profile.recordWithIndex(index);
    // The range is checked again whatever the profile returns, so the cast to uint8_t only ever
    // receives 0 to 19.
    if (!chosen || chosen->first < 0 || chosen->first >= LightingProfile::kEffectCount)
        return std::nullopt;
    return std::pair{static_cast<uint8_t>(chosen->first), chosen->second};
}

} // namespace

std::optional<CommandReport> mainLightReport(const LightingProfile& profile, int index) {
    auto effect = resolve(profile, index);
    if (!effect)
        return std::nullopt;
    return mainLightCommand(effect->first, settingsOf(effect->second));
}

std::optional<CommandReport> sideLightReport(const SideLightProfile& profile, int index) {
    auto chosen = profile.recordWithIndex(index);
    if (!chosen || chosen->first < 0 || chosen->first >= SideLightProfile::kEntryCount)
        return std::nullopt;
    // The side effect index itself is the code packed into the report's low nibble.
    return sideLightCommand(static_cast<uint8_t>(chosen->first), chosen->second.level());
}

std::optional<int32_t> readFirmwareVersion(HidDevice& channel) {
    if (!channel.isOpen())
        return std::nullopt;
    CommandReport report = firmwareVersionRequest();
    // The answer overwrites the request in the same buffer; if SetFeature fails, short-circuit
    // evaluation skips the read.
    if (!channel.SetFeature(report) || !channel.GetFeature(report))
        return std::nullopt;
    return decodeFirmwareVersion(report);
}

size_t sendFactoryRestore(HidDevice& channel) {
    return channel.Write(factoryRestoreCommand());
}

bool sendMainLight(HidDevice& channel, CommandPacer& pacer, const LightingProfile& profile,
                   int index) {
    auto report = mainLightReport(profile, index);
    if (!report)
        return false;
    pacer.pace();
    const bool taken = channel.SetFeature(*report);
    // The pacer is marked after the send whether or not the keyboard took it, so the next paced
    // command waits 100 ms from the end of this one.
    pacer.markSent();
    return taken;
}

int sendMainLightAtStartUp(HidDevice& channel, const LightingProfile& profile, int index) {
    if (auto effect = resolve(profile, index))
        channel.SetFeature(mainLightStartUpCommand(effect->first, settingsOf(effect->second)));
    return 0;
}

bool sendSideLight(HidDevice& channel, CommandPacer& pacer, const SideLightProfile& profile,
                   int index) {
    auto report = sideLightReport(profile, index);
    if (!report)
        return false;
    pacer.pace();
    const bool taken = channel.SetFeature(*report);
    pacer.markSent();
    return taken;
}

} // namespace keylume

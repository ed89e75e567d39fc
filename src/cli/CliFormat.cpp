/*
 * Turns keylumectl's data into printable text: each function takes a record and returns one
 * string, with fields joined by tabs for the listings. Key codes print as lower-case hexadecimal
 * with no prefix through hexCode. USB-style numbers (usage page, usage, vendor and product ids,
 * release number) print as four padded digits through hex4. The lighting and profile lines are
 * plain sentences rather than tab-separated fields. The functions keep no state and touch no
 * stream, so they can be called in any order.
 */
#include "cli/CliFormat.h"

#include "app/DeviceTexts.h"
#include "cli/CliArgs.h"
#include "hid/DevicePath.h"

#include <cstdio>

namespace keylume::cli {
namespace {

// Pads to at least four lower-case digits; a uint16_t never needs more, so 0x1c gives "001c" and
// 0xffff gives "ffff", well inside the buffer.
std::string hex4(uint16_t value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", value);
    return buf;
}

} // namespace

std::string firmwareText(int32_t version) {
    return keylume::firmwareText(version);
}

// A uint32_t has at most eight hexadecimal digits, so twelve bytes always hold the text and its
// terminator; 0x70004 gives "70004".
std::string hexCode(uint32_t code) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%x", code);
    return buf;
}

std::string kindName(BindingKind kind) {
    switch (kind) {
    case BindingKind::Macro:
        return "macro";
    case BindingKind::SingleKey:
        return "single-key";
    case BindingKind::MediaKey:
        return "media-key";
    case BindingKind::FunctionKey:
        return "function-key";
    }
    // Reached only for a value outside the four named kinds, which is printed as its number.
    return std::to_string(static_cast<uint32_t>(kind));
}

std::string bindingLine(const KeyBinding& binding) {
    std::string mode(playModeName(binding.play));
    // playModeName gives an empty name for a value outside the seven modes, so the raw number is
    // printed instead.
    if (mode.empty())
        mode = std::to_string(static_cast<int32_t>(binding.play));
    return binding.name + "\t" + hexCode(binding.code) + "\t" + kindName(binding.type) + "\t" +
           mode + "\t" + std::to_string(binding.repeat) + "\t" + binding.group + "\t" +
           std::to_string(binding.stepCount());
}

std::string macroLine(int index, const MacroGroup& group) {
    return std::to_string(index) + "\t" + group.name + "\t" + std::to_string(group.stepCount());
}

std::string keyLine(const KeyNameRow& row) {
    return hexCode(row.code()) + "\t" + std::string(row.name);
}

std::string deviceLine(const HidInterfaceInfo& info) {
    // A path that parseDevicePath cannot read prints the fields of a default-constructed
    // DevicePathFields, and the line is still written.
    DevicePathFields fields = parseDevicePath(info.path).value_or(DevicePathFields{});
    return info.path + "\t" + std::to_string(fields.interfaceNumber) + "\t" +
           std::to_string(fields.collectionNumber) + "\t" + hex4(info.usagePage) + "\t" +
           hex4(info.usage) + "\t" + hex4(info.versionNumber);
}

std::string anyDeviceLine(const platform::HidEnumEntry& entry) {
    // Vendor and product ids are narrowed to their low 16 bits, so hex4 prints exactly four digits
    // for each.
    return entry.path + "\t" + hex4(static_cast<uint16_t>(entry.vendorId)) + "\t" +
           hex4(static_cast<uint16_t>(entry.productId)) + "\t" +
           std::to_string(entry.interfaceNumber) + "\t" + std::to_string(entry.collectionNumber) +
           "\t" + hex4(entry.usagePage) + "\t" + hex4(entry.usage);
}

std::string mainLightLine(const LightingProfile& profile) {
    // recordWithIndex gives a pair of number and record, or nothing; the pair's number is what the
    // line prints as the effect.
    auto chosen = profile.recordWithIndex(-1);
    if (!chosen)
        return "main: none";
    const EffectRecord& r = chosen->second;
    return "main: effect " + std::to_string(chosen->first) + ", brightness " +
           std::to_string(r.brightness) + ", speed " + std::to_string(r.speed) + ", direction " +
           std::to_string(r.direction) + ", selection " + std::to_string(r.selection);
}

std::string sideLightLine(const SideLightProfile& profile) {
    auto chosen = profile.recordWithIndex(-1);
    if (!chosen)
        return "side: none";
    return "side: effect " + std::to_string(chosen->first) + ", level " +
           std::to_string(chosen->second.level());
}

std::string keyEventLine(uint8_t usagePage, uint16_t usage, bool down) {
    // The usage page goes in the bits above the 16-bit usage, so page 7 with usage 4 gives
    // 0x70004, printed "70004", the form the key name table is looked up by.
    uint32_t code = uint32_t{usagePage} << 16 | usage;
    return std::string(down ? "down" : "up") + "\t" + hexCode(code) + "\t" +
           std::string(KeyNameTable::name(code));
}

std::string profileLine(const std::string& name, bool active) {
    return name + (active ? "\tactive" : "\tinactive");
}

} // namespace keylume::cli

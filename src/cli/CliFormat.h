#pragma once
// keylumectl's output lines, built by pure functions. The listings print one record a line with
// tab-separated fields, so scripts can cut them; numbers that are codes are in hexadecimal as
// the settings files keep them.

#include "binding/KeyBinding.h"
#include "binding/KeyNameTable.h"
#include "binding/MacroGroup.h"
#include "hid/HidInterfaces.h"
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"

#include <cstdint>
#include <string>

namespace keylume::cli {

// "Firmware: v1.2", or "Firmware: Early version" for version 0.
std::string firmwareText(int32_t version);

// A key code as the settings files write it: lower-case hexadecimal without prefix.
std::string hexCode(uint32_t code);

// "single-key" and so on; the number for a kind outside the four.
std::string kindName(BindingKind kind);

// key name, code, kind, play mode (its number when unknown), repeat, label, step count
std::string bindingLine(const KeyBinding& binding);

// number, name, step count
std::string macroLine(int index, const MacroGroup& group);

// code, name
std::string keyLine(const KeyNameRow& row);

// path, interface number, collection number, usage page, usage, release number
std::string deviceLine(const HidInterfaceInfo& info);

// Any HID interface: path, vendor id, product id (4 hexadecimal digits each), interface number,
// collection number (-1: none), usage page, usage
std::string anyDeviceLine(const platform::HidEnumEntry& entry);

// "main: effect 19, brightness 3, speed 1, direction 0, selection 0" or "main: none"
std::string mainLightLine(const LightingProfile& profile);
// "side: effect 4, level 7" or "side: none"
std::string sideLightLine(const SideLightProfile& profile);

// "work\tactive" or "work\tinactive": one profile, its name as given.
std::string profileLine(const std::string& name, bool active);

// "down\t70004\tA": one key event of the filter.
std::string keyEventLine(uint8_t usagePage, uint16_t usage, bool down);

} // namespace keylume::cli

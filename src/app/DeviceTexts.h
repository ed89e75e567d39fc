#pragma once
// The texts a front end shows about the keyboard and the two driver services, built by pure
// functions. The words are English; a window passes them through its translation.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace keylume {

// The message when the keyboard is missing at start-up (the program then ends).
inline constexpr const char* kInsertKeyboardAtStart = "Please insert USB device!";
// The firmware check's answer when the keyboard is not open.
inline constexpr const char* kInsertKeyboard = "Please insert USB device";
// The firmware check's answer for firmware 1.0.
inline constexpr const char* kFirmwareIsLatest =
    "The firmware is already the latest version and no upgrade is required.";
// The caption of those message boxes.
inline constexpr const char* kWarningCaption = "Warning";

// The status line while the virtual keyboard or the filter service cannot be reached.
inline constexpr const char* kServicesMissing =
    "Key bindings need the two services keylume-vhidev and keylume-vhidflt. Install them with:";

// The status line while the filter service runs but refuses this user.
inline constexpr const char* kFilterNotAllowed =
    "The keyboard filter keylume-vhidflt runs but does not serve this user: only root, members of "
    "its group and the user of the active seat may read the keyboard.";

// The status line while the virtual keyboard service runs but this user may not use its device.
inline constexpr const char* kVirtualKeyboardNotAllowed =
    "The virtual keyboard of keylume-vhidev is there but not for this user: only root and the "
    "user of the active seat may type with it.";

// When the keyboard is plugged in but its command interface is closed to this user.
inline constexpr const char* kKeyboardNotAllowed =
    "The keyboard is plugged in but not for this user: only root and the user of the active seat "
    "may change its lights and read its version.";

// When another front end already runs the key bindings; %1 names it ("keylumectl run (process
// 1234)").
inline constexpr const char* kEngineBusy =
    "Key bindings already run in %1. Close it, then start this again.";

using Translate = std::function<std::string(std::string_view)>;

// "Firmware: v1.2" for version 258, "Firmware: Early version" for version 0. "Firmware", ": "
// and "Early version" go through translate when it is given. version must not be -1 (no
// version: a label keeps its text).
std::string firmwareText(int32_t version, const Translate& translate = {});

// The one command that installs the two services from the program's driver package
// (driverFolder: "<program folder>/driver/x64"), for a status line after kServicesMissing.
std::string serviceInstallCommand(const std::filesystem::path& driverFolder);

} // namespace keylume

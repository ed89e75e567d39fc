#pragma once
// The start-up driver check: when the virtual keyboard device is missing, the driver package's
// "devcon" tool removes any stale device and installs the package, and the device is looked
// for again. Runs on the start-up thread before any window exists; each run of the tool blocks
// until the tool ends.
//
// The VHidev of the registry's slot 0 is made by the factory that the composition root set
// (it needs the HID backend); every function here expects that factory to be set.

#include "app/SettingsRegistry.h"

#include <filesystem>

namespace keylume {

// True when the virtual device is open afterwards. An empty driverFolderOverride means
// driverFolder(programFolder).
bool checkDrivers(SettingsRegistry& registry, const std::filesystem::path& programFolder,
                  const std::filesystem::path& driverFolderOverride = {});

// Runs "devcon remove root\vhidev" from the driver folder (empty: driverFolder(programFolder)).
// True when the tool could be started; its exit code is not examined.
bool removeVirtualDevice(const std::filesystem::path& programFolder,
                         const std::filesystem::path& driverFolderOverride = {});

// What start-up does for the virtual keyboard: the driver check with the default driver folder,
// then every virtual key released, so the system starts with none held. Returns the check's
// result, which start-up may ignore.
bool prepareVirtualKeyboard(SettingsRegistry& registry, const std::filesystem::path& programFolder);

} // namespace keylume

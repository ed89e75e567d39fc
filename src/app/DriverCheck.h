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
#include <string>

namespace keylume {

// Where the Debian package puts the daemons' service units.
inline const std::filesystem::path kPackagedUnitFolder = "/usr/lib/systemd/system";

// Whether the package installed the daemons, judged as the driver package's tool judges it: no
// daemon beside the program, and the virtual keyboard's unit in unitFolder. The package's
// daemons are its own to install and upgrade: the check never removes or reinstalls them.
bool daemonsArePackaged(const std::filesystem::path& programFolder,
                        const std::filesystem::path& unitFolder = kPackagedUnitFolder);

// What to tell the user when a packaged daemon's device or socket is missing: which service is
// not running and the command that starts it ("keylume-vhidev" ->
// "the keylume-vhidev service is not running; start it with: sudo systemctl start ...").
std::string serviceAdvice(const std::string& service);

// True when the virtual device is open afterwards. An empty driverFolderOverride means
// driverFolder(programFolder). Where the daemons are packaged, a missing device is only
// reported (on standard error, with serviceAdvice): the tool is not run. A device that is there
// but closed to this user is reported as such (kVirtualKeyboardNotAllowed), and nothing is run.
bool checkDrivers(SettingsRegistry& registry, const std::filesystem::path& programFolder,
                  const std::filesystem::path& driverFolderOverride = {},
                  const std::filesystem::path& unitFolder = kPackagedUnitFolder);

// Runs "devcon remove root\vhidev" from the driver folder (empty: driverFolder(programFolder)).
// True when the tool could be started; its exit code is not examined.
bool removeVirtualDevice(const std::filesystem::path& programFolder,
                         const std::filesystem::path& driverFolderOverride = {});

// What start-up does for the virtual keyboard: the driver check with the default driver folder,
// then every virtual key released, so the system starts with none held. Returns the check's
// result, which start-up may ignore.
bool prepareVirtualKeyboard(SettingsRegistry& registry, const std::filesystem::path& programFolder);

} // namespace keylume

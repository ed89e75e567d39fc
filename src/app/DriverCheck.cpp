/*
 * Decides at start-up what to do when the registry's virtual keyboard cannot be opened. A device
 * closed to this user is only reported. Where the daemons are packaged, the user is told to start
 * the service. Otherwise devcon removes the old device and installs a package, and the device is
 * opened again. Tool and package paths come from the override folder, or from
 * driverFolder(programFolder) when the override is empty; prepareVirtualKeyboard runs this check
 * and then releases every virtual key.
 */
#include "app/DriverCheck.h"

#include "app/DeviceTexts.h"
#include "app/ProgramFolder.h"
#include "binding/VHidev.h"

#include <cstdio>

namespace keylume {
namespace {

constexpr const char* kTool = "devcon";
constexpr const char* kFilterPackage = "vhidflt.inf";
constexpr const char* kDevicePackage = "vhidev.inf";
constexpr const char* kHardwareId = "root\\vhidev";

std::filesystem::path folderOrDefault(const std::filesystem::path& programFolder,
                                      const std::filesystem::path& folder) {
    // An empty override means the default driver folder; any other path is used as given.
    return folder.empty() ? driverFolder(programFolder) : folder;
}

} // namespace

bool removeVirtualDevice(const std::filesystem::path& programFolder,
                         const std::filesystem::path& driverFolderOverride) {
    const auto folder = folderOrDefault(programFolder, driverFolderOverride);
    // The result reflects only whether the tool could be started.
    return runAndWait(folder / kTool, {"remove", kHardwareId});
}

bool daemonsArePackaged(const std::filesystem::path& programFolder,
                        const std::filesystem::path& unitFolder) {
    // The error_code overloads make an unreadable path count as false instead of throwing.
    std::error_code ec;
    // Both must hold: no daemon beside the program, and the unit file present in unitFolder.
    return !std::filesystem::exists(programFolder / "keylume-vhidev", ec) &&
           std::filesystem::is_regular_file(unitFolder / "keylume-vhidev.service", ec);
}

std::string serviceAdvice(const std::string& service) {
    return "the " + service + " service is not running; start it with: sudo systemctl start " +
           service + ".service";
}

bool checkDrivers(SettingsRegistry& registry, const std::filesystem::path& programFolder,
                  const std::filesystem::path& driverFolderOverride,
                  const std::filesystem::path& unitFolder) {
    // The same registry object is opened again at the end, after the install.
    auto& vhidev = registry.get<VHidev>();
    if (vhidev.open())
        return true;
    if (vhidev.refused()) {
        // Installing or starting anything would not help: the device is there, not for us.
        std::fprintf(stderr, "keylume: %s\n", kVirtualKeyboardNotAllowed);
        return false;
    }
    if (daemonsArePackaged(programFolder, unitFolder)) {
        std::fprintf(stderr, "keylume: %s\n", serviceAdvice("keylume-vhidev").c_str());
        return false;
    }

    // The stale device goes with the default package's tool, whichever package installs next.
    removeVirtualDevice(programFolder);

    const auto folder = folderOrDefault(programFolder, driverFolderOverride);
    std::error_code ec;
    auto package = folder / kFilterPackage;
    // The filter package is preferred, and the device package is the fallback when the filter
    // package is missing.
    if (!std::filesystem::is_regular_file(package, ec))
        package = folder / kDevicePackage; // not checked: the tool reports a missing package
    // If the tool cannot be started, the check ends false without trying to open the device again.
    if (!runAndWait(folder / kTool, {"install", package.string(), kHardwareId}))
        return false;
    // The second open alone decides the result, whatever the tool did.
    return vhidev.open();
}

bool prepareVirtualKeyboard(SettingsRegistry& registry,
                            const std::filesystem::path& programFolder) {
    const bool found = checkDrivers(registry, programFolder);
    // Keys are released whether or not the check found the device.
    registry.get<VHidev>().releaseAll();
    return found;
}

} // namespace keylume

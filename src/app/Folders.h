#pragma once
// Where each of the program's files lives. The program runs as the user and an installed program
// folder is read-only, so what ships with the program and what the user changes are apart:
//   - the program folder (the executable's): config.xml, uires/ and the driver package driver/;
//   - the settings folder ($XDG_CONFIG_HOME/keylume, by default ~/.config/keylume): record.xml,
//     macro.xml, ledeffect.xml and sidemodel.xml, and a user's own config.xml, which wins over
//     the program's (to configure another keyboard without root);
//   - a system-wide folder (the package's /etc/keylume), whose config.xml comes after the user's
//     and before the program folder's, so the keyboard filter daemon and every user's front ends
//     read one file.
// "--folder DIR" puts config.xml, uires/ and the settings files in DIR (tests, portable use).
// The driver package always comes from the program folder: its tool may run as root, so a
// user-writable folder must never supply it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace keylume {

struct Folders {
    std::filesystem::path program;  // the executable's folder: the driver package, always
    std::filesystem::path data;     // config.xml and uires/: the program folder, or DIR
    std::filesystem::path settings; // the settings files; empty when it cannot be named
    std::filesystem::path system;   // the system-wide config.xml's folder; empty: none
    bool portable = false;          // "--folder DIR": data and settings are DIR

    // The folder whose config.xml is read: the settings folder when it holds one, else the
    // system folder when it holds one, else data. "--folder DIR" reads only DIR's.
    std::filesystem::path configFolder() const;
    std::filesystem::path uires() const { return data / "uires"; }
    // driver/x64 or driver/x86 of the program folder.
    std::filesystem::path driver() const;
    std::filesystem::path settingsFile(const char* name) const { return settings / name; }
};

// An environment variable, or nothing when it is not set. Tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> processEnvironment(const char* name);

// The system-wide config.xml's folder this build was made for (KEYLUME_SYSTEM_CONFIG_FOLDER);
// empty for a build that has none.
std::filesystem::path builtInSystemConfigFolder();

// The folders for a front end's "--folder" option (none: the installed layout), the program
// folder and the system-wide configuration folder. The settings folder is $XDG_CONFIG_HOME/keylume
// when that variable is an absolute path, else $HOME/.config/keylume (when HOME is not set, the
// user's home directory from the user database); empty when HOME is set but not an absolute path,
// or nothing names a home. Touches no file.
Folders
resolveFolders(const std::optional<std::filesystem::path>& folderOption,
               const std::filesystem::path& programFolder,
               const EnvironmentLookup& environment = processEnvironment,
               const std::filesystem::path& systemConfigFolder = builtInSystemConfigFolder());

// Makes sure the settings folder is there before a settings file is read or written. A missing
// one is made (with its missing parents) with mode 0700, as the settings are the user's own; an
// existing one is left as it is. A "--folder" DIR is never made: it must exist. Returns a
// message for the user when the folder is not there afterwards, else an empty string.
std::string prepareSettingsFolder(const Folders& folders);

// A message for the user when the settings folder cannot take new files (not writable or not
// searchable for this user), else an empty string. Saving writes a temporary file beside the
// old one and renames it, so the folder itself must be writable.
std::string settingsFolderWritable(const Folders& folders);

} // namespace keylume

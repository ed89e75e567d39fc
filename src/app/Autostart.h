#pragma once
// Starting with the desktop, by the user's choice: an XDG autostart entry of the user's own,
// $XDG_CONFIG_HOME/autostart/keylume.desktop, that starts the program with "-hid" (in the tray,
// waiting quietly for the keyboard). Choosing writes it, unchoosing removes it. Its TryExec
// names the program, so a desktop skips the entry once the program is gone.

#include "app/Folders.h"

#include <filesystem>
#include <string>
#include <vector>

namespace keylume {

// What the window asks of it.
class IAutostart {
public:
    virtual ~IAutostart() = default;
    virtual bool enabled() const = 0;
    // An empty string when done, else a message for the user (the entry is then as it was).
    virtual std::string setEnabled(bool on) = 0;
};

// The user's autostart folder: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when
// no home can be named.
std::filesystem::path autostartFolder(const EnvironmentLookup& environment = processEnvironment);

// The entry that runs program with args, then "-hid". Exec and TryExec are quoted and escaped as
// desktop entries ask, so any path works.
std::string autostartEntryText(const std::filesystem::path& program,
                               const std::vector<std::string>& args);

class DesktopAutostart final : public IAutostart {
public:
    static constexpr const char* kFileName = "keylume.desktop";

    // folder: autostartFolder(); program: the executable; args: what comes before "-hid"
    // ("--folder DIR" of a portable start).
    DesktopAutostart(std::filesystem::path folder, std::filesystem::path program,
                     std::vector<std::string> args = {});

    // The entry is there and not switched off (Hidden=true, X-GNOME-Autostart-enabled=false).
    bool enabled() const override;
    std::string setEnabled(bool on) override;

    std::filesystem::path file() const { return folder_ / kFileName; }

private:
    std::filesystem::path folder_;
    std::filesystem::path program_;
    std::vector<std::string> args_;
};

} // namespace keylume

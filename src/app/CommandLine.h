#pragma once
// The window program's command line: our own switches are taken out first, then what remains
// decides "-hid" exactly as before (the whole remaining line must be "-hid"). The toolkit's own
// options ("-platform offscreen", "-style fusion", ...) pass through to it; any other option is
// an error.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace keylume {

struct GuiCommandLine {
    bool simulate = false; // "--simulate": the simulated keyboard and drivers
    bool trace = false;    // "--trace": the core's trace lines on standard output
    std::optional<std::filesystem::path> folder; // "--folder DIR": another program folder
    bool hidden = false;                         // the remaining arguments are exactly "-hid"
    bool help = false;                           // "--help", "-h": print the usage, start nothing
    bool version = false;                        // "--version": print the version, start nothing
    std::string error; // not empty: the line cannot be used ("unknown option \"-x\"")
};

GuiCommandLine parseGuiCommandLine(const std::vector<std::string>& args);

// What --help prints.
std::string guiUsageText();

} // namespace keylume

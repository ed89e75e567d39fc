#pragma once
// The window program's command line: our own switches are taken out first, then what remains
// decides "-hid" exactly as before (the whole remaining line must be "-hid").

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
};

GuiCommandLine parseGuiCommandLine(const std::vector<std::string>& args);

} // namespace keylume

#pragma once
// keylumectl as a function: the whole program but for main(), so tests run its commands in
// process against the simulated keyboard and temporary folders.

#include "app/Folders.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace keylume {
class Platform;
}

namespace keylume::cli {

class MainLoop;

enum ExitStatus : int {
    kDone = 0,
    kUsageError = 1, // a one-line reason and the usage on err; nothing changed
    kNoKeyboard = 2, // "Please insert USB device!"
    kFailure = 3,    // a clear message on err
};

struct CliEnvironment {
    // Answers to questions (the restore's); none: nothing can be answered.
    std::istream* in = nullptr;
    // The platform to use instead of making one (the simulated one with --simulate, else the
    // Linux one). Its simulated keyboard is plugged once config.xml is read.
    Platform* platform = nullptr;
    // The loop that monitor and run wait in; none: they make their own, which only a caught
    // signal can end.
    MainLoop* loop = nullptr;
    // The program folder (config.xml, the driver package); empty: the executable's folder.
    std::filesystem::path programFolder;
    // Where HOME and XDG_CONFIG_HOME are read, which name the settings folder when --folder is
    // not given; none: the process environment.
    EnvironmentLookup environment;
};

// args without the program name. Normal output goes to out, messages and the simulated
// keyboard's report lines to err.
int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const CliEnvironment& environment = {});

} // namespace keylume::cli

#pragma once
// Where the program's files live, and starting the driver tool.

#include <filesystem>
#include <string>
#include <vector>

namespace keylume {

// The folder of the running executable, whatever the current directory; every file of the
// program is named relative to it. Empty when it cannot be found.
std::filesystem::path executableFolder();

// The driver package folder below a program folder: "driver/x64" on a 64-bit system,
// "driver/x86" otherwise.
std::filesystem::path driverFolder(const std::filesystem::path& programFolder);

// Starts program with the given arguments (argv[1..]; argv[0] is the program path) and waits
// for it to end, without a time limit. No shell is involved, so arguments need no quoting.
// False when the path is empty or the program cannot be started; its exit code is not examined.
bool runAndWait(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace keylume

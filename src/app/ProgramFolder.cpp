/*
 * Finds the folder of the running executable through /proc/self/exe, picks the driver package
 * folder from the build's pointer size and the kernel's machine name, and starts a program with
 * posix_spawn and waits for it.
 */
#include "app/ProgramFolder.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

extern char** environ;

namespace keylume {

std::filesystem::path executableFolder() {
    std::error_code ec;
    // On Linux /proc/self/exe is a link to the running executable; when it cannot be read (no
    // /proc), the result is an empty path.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path();
}

std::filesystem::path driverFolder(const std::filesystem::path& programFolder) {
    utsname u{};
    bool is64 = sizeof(void*) == 8;
    // A 64-bit build settles it; otherwise the kernel's machine name decides: "x86_64" or
    // "aarch64" hold "64" and give x64, "i686" gives x86.
    if (uname(&u) == 0)
        is64 = is64 || std::strstr(u.machine, "64") != nullptr; // a 32-bit build on a 64-bit kernel
    return programFolder / "driver" / (is64 ? "x64" : "x86");
}

bool runAndWait(const std::filesystem::path& program, const std::vector<std::string>& args) {
    if (program.empty())
        return false;
    std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(path.data());
    // execve-style argv wants writable char pointers, and args is const, so it is copied; path and
    // copies must live until posix_spawn returns.
    std::vector<std::string> copies(args);
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The programs block SIGINT and SIGTERM to read them in order; the child must not inherit
    // that, or it could not be stopped.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The mask given above is applied to the child only when this flag is set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return false;
    int status = 0;
    // A wait cut short by a signal is started again; any other failure ends the wait, and the
    // status is never read.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace keylume

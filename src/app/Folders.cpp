#include "app/Folders.h"

#include "app/ProgramFolder.h"
#include "config/DeviceConfig.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keylume {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSettingsFolderName = "keylume";

// An absolute path from a variable; anything else counts as unset, as relative paths in the
// XDG variables are to be ignored.
std::optional<fs::path> absoluteVariable(const EnvironmentLookup& environment, const char* name) {
    auto value = environment(name);
    if (!value || value->empty() || (*value)[0] != '/')
        return std::nullopt;
    return fs::path(*value);
}

fs::path homeFromUserDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return {};
    return found->pw_dir;
}

std::string quoted(const fs::path& path) {
    std::string text(1, '"'); // built up: "\"" + s trips a false -Wrestrict of GCC 12 at -O2
    text += path.string();
    text += '"';
    return text;
}

std::string whatFolder(const Folders& folders) {
    return folders.portable ? "the folder " : "the configuration folder ";
}

} // namespace

std::optional<std::string> processEnvironment(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

fs::path builtInSystemConfigFolder() {
#ifdef KEYLUME_SYSTEM_CONFIG_FOLDER
    return KEYLUME_SYSTEM_CONFIG_FOLDER;
#else
    return {};
#endif
}

fs::path Folders::configFolder() const {
    // Any entry named config.xml wins, even one that cannot be read: the front end then says
    // so, rather than quietly configuring the keyboard from another file.
    if (portable)
        return data;
    for (const fs::path* folder : {&settings, &system}) {
        std::error_code ec;
        if (!folder->empty() &&
            fs::exists(fs::symlink_status(*folder / DeviceConfig::kFileName, ec)))
            return *folder;
    }
    return data;
}

fs::path Folders::driver() const {
    return driverFolder(program);
}

Folders resolveFolders(const std::optional<fs::path>& folderOption, const fs::path& programFolder,
                       const EnvironmentLookup& environment, const fs::path& systemConfigFolder) {
    Folders folders;
    folders.program = programFolder;
    if (folderOption) {
        std::error_code ec;
        fs::path dir = fs::absolute(*folderOption, ec);
        folders.data = folders.settings = ec ? *folderOption : dir;
        folders.portable = true;
        return folders;
    }
    folders.data = programFolder;
    folders.system = systemConfigFolder;
    if (auto configHome = absoluteVariable(environment, "XDG_CONFIG_HOME")) {
        folders.settings = *configHome / kSettingsFolderName;
    } else {
        // The user database only stands in for an unset HOME: one that is set but not an
        // absolute path is a mistake to report, not to guess around.
        fs::path home = environment("HOME") ? absoluteVariable(environment, "HOME").value_or("")
                                            : homeFromUserDatabase();
        if (!home.empty())
            folders.settings = home / ".config" / kSettingsFolderName;
    }
    return folders;
}

std::string prepareSettingsFolder(const Folders& folders) {
    const fs::path& target = folders.settings;
    if (target.empty())
        return "cannot find your home folder to keep the settings in: set HOME or "
               "XDG_CONFIG_HOME, or give --folder DIR";
    std::error_code ec;
    auto status = fs::status(target, ec);
    if (fs::is_directory(status))
        return {};
    if (fs::exists(status))
        return whatFolder(folders) + quoted(target) + " is not a folder";
    if (folders.portable)
        return whatFolder(folders) + quoted(target) + " does not exist";

    // Each missing folder on the way is made private, as the XDG base directories ask.
    fs::path path;
    for (const auto& part : target) {
        path /= part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + whatFolder(folders) + quoted(target) + ": " +
                   std::strerror(errno);
    }
    if (!fs::is_directory(target, ec))
        return "cannot create " + whatFolder(folders) + quoted(target) + ": " +
               (ec ? ec.message() : std::string("something else is in its way"));
    ::chmod(target.c_str(), 0700); // whatever the umask left; failing leaves it as made
    return {};
}

std::string settingsFolderWritable(const Folders& folders) {
    if (::faccessat(AT_FDCWD, folders.settings.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return whatFolder(folders) + quoted(folders.settings) +
               " is not writable: " + std::strerror(errno);
    return {};
}

} // namespace keylume

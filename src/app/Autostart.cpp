#include "app/Autostart.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace keylume {
namespace fs = std::filesystem;
namespace {

// A string value: backslash and control characters escaped.
std::string escapedValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One Exec argument: quoted, with the characters that are special inside quotes escaped; the
// field code character '%' doubled. The result is then a string value, escaped once more.
std::string execArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string errnoText() {
    return std::strerror(errno);
}

} // namespace

fs::path autostartFolder(const EnvironmentLookup& environment) {
    // The settings folder is <config home>/keylume: its parent is the config home.
    const fs::path settings = resolveFolders(std::nullopt, {}, environment, {}).settings;
    return settings.empty() ? fs::path() : settings.parent_path() / "autostart";
}

std::string autostartEntryText(const fs::path& program, const std::vector<std::string>& args) {
    std::string exec = execArgument(program.string());
    for (const auto& a : args) {
        // Appended in two steps: " " + execArgument(a) trips a false -Wrestrict of GCC 12 at -O3
        // (its operator+ inserts at the front of the temporary).
        exec += ' ';
        exec += execArgument(a);
    }
    exec += " -hid";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Keylume\n"
           "Comment=Keeps the key bindings of your gaming keyboard working, from the tray\n"
           "Comment[zh_CN]=在托盘中运行，使游戏键盘的按键绑定生效\n"
           "Icon=keylume\n"
           "TryExec=" +
           escapedValue(program.string()) + "\nExec=" + escapedValue(exec) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

DesktopAutostart::DesktopAutostart(fs::path folder, fs::path program, std::vector<std::string> args)
    : folder_(std::move(folder)), program_(std::move(program)), args_(std::move(args)) {}

bool DesktopAutostart::enabled() const {
    if (folder_.empty())
        return false;
    std::ifstream in(file());
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

std::string DesktopAutostart::setEnabled(bool on) {
    if (folder_.empty())
        return "cannot find your home folder: set HOME or XDG_CONFIG_HOME";
    const fs::path target = file();
    if (!on) {
        if (::unlink(target.c_str()) != 0 && errno != ENOENT)
            return "cannot remove " + target.string() + ": " + errnoText();
        return {};
    }

    // Missing folders on the way are made as the XDG base directories ask: private.
    fs::path path;
    for (const auto& part : folder_) {
        path /= part;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + folder_.string() + ": " + errnoText();
    }
    // Written beside the old entry and renamed over it: a desktop never reads half an entry.
    std::string temporary = (folder_ / ".keylume.desktop.XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return "cannot write in " + folder_.string() + ": " + errnoText();
    const std::string text = autostartEntryText(program_, args_);
    bool ok = ::fchmod(fd, 0644) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0)
        return {};
    const std::string why = std::strerror(ok ? errno : saved);
    ::unlink(temporary.c_str());
    return "cannot write " + target.string() + ": " + why;
}

} // namespace keylume

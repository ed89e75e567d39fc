#pragma once
// A headless sway of the test's own, in a private runtime folder, with its IPC socket for the
// test's commands. sway refuses to run as root, so under root (CI) it runs as "nobody", the one
// unprivileged user every system has; the folder is handed to that user. Output and input are
// virtual (wlroots' headless backend); no Xwayland.

#include "platform/linux/SocketFocusWatcher.h"
#include "platform/linux/sway/SwayIpc.h"
#include "support/Eventually.h"
#include "support/TestXServer.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace keylume::test_support {

class TestSway {
public:
    struct Options {
        std::string config;                   // more lines for sway's configuration
        std::vector<std::string> environment; // more NAME=value for sway and what it starts
    };

    // Started and answering on its socket; none, with why, where sway (or foot, the terminal the
    // tests open windows with) is not installed or does not start.
    static std::unique_ptr<TestSway> start(std::string& why) { return start(why, Options{}); }
    static std::unique_ptr<TestSway> start(std::string& why, const Options& options) {
        const std::string sway = findProgram("sway");
        const std::string foot = findProgram("foot");
        const std::string setpriv = findProgram("setpriv");
        const std::string env = findProgram("env");
        if (sway.empty() || foot.empty() || env.empty()) {
            why = "sway and foot are not installed (packages sway, foot)";
            return nullptr;
        }
        std::unique_ptr<TestSway> self(new TestSway);
        std::string pattern = "/tmp/kl-sway-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            why = "no temporary folder";
            return nullptr;
        }
        self->folder_ = pattern;
        std::ofstream(self->folder_ + "/config")
            << "xwayland disable\noutput HEADLESS-1 resolution 1024x768\n"
            << options.config;
        std::vector<std::string> args;
        std::string program = env;
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || setpriv.empty()) {
                why = "running as root, and no user \"nobody\" (or no setpriv) to run sway as";
                return nullptr;
            }
            if (::chown(self->folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                why = "cannot hand the runtime folder to \"nobody\"";
                return nullptr;
            }
            program = setpriv;
            args = {"--reuid=" + std::to_string(nobody->pw_uid),
                    "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", env};
            self->uid_ = nobody->pw_uid;
            self->gid_ = nobody->pw_gid;
        }
        self->asUser_ = args;
        self->asUser_.insert(self->asUser_.begin(), program);
        for (const std::string& a :
             {std::string("-i"), "XDG_RUNTIME_DIR=" + self->folder_, "HOME=" + self->folder_,
              std::string("PATH=/usr/local/bin:/usr/bin:/bin")})
            self->asUser_.push_back(a);
        args = self->asUser_;
        args.erase(args.begin());
        args.insert(args.end(), options.environment.begin(), options.environment.end());
        for (const std::string& a :
             {std::string("WLR_BACKENDS=headless"), std::string("WLR_LIBINPUT_NO_DEVICES=1"),
              std::string("WLR_RENDERER=pixman"), sway, std::string("-c"),
              self->folder_ + "/config"})
            args.push_back(a);
        self->pid_ = spawnProgram(program, args);
        if (self->pid_ < 0 || !eventually([&] { return !self->findSocket().empty(); })) {
            why = "sway did not start";
            return nullptr;
        }
        self->socket_ = self->findSocket();
        return self;
    }

    ~TestSway() {
        kill();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& socket() const { return socket_; }
    // sway's runtime folder (its user's: private, and the Wayland socket's), and that socket.
    const std::string& folder() const { return folder_; }
    std::string waylandDisplay() const { return folder_ + "/wayland-1"; }

    // The command line that runs command as sway's user, in a clean environment that has
    // sway's runtime folder and home, and these NAME=value more: for the tests' own clients.
    std::vector<std::string> asUser(const std::vector<std::string>& environment,
                                    const std::vector<std::string>& command) const {
        std::vector<std::string> line = asUser_;
        line.insert(line.end(), environment.begin(), environment.end());
        line.insert(line.end(), command.begin(), command.end());
        return line;
    }
    // Hands a file or folder of the test's to sway's user.
    bool handOver(const std::string& path) const {
        return uid_ < 0 || ::chown(path.c_str(), uid_t(uid_), gid_t(gid_)) == 0;
    }

    // The layout tree (windows with their application ids, titles, places and focus), as
    // sway's IPC gives it in JSON; empty when sway does not answer.
    std::string tree() { return ask(4, ""); }

    // Runs a sway command ("exec ...", "[app_id=x] focus"); whether sway did it.
    bool command(const std::string& text) {
        return ask(0, text).find("\"success\": true") != std::string::npos;
    }

    // Ends sway now (its clients and IPC connections lose it).
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    TestSway() = default;

    // One IPC message of this type and its reply's payload (empty on failure).
    std::string ask(uint32_t type, const std::string& text) {
        const int fd = platform::connectUnixSocket(socket_);
        if (fd < 0)
            return {};
        // A sway that stops answering fails the test instead of hanging it.
        const timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const std::string message = platform::encodeSwayMessage(type, text);
        platform::SwayMessageReader reader;
        std::optional<platform::SwayMessage> reply;
        if (::write(fd, message.data(), message.size()) == ssize_t(message.size())) {
            char buffer[4096];
            ssize_t n;
            while (!reply && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
                reader.feed({buffer, size_t(n)});
                reply = reader.next();
            }
        }
        ::close(fd);
        return reply ? reply->payload : std::string();
    }

    std::string findSocket() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
                return entry.path().string();
        return {};
    }

    std::string folder_;
    std::string socket_;
    std::vector<std::string> asUser_; // program and arguments before a command of sway's user
    long uid_ = -1, gid_ = -1;        // that user where the test's is another (root)
    pid_t pid_ = -1;
};

} // namespace keylume::test_support

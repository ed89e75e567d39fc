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
    // Started and answering on its socket; none, with why, where sway (or foot, the terminal the
    // tests open windows with) is not installed or does not start.
    static std::unique_ptr<TestSway> start(std::string& why) {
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
            << "xwayland disable\noutput HEADLESS-1 resolution 1024x768\n";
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
        }
        for (const std::string& a :
             {std::string("-i"), "XDG_RUNTIME_DIR=" + self->folder_, "HOME=" + self->folder_,
              std::string("PATH=/usr/local/bin:/usr/bin:/bin"),
              std::string("WLR_BACKENDS=headless"), std::string("WLR_LIBINPUT_NO_DEVICES=1"),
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

    // Runs a sway command ("exec ...", "[app_id=x] focus"); whether sway did it.
    bool command(const std::string& text) {
        const int fd = platform::connectUnixSocket(socket_);
        if (fd < 0)
            return false;
        const std::string message = platform::encodeSwayMessage(0, text);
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
        return reply && reply->payload.find("\"success\": true") != std::string::npos;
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

    std::string findSocket() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
                return entry.path().string();
        return {};
    }

    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

} // namespace keylume::test_support

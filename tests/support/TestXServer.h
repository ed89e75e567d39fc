#pragma once
// A private X server for tests and benchmarks: Xvfb on a free display (it picks the number and
// tells it through -displayfd), with, when asked, a small EWMH window manager
// (matchbox-window-manager) that publishes _NET_ACTIVE_WINDOW and obeys `xdotool windowactivate`.
// Its programs end with it, or with the process that started them.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace keylume::test_support {

// The program's path found along $PATH; empty when it is not installed.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

// Starts program with args, DISPLAY set to display when given, output to /dev/null; keepFd stays
// open in it. The child gets SIGTERM when the thread that started it ends. -1 when it fails.
inline pid_t spawnProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& display = {}, int keepFd = -1) {
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 || display.empty())
            env.emplace_back(*e);
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Child: async-signal-safe calls only.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (keepFd >= 0)
        ::fcntl(keepFd, F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Runs a program to its end, or kills it after 30 s (a hang fails, it does not stall the
// tests); its exit status, or -1.
inline int runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& display) {
    const pid_t pid = spawnProgram(program, args, display);
    if (pid < 0)
        return -1;
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exitFd >= 0) {
        pollfd p{exitFd, POLLIN, 0};
        if (::poll(&p, 1, 30000) == 0)
            ::kill(pid, SIGKILL);
        ::close(exitFd);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class TestXServer {
public:
    // Why start() found no server: the text says what is missing.
    static std::unique_ptr<TestXServer> start(bool withWindowManager, std::string& why) {
        const std::string xvfb = findProgram("Xvfb");
        if (xvfb.empty()) {
            why = "Xvfb is not installed (package xvfb)";
            return nullptr;
        }
        std::string wm;
        if (withWindowManager && (wm = findProgram("matchbox-window-manager")).empty()) {
            why = "matchbox-window-manager is not installed (package matchbox-window-manager)";
            return nullptr;
        }
        std::unique_ptr<TestXServer> server(new TestXServer);
        if (!server->startXvfb(xvfb, why) || (withWindowManager && !server->startWm(wm, why)))
            return nullptr;
        return server;
    }

    ~TestXServer() { kill(); }

    const std::string& display() const { return display_; }

    // Ends the window manager and the server now (the X connections to it break).
    void kill() {
        for (pid_t* pid : {&wmPid_, &xvfbPid_}) {
            if (*pid > 0) {
                ::kill(*pid, SIGTERM);
                ::waitpid(*pid, nullptr, 0);
            }
            *pid = -1;
        }
    }

private:
    static constexpr auto kLimit = std::chrono::seconds(30);
    using Clock = std::chrono::steady_clock;

    TestXServer() = default;

    static int remainingMs(Clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    }

    bool exited(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; }

    bool startXvfb(const std::string& xvfb, std::string& why) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        xvfbPid_ = spawnProgram(xvfb,
                                {"-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                 "-noreset", "-screen", "0", "640x480x24"},
                                {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + kLimit;
        for (char c = 0; c != '\n';) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, remainingMs(end)) <= 0 || ::read(fds[0], &c, 1) != 1)
                break;
            if (c >= '0' && c <= '9')
                number += c;
        }
        ::close(fds[0]);
        if (xvfbPid_ < 0 || number.empty()) {
            why = "Xvfb did not start";
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    // Waits (on the root window's property changes, with a limit against hangs) until the window
    // manager publishes its check window and the atoms it supports.
    bool startWm(const std::string& wm, std::string& why) {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owner(c, xcb_disconnect);
        if (xcb_connection_has_error(c)) {
            why = "cannot connect to Xvfb on " + display_;
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        const auto atom = [c](const char* name) {
            auto* reply = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
            std::free(reply);
            return a;
        };
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const xcb_atom_t supported = atom("_NET_SUPPORTED");
        const auto has = [&](xcb_atom_t property) {
            auto* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                nullptr);
            const bool found = reply && reply->value_len > 0;
            std::free(reply);
            return found;
        };
        wmPid_ = spawnProgram(wm, {"-use_titlebar", "no", "-use_cursor", "no"}, display_);
        const auto end = Clock::now() + kLimit;
        while (!(has(check) && has(supported))) {
            if (wmPid_ < 0 || exited(wmPid_)) {
                wmPid_ = -1;
                why = "matchbox-window-manager ended at once";
                return false;
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(c))
                std::free(event);
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            if (::poll(&p, 1, std::min(remainingMs(end), 100)) < 0 || Clock::now() > end) {
                why = "matchbox-window-manager did not start";
                return false;
            }
        }
        return true;
    }

    std::string display_;
    pid_t xvfbPid_ = -1;
    pid_t wmPid_ = -1;
};

} // namespace keylume::test_support

/*
 * Follows the focused window on Hyprland over its two Unix sockets. open() tries each candidate
 * folder, keeps the first event socket that connects and asks the request socket for the window
 * focused at the start. After that, read() feeds each batch of waiting bytes through a
 * HyprlandLineReader and keeps the last "activewindow" line it finds. makeHyprlandFocusWatcher
 * wraps the protocol in a SocketFocusWatcher.
 */
#include "platform/linux/hyprland/HyprlandFocusWatcher.h"

#include "platform/linux/FocusReasons.h"
#include "platform/linux/SocketFocusWatcher.h"
#include "platform/linux/hyprland/HyprlandEvents.h"

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace keylume::platform {
namespace {

constexpr const char* kNoSocket = reason::kHyprlandNoSocket;
// Hyprland answers at once; a compositor that hangs costs the window this much, once.
constexpr auto kAnswerWait = std::chrono::milliseconds(500);
// The most bytes of an answer read; a longer answer stops being read here.
constexpr std::size_t kMaxAnswer = 1u << 20;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The focused window as the request socket tells it; none when it does not answer in time.
std::optional<FocusedWindow> askFocused(const std::string& folder) {
    const int fd = connectUnixSocket(folder + "/.socket.sock");
    if (fd < 0)
        return std::nullopt;
    std::string answer;
    const std::string_view request = "j/activewindow";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
        char buffer[4096];
        for (;;) {
            // The time left is worked out again on each pass, so several reads together still wait
            // at most 500 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // An answer that would grow past kMaxAnswer stops being read, and only what was read
            // so far is parsed.
            if (n <= 0 || answer.size() + size_t(n) > kMaxAnswer)
                break;
            answer.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return hyprlandFocusFromReply(answer);
}

class HyprlandFocusProtocol : public SocketProtocol {
public:
    explicit HyprlandFocusProtocol(std::optional<std::string> folder)
        : folder_(std::move(folder)) {}

    int open(std::optional<FocusedWindow>& focusedNow, std::string& why) override {
        // A fresh reader, so that a partial line left from an earlier connection is not joined to
        // the new stream.
        lines_ = {};
        std::vector<std::string> folders;
        if (folder_)
            folders.push_back(*folder_);
        else
            folders = hyprlandSocketFolders(environment("XDG_RUNTIME_DIR"),
                                            environment("HYPRLAND_INSTANCE_SIGNATURE"));
        // The first folder whose event socket connects wins; the connection is kept even when the
        // starting window cannot be asked for.
        for (const std::string& folder : folders) {
            // Events first, so that a change after the answer is not lost.
            const int fd = connectUnixSocket(folder + "/.socket2.sock");
            if (fd < 0)
                continue;
            focusedNow = askFocused(folder);
            fd_ = fd;
            return fd;
        }
        why = kNoSocket;
        return -1;
    }

    bool read(std::optional<FocusedWindow>& focused, std::string&) override {
        std::string bytes;
        if (!receiveWaiting(bytes))
            return false;
        // Every whole line is looked at; when one batch holds several focus changes, the last one
        // wins, and other events leave focused as it was.
        for (const std::string& line : lines_.feed(bytes))
            if (auto window = hyprlandFocusFromLine(line))
                focused = std::move(window);
        return true;
    }

private:
    const std::optional<std::string> folder_;
    HyprlandLineReader lines_;
};

} // namespace

std::unique_ptr<FocusWatcher> makeHyprlandFocusWatcher(std::optional<std::string> socketFolder) {
    return std::make_unique<SocketFocusWatcher>(
        std::make_unique<HyprlandFocusProtocol>(std::move(socketFolder)));
}

} // namespace keylume::platform

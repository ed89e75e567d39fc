/*
 * Plugs sway's IPC into SocketFocusWatcher. SwayFocusProtocol opens the socket and sends a
 * subscribe request followed by a GET_TREE request in one send. Each read then feeds the received
 * bytes through SwayMessageReader and turns complete replies and window events into the focused
 * window. Any failure names one of three reasons in why and returns false.
 */
#include "platform/linux/sway/SwayFocusWatcher.h"

#include "platform/linux/FocusReasons.h"
#include "platform/linux/SocketFocusWatcher.h"
#include "platform/linux/sway/SwayIpc.h"

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace keylume::platform {
namespace {

constexpr const char* kNoSocket = reason::kSwayNoSocket;
constexpr const char* kRefused = reason::kSwayRefused;
constexpr const char* kUnreadable = reason::kSwayUnreadable;

class SwayFocusProtocol : public SocketProtocol {
public:
    explicit SwayFocusProtocol(std::optional<std::string> path) : path_(std::move(path)) {}

    int open(std::optional<FocusedWindow>&, std::string& why) override {
        // Clearing the reader drops any partial message or broken mark left from an earlier
        // connection.
        reader_ = {};
        // An explicit path wins; otherwise $SWAYSOCK is read on each open, and an empty path is
        // tried when neither is set.
        std::string path = path_.value_or("");
        if (!path_)
            if (const char* variable = std::getenv("SWAYSOCK"))
                path = variable;
        const int fd = connectUnixSocket(path);
        if (fd < 0) {
            why = kNoSocket;
            return -1;
        }
        // Subscribed before the tree is asked for, so that no change falls in between: sway
        // answers in order, and whatever comes after the tree is newer than it.
        const std::string ask = encodeSwayMessage(kSwaySubscribe, R"(["window"])") +
                                encodeSwayMessage(kSwayGetTree, "");
        // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE; a short send counts as a
        // failure, and the descriptor is closed here because it is not returned.
        if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != ssize_t(ask.size())) {
            ::close(fd);
            why = kNoSocket;
            return -1;
        }
        fd_ = fd;
        return fd;
    }

    bool read(std::optional<FocusedWindow>& focused, std::string& why) override {
        std::string bytes;
        // When nothing could be received, read returns false and leaves why as it was.
        if (!receiveWaiting(bytes))
            return false;
        reader_.feed(bytes);
        // One read may hold several messages or only part of one; each whole message is taken
        // here, and any remainder waits in the reader for the next read.
        while (auto message = reader_.next()) {
            // Replies and events of other types are skipped without being parsed.
            if (message->type != kSwaySubscribe && message->type != kSwayGetTree &&
                message->type != kSwayWindowEvent)
                continue;
            const std::optional<JsonValue> json = parseJson(message->payload);
            if (!json) {
                why = kUnreadable;
                return false;
            }
            // The subscribe reply only confirms; a reply without "success" true ends following
            // with kRefused.
            if (message->type == kSwaySubscribe) {
                if (!json->isTrue("success")) {
                    why = kRefused;
                    return false;
                }
            } else if (auto window = message->type == kSwayGetTree ? swayFocusInTree(*json)
                                                                   : swayFocusFromEvent(*json)) {
                focused = std::move(window);
            }
        }
        // Checked after the loop, because next() stops yielding messages once the stream is
        // broken.
        if (reader_.broken()) {
            why = kUnreadable;
            return false;
        }
        return true;
    }

private:
    const std::optional<std::string> path_;
    SwayMessageReader reader_;
};

} // namespace

std::unique_ptr<FocusWatcher> makeSwayFocusWatcher(std::optional<std::string> socketPath) {
    return std::make_unique<SocketFocusWatcher>(
        std::make_unique<SwayFocusProtocol>(std::move(socketPath)));
}

} // namespace keylume::platform

/*
 * Follows the focused window on a thread of its own that waits in poll() on the FocusProtocol's
 * descriptor and an eventfd, reads changes through the protocol and calls the handler with each
 * window that differs from the last one delivered. start() opens the connection on the caller's
 * thread and passes the window open() reported to run(). If a thread is still running, start()
 * instead swaps the handler and sets redeliver_; if one has ended, start() joins it first. stop()
 * sets stopping_ and writes the eventfd, and run() checks stopping_ under mutex_ on each turn, so
 * whichever takes the lock first decides whether the thread goes on.
 */
#include "platform/linux/SocketFocusWatcher.h"

#include "platform/linux/FocusReasons.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace keylume::platform {
namespace {

constexpr const char* kEnded = kFocusSignalEnded;

} // namespace

int connectUnixSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An empty path is refused, and so is one that leaves no room for the terminating zero in
    // sun_path; both report ENAMETOOLONG.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close() may change errno, so the connect error is saved and put back for the caller.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void SocketProtocol::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool SocketProtocol::receiveWaiting(std::string& bytes) {
    bytes.clear();
    char buffer[4096];
    for (;;) {
        // Drains everything queued in chunks of up to 4096 bytes until recv reports EAGAIN (true)
        // or end of stream or another error (false); bytes may already hold data when false is
        // returned.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            bytes.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EOF: the peer closed its end. EAGAIN: all that came was read.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

SocketFocusWatcher::SocketFocusWatcher(std::unique_ptr<FocusProtocol> protocol)
    : protocol_(std::move(protocol)) {}

SocketFocusWatcher::~SocketFocusWatcher() {
    stop();
    if (thread_.joinable())
        thread_.join();
    closeConnection();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool SocketFocusWatcher::start(Handler handler) {
    if (!handler) {
        stop();
        return true;
    }
    {
        std::lock_guard lock(mutex_);
        // A thread still following keeps its connection: only the handler changes, and redeliver_
        // makes run() forget what it delivered so the new handler also gets the current window.
        if (running_) {
            handler_ = std::move(handler);
            stopping_ = false;
            redeliver_ = true;
            wake();
            return true;
        }
    }
    // A thread that has ended (stopped from its handler, or the compositor went) is joined.
    if (thread_.joinable())
        thread_.join();
    // Drops any connection an ended thread left behind before a new one is opened.
    closeConnection();
    if (wakeFd_ < 0)
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::string why;
    std::optional<FocusedWindow> now;
    // open() is tried only with a wake descriptor, since run() could not be woken for a stop
    // without one.
    if (wakeFd_ >= 0)
        connection_ = protocol_->open(now, why);
    std::lock_guard lock(mutex_);
    if (wakeFd_ < 0 || connection_ < 0) {
        if (connection_ < 0)
            protocol_->close(); // what a failed open() left
        why_ = why.empty() ? reason::kCannotWatch : why;
        return false;
    }
    uint64_t pending;
    // The eventfd is nonblocking, so this only clears a count left by an earlier wake; otherwise
    // the new thread's first poll would return at once.
    [[maybe_unused]] ssize_t n = ::read(wakeFd_, &pending, sizeof pending); // an old stop
    handler_ = std::move(handler);
    stopping_ = false;
    redeliver_ = false;
    running_ = true;
    why_.clear();
    // now is captured by value, so the window open() reported is offered to the handler before
    // anything is read.
    thread_ = std::thread([this, now] { run(now); });
    return true;
}

void SocketFocusWatcher::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        handler_ = nullptr;
    }
    wake();
    // From the handler the thread ends once the handler returns; start() or the destructor joins.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
        // Only after the join does the connection stop being the thread's, so it is closed here
        // and left open when stopping from the handler.
        closeConnection();
    }
}

std::string SocketFocusWatcher::why() const {
    std::lock_guard lock(mutex_);
    return why_;
}

void SocketFocusWatcher::wake() {
    if (wakeFd_ < 0)
        return;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void SocketFocusWatcher::closeConnection() {
    protocol_->close();
    connection_ = -1;
}

// Each turn delivers a pending change, else reads when readable, else sleeps in poll(). A window
// equal to delivered is not handed over again, so repeated reports of the same window call the
// handler once.
void SocketFocusWatcher::run(std::optional<FocusedWindow> current) {
    pollfd fds[2] = {{connection_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    std::optional<FocusedWindow> delivered;
    std::string ended;
    bool readable = true; // what came with open()'s answers is taken before the first sleep
    for (;;) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // Decided under the lock that start() reads: a start() before this resumes the
            // thread, one after it starts a new one.
            if (stopping_) {
                running_ = false;
                return;
            }
            if (redeliver_) {
                redeliver_ = false;
                delivered.reset();
            }
            if (current && current != delivered)
                handler = handler_;
        }
        // The handler is a copy called outside the lock, so start() or stop() from within it
        // cannot deadlock; continue rechecks stopping_ before reading more.
        if (handler) {
            delivered = current;
            handler(*current);
            continue;
        }
        if (readable) {
            readable = false;
            // A false read ends following; ended then holds the protocol's reason, or stays empty
            // when the desktop closed the connection.
            if (!protocol_->read(current, ended))
                break;
            continue;
        }
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Draining the eventfd lets the next poll sleep again; the loop top then sees stopping_ or
        // redeliver_.
        if (fds[1].revents) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
        // A wake alone leaves readable false, so the next turn goes back to poll unless there is a
        // window to deliver.
        readable = fds[0].revents != 0;
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    // why_ stays set, so why() reports the end until a later start() clears it.
    why_ = ended.empty() ? kEnded : ended;
}

} // namespace keylume::platform

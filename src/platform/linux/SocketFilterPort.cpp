#include "platform/linux/SocketFilterPort.h"

#include "binding/FilterControls.h"
#include "binding/FilterDevice.h"
#include "platform/FilterProtocol.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace keylume::platform {

namespace proto = filterproto;

namespace {

// One connection. No thread of its own: whichever call waits for a reply reads the socket for
// everyone (one at a time) and hands each reply to the call that waits for it, so a read and a
// control complete independently and a key event reaches the monitor thread straight from the
// socket.
class SocketFilterHandle : public FilterHandle {
public:
    explicit SocketFilterHandle(int fd)
        : fd_(fd), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~SocketFilterHandle() override {
        ::close(fd_);
        if (wake_ >= 0)
            ::close(wake_);
    }

    FilterResult control(uint32_t code, const void* in, size_t inLength, void* out,
                         size_t outLength, size_t* returned) override {
        if (returned)
            *returned = 0;
        std::unique_lock lock(mutex_);
        if (closed_)
            return FilterResult::Closed;
        uint32_t id = nextId();
        replies_[id] = Slot{};
        uint64_t epoch = cancelEpoch_;
        if (!send(lock, id, code, in, inLength)) {
            replies_.erase(id);
            return FilterResult::Closed;
        }
        await(lock, [&] { return replies_[id].done || closed_ || cancelEpoch_ != epoch; });
        Slot slot = std::move(replies_[id]);
        if (!slot.done) {
            // Its reply, when it comes, is dropped by the reader.
            replies_.erase(id);
            abandoned_.push_back(id);
            return closed_ ? FilterResult::Closed : FilterResult::Cancelled;
        }
        replies_.erase(id);
        if (slot.status != proto::Ok)
            return FilterResult::Failed;
        size_t n = std::min(outLength, slot.payload.size());
        if (n)
            std::memcpy(out, slot.payload.data(), n);
        if (returned)
            *returned = n;
        return FilterResult::Completed;
    }

    FilterResult readKey(uint8_t (&event)[4]) override {
        std::unique_lock lock(mutex_);
        // A read that was cancelled stays outstanding at the daemon; its event is the next one.
        if (readId_ == 0) {
            if (closed_)
                return FilterResult::Closed;
            if (readCancelled_)
                return FilterResult::Cancelled;
            readId_ = nextId();
            replies_[readId_] = Slot{};
            if (!send(lock, readId_, HidUsbFilter::IOCTL_VHIDFLT_READ_KEY, nullptr, 0)) {
                replies_.erase(readId_);
                readId_ = 0;
                return FilterResult::Closed;
            }
        }
        await(lock, [&] { return replies_[readId_].done || closed_ || readCancelled_; });
        Slot& slot = replies_[readId_];
        if (!slot.done)
            return closed_ ? FilterResult::Closed : FilterResult::Cancelled;
        Slot taken = std::move(slot);
        replies_.erase(readId_);
        readId_ = 0;
        if (taken.status == proto::Released)
            return FilterResult::Released;
        if (taken.status != proto::Ok || taken.payload.size() != 4)
            return FilterResult::Failed;
        std::memcpy(event, taken.payload.data(), 4);
        return FilterResult::Completed;
    }

    void cancel() override {
        std::lock_guard lock(mutex_);
        readCancelled_ = true;
        ++cancelEpoch_;
        changed_.notify_all();
        // Ends the reader's wait on the socket, whoever it is.
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
    }
    void resetCancel() override {
        std::lock_guard lock(mutex_);
        readCancelled_ = false;
    }

private:
    struct Slot {
        bool done = false;
        uint32_t status = 0;
        std::vector<uint8_t> payload;
    };

    uint32_t nextId() {
        if (++lastId_ == proto::kGreetingId)
            ++lastId_;
        return lastId_;
    }

    // Called with the lock held; writes the whole frame. Sends are serialised by sendMutex_
    // so that a read and a control never interleave their bytes.
    bool send(std::unique_lock<std::mutex>& lock, uint32_t id, uint32_t code, const void* in,
              size_t length) {
        auto* bytes = static_cast<const uint8_t*>(in);
        auto frame =
            proto::encode({id, code, std::vector<uint8_t>(bytes, bytes + (in ? length : 0))});
        lock.unlock();
        bool ok = true;
        {
            std::lock_guard sendLock(sendMutex_);
            size_t sent = 0;
            while (sent < frame.size()) {
                ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ok = false;
                    break;
                }
                sent += size_t(n);
            }
        }
        lock.lock();
        return ok;
    }

    // Called with the lock held; returns once done() holds. Reads the socket while no other
    // call does, else waits for the reader to hand over a reply or the reading.
    template <typename Done> void await(std::unique_lock<std::mutex>& lock, Done done) {
        while (!done()) {
            if (reading_) {
                changed_.wait(lock);
                continue;
            }
            reading_ = true;
            lock.unlock();
            const bool open = receive();
            lock.lock();
            reading_ = false;
            if (!open)
                closed_ = true;
            changed_.notify_all(); // a reply for another call, or the reading is free
        }
    }

    // Waits for the socket (or a cancel) and takes what has come. False when the connection
    // has ended or its stream cannot be read any more.
    bool receive() {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(p, wake_ >= 0 ? 2 : 1, -1) < 0)
            return errno == EINTR;
        if (wake_ >= 0 && p[1].revents) {
            uint64_t value;
            [[maybe_unused]] ssize_t n = ::read(wake_, &value, sizeof value);
        }
        if (!p[0].revents)
            return true;
        uint8_t chunk[1024];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0)
            return false;
        std::lock_guard lock(mutex_);
        decoder_.feed(chunk, size_t(n));
        proto::Frame frame;
        proto::FrameDecoder::Result r;
        while ((r = decoder_.next(frame)) == proto::FrameDecoder::Result::Ready) {
            auto it = replies_.find(frame.id);
            if (it != replies_.end())
                it->second = Slot{true, frame.word, std::move(frame.payload)};
            else
                std::erase(abandoned_, frame.id);
        }
        return r != proto::FrameDecoder::Result::Malformed;
    }

    const int fd_;
    const int wake_; // written by cancel
    std::mutex sendMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    proto::FrameDecoder decoder_;
    bool reading_ = false;
    std::map<uint32_t, Slot> replies_;
    std::vector<uint32_t> abandoned_;
    uint32_t lastId_ = 0;
    uint32_t readId_ = 0;
    bool readCancelled_ = false;
    uint64_t cancelEpoch_ = 0;
    bool closed_ = false;
};

// Reads the greeting the daemon sends first: Ok, or why it will not serve us; nullopt when none
// came.
std::optional<uint32_t> greeting(int fd, std::chrono::milliseconds timeout) {
    uint8_t buffer[proto::kHeaderBytes + 4];
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got < sizeof buffer) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::nullopt;
        ssize_t n = ::recv(fd, buffer + got, sizeof buffer - got, 0);
        if (n <= 0)
            return std::nullopt;
        got += size_t(n);
    }
    proto::FrameDecoder decoder;
    decoder.feed(buffer, sizeof buffer);
    proto::Frame frame;
    if (decoder.next(frame) != proto::FrameDecoder::Result::Ready || frame.id != proto::kGreetingId)
        return std::nullopt;
    return frame.word;
}

} // namespace

std::shared_ptr<FilterHandle> SocketFilterPort::open(const std::string& path, uint32_t) {
    if (path != HidUsbFilter::FilterDevice::kPath)
        return nullptr;
    FilterOpenError error = FilterOpenError::None;
    auto handle = connectAndGreet(error);
    lastError_ = error;
    return handle;
}

std::shared_ptr<FilterHandle> SocketFilterPort::connectAndGreet(FilterOpenError& error) {
    error = FilterOpenError::NotRunning;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath_.size() >= sizeof addr.sun_path)
        return nullptr;
    socketPath_.copy(addr.sun_path, socketPath_.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        // The socket belongs to the seat's user and the daemon's group: anyone else is stopped
        // here, before the daemon sees them.
        if (errno == EACCES || errno == EPERM)
            error = FilterOpenError::NotAllowed;
        ::close(fd);
        return nullptr;
    }
    const auto status = greeting(fd, greetingTimeout_);
    if (!status || *status != proto::Ok) {
        if (status == proto::Refused)
            error = FilterOpenError::NotAllowed;
        ::close(fd);
        return nullptr;
    }
    error = FilterOpenError::None;
    return std::make_shared<SocketFilterHandle>(fd);
}

} // namespace keylume::platform

/*
 * Feeds the daemon keys from a Unix stream socket instead of input devices, and records forwarded
 * keys in a file. SimulatedFinder listens on the socket path, and each scan accepts every waiting
 * connection and wraps it in a SimulatedSource. Each source reads newline-ended lines of "<hex
 * usage code> <value>" and turns them into RawKey entries, mapping keyboard-page usages through
 * the usage table. LogSink appends one "forward" line per emitted key.
 */
#include "InputLayer.h"
#include "UsageTable.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace keylume::vhidflt {

namespace {

class SimulatedSource : public KeySource {
public:
    SimulatedSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~SimulatedSource() override { ::close(fd_); }
    int fd() const override { return fd_; }
    std::string name() const override { return name_; }
    // There is no device to grab and no key state is kept, so grabbing always succeeds and no key
    // is ever reported as held.
    bool setGrab(bool) override { return true; }
    bool anyKeyDown() override { return false; }

    // Drains the nonblocking socket until a read stops. It returns false only at end of stream or
    // on a real error, meaning the source is gone. EAGAIN, EWOULDBLOCK and EINTR return true,
    // keeping whatever lines were parsed.
    bool read(std::vector<RawKey>& out) override {
        char chunk[512];
        for (;;) {
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n == 0)
                return false;
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            pending_.append(chunk, size_t(n));
            size_t eol;
            while ((eol = pending_.find('\n')) != std::string::npos) {
                parse(std::string_view(pending_).substr(0, eol), out);
                // Only complete lines are consumed; a partial line stays in pending_ until a later
                // read brings its newline.
                pending_.erase(0, eol + 1);
            }
            if (pending_.size() > 4096)
                pending_.clear(); // no line is that long: drop the junk
        }
    }

private:
    static void parse(std::string_view line, std::vector<RawKey>& out) {
        uint32_t code = 0;
        int32_t value = 0;
        // The code is read as hex: "70004 1" gives code 0x70004 (page 7, usage 4) and value 1. A
        // value other than 0, 1 or 2 drops the line.
        auto r1 = std::from_chars(line.data(), line.data() + line.size(), code, 16);
        if (r1.ec != std::errc() || r1.ptr == line.data() + line.size() || *r1.ptr != ' ')
            return;
        auto r2 = std::from_chars(r1.ptr + 1, line.data() + line.size(), value);
        if (r2.ec != std::errc() || value < 0 || value > 2)
            return;
        // The low 16 bits are taken as the usage; a keyboard usage with no key code falls through
        // to the range below, so 0x70001 becomes 0x201.
        uint16_t keycode = (code >> 16) == kKeyboardPage ? keycodeForUsage(uint16_t(code)) : 0;
        // Keys of other pages get a key code of their own range so that the router can track
        // them; they are never real key codes.
        if (keycode == 0)
            keycode = uint16_t(0x200 | (code & 0xFF));
        out.push_back({keycode, value, code});
    }

    int fd_;
    std::string name_;
    std::string pending_;
};

class SimulatedFinder : public KeySourceFinder {
public:
    explicit SimulatedFinder(const std::string& path) {
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (listen_ < 0 || path.size() >= sizeof addr.sun_path)
            return;
        path.copy(addr.sun_path, path.size());
        ::unlink(path.c_str());
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
            ::listen(listen_, 4) < 0) {
            ::close(listen_);
            listen_ = -1;
        }
    }
    ~SimulatedFinder() override {
        if (listen_ >= 0)
            ::close(listen_);
    }
    int changeFd() const override { return listen_; }

    std::vector<std::unique_ptr<KeySource>> scan(const std::vector<std::string>&) override {
        std::vector<std::unique_ptr<KeySource>> found;
        for (;;) {
            // Accepts until accept4 fails, which on the nonblocking socket ends the scan once the
            // queue is empty; the device list argument is ignored.
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            found.push_back(
                std::make_unique<SimulatedSource>(fd, "simulated-" + std::to_string(++count_)));
        }
        return found;
    }

private:
    int listen_ = -1;
    int count_ = 0;
};

class LogSink : public KeySink {
public:
    explicit LogSink(const std::string& path) {
        // Created with mode 0600 and opened for appending. If opening fails, fd_ is -1 and ready()
        // reports false.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    ~LogSink() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ready() const override { return fd_ >= 0; }
    void emit(uint16_t, int32_t value, uint32_t usageCode) override {
        char line[64];
        // The key code argument is ignored: usage 0x70004 with value 1 writes "forward 00070004
        // 1".
        int n = std::snprintf(line, sizeof line, "forward %08x %d\n", usageCode, value);
        if (fd_ >= 0 && n > 0) [[maybe_unused]]
            ssize_t w = ::write(fd_, line, size_t(n));
    }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<KeySourceFinder> makeSimulatedFinder(const std::string& socketPath) {
    return std::make_unique<SimulatedFinder>(socketPath);
}

std::unique_ptr<KeySink> makeLogSink(const std::string& logPath) {
    return std::make_unique<LogSink>(logPath);
}

} // namespace keylume::vhidflt

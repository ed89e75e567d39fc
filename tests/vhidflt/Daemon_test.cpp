// The daemon's handling of the keyboard, in-process, with its input layer replaced: devices are
// pipes of input events, the virtual keyboard a log.

#include "Daemon.h"
#include "InputLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <linux/input.h>
#include <mutex>
#include <set>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace keylume::vhidflt;
using namespace std::chrono_literals;

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log; // "grab 1", "emit 48 1", ...
    std::set<uint16_t> down;      // keys down on the device

    void add(std::string line) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(line));
        changed.notify_all();
    }
    bool waitFor(const std::string& line) {
        std::unique_lock lock(mutex);
        return changed.wait_for(
            lock, 5s, [&] { return std::find(log.begin(), log.end(), line) != log.end(); });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return log;
    }
};

class PipeSource : public KeySource {
public:
    PipeSource(int fd, Shared& shared) : inner_(makeEvdevSource(fd, "pipe")), shared_(shared) {}
    int fd() const override { return inner_->fd(); }
    // Key state as the kernel keeps it for the device: what was last read.
    bool read(std::vector<RawKey>& out) override {
        size_t from = out.size();
        bool alive = inner_->read(out);
        std::lock_guard lock(shared_.mutex);
        for (size_t i = from; i < out.size(); ++i) {
            if (out[i].value == 1)
                shared_.down.insert(out[i].keycode);
            else if (out[i].value == 0)
                shared_.down.erase(out[i].keycode);
        }
        return alive;
    }
    bool setGrab(bool on) override {
        shared_.add(on ? "grab 1" : "grab 0");
        return true;
    }
    bool anyKeyDown() override {
        std::lock_guard lock(shared_.mutex);
        return !shared_.down.empty();
    }
    std::string name() const override { return "pipe"; }

private:
    std::unique_ptr<KeySource> inner_;
    Shared& shared_;
};

class OneDeviceFinder : public KeySourceFinder {
public:
    OneDeviceFinder(int fd, Shared& shared) : fd_(fd), shared_(shared) {}
    int changeFd() const override { return -1; }
    std::vector<std::unique_ptr<KeySource>> scan(const std::vector<std::string>&) override {
        std::vector<std::unique_ptr<KeySource>> found;
        if (fd_ >= 0)
            found.push_back(std::make_unique<PipeSource>(std::exchange(fd_, -1), shared_));
        return found;
    }

private:
    int fd_;
    Shared& shared_;
};

// Its device is made on demand, as uinput's is: "create" in the log.
class LogSink : public KeySink {
public:
    LogSink(Shared& shared, bool canCreate) : shared_(shared), canCreate_(canCreate) {}
    void emit(uint16_t keycode, int32_t value, uint32_t) override {
        shared_.add("emit " + std::to_string(keycode) + " " + std::to_string(value));
    }
    bool ready() const override { return ready_; }
    bool create() override {
        shared_.add("create");
        ready_ = canCreate_;
        return ready_;
    }

private:
    Shared& shared_;
    bool canCreate_;
    bool ready_ = false;
};

class DaemonTest : public ::testing::Test {
protected:
    // plugged: the keyboard is there from the start; else no keyboard ever comes.
    void startDaemon(bool sinkCanCreate, bool plugged = true) {
        ASSERT_EQ(::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC), 0);
        char tmpl[] = "/tmp/keylume-daemon-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        if (!plugged)
            ::close(pipe_[0]);
        finder_ = std::make_unique<OneDeviceFinder>(plugged ? pipe_[0] : -1, shared);
        sink_ = std::make_unique<LogSink>(shared, sinkCanCreate);
        DaemonOptions options;
        options.socketPath = (dir_ / "s.sock").string();
        options.seatFile.clear();
        daemon_ = std::make_unique<Daemon>(options, *finder_, *sink_);
        ASSERT_TRUE(daemon_->listen());
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { daemon_->run(stop_); });
    }
    // Returns once the keyboard thread has ended.
    void stopDaemon() {
        if (thread_.joinable()) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
            thread_.join();
            ::close(stop_);
        }
        daemon_.reset();
    }
    void TearDown() override {
        stopDaemon();
        if (pipe_[1] >= 0)
            ::close(pipe_[1]);
        std::filesystem::remove_all(dir_);
    }
    void key(uint16_t keycode, int32_t value) {
        input_event ev[2] = {};
        ev[0].type = EV_KEY;
        ev[0].code = keycode;
        ev[0].value = value;
        ev[1].type = EV_SYN;
        ASSERT_EQ(::write(pipe_[1], ev, sizeof ev), ssize_t(sizeof ev));
    }
    void unplug() {
        ::close(pipe_[1]);
        pipe_[1] = -1;
    }

    Shared shared;

private:
    int pipe_[2] = {-1, -1};
    int stop_ = -1;
    std::filesystem::path dir_;
    std::unique_ptr<KeySourceFinder> finder_;
    std::unique_ptr<KeySink> sink_;
    std::unique_ptr<Daemon> daemon_;
    std::thread thread_;
};

} // namespace

TEST_F(DaemonTest, GrabsOnlyOnceNoKeyIsDownAndPanicGivesTheKeyboardBack) {
    shared.down = {KEY_A}; // held while the daemon starts
    startDaemon(true);
    key(KEY_A, 0);
    ASSERT_TRUE(shared.waitFor("grab 1"));
    // The held key was the system's own: its release does not pass through us.
    key(KEY_B, 1);
    key(KEY_ESC, 1);
    key(KEY_BACKSPACE, 1);
    key(KEY_ENTER, 1);
    ASSERT_TRUE(shared.waitFor("grab 0"));
    ASSERT_TRUE(shared.waitFor("emit 48 0"));
    ASSERT_TRUE(shared.waitFor("emit 14 0"));
    // The virtual keyboard is made just before the grab, once the held key is up. The chord's
    // keys go on as typed but the last; the grab ends, and what went through us is released.
    EXPECT_EQ(shared.snapshot(),
              (std::vector<std::string>{"create", "grab 1", "emit 48 1", "emit 1 1", "emit 14 1",
                                        "grab 0", "emit 1 0", "emit 14 0", "emit 48 0"}));
}

TEST_F(DaemonTest, NoGrabWithoutAVirtualKeyboard) {
    startDaemon(false);
    key(KEY_A, 1);
    key(KEY_A, 0);
    unplug(); // the daemon has read both once it has seen the end
    std::this_thread::sleep_for(50ms);
    // Asked for once, not again at each key.
    EXPECT_EQ(shared.snapshot(), std::vector<std::string>{"create"});
}

TEST_F(DaemonTest, NoVirtualKeyboardWithoutAKeyboard) {
    startDaemon(true, false);
    stopDaemon();
    EXPECT_TRUE(shared.snapshot().empty());
}

TEST_F(DaemonTest, UnplugReleasesTheKeysItForwarded) {
    startDaemon(true);
    ASSERT_TRUE(shared.waitFor("grab 1"));
    key(KEY_B, 1);
    ASSERT_TRUE(shared.waitFor("emit 48 1"));
    unplug();
    EXPECT_TRUE(shared.waitFor("emit 48 0"));
}

// The service runs as root with CAP_CHOWN alone: handing the socket to the seat's user and the
// group must work with that (changing a mode needs ownership without CAP_FOWNER).
TEST(DaemonSocket, IsHandedToTheSeatUserAndGroupWithCapChownAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    char tmpl[] = "/tmp/keylume-daemon-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    std::ofstream(dir / "seat0") << "STATE=active\nACTIVE_UID=65534\n";
    pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[2] = {};
        caps[0].effective = caps[0].permitted = 1u << CAP_CHOWN;
        if (::syscall(SYS_capset, &header, caps) != 0)
            ::_exit(3);
        Shared shared;
        OneDeviceFinder finder(-1, shared);
        LogSink sink(shared, true);
        DaemonOptions options;
        options.socketPath = (dir / "s.sock").string();
        options.seatFile = (dir / "seat0").string();
        options.group = 65534;
        Daemon daemon(options, finder, sink);
        if (!daemon.listen())
            ::_exit(4);
        struct stat st {};
        if (::stat(options.socketPath.c_str(), &st) != 0)
            ::_exit(5);
        ::_exit((st.st_mode & 0777) == 0660 && st.st_uid == 65534 && st.st_gid == 65534 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong owner or mode; 3: no capset; 4, 5: no socket";
}

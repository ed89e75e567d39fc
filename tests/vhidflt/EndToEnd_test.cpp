// The filter monitor over the real socket to keylume-vhidflt in its simulated-input mode.

#include "binding/FilterControls.h"
#include "binding/FilterMonitor.h"
#include "binding/InterceptList.h"
#include "platform/FilterProtocol.h"
#include "platform/linux/SocketFilterPort.h"

#include "support/Eventually.h"
#include "support/KeyEventRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace keylume;
using namespace keylume::HidUsbFilter;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace proto = keylume::platform::filterproto;

namespace {

using Recorder = test_support::KeyEventRecorder;
using Seen = test_support::SeenKey;

int connectTo(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::vector<uint8_t>& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Reads one frame; nullopt on end of stream or after 10 s.
std::optional<proto::Frame> readFrame(int fd) {
    proto::FrameDecoder decoder;
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    for (;;) {
        proto::Frame f;
        if (decoder.next(f) == proto::FrameDecoder::Result::Ready)
            return f;
        uint8_t byte;
        if (::recv(fd, &byte, 1, 0) != 1)
            return std::nullopt;
        decoder.feed(&byte, 1);
    }
}

class Daemon {
public:
    explicit Daemon(std::vector<std::string> extra = {}) {
        char tmpl[] = "/tmp/keylume-vhidflt-XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::ofstream(dir / "config.xml") << "<usb vid=\"1209\" pid=\"0001\" />\n";
        socket = dir / "vhidflt.sock";
        input = dir / "input.sock";
        log = dir / "forward.log";
        std::vector<std::string> args = {std::string(KEYLUME_PROGRAM_DIR) + "/keylume-vhidflt",
                                         "--config",
                                         (dir / "config.xml").string(),
                                         "--socket",
                                         socket.string(),
                                         "--simulate-input",
                                         input.string(),
                                         "--forward-log",
                                         log.string(),
                                         "--no-seat-user"};
        args.insert(args.end(), extra.begin(), extra.end());
        ::chmod(dir.c_str(), 0755);
        pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Ready once it greets: the socket file exists a moment before it listens.
        for (int i = 0; i < 500; ++i) {
            int fd = connectTo(socket);
            bool greeted = fd >= 0 && readFrame(fd).has_value();
            if (fd >= 0)
                ::close(fd);
            if (greeted)
                break;
            std::this_thread::sleep_for(10ms);
        }
    }
    ~Daemon() {
        if (logWatch >= 0)
            ::close(logWatch);
        if (inputFd >= 0)
            ::close(inputFd);
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        fs::remove_all(dir);
    }

    // Types key changes on the simulated keyboard: "70004 1" lines.
    void type(const std::string& lines) {
        if (inputFd < 0)
            inputFd = connectTo(input);
        ASSERT_GE(inputFd, 0);
        ASSERT_EQ(::write(inputFd, lines.data(), lines.size()), ssize_t(lines.size()));
    }

    // Unplugs the simulated keyboard; the next type() plugs it in again.
    void unplug() {
        ::close(inputFd);
        inputFd = -1;
    }

    std::string forwarded() {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits until the line is forwarded at or after offset `from` of the log; the limit only
    // guards against hangs. Woken by the log's changes, no polling.
    bool waitForwarded(const std::string& line, size_t from = 0,
                       std::chrono::milliseconds limit = 10s) {
        if (logWatch < 0) {
            logWatch = ::inotify_init1(IN_CLOEXEC);
            ::inotify_add_watch(logWatch, log.c_str(), IN_MODIFY);
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string text = forwarded();
            if (text.size() > from && text.find(line, from) != std::string::npos)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{logWatch, POLLIN, 0};
            if (::poll(&p, 1, int(left.count()) + 1) > 0) {
                char drain[4096];
                [[maybe_unused]] ssize_t n = ::read(logWatch, drain, sizeof drain);
            }
        }
    }

    fs::path dir, socket, input, log;
    pid_t pid = -1;
    int inputFd = -1;
    int logWatch = -1;
};

// A monitor with a recorder, open and started, over the daemon's socket.
struct Program {
    explicit Program(const Daemon& d) : port(d.socket.string()), monitor(port) {
        monitor.setNoticeHandler([this](FilterMonitor::Notice n) {
            if (n == FilterMonitor::Notice::Released)
                ++released;
        });
        monitor.addListener(&recorder, &Recorder::onKeyEvent);
        opened = monitor.open();
        monitor.start();
    }
    platform::SocketFilterPort port;
    Recorder recorder;
    FilterMonitor monitor;
    bool opened = false;
    std::atomic<int> released{0};
};

// An authorised client that writes valid requests as fast as it can and never reads a reply;
// each time the daemon drops it, it connects again.
class Flooder {
public:
    explicit Flooder(const Daemon& daemon) {
        for (uint32_t id = 1; id <= 4096; ++id) {
            auto frame = proto::encode({id, IOCTL_VHIDFLT_SET_VALUE, {0, 0, 0, 0}});
            burst_.insert(burst_.end(), frame.begin(), frame.end());
        }
        thread_ = std::thread([this, socket = daemon.socket] { run(socket); });
    }
    ~Flooder() { stop(); }
    bool waitFlooding() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return flooding_; });
    }
    int dropped() {
        std::lock_guard lock(mutex_);
        return dropped_;
    }
    // Stops and returns how often it was dropped.
    int stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        if (thread_.joinable())
            thread_.join();
        return dropped();
    }

private:
    void run(const fs::path& socket) {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stop_)
                    return;
            }
            int fd = connectTo(socket);
            if (fd < 0)
                return;
            timeval tv{0, 100'000}; // so that the end of the test is seen while blocked
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            for (;;) {
                ssize_t n = ::send(fd, burst_.data(), burst_.size(), MSG_NOSIGNAL);
                std::lock_guard lock(mutex_);
                if (n > 0 && !flooding_) {
                    flooding_ = true;
                    changed_.notify_all();
                }
                const bool gone = n < 0 && errno != EAGAIN && errno != EINTR;
                dropped_ += gone ? 1 : 0;
                if (stop_ || gone)
                    break;
            }
            ::close(fd);
        }
    }

    std::vector<uint8_t> burst_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool flooding_ = false, stop_ = false;
    int dropped_ = 0;
    std::thread thread_;
};

} // namespace

TEST(VhidfltEndToEnd, EventsArriveInOrderInterceptedKeysAreWithheld) {
    Daemon daemon;
    Program program(daemon);
    ASSERT_TRUE(program.opened);
    const uint32_t a = 0x00070004;
    ASSERT_TRUE(setInterceptList(program.monitor, std::span(&a, 1)));

    daemon.type("70004 1\n70005 1\n70005 0\n70004 0\nc00e9 1\nc00e9 0\n");
    ASSERT_TRUE(program.recorder.waitFor(6));
    EXPECT_EQ(program.recorder.seen(), (std::vector<Seen>{{0x07, 0x04, true},
                                                          {0x07, 0x05, true},
                                                          {0x07, 0x05, false},
                                                          {0x07, 0x04, false},
                                                          {0x0C, 0xE9, true},
                                                          {0x0C, 0xE9, false}}));
    ASSERT_TRUE(daemon.waitForwarded("forward 000c00e9 0\n"));
    EXPECT_EQ(daemon.forwarded(), "forward 00070005 1\nforward 00070005 0\n"
                                  "forward 000c00e9 1\nforward 000c00e9 0\n");
}

TEST(VhidfltEndToEnd, ACrashedClientsInterceptListIsDropped) {
    Daemon daemon;
    // The other client is a process of its own, forked while this one has no threads yet.
    int ready[2], die[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(die), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(die[1]); // so that the parent's end is seen as end of file
        platform::SocketFilterPort port(daemon.socket.string());
        auto handle = port.open(FilterDevice::kPath, FilterDevice::kAccess);
        const uint32_t c = 0x00070006;
        auto list = buildInterceptList(std::span(&c, 1));
        if (!handle || handle->control(IOCTL_VHIDFLT_SET_KEYS, list.data(), list.size(), nullptr,
                                       0) != platform::FilterResult::Completed)
            ::_exit(1);
        char byte = 1;
        [[maybe_unused]] ssize_t w = ::write(ready[1], &byte, 1);
        [[maybe_unused]] ssize_t r = ::read(die[0], &byte, 1);
        ::raise(SIGKILL); // dies without closing anything itself
    }
    ::close(ready[1]); // so that a child that fails early is seen as end of file
    ::close(die[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other client could not set its list";

    Program program(daemon);
    ASSERT_TRUE(program.opened);
    daemon.type("70006 1\n70006 0\n");
    ASSERT_TRUE(program.recorder.waitFor(2));

    ASSERT_EQ(::write(die[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ::close(ready[0]);
    ::close(die[1]);

    // Two round trips: the first may be read in a pass that began before the child's end, and
    // be answered before that end is seen; the second is read in a pass that sees it.
    ASSERT_TRUE(program.monitor.setValue(0));
    ASSERT_TRUE(program.monitor.setValue(0));
    daemon.type("70006 1\n70006 0\n");
    ASSERT_TRUE(program.recorder.waitFor(4));
    EXPECT_TRUE(daemon.waitForwarded("forward 00070006 0\n"));
    // Withheld while the other client lived, forwarded once it was gone.
    EXPECT_EQ(daemon.forwarded(), "forward 00070006 1\nforward 00070006 0\n");
}

TEST(VhidfltEndToEnd, MalformedRequestsGetErrorsAndNeverStallTheDaemon) {
    Daemon daemon;
    int raw = connectTo(daemon.socket);
    ASSERT_GE(raw, 0);
    auto greeting = readFrame(raw);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->word, proto::Ok);

    struct Case {
        proto::Frame request;
        uint32_t status;
    };
    const Case cases[] = {
        {{1, 0x226048, {}}, proto::UnknownCode},
        {{2, IOCTL_VHIDFLT_SET_VALUE, {0, 0, 0}}, proto::BadLength},
        {{3, IOCTL_VHIDFLT_SET_KEYS, std::vector<uint8_t>(1028, 0)}, proto::BadLength},
        {{4, IOCTL_VHIDFLT_START1, {1}}, proto::BadLength},
        {{5, IOCTL_VHIDFLT_SET_KEYS, std::vector<uint8_t>(256, 0)}, proto::Ok},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(sendAll(raw, proto::encode(c.request)));
        auto reply = readFrame(raw);
        ASSERT_TRUE(reply) << c.request.id;
        EXPECT_EQ(reply->id, c.request.id);
        EXPECT_EQ(reply->word, c.status) << c.request.id;
    }
    // Pending reads are limited; the one over the limit is refused at once.
    for (uint32_t id = 10; id < 15; ++id)
        ASSERT_TRUE(sendAll(raw, proto::encode({id, IOCTL_VHIDFLT_READ_KEY, {}})));
    auto busy = readFrame(raw);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->id, 14u);
    EXPECT_EQ(busy->word, proto::Busy);

    // Id 0 is the greeting's: a request that uses it is refused and its connection ends.
    int zero = connectTo(daemon.socket);
    ASSERT_TRUE(readFrame(zero));
    ASSERT_TRUE(sendAll(zero, proto::encode({0, IOCTL_VHIDFLT_SET_VALUE, {0, 0, 0, 0}})));
    auto refused = readFrame(zero);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->id, 0u);
    EXPECT_EQ(refused->word, proto::BadFrame);
    EXPECT_FALSE(readFrame(zero));
    ::close(zero);

    // A client that stops halfway through a frame holds up nobody.
    int stalled = connectTo(daemon.socket);
    ASSERT_TRUE(readFrame(stalled));
    std::vector<uint8_t> half = {4, 0, 0, 0, 1, 0};
    ASSERT_TRUE(sendAll(stalled, half));
    Program program(daemon);
    ASSERT_TRUE(program.opened);
    EXPECT_TRUE(program.monitor.setValue(0));

    // A frame too large to be real ends that connection after an error reply.
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(sendAll(raw, huge));
    auto bad = readFrame(raw);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->id, 99u);
    EXPECT_EQ(bad->word, proto::BadFrame);
    EXPECT_FALSE(readFrame(raw));
    ::close(raw);
    ::close(stalled);

    daemon.type("70004 1\n");
    EXPECT_TRUE(program.recorder.waitFor(1));
}

TEST(VhidfltEndToEnd, OnlyAuthorisedPeersAreServed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    group* nogroup = ::getgrgid(65534);
    if (!nogroup)
        GTEST_SKIP() << "no group 65534";
    Daemon daemon({"--group", nogroup->gr_name});

    // Connects as user 65534 with the given group; exit status 0 when the daemon served it.
    auto connectAs = [&](gid_t gid) {
        pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            platform::SocketFilterPort port(daemon.socket.string());
            ::_exit(port.open(FilterDevice::kPath, FilterDevice::kAccess) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(connectAs(12345), 1); // neither root, nor the group, nor the seat's user
    EXPECT_EQ(connectAs(65534), 0); // a member of the configured group

    struct stat st {};
    ASSERT_EQ(::stat(daemon.socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u); // never world-accessible
    EXPECT_EQ(st.st_gid, 65534u);
}

// A user's programs are served while the user has the seat: once another user takes it (as
// logind rewrites the seat's state file), the first user's client is closed with its list, so it
// neither reads what the next user types nor withholds those keys, and it cannot come back.
TEST(VhidfltEndToEnd, ClientsOfAUserWhoLeftTheSeatAreDroppedWithTheirLists) {
    // Root runs the old user's client as 65534; anyone else runs it as themselves.
    const uid_t alice = ::geteuid() == 0 ? 65534 : ::geteuid(), bob = alice + 1;
    char tmpl[] = "/tmp/keylume-seat-XXXXXX";
    const fs::path seats = ::mkdtemp(tmpl);
    const fs::path seat = seats / "seat0";
    auto activeUser = [&](uid_t uid) { // replaced by a rename, as logind writes it
        std::ofstream(seats / ".seat0") << "STATE=active\nACTIVE_UID=" << uid << "\n";
        fs::rename(seats / ".seat0", seat);
    };
    activeUser(alice);
    Daemon daemon({"--seat-file", seat.string()});

    // Runs body as alice in a process of its own; returns its exit status.
    auto asAlice = [&](auto body) {
        pid_t child = ::fork();
        if (child == 0) {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(alice) != 0))
                ::_exit(10);
            ::_exit(body());
        }
        return child;
    };
    auto exitStatus = [](pid_t child) {
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    int seen[2];
    ASSERT_EQ(::pipe(seen), 0);
    // Alice's client withholds A and reads keys, a byte down the pipe for each (and one once its
    // list is set); 0 when its connection is then closed.
    pid_t client = asAlice([&] {
        ::close(seen[0]);
        int fd = connectTo(daemon.socket);
        auto greeting = fd >= 0 ? readFrame(fd) : std::nullopt;
        if (!greeting || greeting->word != proto::Ok)
            return 1;
        // Started first, so that no key typed from now on passes it by.
        const uint32_t a = 0x00070004;
        auto list = buildInterceptList(std::span(&a, 1));
        if (!sendAll(fd, proto::encode({1, IOCTL_VHIDFLT_START1, {}})) || !readFrame(fd) ||
            !sendAll(fd, proto::encode({2, IOCTL_VHIDFLT_SET_KEYS, {list.begin(), list.end()}})))
            return 2;
        auto set = readFrame(fd);
        if (!set || set->word != proto::Ok)
            return 3;
        char byte = 1;
        for (uint32_t id = 3;; ++id) {
            [[maybe_unused]] ssize_t w = ::write(seen[1], &byte, 1);
            if (!sendAll(fd, proto::encode({id, IOCTL_VHIDFLT_READ_KEY, {}})) || !readFrame(fd))
                break;
        }
        uint8_t peek;
        return ::recv(fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0 ? 0 : 5; // 5: still open
    });
    ::close(seen[1]);
    auto waitSeen = [&](int count) {
        char bytes[8];
        for (int got = 0; got < count;) {
            const ssize_t n = ::read(seen[0], bytes, size_t(count - got));
            if (n <= 0)
                return false;
            got += int(n);
        }
        return true;
    };
    ASSERT_TRUE(waitSeen(1)) << "alice's client could not set its list";

    // While alice has the seat, A is withheld and her client reads every key.
    daemon.type("70004 1\n70004 0\n70005 1\n70005 0\n");
    ASSERT_TRUE(waitSeen(4));
    ASSERT_TRUE(daemon.waitForwarded("forward 00070005 0\n"));
    const std::string before = daemon.forwarded();
    EXPECT_EQ(before.find("00070004"), std::string::npos);

    activeUser(bob);
    EXPECT_EQ(exitStatus(client), 0) << "1-3: not served; 5: kept after the change";
    ::close(seen[0]);
    // Bob's A goes through: alice's list went with her client.
    daemon.type("70004 1\n70004 0\n");
    ASSERT_TRUE(daemon.waitForwarded("forward 00070004 0\n", before.size()));
    // And alice cannot connect again while bob has the seat.
    EXPECT_NE(exitStatus(asAlice([&] {
                  platform::SocketFilterPort port(daemon.socket.string());
                  return port.open(FilterDevice::kPath, FilterDevice::kAccess) ? 0 : 1;
              })),
              0);
    fs::remove_all(seats);
}

// The front ends tell "not running" from "not for you": only the first is mended by starting or
// installing the service.
TEST(VhidfltEndToEnd, OpeningTellsARefusalFromADaemonThatIsNotRunning) {
    platform::SocketFilterPort nowhere("/tmp/keylume-no-such-daemon.sock");
    EXPECT_EQ(nowhere.open(FilterDevice::kPath, FilterDevice::kAccess), nullptr);
    EXPECT_EQ(nowhere.lastOpenError(), platform::FilterOpenError::NotRunning);

    // No group and no seat user: only root is served. Root asks as 12345, which the socket's
    // mode stops; anyone else is refused by the daemon's greeting.
    Daemon daemon;
    pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(12345) != 0 || ::setuid(12345) != 0))
            ::_exit(10);
        platform::SocketFilterPort port(daemon.socket.string());
        if (port.open(FilterDevice::kPath, FilterDevice::kAccess))
            ::_exit(1);
        ::_exit(port.lastOpenError() == platform::FilterOpenError::NotAllowed ? 0 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: served; 2: taken for a daemon not running";

    platform::SocketFilterPort served(daemon.socket.string());
    if (::geteuid() == 0) {
        EXPECT_NE(served.open(FilterDevice::kPath, FilterDevice::kAccess), nullptr);
        EXPECT_EQ(served.lastOpenError(), platform::FilterOpenError::None);
    }
}

TEST(VhidfltEndToEnd, StopIsPromptAndAKeyTypedMeanwhileIsNotLost) {
    Daemon daemon;
    Program program(daemon);
    ASSERT_TRUE(program.opened);
    ASSERT_TRUE(program.monitor.setValue(0)); // the monitor's read is on its way
    std::this_thread::sleep_for(20ms);
    auto before = std::chrono::steady_clock::now();
    program.monitor.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);

    daemon.type("70004 1\n");
    ASSERT_TRUE(daemon.waitForwarded("forward 00070004 1\n"));
    program.monitor.start();
    ASSERT_TRUE(program.recorder.waitFor(1));
    EXPECT_EQ(program.recorder.seen(), (std::vector<Seen>{{0x07, 0x04, true}}));
}

TEST(VhidfltEndToEnd, PanicChordReleasesTheKeyboardTellsTheClientsAndLetsGoOfItsKeys) {
    Daemon daemon;
    Program engine(daemon);  // names keys
    Program watcher(daemon); // names none, as keylumectl monitor
    ASSERT_TRUE(engine.opened);
    ASSERT_TRUE(watcher.opened);
    const uint32_t a = 0x00070004;
    ASSERT_TRUE(setInterceptList(engine.monitor, std::span(&a, 1)));

    // Backspace, Escape, Enter held: both clients are told.
    daemon.type("7002a 1\n70029 1\n70028 1\n");
    ASSERT_TRUE(
        test_support::eventually([&] { return engine.released == 1 && watcher.released == 1; }));
    // Ungrabbed now: A reaches the system directly. The engine, whose list the chord voided,
    // hears of no key until it sends a list again (it would play A's binding while A also
    // types); the watcher still sees every key.
    daemon.type("7002a 0\n70029 0\n70028 0\n70004 1\n70004 0\n");
    ASSERT_TRUE(watcher.recorder.waitFor(8));
    for (const auto& seen : engine.recorder.seen())
        EXPECT_NE(seen.usage, 0x04);
    // Backspace and Escape went on as typed and were released when the chord let go; Enter,
    // which completed it, and A, direct, never went through us.
    EXPECT_EQ(daemon.forwarded(), "forward 0007002a 1\nforward 00070029 1\n"
                                  "forward 00070029 0\nforward 0007002a 0\n");
    const size_t afterChord = daemon.forwarded().size();

    // A new list takes the keyboard back: A withheld and reported, B forwarded by us again.
    ASSERT_TRUE(setInterceptList(engine.monitor, std::span(&a, 1)));
    daemon.type("70004 1\n70004 0\n70005 1\n70005 0\n");
    ASSERT_TRUE(daemon.waitForwarded("forward 00070005 0\n", afterChord));
    EXPECT_EQ(daemon.forwarded().substr(afterChord), "forward 00070005 1\nforward 00070005 0\n");
    EXPECT_TRUE(test_support::eventually([&] {
        auto seen = engine.recorder.seen();
        return std::find(seen.begin(), seen.end(), Seen{0x07, 0x04, false}) != seen.end();
    }));
}

// Enter, Escape and Backspace are typed as they happen: a tap, and a key held with its repeats,
// each change reaching the system before the next is typed, and the engine hears of them too.
TEST(VhidfltEndToEnd, ChordKeysAloneReachTheSystemAtOnceAndRepeat) {
    Daemon daemon;
    Program program(daemon);
    ASSERT_TRUE(program.opened);
    size_t from = 0;
    for (const char* line : {"70028 1", "70028 0", "7002a 1", "7002a 2", "7002a 2", "7002a 0",
                             "70029 1", "70029 2", "70029 0"}) {
        daemon.type(std::string(line) + "\n");
        const std::string expected = std::string("forward 000") + line + "\n";
        ASSERT_TRUE(daemon.waitForwarded(expected, from)) << line;
        from = daemon.forwarded().size();
    }
    ASSERT_TRUE(program.recorder.waitFor(6)); // repeats are not reported
    EXPECT_EQ(program.released, 0);
}

// Unplugged with a key down and plugged straight back in (a KVM switch): the key is let go once,
// and the keyboard, new to the daemon, is taken again and each key goes on once.
TEST(VhidfltEndToEnd, AQuickReplugLeavesNothingStuckOrDoubled) {
    Daemon daemon;
    daemon.type("70005 1\n");
    ASSERT_TRUE(daemon.waitForwarded("forward 00070005 1\n"));
    daemon.unplug();
    daemon.type("70004 1\n70004 0\n");
    ASSERT_TRUE(daemon.waitForwarded("forward 00070004 0\n"));
    EXPECT_EQ(daemon.forwarded(), "forward 00070005 1\nforward 00070005 0\n"
                                  "forward 00070004 1\nforward 00070004 0\n");
}

TEST(VhidfltEndToEnd, TypingIsForwardedAtOnceWhileAClientFloodsTheDaemon) {
    Daemon daemon;
    daemon.type("70005 1\n70005 0\n"); // the keyboard is plugged and forwarding
    ASSERT_TRUE(daemon.waitForwarded("forward 00070005 0\n"));

    Flooder flooder(daemon);
    ASSERT_TRUE(flooder.waitFlooding());

    // Each key reaches the system within a few milliseconds while the flood goes on, until
    // the flooder has been dropped at least once (all bounded in time).
    std::vector<std::chrono::microseconds> latencies;
    const auto end = std::chrono::steady_clock::now() + 10s;
    bool typedAll = false;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        if (i >= 40 && i % 2 == 0 && flooder.dropped() > 0)
            break;
        const size_t from = daemon.forwarded().size();
        const std::string value = i % 2 ? "0" : "1";
        const auto before = std::chrono::steady_clock::now();
        daemon.type("70004 " + value + "\n");
        typedAll = daemon.waitForwarded("forward 00070004 " + value + "\n", from, 5s);
        if (!typedAll)
            break;
        latencies.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - before));
    }
    const int dropped = flooder.stop();

    ASSERT_TRUE(typedAll) << "a key was not forwarded within 5 s";
    ASSERT_GE(latencies.size(), 40u) << "keys forwarded in 10 s";
    std::sort(latencies.begin(), latencies.end());
    const auto median = latencies[latencies.size() / 2], slowest = latencies.back();
    ::testing::Test::RecordProperty("median_key_us", int(median.count()));
    ::testing::Test::RecordProperty("slowest_key_us", int(slowest.count()));
    // Limits loose enough for a loaded machine (keys typically take well under a millisecond
    // here); keys waited for seconds while the daemon served the flooder before the keyboard.
    EXPECT_LT(median, 20ms) << "median key " << median.count() << " us";
    EXPECT_LT(slowest, 250ms) << "slowest key " << slowest.count() << " us";
    EXPECT_GE(dropped, 1) << "the client that reads nothing was never dropped";
}

// Key changes reach a reading client whole and in order while another client floods the daemon:
// they go out between the flooder's requests, ahead of the replies that wait for the end of a
// pass, and never overtake one another.
TEST(VhidfltEndToEnd, AReadingClientGetsEveryKeyInOrderWhileAnotherFloods) {
    Daemon daemon;
    Program program(daemon);
    ASSERT_TRUE(program.opened);
    Flooder flooder(daemon);
    ASSERT_TRUE(flooder.waitFlooding());

    std::vector<Seen> typed;
    for (int i = 0; i < 200; ++i) {
        const uint16_t usage = uint16_t(0x04 + (i / 2) % 20);
        typed.push_back({0x07, usage, i % 2 == 0});
        char line[32];
        std::snprintf(line, sizeof line, "7%04x %d\n", usage, i % 2 == 0 ? 1 : 0);
        daemon.type(line);
        if (i % 10 == 9) { // now and then the last ones arrive before more are typed
            ASSERT_TRUE(program.recorder.waitFor(size_t(i + 1), 60s));
        }
    }
    ASSERT_TRUE(program.recorder.waitFor(typed.size(), 60s));
    flooder.stop();
    EXPECT_EQ(program.recorder.seen(), typed);
}

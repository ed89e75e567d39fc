// The logind sleep watcher against a stand-in logind on a private bus: the delay lock held while a
// receiver is set and closed only once the receiver let go of what it was handed, no new lock
// while the system goes to sleep, and only logind's own signal counts.

#include "platform/linux/LogindSleepWatcher.h"

#include "support/Eventually.h"
#include "support/TestSessionBus.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace keylume;
using keylume::test_support::eventually;
using Change = platform::SleepWatcher::Change;

namespace {

constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Hands out delay locks as logind does: the write end of a pipe, whose read end it keeps. Runs
// on a thread of its own, as the real one is another process.
class StandInLogind {
public:
    explicit StandInLogind(const test_support::TestSessionBus& bus) : bus_(bus.connect()) {
        int r = 0;
        if (!bus_)
            failed_ = "no connection to the test's bus";
        else if ((r = sd_bus_add_object_vtable(bus_, &object_, kPath, kManager, kVtable, this)) < 0)
            failed_ = "the object could not be added: " + std::string(strerror(-r));
        else if ((r = sd_bus_request_name(bus_, "org.freedesktop.login1", 0)) < 0)
            failed_ = "the name could not be taken: " + std::string(strerror(-r));
        else
            thread_ = std::thread([this] { serve(); });
    }
    ~StandInLogind() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        sd_bus_slot_unref(object_);
        sd_bus_flush_close_unref(bus_);
        for (int fd : locks_)
            ::close(fd);
    }
    bool running() const { return thread_.joinable(); }
    const std::string& failed() const { return failed_; }

    void prepareForSleep(bool sleeping) {
        post([this, sleeping] {
            sd_bus_emit_signal(bus_, kPath, kManager, "PrepareForSleep", "b", int(sleeping));
        });
    }
    size_t locksGiven() {
        std::lock_guard lock(mutex_);
        return locks_.size();
    }
    // True while the last lock handed out is held by anyone.
    bool lastLockHeld() {
        std::lock_guard lock(mutex_);
        if (locks_.empty())
            return false;
        pollfd p{locks_.back(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    static int inhibit(sd_bus_message* call, void* data, sd_bus_error*) {
        auto& self = *static_cast<StandInLogind*>(data);
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        int ends[2];
        if (sd_bus_message_read(call, "ssss", &what, &who, &why, &mode) < 0 ||
            ::pipe2(ends, O_CLOEXEC) != 0)
            return -EINVAL;
        {
            std::lock_guard lock(self.mutex_);
            self.asked_.push_back(std::string(what) + " " + mode);
            self.locks_.push_back(ends[0]);
        }
        const int r = sd_bus_reply_method_return(call, "h", ends[1]); // sends a copy
        ::close(ends[1]);
        return r;
    }
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0), SD_BUS_VTABLE_END};

    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    void serve() {
        while (!stop_) {
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            std::deque<std::function<void()>> work;
            {
                std::lock_guard lock(mutex_);
                work.swap(work_);
            }
            for (auto& w : work)
                w();
            sd_bus_flush(bus_);
            sd_bus_wait(bus_, 2000); // the loop's tick: posted work waits at most this long
        }
    }

    sd_bus* bus_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<int> locks_;
    std::vector<std::string> asked_;
    std::deque<std::function<void()>> work_;
    std::string failed_;
};

class LogindSleepWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("keylume-sleep-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        if (!bus_.start((dir_ / "bus").string()))
            GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // What the watcher hands over, kept as a receiver that posts its work elsewhere would.
    struct Received {
        std::mutex mutex;
        std::vector<Change> changes;
        std::shared_ptr<void> hold;
        size_t size() {
            std::lock_guard lock(mutex);
            return changes.size();
        }
        Change at(size_t i) {
            std::lock_guard lock(mutex);
            return changes.at(i);
        }
        void letGo() {
            std::lock_guard lock(mutex);
            hold.reset();
        }
        platform::SleepWatcher::Handler handler() {
            return [this](Change change, std::shared_ptr<void> given) {
                std::lock_guard lock(mutex);
                changes.push_back(change);
                hold = std::move(given);
            };
        }
    };

    std::filesystem::path dir_;
    test_support::TestSessionBus bus_;
};

TEST_F(LogindSleepWatcherTest, TheSystemWaitsUntilTheReceiverLetsGo) {
    StandInLogind logind(bus_);
    ASSERT_TRUE(logind.running()) << logind.failed();
    platform::LogindSleepWatcher watcher(bus_.address());
    Received received;
    watcher.setHandler(received.handler());
    ASSERT_TRUE(eventually([&] { return logind.locksGiven() == 1 && logind.lastLockHeld(); }));
    EXPECT_EQ(logind.asked(), std::vector<std::string>{"sleep delay"});

    logind.prepareForSleep(true);
    ASSERT_TRUE(eventually([&] { return received.size() == 1; }));
    EXPECT_EQ(received.at(0), Change::Sleeping);
    EXPECT_TRUE(logind.lastLockHeld()) << "the system must wait while the receiver holds on";
    received.letGo();
    ASSERT_TRUE(eventually([&] { return !logind.lastLockHeld(); }));

    // A receiver set again while the system sleeps takes no lock: it would hold the sleep up.
    watcher.setHandler(received.handler());
    logind.prepareForSleep(false);
    ASSERT_TRUE(eventually([&] { return received.size() == 2; }));
    EXPECT_EQ(received.at(1), Change::Resumed);
    EXPECT_EQ(logind.locksGiven(), 2u) << "one lock for the next sleep, none while asleep";
    EXPECT_TRUE(logind.lastLockHeld());

    watcher.setHandler({}); // no receiver: nothing to wait for
    EXPECT_TRUE(eventually([&] { return !logind.lastLockHeld(); }));
}

TEST_F(LogindSleepWatcherTest, OnlyLogindsOwnSignalCounts) {
    StandInLogind logind(bus_);
    ASSERT_TRUE(logind.running()) << logind.failed();
    platform::LogindSleepWatcher watcher(bus_.address());
    Received received;
    watcher.setHandler(received.handler());
    ASSERT_TRUE(eventually([&] { return logind.locksGiven() == 1; }));

    sd_bus* other = bus_.connect();
    ASSERT_NE(other, nullptr);
    ASSERT_GE(sd_bus_emit_signal(other, kPath, kManager, "PrepareForSleep", "b", 0), 0);
    // The bus handles a connection's messages in order: once it answered, the signal went out.
    ASSERT_GE(sd_bus_call_method(other, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetId", nullptr, nullptr, ""),
              0);
    sd_bus_flush_close_unref(other);
    logind.prepareForSleep(true);
    ASSERT_TRUE(eventually([&] { return received.size() >= 1; }));
    EXPECT_EQ(received.at(0), Change::Sleeping);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(LogindSleepWatcherTest, WithoutLogindNothingIsDeliveredAndItEndsAtOnce) {
    auto watcher = std::make_unique<platform::LogindSleepWatcher>(bus_.address());
    Received received;
    watcher->setHandler(received.handler());
    watcher->setHandler(received.handler());
    watcher.reset();
    EXPECT_EQ(received.size(), 0u);

    platform::LogindSleepWatcher noBus("unix:path=" + (dir_ / "nothing-here").string());
    noBus.setHandler(received.handler());
    EXPECT_EQ(received.size(), 0u);
}

} // namespace

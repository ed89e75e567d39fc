#include "platform/linux/LogindSleepWatcher.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>

namespace keylume::platform {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// logind answers at once; one that hangs delays only the next lock.
constexpr uint64_t kCallTimeoutUs = 5'000'000;

sd_bus* connectTo(const std::string& address) {
    sd_bus* bus = nullptr;
    if (address.empty())
        return sd_bus_open_system(&bus) >= 0 ? bus : nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0)
        return sd_bus_flush_close_unref(bus);
    return bus;
}

// logind's delay lock: the system waits until every copy of the descriptor it gave is closed.
std::shared_ptr<void> takeDelayLock(sd_bus* bus) {
    sd_bus_message* reply = nullptr;
    int fd = -1;
    if (sd_bus_call_method(bus, kLogind, kPath, kManager, "Inhibit", nullptr, &reply, "ssss",
                           "sleep", "Keylume", "Releasing the keys it holds down", "delay") >= 0 &&
        sd_bus_message_read(reply, "h", &fd) >= 0)
        fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // the reply's own copy closes with it
    else
        fd = -1; // no logind: the system does not wait for us
    sd_bus_message_unref(reply);
    if (fd < 0)
        return {};
    return std::shared_ptr<int>(new int(fd), [](int* lock) {
        ::close(*lock);
        delete lock;
    });
}

// sd-bus's next deadline as a poll() timeout.
int pollTimeout(sd_bus* bus) {
    uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) <= 0 || until == UINT64_MAX)
        return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUs = uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
    return until <= nowUs ? 0 : int((until - nowUs + 999) / 1000);
}

} // namespace

LogindSleepWatcher::LogindSleepWatcher(std::string busAddress)
    : busAddress_(std::move(busAddress)), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LogindSleepWatcher::~LogindSleepWatcher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        handler_ = nullptr;
    }
    wake();
    if (reader_.joinable())
        reader_.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void LogindSleepWatcher::setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
    // Nothing is read (and no lock taken) until someone wants to know.
    if (handler_ && !reader_.joinable() && wakeFd_ >= 0)
        reader_ = std::thread([this] { read(); });
    wake();
}

void LogindSleepWatcher::wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0 && ::write(wakeFd_, &one, sizeof one) < 0) {
        // The counter is full only when the reader is far behind: it wakes anyway.
    }
}

void LogindSleepWatcher::deliver(Change change, std::shared_ptr<void> hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handler_)
        handler_(change, std::move(hold));
}

// The reader's thread: the bus, the delay lock and the signals.
void LogindSleepWatcher::read() {
    sd_bus* bus = connectTo(busAddress_);
    if (!bus)
        return; // no system bus: nothing is delivered
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);

    struct State {
        LogindSleepWatcher* self;
        sd_bus* bus;
        bool wanted = false;
        bool asleep = false; // from PrepareForSleep(true) to (false): a new lock would hold it up
        std::shared_ptr<void> delayLock;
    } state{this, bus, false, false, {}};
    const auto prepareForSleep = [](sd_bus_message* m, void* data, sd_bus_error*) {
        auto& s = *static_cast<State*>(data);
        int sleeping = 0;
        if (sd_bus_message_read(m, "b", &sleeping) < 0)
            return 0;
        s.asleep = sleeping;
        if (sleeping) {
            // The lock goes with the hold: the system sleeps once the receiver is done with it.
            s.self->deliver(Change::Sleeping, std::move(s.delayLock));
            s.delayLock.reset();
            return 0;
        }
        if (s.wanted)
            s.delayLock = takeDelayLock(s.bus); // for the next sleep
        s.self->deliver(Change::Resumed, {});
        return 0;
    };
    // Only logind's own signal: the bus routes a match on its name from its owner alone.
    sd_bus_slot* match = nullptr;
    if (sd_bus_match_signal(bus, &match, kLogind, kPath, kManager, "PrepareForSleep",
                            prepareForSleep, &state) < 0) {
        sd_bus_flush_close_unref(bus);
        return;
    }

    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                break;
            state.wanted = bool(handler_);
        }
        // Only a receiver makes the system wait; without one there is nothing to wait for.
        if (state.wanted && !state.asleep && !state.delayLock)
            state.delayLock = takeDelayLock(bus);
        else if (!state.wanted)
            state.delayLock.reset();

        int r;
        while ((r = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (r < 0)
            break; // the bus went: nothing more is delivered
        pollfd fds[2] = {{sd_bus_get_fd(bus), short(sd_bus_get_events(bus)), 0},
                         {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, pollTimeout(bus)) < 0 && errno != EINTR)
            break;
        uint64_t count = 0;
        if (fds[1].revents & POLLIN && ::read(wakeFd_, &count, sizeof count) < 0) {
            // Another wake read it first: the state is looked at again all the same.
        }
    }
    sd_bus_slot_unref(match);
    sd_bus_flush_close_unref(bus);
}

} // namespace keylume::platform

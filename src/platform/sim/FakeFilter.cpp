/*
 * Implements FilterPort in memory for tests. All handles share one State through a shared_ptr,
 * guarded by one mutex, with one condition variable notified on every change so that blocked reads
 * and the test's waits re-check their conditions. Each handle records the unplug count at its
 * open; once unplug() raises the count, every call on that handle answers Closed, while handles
 * opened later work again after setPresent(true). Because handles hold the State, they may outlive
 * the FakeFilter.
 */
#include "platform/sim/FakeFilter.h"

#include "binding/FilterControls.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace keylume::sim {

struct FakeFilter::State {
    // Mutable so that the const query methods can lock.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool present = true;
    // Counts unplug() calls; a handle whose recorded count differs belongs to a device that is
    // gone.
    uint64_t unplugs = 0;
    std::deque<std::optional<std::array<uint8_t, 4>>> events; // nullopt: the Released notice
    std::vector<Control> controls;
    std::vector<uint8_t> interceptList;
    // Each key change taken appends the id of the handle that took it.
    std::vector<int> takenBy;
    std::vector<int> pendingReads; // handles blocked in a read
    // opened is the number of ids handed out so far, starting from 1; live counts the handles not
    // yet destroyed.
    int opened = 0;
    int live = 0;
};

namespace {

using platform::FilterResult;

class FakeHandle : public platform::FilterHandle {
public:
    FakeHandle(std::shared_ptr<FakeFilter::State> state, int id, uint64_t unplugs)
        : state_(std::move(state)), id_(id), unplugs_(unplugs) {}
    ~FakeHandle() override {
        std::lock_guard lock(state_->mutex);
        --state_->live;
    }

    FilterResult control(uint32_t code, const void* in, size_t inLength, void* out,
                         size_t outLength, size_t* returned) override {
        std::lock_guard lock(state_->mutex);
        if (returned)
            *returned = 0;
        // After an unplug nothing is recorded, and the call returns Closed with *returned left at
        // 0.
        if (state_->unplugs != unplugs_)
            return FilterResult::Closed;
        auto* bytes = static_cast<const uint8_t*>(in);
        // A null input records an empty vector, whatever inLength says.
        FakeFilter::Control c{code, std::vector<uint8_t>(bytes, bytes + (in ? inLength : 0)), id_};
        // Only the set-keys code updates interceptList, so it keeps the latest such input.
        if (code == HidUsbFilter::IOCTL_VHIDFLT_SET_KEYS)
            state_->interceptList = c.input;
        state_->controls.push_back(std::move(c));
        // The output buffer is zero-filled, but *returned stays 0.
        if (out && outLength)
            std::memset(out, 0, outLength);
        return FilterResult::Completed;
    }

    FilterResult readKey(uint8_t (&event)[4]) override {
        std::unique_lock lock(state_->mutex);
        // Registering before waiting, and notifying, lets waitForPendingRead see this read as
        // blocked.
        state_->pendingReads.push_back(id_);
        state_->changed.notify_all();
        // Wakes on cancel, unplug or a queued event. Cancel is checked first, so a cancelled read
        // returns Cancelled even with events queued and takes none.
        state_->changed.wait(lock, [&] {
            return cancelled_ || state_->unplugs != unplugs_ || !state_->events.empty();
        });
        state_->pendingReads.erase(
            std::find(state_->pendingReads.begin(), state_->pendingReads.end(), id_));
        state_->changed.notify_all();
        if (cancelled_)
            return FilterResult::Cancelled;
        if (state_->unplugs != unplugs_)
            return FilterResult::Closed;
        // Events are taken oldest first across all handles; a nullopt entry is the Released notice
        // and is not added to takenBy.
        const auto taken = state_->events.front();
        state_->events.pop_front();
        // Wakes waitUntilDrained, which waits for the queue to empty.
        state_->changed.notify_all();
        if (!taken)
            return FilterResult::Released;
        std::memcpy(event, taken->data(), 4);
        state_->takenBy.push_back(id_);
        return FilterResult::Completed;
    }

    void cancel() override {
        std::lock_guard lock(state_->mutex);
        // cancelled_ stays set until resetCancel, so every later read on this handle returns
        // Cancelled at once.
        cancelled_ = true;
        state_->changed.notify_all();
    }
    void resetCancel() override {
        std::lock_guard lock(state_->mutex);
        cancelled_ = false;
    }

private:
    std::shared_ptr<FakeFilter::State> state_;
    int id_;
    uint64_t unplugs_;
    bool cancelled_ = false; // guarded by state_->mutex
};

} // namespace

FakeFilter::FakeFilter() : state_(std::make_shared<State>()) {}
FakeFilter::~FakeFilter() = default;

void FakeFilter::setPresent(bool present) {
    std::lock_guard lock(state_->mutex);
    state_->present = present;
}

void FakeFilter::unplug() {
    std::lock_guard lock(state_->mutex);
    // The device also stops being present, so open() fails until setPresent(true).
    state_->present = false;
    ++state_->unplugs;
    state_->changed.notify_all();
}

void FakeFilter::pushEvent(uint8_t usagePage, uint16_t usage, uint8_t flags) {
    // Packed as usage low byte, usage high byte, page, flags: usage 0x0104, page 7, flags 1 gives
    // {0x04, 0x01, 0x07, 0x01}.
    pushBytes({uint8_t(usage), uint8_t(usage >> 8), usagePage, flags});
}

void FakeFilter::pushBytes(const std::array<uint8_t, 4>& bytes) {
    std::lock_guard lock(state_->mutex);
    state_->events.push_back(bytes);
    state_->changed.notify_all();
}

void FakeFilter::pushReleased() {
    std::lock_guard lock(state_->mutex);
    state_->events.push_back(std::nullopt);
    state_->changed.notify_all();
}

std::vector<FakeFilter::Control> FakeFilter::controls() const {
    std::lock_guard lock(state_->mutex);
    return state_->controls;
}

std::vector<uint8_t> FakeFilter::interceptList() const {
    std::lock_guard lock(state_->mutex);
    return state_->interceptList;
}

int FakeFilter::openedHandles() const {
    std::lock_guard lock(state_->mutex);
    return state_->opened;
}

int FakeFilter::liveHandles() const {
    std::lock_guard lock(state_->mutex);
    return state_->live;
}

std::vector<int> FakeFilter::takenBy() const {
    std::lock_guard lock(state_->mutex);
    return state_->takenBy;
}

bool FakeFilter::waitForPendingRead(int handle, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
        auto& p = state_->pendingReads;
        // Handle 0 matches any blocked read.
        return handle == 0 ? !p.empty() : std::find(p.begin(), p.end(), handle) != p.end();
    });
}

bool FakeFilter::waitUntilDrained(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Queued Released notices count too, so draining means every entry was taken.
    return state_->changed.wait_for(lock, timeout, [&] { return state_->events.empty(); });
}

std::shared_ptr<platform::FilterHandle> FakeFilter::open(const std::string&, uint32_t) {
    std::lock_guard lock(state_->mutex);
    // A missing device gives null and leaves both counters unchanged.
    if (!state_->present)
        return nullptr;
    ++state_->live;
    // Ids come from the pre-increment, starting at 1; the handle records the current unplug count.
    return std::make_shared<FakeHandle>(state_, ++state_->opened, state_->unplugs);
}

} // namespace keylume::sim

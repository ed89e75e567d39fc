#pragma once
// The system going to sleep and waking up, the port in front of logind's PrepareForSleep. The
// front end's implementation (Qt D-Bus) lives with its toolkit; sim/ has a fake that tests fire.

#include <functional>
#include <memory>

namespace keylume::platform {

class SleepWatcher {
public:
    enum class Change { Sleeping, Resumed };
    // hold: while any copy of it lives, the system waits (briefly) before it sleeps, so that what
    // the handler posts elsewhere still runs first. Empty when the system did not wait for us.
    using Handler = std::function<void(Change, std::shared_ptr<void> hold)>;

    virtual ~SleepWatcher() = default;
    // Registers the one receiver, replacing any earlier one (an empty handler stops delivery).
    // Called on the thread the implementation documents.
    virtual void setHandler(Handler handler) = 0;
};

// For a front end that follows no sleep: nothing is ever delivered.
class NoSleepWatcher final : public SleepWatcher {
public:
    void setHandler(Handler) override {}
};

} // namespace keylume::platform

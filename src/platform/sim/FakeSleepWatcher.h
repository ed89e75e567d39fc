#pragma once
// A sleep source that tests fire: each change reaches the handler on the calling thread, with a
// hold whose release the test can see (as logind sees the delay lock closed).

#include "platform/SleepWatcher.h"

#include <atomic>
#include <mutex>

namespace keylume::sim {

class FakeSleepWatcher final : public platform::SleepWatcher {
public:
    void setHandler(Handler handler) override;
    void fire(Change change);
    // Holds given out with Sleeping that are still kept.
    int holdsKept() const { return kept_->load(); }

private:
    std::mutex mutex_;
    Handler handler_;
    std::shared_ptr<std::atomic<int>> kept_ = std::make_shared<std::atomic<int>>(0);
};

} // namespace keylume::sim

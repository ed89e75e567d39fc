/*
 * Keeps the attached interfaces and the refused vendor and product pairs under one mutex.
 * enumerate lists every attached interface, marked by refused_. open matches a path without regard
 * to case and returns a handle that checks on each call whether its interface is still attached,
 * so detach makes existing handles fail without tracking them.
 */
#include "platform/sim/SimHidBackend.h"

#include <algorithm>
#include <strings.h>

namespace keylume::sim {
namespace {

class SimHidHandle : public platform::HidHandle {
public:
    SimHidHandle(SimHidBackend& backend, std::shared_ptr<SimHidInterface> iface)
        : backend_(backend), iface_(std::move(iface)) {}

    bool getFeature(uint8_t* report, size_t length) override {
        return present() && iface_->getFeature(report, length);
    }
    bool setFeature(const uint8_t* report, size_t length) override {
        return present() && iface_->setFeature(report, length);
    }
    size_t write(const uint8_t* report, size_t length, std::chrono::milliseconds timeout) override {
        return present() ? iface_->write(report, length, timeout) : 0;
    }
    platform::HidCaps caps() const override { return iface_->caps(); }

private:
    // Compared by pointer; the handle's shared_ptr keeps the object alive, so its address cannot
    // be reused by another interface. caps() skips this check and answers after detach.
    bool present() const { return backend_.isAttached(iface_.get()); }

    SimHidBackend& backend_;
    std::shared_ptr<SimHidInterface> iface_;
};

} // namespace

void SimHidBackend::attach(std::shared_ptr<SimHidInterface> iface) {
    std::lock_guard lock(mutex_);
    interfaces_.push_back(std::move(iface));
}

void SimHidBackend::detach(const std::shared_ptr<SimHidInterface>& iface) {
    std::lock_guard lock(mutex_);
    // Removes every copy of that pointer.
    std::erase(interfaces_, iface);
}

bool SimHidBackend::isAttached(const SimHidInterface* iface) const {
    std::lock_guard lock(mutex_);
    return std::any_of(interfaces_.begin(), interfaces_.end(),
                       [iface](const auto& p) { return p.get() == iface; });
}

std::vector<platform::HidEnumEntry> SimHidBackend::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<platform::HidEnumEntry> out;
    for (const auto& iface : interfaces_) {
        out.push_back(iface->entry());
        // mayOpen is recomputed on each enumerate, so a later setRefused shows in the next
        // listing.
        out.back().mayOpen = !refusedLocked(out.back());
    }
    return out;
}

void SimHidBackend::setRefused(int32_t vendorId, int32_t productId, bool refused) {
    std::lock_guard lock(mutex_);
    // Erased first, so repeated refusals leave one entry and refused false removes it.
    std::erase(refused_, std::pair{vendorId, productId});
    if (refused)
        refused_.emplace_back(vendorId, productId);
}

// Callers must already hold mutex_.
bool SimHidBackend::refusedLocked(const platform::HidEnumEntry& entry) const {
    return std::find(refused_.begin(), refused_.end(),
                     std::pair{entry.vendorId, entry.productId}) != refused_.end();
}

std::unique_ptr<platform::HidHandle> SimHidBackend::open(const std::string& path, uint32_t) {
    std::lock_guard lock(mutex_);
    // System device paths compare without regard to case.
    for (const auto& iface : interfaces_)
        if (strcasecmp(iface->entry().path.c_str(), path.c_str()) == 0)
            return refusedLocked(iface->entry()) ? nullptr
                                                 : std::make_unique<SimHidHandle>(*this, iface);
    return nullptr;
}

} // namespace keylume::sim

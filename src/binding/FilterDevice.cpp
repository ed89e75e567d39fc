#include "binding/FilterDevice.h"

namespace keylume::HidUsbFilter {

std::shared_ptr<platform::FilterHandle> FilterDevice::open() {
    std::lock_guard lock(mutex_);
    closeLocked();
    path_ = kPath;
    // Opening may block briefly (a socket connect); the lock keeps two opens from interleaving.
    read_ = port_.open(path_, platform::kFilterRead);
    write_ = port_.open(path_, platform::kFilterWrite);
    readWrite_ = port_.open(path_, kAccess);
    ++generation_;
    return readWrite_;
}

void FilterDevice::close() {
    std::lock_guard lock(mutex_);
    closeLocked();
    path_.clear();
}

void FilterDevice::closeLocked() {
    bool wasOpen = false;
    for (auto* handle : {&read_, &write_, &readWrite_}) {
        if (*handle) {
            (*handle)->cancel();
            handle->reset();
            wasOpen = true;
        }
    }
    if (wasOpen)
        ++generation_;
}

void FilterDevice::cancelAll() {
    std::lock_guard lock(mutex_);
    for (auto* handle : {&read_, &write_, &readWrite_})
        if (*handle)
            (*handle)->cancel();
}

std::shared_ptr<platform::FilterHandle> FilterDevice::readWriteHandle(uint64_t* generation) const {
    std::lock_guard lock(mutex_);
    if (generation)
        *generation = generation_;
    return readWrite_;
}

uint64_t FilterDevice::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::string FilterDevice::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

} // namespace keylume::HidUsbFilter

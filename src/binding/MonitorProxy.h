#pragma once
// The filter monitor's listeners: a small proxy per registered member function.

#include <cstddef>
#include <cstdint>

namespace keylume::HidUsbFilter {

class IMonitorProxy {
public:
    virtual ~IMonitorProxy() = default;
    // Non-zero consumes the event: no later listener sees it.
    virtual int onKeyEvent(uint8_t usagePage, uint16_t usage, bool down) = 0;
};

// Calls a member function of T. The adjustment tells apart registrations of the same member
// function that mean different things to the caller; it takes part in matching only.
template <class T> class MonitorProxy : public IMonitorProxy {
public:
    using Method = int (T::*)(uint8_t usagePage, uint16_t usage, bool down);

    MonitorProxy(T* object, Method method, ptrdiff_t adjustment)
        : object_(object), method_(method), adjustment_(adjustment) {}

    int onKeyEvent(uint8_t usagePage, uint16_t usage, bool down) override {
        if (!object_ || !method_)
            return 0;
        return (object_->*method_)(usagePage, usage, down);
    }

    // The same object and member function, and the same adjustment when a member is set.
    bool matches(const T* object, Method method, ptrdiff_t adjustment) const {
        if (object_ != object || method_ != method)
            return false;
        return !method_ || adjustment_ == adjustment;
    }

private:
    T* object_;
    Method method_;
    ptrdiff_t adjustment_;
};

} // namespace keylume::HidUsbFilter

#pragma once
// The virtual keyboard device over a uhid link: created with our report descriptor, it turns
// every output block the program writes into the input report that the block names, and is
// destroyed on stop so that the kernel releases every key it held.

#include "drivers/vhidev/UhidLink.h"

#include <cstddef>
#include <cstdint>

namespace keylume::vhidev {

class VhidevDevice {
public:
    explicit VhidevDevice(UhidLink& link) : link_(link) {}

    bool create();
    bool destroy();

    // Answers one event from the kernel. False when an answer could not be sent.
    bool handle(const uhid_event& event);

    // Serves kernel events until stopFd turns readable (true) or the link fails (false).
    bool serve(int stopFd);

private:
    bool sendInput(const uint8_t* block, size_t length);

    UhidLink& link_;
};

} // namespace keylume::vhidev

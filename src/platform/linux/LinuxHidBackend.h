#pragma once
// The HID port over hidraw: hidapi lists the interfaces (one entry per top-level collection of
// each node), and each open interface is its hidraw node, used directly.
//
// Why the node is used directly for I/O: a feature report must be able to run while an output
// report is still pending (the channel serialises only operations of one kind), which hidapi's
// device object does not allow, and a write on a node cannot be given a time-out. Each open handle
// therefore writes on a writer thread of its own and waits for it at most the time-out; a write
// that is still pending then is awaited by the next write (within that write's own time-out) and
// by closing.
//
// Paths are those of HidrawIdentity.h; the access mask chooses read, write or both.

#include "platform/HidBackend.h"

#include <mutex>

namespace keylume::platform {

class LinuxHidBackend : public HidBackend {
public:
    std::vector<HidEnumEntry> enumerate() override;
    std::unique_ptr<HidHandle> open(const std::string& path, uint32_t access) override;

private:
    std::mutex enumerateMutex_; // hidapi's enumeration is not meant to run twice at once
};

} // namespace keylume::platform

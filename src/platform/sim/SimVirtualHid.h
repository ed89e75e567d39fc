#pragma once
// The simulated virtual keyboard device: the vendor collection (0xDEED/0xFEED, usage page 0xFF00,
// usage 0x01) that takes 64-byte output blocks. It decodes every block into what the system
// would see as held (keys, mouse buttons, the media and the system key) and keeps every block,
// in order, for tests to read back.

#include "platform/sim/SimHidBackend.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace keylume::sim {

// What the virtual device's input reports say at one moment.
struct VirtualHidState {
    std::array<uint8_t, 33> keyboard{}; // reserved byte, then the 256-bit key bitmap
    uint8_t buttons = 0;                // mouse buttons 0-7
    int8_t x = 0;                       // last mouse movement sent
    int8_t y = 0;
    int8_t wheel = 0;
    uint16_t consumer = 0; // media usage that is down, 0 = none
    uint16_t system = 0;   // system control usage that is down, 0 = none

    bool keyDown(uint8_t usage) const { return keyboard[1 + usage / 8] & (1u << (usage % 8)); }
    std::vector<uint8_t> keysDown() const; // ascending usages
    bool anythingDown() const;             // a key, a button, a media or a system key

    bool operator==(const VirtualHidState&) const = default;
};

// Applies one output block to state the way the device driver does: byte 0 must be 0x05,
// byte 1 names the input report (1-4) that takes the bytes from offset 2. False, state
// untouched, for a block that names no report or is too short for it.
bool applyVirtualHidBlock(VirtualHidState& state, const uint8_t* block, size_t length);

class SimVirtualHid : public SimHidInterface {
public:
    using Block = std::vector<uint8_t>;

    // instance tells apart several virtual devices in one backend (distinct paths).
    explicit SimVirtualHid(int instance = 0);

    // SimHidInterface
    platform::HidEnumEntry entry() const override;
    platform::HidCaps caps() const override;
    bool getFeature(uint8_t* report, size_t length) override;       // none: always false
    bool setFeature(const uint8_t* report, size_t length) override; // none: always false
    size_t write(const uint8_t* report, size_t length, std::chrono::milliseconds timeout) override;

    // Every block written so far (the last `limit` ones under a limit), in order, each exactly as
    // received.
    std::vector<Block> blocks() const;
    size_t blockCount() const;
    void clearBlocks();
    // Keeps only the last `limit` blocks, in a ring allocated here and reused by every later
    // write, so a long timed run does not time the record's own growth. 0 (the default) keeps
    // every block. Clears the blocks kept so far.
    void setBlockLimit(size_t limit);

    VirtualHidState state() const;
    std::vector<uint8_t> keysDown() const { return state().keysDown(); }
    bool keyDown(uint8_t usage) const { return state().keyDown(usage); }
    uint8_t buttons() const { return state().buttons; }
    uint16_t consumerUsage() const { return state().consumer; }
    uint16_t systemUsage() const { return state().system; }

    // Makes later writes fail (return 0, nothing recorded), as a wedged device would.
    void setFailWrites(bool fail);

    // Called after each accepted block, on the writing thread, with the state it produced.
    // Not called under the device's lock, so the listener may read the device.
    using Listener = std::function<void(const Block&, const VirtualHidState&)>;
    void setListener(Listener listener);

private:
    int instance_;
    mutable std::mutex mutex_;
    std::vector<Block> blocks_; // under a limit: the ring, `limit` slots allocated up front
    size_t limit_ = 0;
    size_t kept_ = 0; // under a limit: how many slots hold a block
    size_t next_ = 0; // under a limit: the slot that the next block takes
    VirtualHidState state_;
    bool failWrites_ = false;
    Listener listener_;
};

} // namespace keylume::sim

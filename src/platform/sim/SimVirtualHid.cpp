/*
 * Implements the simulated virtual keyboard device: each accepted 64-byte output block updates the
 * decoded VirtualHidState through applyVirtualHidBlock, is recorded, and goes with the new state
 * to the listener. The record is a growing vector when the limit is 0, or otherwise a fixed ring
 * whose slots are reused, tracked by next_ and kept_. blocks(), blockCount() and clearBlocks()
 * read whichever mode is set, and every member holds mutex_ while touching shared state.
 */
#include "platform/sim/SimVirtualHid.h"

#include <algorithm>
#include <cstring>

namespace keylume::sim {

// Tests all 256 usages in ascending order, so the result comes out sorted; the counter is unsigned
// because a uint8_t counter could never reach 256 and the loop would not end.
std::vector<uint8_t> VirtualHidState::keysDown() const {
    std::vector<uint8_t> out;
    for (unsigned u = 0; u < 256; ++u)
        if (keyDown(static_cast<uint8_t>(u)))
            out.push_back(static_cast<uint8_t>(u));
    return out;
}

bool VirtualHidState::anythingDown() const {
    // Starts at 1 to skip the reserved byte; mouse movement and wheel are not counted because they
    // are not held.
    for (size_t i = 1; i < keyboard.size(); ++i)
        if (keyboard[i] != 0)
            return true;
    return buttons != 0 || consumer != 0 || system != 0;
}

bool applyVirtualHidBlock(VirtualHidState& state, const uint8_t* block, size_t length) {
    if (length < 2 || block[0] != 0x05)
        return false;
    const uint8_t* r = block + 2;
    const size_t n = length - 2;
    switch (block[1]) {
    case 1:
        // Report 1 needs the whole 33-byte keyboard area after the two header bytes, so the block
        // must be at least 35 bytes long.
        if (n < state.keyboard.size())
            return false;
        std::memcpy(state.keyboard.data(), r, state.keyboard.size());
        return true;
    case 2:
        if (n < 4)
            return false;
        state.buttons = r[0];
        state.x = static_cast<int8_t>(r[1]);
        state.y = static_cast<int8_t>(r[2]);
        state.wheel = static_cast<int8_t>(r[3]);
        return true;
    case 3:
    case 4: {
        if (n < 2)
            return false;
        // The usage is little-endian, so bytes E9 00 give 0x00E9.
        const auto usage = static_cast<uint16_t>(r[0] | (r[1] << 8));
        (block[1] == 3 ? state.consumer : state.system) = usage;
        return true;
    }
    default:
        return false;
    }
}

SimVirtualHid::SimVirtualHid(int instance) : instance_(instance) {}

platform::HidEnumEntry SimVirtualHid::entry() const {
    platform::HidEnumEntry e;
    e.path = "\\\\?\\hid#vid_deed&pid_feed&col01#sim&vhidev&" + std::to_string(instance_) +
             "#{virtual-hid}";
    e.vendorId = 0xDEED;
    e.productId = 0xFEED;
    e.collectionNumber = 1;
    e.versionNumber = 0x0100;
    e.usagePage = 0xFF00;
    e.usage = 0x01;
    return e;
}

platform::HidCaps SimVirtualHid::caps() const {
    platform::HidCaps c;
    c.usagePage = 0xFF00;
    c.usage = 0x01;
    c.outputReportLength = 64;
    return c;
}

bool SimVirtualHid::getFeature(uint8_t*, size_t) {
    return false;
}
bool SimVirtualHid::setFeature(const uint8_t*, size_t) {
    return false;
}

size_t SimVirtualHid::write(const uint8_t* report, size_t length, std::chrono::milliseconds) {
    Block block(report, report + length);
    VirtualHidState after;
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        if (failWrites_)
            return 0;
        // The device takes whole blocks of its vendor output report only.
        if (length != 64 || report[0] != 0x05)
            return 0;
        applyVirtualHidBlock(state_, report, length);
        if (limit_ == 0) {
            blocks_.push_back(block);
        } else {
            blocks_[next_].assign(report, report + length);
            next_ = (next_ + 1) % limit_;
            kept_ = std::min(kept_ + 1, limit_);
        }
        after = state_;
        listener = listener_;
    }
    if (listener)
        listener(block, after);
    return length;
}

std::vector<SimVirtualHid::Block> SimVirtualHid::blocks() const {
    std::lock_guard lock(mutex_);
    if (limit_ == 0)
        return blocks_;
    std::vector<Block> out;
    // Once the ring has wrapped, next_ is the oldest slot; with limit 3 after five writes, next_
    // is 2, so slots 2, 0 and 1 are read in that order.
    const size_t oldest = kept_ < limit_ ? 0 : next_;
    for (size_t i = 0; i < kept_; ++i)
        out.push_back(blocks_[(oldest + i) % limit_]);
    return out;
}

size_t SimVirtualHid::blockCount() const {
    std::lock_guard lock(mutex_);
    return limit_ == 0 ? blocks_.size() : kept_;
}

void SimVirtualHid::clearBlocks() {
    std::lock_guard lock(mutex_);
    // Under a limit the ring's slots stay allocated, so resetting kept_ and next_ is enough to
    // empty it.
    if (limit_ == 0)
        blocks_.clear();
    kept_ = 0;
    next_ = 0;
}

void SimVirtualHid::setBlockLimit(size_t limit) {
    std::lock_guard lock(mutex_);
    limit_ = limit;
    kept_ = 0;
    next_ = 0;
    blocks_.assign(limit, Block(64));
}

VirtualHidState SimVirtualHid::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void SimVirtualHid::setFailWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
}

void SimVirtualHid::setListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

} // namespace keylume::sim

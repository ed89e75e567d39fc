/*
 * Keeps one open handle to the virtual device and four report buffers, all under one mutex. open()
 * walks the backend's interface list, skipping entries with other vendor or product ids or another
 * listed usage, and keeps the first handle whose listed or reported usage matches. Each press
 * changes its report's bytes and writes the whole report through writeLocked, which wraps it with
 * buildBlock into one 64-byte block; releaseAll clears and writes all four.
 */
#include "binding/VHidev.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace keylume {
namespace {

// Writes to the virtual device complete at once; the bound only keeps a wedged device from
// holding the key path forever.
constexpr std::chrono::milliseconds kWriteTimeout{1000};

constexpr uint16_t kKeyboardPage = 0x07;
constexpr uint16_t kConsumerPage = 0x0C;
constexpr uint16_t kDesktopPage = 0x01;
constexpr uint16_t kMouseButtonPage = 0x05;
// Desktop usages from this value up go to the system report; below it only the three mouse axis
// usages are taken.
constexpr uint16_t kFirstSystemUsage = 0x80;

// Low byte first: 0x1234 gives {0x34, 0x12}.
void putLittleEndian(std::array<uint8_t, 2>& report, uint16_t value) {
    report[0] = static_cast<uint8_t>(value & 0xFF);
    report[1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

VHidev::VHidev(platform::HidBackend& backend) : backend_(backend) {}

VHidev::~VHidev() = default;

bool VHidev::isOpen() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

bool VHidev::refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

bool VHidev::open() {
    std::lock_guard lock(mutex_);
    // The old handle and the refused flag go first, so a failed search leaves isOpen() false, and
    // refused() true only when a matching interface had mayOpen false.
    device_.reset();
    refused_ = false;

    std::printf("\n....looking for our HID device (with UP=0x%04X and Usage=0x%02X)\n", kUsagePage,
                kUsage);
    const auto entries = backend_.enumerate();
    if (entries.empty()) {
        std::printf("Error: No active device interfaces found.\n Is the sample driver loaded?\n");
        std::fflush(stdout);
        return false;
    }

    for (const auto& entry : entries) {
        // Only interfaces that carry the device's ids are opened: nothing else of the user's
        // hardware is touched by the search.
        std::printf("Device Attributes - PID: 0x%x, VID: 0x%x \n",
                    static_cast<unsigned>(entry.productId), static_cast<unsigned>(entry.vendorId));
        if (entry.vendorId != kVendorId || entry.productId != kProductId) {
            std::printf("Device attributes doesn't match the sample \n");
            continue;
        }
        // A backend that lists each top-level collection tells its usage already; the other
        // collections of the device need no open.
        const bool listedOurs = entry.usagePage == kUsagePage && entry.usage == kUsage;
        // An entry with usage page 0 tells no usage; it is opened and judged by the handle's caps.
        if (entry.usagePage != 0 && !listedOurs)
            continue;
        if (!entry.mayOpen) {
            refused_ = true;
            continue;
        }

        // Cleared so the warning shows the errno this open left, not an older one.
        errno = 0;
        auto handle = backend_.open(entry.path, platform::kReadWriteShared);
        if (!handle) {
            std::printf("Warning: CreateFile failed: %d\n", errno);
            continue;
        }
        const auto caps = handle->caps();
        if (listedOurs || (caps.usagePage == kUsagePage && caps.usage == kUsage)) {
            std::printf("Success: Found my device.. \n");
            std::fflush(stdout);
            device_ = std::move(handle);
            return true;
        }
    }
    std::fflush(stdout);
    return false;
}

VHidev::Block VHidev::buildBlock(const uint8_t* data, size_t length, uint8_t reportId) {
    Block block{};
    block[0] = kBlockReportId;
    size_t offset = 1;
    // With id 1 and 40 bytes: block[0] is 0x05, block[1] is 1, and the data fills 2..41; 62 bytes
    // fit, and 63 with id 0.
    if (reportId != 0) {
        block[1] = reportId;
        offset = 2;
    }
    const size_t n = std::min(length, kBlockSize - offset);
    if (n > 0)
        std::memcpy(block.data() + offset, data, n);
    return block;
}

bool VHidev::writeReport(const uint8_t* data, size_t length, uint8_t reportId) {
    std::lock_guard lock(mutex_);
    return writeLocked(data, length, reportId);
}

bool VHidev::writeLocked(const uint8_t* data, size_t length, uint8_t reportId) {
    if (!device_)
        return false;
    const Block block = buildBlock(data, length, reportId);
    // Success means the full 64 bytes went out within the time-out.
    return device_->write(block.data(), block.size(), kWriteTimeout) == block.size();
}

bool VHidev::writeMouseLocked() {
    const bool ok = writeLocked(mouse_.data(), mouse_.size(), kMouseId);
    // X, Y and the wheel are relative: a movement is sent once, not again with every later
    // button change.
    std::fill(mouse_.begin() + 1, mouse_.end(), 0);
    return ok;
}

bool VHidev::pressUsage(uint16_t usagePage, uint16_t usage, bool down) {
    std::lock_guard lock(mutex_);
    switch (usagePage) {
    case kKeyboardPage: {
        // Masking to 8 bits keeps the byte index at 1 to 32; usage 0x04 sets bit 0x10 of byte 1.
        const unsigned u = usage & 0xFF;
        const auto bit = static_cast<uint8_t>(1u << (u % 8));
        uint8_t& byte = keyboard_[1 + u / 8];
        byte = down ? (byte | bit) : (byte & ~bit);
        return writeLocked(keyboard_.data(), keyboard_.size(), kKeyboardId);
    }
    case kConsumerPage:
        // The report holds one usage: a second key replaces the first, and any release writes 0.
        putLittleEndian(consumer_, down ? usage : 0);
        return writeLocked(consumer_.data(), consumer_.size(), kConsumerId);
    case kDesktopPage:
        if (usage >= kFirstSystemUsage) {
            putLittleEndian(system_, down ? usage : 0);
            return writeLocked(system_.data(), system_.size(), kSystemId);
        }
        // The axis byte takes the usage number itself, on press and on release alike.
        if (usage == 0x30)
            mouse_[1] = 0x30;
        else if (usage == 0x31)
            mouse_[2] = 0x31;
        else if (usage == 0x38)
            mouse_[3] = 0x38;
        else
            return false;
        return writeMouseLocked();
    case kMouseButtonPage: {
        const unsigned button = usage & 0xFF;
        // Buttons 8 and above change no bit, yet the report is still written with any pending
        // movement.
        if (button < 8) {
            const auto bit = static_cast<uint8_t>(1u << button);
            mouse_[0] = down ? (mouse_[0] | bit) : (mouse_[0] & ~bit);
        }
        return writeMouseLocked();
    }
    default:
        return false;
    }
}

void VHidev::releaseAll() {
    std::lock_guard lock(mutex_);
    // The buffers are cleared before the writes, so they stay cleared even where a write fails; no
    // result is returned.
    keyboard_.fill(0);
    mouse_.fill(0);
    consumer_.fill(0);
    system_.fill(0);
    writeLocked(keyboard_.data(), keyboard_.size(), kKeyboardId);
    writeLocked(mouse_.data(), mouse_.size(), kMouseId);
    writeLocked(consumer_.data(), consumer_.size(), kConsumerId);
    writeLocked(system_.data(), system_.size(), kSystemId);
}

} // namespace keylume

#pragma once
// The open filter device: three handles (read, write, read and write), every control going to
// the read/write one. Reopening cancels and drops the old handles first; a thread still blocked
// on an old handle keeps it alive until its wait has ended.

#include "platform/FilterPort.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace keylume::HidUsbFilter {

class FilterDevice {
public:
    static constexpr const char* kPath = "\\\\.\\vhidflt";
    static constexpr uint32_t kAccess = platform::kFilterRead | platform::kFilterWrite;

    explicit FilterDevice(platform::FilterPort& port) : port_(port) {}
    ~FilterDevice() { close(); }
    FilterDevice(const FilterDevice&) = delete;
    FilterDevice& operator=(const FilterDevice&) = delete;

    // Closes the device if it is open, then opens the path three times. A handle that does not
    // open stays empty. Returns the read/write handle (empty when it did not open).
    std::shared_ptr<platform::FilterHandle> open();
    // Cancels every wait on the open handles and drops them; clears the path.
    void close();
    // Ends every wait on the open handles at once, keeping them open.
    void cancelAll();

    // The read/write handle (empty when closed) and, when asked, the generation it belongs to.
    std::shared_ptr<platform::FilterHandle> readWriteHandle(uint64_t* generation = nullptr) const;
    bool isOpen() const { return readWriteHandle() != nullptr; }
    // Changes on every open() and close(), so a waiter can tell that the handles were replaced.
    uint64_t generation() const;
    std::string path() const;

private:
    void closeLocked();

    platform::FilterPort& port_;
    mutable std::mutex mutex_;
    std::shared_ptr<platform::FilterHandle> read_;
    std::shared_ptr<platform::FilterHandle> write_;
    std::shared_ptr<platform::FilterHandle> readWrite_;
    uint64_t generation_ = 0;
    std::string path_;
};

} // namespace keylume::HidUsbFilter

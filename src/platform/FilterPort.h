#pragma once
// The filter driver as the filter monitor sees it: a device that is opened by path, takes
// controls (code, input, output) and completes one 4-byte key event per read. linux/ speaks to
// the keylume-vhidflt daemon over its socket; sim/ is an in-process fake fed by tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace keylume::platform {

enum class FilterResult {
    Completed, // the request finished; its output is filled in
    Cancelled, // cancel() ended the wait; the request is known finished or abandoned
    Failed,    // the driver refused or failed the request; a later one may succeed
    Closed,    // the device is gone for good; only opening it again helps
    Released,  // a read's notice: the panic chord let the keyboard go and voided the lists
};

// One open handle. A read (on one thread) and a control (on another) may be outstanding at
// the same time and each completes on its own. Every call may come from any thread.
class FilterHandle {
public:
    virtual ~FilterHandle() = default;

    // Sends a control and waits for its completion or for cancel(). Up to outLength bytes of
    // the reply go to out; *returned (when given) receives how many. A cancel() that came
    // before the call does not end it: a control always starts fresh.
    virtual FilterResult control(uint32_t code, const void* in, size_t inLength, void* out,
                                 size_t outLength, size_t* returned = nullptr) = 0;

    // Waits for the next key change and stores its 4 bytes in event (Completed), or ends with
    // Released when the panic chord has let the keyboard go. Ends at once with
    // Cancelled when cancel() was called since the last resetCancel(), so a cancel that comes
    // between a caller's last check and this call is never missed. A key change that completes
    // a read that was cancelled is kept for the next read, never lost.
    virtual FilterResult readKey(uint8_t (&event)[4]) = 0;

    // Ends every wait on this handle at once (reads and controls); callable from any thread.
    virtual void cancel() = 0;
    // Clears a cancel() that no read has seen yet.
    virtual void resetCancel() = 0;
};

// Access bits for open(), as the monitor asks for them.
constexpr uint32_t kFilterRead = 0x80000000u;
constexpr uint32_t kFilterWrite = 0x40000000u;

// Why the last open() failed: the daemon is not there, or it is there and does not serve this
// user (only root, its group and the active seat's user may read the keyboard).
enum class FilterOpenError { None, NotRunning, NotAllowed };

class FilterPort {
public:
    virtual ~FilterPort() = default;
    // Of the last open() on any thread; None after one that succeeded.
    virtual FilterOpenError lastOpenError() const { return FilterOpenError::None; }
    // Opens an existing filter device; nullptr when it is missing or refuses us. Handles are
    // shared so that a thread blocked in a read keeps its handle alive while the device is
    // reopened under it (the reopen cancels the old handle first).
    virtual std::shared_ptr<FilterHandle> open(const std::string& path, uint32_t access) = 0;
};

} // namespace keylume::platform

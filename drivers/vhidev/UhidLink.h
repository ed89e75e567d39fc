#pragma once
// The thin layer over the kernel's uhid character device: one uhid_event per read or write.
// Tests hand it one end of a SOCK_SEQPACKET socket pair instead of /dev/uhid and play the
// kernel on the other end.

#include <linux/uhid.h>

namespace keylume::vhidev {

class UhidLink {
public:
    // Opens /dev/uhid; fd() is negative (and errno set) when that fails.
    static UhidLink openDevice();
    // Takes ownership of an open descriptor.
    explicit UhidLink(int fd) : fd_(fd) {}
    ~UhidLink();
    UhidLink(UhidLink&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UhidLink& operator=(UhidLink&&) = delete;
    UhidLink(const UhidLink&) = delete;

    int fd() const { return fd_; }
    // Writes one event whole. False on any failure.
    bool send(const uhid_event& event);
    // Reads one event (blocking unless the descriptor is non-blocking). False on end of file
    // or failure; an event shorter than its type field is a failure.
    bool receive(uhid_event& event);

private:
    int fd_;
};

} // namespace keylume::vhidev

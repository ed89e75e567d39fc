#include "drivers/vhidev/UhidLink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace keylume::vhidev {

UhidLink UhidLink::openDevice() {
    return UhidLink(::open("/dev/uhid", O_RDWR | O_CLOEXEC));
}

UhidLink::~UhidLink() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool UhidLink::send(const uhid_event& event) {
    ssize_t n;
    do {
        n = ::write(fd_, &event, sizeof event);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof event);
}

bool UhidLink::receive(uhid_event& event) {
    std::memset(&event, 0, sizeof event);
    ssize_t n;
    do {
        n = ::read(fd_, &event, sizeof event);
    } while (n < 0 && errno == EINTR);
    return n >= static_cast<ssize_t>(sizeof event.type);
}

} // namespace keylume::vhidev

#pragma once
// The core prints its trace lines (the device searches, the keyboard channel, the virtual
// keyboard's search) on standard output. Front ends show them only when asked with "--trace":
// keylumectl on standard error, beside its messages, the window program where it was started.

namespace keylume {

// Sends standard output to the file descriptor fd, or to /dev/null when fd is negative. False,
// standard output unchanged, when that cannot be done.
bool routeTraceLines(int fd);

} // namespace keylume

#pragma once
// Hands memory the program freed back to the system. The allocator keeps freed blocks for later
// use, and after a large block is freed it serves later large ones from its heap too, so the
// resident memory of a program that parsed large files or decoded large pictures at start-up
// would stay at its peak.

namespace keylume::platform {

// Where the allocator cannot be asked (not glibc), does nothing.
void returnFreedMemory();

} // namespace keylume::platform

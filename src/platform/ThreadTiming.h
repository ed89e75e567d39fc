#pragma once
// How precisely the calling thread's timed waits end: the one system-specific knob the playback
// thread needs, kept here so the engine itself stays portable.

namespace keylume::platform {

// Asks the system to end the calling thread's timed waits as close to their deadline as it can
// (on Linux a timer slack of 1 ns instead of the default 50 us, which the kernel otherwise uses
// to batch wake-ups). For threads whose wake-up time is the product, such as macro playback.
// False where the system has no such setting or refuses it; the waits then keep the default.
bool useFinestTimerSlack();

} // namespace keylume::platform

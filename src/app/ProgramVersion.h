#pragma once
// The program's version, as both front ends print it for --version.

namespace keylume {

const char* programVersion();

} // namespace keylume

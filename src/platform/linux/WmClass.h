#pragma once
// WM_CLASS, as a window sets it: the instance name and the class name, each ended by a NUL
// ("navigator\0Firefox\0"). Any program may write anything there, so missing strings, a missing
// final NUL, extra strings and over-long names are all read without fault.

#include "platform/FocusWatcher.h"

#include <cstddef>
#include <string_view>

namespace keylume::platform {

// The longest name kept: real class names are a few dozen bytes; a longer one is cut here.
inline constexpr std::size_t kWmClassMaxName = 255;

// The two names of a WM_CLASS value (the property's bytes); a missing one is empty, anything
// after the second is ignored.
FocusedWindow parseWmClass(std::string_view value);

} // namespace keylume::platform

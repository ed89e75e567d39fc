#include "platform/linux/WmClass.h"

namespace keylume::platform {
namespace {

// The next NUL-ended string from value, cut to the longest name kept; value moves past it.
std::string take(std::string_view& value) {
    const std::size_t end = value.find('\0');
    const std::string_view name = value.substr(0, end);
    value.remove_prefix(end == std::string_view::npos ? value.size() : end + 1);
    return std::string(name.substr(0, kWmClassMaxName));
}

} // namespace

FocusedWindow parseWmClass(std::string_view value) {
    FocusedWindow window;
    window.instance = take(value);
    window.className = take(value);
    return window;
}

} // namespace keylume::platform

/*
 * Builds the JavaScript text that KWin runs to report focus, and turns the three strings its
 * callback sends into a FocusedWindow. kwinFocusScript only splices in a service made of bus-name
 * characters, and kwinWindow cuts each name it keeps to kMaxName bytes.
 */
#include "platform/linux/kwin/KWinScript.h"

#include <algorithm>

namespace keylume::platform {
namespace {

constexpr std::size_t kMaxName = 255; // as WM_CLASS's are cut

// substr clamps to the string's end, so a name of kMaxName bytes or fewer comes back whole.
std::string cut(std::string_view name) {
    return std::string(name.substr(0, kMaxName));
}

} // namespace

std::string kwinFocusScript(std::string_view service) {
    // Accepted only when 1 to 255 characters long and made of letters, digits, ':', '.', '_' or
    // '-'; such text cannot end the quoted literal it is pasted into. For example ":1.42" passes,
    // and a name with a quote or a space gives an empty script.
    const bool busName = !service.empty() && service.size() < 256 &&
                         std::all_of(service.begin(), service.end(), [](char c) {
                             return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                    (c >= '0' && c <= '9') || c == ':' || c == '.' || c == '_' ||
                                    c == '-';
                         });
    if (!busName)
        return {};
    // The script reports once for the window active at load and then on every activation; each ||
    // picks whichever signal or property the running KWin defines, and no window reports three
    // empty strings.
    return R"((function () {
    function text(value) { return value ? String(value) : ""; }
    function report(w) {
        callDBus(")" +
           std::string(service) + R"(", ")" + kKWinCallbackPath + R"(", ")" +
           kKWinCallbackInterface + R"(", ")" + kKWinCallbackMethod + R"(",
                 w ? text(w.resourceClass) : "", w ? text(w.resourceName) : "",
                 w ? text(w.desktopFileName) : "");
    }
    (workspace.windowActivated || workspace.clientActivated).connect(report);
    report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)";
}

FocusedWindow kwinWindow(std::string_view resourceClass, std::string_view resourceName,
                         std::string_view desktopFileName) {
    FocusedWindow window;
    window.className = cut(resourceClass);
    // The instance is the desktop file name when it is set and differs from the class, else the
    // resource name; class "foo", desktop "foo", name "bar" gives instance "bar".
    window.instance =
        cut(!desktopFileName.empty() && desktopFileName != resourceClass ? desktopFileName
                                                                         : resourceName);
    return window;
}

} // namespace keylume::platform

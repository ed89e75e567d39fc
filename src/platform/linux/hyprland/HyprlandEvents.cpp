/*
 * Turns Hyprland's socket traffic into FocusedWindow values. HyprlandLineReader keeps a partial
 * line across feeds, the two parsers read an event line or a JSON answer, and
 * hyprlandSocketFolders lists where the sockets may be.
 */
#include "platform/linux/hyprland/HyprlandEvents.h"

#include "platform/linux/JsonValue.h"

namespace keylume::platform {
namespace {

constexpr std::string_view kActiveWindow = "activewindow>>";
constexpr std::size_t kMaxName = 255; // as WM_CLASS's are cut

} // namespace

std::vector<std::string> HyprlandLineReader::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!skipping_)
            partial_.append(piece.substr(0, kHyprlandMaxLine + 1 - partial_.size()));
        if (partial_.size() > kHyprlandMaxLine) {
            partial_.clear();
            skipping_ = true;
        }
        if (end == std::string_view::npos)
            break;
        // A line that went too long is dropped at its newline; either way the next line starts
        // clean.
        if (!skipping_)
            lines.push_back(std::move(partial_));
        partial_.clear();
        skipping_ = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<FocusedWindow> hyprlandFocusFromLine(std::string_view line) {
    if (line.substr(0, kActiveWindow.size()) != kActiveWindow)
        return std::nullopt;
    line.remove_prefix(kActiveWindow.size());
    FocusedWindow window;
    // The class ends at the first comma, or at the line's end when there is none:
    // "activewindow>>kitty,~" gives "kitty".
    window.className = std::string(line.substr(0, std::min(line.find(','), kMaxName)));
    return window;
}

std::optional<FocusedWindow> hyprlandFocusFromReply(std::string_view json) {
    const std::optional<JsonValue> value = parseJson(json);
    if (!value || value->type != JsonValue::Type::Object)
        return std::nullopt;
    FocusedWindow window;
    window.className = value->text("class").substr(0, kMaxName);
    return window;
}

std::vector<std::string> hyprlandSocketFolders(std::string_view runtimeDir,
                                               std::string_view signature) {
    // These signatures would name no folder or climb out of hypr, so none is tried.
    if (signature.empty() || signature == "." || signature == ".." ||
        signature.find('/') != std::string_view::npos)
        return {};
    std::vector<std::string> folders;
    if (!runtimeDir.empty())
        folders.push_back(std::string(runtimeDir) + "/hypr/" + std::string(signature));
    folders.push_back("/tmp/hypr/" + std::string(signature));
    return folders;
}

} // namespace keylume::platform

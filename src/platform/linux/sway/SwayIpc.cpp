/*
 * Encodes i3 IPC requests, cuts the reply stream back into messages and pulls the focused window's
 * names out of parsed JSON. SwayMessageReader keeps unconsumed bytes in pending_, with start_
 * marking where the next message begins, and it latches broken_ once the bytes cannot be a
 * message.
 */
#include "platform/linux/sway/SwayIpc.h"

#include <cstring>
#include <vector>

namespace keylume::platform {
namespace {

constexpr std::string_view kMagic = "i3-ipc";
// 6 bytes of magic, then 4 of length and 4 of type: a 14-byte header.
constexpr std::size_t kHeader = kMagic.size() + 8;

// Names longer than this are cut, as WM_CLASS's are.
constexpr std::size_t kMaxName = 255;

std::string cut(std::string name) {
    if (name.size() > kMaxName)
        name.resize(kMaxName);
    return name;
}

} // namespace

// A GET_TREE request with an empty payload is 14 bytes: the magic, a zero length, then 4 in host
// byte order.
std::string encodeSwayMessage(uint32_t type, std::string_view payload) {
    std::string out(kMagic);
    const auto length = static_cast<uint32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    out.append(payload);
    return out;
}

std::optional<SwayMessage> SwayMessageReader::next() {
    if (broken_)
        return std::nullopt;
    const std::string_view rest = std::string_view(pending_).substr(start_);
    // A header not yet complete must still match the start of the magic: "i3-" waits for more
    // bytes, while "xx" breaks the stream at once.
    if (rest.size() < kHeader) {
        if (rest.substr(0, kMagic.size()) != kMagic.substr(0, rest.size()))
            broken_ = true;
        return std::nullopt;
    }
    uint32_t length, type;
    std::memcpy(&length, rest.data() + kMagic.size(), 4);
    std::memcpy(&type, rest.data() + kMagic.size() + 4, 4);
    // The length bound rejects a garbage length before the reader would wait for that many bytes.
    if (rest.substr(0, kMagic.size()) != kMagic || length > kSwayMaxPayload) {
        broken_ = true;
        return std::nullopt;
    }
    // An incomplete payload leaves start_ where it is, so a later feed can complete the same
    // message.
    if (rest.size() - kHeader < length)
        return std::nullopt;
    SwayMessage message{type, std::string(rest.substr(kHeader, length))};
    start_ += kHeader + length;
    // Once every byte is consumed the buffer empties; until then consumed bytes stay ahead of
    // start_.
    if (start_ == pending_.size()) {
        pending_.clear();
        start_ = 0;
    }
    return message;
}

FocusedWindow swayWindowOf(const JsonValue& container) {
    FocusedWindow window;
    // app_id is tried first; only when it is empty are window_properties' class and instance used,
    // so a window with an app_id never gets an instance.
    window.className = cut(container.text("app_id"));
    if (window.className.empty())
        if (const JsonValue* x = container.find("window_properties")) {
            window.instance = cut(x->text("instance"));
            window.className = cut(x->text("class"));
        }
    return window;
}

std::optional<FocusedWindow> swayFocusFromEvent(const JsonValue& event) {
    const JsonValue* container = event.find("container");
    // Anything but a focus change whose container is an object gives none.
    if (event.text("change") != "focus" || !container || container->type != JsonValue::Type::Object)
        return std::nullopt;
    return swayWindowOf(*container);
}

std::optional<FocusedWindow> swayFocusInTree(const JsonValue& tree) {
    // Walked with a list of nodes to visit, not recursively.
    std::vector<const JsonValue*> todo{&tree};
    while (!todo.empty()) {
        const JsonValue* node = todo.back();
        todo.pop_back();
        if (node->isTrue("focused"))
            return swayWindowOf(*node);
        for (const char* children : {"nodes", "floating_nodes"})
            if (const JsonValue* list = node->find(children))
                for (const JsonValue& child : list->items)
                    if (child.type == JsonValue::Type::Object)
                        todo.push_back(&child);
    }
    return std::nullopt;
}

} // namespace keylume::platform

#pragma once
// A small JSON reader for what compositors send over their sockets (window events, window
// trees). The text comes from another program, so it is read without fault whatever it holds:
// malformed text, a nesting deeper than kJsonMaxDepth or escapes that name no character make
// the whole text unreadable (nothing), never a crash.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keylume::platform {

// Far deeper than a window tree nests; a deeper text is refused rather than read recursively.
inline constexpr std::size_t kJsonMaxDepth = 256;

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<JsonValue> items;                           // an array's
    std::vector<std::pair<std::string, JsonValue>> members; // an object's, in order

    // The object's member named key (the first, if repeated); none for other types.
    const JsonValue* find(std::string_view key) const;
    // The member's string; empty when it is missing or not a string.
    std::string text(std::string_view key) const;
    bool isTrue(std::string_view key) const;
};

std::optional<JsonValue> parseJson(std::string_view text);

} // namespace keylume::platform

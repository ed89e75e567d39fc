/*
 * Checks a proposed profile name and returns the first reason it is refused, or an empty string
 * when it is accepted. profileNameProblem runs the whole-name checks first: length, first and last
 * byte, and the rules file's name. It then walks the name one UTF-8 sequence at a time. utf8Length
 * both sets the step and refuses malformed sequences.
 */
#include "app/ProfileName.h"

#include <cstdint>

namespace keylume {
namespace {

// Length of the UTF-8 sequence at text[i], or 0 when it is malformed (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t utf8Length(std::string_view text, std::size_t i) {
    // Bytes are read as unsigned so that the range tests below work whether char is signed or not.
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    std::size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so the two-byte range starts
    // at 0xC2. Leads from 0xF5 up would pass U+10FFFF, so four-byte leads stop at 0xF4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is malformed, and this test also keeps the loop
    // below inside the text.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For 0xC3 0xA9, value becomes 0x03 << 6 | 0x29 =
        // 0xE9.
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    // Two-byte overlong forms are already kept out by the lead range, so only the three- and
    // four-byte minimums are tested here.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    // C1 control characters (U+0080 to U+009F) are refused with the others.
    if (value >= 0x80 && value <= 0x9F)
        return 0;
    return length;
}

} // namespace

std::string profileNameProblem(std::string_view name) {
    if (name.empty())
        return "a profile name must not be empty";
    if (name.size() > kProfileNameMaxBytes)
        return "a profile name must not be longer than " + std::to_string(kProfileNameMaxBytes) +
               " bytes";
    if (name.front() == '.')
        return "a profile name must not begin with a dot";
    if (name.front() == ' ' || name.back() == ' ')
        return "a profile name must not begin or end with a blank";
    if (name == "rules.xml")
        return "\"rules.xml\" is kept for the switching rules";
    // i moves by whole sequences, so c is always a lead byte. Bytes of a multi-byte sequence are
    // all 0x80 or above and can never match the ASCII tests below.
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        if (c == '/' || c == '\\')
            return "a profile name must not hold \"/\" or \"\\\"";
        // This is tested before utf8Length, which takes ASCII control bytes as valid one-byte
        // sequences, so they get their own message.
        if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F)
            return "a profile name must not hold control characters";
        const std::size_t length = utf8Length(name, i);
        if (length == 0)
            return "a profile name must be valid UTF-8 text without control characters";
        i += length;
    }
    return {};
}

} // namespace keylume

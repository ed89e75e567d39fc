/*
 * Parses the leading unsigned decimal of typed text with saturation, and clamps it for signed
 * settings.
 */
#include "ui/macro/MacroNumbers.h"

#include <algorithm>
#include <limits>

namespace keylume::ui {

std::optional<uint32_t> leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // After the blanks, the next character must be a digit, or there is no number.
    if (i == text.size() || text[i].unicode() < '0' || text[i].unicode() > '9')
        return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Past 2^32-1 the value is pinned at 2^32, so further digits multiply a bounded number and
        // never wrap 64 bits: "99999999999999999999" ends as 4294967295.
        if (value > std::numeric_limits<uint32_t>::max())
            value = std::numeric_limits<uint32_t>::max() + uint64_t{1}; // keeps saturating
    }
    return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

int32_t leadingSetting(const QString& text) {
    const uint32_t value = leadingNumber(text).value_or(0);
    // "5000000000" reads 4294967295 and is held at 2147483647; text without a number gives 0.
    return static_cast<int32_t>(
        std::min<uint32_t>(value, static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
}

} // namespace keylume::ui

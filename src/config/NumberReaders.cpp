/*
 * Turns settings text into 32-bit integers in one pass. scan skips blanks, takes a sign and an
 * optional 0x prefix, and adds digits into a 64-bit magnitude that it flags once it passes 32
 * bits. toSigned or toUnsigned then clamps or wraps that magnitude. Each of the four public
 * readers only pairs a base with one of the two conversions.
 */
#include "config/NumberReaders.h"

#include <cctype>
#include <limits>

namespace keylume {
namespace {

struct Scanned {
    bool negative = false;
    bool overflow = false; // the magnitude does not fit in 32 bits
    uint64_t magnitude = 0;
};

// Letters at or above the base give -1 too: 'a' is 10, so with base 10 it ends the number.
int digitValue(char c, int base) {
    int v = hexDigitValue(c);
    return v < base ? v : -1;
}

Scanned scan(std::string_view text, int base) {
    Scanned r;
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        r.negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hexadecimal digit follows; "0xg" reads as 0.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && digitValue(text[i + 2], 16) >= 0)
        i += 2;
    for (; i < text.size(); ++i) {
        int d = digitValue(text[i], base);
        if (d < 0)
            break;
        // Adding stops at the first overflow, so the 64-bit magnitude stays at most
        // 0xFFFFFFFF*16+15 and cannot wrap; the remaining digits are still consumed.
        if (!r.overflow) {
            r.magnitude = r.magnitude * base + d;
            if (r.magnitude > 0xFFFFFFFFull)
                r.overflow = true;
        }
    }
    return r;
}

int32_t toSigned(const Scanned& s) {
    constexpr uint64_t maxPos = std::numeric_limits<int32_t>::max();
    // A negative magnitude may reach 2^31: hexadecimal "-80000000" gives INT32_MIN exactly, and
    // "-80000001" saturates there.
    if (s.negative)
        return (s.overflow || s.magnitude > maxPos + 1)
                   ? std::numeric_limits<int32_t>::min()
                   : static_cast<int32_t>(-static_cast<int64_t>(s.magnitude));
    return (s.overflow || s.magnitude > maxPos) ? std::numeric_limits<int32_t>::max()
                                                : static_cast<int32_t>(s.magnitude);
}

uint32_t toUnsigned(const Scanned& s) {
    if (s.overflow)
        return 0xFFFFFFFFu;
    uint32_t v = static_cast<uint32_t>(s.magnitude);
    // Wraps modulo 2^32: "-5" gives 0u - 5, which is 0xFFFFFFFB.
    return s.negative ? 0u - v : v;
}

} // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int32_t readSignedHex(std::string_view text) {
    return toSigned(scan(text, 16));
}
uint32_t readUnsignedHex(std::string_view text) {
    return toUnsigned(scan(text, 16));
}
int32_t readSignedDecimal(std::string_view text) {
    return toSigned(scan(text, 10));
}
uint32_t readUnsignedDecimal(std::string_view text) {
    return toUnsigned(scan(text, 10));
}

} // namespace keylume

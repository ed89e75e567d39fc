/*
 * Table tests for four readers that turn text into numbers: signed and unsigned hex, signed and
 * unsigned decimal. Each skips leading blanks, takes an optional sign, reads the longest valid
 * prefix and gives 0 when there is none. A value past the range clamps: the signed readers to the
 * int32 limits, the unsigned ones to all bits set, while an in-range negative wraps modulo 2^32 in
 * the unsigned readers.
 */
#include "config/NumberReaders.h"

#include <gtest/gtest.h>

#include <limits>

using namespace keylume;

namespace {
// The int32 limits the signed readers clamp to.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
} // namespace

// "80000000" exceeds the int32 maximum and clamps to kMax rather than wrapping negative; "12g4"
// stops at g and gives 0x12; "0x" alone gives 0.
TEST(NumberReaders, SignedHex) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"zz", 0},
        {"-1", -1},
        {"0C", 12},
        {"0c", 12},
        {"  1f", 31},
        {"+10", 16},
        {"0x10", 16},
        {"0X1A", 26},
        {"-0x10", -16},
        {"12g4", 0x12},
        {"0x", 0},
        {"7fffffff", kMax},
        {"80000000", kMax},
        {"ffffffffff", kMax},
        {"-80000000", kMin},
        {"-80000001", kMin},
        {"0001", 1},
        {"\t-2", -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readSignedHex(c.text), c.value) << '"' << c.text << '"';
}

// A minus sign wraps: "-2" gives 2^32 - 2 = 0xFFFFFFFE; a magnitude past 32 bits, like
// "100000000", gives all bits set with either sign.
TEST(NumberReaders, UnsignedHex) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"", 0},
        {"-1", 0xFFFFFFFFu},
        {"c00e9", 0xC00E9u},
        {"0x000C00E9", 0xC00E9u},
        {"ff000001", 0xFF000001u},
        {"ffffffff", 0xFFFFFFFFu},
        {"100000000", 0xFFFFFFFFu},
        {"-100000000", 0xFFFFFFFFu},
        {"-2", 0xFFFFFFFEu},
        {" +7", 7u},
        {"xyz", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readUnsignedHex(c.text), c.value) << '"' << c.text << '"';
}

// "-2147483649" clamps to kMin when signed but wraps to 2^32 - 2147483649 = 2147483647 when
// unsigned; "0x10" reads as 0, since decimal stops at x.
TEST(NumberReaders, Decimal) {
    struct Case {
        const char* text;
        int32_t signedValue;
        uint32_t unsignedValue;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"50", 50, 50},
        {"  -1", -1, 0xFFFFFFFFu},
        {"+12x3", 12, 12},
        {"2147483647", kMax, 2147483647u},
        {"2147483648", kMax, 2147483648u},
        {"-2147483648", kMin, 2147483648u},
        {"-2147483649", kMin, 2147483647u},
        {"4294967295", kMax, 0xFFFFFFFFu},
        {"4294967296", kMax, 0xFFFFFFFFu},
        {"99999999999999999999", kMax, 0xFFFFFFFFu},
        {"0x10", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readSignedDecimal(c.text), c.signedValue) << '"' << c.text << '"';
        EXPECT_EQ(readUnsignedDecimal(c.text), c.unsignedValue) << '"' << c.text << '"';
    }
}

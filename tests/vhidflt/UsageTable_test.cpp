/*
 * Checks the usage-to-key-code lookups against a copy of the kernel's keyboard-page table. Every
 * usage from 0 to 255 must give the kernel's code. Each mapped code must map back to a usage, and
 * to the lowest one when several usages share it. A usage past the table, or a code with no entry
 * in it, gives no mapping.
 */
#include "UsageTable.h"

#include <gtest/gtest.h>

#include <map>

using namespace keylume::vhidflt;

namespace {
// The kernel's keyboard-page map (drivers/hid/hid-input.c, hid_keyboard[]): the index is the
// usage, the value the key code; 0 where the kernel maps nothing.
// clang-format off
constexpr unsigned char kKernel[256] = {
    0,   0,   0,   0,   30,  48,  46,  32,  18,  33,  34,  35,  23,  36,  37,  38,
    50,  49,  24,  25,  16,  19,  31,  20,  22,  47,  17,  45,  21,  44,  2,   3,
    4,   5,   6,   7,   8,   9,   10,  11,  28,  1,   14,  15,  57,  12,  13,  26,
    27,  43,  43,  39,  40,  41,  51,  52,  53,  58,  59,  60,  61,  62,  63,  64,
    65,  66,  67,  68,  87,  88,  99,  70,  119, 110, 102, 104, 111, 107, 109, 106,
    105, 108, 103, 69,  98,  55,  74,  78,  96,  79,  80,  81,  75,  76,  77,  71,
    72,  73,  82,  83,  86,  127, 116, 117, 183, 184, 185, 186, 187, 188, 189, 190,
    191, 192, 193, 194, 134, 138, 130, 132, 128, 129, 131, 137, 133, 135, 136, 113,
    115, 114, 0,   0,   0,   121, 0,   89,  93,  124, 92,  94,  95,  0,   0,   0,
    122, 123, 90,  91,  85,  0,   0,   0,   0,   0,   0,   0,   111, 0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   179, 180, 0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   111, 0,   0,   0,   0,   0,   0,   0,
    29,  42,  56,  125, 97,  54,  100, 126, 164, 166, 165, 163, 161, 115, 114, 113,
    150, 158, 159, 128, 136, 177, 178, 176, 142, 152, 173, 140, 0,   0,   0,   0,
};
// clang-format on
} // namespace

TEST(UsageTable, AgreesWithTheKernelForEveryKeyboardUsage) {
    std::map<uint16_t, uint16_t> lowestUsage;
    // The loop counts upward and emplace ignores a key that is already present. So when two usages
    // give one key code, the map keeps the lower usage, and the reverse lookup must return that
    // one.
    for (uint16_t usage = 0; usage < 256; ++usage) {
        EXPECT_EQ(keycodeForUsage(usage), kKernel[usage]) << "usage 0x" << std::hex << usage;
        // Usages the kernel leaves at 0 are skipped, so the reverse check covers only codes the
        // kernel produces.
        if (kKernel[usage] != 0)
            lowestUsage.emplace(kKernel[usage], usage);
    }
    for (auto [keycode, usage] : lowestUsage)
        EXPECT_EQ(usageForKeycode(keycode), usage) << "key code " << keycode;
}

TEST(UsageTable, UnmappedCodesHaveNoUsage) {
    // 0x100 is the first usage past the 256-entry table, and it must give 0.
    EXPECT_EQ(keycodeForUsage(0x100), 0);
    EXPECT_EQ(usageForKeycode(0), std::nullopt);
    EXPECT_EQ(usageForKeycode(0x110), std::nullopt); // a mouse button
}

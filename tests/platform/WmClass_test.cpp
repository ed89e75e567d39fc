// WM_CLASS values as programs write them, well and badly.

#include "platform/linux/WmClass.h"

#include <gtest/gtest.h>

#include <string>

namespace keylume::platform {
// Found by argument-dependent lookup, so gtest failure messages show a FocusedWindow as its two
// quoted names rather than raw bytes.
inline void PrintTo(const FocusedWindow& w, std::ostream* out) {
    *out << testing::PrintToString(w.instance) << ' ' << testing::PrintToString(w.className);
}
} // namespace keylume::platform

using keylume::platform::FocusedWindow;
using keylume::platform::kWmClassMaxName;
using keylume::platform::parseWmClass;

// Each value splits at its first NUL into instance and class, with the class ending at the next
// NUL or the end; anything after is dropped, so "a\0B\0extra\0more" gives "a" and "B".
TEST(WmClass, ReadsBothNamesWhateverIsMissingOrExtra) {
    // Forty bytes over the bound, so both names must come back cut to exactly kWmClassMaxName.
    const std::string longName(kWmClassMaxName + 40, 'n');
    const struct {
        std::string value;
        FocusedWindow expected;
    } cases[] = {
        {std::string("navigator\0Firefox\0", 18), {"navigator", "Firefox"}},
        {std::string("navigator\0Firefox", 17), {"navigator", "Firefox"}}, // no final NUL
        {std::string("term\0", 5), {"term", ""}},
        {"term", {"term", ""}},
        {std::string("\0Class\0", 7), {"", "Class"}},
        {std::string("a\0B\0extra\0more", 15), {"a", "B"}},
        {std::string("\0\0", 2), {"", ""}},
        {"", {"", ""}},
        {longName + std::string(1, '\0') + longName,
         {longName.substr(0, kWmClassMaxName), longName.substr(0, kWmClassMaxName)}},
        {std::string("caf\xc3\xa9\0\xff\xfe", 8), {"caf\xc3\xa9", "\xff\xfe"}}, // bytes as they are
    };
    for (const auto& c : cases) {
        // Printed through gtest, so embedded NULs in the failing case stay visible.
        SCOPED_TRACE(testing::PrintToString(c.value));
        EXPECT_EQ(parseWmClass(c.value), c.expected);
    }
}

/*
 * Checks KeyNameTable, the list of named key rows. It covers the table's size and keyboard-page
 * order, lookup by full code, and name-to-code lookup that ignores case, blanks and underscores
 * and takes the first matching row.
 */
#include "binding/KeyNameTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace keylume;

TEST(KeyNameTable, HoldsTheKeyboardUsagesInOrder) {
    auto rows = KeyNameTable::rows();
    ASSERT_EQ(rows.size(), 205u);
    // Keyboard usages 0x00 to 0xA4 follow the three system keys without a gap.
    for (uint16_t usage = 0; usage <= 0xA4; ++usage) {
        // The row index is the usage plus 3, so usage 0xA4 sits at row 0xA7; the 37 rows after it
        // are not checked here.
        EXPECT_EQ(rows[3 + usage].page, 0x07);
        EXPECT_EQ(rows[3 + usage].usage, usage);
        EXPECT_FALSE(rows[3 + usage].name.empty());
    }
}

TEST(KeyNameTable, LookupByCode) {
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x00070004, "A"},
        {0x00070022, "5"},
        {0x000C00E2, "Mute"},
        {0x0007007F, "Mute"},
        {0x00070031, "\\"},
        {0x00070085, "Keypad , "},
        {0x00070088, "Intl'2"},
        {0x0007009E, "Return"},
        {0x000700A4, "ExSel"},
        {0x000700E1, "Left Shift"},
        {0x000700E7, "Right GUI"},
        {0x00010081, "System Power"},
        {0x000C022A, "WWW Favorites"},
        {0x00010005, "Mouse Right Side"},
        {0x00070000, "No Event"},
        {0x000700A5, ""},
        {0x00080004, ""},
        {0x00000000, ""},
    };
    for (const auto& c : cases) {
        auto row = KeyNameTable::lookup(c.code);
        EXPECT_EQ(row.name, c.name) << std::hex << c.code;
        // A code with no row, such as 0x000700A5 just past the keyboard block or any code on page
        // 0x08, gives an empty name and a row whose code() is 0.
        if (row.name.empty())
            EXPECT_EQ(row.code(), 0u);
        else
            EXPECT_EQ(row.code(), c.code);
    }
}

TEST(KeyNameTable, LookupByNameTakesTheFirstRowIgnoringCase) {
    EXPECT_EQ(KeyNameTable::codeOf("A"), 0x00070004u);
    EXPECT_EQ(KeyNameTable::codeOf("left shift"), 0x000700E1u);
    // "Mute" names both 0x0007007F and 0x000C00E2. The keyboard row comes first in the table, so
    // it wins, just as "Return" gives 0x28 rather than 0x9E.
    EXPECT_EQ(KeyNameTable::codeOf("Mute"), 0x0007007Fu); // not the consumer page's
    EXPECT_EQ(KeyNameTable::codeOf("Return"), 0x00070028u);
    EXPECT_EQ(KeyNameTable::codeOf("Volume Down"), 0x000C00EAu);
    EXPECT_EQ(KeyNameTable::codeOf(""), std::nullopt);
    EXPECT_EQ(KeyNameTable::codeOf("Nope"), std::nullopt);
}

// Blanks and underscores do not matter, and leaving them out never names another key than the
// full name does.
TEST(KeyNameTable, LookupByNameIgnoresBlanksAndUnderscores) {
    EXPECT_EQ(KeyNameTable::codeOf("capslock"), 0x00070039u);
    EXPECT_EQ(KeyNameTable::codeOf("CAPS_LOCK"), 0x00070039u);
    EXPECT_EQ(KeyNameTable::codeOf(" _ "), std::nullopt);
    for (const KeyNameRow& row : KeyNameTable::rows()) {
        if (row.name.empty())
            continue;
        std::string squeezed, underscored;
        // squeezed drops each blank and lowercases the rest; underscored keeps the case and swaps
        // each blank for an underscore.
        for (char c : row.name) {
            if (c != ' ')
                squeezed += char(std::tolower(static_cast<unsigned char>(c)));
            underscored += c == ' ' ? '_' : c;
        }
        // The spellings are compared with the full name's result, not with row.code(). For a
        // repeated name such as "Return" at 0x9E, all three spellings must give the earlier 0x28.
        const auto full = KeyNameTable::codeOf(row.name);
        EXPECT_EQ(KeyNameTable::codeOf(squeezed), full) << row.name;
        EXPECT_EQ(KeyNameTable::codeOf(underscored), full) << row.name;
    }
}

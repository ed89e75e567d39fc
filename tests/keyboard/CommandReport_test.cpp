/*
 * Tests the 8-byte command reports, each starting with id 0x07. It covers the two fixed commands
 * and the decoding of the firmware version from an answer. It also covers building main and side
 * light commands in both forms and decoding them back to their fields, with each decoder refusing
 * reports that are not its own.
 */
#include "keyboard/CommandReport.h"

#include <gtest/gtest.h>

using namespace keylume;

TEST(CommandReport, FixedCommands) {
    EXPECT_EQ(firmwareVersionRequest(), (CommandReport{0x07, 0xF1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(factoryRestoreCommand(), (CommandReport{0x07, 0xF0, 0xAA, 0, 0, 0, 0, 0}));
}

// The version is major * 256 + minor; for example 0x01, 0x02 gives 256 + 2 = 258. Bytes 3 to 7
// (0xEE) play no part.
TEST(CommandReport, FirmwareVersionAnswers) {
    struct Case {
        uint8_t major, minor;
        int32_t version;
    } cases[] = {{0x01, 0x02, 258},
                 {0x00, 0x00, 0},
                 {0x01, 0x00, 256},
                 {0xFF, 0xFF, 65535},
                 {0x00, 0x80, 128}};
    // The cases include 0 and 65535, the two ends of the 16-bit range, and 0x00 0x80, which shows
    // that minor adds as an unsigned byte.
    for (const auto& c : cases)
        EXPECT_EQ(decodeFirmwareVersion({0x07, c.major, c.minor, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}),
                  c.version);
}

// Main commands carry effect, brightness and speed in bytes 3 to 5. The start-up form puts
// direction in byte 6 and selection in byte 7. The plain form leaves byte 7 at 0 and puts a
// selection-derived value in byte 6: the cases map 1 to 0 and 3 to 2, and pass 0 and 9 unchanged.
// The side command puts the level in the high nibble of byte 6 and the effect in the low nibble: 4
// and 7 give 0x74.
TEST(CommandReport, LightCommands) {
    struct Case {
        CommandReport got, want;
    } cases[] = {
        // effect 19, brightness 3, speed 1, direction 0, selection 1
        {mainLightCommand(19, {3, 1, 0, 1}), {0x07, 0xFF, 0xFF, 0x13, 0x03, 0x01, 0x00, 0x00}},
        {mainLightStartUpCommand(19, {3, 1, 0, 1}),
         {0x07, 0xFF, 0xFF, 0x13, 0x03, 0x01, 0x00, 0x01}},
        // effect 1 positioned right (selection 3)
        {mainLightCommand(1, {5, 2, 1, 3}), {0x07, 0xFF, 0xFF, 0x01, 0x05, 0x02, 0x02, 0x00}},
        {mainLightStartUpCommand(1, {5, 2, 1, 3}),
         {0x07, 0xFF, 0xFF, 0x01, 0x05, 0x02, 0x01, 0x03}},
        // a factory record (selection 0) and a selection beyond the positions pass unchanged
        {mainLightCommand(7, {5, 0, 0, 0}), {0x07, 0xFF, 0xFF, 0x07, 0x05, 0x00, 0x00, 0x00}},
        {mainLightCommand(7, {5, 0, 0, 9}), {0x07, 0xFF, 0xFF, 0x07, 0x05, 0x00, 0x09, 0x00}},
        // side effect 4 at level 7
        {sideLightCommand(4, 7), {0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x74, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// The fourth decoded field is the plain form's byte 6, so the start-up form is folded to the same
// value: its direction 1 and selection 3 decode to 2, as the plain form gives.
TEST(CommandReport, LightCommandsReadBack) {
    using Main = MainLightCommandFields;
    // Both forms of the main light read back as the same fields.
    EXPECT_EQ(decodeMainLightCommand(mainLightCommand(19, {3, 1, 0, 1})), (Main{19, 3, 1, 0}));
    EXPECT_EQ(decodeMainLightCommand(mainLightStartUpCommand(19, {3, 1, 0, 1})),
              (Main{19, 3, 1, 0}));
    EXPECT_EQ(decodeMainLightCommand(mainLightCommand(1, {5, 2, 1, 3})), (Main{1, 5, 2, 2}));
    EXPECT_EQ(decodeMainLightCommand(mainLightStartUpCommand(1, {5, 2, 1, 3})), (Main{1, 5, 2, 2}));
    EXPECT_EQ(decodeMainLightCommand(mainLightCommand(7, {5, 0, 0, 0})), (Main{7, 5, 0, 0}));
    EXPECT_EQ(decodeSideLightCommand(sideLightCommand(4, 7)), (SideLightCommandFields{4, 7}));

    // Each decoder refuses the other light and every other command.
    EXPECT_FALSE(decodeMainLightCommand(sideLightCommand(4, 7)));
    EXPECT_FALSE(decodeSideLightCommand(mainLightCommand(1, {5, 2, 1, 3})));
    // The fixed commands lack the FF FF marker, and the last report has the wrong id despite a
    // light-like layout, so both decoders must refuse all three.
    for (const CommandReport& other : {firmwareVersionRequest(), factoryRestoreCommand(),
                                       CommandReport{0x06, 0xFF, 0xFF, 0x01}}) {
        EXPECT_FALSE(decodeMainLightCommand(other));
        EXPECT_FALSE(decodeSideLightCommand(other));
    }
}

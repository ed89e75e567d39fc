/*
 * Tests the two XML light profiles. Loading mends out-of-range values, and each written file is
 * compared byte for byte with a fixture file. A missing or malformed file is replaced by the
 * factory file, and load then returns false. Reset rewrites the factory values. A path that exists
 * but cannot be read as a file (a symlink to a device node, a FIFO or a directory) is left in
 * place. In that case only the in-memory values become factory, and saving, selecting and
 * resetting are refused until a readable load.
 */
#include "keyboard/LightingProfile.h"
#include "keyboard/SideLightProfile.h"
#include "support/DeviceNode.h"

#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace keylume;
using namespace keylume::test;

TEST(LightingProfile, MissingOrMalformedFileIsReplacedByFactoryValues) {
    // nullptr stands for no file at all, "" for an empty file and the last string for an
    // unterminated tag. All three must end in the same factory file.
    for (const char* contents : {static_cast<const char*>(nullptr), "", "<effect sel=\"1\""}) {
        TempFolder dir;
        if (contents)
            writeFile(dir / "ledeffect.xml", contents);
        LightingProfile profile;
        EXPECT_FALSE(profile.load(dir / "ledeffect.xml"));
        EXPECT_EQ(readFile(dir / "ledeffect.xml"), readFile(fixture("ledeffect_factory.xml")));
        // The factory selection is 20, which means no effect, so record(-1), the selected record,
        // is empty.
        EXPECT_EQ(profile.selected(), 20);
        EXPECT_EQ(profile.record(19), LightingProfile::kFactoryRecord);
        EXPECT_EQ(profile.record(-1), std::nullopt); // no effect selected
    }
}

TEST(LightingProfile, LoadMendsOutOfRangeValuesAndSavesTheExactFile) {
    TempFolder dir;
    writeFile(dir / "ledeffect.xml", readFile(fixture("ledeffect_in.xml")));
    LightingProfile profile;
    ASSERT_TRUE(profile.load(dir / "ledeffect.xml"));
    // Selections above 20 fall back to 0, as the range cases below show.
    EXPECT_EQ(profile.selected(), 0); // 21 is out of range
    EXPECT_EQ(profile.record(0), (EffectRecord{4, 1, 1, 2}));
    EXPECT_EQ(profile.record(1), (EffectRecord{5, 2, 0, 1}));  // mended; "selection" missing: 1
    EXPECT_EQ(profile.record(2), (EffectRecord{5, 2, 1, 44})); // low 8 bits, then mended
    EXPECT_EQ(profile.record(5), (EffectRecord{0, 0, 0, 0}));  // no child: untouched

    ASSERT_TRUE(profile.save());
    EXPECT_EQ(readFile(dir / "ledeffect.xml"), readFile(fixture("ledeffect_expected.xml")));

    LightingProfile back;
    ASSERT_TRUE(back.load(dir / "ledeffect.xml"));
    // A profile reloaded from the saved file serializes exactly as the one that saved it.
    EXPECT_EQ(back.toXml(), profile.toXml());
}

TEST(LightingProfile, SelectedRangeOnLoad) {
    struct Case {
        const char* sel;
        int32_t selected;
    } cases[] = {{"20", 20}, {"21", 0}, {"19", 19}, {"-1", 0}, {"", 0}, {"x", 0}};
    TempFolder dir;
    for (const auto& c : cases) {
        // An effect element with no children still loads successfully; only the selection is read
        // from it.
        writeFile(dir / "ledeffect.xml", std::string("<effect sel=\"") + c.sel + "\"/>");
        LightingProfile profile;
        ASSERT_TRUE(profile.load(dir / "ledeffect.xml"));
        EXPECT_EQ(profile.selected(), c.selected) << c.sel;
    }
}

TEST(LightingProfile, RecordAccessByIndexAndSelection) {
    TempFolder dir;
    LightingProfile profile;
    // Save needs the path that load records.
    EXPECT_FALSE(profile.save()); // no path before load
    profile.load(dir / "ledeffect.xml");

    // Only 0 to 19 are record indexes, and -1 means the selected one; 20 and -2 give nothing.
    EXPECT_EQ(profile.record(20), std::nullopt);
    EXPECT_EQ(profile.record(-2), std::nullopt);
    // While the selection is 20, -1 refers to no record, so the write is refused.
    EXPECT_FALSE(profile.setRecord(-1, {})); // nothing selected
    ASSERT_TRUE(profile.select(1));
    EXPECT_TRUE(profile.setRecord(-1, {3, 1, 0, 2}));
    EXPECT_EQ(profile.record(1), (EffectRecord{3, 1, 0, 2}));
    ASSERT_TRUE(profile.save());

    LightingProfile back;
    ASSERT_TRUE(back.load(dir / "ledeffect.xml"));
    EXPECT_EQ(back.selected(), 1);
    EXPECT_EQ(back.record(-1), (EffectRecord{3, 1, 0, 2}));

    // Reset saves at once, so the file equals the factory file again.
    ASSERT_TRUE(back.resetToFactory());
    EXPECT_EQ(readFile(dir / "ledeffect.xml"), readFile(fixture("ledeffect_factory.xml")));
}

TEST(SideLightProfile, MissingFileIsReplacedByFactoryValues) {
    TempFolder dir;
    SideLightProfile profile;
    EXPECT_FALSE(profile.load(dir / "sidemodel.xml"));
    EXPECT_EQ(readFile(dir / "sidemodel.xml"), readFile(fixture("sidemodel_factory.xml")));
    EXPECT_EQ(profile.selected(), 0);
    // -1 reads the selected record 0. In these records the level sits in the high nibble of byte
    // 0: 4 for record 0 and 7 for record 11.
    EXPECT_EQ(profile.record(-1), (SideRecord{0x40, 0x01}));
    EXPECT_EQ(profile.record(11), (SideRecord{0x70, 0x01}));
}

TEST(SideLightProfile, LoadMendsLevelsKeepsReservedBitsAndSavesTheExactFile) {
    TempFolder dir;
    SideLightProfile profile;
    // Loading the factory values and then setting record 0 in memory shows what a later load
    // keeps. Record 0 goes from 0x4F to 0x3F: the file's level 3 replaces the high nibble, while
    // the low nibble F and byte 1 (0xFE) stay as they were.
    profile.load(dir / "sidemodel.xml"); // factory: reserved byte1 = 0x01
    profile.setRecord(0, {0x4F, 0xFE});

    writeFile(dir / "sidemodel.xml", readFile(fixture("sidemodel_in.xml")));
    ASSERT_TRUE(profile.load(dir / "sidemodel.xml"));
    // 12 means no side effect, so record(-1) below is empty.
    EXPECT_EQ(profile.selected(), 12);                      // 12 (none) stays
    EXPECT_EQ(profile.record(0), (SideRecord{0x3F, 0xFE})); // reserved bits as they were
    EXPECT_EQ(profile.record(1)->level(), 0);               // 9 is above 7
    EXPECT_EQ(profile.record(2)->level(), 7);               // 23 keeps its low 4 bits
    EXPECT_EQ(profile.record(-1), std::nullopt);

    ASSERT_TRUE(profile.save());
    EXPECT_EQ(readFile(dir / "sidemodel.xml"), readFile(fixture("sidemodel_expected.xml")));

    // A level of 9 set by the window is written as 9 and read back as 0.
    SideRecord r = *profile.record(5);
    r.setLevel(9);
    profile.setRecord(5, r);
    ASSERT_TRUE(profile.save());
    EXPECT_NE(readFile(dir / "sidemodel.xml").find("brightness=\"9\""), std::string::npos);
    SideLightProfile back;
    ASSERT_TRUE(back.load(dir / "sidemodel.xml"));
    EXPECT_EQ(back.record(5)->level(), 0);

    // Side selections above 12 fall back to 0.
    writeFile(dir / "sidemodel.xml", "<effect sel=\"13\"/>");
    ASSERT_TRUE(back.load(dir / "sidemodel.xml"));
    EXPECT_EQ(back.selected(), 0);
}

TEST(SideLightProfile, ResetToFactorySetsLevelsAndTheReservedByte) {
    TempFolder dir;
    SideLightProfile profile;
    profile.load(dir / "sidemodel.xml");
    profile.setRecord(0, {0x2A, 0xFE});
    profile.setRecord(4, {0x05, 0x30});
    profile.select(12);

    ASSERT_TRUE(profile.resetToFactory());
    // 0x2A becomes 0x4A: the high nibble takes the factory level 4 and the low nibble A stays.
    // 0xFE becomes 0xF1: the low nibble is set to 1 and the high nibble kept.
    EXPECT_EQ(profile.record(0), (SideRecord{0x4A, 0xF1})); // low bits of byte0 kept
    EXPECT_EQ(profile.record(4), (SideRecord{0x75, 0x31}));
    EXPECT_EQ(profile.selected(), 0);
    EXPECT_EQ(readFile(dir / "sidemodel.xml"), readFile(fixture("sidemodel_factory.xml")));
}

// Something that is there but cannot be read may hold the user's lights: it is not replaced, the
// factory values are only taken in memory, and later saves refuse until a load reads a file.
TEST(LightingProfiles, UnreadableFileIsLeftAlone) {
    TempFolder devices;
    // Kind 0 plants a symlink to a device node kept in a separate folder, kind 1 a FIFO and kind 2
    // a directory. None of them is a readable regular file.
    const auto plant = [&devices](const std::filesystem::path& file, int kind) {
        if (kind == 0) {
            test_support::makeDeviceNode(devices / "zero");
            std::filesystem::create_symlink(devices / "zero", file);
        } else if (kind == 1)
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(file);
    };
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        TempFolder dir;
        plant(dir / "ledeffect.xml", kind);
        plant(dir / "sidemodel.xml", kind);
        const auto typeOf = [](const std::filesystem::path& p) {
            return std::filesystem::symlink_status(p).type();
        };
        const auto mainType = typeOf(dir / "ledeffect.xml");

        LightingProfile main;
        // The record is set before load to show that a failed load still replaces memory with
        // factory values.
        main.setRecord(0, {1, 1, 1, 1});
        EXPECT_FALSE(main.load(dir / "ledeffect.xml"));
        EXPECT_TRUE(main.fileUnreadable());
        EXPECT_EQ(main.selected(), LightingProfile::kNoEffect);
        EXPECT_EQ(main.record(0), LightingProfile::kFactoryRecord);
        // After an unreadable load, selecting and resetting are refused, and the path keeps its
        // original type.
        EXPECT_FALSE(main.select(3));
        EXPECT_FALSE(main.resetToFactory());
        EXPECT_EQ(typeOf(dir / "ledeffect.xml"), mainType);

        SideLightProfile side;
        EXPECT_FALSE(side.load(dir / "sidemodel.xml"));
        EXPECT_TRUE(side.fileUnreadable());
        EXPECT_EQ(side.record(11), (SideRecord{0x70, 0x01}));
        EXPECT_FALSE(side.save());
        EXPECT_EQ(typeOf(dir / "sidemodel.xml"), mainType);
        // Exactly the two planted entries remain, so neither profile created a file beside them.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                                std::filesystem::directory_iterator()),
                  2);

        // Once a readable file is there, it loads and saves as before.
        std::filesystem::remove(dir / "ledeffect.xml");
        // After removal, the path counts as missing: load writes the factory file, returns false,
        // clears the unreadable flag and allows selection again.
        EXPECT_FALSE(main.load(dir / "ledeffect.xml")); // missing: replaced
        EXPECT_FALSE(main.fileUnreadable());
        EXPECT_EQ(readFile(dir / "ledeffect.xml"), readFile(fixture("ledeffect_factory.xml")));
        EXPECT_TRUE(main.select(3));
    }
}

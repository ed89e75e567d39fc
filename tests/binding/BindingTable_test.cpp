/*
 * Exercises BindingTable loading, saving, set, remove, find and snapshots against files in
 * temporary folders. Loading is lenient: codes are read as unsigned hexadecimal, unreadable ones
 * become 0 and duplicates stay. set replaces the first binding of a code in memory only, but
 * appends and saves a new code; remove leaves the file alone, while clearAll writes it. Snapshots
 * keep their contents after later changes and are walked from another thread without a lock.
 */
#include "binding/BindingTable.h"

#include "support/SettingsFileFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace keylume;
using namespace keylume::test;

namespace {

// Every helper binding has the same single step, a press of 0x70005, so tests tell bindings apart
// only by code and name.
KeyBinding binding(uint32_t code, std::string name = {}) {
    KeyBinding b;
    b.code = code;
    b.play = PlayMode::Direct;
    b.type = BindingKind::SingleKey;
    b.name = std::move(name);
    b.addStep(0x70005, 1, 0, "B");
    return b;
}

std::vector<std::string> names(const BindingTable::Bindings& bindings) {
    std::vector<std::string> out;
    for (const auto& b : bindings)
        out.push_back(b.name);
    return out;
}

} // namespace

TEST(BindingTable, LoadsLenientlyAndSavesTheExactFile) {
    TempFolder dir;
    BindingTable table;
    ASSERT_TRUE(table.load(fixture("record_in.xml")));

    const auto& b = table.bindings();
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[1].code, 0x7003Au);          // "0x" prefix
    EXPECT_EQ(b[1].steps[1].code, 0x70004u); // an element named "step" is a step all the same
    EXPECT_EQ(b[2].code, 0xFF000001u);       // a vendor page survives: codes read unsigned
    EXPECT_EQ(b[2].type, static_cast<BindingKind>(0xFFFFFFFFu));
    EXPECT_EQ(b[2].repeat, 0xFFFFFFFFu);
    EXPECT_EQ(b[2].play, static_cast<PlayMode>(7));
    EXPECT_EQ(b[2].name, "Fish & Chips");
    EXPECT_TRUE(b[2].steps.empty());
    EXPECT_EQ(b[3].code, 0u);        // "zz": no hexadecimal digit
    EXPECT_EQ(b[0].code, b[4].code); // duplicates both stay

    // Saved under a new path: the first load's path is replaced by the next load's.
    ASSERT_FALSE(table.load(dir / "record.xml"));
    ASSERT_TRUE(table.save());
    EXPECT_EQ(readFile(dir / "record.xml"), readFile(fixture("record_expected.xml")));

    // And what was written loads back to the same table.
    BindingTable again;
    ASSERT_TRUE(again.load(dir / "record.xml"));
    // The written form must parse back to equal bindings, including the vendor page code and the
    // unknown type and play mode values.
    EXPECT_EQ(again.bindings(), table.bindings());
}

TEST(BindingTable, KeyCodesKeepAll32Bits) {
    // The record's code and its item's code are parsed alike: "1ffffffff" and "-1" both give
    // 0xFFFFFFFF, while "x1" and the empty text give 0.
    struct Case {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"70004", 0x70004},
        {"0x70004", 0x70004},
        {"ff00ff01", 0xFF00FF01},
        {"80000000", 0x80000000},
        {"1ffffffff", 0xFFFFFFFF},
        {"-1", 0xFFFFFFFF},
        {"x1", 0},
        {"", 0},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        writeFile(dir / "record.xml", std::string("<record code=\"") + c.text + "\"><item code=\"" +
                                          c.text + "\"/></record>");
        BindingTable table;
        ASSERT_TRUE(table.load(dir / "record.xml")) << c.text;
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table.bindings()[0].code, c.code) << c.text;
        EXPECT_EQ(table.bindings()[0].steps.at(0).code, c.code) << c.text;

        // Written back and read again, the code is unchanged.
        ASSERT_TRUE(table.save());
        BindingTable again;
        ASSERT_TRUE(again.load(dir / "record.xml"));
        EXPECT_EQ(again.bindings()[0].code, c.code) << c.text;
    }
}

TEST(BindingTable, EmptyTableIsTheDeclarationAlone) {
    TempFolder dir;
    writeFile(dir / "record.xml", readFile(fixture("record_expected.xml")));
    BindingTable table;
    ASSERT_TRUE(table.load(dir / "record.xml"));
    // clearAll writes at once: the file that held the full expected fixture shrinks to the XML
    // declaration alone.
    table.clearAll();
    EXPECT_EQ(readFile(dir / "record.xml"), "<?xml version=\"1.0\"?>\n");
    EXPECT_EQ(table.size(), 0u);

    BindingTable reloaded;
    // A successful load replaces the table, so this binding must vanish, and a file of only the
    // declaration gives zero bindings.
    reloaded.set(binding(1));
    EXPECT_TRUE(reloaded.load(dir / "record.xml"));
    EXPECT_EQ(reloaded.size(), 0u);
}

TEST(BindingTable, SetAppendsNewCodesAndSavesButReplacesInPlaceWithoutSaving) {
    TempFolder dir;
    writeFile(dir / "record.xml",
              "<record code=\"1\" name=\"first\"/><record code=\"2\" name=\"two\"/>"
              "<record code=\"1\" name=\"dup\"/>");
    BindingTable table;
    ASSERT_TRUE(table.load(dir / "record.xml"));
    std::string before = readFile(dir / "record.xml");

    // Code 1 already exists twice; only the first record, "first", is replaced, keeping its place
    // ahead of "two" and leaving "dup".
    table.set(binding(1, "replaced"));
    EXPECT_EQ(names(table.bindings()), (std::vector<std::string>{"replaced", "two", "dup"}));
    EXPECT_EQ(table.find(1)->name, "replaced");
    EXPECT_EQ(readFile(dir / "record.xml"), before); // not written

    // Code 3 is new: it goes to the end, and the save writes the whole table, the earlier unsaved
    // replacement included.
    table.set(binding(3, "new"));
    EXPECT_EQ(names(table.bindings()), (std::vector<std::string>{"replaced", "two", "dup", "new"}));
    BindingTable saved;
    ASSERT_TRUE(saved.load(dir / "record.xml"));
    EXPECT_EQ(saved.bindings(), table.bindings());

    // remove takes the first match only and does not write.
    before = readFile(dir / "record.xml");
    EXPECT_TRUE(table.remove(1));
    EXPECT_EQ(names(table.bindings()), (std::vector<std::string>{"two", "dup", "new"}));
    EXPECT_FALSE(table.remove(99));
    EXPECT_EQ(readFile(dir / "record.xml"), before);
    EXPECT_EQ(table.find(99), nullptr);
}

TEST(BindingTable, FailedLoadKeepsBindingsButRemembersThePath) {
    TempFolder dir;
    BindingTable table;
    EXPECT_FALSE(table.save()); // never loaded: no path
    table.set(binding(7, "kept"));

    EXPECT_FALSE(table.load({}));
    EXPECT_TRUE(table.path().empty());

    writeFile(dir / "bad.xml", "<record code=\"1\"");
    // Unterminated XML fails to parse, and the next load fails on a missing file, yet neither
    // touches the "kept" binding.
    EXPECT_FALSE(table.load(dir / "bad.xml"));
    EXPECT_FALSE(table.load(dir / "record.xml"));
    EXPECT_EQ(names(table.bindings()), std::vector<std::string>{"kept"});
    EXPECT_TRUE(table.save()); // creates record.xml where the failed load looked
    BindingTable saved;
    ASSERT_TRUE(saved.load(dir / "record.xml"));
    EXPECT_EQ(saved.bindings(), table.bindings());

    EXPECT_FALSE(table.load(dir / "missing" / "record.xml"));
    EXPECT_FALSE(table.save());
}

TEST(BindingTable, SnapshotsStayUnchangedAfterLaterChanges) {
    BindingTable table;
    table.set(binding(1, "one"));
    // The snapshot is taken while the table holds "one"; replacing and clearing afterwards must
    // leave it intact, while a new snapshot shows the empty table.
    auto held = table.snapshot();
    table.set(binding(1, "changed"));
    table.clearAll();
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ((*held)[0].name, "one");
    EXPECT_TRUE(table.snapshot()->empty());
    EXPECT_EQ(findBinding(*held, 1), &(*held)[0]);
}

// One thread changes the table without pause while another walks snapshots; under
// ThreadSanitizer this shows that the reader needs no lock.
TEST(BindingTable, ReaderWalksSnapshotsWhileTheWindowThreadChangesTheTable) {
    BindingTable table;
    std::atomic<bool> done{false};
    // The reader loops until done, checking on every snapshot that each binding it sees was
    // published whole.
    std::thread reader([&] {
        while (!done.load()) {
            auto snap = table.snapshot();
            for (const auto& b : *snap) {
                // Every published binding is whole: its name matches its code.
                EXPECT_EQ(b.name, std::to_string(b.code));
            }
        }
    });
    // Each round sets codes 0 to 7 (appending those absent, replacing the rest in place), removes
    // one, and clears at rounds 0, 50, ..., 250, so every kind of change races the reader.
    for (uint32_t round = 0; round < 300; ++round) {
        for (uint32_t code = 0; code < 8; ++code)
            table.set(binding(code, std::to_string(code)));
        table.remove(round % 8);
        if (round % 50 == 0)
            table.clearAll();
    }
    done = true;
    reader.join();
}

// Reads the virtual keyboard's report descriptor with a small HID item parser of our own, so a
// slip in an item's size, sign or order shows up here rather than as a device the kernel
// refuses or misreads.

#include "drivers/vhidev/VhidevReports.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

using namespace keylume::vhidev;

namespace {

// data holds the item's bytes in little-endian order without sign extension; size is 0, 1, 2 or 4.
// The defaulted == compares name, data and size, so an item of the right value but the wrong width
// still fails.
struct Item {
    std::string name;
    uint32_t data = 0; // raw, unsigned
    int size = 0;      // data bytes
    bool operator==(const Item&) const = default;
};

// Only short items whose tags appear in this table are recognised.
std::string itemName(uint8_t prefix) {
    static const std::map<uint8_t, std::string> names = {
        {0x80, "Input"},       {0x90, "Output"},         {0xA0, "Collection"},
        {0xB0, "Feature"},     {0xC0, "End Collection"}, {0x04, "Usage Page"},
        {0x14, "Logical Min"}, {0x24, "Logical Max"},    {0x74, "Report Size"},
        {0x84, "Report ID"},   {0x94, "Report Count"},   {0x08, "Usage"},
        {0x18, "Usage Min"},   {0x28, "Usage Max"},
    };
    // Masking with 0xFC drops the two size bits, leaving tag and type: 0x26, a two-byte Logical
    // Max, looks up 0x24.
    auto it = names.find(prefix & 0xFC);
    return it == names.end() ? "?" : it->second;
}

// Short items only; a long item or an item running past the end fails the parse.
std::vector<Item> parseItems(std::span<const uint8_t> d, std::string& error) {
    std::vector<Item> items;
    for (size_t i = 0; i < d.size();) {
        const uint8_t prefix = d[i];
        // 0xFE is the prefix of an HID long item, which this parser does not read.
        if (prefix == 0xFE) {
            error = "long item at " + std::to_string(i);
            return {};
        }
        // Size code 3 means four bytes, not three: prefix 0x27 carries four data bytes.
        const int size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // The bounds are checked before any data byte is read.
        if (i + 1 + size > d.size()) {
            error = "item at " + std::to_string(i) + " runs past the end";
            return {};
        }
        uint32_t data = 0;
        // Little-endian assembly: the bytes FF 00 give 0x00FF, that is 255.
        for (int b = 0; b < size; ++b)
            data |= uint32_t(d[i + 1 + b]) << (8 * b);
        items.push_back({itemName(prefix), data, size});
        // An unknown tag fails the whole parse, so the comparison below never sees placeholder
        // items.
        if (items.back().name == "?") {
            error = "unknown item at " + std::to_string(i);
            return {};
        }
        i += 1 + size;
    }
    return items;
}

// Sign-extends from the item's width: 0x81 in one byte is -127, while 0x0081 in two bytes is 129.
int32_t asSigned(const Item& item) {
    switch (item.size) {
    case 1:
        return int8_t(item.data);
    case 2:
        return int16_t(item.data);
    default:
        return int32_t(item.data);
    }
}

} // namespace

TEST(VhidevDescriptor, ItemByItem) {
    std::string error;
    const auto items = parseItems(reportDescriptor(), error);
    ASSERT_TRUE(error.empty()) << error;

    // Logical Max 255 and Usage Max 0xFF take two bytes because one byte would read them as -1;
    // Report Count 256 does not fit in a byte at all.
    const std::vector<Item> expected = {
        // vendor collection: output report 5, 63 bytes
        {"Usage Page", 0xFF00, 2},
        {"Usage", 0x01, 1},
        {"Collection", 1, 1},
        {"Report ID", 5, 1},
        {"Usage", 0x01, 1},
        {"Logical Min", 0, 1},
        {"Logical Max", 255, 2},
        {"Report Size", 8, 1},
        {"Report Count", 63, 1},
        {"Output", 0x02, 1},
        {"End Collection", 0, 0},
        // keyboard: report 1, reserved byte, 256-bit bitmap
        {"Usage Page", 0x01, 1},
        {"Usage", 0x06, 1},
        {"Collection", 1, 1},
        {"Report ID", 1, 1},
        {"Report Size", 8, 1},
        {"Report Count", 1, 1},
        {"Input", 0x01, 1},
        {"Usage Page", 0x07, 1},
        {"Usage Min", 0x00, 1},
        {"Usage Max", 0xFF, 2},
        {"Logical Min", 0, 1},
        {"Logical Max", 1, 1},
        {"Report Size", 1, 1},
        {"Report Count", 256, 2},
        {"Input", 0x02, 1},
        {"End Collection", 0, 0},
        // mouse: report 2, eight buttons, X, Y, wheel
        {"Usage Page", 0x01, 1},
        {"Usage", 0x02, 1},
        {"Collection", 1, 1},
        {"Report ID", 2, 1},
        {"Usage", 0x01, 1},
        {"Collection", 0, 1},
        {"Usage Page", 0x09, 1},
        {"Usage Min", 1, 1},
        {"Usage Max", 8, 1},
        {"Logical Min", 0, 1},
        {"Logical Max", 1, 1},
        {"Report Size", 1, 1},
        {"Report Count", 8, 1},
        {"Input", 0x02, 1},
        {"Usage Page", 0x01, 1},
        {"Usage", 0x30, 1},
        {"Usage", 0x31, 1},
        {"Usage", 0x38, 1},
        {"Logical Min", 0x81, 1},
        {"Logical Max", 0x7F, 1},
        {"Report Size", 8, 1},
        {"Report Count", 3, 1},
        {"Input", 0x06, 1},
        {"End Collection", 0, 0},
        {"End Collection", 0, 0},
        // consumer control: report 3, one 16-bit usage
        {"Usage Page", 0x0C, 1},
        {"Usage", 0x01, 1},
        {"Collection", 1, 1},
        {"Report ID", 3, 1},
        {"Usage Min", 0, 1},
        {"Usage Max", 0xFFF, 2},
        {"Logical Min", 0, 1},
        {"Logical Max", 0xFFF, 2},
        {"Report Size", 16, 1},
        {"Report Count", 1, 1},
        {"Input", 0x00, 1},
        {"End Collection", 0, 0},
        // system control: report 4, one 16-bit usage
        {"Usage Page", 0x01, 1},
        {"Usage", 0x80, 1},
        {"Collection", 1, 1},
        {"Report ID", 4, 1},
        {"Usage Min", 0x80, 1},
        {"Usage Max", 0xB7, 1},
        {"Logical Min", 0x80, 2},
        {"Logical Max", 0xB7, 2},
        {"Report Size", 16, 1},
        {"Report Count", 1, 1},
        {"Input", 0x00, 1},
        {"End Collection", 0, 0},
    };
    // Comparing sizes first keeps the indexed loop within both vectors.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i], expected[i]) << "item " << i << " is " << items[i].name;
}

// Walks the items as a host does and checks what it would make of the device: the top-level
// collections, every report's length, sane logical ranges and balanced collections.
TEST(VhidevDescriptor, ReportsAsTheHostSeesThem) {
    std::string error;
    const auto items = parseItems(reportDescriptor(), error);
    ASSERT_TRUE(error.empty()) << error;

    // Global items (page, size, count, id, logical range) persist across the main items that
    // follow, as a host keeps them.
    uint32_t page = 0, reportSize = 0, reportCount = 0, reportId = 0;
    int32_t logicalMin = 0, logicalMax = 0;
    uint32_t lastUsage = 0;
    int depth = 0;
    std::vector<std::pair<uint32_t, uint32_t>> topLevel;
    std::map<uint32_t, uint32_t> inputBits, outputBits;
    for (const auto& it : items) {
        if (it.name == "Usage Page")
            page = it.data;
        else if (it.name == "Usage")
            lastUsage = it.data;
        else if (it.name == "Report Size")
            reportSize = it.data;
        else if (it.name == "Report Count")
            reportCount = it.data;
        else if (it.name == "Report ID")
            reportId = it.data;
        else if (it.name == "Logical Min")
            logicalMin = asSigned(it);
        else if (it.name == "Logical Max")
            logicalMax = asSigned(it);
        else if (it.name == "Collection") {
            // Only collections at depth 0 are recorded, paired with the page and usage in effect
            // when each one opens.
            if (depth++ == 0)
                topLevel.emplace_back(page, lastUsage);
        } else if (it.name == "End Collection") {
            // The post-decrement means the check sees the depth before the End Collection.
            ASSERT_GT(depth--, 0) << "unbalanced End Collection";
        } else if (it.name == "Input" || it.name == "Output") {
            EXPECT_LE(logicalMin, logicalMax) << it.name << " of report " << reportId;
            // Bits are summed per report id. The keyboard gets 8×1 + 1×256 = 264 bits (33 bytes)
            // and the mouse 8 + 3×8 = 32 bits (4 bytes).
            ASSERT_NE(reportId, 0u) << "every report of the device is numbered";
            (it.name == "Input" ? inputBits : outputBits)[reportId] += reportSize * reportCount;
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(topLevel,
              (std::vector<std::pair<uint32_t, uint32_t>>{
                  {0xFF00, 0x01}, {0x01, 0x06}, {0x01, 0x02}, {0x0C, 0x01}, {0x01, 0x80}}));
    // The only output report is the block: 63 bytes of 8 bits under kBlockReportId.
    EXPECT_EQ(outputBits, (std::map<uint32_t, uint32_t>{{kBlockReportId, kBlockPayload * 8}}));
    ASSERT_EQ(inputBits.size(), 4u);
    for (const auto& [id, bits] : inputBits) {
        EXPECT_EQ(bits % 8, 0u);
        // inputReportSize must therefore give the length without the id byte; the keyboard's is
        // 33, one less than the 34-byte report expected below.
        EXPECT_EQ(bits / 8, inputReportSize(static_cast<uint8_t>(id))) << "input report " << id;
    }
    // A block is the output report: its id and 63 bytes.
    EXPECT_EQ(1 + kBlockPayload, 64u);
}

TEST(VhidevReports, BlockBecomesTheInputReportItNames) {
    // Pads the given head with zeros to a full 64-byte block.
    auto block = [](std::vector<uint8_t> head) {
        head.resize(64, 0);
        return head;
    };
    // Byte 0 is the block's report id, byte 1 names the input report, and the payload follows; the
    // report keeps the id and drops the block's first byte.
    std::vector<uint8_t> keys = block({0x05, 0x01, 0x00, 0x30});
    // Block byte 31 becomes report byte 30, because each payload byte moves down by one.
    keys[2 + 29] = 0x02; // Left Shift
    std::vector<uint8_t> expectedKeys(34, 0);
    expectedKeys[0] = 1;
    expectedKeys[2] = 0x30;
    expectedKeys[30] = 0x02;

    struct Case {
        std::vector<uint8_t> block;
        std::optional<std::vector<uint8_t>> report;
    };
    // The mouse block's trailing 0xAA lies past the 4-byte payload and is dropped. The short
    // keyboard block fails because a keyboard report needs 2 + 33 = 35 block bytes.
    const Case cases[] = {
        {keys, expectedKeys},
        {block({0x05, 0x02, 0x81, 0x30, 0xFF, 0x01, 0xAA}),
         std::vector<uint8_t>{2, 0x81, 0x30, 0xFF, 0x01}},
        {block({0x05, 0x03, 0xE9, 0x00}), std::vector<uint8_t>{3, 0xE9, 0x00}},
        {block({0x05, 0x04, 0x82, 0x00}), std::vector<uint8_t>{4, 0x82, 0x00}},
        {{0x05, 0x03, 0xE9, 0x00}, std::vector<uint8_t>{3, 0xE9, 0x00}}, // just long enough
        {block({0x06, 0x01, 0x04}), std::nullopt},                       // not our output report
        {block({0x05, 0x00, 0x04}), std::nullopt}, // id 0 names no input report
        {block({0x05, 0x05, 0x04}), std::nullopt}, // nor does id 5
        {{0x05, 0x01, 0x00, 0x10}, std::nullopt},  // too short for a keyboard report
        {{0x05}, std::nullopt},
        {{}, std::nullopt},
    };
    // The index is printed so a failure names its case.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(blockToInputReport(cases[i].block), cases[i].report) << "case " << i;
}

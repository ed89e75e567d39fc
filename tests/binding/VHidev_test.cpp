#include "binding/VHidev.h"
#include "platform/sim/SimVirtualHid.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using namespace keylume;
using sim::SimVirtualHid;

namespace {

// Another HID interface in the system, with configurable ids.
class OtherInterface : public sim::SimHidInterface {
public:
    OtherInterface(int32_t vid, int32_t pid, uint16_t page, uint16_t usage, std::string path)
        : vid_(vid), pid_(pid), page_(page), usage_(usage), path_(std::move(path)) {}
    platform::HidEnumEntry entry() const override {
        platform::HidEnumEntry e;
        e.path = path_;
        e.vendorId = vid_;
        e.productId = pid_;
        return e; // usage page left unread: the search must ask the open handle
    }
    platform::HidCaps caps() const override { return {page_, usage_, 0, 64, 0}; }
    bool getFeature(uint8_t*, size_t) override { return false; }
    bool setFeature(const uint8_t*, size_t) override { return false; }
    size_t write(const uint8_t*, size_t length, std::chrono::milliseconds) override {
        ++writes;
        return length;
    }
    int writes = 0;

private:
    int32_t vid_, pid_;
    uint16_t page_, usage_;
    std::string path_;
};

class VHidevTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.attach(device);
        ASSERT_TRUE(vhidev.open());
    }
    // The report bytes of the last block (offset 2 on), as many as the report has.
    std::vector<uint8_t> lastReport(size_t n) const {
        auto blocks = device->blocks();
        auto& b = blocks.back();
        return {b.begin() + 2, b.begin() + 2 + static_cast<long>(n)};
    }
    sim::SimHidBackend backend;
    std::shared_ptr<SimVirtualHid> device = std::make_shared<SimVirtualHid>();
    VHidev vhidev{backend};
};

} // namespace

TEST_F(VHidevTest, KeyboardBitmapKeepsKeysThatAreDown) {
    ASSERT_TRUE(vhidev.pressUsage(0x07, 0x04, true)); // A
    ASSERT_TRUE(vhidev.pressUsage(0x07, 0x05, true)); // B
    auto blocks = device->blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0][3], 0x10);
    EXPECT_EQ(blocks[1][3], 0x30); // keyboard report byte 1: both bits

    ASSERT_TRUE(vhidev.pressUsage(0x07, 0x04, false));
    EXPECT_EQ(lastReport(2), (std::vector<uint8_t>{0x00, 0x20}));

    ASSERT_TRUE(vhidev.pressUsage(0x07, 0xE1, true)); // Left Shift
    auto shift = lastReport(33);
    EXPECT_EQ(shift[29], 0x02);
    EXPECT_EQ(device->keysDown(), (std::vector<uint8_t>{0x05, 0xE1}));

    // Only the low byte of the usage names the key.
    ASSERT_TRUE(vhidev.pressUsage(0x07, 0x0105, false));
    EXPECT_EQ(device->keysDown(), (std::vector<uint8_t>{0xE1}));
}

TEST_F(VHidevTest, OutputBlockLayout) {
    ASSERT_TRUE(vhidev.pressUsage(0x07, 0xFF, true));
    auto b = device->blocks().back();
    ASSERT_EQ(b.size(), 64u);
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 0x05;
    expected[1] = 0x01;
    expected[2 + 1 + 31] = 0x80; // usage 0xFF: last bitmap byte, top bit
    EXPECT_EQ(b, expected);

    // Id 0 puts the data at offset 1; overlong data is cut to what the block holds.
    std::vector<uint8_t> data(80);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    auto withId = VHidev::buildBlock(data.data(), data.size(), 3);
    auto noId = VHidev::buildBlock(data.data(), data.size(), 0);
    EXPECT_EQ(withId[1], 3);
    EXPECT_EQ(withId[2], 1);
    EXPECT_EQ(withId[63], 62);
    EXPECT_EQ(noId[0], 0x05);
    EXPECT_EQ(noId[1], 1);
    EXPECT_EQ(noId[63], 63);
}

TEST_F(VHidevTest, UsageTablePageByPage) {
    struct Case {
        uint16_t page, usage;
        bool down;
        bool written; // a block goes out and pressUsage returns true
        uint8_t id;
        std::vector<uint8_t> report; // the report's bytes in that block
    };
    // Run in order: the mouse rows build on each other.
    const Case cases[] = {
        {0x0C, 0xE9, true, true, 3, {0xE9, 0x00}}, // volume up
        {0x0C, 0xE9, false, true, 3, {0x00, 0x00}},
        {0x0C, 0x0223, true, true, 3, {0x23, 0x02}}, // two-byte media usage
        {0x0C, 0x0223, false, true, 3, {0x00, 0x00}},
        {0x01, 0x82, true, true, 4, {0x82, 0x00}}, // sleep
        {0x01, 0x82, false, true, 4, {0x00, 0x00}},
        {0x01, 0x05, true, false, 0, {}}, // below 0x80 and no axis
        {0x01, 0x01, true, false, 0, {}},
        {0x05, 0x01, true, true, 2, {0x02, 0, 0, 0}},     // mouse button 1
        {0x05, 0x09, true, true, 2, {0x02, 0, 0, 0}},     // no such button: unchanged report
        {0x05, 0x0107, true, true, 2, {0x82, 0, 0, 0}},   // low byte names the button
        {0x01, 0x30, true, true, 2, {0x82, 0x30, 0, 0}},  // X takes the usage number
        {0x01, 0x31, false, true, 2, {0x82, 0, 0x31, 0}}, // ... on release too, sent once
        {0x01, 0x38, true, true, 2, {0x82, 0, 0, 0x38}},
        {0x05, 0x01, false, true, 2, {0x80, 0, 0, 0}}, // the movement is not repeated
        {0x09, 0x01, true, false, 0, {}},              // other pages write nothing
        {0x00, 0x04, true, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "page 0x" << c.page << " usage 0x"
                                          << c.usage << " down " << c.down);
        const size_t before = device->blockCount();
        EXPECT_EQ(vhidev.pressUsage(c.page, c.usage, c.down), c.written);
        if (!c.written) {
            EXPECT_EQ(device->blockCount(), before);
            continue;
        }
        ASSERT_EQ(device->blockCount(), before + 1);
        EXPECT_EQ(device->blocks().back()[1], c.id);
        EXPECT_EQ(lastReport(c.report.size()), c.report);
    }
}

TEST_F(VHidevTest, ReleaseAllWritesFourClearedReportsInOrder) {
    vhidev.pressUsage(0x07, 0x04, true);
    vhidev.pressUsage(0x05, 0x00, true);
    vhidev.pressUsage(0x0C, 0xE9, true);
    vhidev.pressUsage(0x01, 0x81, true);
    ASSERT_TRUE(device->state().anythingDown());
    device->clearBlocks();

    vhidev.releaseAll();
    auto blocks = device->blocks();
    ASSERT_EQ(blocks.size(), 4u);
    for (uint8_t id = 1; id <= 4; ++id) {
        std::vector<uint8_t> expected(64, 0);
        expected[0] = 0x05;
        expected[1] = id;
        EXPECT_EQ(blocks[id - 1], expected);
    }
    EXPECT_FALSE(device->state().anythingDown());
}

TEST(VHidevOpen, FindsTheVendorCollectionAmongOtherInterfaces) {
    sim::SimHidBackend backend;
    auto keyboard = std::make_shared<OtherInterface>(0x1234, 0x5678, 0x0001, 0x06, "kbd");
    // Right ids, wrong collection: opened, checked and closed again.
    auto mouseCollection = std::make_shared<OtherInterface>(0xDEED, 0xFEED, 0x0001, 0x02, "col02");
    auto device = std::make_shared<SimVirtualHid>();
    backend.attach(keyboard);
    backend.attach(mouseCollection);
    backend.attach(device);

    VHidev vhidev(backend);
    EXPECT_FALSE(vhidev.isOpen());
    EXPECT_FALSE(vhidev.pressUsage(0x07, 0x04, true)); // not open: the write fails

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(vhidev.open());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\n....looking for our HID device (with UP=0xFF00 and Usage=0x01)\n"
                   "Device Attributes - PID: 0x5678, VID: 0x1234 \n"
                   "Device attributes doesn't match the sample \n"
                   "Device Attributes - PID: 0xfeed, VID: 0xdeed \n"
                   "Device Attributes - PID: 0xfeed, VID: 0xdeed \n"
                   "Success: Found my device.. \n");

    ASSERT_TRUE(vhidev.pressUsage(0x07, 0x04, true));
    EXPECT_EQ(device->keysDown(), (std::vector<uint8_t>{0x04})); // the state survived
    EXPECT_EQ(keyboard->writes + mouseCollection->writes, 0);
}

TEST(VHidevOpen, NoInterfacesOrNoMatchLeavesItClosed) {
    sim::SimHidBackend backend;
    VHidev vhidev(backend);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(vhidev.open());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find("Error: No active device interfaces found.\n Is the sample driver loaded?\n"),
        std::string::npos);

    backend.attach(std::make_shared<OtherInterface>(0x1234, 0x5678, 0xFF00, 0x01, "other"));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(vhidev.open());
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(vhidev.writeReport(nullptr, 0, 1));
}

TEST(VHidevOpen, KeepsOneOfTwoDevicesAndReopensAfterUnplug) {
    sim::SimHidBackend backend;
    auto first = std::make_shared<SimVirtualHid>(0);
    auto second = std::make_shared<SimVirtualHid>(1);
    backend.attach(first);
    backend.attach(second);
    VHidev vhidev(backend);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(vhidev.open());
    ::testing::internal::GetCapturedStdout();
    vhidev.pressUsage(0x07, 0x04, true);
    EXPECT_EQ(first->blockCount() + second->blockCount(), 1u);

    // The kept device goes away: writes fail until open finds the other one.
    backend.detach(first);
    EXPECT_FALSE(vhidev.pressUsage(0x07, 0x05, true));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(vhidev.open());
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(vhidev.pressUsage(0x07, 0x06, true));
    EXPECT_EQ(second->keysDown(), (std::vector<uint8_t>{0x04, 0x05, 0x06}));
}

TEST_F(VHidevTest, FailedWriteReportsFalse) {
    device->setFailWrites(true);
    EXPECT_FALSE(vhidev.pressUsage(0x07, 0x04, true));
    EXPECT_EQ(device->blockCount(), 0u);
    device->setFailWrites(false);
    EXPECT_TRUE(vhidev.pressUsage(0x07, 0x04, false));
}

// The monitor thread and the playback thread press keys at once: no change may be lost, so the
// keys each thread leaves down are all down at the end. The two threads' keys share bitmap
// bytes, so an unguarded read-modify-write loses keys.
TEST_F(VHidevTest, ConcurrentPressesLoseNothing) {
    constexpr int kRounds = 500;
    std::latch start(3);
    auto press = [&](uint16_t firstKey) {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i)
            for (uint16_t k = firstKey; k < firstKey + 8; k += 2) {
                vhidev.pressUsage(0x07, k, true);
                vhidev.pressUsage(0x07, k, i + 1 == kRounds);
            }
    };
    std::thread monitor(press, 0x04);
    std::thread playback(press, 0x05);
    std::thread media([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i)
            vhidev.pressUsage(0x0C, 0xE9, i % 2 == 0);
    });
    monitor.join();
    playback.join();
    media.join();

    EXPECT_EQ(device->blockCount(), 2u * 2 * 4 * kRounds + kRounds);
    EXPECT_EQ(device->keysDown(),
              (std::vector<uint8_t>{0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}));
    EXPECT_EQ(device->consumerUsage(), 0);
}

// The benchmarks' ring: only the last blocks stay, oldest first, and the state still follows
// every block.
TEST_F(VHidevTest, BlockLimitKeepsTheLastBlocksInOrder) {
    device->setBlockLimit(3);
    for (uint16_t usage = 4; usage < 9; ++usage)
        vhidev.pressUsage(0x07, usage, true);
    auto blocks = device->blocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(device->blockCount(), 3u);
    SimVirtualHid::Block last = blocks.back();
    vhidev.pressUsage(0x07, 9, true);
    EXPECT_EQ(device->blocks()[1], last);
    EXPECT_EQ(device->keysDown(), (std::vector<uint8_t>{4, 5, 6, 7, 8, 9}));
    device->clearBlocks();
    EXPECT_TRUE(device->blocks().empty());
    vhidev.pressUsage(0x07, 9, false);
    EXPECT_EQ(device->blocks().size(), 1u);
}

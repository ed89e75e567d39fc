/*
 * Checks how key codes become the filter's intercept list: each code turns into a four-byte entry,
 * the list is a fixed 1024-byte block of at most 256 entries, and setInterceptList sends it
 * through a FilterMonitor only while the device is present.
 */
#include "binding/FilterMonitor.h"
#include "binding/InterceptList.h"
#include "platform/sim/FakeFilter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace keylume;
using namespace keylume::HidUsbFilter;

TEST(InterceptList, EntriesCarryTheLowUsageBytePageAndTwo) {
    std::vector<uint32_t> codes = {0x00070004, 0x000C0223, 0x000700E0};
    auto list = buildInterceptList(codes);
    // 0x000C0223 gives 23 00 0C 02. Only the low byte of usage 0x0223 survives, and the fourth
    // byte is 0x02 in every entry here.
    std::vector<uint8_t> head(list.begin(), list.begin() + 16);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x02, //
                                          0x23, 0x00, 0x0C, 0x02, //
                                          0xE0, 0x00, 0x07, 0x02, //
                                          0x00, 0x00, 0x00, 0x00}));
    // Past the three entries, from byte 12 on, the whole block stays zero.
    for (size_t i = 12; i < list.size(); ++i)
        ASSERT_EQ(list[i], 0) << i;
}

TEST(InterceptList, MoreThan256CodesSendTheFirst256) {
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < 300; ++i)
        codes.push_back(i < 256 ? 0x00070000 | i : 0x000C0000 | (i - 256));
    sim::FakeFilter filter;
    FilterMonitor monitor(filter);
    monitor.open();
    ASSERT_TRUE(setInterceptList(monitor, codes));
    auto sent = filter.interceptList();
    // 256 entries of four bytes each; the 44 consumer-page codes past the 256th leave no trace.
    ASSERT_EQ(sent.size(), 1024u);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(sent[4 * i], i) << i;
        ASSERT_EQ(sent[4 * i + 2], 0x07) << i; // no entry from the codes past the 256th
    }
}

TEST(InterceptList, NothingIsSentWhileTheDeviceIsClosed) {
    sim::FakeFilter filter;
    filter.setPresent(false);
    FilterMonitor monitor(filter);
    monitor.open();
    std::vector<uint32_t> codes = {0x00070004};
    EXPECT_FALSE(setInterceptList(monitor, codes));
    EXPECT_TRUE(filter.controls().empty());
}

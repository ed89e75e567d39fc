/*
 * Tests the filter protocol's framing. `encode` turns a Frame into bytes, and FrameDecoder
 * rebuilds frames from chunks passed to `feed` and drained with `next`; it rejects an oversized
 * frame and stays rejecting.
 */
#include "platform/FilterProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace keylume::platform::filterproto;

TEST(FilterProtocol, FramesSurviveAnySplitting) {
    Frame a{7, 0x22A000, std::vector<uint8_t>(1024, 0xAB)};
    Frame b{8, 0x226044, {}};
    auto bytes = encode(a);
    auto more = encode(b);
    bytes.insert(bytes.end(), more.begin(), more.end());
    // The second frame's 12 header bytes are its payload length, which is 0 here, then id 8, then
    // 0x226044, each as a little-endian 32-bit word.
    EXPECT_EQ((std::vector<uint8_t>(more.begin(), more.begin() + 12)),
              (std::vector<uint8_t>{0, 0, 0, 0, 8, 0, 0, 0, 0x44, 0x60, 0x22, 0}));

    // Steps of 1 and 5 bytes split headers and the 1024-byte payload mid-field, and the last step
    // feeds everything at once.
    for (size_t step : {size_t(1), size_t(5), bytes.size()}) {
        FrameDecoder decoder;
        std::vector<Frame> got;
        for (size_t off = 0; off < bytes.size(); off += step) {
            decoder.feed(bytes.data() + off, std::min(step, bytes.size() - off));
            Frame f;
            while (decoder.next(f) == FrameDecoder::Result::Ready)
                got.push_back(f);
        }
        EXPECT_EQ(got, (std::vector<Frame>{a, b})) << "step " << step;
        // Zero left buffered means both frames were consumed exactly, with no stray bytes.
        EXPECT_EQ(decoder.buffered(), 0u);
    }
}

TEST(FilterProtocol, OversizedFrameIsMalformedForGood) {
    std::vector<uint8_t> header = {0x01, 0x10, 0, 0, 9, 0, 0, 0, 1, 2, 3, 4}; // 4097 bytes
    FrameDecoder decoder;
    decoder.feed(header.data(), header.size());
    Frame f;
    // The header is still parsed enough to report id 9.
    EXPECT_EQ(decoder.next(f), FrameDecoder::Result::Malformed);
    EXPECT_EQ(f.id, 9u);
    auto good = encode({1, 2, {}});
    decoder.feed(good.data(), good.size());
    // Once malformed, a valid frame fed afterwards is still refused.
    EXPECT_EQ(decoder.next(f), FrameDecoder::Result::Malformed);
}

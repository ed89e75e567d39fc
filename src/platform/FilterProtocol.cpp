/*
 * Builds and parses the socket protocol's frames. encode writes the three header words, length
 * first, then the payload. FrameDecoder buffers whatever feed receives and hands out whole frames
 * from next, moving a read offset instead of erasing each frame. Once a header claims more than
 * kMaxPayload, the decoder stays malformed and feed drops all later input.
 */
#include "platform/FilterProtocol.h"

namespace keylume::platform::filterproto {

namespace {
// Lowest byte first: 0x01020304 is written as 04 03 02 01, and get32 reads it back the same way.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

std::vector<uint8_t> encode(const Frame& frame) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + frame.payload.size());
    // A 3-byte payload with id 7 starts 03 00 00 00 07 00 00 00.
    put32(out, uint32_t(frame.payload.size()));
    put32(out, frame.id);
    put32(out, frame.word);
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

void FrameDecoder::feed(const uint8_t* data, size_t length) {
    if (malformed_)
        return;
    // Drop what was consumed before growing, so the buffer never holds more than one frame's
    // worth of stale bytes.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > kMaxPayload) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + start_);
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + length);
}

FrameDecoder::Result FrameDecoder::next(Frame& frame) {
    if (malformed_)
        return Result::Malformed;
    if (buffered() < kHeaderBytes)
        return Result::Incomplete;
    const uint8_t* head = buffer_.data() + start_;
    uint32_t length = get32(head);
    if (length > kMaxPayload) {
        malformed_ = true;
        frame = Frame{get32(head + 4), get32(head + 8), {}};
        return Result::Malformed;
    }
    if (buffered() < kHeaderBytes + length)
        return Result::Incomplete;
    frame.id = get32(head + 4);
    frame.word = get32(head + 8);
    frame.payload.assign(head + kHeaderBytes, head + kHeaderBytes + length);
    // The consumed bytes stay in buffer_ until a later feed clears or erases them.
    start_ += kHeaderBytes + length;
    return Result::Ready;
}

} // namespace keylume::platform::filterproto

#pragma once
// Framing of the filter daemon's socket protocol (drivers/vhidflt/PROTOCOL.md), shared by the
// daemon and its client. A frame is a 12-byte header (payload length, request id, code or
// status; each 32-bit little-endian) followed by the payload.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace keylume::platform::filterproto {

constexpr size_t kHeaderBytes = 12;
// Larger than any request or reply; a frame that claims more is malformed.
constexpr uint32_t kMaxPayload = 4096;
constexpr uint32_t kProtocolVersion = 1;
// The id of the greeting the daemon sends first on every connection.
constexpr uint32_t kGreetingId = 0;

enum Status : uint32_t {
    Ok = 0,
    UnknownCode = 1, // the code names no control
    BadLength = 2,   // the input has the wrong length for the control
    Busy = 3,        // too many requests of this client are pending
    BadFrame = 4,    // the frame cannot be read; the daemon closes the connection
    Refused = 5,     // greeting only: the peer is not allowed to use the daemon
    Released = 6,    // a READ_KEY's notice, no payload: the panic chord let the keyboard go
};

struct Frame {
    uint32_t id = 0;
    uint32_t word = 0; // the control code of a request, the status of a reply
    std::vector<uint8_t> payload;
    bool operator==(const Frame&) const = default;
};

std::vector<uint8_t> encode(const Frame& frame);

// Collects bytes as they come and cuts them into frames.
class FrameDecoder {
public:
    enum class Result { Incomplete, Ready, Malformed };

    void feed(const uint8_t* data, size_t length);
    // Ready fills frame and consumes it. Malformed is final: the stream cannot be resynchronised;
    // frame.id then holds the id of the bad header so that the reply can name it.
    Result next(Frame& frame);
    // Bytes received but not yet part of a whole frame.
    size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    bool malformed_ = false;
};

} // namespace keylume::platform::filterproto

#pragma once
// The thin layer between the daemon and the system's input devices: sources of key changes
// (the keyboard's event devices, or the simulated input), how to find them as they come and go,
// and the sink that forwarded keys go to (our virtual keyboard, or a log). Tests put pipes and
// sockets behind it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace keylume::vhidflt {

struct RawKey {
    uint16_t keycode = 0;
    int32_t value = 0;            // 1 down, 0 up, 2 repeat
    std::optional<uint32_t> scan; // the HID usage the kernel reported with it (page << 16 | usage)
    bool operator==(const RawKey&) const = default;
};

class KeySource {
public:
    virtual ~KeySource() = default;
    virtual int fd() const = 0; // readable when key changes are waiting
    // Appends what can be read without blocking. False when the device is gone.
    virtual bool read(std::vector<RawKey>& out) = 0;
    // Takes or ends exclusive use of the device. False when the system refused.
    virtual bool setGrab(bool on) = 0;
    virtual bool anyKeyDown() = 0;
    virtual std::string name() const = 0;
    // Lights an LED of the keyboard (Caps Lock and the like), as the system asks our virtual
    // keyboard to; nothing where there are no LEDs.
    virtual void setLed(uint16_t, int32_t) {}
};

class KeySourceFinder {
public:
    virtual ~KeySourceFinder() = default;
    // Readable when sources may have come or gone; -1 when nothing needs watching.
    virtual int changeFd() const = 0;
    // The sources present now that are not among the open ones (called at start and whenever
    // changeFd is readable).
    virtual std::vector<std::unique_ptr<KeySource>> scan(const std::vector<std::string>& open) = 0;
};

class KeySink {
public:
    virtual ~KeySink() = default;
    virtual void emit(uint16_t keycode, int32_t value, uint32_t usageCode) = 0;
    // False when keys cannot be forwarded: the keyboard must then not be grabbed.
    virtual bool ready() const = 0;
    // Makes the device keys are forwarded to, for sinks that make it only once a keyboard is
    // there to grab; true when the sink is ready.
    virtual bool create() { return ready(); }
    // Readable when the system has set LEDs of the virtual keyboard; -1 when it has none.
    virtual int ledFd() const { return -1; }
    // The LED changes (code, value) waiting on ledFd.
    virtual std::vector<std::pair<uint16_t, int32_t>> readLeds() { return {}; }
};

// The keyboard to grab: its vendor id, never 0, and its product id (0: any of the vendor's).
struct KeyboardIds {
    uint16_t vendor = 0;
    uint16_t product = 0;
    bool matches(uint16_t deviceVendor, uint16_t deviceProduct) const {
        return vendor != 0 && deviceVendor == vendor && (product == 0 || deviceProduct == product);
    }
};
// The ids config.xml gives, when they name a keyboard: not without a vendor id (0), which many
// of the system's own devices read, power buttons among them; not with an id beyond 16 bits,
// which no device has.
std::optional<KeyboardIds> keyboardIds(int32_t vendorId, int32_t productId);

// What an event device can report, as the kernel's capability bitmaps tell (EVIOCGBIT): bit n of
// a map is byte n / 8, bit n % 8.
struct DeviceCapabilities {
    std::vector<uint8_t> events, keys, relative, absolute;
    static bool has(const std::vector<uint8_t>& map, unsigned bit) {
        return bit / 8 < map.size() && (map[bit / 8] >> (bit % 8) & 1);
    }
};
// Whether a device of the keyboard is one the filter takes: it has keys a keyboard types (the
// keyboard's keys and its media and system keys) and moves no pointer. A keyboard's consumer
// collection has a wheel and a volume axis besides its keys, and is taken; a pointer collection
// (X and Y, mouse buttons, touch) would lose its motion through our key-only virtual keyboard,
// and is left to the system.
bool isKeyDevice(const DeviceCapabilities& caps);

// Real devices: the event devices of the keyboard, watched for plugging; our own uinput
// virtual keyboard, made by its create().
std::unique_ptr<KeySourceFinder> makeEvdevFinder(KeyboardIds keyboard);
// Finds nothing: for a configuration that names no keyboard.
std::unique_ptr<KeySourceFinder> makeNoKeyboardFinder();
std::unique_ptr<KeySink> makeUinputSink();
// One event device read from fd (taken over); grabbing and key state use ioctls, which fail
// harmlessly on anything but an event device.
std::unique_ptr<KeySource> makeEvdevSource(int fd, std::string name);

// Simulated input: key changes are text lines "<usage code in hex> <value>" ("70004 1") from
// connections to a socket of its own, each connection standing for one plugged device;
// forwarded keys are appended to a log as "forward <usage code, 8 hex digits> <value>".
std::unique_ptr<KeySourceFinder> makeSimulatedFinder(const std::string& socketPath);
std::unique_ptr<KeySink> makeLogSink(const std::string& logPath);

} // namespace keylume::vhidflt

#include "InputLayer.h"
#include "config/DeviceConfig.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <linux/input.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

using namespace keylume::vhidflt;

TEST(EvdevSource, PairsEachKeyWithTheScanCodeOfItsPacket) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    auto source = makeEvdevSource(fds[0], "pipe");
    auto event = [](uint16_t type, uint16_t code, int32_t value) {
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        return e;
    };
    input_event events[] = {
        event(EV_MSC, MSC_SCAN, 0x70004), event(EV_KEY, KEY_A, 1),
        event(EV_SYN, SYN_REPORT, 0),     event(EV_KEY, KEY_A, 2),
        event(EV_SYN, SYN_REPORT, 0),                                   // repeats carry no scan
        event(EV_MSC, MSC_SCAN, 0xC00E9), event(EV_SYN, SYN_REPORT, 0), // a scan with no key
        event(EV_KEY, KEY_A, 0),
    };
    // Half an event first: the source waits for the rest.
    auto* bytes = reinterpret_cast<const char*>(events);
    ASSERT_EQ(::write(fds[1], bytes, 10), 10);
    std::vector<RawKey> keys;
    EXPECT_TRUE(source->read(keys));
    EXPECT_TRUE(keys.empty());
    ASSERT_EQ(::write(fds[1], bytes + 10, sizeof events - 10), ssize_t(sizeof events - 10));
    EXPECT_TRUE(source->read(keys));
    EXPECT_EQ(keys, (std::vector<RawKey>{{KEY_A, 1, 0x70004u}, {KEY_A, 2, {}}, {KEY_A, 0, {}}}));
    // Not an event device: no grab, no key state, no harm.
    EXPECT_FALSE(source->setGrab(true));
    EXPECT_FALSE(source->anyKeyDown());

    ::close(fds[1]);
    EXPECT_FALSE(source->read(keys)); // gone
}

TEST(EvdevSource, LedChangesAreWrittenToTheDevice) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    auto source = makeEvdevSource(fds[0], "socket");
    source->setLed(LED_CAPSL, 1);
    input_event got[2] = {};
    ASSERT_EQ(::read(fds[1], got, sizeof got), ssize_t(sizeof got));
    EXPECT_EQ(got[0].type, EV_LED);
    EXPECT_EQ(got[0].code, LED_CAPSL);
    EXPECT_EQ(got[0].value, 1);
    EXPECT_EQ(got[1].type, EV_SYN);
    ::close(fds[1]);
}

namespace {

// A capability map as /proc/bus/input/devices shows it ("B: KEY=e080ffdf01cfffff fffe..."): hex
// words of 64 bits, the most significant first.
std::vector<uint8_t> bitmap(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    std::vector<uint8_t> map;
    for (auto w = words.rbegin(); w != words.rend(); ++w) {
        uint64_t value = std::stoull(*w, nullptr, 16);
        for (int i = 0; i < 8; ++i)
            map.push_back(uint8_t(value >> (8 * i)));
    }
    return map;
}

} // namespace

TEST(EvdevFinder, TakesTheKeyboardsKeyDevicesAndLeavesPointers) {
    // The devices of the kernel rig, from its /proc/bus/input/devices (EV, KEY, REL, ABS).
    struct Case {
        const char* name;
        const char *ev, *key, *rel, *abs;
        bool taken;
    } cases[] = {
        {"stand-in keyboard", "120013", "e080ffdf01cfffff fffffffffffffffe", "", "", true},
        // Its consumer collection: media keys, with AC Pan (REL_HWHEEL) and Volume (ABS_VOLUME).
        {"stand-in keyboard Consumer Control", "1f",
         "3f000307ff 0 0 483ffff17aff32d bfd4444600000000 1 130ff38b17d000 677bfad9415fed "
         "19ed68000004400 10000002",
         "1040", "100000000", true},
        {"virtual keyboard Mouse", "17", "ff0000 0 0 0 0", "903", "", false},
        {"PS/2 mouse", "7", "1f0000 0 0 0 0", "143", "", false},
        {"Power Button", "3", "10000000000000 0", "", "", true},
        {"PC Speaker", "40001", "", "", "", false},
        {"touch screen", "b", "400 0 0 0 0 0", "", "3", false},
    };
    for (const auto& c : cases) {
        DeviceCapabilities caps{bitmap(c.ev), bitmap(c.key), bitmap(c.rel), bitmap(c.abs)};
        EXPECT_EQ(isKeyDevice(caps), c.taken) << c.name;
    }
}

TEST(KeyboardIds, OnlyAVendorIdNamesAKeyboard) {
    // The shipped config.xml's keyboard.
    keylume::DeviceConfig shipped;
    shipped.load(
        std::filesystem::path(KEYLUME_TEST_DATA).parent_path().parent_path().parent_path());
    const auto keyboard = keyboardIds(shipped.vendorId, shipped.productId);
    ASSERT_TRUE(keyboard);
    const uint16_t vendor = keyboard->vendor, product = keyboard->product;
    EXPECT_TRUE(keyboard->matches(vendor, product));
    EXPECT_FALSE(keyboard->matches(vendor, uint16_t(product + 1)));
    EXPECT_FALSE(keyboard->matches(uint16_t(vendor + 1), product));
    EXPECT_TRUE(keyboardIds(vendor, 0)->matches(vendor, uint16_t(product + 1))); // any product

    // Vendor id 0 (which power buttons and other built-in devices read) names nothing, and
    // neither do ids that would only match once cut to 16 bits.
    const std::pair<int32_t, int32_t> none[] = {
        {0, 0},  {0, product}, {0x10000, 0}, {0x10000 | vendor, product}, {vendor, 0x10000},
        {-1, 0}, {vendor, -1},
    };
    for (auto [v, p] : none)
        EXPECT_FALSE(keyboardIds(v, p)) << v << ":" << p;
    EXPECT_FALSE(KeyboardIds{}.matches(0, 0));
}

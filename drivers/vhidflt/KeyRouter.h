#pragma once
// Where each key change of the grabbed keyboard goes: to the program only (the intercept list
// names the key), or on to the system through our own virtual keyboard. A key's release, and
// its repeats, go where its press went, whatever the list says by then. Pure: the daemon feeds
// it key changes and does what it decides.

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace keylume::vhidflt {

// The keys of an intercept list, matched as the list names them: usage page and the low
// 8 bits of the usage.
class InterceptSet {
public:
    // Reads a list of 4-byte entries (usage low byte, 0, usage page, flags); all-zero entries
    // and entries of page 0 name no key. Extra bytes after the last whole entry are ignored.
    static InterceptSet parse(std::span<const uint8_t> list);

    bool contains(uint8_t usagePage, uint16_t usage) const {
        return bits_.test(size_t(usagePage) << 8 | (usage & 0xFF));
    }
    void add(uint8_t usagePage, uint8_t usageLow) { bits_.set(size_t(usagePage) << 8 | usageLow); }
    void merge(const InterceptSet& other) { bits_ |= other.bits_; }
    bool empty() const { return bits_.none(); }
    bool operator==(const InterceptSet&) const = default;

private:
    std::bitset<65536> bits_;
};

struct KeyChange {
    uint16_t keycode = 0; // Linux key code
    int32_t value = 0;    // 1 down, 0 up, 2 repeat
    uint8_t usagePage = 0;
    uint16_t usage = 0;
};

struct RouteDecision {
    bool report = false;  // tell the program (presses and releases, not repeats)
    bool forward = false; // re-emit through the virtual keyboard
    bool panic = false;   // the panic chord has just been completed
};

// The panic chord's keys (Backspace, Escape, Enter) go on to the system at once like any other
// key: holding them back until they proved to be no chord would delay every Enter to its release
// and every held Backspace to its first repeat. When the chord completes, the caller ends the
// grab and detach() releases what was forwarded; one stray Enter, Escape or Backspace may have
// been typed by then, the price of an emergency exit that never slows typing.
class KeyRouter {
public:
    void setIntercepted(const InterceptSet& set) { intercepted_ = set; }
    const InterceptSet& intercepted() const { return intercepted_; }

    // grabbed: whether the system sees the keyboard only through us. When not, nothing is
    // forwarded (the system already has the key) and nothing can be withheld.
    RouteDecision route(const KeyChange& change, bool grabbed);

    // The grab ends: returns the keys that went to the system through us and are still down,
    // so the caller can release them there; from now on their releases are the system's own.
    std::vector<KeyChange> detach();

    bool anyDown() const;

private:
    enum class Went : uint8_t { Up, Program, System, Direct };
    static constexpr size_t kKeys = 0x300;

    InterceptSet intercepted_;
    std::array<Went, kKeys> went_{};
    std::array<KeyChange, kKeys> pressed_{}; // the press that each key down came with
};

} // namespace keylume::vhidflt

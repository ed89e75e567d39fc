#include "KeyRouter.h"

#include <algorithm>
#include <linux/input-event-codes.h>

namespace keylume::vhidflt {

InterceptSet InterceptSet::parse(std::span<const uint8_t> list) {
    InterceptSet set;
    for (size_t i = 0; i + 4 <= list.size(); i += 4) {
        uint8_t usageLow = list[i];
        uint8_t page = list[i + 2];
        if (page != 0)
            set.add(page, usageLow);
    }
    return set;
}

namespace {

bool isChordKey(uint16_t keycode) {
    return keycode == KEY_BACKSPACE || keycode == KEY_ESC || keycode == KEY_ENTER;
}

} // namespace

// Moves held presses into d.before: all of them (only = 0), or that key's alone.
void KeyRouter::forwardHeld(RouteDecision& d, uint16_t only) {
    size_t kept = 0;
    for (size_t i = 0; i < heldCount_; ++i) {
        const uint16_t k = held_[i];
        if (only != 0 && k != only) {
            held_[kept++] = k;
            continue;
        }
        if (went_[k] == Went::Held) {
            d.before[d.beforeCount++] = pressed_[k];
            went_[k] = Went::System;
        }
    }
    heldCount_ = kept;
}

RouteDecision KeyRouter::route(const KeyChange& change, bool grabbed) {
    RouteDecision d;
    if (change.keycode >= kKeys)
        return d; // no key we can forward; nothing the program binds either
    Went& went = went_[change.keycode];
    switch (change.value) {
    case 1:
        d.report = true;
        if (!grabbed)
            went = Went::Direct;
        else if (intercepted_.contains(change.usagePage, change.usage))
            went = Went::Program;
        else if (isChordKey(change.keycode) && heldCount_ < held_.size())
            went = Went::Held;
        else
            went = Went::System;
        // Another key: what was held was typed, and goes first.
        if (!isChordKey(change.keycode))
            forwardHeld(d, 0);
        if (went == Went::Held)
            held_[heldCount_++] = change.keycode;
        d.forward = went == Went::System;
        pressed_[change.keycode] = change;
        d.panic = went_[KEY_BACKSPACE] != Went::Up && went_[KEY_ESC] != Went::Up &&
                  went_[KEY_ENTER] != Went::Up && isChordKey(change.keycode);
        if (d.panic) {
            // The chord is for us alone: its held presses are dropped.
            for (size_t i = 0; i < heldCount_; ++i)
                if (went_[held_[i]] == Went::Held)
                    went_[held_[i]] = Went::Direct;
            heldCount_ = 0;
        }
        break;
    case 0:
        d.report = true;
        if (went == Went::Held)
            forwardHeld(d, change.keycode); // a tap: its press goes now, then the release
        // A release whose press we never saw (held since before the grab) goes on to the
        // system: a stray release is harmless, a withheld one leaves a key stuck.
        d.forward = went == Went::System || (went == Went::Up && grabbed);
        went = Went::Up;
        break;
    default:
        if (went == Went::Held)
            forwardHeld(d, change.keycode); // held down: the user means the key
        d.forward = went == Went::System;
        break;
    }
    return d;
}

std::vector<KeyChange> KeyRouter::detach() {
    heldCount_ = 0;
    std::vector<KeyChange> down;
    for (size_t k = 0; k < kKeys; ++k) {
        if (went_[k] == Went::System) {
            down.push_back(pressed_[k]);
            down.back().value = 0;
            went_[k] = Went::Direct;
        } else if (went_[k] == Went::Held) {
            went_[k] = Went::Direct; // never reached the system: nothing to release
        }
    }
    return down;
}

bool KeyRouter::anyDown() const {
    return std::any_of(went_.begin(), went_.end(), [](Went w) { return w != Went::Up; });
}

} // namespace keylume::vhidflt

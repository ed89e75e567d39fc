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
        else
            went = Went::System;
        pressed_[change.keycode] = change;
        d.panic = isChordKey(change.keycode) && went_[KEY_BACKSPACE] != Went::Up &&
                  went_[KEY_ESC] != Went::Up && went_[KEY_ENTER] != Went::Up;
        // The key that completes the chord is ours alone: one stray key typed is enough.
        if (d.panic && went == Went::System)
            went = Went::Direct;
        d.forward = went == Went::System;
        break;
    case 0:
        d.report = true;
        // A release whose press we never saw (held since before the grab) goes on to the
        // system: a stray release is harmless, a withheld one leaves a key stuck.
        d.forward = went == Went::System || (went == Went::Up && grabbed);
        went = Went::Up;
        break;
    default:
        d.forward = went == Went::System;
        break;
    }
    return d;
}

std::vector<KeyChange> KeyRouter::detach() {
    std::vector<KeyChange> down;
    for (size_t k = 0; k < kKeys; ++k) {
        if (went_[k] == Went::System) {
            down.push_back(pressed_[k]);
            down.back().value = 0;
            went_[k] = Went::Direct;
        }
    }
    return down;
}

bool KeyRouter::anyDown() const {
    return std::any_of(went_.begin(), went_.end(), [](Went w) { return w != Went::Up; });
}

} // namespace keylume::vhidflt

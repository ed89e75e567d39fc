/*
 * Keeps one entry per class name, in registration order, and finds an entry by its class name or
 * its tag.
 */
#include "ui/toolkit/ControlRegistry.h"

#include <algorithm>

namespace keylume::ui {

void ControlRegistry::addEntry(Entry entry) {
    // A later registration of the same class replaces the earlier one.
    auto same = [&](const Entry& e) { return e.className == entry.className; };
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), same), entries_.end());
    entries_.push_back(std::move(entry));
}

const ControlRegistry::Entry* ControlRegistry::find(const QString& classOrTag) const {
    // The first match by class name or tag wins; a replaced class has moved to the end of the list
    // and so loses such ties.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.className == classOrTag || e.tag == classOrTag;
    });
    return it == entries_.end() ? nullptr : &*it;
}

} // namespace keylume::ui

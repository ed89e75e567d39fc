/*
 * Checks a stored play mode against the enum's named values; raw numbers such as 0 or 7, kept from
 * a file, give false.
 */
#include "binding/KeyBinding.h"

namespace keylume {

bool isKnownPlayMode(PlayMode mode) {
    switch (mode) {
    case PlayMode::Direct:
    case PlayMode::Count:
    case PlayMode::WhileHeld:
    case PlayMode::Toggle:
    case PlayMode::UntilOtherKey:
    case PlayMode::UntilAnyKey:
    case PlayMode::UntilReplaced:
        return true;
    }
    return false;
}

} // namespace keylume

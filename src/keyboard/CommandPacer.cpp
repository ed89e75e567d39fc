#include "keyboard/CommandPacer.h"

#include <thread>

namespace keylume {

void CommandPacer::pace() const {
    // One sleep_until on the steady clock rather than repeated short sleeps.
    std::this_thread::sleep_until(last_ + kGap);
}

} // namespace keylume

#include "ui/toolkit/AnimationClock.h"

#include <algorithm>

namespace keylume::ui {

AnimationClock::AnimationClock(int intervalMs, QObject* parent) : QObject(parent) {
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer); // a coarse timer would stretch 50 ms frames visibly
    connect(&timer_, &QTimer::timeout, this, &AnimationClock::tick);
}

void AnimationClock::add(AnimationClient* client) {
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
}

void AnimationClock::remove(AnimationClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    if (clients_.empty())
        timer_.stop();
}

void AnimationClock::wake() {
    if (!timer_.isActive() && !clients_.empty())
        timer_.start();
}

void AnimationClock::tick() {
    bool wanted = false;
    // A client may remove itself or others while ticking: walk a copy, skip the removed.
    const std::vector<AnimationClient*> snapshot = clients_;
    for (AnimationClient* c : snapshot) {
        if (std::find(clients_.begin(), clients_.end(), c) == clients_.end())
            continue;
        wanted = c->animationTick() || wanted;
    }
    if (!wanted)
        timer_.stop();
}

} // namespace keylume::ui

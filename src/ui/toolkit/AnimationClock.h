#pragma once
// An animation clock: a timer (10 ms for the windows' controls, or the interval given) that runs
// only while some client animates or waits for an automatic play, so an idle window never wakes
// up. A client that draws at a slower rate has a clock of its own at that rate rather than
// waking at 10 ms to skip most ticks.
//
// Controls register as clients for their lifetime and call wake() when they start to need ticks;
// after each tick the clock stops itself unless some client still wants more. Tests call tick()
// by hand and check isRunning().

#include <QObject>
#include <QTimer>

#include <vector>

namespace keylume::ui {

class AnimationClient {
public:
    // One tick of the clock's interval. Returns true while the client wants further ticks.
    virtual bool animationTick() = 0;

protected:
    ~AnimationClient() = default;
};

class AnimationClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 10;

    explicit AnimationClock(QObject* parent = nullptr) : AnimationClock(kTickMs, parent) {}
    AnimationClock(int intervalMs, QObject* parent);

    void add(AnimationClient* client);
    // Safe to call from inside a tick.
    void remove(AnimationClient* client);

    // A client needs ticks: start the timer if it is stopped.
    void wake();
    // One tick for every client, in registration order; stops the timer when none wants more.
    void tick();

    bool isRunning() const { return timer_.isActive(); }
    int intervalMs() const { return timer_.interval(); }
    size_t clientCount() const { return clients_.size(); }

private:
    QTimer timer_;
    std::vector<AnimationClient*> clients_;
};

} // namespace keylume::ui

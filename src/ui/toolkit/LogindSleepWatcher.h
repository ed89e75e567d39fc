#pragma once
// The system's sleep and wake as logind announces them (PrepareForSleep on the system bus). While
// awake it holds a delay lock of logind's, so the system waits for us (at most logind's
// InhibitDelayMaxSec) before it sleeps; the lock goes with the last hold given to the handler.
// Signals and the handler run on the thread this object lives in. Without a system bus or
// logind it delivers nothing.

#include "platform/SleepWatcher.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace keylume::ui {

class LogindSleepWatcher final : public QObject, public platform::SleepWatcher {
    Q_OBJECT
public:
    explicit LogindSleepWatcher(QDBusConnection bus = QDBusConnection::systemBus(),
                                QObject* parent = nullptr);
    void setHandler(Handler handler) override;

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    void takeDelayLock();

    QDBusConnection bus_;
    Handler handler_;
    std::shared_ptr<void> delayLock_; // closes logind's lock when the last holder lets go
};

} // namespace keylume::ui

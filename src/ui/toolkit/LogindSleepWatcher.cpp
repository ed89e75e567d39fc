#include "ui/toolkit/LogindSleepWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace keylume::ui {
namespace {
constexpr char kService[] = "org.freedesktop.login1";
constexpr char kPath[] = "/org/freedesktop/login1";
constexpr char kManager[] = "org.freedesktop.login1.Manager";
} // namespace

LogindSleepWatcher::LogindSleepWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected())
        return;
    bus_.connect(kService, kPath, kManager, "PrepareForSleep", this, SLOT(onPrepareForSleep(bool)));
}

void LogindSleepWatcher::setHandler(Handler handler) {
    handler_ = std::move(handler);
    // Only a receiver makes the system wait; without one there is nothing to wait for.
    if (handler_)
        takeDelayLock();
    else
        delayLock_.reset();
}

// Asked without waiting, so the window never waits for the bus.
void LogindSleepWatcher::takeDelayLock() {
    if (!bus_.isConnected() || delayLock_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, "Inhibit");
    call << QStringLiteral("sleep") << QStringLiteral("Keylume")
         << QStringLiteral("Releasing the keys it holds down") << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                if (reply.isError() || !handler_ || delayLock_)
                    return; // no logind (or no longer wanted): the system does not wait for us
                const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                if (fd < 0)
                    return;
                delayLock_ = std::shared_ptr<int>(new int(fd), [](int* lock) {
                    ::close(*lock);
                    delete lock;
                });
            });
}

void LogindSleepWatcher::onPrepareForSleep(bool sleeping) {
    if (sleeping) {
        // The lock goes with the hold: the system sleeps once the receiver is done with it.
        std::shared_ptr<void> hold = std::move(delayLock_);
        delayLock_.reset();
        if (handler_)
            handler_(Change::Sleeping, std::move(hold));
        return;
    }
    if (handler_) {
        takeDelayLock(); // for the next sleep
        handler_(Change::Resumed, {});
    }
}

} // namespace keylume::ui

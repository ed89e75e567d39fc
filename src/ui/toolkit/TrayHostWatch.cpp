#include "ui/toolkit/TrayHostWatch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace keylume::ui {
namespace {
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr int kFirstAnswerMs = 1000;
} // namespace

TrayHostWatch::TrayHostWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)),
      services_(kWatcherService, bus_,
                QDBusServiceWatcher::WatchForRegistration |
                    QDBusServiceWatcher::WatchForUnregistration) {
    connect(&services_, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatch::check);
    connect(&services_, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHostWatch::check);
    for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus_.connect(kWatcherService, kWatcherPath, kWatcherService, name, this, SLOT(check()));
    checkNow();
}

namespace {
QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(TrayHostWatch::kWatcherService, kWatcherPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString(TrayHostWatch::kWatcherService) << QString("IsStatusNotifierHostRegistered");
    return get;
}

bool watcherThere(const QDBusConnection& bus) {
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(TrayHostWatch::kWatcherService);
}
} // namespace

// The first answer is waited for, briefly: whether a hidden start can go to the tray is decided
// at once. A watcher that does not answer in time is taken for none; its signals will tell.
void TrayHostWatch::checkNow() {
    if (!watcherThere(bus_))
        return;
    const QDBusMessage reply = bus_.call(hostQuestion(), QDBus::Block, kFirstAnswerMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        settle(qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool());
}

// Later ones are asked without waiting: the window thread never blocks on another program.
void TrayHostWatch::check() {
    if (!watcherThere(bus_)) {
        settle(false);
        return;
    }
    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(hostQuestion()), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer] {
        answer->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *answer;
        settle(reply.isValid() && reply.value().variant().toBool());
    });
}

void TrayHostWatch::settle(bool present) {
    if (present == present_)
        return;
    present_ = present;
    emit hostChanged(present);
}

} // namespace keylume::ui

#pragma once
// Whether a StatusNotifier tray host is on the session bus (the watcher service
// org.kde.StatusNotifierWatcher saying IsStatusNotifierHostRegistered), followed as panels and
// tray extensions come and go: the watcher's arrival and departure and its host signals, no
// polling. At login a program started with the desktop often comes before the panel.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace keylume::ui {

class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

    explicit TrayHostWatch(QDBusConnection bus, QObject* parent = nullptr);

    bool hostPresent() const { return present_; }

signals:
    void hostChanged(bool present);

private slots:
    void check();

private:
    void checkNow();
    void settle(bool present);

    QDBusConnection bus_;
    QDBusServiceWatcher services_;
    bool present_ = false;
};

} // namespace keylume::ui

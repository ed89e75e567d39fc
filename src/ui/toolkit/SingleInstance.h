#pragma once
// One running window program per user and instance name. A start first claims the instance's
// lock file (app/InstanceLock.h) in the user's private runtime folder, which exactly one of any
// number of simultaneous starts gets; that one listens on a local socket beside it. A start that
// finds the lock taken connects, asks the running one to bring its window forward and ends. A
// hidden start (with the desktop, or as the keyboard arrives) only checks that one runs.

#include "app/InstanceLock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace keylume::ui {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // socketFolder: where the channel lives (the user's runtime folder by default).
    explicit SingleInstance(QString instanceName, QString socketFolder = {},
                            QObject* parent = nullptr);

    enum class Start { Shown, Hidden };
    // True when this process is now the running instance. False when another instance answered;
    // a shown start has then asked it to bring its window forward, with activationToken: the
    // token this start was given by the desktop (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID),
    // without which a Wayland compositor lets no program raise its window; a hidden one asked
    // nothing. An instance that does not answer (starting, or ending) is waited for: up to 2 s,
    // or for a hidden start (the keyboard plugged back in as the last program ends) up to 10 s.
    bool claim(Start start = Start::Shown, const QString& activationToken = {});
    // The program is ending: later starts are no longer answered, so that they wait for it to
    // end and take its place rather than leave it to end alone.
    void stopAnswering();

    QString socketPath() const { return path_; }
    QString lockPath() const { return lockPath_; }

signals:
    // Another start asked for the window: restore it if minimised, show it if hidden, raise it,
    // using token (empty when that start had none) to be let to the front.
    void activationRequested(const QString& token);

private:
    bool askRunningInstance(Start start, const QString& token);
    void onConnection();

    bool listenAfterAsking(Start start, const QString& token);

    QString path_;
    QString lockPath_;
    InstanceLock lock_;
    QLocalServer server_;
};

} // namespace keylume::ui

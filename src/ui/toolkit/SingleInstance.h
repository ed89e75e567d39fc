#pragma once
// One running window program per user and instance name. A start first claims the instance's
// lock file (app/InstanceLock.h) in the user's private runtime folder, which exactly one of any
// number of simultaneous starts gets; that one listens on a local socket beside it. A start that
// finds the lock taken connects, asks the running one to bring its window forward and ends.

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

    // True when this process is now the running instance. False when another instance answered;
    // it has then been asked to bring its window forward, with activationToken: the token this
    // start was given by the desktop (XDG_ACTIVATION_TOKEN, DESKTOP_STARTUP_ID), without which a
    // Wayland compositor lets no program raise its window.
    bool claim(const QString& activationToken = {});

    QString socketPath() const { return path_; }
    QString lockPath() const { return lockPath_; }

signals:
    // Another start asked for the window: restore it if minimised, show it if hidden, raise it,
    // using token (empty when that start had none) to be let to the front.
    void activationRequested(const QString& token);

private:
    bool askRunningInstance(const QString& token);
    void onConnection();

    bool listenAfterAsking(const QString& token);

    QString path_;
    QString lockPath_;
    InstanceLock lock_;
    QLocalServer server_;
};

} // namespace keylume::ui

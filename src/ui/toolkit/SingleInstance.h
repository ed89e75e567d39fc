#pragma once
// One running window program per user and instance name. The first start listens on a local
// socket in the user's private runtime folder; a later start connects, asks the first one to
// bring its window forward and ends.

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
    // it has then been asked to bring its window forward.
    bool claim();

    QString socketPath() const { return path_; }

signals:
    // Another start asked for the window: restore it if minimised, show it if hidden, raise it.
    void activationRequested();

private:
    bool askRunningInstance();
    void onConnection();

    QString path_;
    QLocalServer server_;
};

} // namespace keylume::ui

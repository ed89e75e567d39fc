#include "ui/toolkit/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace keylume::ui {
namespace {
constexpr char kActivate[] = "activate\n";
constexpr int kTimeoutMs = 2000;
constexpr int kHiddenWaitMs = 10000;
constexpr int kRetryMs = 10;
} // namespace

SingleInstance::SingleInstance(QString instanceName, QString socketFolder, QObject* parent)
    : QObject(parent) {
    if (socketFolder.isEmpty())
        socketFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (socketFolder.isEmpty())
        socketFolder = QDir::tempPath();
    // The name comes from the resource package: keep only characters that cannot form a path.
    QString safe;
    for (QChar c : instanceName)
        safe += (c.isLetterOrNumber() || c == '-' || c == '_' || c == '.') ? c : QChar('_');
    path_ = QDir(socketFolder).filePath(safe + ".instance");
    lockPath_ = QString::fromStdString(
        InstanceLock::pathFor(socketFolder.toStdString(), instanceName.toStdString()).string());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

bool SingleInstance::claim(Start start) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        switch (lock_.tryLock(lockPath_.toStdString())) {
        case InstanceLock::Result::Acquired:
            // Any socket file left there belongs to an instance that ended without closing it.
            QLocalServer::removeServer(path_);
            // A channel that cannot be opened costs only the bringing forward of this window by
            // later starts; this start is the instance either way.
            server_.listen(path_);
            return true;
        case InstanceLock::Result::Unavailable:
            // No lock file can be made here: decide as well as asking alone allows.
            return listenAfterAsking(start);
        case InstanceLock::Result::HeldElsewhere:
            if (askRunningInstance(start))
                return false;
            // The holder has not opened its channel yet, or is ending: ask (or take the lock)
            // again shortly. A holder that never answers keeps the instance.
            if (waited.elapsed() > (start == Start::Hidden ? kHiddenWaitMs : kTimeoutMs))
                return false;
            QThread::msleep(kRetryMs);
            break;
        }
    }
}

bool SingleInstance::listenAfterAsking(Start start) {
    if (askRunningInstance(start))
        return false;
    QLocalServer::removeServer(path_);
    return server_.listen(path_) || !askRunningInstance(start);
}

bool SingleInstance::askRunningInstance(Start start) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    if (start == Start::Shown) {
        socket.write(kActivate);
        socket.waitForBytesWritten(kTimeoutMs);
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::stopAnswering() {
    // The lock stays until the process ends: a start meanwhile waits for it.
    server_.close();
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request exists; anything else on the channel is ignored.
            if (socket->readAll().startsWith("activate"))
                emit activationRequested();
        });
    }
}

} // namespace keylume::ui

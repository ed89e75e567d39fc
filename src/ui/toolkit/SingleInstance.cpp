#include "ui/toolkit/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace keylume::ui {
namespace {
// "activate\n", or "activate TOKEN\n": one line, written by another start of the same user.
constexpr char kActivate[] = "activate";
constexpr int kTimeoutMs = 2000;
constexpr int kHiddenWaitMs = 10000;
constexpr int kRetryMs = 10;
constexpr qsizetype kLongestToken = 255;

// Activation tokens are opaque printable words; anything else is not passed on.
bool usableToken(QByteArrayView token) {
    if (token.isEmpty() || token.size() > kLongestToken)
        return false;
    for (char c : token)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}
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

bool SingleInstance::claim(Start start, const QString& activationToken) {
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
            return listenAfterAsking(start, activationToken);
        case InstanceLock::Result::HeldElsewhere:
            if (askRunningInstance(start, activationToken))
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

bool SingleInstance::listenAfterAsking(Start start, const QString& token) {
    if (askRunningInstance(start, token))
        return false;
    QLocalServer::removeServer(path_);
    return server_.listen(path_) || !askRunningInstance(start, token);
}

bool SingleInstance::askRunningInstance(Start start, const QString& token) {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    if (start == Start::Shown) {
        QByteArray request = kActivate;
        if (usableToken(token.toUtf8()))
            request += ' ' + token.toUtf8();
        socket.write(request + '\n');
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
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(kLongestToken + 16).trimmed();
            if (line == kActivate) {
                emit activationRequested({});
            } else if (line.startsWith(QByteArray(kActivate) + ' ')) {
                const QByteArray token = line.mid(qstrlen(kActivate) + 1);
                emit activationRequested(usableToken(token) ? QString::fromLatin1(token)
                                                            : QString());
            }
        });
    }
}

} // namespace keylume::ui

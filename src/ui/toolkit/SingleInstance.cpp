#include "ui/toolkit/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace keylume::ui {
namespace {
constexpr char kActivate[] = "activate\n";
constexpr int kTimeoutMs = 2000;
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
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

bool SingleInstance::claim() {
    if (askRunningInstance())
        return false;
    // Nobody answered: any socket file left there belongs to a crashed instance.
    QLocalServer::removeServer(path_);
    return server_.listen(path_) || !askRunningInstance();
}

bool SingleInstance::askRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    return true;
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

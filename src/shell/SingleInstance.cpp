#include "shell/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace vemlo {

namespace {

const QByteArray FRONT_REQUEST = "front\n";
constexpr int CONNECT_ATTEMPTS = 20;
constexpr int CONNECT_WAIT_MS = 250;

} // namespace

QString SingleInstance::CurrentKey() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    const QString settingsHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QByteArray hash =
        QCryptographicHash::hash((user + '\n' + settingsHome).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStringLiteral("VemloPC-") + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(QString key) : key_(std::move(key)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
    // The user's private runtime folder, so that nobody else can hold the lock.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(QDir(folder).filePath(key_ + QStringLiteral(".lock")));
    // Never stale by age, however long the program runs; a lock whose program
    // has ended is still taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        NotifyRunningInstance();
        return false;
    }
    // The lock is ours, so a socket of that name is left over from a crash.
    QLocalServer::removeServer(key_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
    // Without the socket the rule still holds through the lock; a later start
    // just cannot bring this one to the front.
    server_->listen(key_);
    return true;
}

bool SingleInstance::NotifyRunningInstance() {
    // The first instance may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(key_);
        if (socket.waitForConnected(CONNECT_WAIT_MS)) {
            socket.write(FRONT_REQUEST);
            socket.waitForBytesWritten(CONNECT_WAIT_MS);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(CONNECT_WAIT_MS / 5);
    }
    return false;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(FRONT_REQUEST.trimmed())) emit BringToFront();
        });
    }
}

} // namespace vemlo

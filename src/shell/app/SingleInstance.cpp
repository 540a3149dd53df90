#include "shell/app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <memory>

namespace vemlo {

namespace {

// The request: a line "front", then a line "image " and a percent-encoded
// absolute path per image.
const QByteArray FRONT_REQUEST = "front\n";
const QByteArray IMAGE_LINE = "image ";
constexpr int CONNECT_ATTEMPTS = 20;
constexpr int CONNECT_WAIT_MS = 250;
// More than a start names: four drives. Larger requests are not read on.
constexpr qsizetype MAX_REQUEST_BYTES = 64 * 1024;
constexpr qsizetype MAX_IMAGES = 4;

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

bool SingleInstance::Claim(const QStringList& images) {
    // The user's private runtime folder, so that nobody else can hold the lock.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    lock_ = std::make_unique<QLockFile>(QDir(folder).filePath(key_ + QStringLiteral(".lock")));
    // Never stale by age, however long the program runs; a lock whose program
    // has ended is still taken over.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        lock_.reset();
        notified_ = NotifyRunningInstance(images);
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

bool SingleInstance::NotifyRunningInstance(const QStringList& images) {
    QByteArray request = FRONT_REQUEST;
    for (const QString& image : images)
        request += IMAGE_LINE + QUrl::toPercentEncoding(QFileInfo(image).absoluteFilePath()) + '\n';
    // The first instance may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(key_);
        if (socket.waitForConnected(CONNECT_WAIT_MS)) {
            socket.write(request);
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
        // The whole request is read once the later start has hung up.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, request] {
            if (request->size() < MAX_REQUEST_BYTES)
                *request += socket->read(MAX_REQUEST_BYTES - request->size());
            else
                socket->readAll();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, request] {
            *request += socket->readAll().left(MAX_REQUEST_BYTES - request->size());
            socket->deleteLater();
            OnRequest(*request);
        });
    }
}

void SingleInstance::OnRequest(const QByteArray& request) {
    const QList<QByteArray> lines = request.split('\n');
    if (lines.isEmpty() || lines.front() + '\n' != FRONT_REQUEST) return;
    emit BringToFront();
    QStringList images;
    for (const QByteArray& line : lines.mid(1)) {
        if (!line.startsWith(IMAGE_LINE) || images.size() >= MAX_IMAGES) continue;
        const QString path = QUrl::fromPercentEncoding(line.mid(IMAGE_LINE.size()));
        // Only a file that is there, by its full name; nothing else in the
        // line can mean anything.
        const QFileInfo info(path);
        if (info.isAbsolute() && info.isFile()) images << info.absoluteFilePath();
    }
    if (!images.isEmpty()) emit ImagesHanded(images);
}

} // namespace vemlo

// One running program per user: the first start holds a lock file and
// listens on a local socket; a later start finds the lock taken, asks the
// first over the socket to come to the front, hands it the disk images it
// was started with, and ends. Both are named after the user and the user's
// settings folder, so a user with another settings home (as the tests use)
// is another instance. The socket is the user's alone; what arrives on it is
// only ever a file name to offer the user, never opened unasked.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace vemlo {

class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    // The name of the current user's instance.
    static QString CurrentKey();

    explicit SingleInstance(QString key = CurrentKey());
    ~SingleInstance() override;

    // True when this is the first instance (it then listens for later ones);
    // false after the running instance was asked to come to the front and
    // handed the images (made absolute here, where they were named).
    bool Claim(const QStringList& images = {});
    // After a false Claim: whether the running instance got the request.
    bool Notified() const { return notified_; }

  signals:
    // A later start asked this instance to come to the front.
    void BringToFront();
    // ... and named these images: absolute paths of existing files.
    void ImagesHanded(const QStringList& images);

  private:
    void OnConnection();
    void OnRequest(const QByteArray& request);
    bool NotifyRunningInstance(const QStringList& images);

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool notified_ = false;
};

} // namespace vemlo

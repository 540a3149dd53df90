// One running program per user: the first start holds a lock file and
// listens on a local socket; a later start finds the lock taken, asks the
// first over the socket to come to the front, and ends. Both are named after
// the user and the user's settings folder, so a user with another settings
// home (as the tests use) is another instance.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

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
    // false after the running instance was asked to come to the front.
    bool Claim();

  signals:
    // A later start asked this instance to come to the front.
    void BringToFront();

  private:
    void OnConnection();
    bool NotifyRunningInstance();

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace vemlo

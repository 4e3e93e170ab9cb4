#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class NotificationServerProxy;
class UserDefaults;
class WindowOpener;

// Announces a new version once by a desktop notification (org.freedesktop.Notifications). A click
// on it opens the main window and asks for the visible update check. Main thread only.
class UpdateNotifier : public QObject {
    Q_OBJECT
public:
    struct Services {
        UserDefaults& defaults;
        WindowOpener& windows;
        QDBusConnection bus;
    };

    static inline const QString kUpdateRequestId = QStringLiteral("murlowe.update.available");
    static inline const QString kUpdateNotifiedKey = QStringLiteral("update.notified.version");

    explicit UpdateNotifier(Services services, QObject* parent = nullptr);
    ~UpdateNotifier() override;

    // Starts listening for clicks on the app's notifications.
    void configure();
    // Posts the notice for `version` unless that version was announced already. Returns at once.
    void notifyUpdateAvailable(const QString& version);

signals:
    // The user opened the update notice: the visible update check should start.
    void updateNoticeOpened();

private:
    void postUpdateNotice(const QString& version);
    void actionInvoked(uint id, const QString& actionKey);

    Services m_services;
    std::unique_ptr<NotificationServerProxy> m_server;
    QHash<uint, QString> m_requestIds; // the server's notification id → our request identifier
};

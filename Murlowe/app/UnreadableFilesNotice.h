#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class NotificationServerProxy;
class ToastCenter;
class UrlOpener;

// Tells the user which of their files the start could not read, and where each is kept now. A
// desktop notification, since that is what they see whether the program opens a window or only a
// tray icon, and the desktop keeps it in its list for a start at login nobody watched; where no
// notification server answers, the main window's notice instead, kept until it is dismissed, whose
// button opens the folder the copy is in (a path does not fit in it).
class UnreadableFilesNotice : public QObject {
    Q_OBJECT
public:
    enum class Data { settings, history, glossary, glossaryChanges };

    UnreadableFilesNotice(std::unique_ptr<NotificationServerProxy> server, ToastCenter& toasts,
                          UrlOpener& urls, QObject* parent = nullptr);
    ~UnreadableFilesNotice() override;

    // A store's load kept an unreadable file at `keptAt`; nothing when it read its file.
    void note(Data data, const std::optional<QString>& keptAt);
    // Says what was noted, once.
    void tell();

private:
    struct File {
        Data data;
        QString keptAt;
    };

    void post(const File& file);

    ToastCenter& m_toasts;
    UrlOpener& m_urls;
    std::unique_ptr<NotificationServerProxy> m_server;
    QList<File> m_files;
};

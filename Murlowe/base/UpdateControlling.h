#pragma once

#include <QObject>
#include <QString>
#include <optional>

// What the shell, the sidebar and the help screen use of the software update. The update
// subsystem implements it; until an updater exists, a controller that has none stands in and
// says so when asked.
class UpdateControlling : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets the machinery up once and begins the background checks; later calls do nothing.
    virtual void start() = 0;
    // A background check that returns at once and shows no window.
    virtual void checkSilently() = 0;
    // The user-visible check: its progress and result appear in the update window, or a notice
    // says that no updater is available.
    virtual void checkForUpdatesManually() = 0;
    virtual void presentInstallWindowPreview() = 0;
    virtual void setAutoInstall(bool enabled) = 0;

    virtual bool updateAvailable() const = 0;
    virtual std::optional<QString> latestVersionString() const = 0;
    // Why this copy does not update itself (in the interface language), or nothing when it does.
    virtual std::optional<QString> whyNotSelfUpdating() const = 0;

signals:
    // updateAvailable or latestVersionString changed.
    void availabilityChanged();
    // whyNotSelfUpdating changed.
    void selfUpdatingChanged();
};

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The state of one update flow: written by the user driver (and the window preview), shown by the
// update window, whose two buttons run the two actions. Main thread only.
class UpdateFlowModel : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind {
            idle,
            checking,
            downloading,
            extracting,
            readyToInstall,
            installing,
            installedNeedsRelaunch,
            upToDate,
            failed
        };
        Kind kind = Kind::idle;
        double fraction = 0; // downloading: 0 … 1, or −1 while the size is unknown
        QString message;     // failed: the error's text

        static Phase downloading(double fraction) { return {Kind::downloading, fraction, {}}; }
        static Phase failed(const QString& message) { return {Kind::failed, 0, message}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };
    using Action = std::function<void()>;

    using QObject::QObject;

    const Phase& phase() const { return m_phase; }
    void setPhase(Phase phase);
    void setPhase(Phase::Kind kind) { setPhase(Phase{kind, 0, {}}); }

    const std::optional<QString>& version() const { return m_version; }
    void setVersion(std::optional<QString> version);
    const QStringList& releaseNotes() const { return m_releaseNotes; }
    void setReleaseNotes(QStringList notes);
    bool runningOutsideApplications() const { return m_runningOutsideApplications; }
    void setRunningOutsideApplications(bool outside);

    // Read when a button is pressed, so a replaced action is the one that runs.
    Action installAction;
    Action cancelAction;
    quint64 expectedBytes = 0;
    quint64 receivedBytes = 0;

    // Back to idle with nothing in it; where the app runs from stays.
    void reset();

signals:
    // The phase, version, release notes or location changed.
    void changed();

private:
    Phase m_phase;
    std::optional<QString> m_version;
    QStringList m_releaseNotes;
    bool m_runningOutsideApplications = false;
};

#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/base/WorkerThread.h"
#include "Murlowe/platform/Permissions.h"

#include <QObject>
#include <atomic>
#include <functional>

// What is known of the microphone that dictation records from, so that a hotkey press learns it
// without opening a stream. The captures teach it (one that opens proves the grant; one that fails
// is followed by a reading), and readings on a thread of its own complete it: on request (at start,
// when another input is chosen or the inputs change) and every few seconds while the microphone is
// denied, since a denial here is a state of the desktop (no sound server, a refused stream) that
// ends without notice.
class MicrophoneAccess : public QObject {
    Q_OBJECT
public:
    struct Services {
        // A reading of the chosen input. It may open a capture stream: never called on the main thread.
        std::function<PermissionReading()> read;
        Scheduler& scheduler;
    };

    static constexpr double kDeniedRecheckSeconds = 2.0;

    // The microphone as the engines will open it: the chosen input (a device id, or "builtin"),
    // or the system's default input when that device is not there.
    static PermissionReading readChosenMicrophone(const QString& inputDeviceUID);

    explicit MicrophoneAccess(Services services, QObject* parent = nullptr);
    ~MicrophoneAccess() override;

    // The last known reading, with why a grant is missing; undetermined until something is known.
    // Any thread; never reads.
    PermissionReading reading() const { return m_reading.load(); }
    PermissionState state() const { return reading().state; }

    // Before a capture, off the main thread: reads first when nothing is known yet. False when denied.
    bool allowsCapture();
    // A capture opened on the chosen input. Any thread.
    void captureOpened();
    // A capture could not be opened, off the main thread: reads now; true when the microphone is denied.
    bool deniedAfterFailedCapture();

    // Main thread: a reading in the background, unless one is already waiting to run.
    void refresh();

signals:
    // Main thread.
    void stateChanged(PermissionState state);

private:
    void readNow();
    void store(PermissionReading reading);
    void settle();

    Services m_services;
    std::atomic<PermissionReading> m_reading{PermissionReading{}};
    std::atomic<bool> m_known{false};
    std::atomic<bool> m_refreshWaiting{false};
    PermissionState m_announced = PermissionState::undetermined;
    ScheduledCall m_recheck;
    // Last, so that it stops before anything a reading touches goes away.
    WorkerThread<QObject> m_reader;
};

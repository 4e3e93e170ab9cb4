#pragma once

#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Scheduler.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class ModelDownloader;
class QException;
class WhisperBridgeProtocol;

// The run behind the model preparation step: names the processor, installs the speech model with
// real progress, loads the engine once, and moves on by itself when all of it worked. A failed
// installation keeps its error for a retry and never counts as done. A model that installed but did
// not load keeps that error with a retry and lets the user go on (the engine tries again at its
// first use); a file is discarded only when it is not the pinned model. The step moves on at most
// once, and never after the model is gone. Main thread.
class BootstrapFlowModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        ModelDownloader& downloader;
        std::function<Chip()> detectChip;
        // The engine dictation will use, chosen at the moment of the warm-up.
        std::function<WhisperBridgeProtocol&()> bridge;
        Scheduler& scheduler;
    };

    static constexpr double kDetectSeconds = 0.4;
    static constexpr double kAlmostSeconds = 3.5;
    static constexpr double kContinueSeconds = 0.7;
    // The checklist's rows: detecting the processor, then installing and loading the model.
    static constexpr int kStepCount = 2;

    BootstrapFlowModel(Services services, std::function<void()> onContinue, QObject* parent = nullptr);
    ~BootstrapFlowModel() override;

    // The percentage the status line shows for a reported fraction (at least 2, halves up).
    static int percentFor(double fraction);

    // The first run, once however often it is asked for (the step coming into view).
    void start();
    // Clears the error at once and starts over from detection.
    void retry();
    // Moves the flow on when the user may, and only the first time.
    void continueOnce();

    Chip chip() const { return m_chip; }
    int stepIndex() const { return m_stepIndex; }
    double progress() const { return m_progress; }
    bool isDone() const { return m_isDone; }
    bool isPreparing() const { return m_isPreparing; }
    const std::optional<QString>& error() const { return m_error; }
    // Which error the title names: the installation's or the load's.
    QString errorTitleKey() const { return m_errorTitleKey; }
    // The user may go on: the model is ready, or it is installed and only its load failed.
    bool mayContinue() const { return m_isDone || m_loadFailed; }
    // The status line in the interface's language at the time of asking; empty when none.
    QString statusText() const;

signals:
    // After every change of the run's state.
    void changed();

private:
    enum class Stage { installing, loading };

    void runBootstrap();
    void install(quint64 run);
    void report(quint64 run, double fraction);
    void warmUp(quint64 run);
    void warmUpFailed(quint64 run, const QException& failure);
    void fail(quint64 run, Stage stage, const QString& description);
    void finish(quint64 run);
    void advance(int index, double progress);

    Services m_services;
    std::function<void()> m_onContinue;

    Chip m_chip = Chip::AppleSilicon;
    int m_stepIndex = 0;
    double m_progress = 0;
    bool m_isDone = false;
    bool m_loadFailed = false;
    std::optional<QString> m_error;
    QString m_errorTitleKey;
    // The status line as a key and its percentage, so a change of language redraws it.
    QString m_statusKey;
    int m_statusPercent = 0;
    bool m_isPreparing = false;
    quint64 m_run = 0; // a newer run makes the late answers of an older one stale
    bool m_started = false;
    bool m_continued = false;
    ScheduledCall m_wait;
    ScheduledCall m_almost;
};

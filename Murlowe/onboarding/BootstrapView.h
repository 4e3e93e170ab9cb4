#pragma once

#include "Murlowe/base/DeviceInfo.h"
#include "Murlowe/base/Scheduler.h"

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class ActivitySpinner;
class CapsuleButton;
class MainButton;
class ModelDownloader;
class QException;
class QLabel;
class QProgressBar;
class StepRow;
class WhisperBridgeProtocol;
enum class StepRowState;

// The model preparation step: names the processor, installs the speech model with real progress,
// loads the engine once, and moves on by itself when all of it worked. A failed installation shows
// its error with a retry and never counts as done. A model that installed but did not load shows
// that error with a retry and a continue button (the engine tries again at its first use); a file
// is discarded only when it is not the pinned model. The run starts when the step is first shown;
// the step moves on at most once, and never after it is gone. Main thread.
class BootstrapView : public QWidget {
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

    BootstrapView(Services services, std::function<void()> onContinue, QWidget* parent = nullptr);
    ~BootstrapView() override;

    // The percentage the status line shows for a reported fraction (at least 2, halves up).
    static int percentFor(double fraction);

    void retranslate();

    Chip chip() const { return m_chip; }
    int stepIndex() const { return m_stepIndex; }
    double progress() const { return m_progress; }
    bool isDone() const { return m_isDone; }
    bool isPreparing() const { return m_isPreparing; }
    const std::optional<QString>& error() const { return m_error; }
    // The user may go on: the model is ready, or it is installed and only its load failed.
    bool mayContinue() const { return m_isDone || m_loadFailed; }
    QString statusText() const;
    StepRowState rowState(int index) const;
    MainButton* continueButton() const { return m_continueButton; }
    CapsuleButton* retryButton() const { return m_retryButton; }

signals:
    // After every change of what the step shows.
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runBootstrap();
    void install(quint64 run);
    void report(quint64 run, double fraction);
    void warmUp(quint64 run);
    enum class Stage { installing, loading };

    void fail(quint64 run, Stage stage, const QString& description);
    void warmUpFailed(quint64 run, const QException& failure);
    void finish(quint64 run);
    void continueOnce();
    void advance(int index, double progress);
    void render();

    Services m_services;
    std::function<void()> m_onContinue;
    static constexpr std::array<const char*, 2> kSteps{"bootstrap.step.detect", "bootstrap.step.model"};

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

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_chipIcon = nullptr;
    QLabel* m_chipText = nullptr;
    std::array<StepRow*, 2> m_rows{};
    ActivitySpinner* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    QWidget* m_errorBlock = nullptr;
    QLabel* m_errorTitle = nullptr;
    QLabel* m_errorText = nullptr;
    CapsuleButton* m_retryButton = nullptr;
    MainButton* m_continueButton = nullptr;
};

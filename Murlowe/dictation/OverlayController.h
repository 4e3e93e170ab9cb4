#pragma once

#include "Murlowe/base/Scheduler.h"
#include "Murlowe/base/SettingsEnums.h"
#include "Murlowe/dictation/OverlayPanel.h"
#include "Murlowe/dictation/OverlayPlacement.h"
#include "Murlowe/dictation/RecordingIndicator.h"
#include "Murlowe/platform/SessionEvents.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Owns the floating recording indicator (the overlay): the state it shows, its window at the bottom
// centre of the screen under the pointer, a watchdog that keeps the window in front, and
// overlay.log.
class OverlayController : public QObject, public RecordingIndicator {
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{200, 120};
    static constexpr int kBottomInset = 32;
    static constexpr double kWatchdogIntervalSeconds = 1.0;
    static constexpr int kWatchdogMissLimit = 3;

    struct Dependencies {
        Scheduler& scheduler;
        OverlayPanel::Factory makePanel;
        std::function<ScreenLayout()> screens = &ScreenLayout::current;
        // Screens, wake and desktop switches; none means nothing is watched.
        std::unique_ptr<SessionEvents> sessionEvents;
        QString logPath;
    };

    explicit OverlayController(Dependencies dependencies, QObject* parent = nullptr);
    ~OverlayController() override;

    // $XDG_STATE_HOME/Murlowe/overlay.log; the folder is made once, on the first call.
    static QString defaultLogPath();

    DictationState state() const { return m_state; }
    // Why the text waits on the clipboard, while the state says it does.
    PasteOutcome clipboardOutcome() const { return m_clipboardOutcome; }

    // Idle hides the indicator.
    void show(DictationState state) override;
    void hide() override;
    void flashNotSignedIn(double durationSeconds = kNotSignedInSeconds) override;
    void flashMicBusy(double durationSeconds = kMicBusySeconds) override;
    void flashModelMissing(double durationSeconds = kModelMissingSeconds) override;
    void flashMicBlocked(double durationSeconds = kMicBlockedSeconds) override;
    void flashOnClipboard(PasteOutcome outcome, double durationSeconds = kOnClipboardSeconds) override;
    // Recording, transcribing 2.0 s later, hidden 3.6 s after the call.
    void runDemo();

    static QString describe(DictationState state);

signals:
    // Emitted on every write of the state, also when it does not change.
    void stateChanged(DictationState state);

private:
    void setState(DictationState state);
    void flash(DictationState state, double durationSeconds);
    void present();
    void ensurePanel();
    void reassertStyle();
    void reposition();
    std::optional<ScreenLayout::Screen> currentScreen() const;
    void startWatchdog();
    void stopWatchdog();
    void watchdogTick();
    void rebuildPanel();
    void environmentChanged(const QString& reason);
    void log(const QString& message) const;

    Scheduler& m_scheduler;
    OverlayPanel::Factory m_makePanel;
    std::function<ScreenLayout()> m_screens;
    std::unique_ptr<SessionEvents> m_sessionEvents;
    QString m_logPath;

    DictationState m_state = DictationState::Idle;
    PasteOutcome m_clipboardOutcome = PasteOutcome::notSent;
    std::unique_ptr<OverlayPanel> m_panel;
    std::vector<ScheduledCall> m_demoSteps;
    ScheduledCall m_autoHide;
    bool m_watchdogRunning = false;
    ScheduledCall m_watchdog;
    int m_watchdogMissStreak = 0;
};

/*
 * Drives the floating indicator: a state is stored and signalled, then the panel is made if
 * needed, styled, placed and brought to the front. While a state other than Idle shows, a
 * one-second watchdog repeats the styling and raising, and replaces a panel that stays off screen.
 * Screen, wake and desktop changes replace it at once. Flashes are ordinary shows with a hide
 * booked after them, and each show or hide first cancels that booking. Shows, hides and
 * replacements leave a line in the log.
 */
#include "Murlowe/dictation/OverlayController.h"

#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/platform/SessionEvents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>

OverlayController::OverlayController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_scheduler(dependencies.scheduler), m_makePanel(std::move(dependencies.makePanel)),
      m_screens(std::move(dependencies.screens)), m_sessionEvents(std::move(dependencies.sessionEvents)),
      m_logPath(std::move(dependencies.logPath))
{
    // The three signals take the same path; the strings differ just to tell the causes apart in
    // the log.
    if (m_sessionEvents) {
        connect(m_sessionEvents.get(), &SessionEvents::screensChanged, this,
                [this] { environmentChanged(QStringLiteral("screen-params")); });
        connect(m_sessionEvents.get(), &SessionEvents::woke, this,
                [this] { environmentChanged(QStringLiteral("wake")); });
        connect(m_sessionEvents.get(), &SessionEvents::desktopSwitched, this,
                [this] { environmentChanged(QStringLiteral("space-change")); });
    }
}

// The handles cancel their calls before the panel goes.
OverlayController::~OverlayController() = default;

QString OverlayController::defaultLogPath()
{
    // Worked out once per process, so a later change of the variable has no effect. An unset or
    // relative XDG_STATE_HOME gives ~/.local/state/Murlowe/overlay.log.
    static const QString path = [] {
        QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
        if (stateHome.isEmpty() || !QDir::isAbsolutePath(stateHome))
            stateHome = QDir::homePath() + QStringLiteral("/.local/state");
        const QString folder = stateHome + QStringLiteral("/Murlowe");
        QDir().mkpath(folder);
        return folder + QStringLiteral("/overlay.log");
    }();
    return path;
}

QString OverlayController::describe(DictationState state)
{
    switch (state) {
    case DictationState::Idle:
        return QStringLiteral("idle");
    case DictationState::Recording:
        return QStringLiteral("recording");
    case DictationState::Transcribing:
        return QStringLiteral("transcribing");
    case DictationState::MicBlocked:
        return QStringLiteral("micBlocked");
    case DictationState::MicBusy:
        return QStringLiteral("micBusy");
    case DictationState::NotSignedIn:
        return QStringLiteral("notSignedIn");
    case DictationState::ModelMissing:
        return QStringLiteral("modelMissing");
    case DictationState::OnClipboard:
        return QStringLiteral("onClipboard");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new state has no word here.
    return {};
}

void OverlayController::setState(DictationState state)
{
    // Stored before the signal, so a slot that calls state() reads the new value.
    m_state = state;
    emit stateChanged(state);
}

void OverlayController::show(DictationState state)
{
    // Drops the hide booked by an earlier flash. If a 2.8 s flash is followed by Recording after 1
    // s, the recording indicator would otherwise vanish 1.8 s later.
    m_autoHide.cancel();
    if (state == DictationState::Idle) {
        hide();
        return;
    }
    setState(state);
    present();
}

void OverlayController::hide()
{
    m_autoHide.cancel();
    // Also resets the running flag, without which the next present() would start no watchdog.
    stopWatchdog();
    setState(DictationState::Idle);
    if (m_panel)
        m_panel->orderOut();
    log(QStringLiteral("hide"));
}

void OverlayController::flashNotSignedIn(double durationSeconds)
{
    flash(DictationState::NotSignedIn, durationSeconds);
}

void OverlayController::flashMicBusy(double durationSeconds)
{
    flash(DictationState::MicBusy, durationSeconds);
}

void OverlayController::flashModelMissing(double durationSeconds)
{
    flash(DictationState::ModelMissing, durationSeconds);
}

void OverlayController::flashMicBlocked(double durationSeconds)
{
    flash(DictationState::MicBlocked, durationSeconds);
}

void OverlayController::flashOnClipboard(PasteOutcome outcome, double durationSeconds)
{
    // Set before the state is signalled, so whoever reacts to OnClipboard reads the reason that
    // belongs to it.
    m_clipboardOutcome = outcome;
    flash(DictationState::OnClipboard, durationSeconds);
}

void OverlayController::flash(DictationState state, double durationSeconds)
{
    show(state);
    // Booked after show(), which cancels m_autoHide and would take this booking with it.
    m_autoHide = m_scheduler.schedule(durationSeconds, [self = QPointer(this)] {
        if (self)
            self->hide();
    });
}

void OverlayController::runDemo()
{
    // Letting go of the handles cancels the steps of a demo still running, so two demos do not
    // interleave.
    m_demoSteps.clear();
    show(DictationState::Recording);
    m_demoSteps.push_back(m_scheduler.schedule(2.0, [self = QPointer(this)] {
        if (self)
            self->show(DictationState::Transcribing);
    }));
    // Counted from the call, not from the step before: transcribing stays up for 3.6 - 2.0 = 1.6
    // s.
    m_demoSteps.push_back(m_scheduler.schedule(3.6, [self = QPointer(this)] {
        if (self)
            self->hide();
    }));
}

void OverlayController::present()
{
    ensurePanel();
    reassertStyle();
    reposition();
    m_panel->orderFront();
    // Misses counted under an earlier state must not shorten the patience with this one. The
    // watchdog itself is not restarted if it already runs, as when Recording turns into
    // Transcribing.
    m_watchdogMissStreak = 0;
    startWatchdog();
    log(QStringLiteral("show ") + describe(m_state) + QStringLiteral(" screen=") +
        describeScreen(currentScreen()));
}

void OverlayController::ensurePanel()
{
    if (!m_panel)
        m_panel = m_makePanel(*this);
}

void OverlayController::reassertStyle()
{
    if (m_panel)
        m_panel->reassertStyle();
}

void OverlayController::reposition()
{
    if (!m_panel)
        return;
    // The screen is picked at this moment, so the panel does not follow the pointer to another
    // screen until the next show or rebuild. With no screen at all it stays where it is.
    if (const auto screen = currentScreen())
        m_panel->moveTo(indicatorOrigin(screen->available, kPanelSize, kBottomInset));
}

std::optional<ScreenLayout::Screen> OverlayController::currentScreen() const
{
    return activeScreen(m_screens());
}

void OverlayController::startWatchdog()
{
    if (m_watchdogRunning)
        return;
    m_watchdogRunning = true;
    m_watchdog = m_scheduler.schedule(kWatchdogIntervalSeconds, [self = QPointer(this)] {
        if (self)
            self->watchdogTick();
    });
}

void OverlayController::stopWatchdog()
{
    m_watchdogRunning = false;
    m_watchdog.cancel();
}

void OverlayController::watchdogTick()
{
    // Ends the chain of ticks, since nothing is booked on this path.
    if (m_state == DictationState::Idle || !m_panel) {
        stopWatchdog();
        return;
    }
    reassertStyle();
    if (m_panel->isOnscreen()) {
        // Misses must be consecutive: one tick with the panel on screen starts the count again.
        m_watchdogMissStreak = 0;
    } else if (++m_watchdogMissStreak >= kWatchdogMissLimit) {
        // One tick is one second, so the streak doubles as the number of seconds in the message.
        log(QStringLiteral("watchdog: панель не на экране %1с — пересоздаю screen=")
                .arg(m_watchdogMissStreak) +
            describeScreen(currentScreen()));
        // With a limit of 3, misses at three ticks in a row end here, while the first two get no
        // more than the orderFront() below. The replacement is a new window, so style and position
        // have to be applied again, and the count restarts to give it three ticks of its own.
        rebuildPanel();
        reassertStyle();
        reposition();
        m_watchdogMissStreak = 0;
    }
    if (m_panel)
        m_panel->orderFront();
    // A repeating timer: the next tick is due one interval after this one.
    m_watchdogRunning = false;
    // The flag had to be cleared first, or this call would return at once and the watchdog would
    // end after one tick.
    startWatchdog();
}

void OverlayController::rebuildPanel()
{
    if (!m_panel)
        return;
    m_panel->orderOut();
    // Released before the factory runs: ensurePanel() makes a panel only when there is none.
    m_panel.reset();
    ensurePanel();
}

void OverlayController::environmentChanged(const QString& reason)
{
    // Nothing is showing, and the next present() picks the screen and position afresh anyway.
    if (m_state == DictationState::Idle)
        return;
    log(QStringLiteral("окружение изменилось (") + reason +
        QStringLiteral(") — пересобираю и пере-показываю значок"));
    rebuildPanel();
    reposition();
    if (m_panel)
        m_panel->orderFront();
}

void OverlayController::log(const QString& message) const
{
    const QByteArray line =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
         QStringLiteral(" overlay: ") + message + QLatin1Char('\n'))
            .toUtf8();
    // Append creates a deleted file again; a missing folder only loses the line.
    QFile file(m_logPath);
    // Opened and closed for each line, so no handle is kept between messages and each line is
    // handed over by the time log() returns.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

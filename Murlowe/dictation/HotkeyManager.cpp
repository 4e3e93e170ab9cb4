/*
 * Turns what a HotkeySource reports into press, release and toggle callbacks. Raw key events are
 * gathered into the set of held modifiers and compared with the configured sets; desktop shortcuts
 * and perform() arrive as ready-made actions and count only between configure() and stop().
 * Push-to-talk from any of these routes shares m_isPTTHeld, so a press is reported once until its
 * release. If the source cannot start listening, a timer and the application's activation keep
 * trying until it does.
 */
#include "Murlowe/dictation/HotkeyManager.h"

#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/platform/SystemLog.h"

#include <QGuiApplication>

namespace {

constexpr double kRearmIntervalSeconds = 1.5;

} // namespace

HotkeyManager::HotkeyManager(std::unique_ptr<HotkeySource> source, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_scheduler(scheduler)
{
    connect(m_source.get(), &HotkeySource::keyChanged, this, &HotkeyManager::keyChanged);
    connect(m_source.get(), &HotkeySource::shortcutChanged, this, &HotkeyManager::shortcutChanged);
}

HotkeyManager::~HotkeyManager()
{
    stopRearmLoop();
}

void HotkeyManager::configure(const Hotkey& pttHotkey, const std::optional<Hotkey>& toggleHotkey,
                              Callback onPress, Callback onRelease, Callback onToggle)
{
    // Only the modifiers are kept for matching raw keys; a further key reaches the source through
    // its preferred trigger alone.
    m_pttModifiers = pttHotkey.modifiers;
    m_toggleModifiers = toggleHotkey ? toggleHotkey->modifiers : HotkeyModifiers();
    m_isToggleHeld = false;
    m_toggleConfigured = toggleHotkey.has_value();
    m_onPress = std::move(onPress);
    m_onRelease = std::move(onRelease);
    m_onToggle = std::move(onToggle);
    m_isArmed = true;
    // Before listening starts: a desktop that binds the shortcuts then is asked for these.
    setPreferredHotkeys(pttHotkey, toggleHotkey);
    // The source can still be listening here, since stop() ends only raw-key listening.
    if (m_source->isListening())
        setActive(true);
    else if (!start())
        beginRearmLoop();
}

void HotkeyManager::setPreferredHotkeys(const Hotkey& pttHotkey, const std::optional<Hotkey>& toggleHotkey)
{
    m_source->setPreferredTriggers(pttHotkey.shortcutTrigger(),
                                   toggleHotkey ? toggleHotkey->shortcutTrigger() : QString());
}

void HotkeyManager::configureDesktopShortcuts(const QString& parentWindow)
{
    if (m_source->isListening())
        m_source->configureShortcuts(parentWindow);
    else
        m_source->start();
}

bool HotkeyManager::start()
{
    if (m_source->isListening())
        return true;
    if (!m_source->start()) {
        SystemLog::error(QStringLiteral("Murlowe: HotkeyManager.start() failed — Accessibility?"));
        return false;
    }
    // Keys held across a restart of listening are unknown; start from none held.
    m_heldModifierKeys.clear();
    setActive(true);
    SystemLog::write(QStringLiteral("Murlowe: HotkeyManager.start() OK — event-tap active"));
    return true;
}

void HotkeyManager::stop()
{
    // Disarming comes first, so shortcuts that arrive from now on are ignored.
    m_isArmed = false;
    stopRearmLoop();
    // Other mechanisms keep listening; for them the cleared m_isArmed is what silences
    // shortcutChanged().
    if (m_source->mechanism() == HotkeySource::Mechanism::rawKeys)
        m_source->stop();
    setActive(false);
    m_isToggleHeld = false;
    // A press in progress still gets its release callback, so whatever it started is not left
    // running.
    if (m_isPTTHeld)
        releasePTT();
}

void HotkeyManager::keyChanged(quint32 keycode, HotkeySource::KeyRole role, bool pressed)
{
    // Another key pressed during push-to-talk means a different key combination, so the hold ends.
    // It can begin again only when a later modifier event finds the exact set held.
    if (role == HotkeySource::KeyRole::other) {
        if (pressed && m_isPTTHeld)
            releasePTT();
        return;
    }
    if (role != HotkeySource::KeyRole::lockModifier) {
        // Kept by keycode, not by role: with both Ctrl keys down, letting go of one still leaves
        // Ctrl held.
        if (pressed)
            m_heldModifierKeys.insert(keycode, role);
        else
            m_heldModifierKeys.remove(keycode);
    }
    // A lock key is not recorded, but the sets are compared again after its events too.
    const HotkeyModifiers current = currentModifiers();
    updatePTTState(current);
    updateToggleState(current);
}

void HotkeyManager::shortcutChanged(HotkeySource::Shortcut shortcut, bool active)
{
    if (!m_isArmed)
        return;
    switch (shortcut) {
    case HotkeySource::Shortcut::pushToTalk:
        // Repeated activations are harmless, as pressPTT() ignores a press while one is held.
        if (active)
            pressPTT();
        else if (m_isPTTHeld)
            releasePTT();
        break;
    case HotkeySource::Shortcut::toggle:
        // Only the activation counts; the end of the toggle shortcut does nothing.
        if (active && m_toggleConfigured && m_onToggle)
            m_onToggle();
        break;
    }
}

void HotkeyManager::perform(Action action)
{
    if (!m_isArmed)
        return;
    switch (action) {
    case Action::press:
        pressPTT();
        break;
    case Action::release:
        // A release without a press before it is dropped.
        if (m_isPTTHeld)
            releasePTT();
        break;
    case Action::toggle:
        if (m_onToggle)
            m_onToggle();
        break;
    }
}

HotkeyModifiers HotkeyManager::currentModifiers() const
{
    HotkeyModifiers modifiers;
    for (const HotkeySource::KeyRole role : m_heldModifierKeys) {
        switch (role) {
        case HotkeySource::KeyRole::control:
            modifiers.insert(kControlModifier);
            break;
        case HotkeySource::KeyRole::alt:
            modifiers.insert(kOptionModifier);
            break;
        case HotkeySource::KeyRole::shift:
            modifiers.insert(kShiftModifier);
            break;
        case HotkeySource::KeyRole::super:
            modifiers.insert(kCommandModifier);
            break;
        case HotkeySource::KeyRole::lockModifier:
        case HotkeySource::KeyRole::other:
            break;
        }
    }
    return modifiers;
}

void HotkeyManager::updatePTTState(HotkeyModifiers current)
{
    // With no modifiers configured, "no keys held" would be an exact match and start push-to-talk
    // as the last modifier goes up.
    if (m_pttModifiers.isEmpty())
        return;
    // Extra modifiers break the match: with Alt+Super held, adding Ctrl releases push-to-talk, and
    // letting go of Ctrl presses it again.
    const bool exactMatch = current == m_pttModifiers;
    if (exactMatch)
        pressPTT();
    else if (m_isPTTHeld)
        releasePTT();
}

void HotkeyManager::updateToggleState(HotkeyModifiers current)
{
    if (m_toggleModifiers.isEmpty())
        return;
    const bool exactMatch = current == m_toggleModifiers;
    // Fires once as the set becomes complete. For Ctrl+Shift, the second key down toggles, further
    // events with the same set do nothing, and letting go of either key readies it for the next
    // time.
    if (exactMatch && !m_isToggleHeld) {
        m_isToggleHeld = true;
        if (m_onToggle)
            m_onToggle();
    } else if (!exactMatch && m_isToggleHeld) {
        m_isToggleHeld = false;
    }
}

void HotkeyManager::pressPTT()
{
    if (m_isPTTHeld)
        return;
    // Set before the callback, so a press that arrives from within it is ignored.
    m_isPTTHeld = true;
    if (m_onPress)
        m_onPress();
}

void HotkeyManager::releasePTT()
{
    // Cleared before the callback, so a stop() called from within it does not release a second
    // time.
    m_isPTTHeld = false;
    if (m_onRelease)
        m_onRelease();
}

void HotkeyManager::setActive(bool active)
{
    m_isActive = active;
}

void HotkeyManager::beginRearmLoop()
{
    // A pending call means the loop is already running; a second one would double the attempts.
    if (m_rearmCall)
        return;
    scheduleRearm();
    if (!m_activationObserver) {
        // Coming back to the application tries at once instead of waiting for the timer. Without a
        // QGuiApplication only the timer is left.
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            m_activationObserver = connect(application, &QGuiApplication::applicationStateChanged, this,
                                           [this](Qt::ApplicationState state) {
                                               if (state == Qt::ApplicationActive)
                                                   attemptRearm();
                                           });
        }
    }
}

void HotkeyManager::scheduleRearm()
{
    m_rearmCall = m_scheduler.schedule(kRearmIntervalSeconds, [this] {
        // The next call is booked before the attempt, so that a successful attempt cancels it
        // through stopRearmLoop(). The other way round, the loop would go on after success.
        scheduleRearm();
        attemptRearm();
    });
}

void HotkeyManager::attemptRearm()
{
    if (m_source->isListening() || start())
        stopRearmLoop();
}

void HotkeyManager::stopRearmLoop()
{
    m_rearmCall.reset();
    if (m_activationObserver)
        disconnect(m_activationObserver);
    // Emptied so that a later beginRearmLoop() connects again.
    m_activationObserver = {};
}

/*
 * Captures a hotkey from the keyboard and shows it in a settings row. A click starts a capture,
 * which puts an event filter on the whole application; the filter feeds key events to handle(),
 * and that ends in commit(), a cancel or a notice. The filter is installed exactly while
 * m_recording is true, so the flag changes only in startRecording() and stopRecording(). The
 * button, notice and guidance are worked out again in refresh() from the flag, the hotkey and the
 * desktop's mechanism, so a change to one of these has to be followed by a call to it.
 */
#include "Murlowe/dictation_views/HotkeyRecorder.h"

#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/platform/PortalParentWindow.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace {

// Labelled as Linux keyboards and shortcut dialogs name the keys, which is also the label the token
// form gives back at the next start.
struct SpecialKey {
    int qtKey;
    const char* label;
    const char* token;
};

// The size has to match the rows: too small a number does not compile, and too large a one adds
// rows with null labels.
constexpr std::array<SpecialKey, 21> kSpecialKeys{{
    {Qt::Key_Space, "Space", "<space>"},
    {Qt::Key_Return, "Enter", "<enter>"},
    {Qt::Key_Tab, "Tab", "<tab>"},
    {Qt::Key_Backtab, "Tab", "<tab>"}, // Tab with Shift held
    {Qt::Key_Backspace, "Backspace", "<backspace>"},
    {Qt::Key_Left, "Left", "<left>"},
    {Qt::Key_Right, "Right", "<right>"},
    {Qt::Key_Down, "Down", "<down>"},
    {Qt::Key_Up, "Up", "<up>"},
    {Qt::Key_F1, "F1", "<f1>"},
    {Qt::Key_F2, "F2", "<f2>"},
    {Qt::Key_F3, "F3", "<f3>"},
    {Qt::Key_F4, "F4", "<f4>"},
    {Qt::Key_F5, "F5", "<f5>"},
    {Qt::Key_F6, "F6", "<f6>"},
    {Qt::Key_F7, "F7", "<f7>"},
    {Qt::Key_F8, "F8", "<f8>"},
    {Qt::Key_F9, "F9", "<f9>"},
    {Qt::Key_F10, "F10", "<f10>"},
    {Qt::Key_F11, "F11", "<f11>"},
    {Qt::Key_F12, "F12", "<f12>"},
}};

// The hotkey member a modifier key stands for; empty for every other key.
HotkeyModifiers modifierOfKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
        return kControlModifier;
    case Qt::Key_Alt:
        return kOptionModifier;
    case Qt::Key_Shift:
        return kShiftModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return kCommandModifier;
    default:
        return {};
    }
}

// The modifiers held once this event has taken effect. Qt reports a modifier key's own event with
// the state before or after it depending on the platform, so the key itself settles it.
HotkeyModifiers heldAfter(const QKeyEvent& event)
{
    const HotkeyModifiers reported = HotkeyModifiers::fromQt(event.modifiers());
    const HotkeyModifiers own = modifierOfKey(event.key());
    if (own.isEmpty())
        return reported;
    if (event.type() == QEvent::KeyPress)
        return reported.united(own);
    // When Ctrl is released with Shift still down, the platform may report Ctrl+Shift or Shift
    // alone; clearing the Ctrl bit gives Shift in both cases.
    return HotkeyModifiers(reported.rawValue() & ~own.rawValue());
}

QString buttonStyle(bool recording)
{
    QColor wash = Theme::brandBlue();
    wash.setAlphaF(0.1);
    return recording
               ? QStringLiteral("QPushButton { color: %1; background: %2;"
                                " border: 1.5px solid %1; border-radius: 9px; padding: 7px 12px; }")
                     .arg(Widgets::styleColor(Theme::brandBlue()), Widgets::styleColor(wash))
               : QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                " border-radius: 9px; padding: 7px 12px; }")
                     .arg(Widgets::styleColor(Theme::navy()), Widgets::styleColor(Theme::windowBackground()),
                          Widgets::styleColor(Theme::hairline()));
}

} // namespace

HotkeyRecorder::HotkeyRecorder(QString title, QString subtitle, Hotkey hotkey, QWidget* parent)
    : QWidget(parent), m_hotkey(std::move(hotkey))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_titleLabel = Widgets::label(title, 13, QFont::DemiBold, Theme::navy(), this);
    m_subtitleLabel = Widgets::label(subtitle, 11, QFont::Normal, Theme::textSecondary(), this);
    // A long translation wraps under the title instead of running under the button.
    m_subtitleLabel->setWordWrap(true);
    texts->addWidget(m_titleLabel);
    texts->addWidget(m_subtitleLabel);
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    row->addSpacing(8);

    m_button = new QPushButton(this);
    m_button->setFlat(true);
    m_button->setMinimumWidth(86);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button->setFont(Widgets::pixelFont(13, QFont::DemiBold));
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    // Under the whole row, so it never squeezes the button.
    m_noticeLabel = Widgets::label(QString(), 11, QFont::Medium, Theme::brandBlue(), this);
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->hide();
    outer->addWidget(m_noticeLabel);
    m_guidanceLabel = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), this);
    m_guidanceLabel->setWordWrap(true);
    m_guidanceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_guidanceLabel->hide();
    outer->addWidget(m_guidanceLabel);
    connect(m_button, &QPushButton::clicked, this, &HotkeyRecorder::buttonClicked);
    followLanguage(this, &HotkeyRecorder::refresh);
    // Runs last because it writes to the button and to both lower labels, which must exist by
    // then.
    refresh();
}

HotkeyRecorder::~HotkeyRecorder()
{
    // The filter sits on the application, not on this widget, so a capture cut short by
    // destruction has to take it off here.
    if (m_recording)
        qApp->removeEventFilter(this);
}

// The table is asked first, and what it lacks is named by its own character. The K key has the
// code 0x4B and gives the label "K" and the token "k"; Home lies above the character range and
// gives nothing.
std::optional<HotkeyRecorder::KeyName> HotkeyRecorder::keyName(int qtKey)
{
    for (const SpecialKey& key : kSpecialKeys) {
        if (key.qtKey == qtKey)
            return KeyName{QString::fromUtf8(key.label), QString::fromUtf8(key.token)};
    }
    // Qt's own codes for keys without a character start at 0x01000000; below are Unicode points.
    if (qtKey <= 0 || qtKey >= 0x01000000)
        return std::nullopt;
    const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&qtKey), 1);
    const auto category = QChar::category(char32_t(qtKey));
    const bool named = QChar::isLetterOrNumber(char32_t(qtKey)) || QChar::isPunct(char32_t(qtKey)) ||
                       QChar::isSymbol(char32_t(qtKey));
    // Space itself was answered by the table, so this turns away the other blanks, which would
    // leave an invisible label.
    if (!named || QChar::isSpace(char32_t(qtKey)) || category == QChar::Other_Control)
        return std::nullopt;
    return KeyName{character.toUpper(), character.toLower()};
}

void HotkeyRecorder::setHotkey(const Hotkey& hotkey)
{
    // A capture under way is not stopped: the button keeps its recording text, and a key pressed
    // later still replaces this value.
    m_hotkey = hotkey;
    refresh();
}

void HotkeyRecorder::followDesktop(HotkeyManager& hotkeys, HotkeySource::Shortcut shortcut)
{
    // Without this, a second call would leave the row refreshing for the former source, or twice
    // for the same one.
    if (m_desktop)
        disconnect(&m_desktop->source(), nullptr, this, nullptr);
    m_desktop = &hotkeys;
    m_shortcut = shortcut;
    connect(&hotkeys.source(), &HotkeySource::bindingChanged, this, &HotkeyRecorder::refresh);
    refresh();
}

HotkeySource::Mechanism HotkeyRecorder::mechanism() const
{
    // m_desktop becomes null when the manager is destroyed, and the row then falls back to
    // capturing keys itself.
    return m_desktop ? m_desktop->source().mechanism() : HotkeySource::Mechanism::rawKeys;
}

QString HotkeyRecorder::guidance() const
{
    // isHidden() tells the label's own state, so the answer holds even while the window around it
    // is not on screen.
    return m_guidanceLabel->isHidden() ? QString() : m_guidanceLabel->text();
}

void HotkeyRecorder::setTitles(const QString& title, const QString& subtitle)
{
    m_titleLabel->setText(title);
    m_subtitleLabel->setText(subtitle);
}

QString HotkeyRecorder::title() const
{
    return m_titleLabel->text();
}

QString HotkeyRecorder::subtitle() const
{
    return m_subtitleLabel->text();
}

QString HotkeyRecorder::buttonText() const
{
    // This mechanism is reported only by a live m_desktop, so the pointer needs no check inside
    // the branch.
    if (mechanism() == HotkeySource::Mechanism::desktopShortcuts) {
        const QString bound = m_desktop->source().boundTrigger(m_shortcut);
        return bound.isEmpty() ? L(QStringLiteral("settings.hotkey.desktop.choose")) : bound;
    }
    if (m_recording)
        return L(QStringLiteral("settings.hotkey.recording"));
    if (m_hotkey.isEmpty())
        return L(QStringLiteral("settings.hotkey.empty"));
    return m_hotkey.display();
}

QString HotkeyRecorder::notice() const
{
    return m_noticeLabel->isHidden() ? QString() : m_noticeLabel->text();
}

void HotkeyRecorder::refresh()
{
    // Stopping a capture below calls this method again. The flag is false by then, so the inner
    // run does not stop it a second time, and the outer run goes on to set the same state.
    const HotkeySource::Mechanism mechanism = this->mechanism();
    // The desktop took the hotkeys over: a capture under way records nothing it would use.
    if (m_recording && mechanism != HotkeySource::Mechanism::rawKeys)
        stopRecording();
    m_button->setVisible(mechanism != HotkeySource::Mechanism::commandLine);
    m_button->setText(buttonText());
    m_button->setStyleSheet(buttonStyle(m_recording));
    m_button->setToolTip(L(mechanism == HotkeySource::Mechanism::desktopShortcuts
                               ? QStringLiteral("settings.hotkey.desktop.help")
                               : QStringLiteral("settings.hotkey.recorder.help")));
    // A visible notice is looked up anew, so it changes along with the language.
    if (!m_noticeLabel->isHidden())
        m_noticeLabel->setText(L(QStringLiteral("settings.hotkey.needs_modifier")));

    // Stays empty when the row captures keys itself or the desktop has already bound a trigger,
    // and an empty text hides the label.
    QString guidance;
    const bool pushToTalk = m_shortcut == HotkeySource::Shortcut::pushToTalk;
    if (mechanism == HotkeySource::Mechanism::commandLine)
        guidance = L(pushToTalk ? QStringLiteral("settings.hotkey.command.ptt")
                                : QStringLiteral("settings.hotkey.command.toggle"));
    else if (mechanism == HotkeySource::Mechanism::desktopShortcuts &&
             m_desktop->source().boundTrigger(m_shortcut).isEmpty())
        guidance = L(QStringLiteral("settings.hotkey.desktop.unbound"));
    m_guidanceLabel->setText(guidance);
    m_guidanceLabel->setVisible(!guidance.isEmpty());
}

void HotkeyRecorder::buttonClicked()
{
    // The desktop owns the trigger: its own dialog changes it.
    if (mechanism() == HotkeySource::Mechanism::desktopShortcuts)
        m_desktop->configureDesktopShortcuts(portalParentWindow(window()->windowHandle()));
    else
        toggleRecording();
}

void HotkeyRecorder::toggleRecording()
{
    // A second click during a capture cancels it and leaves the old hotkey in place.
    if (m_recording)
        stopRecording();
    else
        startRecording();
}

void HotkeyRecorder::startRecording()
{
    m_recording = true;
    // Modifiers left from an earlier capture would otherwise be counted into this one.
    m_peakModifiers = {};
    qApp->installEventFilter(this);
    refresh();
}

void HotkeyRecorder::stopRecording()
{
    if (m_recording)
        qApp->removeEventFilter(this);
    // The flag and the notice are settled before the refresh, which reads both to choose the
    // button's text and style.
    m_recording = false;
    m_noticeLabel->hide();
    refresh();
}

bool HotkeyRecorder::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claimed, so no shortcut of the app fires during a capture.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Taken at the first window or widget it reaches, so it climbs no further.
        if (watched->isWidgetType() || watched->isWindowType()) {
            const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
            // Repeats of a held key are swallowed like the rest but not handled, so holding a key
            // down counts as one press.
            if (!keyEvent.isAutoRepeat())
                handle(keyEvent);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void HotkeyRecorder::handle(const QKeyEvent& event)
{
    const HotkeyModifiers current = heldAfter(event);
    if (!modifierOfKey(event.key()).isEmpty()) {
        // The peak gathers each modifier held since the capture began. Pressing Ctrl, then Shift,
        // and letting go of them one by one leaves Ctrl+Shift here, and the hotkey is committed
        // when the last one is up.
        m_peakModifiers.insert(current);
        if (current.isEmpty() && !m_peakModifiers.isEmpty())
            commit(Hotkey{m_peakModifiers, std::nullopt, std::nullopt});
        return;
    }
    // The key counts when it goes down; a release may belong to a key pressed before the capture
    // began.
    if (event.type() != QEvent::KeyPress)
        return;
    // Escape cancels with or without modifiers, so it cannot be recorded as a hotkey itself.
    if (event.key() == Qt::Key_Escape) {
        stopRecording();
        return;
    }
    // A key without a name is ignored, and the capture waits for another.
    const auto name = keyName(event.key());
    if (!name)
        return;
    // The global listener matches modifier sets only: a key alone could never start a dictation.
    if (current.isEmpty()) {
        m_noticeLabel->setText(L(QStringLiteral("settings.hotkey.needs_modifier")));
        m_noticeLabel->show();
        return;
    }
    // The capture ends on the press, so the releases that follow go to the app as usual.
    commit(Hotkey{current, name->label, name->token});
}

void HotkeyRecorder::commit(const Hotkey& hotkey)
{
    // Stored before the capture stops, because the refresh in stopRecording() puts it on the
    // button. The signal comes last, so a receiver finds the row settled and may call setHotkey().
    m_hotkey = hotkey;
    stopRecording();
    emit hotkeyRecorded(hotkey);
}

void HotkeyRecorder::hideEvent(QHideEvent* event)
{
    // A hidden row would otherwise go on taking the whole app's keys with no button in sight to
    // stop it.
    if (m_recording)
        stopRecording();
    QWidget::hideEvent(event);
}

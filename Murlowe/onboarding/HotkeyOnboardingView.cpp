/*
 * Shows the stored push-to-talk hotkey and lets the user change it. The setting is what counts: a
 * recording is only written to AppSettings, and its pttHotkeyChanged signal brings render() to
 * update the display, the recorder and the continue button. A binding change in the hotkey source
 * leads to the same render() when a manager was given.
 */
#include "Murlowe/onboarding/HotkeyOnboardingView.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation_views/HotkeyRecorder.h"
#include "Murlowe/onboarding/HotkeyDisplay.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/Widgets.h"

#include <QLabel>
#include <QVBoxLayout>

HotkeyOnboardingView::HotkeyOnboardingView(AppSettings& settings, std::function<void()> onContinue,
                                           HotkeyManager* hotkeys, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_hotkeys(hotkeys), m_onContinue(std::move(onContinue))
{
    QVBoxLayout* column = OnboardingWidgets::pageColumn(this);
    const OnboardingWidgets::Header header = OnboardingWidgets::addHeader(this, column);
    m_title = header.title;
    m_subtitle = header.subtitle;

    m_block = new QVBoxLayout;
    m_block->setSpacing(14);
    m_display = new HotkeyDisplay(this);
    m_block->addWidget(m_display, 0, Qt::AlignHCenter);
    column->addLayout(m_block);

    column->addStretch(1);
    m_continue = new MainButton(this);
    connect(m_continue, &MainButton::clicked, this, [this] { m_onContinue(); });
    column->addWidget(m_continue);

    connect(&m_settings, &AppSettings::pttHotkeyChanged, this, &HotkeyOnboardingView::render);
    if (m_hotkeys)
        connect(&m_hotkeys->source(), &HotkeySource::bindingChanged, this, &HotkeyOnboardingView::render);
    // Makes the first recorder, which render() needs, so nothing may call render() before this.
    retranslate();
}

Hotkey HotkeyOnboardingView::hotkey() const
{
    // A stored text that does not parse is treated as a default Hotkey instead of an error.
    return Hotkey::fromPynput(m_settings.pttHotkey()).value_or(Hotkey{});
}

QString HotkeyOnboardingView::displayText() const
{
    return m_display->text();
}

// The first call finds no card, and deleting null does nothing. Later calls replace the recorder,
// so a pointer taken earlier from recorder() must not be kept across a language change.
void HotkeyOnboardingView::retranslate()
{
    m_title->setText(L(QStringLiteral("onboarding.hotkey.title")));
    m_continue->setText(L(QStringLiteral("common.continue")));
    // The recorder takes its texts when made, so a new language makes a new one.
    delete m_recorderCard;
    m_recorder = new HotkeyRecorder(L(QStringLiteral("settings.hotkey.ptt.title")),
                                    L(QStringLiteral("settings.hotkey.ptt.subtitle")), hotkey());
    connect(m_recorder, &HotkeyRecorder::hotkeyRecorded, this,
            [this](const Hotkey& recorded) { m_settings.setPttHotkey(recorded.pynputString()); });
    // Done before render(), which asks the recorder for its mechanism.
    if (m_hotkeys)
        m_recorder->followDesktop(*m_hotkeys, HotkeySource::Shortcut::pushToTalk);
    m_recorderCard = card(m_recorder, this);
    // A deleted card leaves the layout by itself, so the new one lands below the display again.
    m_block->addWidget(m_recorderCard);
    render();
}

void HotkeyOnboardingView::render()
{
    const Hotkey current = hotkey();
    const HotkeySource::Mechanism mechanism = m_recorder->mechanism();
    // The desktop's own bindings run the commands: there is no key of ours to show.
    m_display->setVisible(mechanism != HotkeySource::Mechanism::commandLine);
    m_subtitle->setText(L(mechanism == HotkeySource::Mechanism::commandLine
                              ? QStringLiteral("onboarding.hotkey.subtitle.command")
                              : QStringLiteral("onboarding.hotkey.subtitle")));
    // This branch uses m_hotkeys unchecked: it relies on the recorder reporting desktopShortcuts
    // only after followDesktop().
    if (mechanism == HotkeySource::Mechanism::desktopShortcuts) {
        // The desktop describes its trigger in its own words: shown whole, as one cap.
        const QString bound = m_hotkeys->source().boundTrigger(HotkeySource::Shortcut::pushToTalk);
        // The dash goes in as a key and is drawn on a cap; an empty list would give the large bare
        // dash.
        m_display->setKeys({bound.isEmpty() ? QStringLiteral("—") : bound});
    } else {
        m_display->setKeys(current.keyNames());
    }
    m_recorder->setHotkey(current);
    // Depends on the stored hotkey under every mechanism, even where the display shows the
    // desktop's trigger or is hidden.
    m_continue->setEnabled(!current.isEmpty());
}

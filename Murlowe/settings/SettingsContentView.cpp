/*
 * Builds the settings page as one scrolling column of sections and keeps it in step with the
 * stored settings. Data runs in a loop: a control writes its choice to AppSettings, and the
 * setting's change signal leads back to code that reads the value again and updates the control,
 * so changes made elsewhere show up the same way. The constructor creates many labels empty and
 * calls retranslate() last to fill them. Input devices take another path: showEvent() loads them
 * into m_inputDevices, and showInputDevices() puts them into the picker.
 */
#include "Murlowe/settings/SettingsContentView.h"

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/FollowLanguage.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/UpdateControlling.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/dictation_views/HotkeyRecorder.h"
#include "Murlowe/settings/InputModelCard.h"
#include "Murlowe/settings/LanguageCard.h"
#include "Murlowe/settings/LowMemoryHint.h"
#include "Murlowe/settings/ModeSelector.h"
#include "Murlowe/settings/SectionHeader.h"
#include "Murlowe/settings/ToggleRow.h"
#include "Murlowe/ui/CardFrame.h"
#include "Murlowe/ui/ElidingComboBox.h"
#include "Murlowe/ui/Switch.h"
#include "Murlowe/ui/Theme.h"
#include "Murlowe/ui/ToggleCard.h"
#include "Murlowe/ui/Widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kDevicePickerWidth = 180;

// Ties one toggle to its text keys and, through member pointers, to the getter, setter and change
// signal of its setting, so addToggle() can build and wire a row from data alone.
struct ToggleSpec {
    SettingsContentView::Toggle toggle;
    const char* titleKey;
    const char* subtitleKey;
    bool (AppSettings::*get)() const;
    void (AppSettings::*set)(bool);
    void (AppSettings::*changed)();
};

using Toggle = SettingsContentView::Toggle;

// addToggle() looks a toggle up here. The order of the entries does not set the order on the page;
// that follows from the addToggle() calls.
const ToggleSpec kToggles[] = {
    {Toggle::Sound, "settings.sound.title", "settings.sound.subtitle", &AppSettings::playSound,
     &AppSettings::setPlaySound, &AppSettings::playSoundChanged},
    {Toggle::SaveHistory, "settings.save_history.title", "settings.save_history.subtitle",
     &AppSettings::saveHistory, &AppSettings::setSaveHistory, &AppSettings::saveHistoryChanged},
    {Toggle::TrimPeriod, "settings.trim_period.title", "settings.trim_period.subtitle",
     &AppSettings::trimTrailingPeriod, &AppSettings::setTrimTrailingPeriod,
     &AppSettings::trimTrailingPeriodChanged},
    {Toggle::SmartPostProcessing, "settings.postproc.title", "settings.postproc.subtitle",
     &AppSettings::smartPostProcessing, &AppSettings::setSmartPostProcessing,
     &AppSettings::smartPostProcessingChanged},
    {Toggle::LaunchAtLogin, "settings.launch.title", "settings.launch.subtitle", &AppSettings::launchAtLogin,
     &AppSettings::setLaunchAtLogin, &AppSettings::launchAtLoginChanged},
    {Toggle::ShowInDock, "settings.dock.title", "settings.dock.subtitle", &AppSettings::showInDock,
     &AppSettings::setShowInDock, &AppSettings::showInDockChanged},
    {Toggle::AutoInstallUpdates, "settings.updates.auto.title", "settings.updates.auto.subtitle",
     &AppSettings::autoInstallUpdates, &AppSettings::setAutoInstallUpdates,
     &AppSettings::autoInstallUpdatesChanged},
};

// Text that does not parse as a hotkey gives the fallback, so a recorder has a hotkey to show
// whatever is stored. The stored text itself is not changed.
Hotkey storedHotkey(const QString& token, const Hotkey& fallback)
{
    return Hotkey::fromPynput(token).value_or(fallback);
}

QFrame* hairlineDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hairline().name()));
    return line;
}

} // namespace

// The order of the addWidget() calls on m_column is the order on the page. Widgets created here
// without a parent get one when a layout takes them in.
SettingsContentView::SettingsContentView(Services services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    // Taken from m_services, because the parameter has already been moved from.
    AppSettings& settings = m_services.settings;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Also sets m_column, the layout the rest of the constructor fills.
    m_scroll = Widgets::scrollingColumn(this, 28, 18, &m_column);
    outer->addWidget(m_scroll);

    m_column->addWidget(buildTitle());

    m_masterCard = new ToggleCard();
    // The stored state is put in and its animation ended before toggled is connected, so opening
    // the page neither animates the card nor writes the setting back.
    m_masterCard->setOn(settings.isEnabled());
    m_masterCard->finishAnimation();
    connect(m_masterCard, &ToggleCard::toggled, &settings, &AppSettings::setEnabled);
    connect(&settings, &AppSettings::enabledChanged, m_masterCard,
            [this] { m_masterCard->setOn(m_services.settings.isEnabled()); });
    m_column->addWidget(m_masterCard);

    m_modeSelector = new ModeSelector(settings.mode());
    connect(m_modeSelector, &ModeSelector::chosen, &settings, &AppSettings::setMode);
    m_column->addWidget(section(QStringLiteral("settings.section.mode"),
                                QStringLiteral("slider.horizontal.3"), m_modeSelector));

    m_hotkeySection =
        section(QStringLiteral("settings.section.hotkey"), QStringLiteral("keyboard"), buildHotkeyCard());
    m_column->addWidget(m_hotkeySection);
    // showMode() uses the selector, both recorders, the divider and the section, so it can be
    // called only after all of them are built. Later changes of mode animate; this first showing
    // does not.
    connect(&settings, &AppSettings::modeChanged, this, [this] { showMode(true); });
    showMode(false);

    m_column->addWidget(section(QStringLiteral("settings.section.recognition"), QStringLiteral("waveform"),
                                buildRecognitionCard()));
    m_column->addWidget(section(QStringLiteral("settings.section.microphone"), QStringLiteral("mic.fill"),
                                buildInputDeviceCard()));

    m_column->addWidget(singleToggleSection(QStringLiteral("settings.section.sound"),
                                            QStringLiteral("speaker.wave.2.fill"), Toggle::Sound));

    // These rows and the hint share one header, so they are stacked in a holder of their own
    // instead of going through singleToggleSection().
    auto* privacy = new QWidget();
    auto* privacyRows = new QVBoxLayout(privacy);
    privacyRows->setContentsMargins(0, 0, 0, 0);
    privacyRows->setSpacing(10);
    addToggle(Toggle::SaveHistory, privacyRows);
    addToggle(Toggle::TrimPeriod, privacyRows);
    addToggle(Toggle::SmartPostProcessing, privacyRows);
    m_lowMemoryHint = new LowMemoryHint(privacy);
    // The hint is not hidden here: the setting's change signal reaches showLowMemoryHint(), which
    // decides that, and the row's switch follows the same signal.
    connect(m_lowMemoryHint, &LowMemoryHint::disableRequested, &settings,
            [&settings] { settings.setSmartPostProcessing(false); });
    connect(&settings, &AppSettings::smartPostProcessingChanged, this,
            &SettingsContentView::showLowMemoryHint);
    // The problem shown depends on both the setting and the model's phase, so a change of either
    // one works it out again.
    connect(&settings, &AppSettings::smartPostProcessingChanged, this,
            &SettingsContentView::showCleanUpProblem);
    connect(&m_services.postProc, &PostProcModelState::phaseChanged, this,
            &SettingsContentView::showCleanUpProblem);
    // The row is looked up in m_toggleRows, so addToggle() for this toggle has to run before this
    // line.
    connect(m_toggleRows.value(Toggle::SmartPostProcessing), &ToggleRow::problemActionTriggered, this,
            [this] {
                // Retrying is optional: without a callback the action does nothing.
                if (m_services.retryCleanUp)
                    m_services.retryCleanUp();
            });
    privacyRows->addWidget(m_lowMemoryHint);
    showLowMemoryHint();
    m_column->addWidget(
        section(QStringLiteral("settings.section.privacy"), QStringLiteral("lock.shield"), privacy));

    m_column->addWidget(
        section(QStringLiteral("settings.section.language"), QStringLiteral("globe"), buildLanguageRow()));

    m_column->addWidget(singleToggleSection(QStringLiteral("settings.section.launch"),
                                            QStringLiteral("power"), Toggle::LaunchAtLogin));
    m_column->addWidget(singleToggleSection(QStringLiteral("settings.section.dock"),
                                            QStringLiteral("dock.rectangle"), Toggle::ShowInDock));
    m_column->addWidget(singleToggleSection(QStringLiteral("settings.section.updates"),
                                            QStringLiteral("arrow.triangle.2.circlepath"),
                                            Toggle::AutoInstallUpdates));
    // Takes the spare height of a tall window, so the sections stay together at the top.
    m_column->addStretch(1);
    connect(&m_services.updates, &UpdateControlling::selfUpdatingChanged, this,
            &SettingsContentView::showSelfUpdating);

    // Comes last because retranslate() reaches into the labels, picker, cards and rows made above.
    // It also gives them their first texts and runs showSelfUpdating() and showCleanUpProblem()
    // for the first time.
    followLanguage(this, &SettingsContentView::retranslate);
    retranslate();
}

QString SettingsContentView::languageLabel(AppLanguage language)
{
    switch (language) {
    case AppLanguage::Ru:
        return L(QStringLiteral("settings.language.ru"));
    case AppLanguage::En:
        return L(QStringLiteral("settings.language.en"));
    // Leaves the switch instead of returning, so the last line serves both this case and a value
    // outside the enumerators.
    case AppLanguage::System:
        break;
    }
    return L(QStringLiteral("settings.language.system"));
}

// The header must stay a direct child of the holder: pageOrder() and sectionTitles() search direct
// children only, and would miss a header nested any deeper.
QWidget* SettingsContentView::section(const QString& titleKey, const QString& icon, QWidget* content)
{
    auto* holder = new QWidget();
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(new SectionHeader(titleKey, icon, holder));
    stack->addWidget(content);
    return holder;
}

// addToggle() needs a layout to append to, so the row gets a holder, which then becomes the
// content of an ordinary section.
QWidget* SettingsContentView::singleToggleSection(const QString& titleKey, const QString& icon, Toggle toggle)
{
    auto* holder = new QWidget();
    auto* rows = new QVBoxLayout(holder);
    rows->setContentsMargins(0, 0, 0, 0);
    addToggle(toggle, rows);
    return section(titleKey, icon, holder);
}

// The title has no SectionHeader, so pageOrder() recognises this row by the pointer kept in
// m_titleRow.
QWidget* SettingsContentView::buildTitle()
{
    m_titleRow = new QWidget();
    auto* row = new QHBoxLayout(m_titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_title = Widgets::label(QString(), 18, QFont::Bold, Theme::navy(), m_titleRow);
    row->addWidget(m_title);
    row->addStretch(1);
    return m_titleRow;
}

QWidget* SettingsContentView::buildHotkeyCard()
{
    AppSettings& settings = m_services.settings;
    auto* content = new QWidget();
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    // One push-to-talk row serves both shapes, so a capture under way survives a change of mode.
    m_pttRecorder = new HotkeyRecorder(QString(), QString(),
                                       storedHotkey(settings.pttHotkey(), Hotkey::defaultPTT()), content);
    m_hotkeyDivider = hairlineDivider(content);
    m_toggleRecorder = new HotkeyRecorder(
        QString(), QString(), storedHotkey(settings.toggleHotkey(), Hotkey::defaultToggle()), content);
    rows->addWidget(m_pttRecorder);
    rows->addWidget(m_hotkeyDivider);
    rows->addWidget(m_toggleRecorder);
    // A recorded hotkey makes a round trip: it is stored as text, and the change signal below has
    // that text parsed again and handed to the recorder. A change made elsewhere joins at the
    // second half.
    connect(m_pttRecorder, &HotkeyRecorder::hotkeyRecorded, &settings,
            [&settings](const Hotkey& hotkey) { settings.setPttHotkey(hotkey.pynputString()); });
    connect(m_toggleRecorder, &HotkeyRecorder::hotkeyRecorded, &settings,
            [&settings](const Hotkey& hotkey) { settings.setToggleHotkey(hotkey.pynputString()); });
    connect(&settings, &AppSettings::pttHotkeyChanged, m_pttRecorder, [this] {
        m_pttRecorder->setHotkey(storedHotkey(m_services.settings.pttHotkey(), Hotkey::defaultPTT()));
    });
    connect(&settings, &AppSettings::toggleHotkeyChanged, m_toggleRecorder, [this] {
        m_toggleRecorder->setHotkey(
            storedHotkey(m_services.settings.toggleHotkey(), Hotkey::defaultToggle()));
    });
    // The manager may be null; the recorders then work from the stored settings alone.
    if (HotkeyManager* hotkeys = m_services.hotkeys) {
        m_pttRecorder->followDesktop(*hotkeys, HotkeySource::Shortcut::pushToTalk);
        m_toggleRecorder->followDesktop(*hotkeys, HotkeySource::Shortcut::toggle);
    }
    return card(content);
}

QWidget* SettingsContentView::buildRecognitionCard()
{
    auto* content = new QWidget();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_recognitionTitle = Widgets::label(QString(), 13, QFont::DemiBold, Theme::navy(), content);
    stack->addWidget(m_recognitionTitle);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    for (SpeechLanguage language : selectableSpeechLanguages()) {
        auto* modelCard = new InputModelCard({m_services.downloader}, language, content);
        // A click only writes the setting. The card is marked as chosen once speechLanguageChanged
        // leads to showSpeechLanguage().
        connect(modelCard, &QAbstractButton::clicked, &m_services.settings,
                [this, language] { m_services.settings.setSpeechLanguage(language); });
        // Aligned at the top: the chosen card grows by its model control, the other does not.
        row->addWidget(modelCard, 1, Qt::AlignTop);
        // Kept by language, so showSpeechLanguage() can compare each key with the setting.
        m_modelCards.insert(language, modelCard);
    }
    stack->addLayout(row);
    connect(&m_services.settings, &AppSettings::speechLanguageChanged, this,
            &SettingsContentView::showSpeechLanguage);
    // Marks the stored choice, and the loop after it ends any animation this started, so the page
    // opens in its final look.
    showSpeechLanguage();
    for (InputModelCard* modelCard : std::as_const(m_modelCards))
        modelCard->finishAnimation();
    return card(content);
}

QWidget* SettingsContentView::buildInputDeviceCard()
{
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_microphoneTitle = Widgets::label(QString(), 13, QFont::DemiBold, Theme::navy(), content);
    m_microphoneSubtitle = Widgets::label(QString(), 11, QFont::Normal, Theme::textSecondary(), content);
    m_microphoneSubtitle->setWordWrap(true);
    texts->addWidget(m_microphoneTitle);
    texts->addWidget(m_microphoneSubtitle);
    row->addLayout(texts, 1);
    m_devicePicker = new ElidingComboBox(content);
    m_devicePicker->setMaximumWidth(kDevicePickerWidth);
    // The picker sizes itself to its entries, but only up to the maximum width, which
    // retranslate() may raise.
    m_devicePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_devicePicker->setFont(Widgets::pixelFont(12, QFont::Medium));
    QPalette palette = m_devicePicker->palette();
    palette.setColor(QPalette::Highlight, Theme::brandBlue());
    palette.setColor(QPalette::ButtonText, Theme::navy());
    m_devicePicker->setPalette(palette);
    row->addWidget(m_devicePicker, 0, Qt::AlignVCenter);
    m_microphoneTitle->setBuddy(m_devicePicker);
    // Only a choice by the user writes the setting, also when it picks the entry already chosen.
    connect(m_devicePicker, &QComboBox::activated, this, [this](int index) {
        m_services.settings.setInputDeviceUID(m_devicePicker->itemData(index).toString());
    });
    connect(&m_services.settings, &AppSettings::inputDeviceUIDChanged, this,
            &SettingsContentView::showInputDevices);
    // m_inputDevices is still empty here: the picker has 0 entries where 0 + 1 are wanted, so it
    // is rebuilt with the built-in entry alone. retranslate() relies on that entry being at index
    // 0; showEvent() brings in the devices.
    showInputDevices();
    return card(content);
}

QWidget* SettingsContentView::buildLanguageRow()
{
    auto* holder = new QWidget();
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (AppLanguage language : allCases<AppLanguage>()) {
        // The title passed here is only the first one; retranslate() sets it again in the new
        // language.
        auto* languageCard = new LanguageCard(language, languageLabel(language), holder);
        connect(languageCard, &QAbstractButton::clicked, &m_services.settings,
                [this, language] { m_services.settings.setLanguage(language); });
        row->addWidget(languageCard, 1, Qt::AlignVCenter);
        m_languageCards.insert(language, languageCard);
    }
    // This only moves the mark to the chosen card. The texts on the page change through
    // retranslate().
    connect(&m_services.settings, &AppSettings::languageChanged, this,
            &SettingsContentView::showInterfaceLanguage);
    showInterfaceLanguage();
    for (LanguageCard* languageCard : std::as_const(m_languageCards))
        languageCard->finishAnimation();
    return holder;
}

// Builds the row for a toggle from its table entry, appends it to the given layout and records it
// in m_toggleRows. A toggle without an entry adds nothing and returns nullptr.
ToggleRow* SettingsContentView::addToggle(Toggle toggle, QVBoxLayout* into)
{
    for (const ToggleSpec& spec : kToggles) {
        if (spec.toggle != toggle)
            continue;
        // Without a tray icon the taskbar is the only way back to a window, so the windows stay in
        // it and the row says so in place of a switch that would change nothing.
        const bool trayless = toggle == Toggle::ShowInDock && !m_services.trayShown();
        // The post-processing subtitle and the note about the missing tray may run over several
        // lines; the other rows keep to a single one.
        const ToggleRow::SubtitleWrap wrap = toggle == Toggle::SmartPostProcessing || trayless
                                                 ? ToggleRow::SubtitleWrap::Wraps
                                                 : ToggleRow::SubtitleWrap::SingleLine;
        const QString badge = toggle == Toggle::SmartPostProcessing
                                  ? QStringLiteral("settings.postproc.beta_badge")
                                  : QString();
        const QString subtitle =
            trayless ? QStringLiteral("settings.dock.no_tray") : QString::fromLatin1(spec.subtitleKey);
        auto* row = new ToggleRow(QString::fromLatin1(spec.titleKey), subtitle, badge, wrap);
        // Only the switch is hidden. The row keeps its title and the note, and stays connected to
        // the setting.
        row->switchButton()->setVisible(!trayless);
        AppSettings& settings = m_services.settings;
        // Calls the getter through its member pointer; for Toggle::Sound this is
        // settings.playSound(). It runs before toggled is connected, so showing the stored value
        // does not write it back.
        row->setOn((settings.*spec.get)());
        row->finishAnimation();
        // The row and the settings are the two ends of both connections, and Qt drops a connection
        // when either end is destroyed, so neither lambda runs with a dangling row or settings.
        connect(row, &ToggleRow::toggled, &settings,
                [&settings, set = spec.set](bool on) { (settings.*set)(on); });
        connect(&settings, spec.changed, row,
                [row, &settings, get = spec.get] { row->setOn((settings.*get)()); });
        into->addWidget(row);
        // showSelfUpdating(), showCleanUpProblem() and finishAnimations() find the row here.
        // Adding the same toggle twice would leave only the later row in the map.
        m_toggleRows.insert(toggle, row);
        return row;
    }
    return nullptr;
}

// Smart mode shows both recorders with the divider between them; otherwise the push-to-talk
// recorder stands alone under the classic titles. With animated false the section takes its new
// shape without a height animation, as when the page is built or its language changes.
void SettingsContentView::showMode(bool animated)
{
    const RecordingMode mode = m_services.settings.mode();
    m_modeSelector->setSelection(mode);
    const bool smart = mode == RecordingMode::Smart;
    m_hotkeyDivider->setVisible(smart);
    m_toggleRecorder->setVisible(smart);
    m_pttRecorder->setTitles(L(smart ? QStringLiteral("settings.hotkey.ptt.title")
                                     : QStringLiteral("settings.hotkey.classic.title")),
                             L(smart ? QStringLiteral("settings.hotkey.ptt.subtitle")
                                     : QStringLiteral("settings.hotkey.classic.subtitle")));
    m_toggleRecorder->setTitles(L(QStringLiteral("settings.hotkey.toggle.title")),
                                L(QStringLiteral("settings.hotkey.toggle.subtitle")));
    // isVisible() is also false while the page around the section is hidden, and then nobody would
    // see the animation.
    if (!animated || !m_hotkeySection->isVisible())
        return;
    // The card grows or shrinks to its new shape instead of jumping.
    if (!m_hotkeyAnimation) {
        // Made at the first animated change and reused after that, so the finished handler is
        // connected only once.
        m_hotkeyAnimation = new QPropertyAnimation(m_hotkeySection, "maximumHeight", this);
        m_hotkeyAnimation->setDuration(kModeChangeAnimationMs);
        m_hotkeyAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        // The animation leaves the maximum height at its last value, which would cut the section
        // off if its content grew later, so the limit is lifted at the end.
        connect(m_hotkeyAnimation, &QPropertyAnimation::finished, m_hotkeySection,
                [this] { m_hotkeySection->setMaximumHeight(QWIDGETSIZE_MAX); });
    }
    m_hotkeyAnimation->stop();
    // The layouts above the rows learn of the new shape only at their next pass; settle them now
    // from the inside out so the target height is the new one.
    for (QWidget* level = m_pttRecorder->parentWidget(); level && level != m_hotkeySection->parentWidget();
         level = level->parentWidget())
        if (level->layout())
            level->layout()->activate();
    // height() is the height on screen, even halfway through an earlier run. If the section is
    // going from 100 to 160 and the mode changes back at 130, the new run starts at 130.
    m_hotkeyAnimation->setStartValue(m_hotkeySection->height());
    // The size hint comes from the layouts just activated and is not held down by the maximum
    // height, so it gives the full new height even when a run was interrupted.
    m_hotkeyAnimation->setEndValue(m_hotkeySection->sizeHint().height());
    // Holds the section at its present height, so rows that have just appeared cannot stretch it
    // before the animation takes over.
    m_hotkeySection->setMaximumHeight(m_hotkeySection->height());
    m_hotkeyAnimation->start();
}

// One comparison drives both calls, so the install control moves together with the selection and
// no other card shows it.
void SettingsContentView::showSpeechLanguage()
{
    const SpeechLanguage chosen = m_services.settings.speechLanguage();
    for (auto it = m_modelCards.cbegin(); it != m_modelCards.cend(); ++it) {
        it.value()->setSelected(it.key() == chosen);
        it.value()->setShowInstall(it.key() == chosen);
    }
}

void SettingsContentView::showInterfaceLanguage()
{
    const AppLanguage chosen = m_services.settings.language();
    for (auto it = m_languageCards.cbegin(); it != m_languageCards.cend(); ++it)
        it.value()->setSelected(it.key() == chosen);
}

// Asks for the devices afresh, drops those that cannot serve as a microphone and replaces the kept
// list as a whole before the picker is compared with it.
void SettingsContentView::loadInputDevices()
{
    QList<InputDevice> devices;
    for (const AudioInputDevice& device : m_services.inputDevices()) {
        // A device without an id could never be found again at capture time; a monitor listens
        // to an output, not to the user.
        if (device.id.isEmpty() || AudioInputDevices::isMonitor(device.id))
            continue;
        // The id's bytes become text once, here. The picker's item data, the stored setting and
        // findData() all work with that text.
        devices.append({QString::fromUtf8(device.id), device.name});
    }
    m_inputDevices = devices;
    showInputDevices();
}

void SettingsContentView::showInputDevices()
{
    // Clearing, filling and selecting would emit index changes as if something had been chosen.
    // The blocker drops these signals until the method returns.
    const QSignalBlocker quiet(m_devicePicker);
    const QString chosen = m_services.settings.inputDeviceUID();
    // Rebuilt only when the list differs, so an open menu is left alone otherwise.
    bool same = m_devicePicker->count() == m_inputDevices.size() + 1;
    // Entry 0 is the built-in one, so device i sits at entry i + 1: two devices need three
    // entries, and device 0 is compared with entry 1. Names are compared too, so a renamed device
    // also causes a rebuild.
    for (int i = 0; same && i < m_inputDevices.size(); ++i)
        same = m_devicePicker->itemData(i + 1).toString() == m_inputDevices[i].uid &&
               m_devicePicker->itemText(i + 1) == m_inputDevices[i].name;
    if (!same) {
        m_devicePicker->clear();
        // The built-in entry carries a sentinel as its data, so it is stored and found again in
        // the same way as a real device.
        m_devicePicker->addItem(L(QStringLiteral("settings.mic.device.builtin")),
                                QString::fromLatin1(AudioInputDevices::kBuiltInSentinel));
        for (const InputDevice& device : std::as_const(m_inputDevices))
            m_devicePicker->addItem(device.name, device.uid);
    }
    // A stored device that is not connected marks no entry and adds none; the setting stays.
    m_devicePicker->setCurrentIndex(m_devicePicker->findData(chosen));
    nameDevicePicker();
}

// Reads the current index and the placeholder text, so it has to be called again after either of
// them changes.
void SettingsContentView::nameDevicePicker()
{
    // A screen reader speaks the entry shown; with none chosen, what the picker shows instead.
    m_devicePicker->setAccessibleName(m_devicePicker->currentIndex() < 0 ? m_devicePicker->placeholderText()
                                                                         : QString());
}

void SettingsContentView::showLowMemoryHint()
{
    // Linux reports a little less than the memory installed (the kernel keeps its share), so a
    // 16 GB machine is judged by its memory in whole GiB, as the hint names it.
    const int memoryGb = DeviceInfo::ramGbFor(m_services.physicalMemoryBytes());
    // The amount is set even when the hint stays hidden, so it is already right when the hint
    // appears.
    m_lowMemoryHint->setMemoryGb(memoryGb);
    // The comparison is strict: a machine with exactly kLowMemoryGb gets no hint. Nor does one
    // with the clean-up switched off, whatever its memory.
    m_lowMemoryHint->setVisible(memoryGb < kLowMemoryGb && m_services.settings.smartPostProcessing());
}

void SettingsContentView::showSelfUpdating()
{
    // The row is used without a null check, so the updates section must exist before this runs;
    // the constructor builds it before connecting the signal and calling retranslate().
    ToggleRow* row = m_toggleRows.value(Toggle::AutoInstallUpdates);
    row->setUnavailable(m_services.updates.whyNotSelfUpdating());
    // Read from the setting again after the availability is set, so the switch shows the stored
    // choice.
    row->setOn(m_services.settings.autoInstallUpdates());
}

void SettingsContentView::showCleanUpProblem()
{
    using Kind = PostProcModelState::Phase::Kind;
    const PostProcModelState::Phase phase = m_services.postProc.phase();
    // Stays empty unless one of the two cases below applies. Handing over the empty value is what
    // clears a problem shown earlier, for instance after a retry that worked.
    std::optional<ToggleRow::Problem> problem;
    // A failure is news only while the user wants the clean-up.
    if (m_services.settings.smartPostProcessing() && phase.kind() == Kind::failed) {
        // A failed phase that carries no error is reported as loadFailed, so there is a
        // description to show in either case.
        const LocalModelError why =
            phase.failure().value_or(LocalModelError{LocalModelError::Code::loadFailed, {}});
        problem =
            ToggleRow::Problem{why.localizedDescription(), L(QStringLiteral("settings.postproc.retry"))};
    } else if (m_services.settings.smartPostProcessing() && phase.kind() == Kind::unsupported) {
        // The action's text is left empty here, unlike for a failure, which offers a retry.
        problem = ToggleRow::Problem{L(QStringLiteral("settings.postproc.unsupported")), {}};
    }
    m_toggleRows.value(Toggle::SmartPostProcessing)->setProblem(problem);
}

// Sets the texts this page owns; the section headers renew their own. Texts that depend on state
// are renewed by calling the show methods again rather than being set twice in different places.
void SettingsContentView::retranslate()
{
    m_title->setText(L(QStringLiteral("settings.title")));
    m_recognitionTitle->setText(L(QStringLiteral("settings.recognition.language.title")));
    m_microphoneTitle->setText(L(QStringLiteral("settings.mic.device.title")));
    m_microphoneSubtitle->setText(L(QStringLiteral("settings.mic.device.subtitle")));
    // Only entry 0 is translated. The other entries carry the devices' own names.
    m_devicePicker->setItemText(0, L(QStringLiteral("settings.mic.device.builtin")));
    // The picker is 180 wide at most, but never cuts its own entry: a translation longer than that
    // (Russian) widens it.
    QStyleOptionComboBox option;
    option.initFrom(m_devicePicker);
    const QFontMetrics metrics = m_devicePicker->fontMetrics();
    // The style adds the frame and the arrow to the text's size. If the text needs 150 pixels and
    // the style adds 40, the limit becomes 190; with a text of 120 the sum is 160 and the limit
    // stays at 180.
    const QSize builtIn(metrics.horizontalAdvance(m_devicePicker->itemText(0)), metrics.height());
    m_devicePicker->setMaximumWidth(std::max(
        kDevicePickerWidth, m_devicePicker->style()
                                ->sizeFromContents(QStyle::CT_ComboBox, &option, builtIn, m_devicePicker)
                                .width()));
    // Set before nameDevicePicker(), which reads the placeholder when no entry is chosen.
    m_devicePicker->setPlaceholderText(L(QStringLiteral("settings.mic.device.missing")));
    nameDevicePicker();
    showSelfUpdating();
    // The problem's text was fetched when the problem was set, so one still on show has to be
    // built again in the new language.
    showCleanUpProblem();
    for (auto it = m_languageCards.cbegin(); it != m_languageCards.cend(); ++it)
        it.value()->setTitle(languageLabel(it.key()));
    // Renews the recorders' titles, which depend on the mode. The shape does not change with the
    // language, so nothing is animated.
    showMode(false);
}

// Runs at every showing, so a microphone plugged in while the page was hidden is listed when it
// comes back.
void SettingsContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadInputDevices();
}

QWidget* SettingsContentView::pageColumn() const
{
    return m_scroll->widget();
}

// Names the column's widgets from top to bottom: "title", "master", then each section by its
// header's key, starting with "settings.section.mode". Keys do not depend on the language, so
// neither does the result.
QStringList SettingsContentView::pageOrder() const
{
    QStringList order;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget* widget = m_column->itemAt(i)->widget();
        // The stretch at the end of the column is an item without a widget.
        if (!widget)
            continue;
        if (widget == m_titleRow)
            order << QStringLiteral("title");
        else if (widget == m_masterCard)
            order << QStringLiteral("master");
        else if (auto* header = widget->findChild<SectionHeader*>(QString(), Qt::FindDirectChildrenOnly))
            order << header->titleKey();
    }
    return order;
}

QString SettingsContentView::titleText() const
{
    return m_title->text();
}

// Walks the column like pageOrder(), but returns the header texts as shown, translated and in
// upper case, and passes over the title and the master card.
QStringList SettingsContentView::sectionTitles() const
{
    QStringList titles;
    for (int i = 0; i < m_column->count(); ++i)
        if (QWidget* widget = m_column->itemAt(i)->widget())
            if (auto* header = widget->findChild<SectionHeader*>(QString(), Qt::FindDirectChildrenOnly))
                titles << header->titleText();
    return titles;
}

// isHidden() tells whether the recorder itself was hidden, so the answer holds even before the
// page is on screen, when isVisible() would be false for everything in it.
bool SettingsContentView::showsToggleRecorder() const
{
    return !m_toggleRecorder->isHidden();
}

bool SettingsContentView::showsHotkeyDivider() const
{
    return !m_hotkeyDivider->isHidden();
}

QString SettingsContentView::recognitionTitleText() const
{
    return m_recognitionTitle->text();
}

QString SettingsContentView::microphoneTitleText() const
{
    return m_microphoneTitle->text();
}

bool SettingsContentView::showsLowMemoryHint() const
{
    return !m_lowMemoryHint->isHidden();
}

void SettingsContentView::finishAnimations()
{
    m_masterCard->finishAnimation();
    m_modeSelector->finishAnimation();
    if (m_hotkeyAnimation && m_hotkeyAnimation->state() == QAbstractAnimation::Running) {
        // stop() before the end does not emit finished, so the handler that lifts the height limit
        // will not run and the limit is lifted here instead.
        m_hotkeyAnimation->stop();
        m_hotkeySection->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    for (InputModelCard* modelCard : std::as_const(m_modelCards))
        modelCard->finishAnimation();
    for (LanguageCard* languageCard : std::as_const(m_languageCards))
        languageCard->finishAnimation();
    for (ToggleRow* row : std::as_const(m_toggleRows))
        row->finishAnimation();
}

/*
 * Drives the settings page the way a user does, by clicks, key presses, menu picks and
 * accessibility actions, then compares the widgets, the settings object and the JSON file on disk.
 * Inputs such as microphones, memory, tray and hotkeys are generally set before the page is built,
 * because it takes or reads them then or when shown. Changes to settings are expected in the page
 * and the file at once, but a new interface language reaches the texts only after drain(). The two
 * screenshot tests write pictures and check only that they were saved.
 */
#include "Murlowe/base/Localization.h"
#include "Murlowe/dictation_views/HotkeyRecorder.h"
#include "Murlowe/settings/InputModelCard.h"
#include "Murlowe/settings/LanguageCard.h"
#include "Murlowe/settings/LowMemoryHint.h"
#include "Murlowe/settings/ModeCard.h"
#include "Murlowe/settings/ModeSelector.h"
#include "Murlowe/settings/ToggleRow.h"
#include "Murlowe/ui/ControlStyle.h"
#include "Murlowe/ui/DrawnText.h"
#include "Murlowe/ui/Switch.h"
#include "Murlowe/ui/ToggleCard.h"
#include "tests/settings/SettingsPageFixture.h"
#include "tests/support/FakeDesktopHotkeys.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace {

using Toggle = SettingsContentView::Toggle;

// Opens the file afresh on each call, so a check sees what is on disk at that moment and not what
// the settings object holds in memory.
QJsonObject savedConfig()
{
    QFile file(ConfigStore::filePath());
    // An absent file gives an empty object, whose values read as false or as an empty string
    // unless the caller passes another default.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Picks an entry the way the user does: opens the menu and clicks it.
void choose(QComboBox* picker, int row)
{
    // The popup has to be open before the row is measured, as the view is laid out only then.
    // Going through the menu also makes a pick of the row already current count as a choice, which
    // setCurrentIndex() would not do.
    picker->showPopup();
    QAbstractItemView* view = picker->view();
    // visualRect() answers in viewport coordinates, so the click below goes to the viewport and
    // not to the view itself.
    const QRect item = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
}

// Removes config.json, so a test sees whether an action wrote it again.
void forgetSavedConfig()
{
    // The result of remove() is ignored because the file may not exist yet; what counts is that
    // none is left. The assertion ends only this helper, so the calling test still runs on after a
    // failure.
    QFile::remove(ConfigStore::filePath());
    ASSERT_FALSE(ConfigStore::exists());
}

// Adds nothing to the fixture but a suite name: GoogleTest wants all tests of one suite to share
// one class, and the parameterized suites below have classes of their own.
class SettingsPageTest : public SettingsPageFixture {};

TEST_F(SettingsPageTest, SectionsKeepTheirOrderWhateverTheSettingsHold)
{
    // Sections are named by their localization keys and not by their shown titles, so the expected
    // list does not depend on the interface language.
    const QStringList expected{"title",
                               "master",
                               "settings.section.mode",
                               "settings.section.hotkey",
                               "settings.section.recognition",
                               "settings.section.microphone",
                               "settings.section.sound",
                               "settings.section.privacy",
                               "settings.section.language",
                               "settings.section.launch",
                               "settings.section.dock",
                               "settings.section.updates"};
    settings->setMode(RecordingMode::Smart);
    settings->setSmartPostProcessing(true);
    settings->setEnabled(false);
    EXPECT_EQ(makePage().pageOrder(), expected);
    // The first check covers a page built with these settings; this one changes the mode under a
    // page that already exists, where rows could be shown or hidden out of place.
    settings->setMode(RecordingMode::Classic);
    EXPECT_EQ(page->pageOrder(), expected);
}

// Ties a switch to the key it is saved under and the getter that reads it, so one test body can
// serve every row.
struct ToggleCase {
    Toggle toggle;
    const char* configKey;
    // Called as ((*settings).*c.get)(), with the pointer dereferenced first, because
    // std::unique_ptr has no ->* operator.
    bool (AppSettings::*get)() const;
};

class ToggleRowWrites : public SettingsPageFixture, public testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleRowWrites, EachFlipGoesStraightIntoTheSettingsAndTheirFile)
{
    const ToggleCase& c = GetParam();
    makePage();
    ToggleRow* row = page->toggleRow(c.toggle);
    ASSERT_NE(row, nullptr);
    // The starting value is read and not assumed, so the test holds for settings that are on by
    // default as well as for those that are off.
    const bool before = ((*settings).*c.get)();
    EXPECT_EQ(row->isOn(), before);
    // Removed only after the page is built, so a file found later must come from the click.
    forgetSavedConfig();
    QTest::mouseClick(row->switchButton(), Qt::LeftButton);
    EXPECT_EQ(((*settings).*c.get)(), !before);
    // A missing key also reads as false, but the two flips cover each other. For a row that starts
    // on, the first flip expects false and the flip back expects true, which only a written file
    // can give; for a row that starts off it is the other way round.
    EXPECT_EQ(savedConfig().value(c.configKey).toBool(), !before);
    EXPECT_EQ(row->isOn(), !before);
    // A screen reader flips it back through the switch's own action, which clicks nothing.
    QAccessible::queryAccessibleInterface(row->switchButton())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(((*settings).*c.get)(), before);
    EXPECT_EQ(savedConfig().value(c.configKey).toBool(), before);
}

// The strings are the names used in the config file. A new switch is covered by adding its toggle,
// key and getter here.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, ToggleRowWrites,
    testing::Values(
        ToggleCase{Toggle::Sound, "play_sound", &AppSettings::playSound},
        ToggleCase{Toggle::SaveHistory, "save_history", &AppSettings::saveHistory},
        ToggleCase{Toggle::TrimPeriod, "trim_trailing_period", &AppSettings::trimTrailingPeriod},
        ToggleCase{Toggle::SmartPostProcessing, "smart_post_processing", &AppSettings::smartPostProcessing},
        ToggleCase{Toggle::LaunchAtLogin, "launch_at_login", &AppSettings::launchAtLogin},
        ToggleCase{Toggle::ShowInDock, "show_in_dock", &AppSettings::showInDock},
        ToggleCase{Toggle::AutoInstallUpdates, "auto_install_updates", &AppSettings::autoInstallUpdates}));

TEST_F(SettingsPageTest, ChangesMadeElsewhereShowAtOnce)
{
    makePage();
    // No drain() follows these setters, so the page has to react to the settings directly; an
    // update put off to the event loop would come too late for the checks.
    settings->setPlaySound(true);
    settings->setEnabled(false);
    settings->setMode(RecordingMode::Smart);
    settings->setSpeechLanguage(SpeechLanguage::Ru);
    // The settings keep a hotkey as lower-case text with its modifiers in angle brackets; the
    // recorder's button shows the same one as "Ctrl+Alt+K".
    settings->setPttHotkey(QStringLiteral("<ctrl>+<alt>+k"));
    EXPECT_TRUE(page->toggleRow(Toggle::Sound)->isOn());
    EXPECT_FALSE(page->masterCard()->isOn());
    EXPECT_EQ(page->modeSelector()->selection(), RecordingMode::Smart);
    EXPECT_TRUE(page->modelCard(SpeechLanguage::Ru)->isSelected());
    EXPECT_FALSE(page->modelCard(SpeechLanguage::Auto)->isSelected());
    EXPECT_EQ(page->pttRecorder()->buttonText(), QStringLiteral("Ctrl+Alt+K"));
}

TEST_F(SettingsPageTest, WithoutATrayTheTaskbarRowSaysWhyInPlaceOfItsSwitch)
{
    trayShown = false;
    makePage();
    ToggleRow* row = page->toggleRow(Toggle::ShowInDock);
    // isHidden() tells whether the switch itself was hidden, whatever the state of the widgets
    // around it, which isVisible() would mix in.
    EXPECT_TRUE(row->switchButton()->isHidden());
    EXPECT_EQ(row->subtitleText(), L(QStringLiteral("settings.dock.no_tray")));
    settings->setLanguage(AppLanguage::Ru);
    drain();
    // Looks for a Russian word and not for L() of the key: L() follows the current language, so it
    // could not show that the switch to Russian took place.
    EXPECT_TRUE(row->subtitleText().contains(QStringLiteral("трее"))) << row->subtitleText().toStdString();

    // The flag is a plain bool that tells nobody of its change, so a new page is built to ask
    // again. That destroys the old page and its rows, which is why the row is looked up anew
    // instead of using the pointer from above.
    trayShown = true;
    makePage();
    EXPECT_FALSE(page->toggleRow(Toggle::ShowInDock)->switchButton()->isHidden());
}

TEST_F(SettingsPageTest, MasterCardSwitchesDictation)
{
    makePage();
    ASSERT_TRUE(settings->isEnabled());
    QTest::mouseClick(page->masterCard()->switchButton(), Qt::LeftButton);
    EXPECT_FALSE(settings->isEnabled());
    // The default of true makes an absent file or key fail the check; with the usual default of
    // false it would look like a saved "off".
    EXPECT_FALSE(savedConfig().value("enabled").toBool(true));
    QAccessible::queryAccessibleInterface(page->masterCard()->switchButton())
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(settings->isEnabled());
    EXPECT_TRUE(page->masterCard()->isOn());
}

// Cards write their choice again when the one already chosen is clicked; the settings save anew.
TEST_F(SettingsPageTest, ChoosingTheChosenCardAgainWritesAgain)
{
    // The setters below make sure that each card clicked later is already the chosen one, whatever
    // the defaults are.
    makePage();
    settings->setMode(RecordingMode::Smart);
    settings->setSpeechLanguage(SpeechLanguage::Auto);
    settings->setLanguage(AppLanguage::En);
    // Lets the work queued by the language setter finish before any spy starts to count.
    drain();

    // The three cards are of different classes; QAbstractButton is the base they share, which is
    // enough for a click.
    struct Probe {
        QAbstractButton* card;
        void (AppSettings::*changed)();
    };
    for (const Probe& probe :
         {Probe{page->modeSelector()->card(RecordingMode::Smart), &AppSettings::modeChanged},
          Probe{page->modelCard(SpeechLanguage::Auto), &AppSettings::speechLanguageChanged},
          Probe{page->languageCard(AppLanguage::En), &AppSettings::languageChanged}}) {
        // A new spy and a removed file for each card, so the single signal and the new file can
        // only come from this card's click.
        QSignalSpy changed(settings.get(), probe.changed);
        forgetSavedConfig();
        QTest::mouseClick(probe.card, Qt::LeftButton);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(ConfigStore::exists());
    }
    // Writing again must not toggle or clear anything: the three choices are still the ones made
    // at the start.
    EXPECT_EQ(settings->mode(), RecordingMode::Smart);
    EXPECT_EQ(settings->speechLanguage(), SpeechLanguage::Auto);
    EXPECT_EQ(settings->language(), AppLanguage::En);
}

TEST_F(SettingsPageTest, CardsWriteTheirChoice)
{
    makePage();
    QTest::mouseClick(page->modeSelector()->card(RecordingMode::Smart), Qt::LeftButton);
    EXPECT_EQ(savedConfig().value("mode").toString(), "smart");
    EXPECT_TRUE(page->modeSelector()->card(RecordingMode::Smart)->isSelected());
    EXPECT_FALSE(page->modeSelector()->card(RecordingMode::Classic)->isSelected());

    QTest::mouseClick(page->modelCard(SpeechLanguage::Ru), Qt::LeftButton);
    EXPECT_EQ(savedConfig().value("speech_language").toString(), "ru");
    // The offer to install a model moves with the selection: only the chosen card shows it, so
    // choosing one has to take it off the other.
    EXPECT_TRUE(page->modelCard(SpeechLanguage::Ru)->showsInstall());
    EXPECT_FALSE(page->modelCard(SpeechLanguage::Auto)->showsInstall());

    QTest::mouseClick(page->languageCard(AppLanguage::Ru), Qt::LeftButton);
    EXPECT_EQ(savedConfig().value("language").toString(), "ru");
    // The file is already checked above because saving is immediate. The localization centre gets
    // the language at the next turn of the event loop, so it can be checked only after this.
    drain();
    EXPECT_EQ(LocalizationCenter::shared().currentLanguage(), AppLanguage::Ru);
    EXPECT_TRUE(page->languageCard(AppLanguage::Ru)->isSelected());
    EXPECT_EQ(LanguageCard::icon(AppLanguage::System), "gear");
    EXPECT_EQ(LanguageCard::icon(AppLanguage::Ru), LanguageCard::icon(AppLanguage::En));
}

TEST_F(SettingsPageTest, ModeCardsKeepOneHeightWhateverTheirTexts)
{
    makePage();
    // Heights are settled by layout passes that post further passes, so they are compared only
    // after the queue has run.
    drain();
    ModeCard* smart = page->modeSelector()->card(RecordingMode::Smart);
    ModeCard* classic = page->modeSelector()->card(RecordingMode::Classic);
    EXPECT_EQ(smart->height(), classic->height());
    // Russian descriptions are longer; the cards still match.
    settings->setLanguage(AppLanguage::Ru);
    drain();
    EXPECT_EQ(smart->height(), classic->height());
}

TEST_F(SettingsPageTest, RecognitionCardsStayTopAlignedWhenTheChosenOneOffersItsModel)
{
    makePage();
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        settings->setLanguage(language);
        drain();
        InputModelCard* automatic = page->modelCard(SpeechLanguage::Auto);
        InputModelCard* russian = page->modelCard(SpeechLanguage::Ru);
        // Without the install offer both cards could be equally high, and equal tops would then
        // prove nothing; hence the assertion and the height check before the real one.
        ASSERT_TRUE(automatic->showsInstall());
        EXPECT_GT(automatic->height(), russian->height());
        // Centring in the row would break this: a card 80 high beside one 120 high would start 20
        // lower.
        EXPECT_EQ(automatic->y(), russian->y());
    }
}

TEST_F(SettingsPageTest, EnglishRecognitionHighlightsNoCard)
{
    // English is a value the settings accept but the page has no card for, so nothing may be
    // highlighted in its place.
    settings->setSpeechLanguage(SpeechLanguage::En);
    makePage();
    for (SpeechLanguage language : selectableSpeechLanguages()) {
        EXPECT_FALSE(page->modelCard(language)->isSelected());
        EXPECT_FALSE(page->modelCard(language)->showsInstall());
    }
    // modelCard() gives null for a language without a card, so callers have to stay within
    // selectableSpeechLanguages() or check the result.
    EXPECT_EQ(page->modelCard(SpeechLanguage::En), nullptr);
}

TEST_F(SettingsPageTest, HotkeyCardFollowsTheMode)
{
    settings->setMode(RecordingMode::Classic);
    makePage();
    // Classic mode has one hotkey, so the second recorder and the divider between the two are both
    // away.
    EXPECT_FALSE(page->showsToggleRecorder());
    EXPECT_FALSE(page->showsHotkeyDivider());
    EXPECT_EQ(page->pttRecorder()->title(), "Dictation hotkey");

    // A push-to-talk hotkey recorded in classic mode is the one smart mode shows.
    QTest::mouseClick(page->pttRecorder()->button(), Qt::LeftButton);
    // Asserted because the key press below is taken as a new hotkey only while the recorder is
    // recording.
    ASSERT_TRUE(page->pttRecorder()->isRecording());
    QTest::keyClick(page->pttRecorder(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(settings->pttHotkey(), QStringLiteral("<ctrl>+<shift>+j"));

    QTest::mouseClick(page->modeSelector()->card(RecordingMode::Smart), Qt::LeftButton);
    EXPECT_TRUE(page->showsToggleRecorder());
    EXPECT_TRUE(page->showsHotkeyDivider());
    // The same recorder serves both modes; only its title changes, and the hotkey recorded before
    // is kept.
    EXPECT_EQ(page->pttRecorder()->title(), "Push to talk");
    EXPECT_EQ(page->pttRecorder()->buttonText(), QStringLiteral("Ctrl+Shift+J"));

    QTest::mouseClick(page->toggleRecorder()->button(), Qt::LeftButton);
    QTest::keyClick(page->toggleRecorder(), Qt::Key_F5, Qt::AltModifier);
    // Named keys are stored in angle brackets like the modifiers, while a letter stands bare:
    // "<alt>+<f5>" against "<ctrl>+<shift>+j".
    EXPECT_EQ(settings->toggleHotkey(), QStringLiteral("<alt>+<f5>"));
    // Recording one hotkey must leave the other as it was.
    EXPECT_EQ(settings->pttHotkey(), QStringLiteral("<ctrl>+<shift>+j"));
}

// On Wayland the desktop owns the hotkeys: the card shows what it bound, opens its dialog, and where
// it binds nothing for us names the commands to bind instead.
TEST_F(SettingsPageTest, OnWaylandTheHotkeyCardShowsTheDesktopsBindings)
{
    using Shortcut = HotkeySource::Shortcut;
    FakeDesktopHotkeys wayland;
    FakeHotkeySource& desktop = *wayland.desktop;
    // Only push-to-talk is bound, so the two recorders show both states side by side: a bound one
    // with no guidance, and an unbound one that asks for a choice.
    desktop.bind(Shortcut::pushToTalk, QStringLiteral("Alt+Super"));
    // makePage() hands this pointer to the page, so it has to be set first; with null the
    // recorders would record keys themselves.
    hotkeys = wayland.hotkeys.get();
    settings->setMode(RecordingMode::Smart);
    makePage();
    HotkeyRecorder& ptt = *page->pttRecorder();
    HotkeyRecorder& toggle = *page->toggleRecorder();
    EXPECT_EQ(ptt.buttonText(), QStringLiteral("Alt+Super"));
    EXPECT_TRUE(ptt.guidance().isEmpty());
    EXPECT_EQ(toggle.buttonText(), QStringLiteral("Choose…"));
    EXPECT_EQ(toggle.guidance(), L(QStringLiteral("settings.hotkey.desktop.unbound")));

    // Before the hotkeys are armed the first click starts the binding; later ones open the dialog.
    QTest::mouseClick(ptt.button(), Qt::LeftButton);
    // Here a click must not start recording keys, since the desktop chooses them.
    EXPECT_FALSE(ptt.isRecording());
    EXPECT_EQ(desktop.startAttempts, 1);
    // The list checked below must hold exactly one call, which also shows that the first click did
    // not open the dialog as well.
    QTest::mouseClick(ptt.button(), Qt::LeftButton);
    // Offscreen there is no X window to name; on X11 the handle is checked with the shell's widgets.
    EXPECT_EQ(desktop.configureCalls, QStringList{QString()});

    // Bound while the page is open: the button has to take the new text and drop its guidance
    // without a rebuild.
    desktop.bind(Shortcut::toggle, QStringLiteral("Ctrl+Shift"));
    EXPECT_EQ(toggle.buttonText(), QStringLiteral("Ctrl+Shift"));
    EXPECT_TRUE(toggle.guidance().isEmpty());

    // With nothing to open, both buttons go and the guidance names commands instead. Push-to-talk
    // needs two, one for press and one for release; toggling needs one.
    desktop.setMechanism(HotkeySource::Mechanism::commandLine);
    EXPECT_TRUE(ptt.button()->isHidden());
    EXPECT_TRUE(toggle.button()->isHidden());
    EXPECT_TRUE(ptt.guidance().contains(QStringLiteral("murlowe --dictation=press")));
    EXPECT_TRUE(ptt.guidance().contains(QStringLiteral("murlowe --dictation=release")));
    EXPECT_TRUE(toggle.guidance().contains(QStringLiteral("murlowe --dictation=toggle")));
    // The stored hotkeys stay: they are what the desktop is asked for next time.
    EXPECT_EQ(settings->pttHotkey(), AppSettings::defaultPttHotkey());
}

// One amount of memory, the state of the clean-up switch, and whether the hint is expected for the
// two together.
struct MemoryCase {
    qint64 bytes;
    bool smart;
    bool hintShown;
};

class LowMemoryHintShows : public SettingsPageFixture, public testing::WithParamInterface<MemoryCase> {};

TEST_P(LowMemoryHintShows, OnlyBelowSixteenWholeGiBWhileTheCleanUpIsOn)
{
    // Both inputs are set before the page exists, so this covers the state it is built with; the
    // next test covers changes on an open page.
    memoryBytes = GetParam().bytes;
    settings->setSmartPostProcessing(GetParam().smart);
    makePage();
    EXPECT_EQ(page->showsLowMemoryHint(), GetParam().hintShown);
}

// 16 GiB less 400 MiB is 15984 MiB, about 15.6 GiB, and has to pass as 16, while an even 15 GiB
// must not. Comparing raw bytes with 16 GiB, or cutting the fraction off, would show the hint on
// such a machine. The case with the clean-up off shows that little memory alone is not enough.
INSTANTIATE_TEST_SUITE_P(Memory, LowMemoryHintShows,
                         testing::Values(MemoryCase{8 * kGiB, true, true}, MemoryCase{8 * kGiB, false, false},
                                         MemoryCase{15 * kGiB, true, true},
                                         // 16 GB installed, as the kernel reports it
                                         MemoryCase{16 * kGiB - 400 * 1024 * 1024, true, false},
                                         MemoryCase{16 * kGiB, true, false},
                                         MemoryCase{64 * kGiB, true, false}));

TEST_F(SettingsPageTest, LowMemoryHintNamesTheMemoryAndTurnsTheCleanUpOff)
{
    memoryBytes = 8 * kGiB - 200 * 1024 * 1024; // what the kernel reports of 8 GiB installed
    makePage();
    // Memory is already short here, but the clean-up is off by default, so there is nothing to
    // warn about until the switch is clicked.
    EXPECT_FALSE(page->showsLowMemoryHint());
    QTest::mouseClick(page->toggleRow(Toggle::SmartPostProcessing)->switchButton(), Qt::LeftButton);
    ASSERT_TRUE(page->showsLowMemoryHint());
    // 8 GiB less 200 MiB is 7992 MiB, about 7.8 GiB; the text has to name the rounded 8 and not 7.
    EXPECT_TRUE(page->lowMemoryHint()->text().contains("has 8 GB"))
        << page->lowMemoryHint()->text().toStdString();

    // The button changes the setting, and both the hint and the switch have to follow from that.
    QTest::mouseClick(page->lowMemoryHint()->disableButton(), Qt::LeftButton);
    EXPECT_FALSE(settings->smartPostProcessing());
    EXPECT_FALSE(page->showsLowMemoryHint());
    EXPECT_FALSE(page->toggleRow(Toggle::SmartPostProcessing)->isOn());
}

TEST_F(SettingsPageTest, MicrophonePickerOffersBuiltInThenTheDevicesInOrder)
{
    // The entry with an empty id and the monitor of an output must be left out. The two called
    // "USB Mic" must both stay, because their ids differ.
    devices = {{"alsa_input.usb-Blue-00.analog-stereo", "USB Mic"},
               {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio"},
               {"", "Unreadable"},
               {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "Monitor of Built-in Audio"},
               {"bluez_input.AA_BB", "USB Mic"}};
    makePage(Shown::no);
    QComboBox* picker = page->inputDevicePicker();
    // Before the page comes on screen only the built-in entry is there, and it is the chosen one.
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->currentText(), "Built-in microphone");

    // The devices are asked for when the page comes on screen, not when it is built.
    page->show();
    const QList<SettingsContentView::InputDevice> expected{
        {"alsa_input.usb-Blue-00.analog-stereo", "USB Mic"},
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio"},
        {"bluez_input.AA_BB", "USB Mic"}};
    EXPECT_EQ(page->inputDevices(), expected);
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts << picker->itemText(i);
    // Row 0 is the built-in entry, so a device stands one row below its place in the list.
    EXPECT_EQ(texts, QStringList({"Built-in microphone", "USB Mic", "Built-in Audio", "USB Mic"}));
    EXPECT_EQ(picker->itemData(0).toString(), "builtin");

    QSignalSpy written(settings.get(), &AppSettings::inputDeviceUIDChanged);
    // Row 3 is the second "USB Mic". Only its id tells it from row 1, so a lookup by name would
    // save the wrong device.
    choose(picker, 3);
    EXPECT_EQ(settings->inputDeviceUID(), "bluez_input.AA_BB");
    EXPECT_EQ(savedConfig().value("input_device_uid").toString(), "bluez_input.AA_BB");
    EXPECT_EQ(picker->currentIndex(), 3);
    forgetSavedConfig();
    choose(picker, 3);
    // The count runs over both picks: choosing the current row again still reports and saves.
    EXPECT_EQ(written.count(), 2);
    EXPECT_TRUE(ConfigStore::exists());
}

TEST_F(SettingsPageTest, AMicrophoneThatIsGoneMarksNoEntryAndKeepsTheSetting)
{
    devices = {{"alsa_input.usb-Blue-00.analog-stereo", "USB Mic"}};
    settings->setInputDeviceUID(QStringLiteral("alsa_input.usb-Blue-00.analog-stereo"));
    makePage();
    EXPECT_EQ(page->inputDevicePicker()->currentText(), "USB Mic");

    // Unplugged while the page was away.
    page->hide();
    // Changing the list tells the page nothing; it is read again by the show() below, which is why
    // the page is hidden first.
    devices.clear();
    page->show();
    QComboBox* picker = page->inputDevicePicker();
    EXPECT_EQ(picker->count(), 1);
    // No current row makes the combo box draw its placeholder. Falling back to row 0 would wrongly
    // show the built-in microphone as the user's choice.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->placeholderText(), "Not connected");
    EXPECT_EQ(settings->inputDeviceUID(), "alsa_input.usb-Blue-00.analog-stereo");
    // Capture falls back to the default input for it.
    EXPECT_FALSE(AudioInputDevices::resolve(settings->inputDeviceUID(), devices));

    // Plugged in again: its entry is the chosen one the next time the page is shown.
    page->hide();
    devices = {{"alsa_input.usb-Blue-00.analog-stereo", "USB Mic"}};
    page->show();
    // Row 1 is the first device after the built-in entry. It is found again because the stored id
    // was never overwritten.
    EXPECT_EQ(picker->currentIndex(), 1);
}

TEST_F(SettingsPageTest, AMicrophoneNameTooLongForThePickerEndsInAnEllipsisAndReadsWholeInItsTooltip)
{
    const QString longName = QStringLiteral("Family 17h/19h HD Audio Controller Headset Microphone");
    devices = {{"alsa_input.pci-0000_00_1f.3.analog-stereo", longName},
               {"alsa_input.usb-Blue-00.analog-stereo", "USB Mic"}};
    settings->setInputDeviceUID(QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"));
    makePage();
    QComboBox* picker = page->inputDevicePicker();
    // The entry keeps its full text; it is shortened only when drawn.
    ASSERT_EQ(picker->currentText(), longName);
    // Cut texts are noted while painting, so the picker is painted into a picture before they are
    // asked for.
    picker->grab();
    EXPECT_LE(picker->width(), 180);
    EXPECT_EQ(DrawnText::cutTexts(*picker), QStringList{longName});
    EXPECT_EQ(picker->toolTip(), longName);

    // A name that fits is shown whole, and nothing of the long one is left noted as cut.
    choose(picker, 2);
    // Painted again, so that the notes are those of the new entry.
    picker->grab();
    EXPECT_EQ(picker->currentText(), "USB Mic");
    EXPECT_EQ(DrawnText::cutTexts(*picker), QStringList());
    EXPECT_EQ(picker->toolTip(), QString());
}

TEST_F(SettingsPageTest, LanguageSwitchReTextsThePageInPlace)
{
    devices = {{"alsa_input.usb-Blue-00.analog-stereo", "USB Mic"}};
    settings->setMode(RecordingMode::Smart);
    makePage();
    EXPECT_EQ(page->titleText(), "Settings");
    EXPECT_EQ(page->sectionTitles().first(), "RECORDING MODE");

    // The user is recording a hotkey and has the microphone menu open when the language changes.
    QTest::mouseClick(page->toggleRecorder()->button(), Qt::LeftButton);
    ASSERT_TRUE(page->toggleRecorder()->isRecording());
    QComboBox* picker = page->inputDevicePicker();
    picker->showPopup();
    ASSERT_TRUE(picker->view()->isVisible());
    // Kept to compare later: the same pointer after the switch means the recorder was given new
    // texts and not replaced.
    HotkeyRecorder* recorderBefore = page->toggleRecorder();

    settings->setLanguage(AppLanguage::Ru);
    drain();

    EXPECT_EQ(page->titleText(), "Настройки");
    const QStringList headers = page->sectionTitles();
    EXPECT_EQ(headers.first(), "РЕЖИМ ЗАПИСИ");
    // Section headers are shown in capitals in both languages; toUpper() handles Cyrillic as well.
    for (const QString& header : headers)
        EXPECT_EQ(header, header.toUpper());
    EXPECT_EQ(page->toggleRow(Toggle::Sound)->titleText(), "Звуки начала и конца");
    EXPECT_EQ(page->toggleRow(Toggle::SmartPostProcessing)->badgeText(), "БЕТА");
    EXPECT_EQ(page->pttRecorder()->title(), "Удерживать для записи");
    EXPECT_EQ(page->toggleRecorder()->subtitle(), "Нажмите, чтобы начать запись, и ещё раз, чтобы закончить");
    // L() already answers in Russian here, so these lines check that the widgets agree with the
    // table, while the literal texts around them pin the Russian wording.
    EXPECT_EQ(page->modeSelector()->card(RecordingMode::Classic)->titleText(),
              L("settings.mode.classic.title"));
    EXPECT_EQ(page->modelCard(SpeechLanguage::Auto)->titleText(), L("settings.recognition.language.auto"));
    EXPECT_EQ(page->recognitionTitleText(), "Язык распознавания");
    EXPECT_EQ(page->microphoneTitleText(), "Устройство ввода");
    EXPECT_EQ(page->languageCard(AppLanguage::System)->titleText(), L("settings.language.system"));
    EXPECT_EQ(picker->itemText(0), "Встроенный микрофон");

    // Nothing the user was doing was lost.
    EXPECT_EQ(page->toggleRecorder(), recorderBefore);
    EXPECT_TRUE(page->toggleRecorder()->isRecording());
    EXPECT_EQ(page->toggleRecorder()->buttonText(), L("settings.hotkey.recording"));
    EXPECT_TRUE(picker->view()->isVisible());
    EXPECT_TRUE(page->languageCard(AppLanguage::Ru)->isSelected());
    // Closed by hand, because the language switch left it open.
    picker->hidePopup();

    settings->setLanguage(AppLanguage::En);
    drain();
    EXPECT_EQ(page->sectionTitles().last(), "UPDATES");
    EXPECT_EQ(page->toggleRow(Toggle::AutoInstallUpdates)->titleText(), "Install updates automatically");
}

// A copy that does not update itself never says it installs updates automatically: the switch is
// off and disabled and says why, in the interface language; the stored choice is kept for a copy
// that can.
TEST_F(SettingsPageTest, WithoutAnUpdaterTheAutomaticUpdatesSwitchIsDisabledAndSaysWhy)
{
    // The stored choice must be on, or the switch being off further down would say nothing about
    // the missing updater.
    ASSERT_TRUE(settings->autoInstallUpdates());
    // Written straight into the field, as there is no page to tell yet; once one is open,
    // setReasonKey() is used and the page follows it.
    updates.reasonKey = QStringLiteral("update.unavailable.package_manager");
    makePage();
    ToggleRow* row = page->toggleRow(Toggle::AutoInstallUpdates);
    EXPECT_FALSE(row->switchButton()->isEnabled());
    EXPECT_FALSE(row->isOn());
    EXPECT_EQ(row->subtitleText(), L("update.unavailable.package_manager"));
    EXPECT_TRUE(settings->autoInstallUpdates());
    // Off and on again, so that the setting really changes twice while the page is open; neither
    // change may turn the disabled switch on.
    settings->setAutoInstallUpdates(false);
    settings->setAutoInstallUpdates(true);
    EXPECT_FALSE(row->isOn());

    settings->setLanguage(AppLanguage::Ru);
    drain();
    EXPECT_EQ(row->subtitleText(), L("update.unavailable.package_manager"));
    EXPECT_TRUE(row->subtitleText().contains(QStringLiteral("менеджер")));
    settings->setLanguage(AppLanguage::En);
    drain();

    // No reason means this copy can update itself: the switch comes back with the stored choice,
    // which is on.
    updates.setReasonKey(std::nullopt);
    EXPECT_TRUE(row->switchButton()->isEnabled());
    EXPECT_TRUE(row->isOn());
    EXPECT_EQ(row->subtitleText(), L("settings.updates.auto.subtitle"));
}

// A clean-up model that cannot be fetched says so under its switch, as the recognition cards say
// theirs, with a button that tries again; the failure goes when the model comes or the switch is off.
TEST_F(SettingsPageTest, ACleanUpModelThatFailsSaysWhyUnderItsSwitchWithARetry)
{
    using Phase = PostProcModelState::Phase;
    settings->setSmartPostProcessing(true);
    makePage();
    ToggleRow* row = page->toggleRow(Toggle::SmartPostProcessing);
    EXPECT_EQ(row->problemText(), QString());

    const LocalModelError refused{LocalModelError::Code::downloadFailed,
                                  QStringLiteral("Connection refused")};
    cleanUpModel.set(Phase::downloading(0.3));
    cleanUpModel.set(Phase::failed(refused));
    // A failed download does not switch the clean-up off; the user's choice stands and the problem
    // is shown beneath it.
    EXPECT_TRUE(row->isOn());
    EXPECT_EQ(row->problemText(), L("llm.error.download_failed", QStringLiteral("Connection refused")));
    ASSERT_TRUE(row->problemAction()->isVisible());
    EXPECT_EQ(row->problemAction()->text(), L("settings.postproc.retry"));
    row->problemAction()->click();
    // The fixture's callback only counts, so the model stays in its failed phase and the problem
    // is still there for the Russian check.
    EXPECT_EQ(cleanUpRetries, 1);

    settings->setLanguage(AppLanguage::Ru);
    drain();
    // The sentence is translated again in the new language, while the detail from the error is
    // passed through as it came.
    EXPECT_EQ(row->problemText(), L("llm.error.download_failed", QStringLiteral("Connection refused")));
    EXPECT_EQ(row->problemAction()->text(), QStringLiteral("Повторить"));
    settings->setLanguage(AppLanguage::En);
    drain();

    // A new attempt clears the old problem as soon as it starts, even at zero progress.
    cleanUpModel.set(Phase::downloading(0.0));
    EXPECT_EQ(row->problemText(), QString());
    cleanUpModel.set(Phase::unsupported());
    EXPECT_EQ(row->problemText(), L("settings.postproc.unsupported"));
    // An unsupported model gives its reason but no retry button, unlike a failed download.
    EXPECT_FALSE(row->problemAction()->isVisible());
    cleanUpModel.set(Phase::failed(refused));
    // The model is still in its failed phase; turning the switch off is enough to take the message
    // away.
    settings->setSmartPostProcessing(false);
    EXPECT_EQ(row->problemText(), QString());
}

// Pictures of the whole page in both modes and both languages, for a person to look at.
TEST_F(SettingsPageTest, Screenshots)
{
    // The macro is a string literal set by the build and is joined to the path at compile time, so
    // the pictures land in the build folder.
    const QString folder = QStringLiteral(MURLOWE_BINARY_DIR "/screenshots/settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    // As the program draws its controls, on a desktop without a tray.
    ControlStyle::apply();
    trayShown = false;
    devices = {{"alsa_input.usb-Blue-00.analog-stereo", "Blue Yeti"}};
    // Little memory with the clean-up on brings up the low memory hint, so it is in the pictures
    // too.
    memoryBytes = 8 * kGiB;
    settings->setSmartPostProcessing(true);
    settings->setInputDeviceUID(QStringLiteral("alsa_input.usb-Blue-00.analog-stereo"));
    makePage();
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        settings->setLanguage(language);
        drain();
        for (const RecordingMode mode : {RecordingMode::Smart, RecordingMode::Classic}) {
            settings->setMode(mode);
            // Without this the picture could catch a row halfway through its animation.
            page->finishAnimations();
            drain();
            QWidget* column = page->pageColumn();
            // Makes the window high enough for the whole column at this width. heightForWidth()
            // gives -1 when the layout does not depend on width, and the size hint then takes
            // over.
            page->resize(760, std::max(column->heightForWidth(760), column->sizeHint().height()));
            // The resize starts new layout passes; they have to finish before the page is painted.
            drain();
            // Mode and language are both in the name, so the four pictures do not overwrite each
            // other.
            const QString path = folder + QStringLiteral("/page-%1-%2.png")
                                              .arg(rawValue(mode), LocalizationCenter::shared().tableCode());
            EXPECT_TRUE(page->grab().save(path)) << path.toStdString();
        }
        // A copy that does not update itself, and a clean-up model that could not be fetched.
        updates.setReasonKey(QStringLiteral("update.unavailable.package_manager"));
        // The inner loop has ended, so the page is still in classic mode for this picture.
        cleanUpModel.set(PostProcModelState::Phase::failed(
            LocalModelError{LocalModelError::Code::downloadFailed, QStringLiteral("Connection refused")}));
        page->finishAnimations();
        drain();
        QWidget* column = page->pageColumn();
        page->resize(760, std::max(column->heightForWidth(760), column->sizeHint().height()));
        drain();
        const QString path =
            folder + QStringLiteral("/page-failures-%1.png").arg(LocalizationCenter::shared().tableCode());
        EXPECT_TRUE(page->grab().save(path)) << path.toStdString();
        // Both failures are taken back, or they would show in the next language's ordinary
        // pictures.
        updates.setReasonKey(std::nullopt);
        cleanUpModel.set(PostProcModelState::Phase::idle());
    }
    // The style sheet belongs to the whole application, so it is cleared for the tests that run
    // after this one in the same process.
    qApp->setStyleSheet(QString());
}

// The hotkey card on Wayland in both languages: the desktop's bindings, then the command-line actions.
TEST_F(SettingsPageTest, WaylandScreenshots)
{
    const QString folder = QStringLiteral(MURLOWE_BINARY_DIR "/screenshots/settings");
    ASSERT_TRUE(QDir().mkpath(folder));
    FakeDesktopHotkeys wayland;
    FakeHotkeySource& desktop = *wayland.desktop;
    desktop.bind(HotkeySource::Shortcut::pushToTalk, QStringLiteral("Alt+Super"));
    hotkeys = wayland.hotkeys.get();
    settings->setMode(RecordingMode::Smart);
    makePage();
    for (const AppLanguage language : {AppLanguage::En, AppLanguage::Ru}) {
        settings->setLanguage(language);
        // The mechanism is set on every pass, because the first language leaves the desktop on the
        // command line.
        for (const auto mechanism :
             {HotkeySource::Mechanism::desktopShortcuts, HotkeySource::Mechanism::commandLine}) {
            desktop.setMechanism(mechanism);
            // One drain serves both the language set in the outer loop and the mechanism set just
            // above.
            drain();
            QWidget* column = page->pageColumn();
            page->resize(760, std::max(column->heightForWidth(760), column->sizeHint().height()));
            drain();
            const QString path = folder + QStringLiteral("/wayland-%1-%2.png")
                                              .arg(mechanism == HotkeySource::Mechanism::commandLine
                                                       ? QStringLiteral("command-line")
                                                       : QStringLiteral("shortcuts"),
                                                   LocalizationCenter::shared().tableCode());
            // Only the top 600 pixels are kept: the hotkey section comes near the start of the
            // page, right after the mode.
            EXPECT_TRUE(page->grab(QRect(0, 0, page->width(), 600)).save(path)) << path.toStdString();
        }
    }
}

} // namespace

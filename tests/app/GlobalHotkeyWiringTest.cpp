/*
 * Plays scripted key presses into the hotkey set-up and checks which state the dictation
 * coordinator reaches. A test stores the settings, calls configureGlobalHotkey(), sends keys
 * through the fake source and then runs the event queue, because a press reaches the coordinator
 * only on a later turn of the main thread. After that one call, changes to the settings or the
 * onboarding flag must arm or disarm the hotkeys without a second set-up. The sound test instead
 * listens to the sound server's output.
 */
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "Murlowe/platform/SystemLog.h"
#include "tests/base/PrivateHome.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/FakeHotkeySource.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/RecordingAutostart.h"
#include "tests/support/SpeakerRecording.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Role = HotkeySource::KeyRole;
using State = DictationCoordinator::State;

constexpr quint32 kAlt = 64;
constexpr quint32 kSuper = 133;
constexpr quint32 kControl = 37;
constexpr quint32 kShift = 50;

// The application's hotkey set-up on a scripted key source, settings and user defaults of a
// private home, and a coordinator whose engine and delivery are fakes.
class GlobalHotkeyWiringTest : public testing::Test {
protected:
    GlobalHotkeyWiringTest()
    {
        // The sink is shared by the whole process and captures this fixture, so the destructor has
        // to clear it: a line logged later would otherwise be appended to a destroyed list.
        SystemLog::setSink([this](const QString& line) { m_log.append(line); });
        auto source = std::make_unique<FakeHotkeySource>();
        // Taken before the move, which leaves `source` empty; from then on the manager owns the
        // object and this pointer only borrows it.
        m_source = source.get();
        m_hotkeys = std::make_unique<HotkeyManager>(std::move(source), m_scheduler);
        // The engine and the sign-in state are given as callbacks, so a test can change m_signedIn
        // after the set-up and the next call gets the new answer.
        m_dictation = std::make_unique<AppDictation>(AppDictation::Services{
            .settings = m_settings,
            .defaults = m_defaults,
            .hotkeys = *m_hotkeys,
            .indicator = m_indicator,
            .toasts = m_toasts,
            .history = m_history,
            .correction = m_correction,
            .clipboard = m_clipboard,
            .keys = m_keys,
            .sounds = m_sounds,
            .bridge = [this]() -> WhisperBridgeProtocol& { return m_engine; },
            .isSignedIn = [this] { return m_signedIn; },
            .microphonePermission = [] { return PermissionState::granted; },
        });
        m_settings.setPlaySound(false);
    }
    ~GlobalHotkeyWiringTest() override { SystemLog::setSink({}); }

    // An ordinary helper, not gtest's SetUp(): nothing runs it unless the test does, and it comes
    // before configureGlobalHotkey() so that the set-up starts from these values.
    void setUp(bool onboarded, bool enabled, RecordingMode mode)
    {
        m_settings.setMode(mode);
        m_settings.setEnabled(enabled);
        m_defaults.setValue(QString::fromLatin1(AppDictation::kOnboardingFinishedKey), onboarded);
    }
    void holdPushToTalk()
    {
        m_source->press(kAlt, Role::alt);
        m_source->press(kSuper, Role::super);
    }
    void letGoPushToTalk()
    {
        m_source->release(kSuper, Role::super);
        m_source->release(kAlt, Role::alt);
    }
    void tapToggle()
    {
        m_source->press(kControl, Role::control);
        m_source->press(kShift, Role::shift);
        m_source->release(kShift, Role::shift);
        m_source->release(kControl, Role::control);
    }
    State coordinatorState() const { return m_dictation->coordinator().state(); }
    static void runQueued() { QCoreApplication::processEvents(); }

    // Members are built from top to bottom, so the order matters: the home gives the paths of the
    // defaults and the history, and the defaults go into the settings.
    PrivateHome m_home;
    RecordingAutostart m_autostart;
    UserDefaults m_defaults{m_home.path(QStringLiteral("config/Murlowe/defaults.ini"))};
    LocalizationCenter m_localization{QStringLiteral(":/l10n"), {QStringLiteral("en")}};
    AppSettings m_settings{AppSettings::Services{m_autostart, m_defaults, m_localization}};
    ManualScheduler m_scheduler;
    FakeHotkeySource* m_source = nullptr;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    FakeIndicator m_indicator;
    ToastCenter m_toasts{m_scheduler};
    DictationStore m_history{m_home.path(QStringLiteral("data/history.json"))};
    FakeCorrection m_correction;
    FakeClipboard m_clipboard;
    FakeKeyInjector m_keys;
    SoundPlayer m_sounds;
    FakeEngine m_engine;
    bool m_signedIn = true;
    QStringList m_log;
    // Declared last so that it is destroyed first, while the settings, fakes and hotkeys it was
    // given still exist.
    std::unique_ptr<AppDictation> m_dictation;
};

// After the name come three stored values, then the two results that must follow. In the Classic
// row (true, true, Classic, true, false) a held push-to-talk records, while a toggle tap leaves
// the coordinator idle.
struct Arming {
    const char* name;
    bool onboarded;
    bool enabled;
    RecordingMode mode;
    bool pushToTalkArmed;
    bool toggleArmed;
};

class Armed : public GlobalHotkeyWiringTest, public testing::WithParamInterface<Arming> {};

TEST_P(Armed, FollowsOnboardingTheSwitchAndTheMode)
{
    const Arming& arming = GetParam();
    setUp(arming.onboarded, arming.enabled, arming.mode);
    m_dictation->configureGlobalHotkey();
    EXPECT_EQ(m_source->isListening(), arming.pushToTalkArmed);

    holdPushToTalk();
    runQueued();
    EXPECT_EQ(coordinatorState(), arming.pushToTalkArmed ? State::recording : State::idle);
    letGoPushToTalk();
    runQueued();
    // In the armed rows the release leaves a transcription under way; cancelling it lets the
    // toggle be judged from idle.
    m_dictation->coordinator().cancel();

    tapToggle();
    runQueued();
    EXPECT_EQ(coordinatorState(), arming.toggleArmed ? State::recording : State::idle);
}

// The first two rows use Smart mode, which would otherwise arm both hotkeys, and break one
// condition each, so a hotkey that stays dead is due to that condition alone.
INSTANTIATE_TEST_SUITE_P(
    Settings, Armed,
    testing::Values(Arming{"NotOnboarded", false, true, RecordingMode::Smart, false, false},
                    Arming{"SwitchedOff", true, false, RecordingMode::Smart, false, false},
                    Arming{"Classic", true, true, RecordingMode::Classic, true, false},
                    Arming{"Smart", true, true, RecordingMode::Smart, true, true}),
    [](const testing::TestParamInfo<Arming>& param) { return std::string(param.param.name); });

TEST_F(GlobalHotkeyWiringTest, KeyEventsReachTheCoordinatorOnTheirOwnTurnOfTheMainThread)
{
    setUp(true, true, RecordingMode::Classic);
    m_dictation->configureGlobalHotkey();
    holdPushToTalk();
    EXPECT_EQ(coordinatorState(), State::idle) << "the press was handled inside the listener's callback";
    runQueued();
    EXPECT_EQ(coordinatorState(), State::recording);
    letGoPushToTalk();
    runQueued();
    EXPECT_EQ(coordinatorState(), State::transcribing);
}

TEST_F(GlobalHotkeyWiringTest, SignedOutTheHotkeysStayArmedAndAPressShowsTheSignInState)
{
    m_signedIn = false;
    setUp(true, true, RecordingMode::Classic);
    // The log is compared as a whole below, so lines from building the fixture and storing the
    // settings must go first.
    m_log.clear();
    m_dictation->configureGlobalHotkey();
    EXPECT_EQ(m_log,
              QStringList{u"Murlowe: configureGlobalHotkey onboarded=true enabled=true signedIn=false"_qs});
    EXPECT_TRUE(m_source->isListening());

    holdPushToTalk();
    runQueued();
    EXPECT_EQ(coordinatorState(), State::idle);
    EXPECT_EQ(m_indicator.calls, QStringList{u"flashNotSignedIn:2.4"_qs});
    EXPECT_TRUE(m_engine.starts.empty());

    // Signing in needs no new set-up: the next press reads the session afresh.
    letGoPushToTalk();
    // The keys were let go first, so the hold below is a new press and not a repeat of keys
    // already down.
    m_signedIn = true;
    holdPushToTalk();
    runQueued();
    EXPECT_EQ(coordinatorState(), State::recording);
}

TEST_F(GlobalHotkeyWiringTest, SwitchingDictationOffWhileHeldEndsTheHoldAsARelease)
{
    setUp(true, true, RecordingMode::Classic);
    m_dictation->configureGlobalHotkey();
    holdPushToTalk();
    runQueued();
    ASSERT_EQ(coordinatorState(), State::recording);

    // No key is released here. Ending in transcribing and not in idle shows that the speech
    // recorded so far is kept, as after a normal release.
    m_settings.setEnabled(false);
    runQueued();
    EXPECT_FALSE(m_source->isListening());
    EXPECT_EQ(coordinatorState(), State::transcribing);
}

TEST_F(GlobalHotkeyWiringTest, FinishingOnboardingArmsTheHotkeysAtOnce)
{
    setUp(false, true, RecordingMode::Classic);
    m_dictation->configureGlobalHotkey();
    ASSERT_FALSE(m_source->isListening());
    // Neither a second set-up nor a run of the queue follows, so the hotkeys must be armed before
    // setValue() returns.
    m_defaults.setValue(QString::fromLatin1(AppDictation::kOnboardingFinishedKey), true);
    EXPECT_TRUE(m_source->isListening());
}

TEST_F(GlobalHotkeyWiringTest, ChangingTheModeArmsOrDisarmsTheToggle)
{
    setUp(true, true, RecordingMode::Classic);
    m_dictation->configureGlobalHotkey();
    m_settings.setMode(RecordingMode::Smart);
    tapToggle();
    runQueued();
    EXPECT_EQ(coordinatorState(), State::recording);
    // Without this the coordinator would still be recording from the first tap, and the idle check
    // at the end would prove nothing.
    m_dictation->coordinator().cancel();

    m_settings.setMode(RecordingMode::Classic);
    tapToggle();
    runQueued();
    EXPECT_EQ(coordinatorState(), State::idle);
}

TEST_F(GlobalHotkeyWiringTest, SwitchingTheSoundsOnPlaysThePreviewOnTheSoundServer)
{
    MURLOWE_REQUIRE(SpeakerRecording::missing());
    SpeakerRecording output;
    // Silence has to be heard first, so that sound picked up later can be put down to the preview.
    // The fixture turned sounds off, which makes the call below a real change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.isListeningToSilence(); }, 5000));
    m_settings.setPlaySound(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return output.heardSound(); }, 5000))
        << "no preview reached the sound server's output";
}

// The desktop's shortcuts (Wayland) drive the same coordinator, are asked for with the hotkeys of the
// settings, and the command-line actions act only while the hotkeys are armed.
TEST_F(GlobalHotkeyWiringTest, DesktopShortcutsAndCommandLineActionsFollowTheSameArming)
{
    using Shortcut = HotkeySource::Shortcut;
    m_source->setMechanism(HotkeySource::Mechanism::desktopShortcuts);
    m_settings.setPttHotkey(u"<ctrl>+<cmd>+<f5>"_qs);
    setUp(true, true, RecordingMode::Classic);
    m_dictation->configureGlobalHotkey();
    ASSERT_FALSE(m_source->preferredTriggers.isEmpty());
    // Push-to-talk stands before the bar and the toggle after it. Classic mode asks for no toggle,
    // so that side is empty; Smart mode later fills it with CTRL+SHIFT.
    EXPECT_EQ(m_source->preferredTriggers.last(), u"CTRL+LOGO+F5|"_qs);

    m_source->activate(Shortcut::toggle);
    runQueued();
    EXPECT_EQ(coordinatorState(), State::idle) << "the toggle shortcut acted in classic mode";
    m_source->activate(Shortcut::pushToTalk);
    runQueued();
    EXPECT_EQ(coordinatorState(), State::recording);
    m_source->deactivate(Shortcut::pushToTalk);
    runQueued();
    EXPECT_EQ(coordinatorState(), State::transcribing);
    m_dictation->coordinator().cancel();

    m_settings.setMode(RecordingMode::Smart);
    EXPECT_EQ(m_source->preferredTriggers.last(), u"CTRL+LOGO+F5|CTRL+SHIFT"_qs);
    m_source->activate(Shortcut::toggle);
    runQueued();
    EXPECT_EQ(coordinatorState(), State::recording);
    m_dictation->coordinator().cancel();

    // Switched off: neither the desktop's shortcut nor the command line starts anything.
    m_settings.setEnabled(false);
    m_source->activate(Shortcut::pushToTalk);
    // This action goes straight to the manager, past the key source, so the manager itself has to
    // refuse it while disarmed.
    m_hotkeys->perform(HotkeyManager::Action::press);
    runQueued();
    EXPECT_EQ(coordinatorState(), State::idle);
    m_settings.setEnabled(true);
    // The same action now records, which shows that the idle state above came from the switch and
    // not from an action without effect.
    m_hotkeys->perform(HotkeyManager::Action::press);
    runQueued();
    EXPECT_EQ(coordinatorState(), State::recording);
}

} // namespace

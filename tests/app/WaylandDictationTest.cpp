#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/HotkeySource.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "tests/app/AppDictationParts.h"
#include "tests/support/FakeDesktopPortal.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using State = DictationCoordinator::State;
constexpr int kWaitMs = 5'000;
const QString kPushToTalk = QStringLiteral("push-to-talk");

// The application's dictation on the desktop portal's hotkey source and key injector, against a fake
// desktop on a bus of their own: what a Wayland session gives the program, with a scripted engine.
class WaylandDictationTest : public testing::Test, protected AppDictationParts {
protected:
    QString offer(FakeDesktopPortal::Setup setup)
    {
        if (!m_bus.failure().isEmpty())
            return m_bus.failure();
        m_desktop = std::make_unique<FakeDesktopPortal>(m_bus.connect(QStringLiteral("desktop")), setup);
        if (!m_desktop->failure().isEmpty())
            return m_desktop->failure();
        const QDBusConnection program = m_bus.connect(QStringLiteral("murlowe"));
        m_hotkeys =
            std::make_unique<HotkeyManager>(HotkeySource::createPortal(program, m_ownKeys), m_scheduler);
        m_keys = KeyInjector::createPortal(program, m_secrets, m_ownKeys, KeyRepeatHold::none());
        m_dictation = makeDictation(*m_hotkeys, *m_keys, [] { return true; });
        return {};
    }

    void armIn(RecordingMode mode)
    {
        m_settings.setMode(mode);
        m_defaults.setValue(QString::fromLatin1(AppDictation::kOnboardingFinishedKey), true);
        m_dictation->configureGlobalHotkey();
    }

    bool waitForState(State state)
    {
        return QTest::qWaitFor([&] { return m_dictation->coordinator().state() == state; }, kWaitMs);
    }

    // One dictation by the desktop's push-to-talk shortcut, ended with `text` recognised.
    void dictate(const QString& text)
    {
        m_desktop->activate(kPushToTalk);
        ASSERT_TRUE(waitForState(State::recording));
        m_engine.finishStart();
        m_desktop->deactivate(kPushToTalk);
        ASSERT_TRUE(waitForState(State::transcribing));
        m_engine.finishStop(text);
        ASSERT_TRUE(waitForState(State::idle));
    }

    MemorySecrets m_secrets;
    OwnKeyEvents m_ownKeys;
    PrivateBus m_bus;
    std::unique_ptr<FakeDesktopPortal> m_desktop;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::unique_ptr<KeyInjector> m_keys;
    std::unique_ptr<AppDictation> m_dictation;
};

// The desktop binds the user's hotkeys; its shortcut dictates; the paste waits for the desktop's
// consent, said once, and lands once the user has given it from the notice.
TEST_F(WaylandDictationTest, TheDesktopsShortcutDictatesAndThePasteWaitsForConsent)
{
    MURLOWE_REQUIRE(offer({}));
    m_settings.setPttHotkey(QStringLiteral("<ctrl>+<cmd>+<f5>"));
    armIn(RecordingMode::Classic);
    const HotkeySource& source = m_hotkeys->source();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.reading().state == PermissionState::granted; }, kWaitMs));
    EXPECT_EQ(source.mechanism(), HotkeySource::Mechanism::desktopShortcuts);
    EXPECT_EQ(source.boundTrigger(HotkeySource::Shortcut::pushToTalk), m_desktop->boundTrigger(kPushToTalk));
    EXPECT_EQ(m_desktop->boundTrigger(kPushToTalk), QStringLiteral("Ctrl+Super+F5"));

    EXPECT_EQ(m_keys->reading(),
              (PermissionReading{PermissionState::undetermined, PermissionIssue::consentNeeded}));
    dictate(QStringLiteral("Hello there"));
    EXPECT_EQ(m_clipboard.texts, QStringList{QStringLiteral("Hello there")});
    EXPECT_EQ(m_history.totalDictations(), 1);
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->message, L(QStringLiteral("dictation.paste.needs_consent")));
    EXPECT_TRUE(m_desktop->notifiedKeys().isEmpty());

    m_toasts.performAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_keys->isAvailable(); }, kWaitMs));
    EXPECT_EQ(m_desktop->consentDialogs(), 1);
    dictate(QStringLiteral("Second time"));
    // The session's keyboard woken by a Shift, then, no X window being active, the chord of a native
    // window the portal does not name, Shift+Insert, as evdev codes, pressed in order and let go in reverse.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().size() == 6; }, kWaitMs));
    EXPECT_EQ(m_desktop->notifiedKeys(),
              (QStringList{u"42+"_qs, u"42-"_qs, u"42+"_qs, u"110+"_qs, u"110-"_qs, u"42-"_qs}));
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->kind, Toast::Kind::Success);
}

// A desktop without the shortcuts portal: the hotkey reads as granted through the command-line
// actions, which dictate while the hotkeys are armed.
TEST_F(WaylandDictationTest, WithoutAShortcutsPortalTheCommandLineActionsDictate)
{
    MURLOWE_REQUIRE(offer({.globalShortcuts = false}));
    armIn(RecordingMode::Classic);
    const HotkeySource& source = m_hotkeys->source();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return source.mechanism() == HotkeySource::Mechanism::commandLine; }, kWaitMs));
    EXPECT_EQ(source.reading(),
              (PermissionReading{PermissionState::granted, PermissionIssue::commandLineActions}));
    m_hotkeys->perform(HotkeyManager::Action::press);
    ASSERT_TRUE(waitForState(State::recording));
    m_engine.finishStart();
    m_hotkeys->perform(HotkeyManager::Action::release);
    EXPECT_TRUE(waitForState(State::transcribing));
}

} // namespace

#include "Murlowe/base/Keychain.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/platform/KeyInjector.h"
#include "Murlowe/platform/KeyRepeatHold.h"
#include "Murlowe/platform/OwnKeyEvents.h"
#include "Murlowe/platform/SecretStore.h"
#include "tests/support/DictationRig.h"
#include "tests/support/FakeDesktopPortal.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 5'000;
const QString kTokenItem = QStringLiteral("remote_desktop_restore_token");

constexpr PermissionReading kGranted{PermissionState::granted, PermissionIssue::none};
constexpr PermissionReading kNeverAsked{PermissionState::undetermined, PermissionIssue::consentNeeded};
constexpr PermissionReading kRefused{PermissionState::denied, PermissionIssue::consentRefused};
constexpr PermissionReading kNoPortal{PermissionState::denied, PermissionIssue::noPortal};
// A new session's keyboard is woken by a Shift tap that types nothing, before any chord.
const QString kWaking = QStringLiteral("42+ 42-");
constexpr int kWakingCalls = 2;
constexpr PermissionReading kAskedEachStart{PermissionState::undetermined, PermissionIssue::consentEachStart};

// The desktop's key repeat as the injector holds it: how many holds are on, and, where `deferred`, the
// wait for the windows to be told kept until let through; `puttingBack` runs at each putBack().
class CountedRepeatHold final : public KeyRepeatHold {
public:
    struct State {
        int held = 0;
        bool deferred = false;
        std::function<void()> puttingBack;
        std::vector<std::function<void()>> waiting;
        void letThrough()
        {
            for (const auto& ready : std::exchange(waiting, {}))
                ready();
        }
    };

    explicit CountedRepeatHold(State& state) : m_state(state) {}
    void holdOff(std::function<void()> ready) override
    {
        ++m_state.held;
        if (m_state.deferred)
            m_state.waiting.push_back(std::move(ready));
        else
            ready();
    }
    void putBack() override
    {
        --m_state.held;
        if (m_state.puttingBack)
            m_state.puttingBack();
    }

private:
    State& m_state;
};

// Each start of the program is one injector, against one fake desktop that remembers the tokens it
// handed out, on a bus of their own; the restore token lives in the keyring of tools/test-env.
class PortalKeys : public testing::Test {
protected:
    void SetUp() override { SecretStore::system().clear(Keychain::service(), kTokenItem); }
    void TearDown() override
    {
        m_injector.reset();
        SecretStore::system().clear(Keychain::service(), kTokenItem);
    }

    QString offer(FakeDesktopPortal::Setup setup)
    {
        if (!m_bus.failure().isEmpty())
            return m_bus.failure();
        m_desktop = std::make_unique<FakeDesktopPortal>(m_bus.connect(QStringLiteral("desktop")), setup);
        if (!m_desktop->failure().isEmpty())
            return m_desktop->failure();
        return {};
    }

    void startProgram()
    {
        // Each start with a unique name of its own, as a new process has.
        const QDBusConnection bus = m_bus.connect(QStringLiteral("murlowe-%1").arg(++m_starts));
        m_injector = KeyInjector::createPortal(bus, SecretStore::system(), m_ownKeys,
                                               std::make_unique<CountedRepeatHold>(m_repeat));
    }

    // Asks for access and waits for the answer.
    std::optional<bool> requestAccess()
    {
        std::optional<bool> granted;
        m_injector->requestAccess([&](bool answer) { granted = answer; });
        if (!QTest::qWaitFor([&] { return granted.has_value(); }, kWaitMs))
            ADD_FAILURE() << "no answer to the request for access";
        return granted;
    }

    std::optional<QString> storedToken()
    {
        return SecretStore::system().lookup(Keychain::service(), kTokenItem);
    }
    bool waitForStoredToken(const std::function<bool(const std::optional<QString>&)>& matches)
    {
        return QTest::qWaitFor([&] { return matches(storedToken()); }, kWaitMs);
    }
    QString lastRestoreTokenSent() const
    {
        return m_desktop->calls(QStringLiteral("SelectDevices"))
            .constLast()
            .options.value(QStringLiteral("restore_token"))
            .toString();
    }

    PrivateBus m_bus;
    int m_starts = 0;
    OwnKeyEvents m_ownKeys;
    CountedRepeatHold::State m_repeat;
    std::unique_ptr<FakeDesktopPortal> m_desktop;
    std::unique_ptr<KeyInjector> m_injector;
};

TEST_F(PortalKeys, AsksOnceAndKeepsTheRestoreTokenForTheNextStart)
{
    MURLOWE_REQUIRE(offer({}));
    startProgram();
    EXPECT_EQ(m_injector->reading(), kNeverAsked);
    EXPECT_FALSE(m_injector->isAvailable());
    EXPECT_FALSE(m_injector->pastePressed(PasteChord::controlV));

    EXPECT_EQ(requestAccess(), true);
    EXPECT_EQ(m_injector->reading(), kGranted);
    EXPECT_TRUE(m_injector->isAvailable());
    EXPECT_EQ(m_desktop->consentDialogs(), 1);
    const FakeDesktopPortal::Call select = m_desktop->calls(QStringLiteral("SelectDevices")).value(0);
    EXPECT_EQ(select.options.value(QStringLiteral("types")).toUInt(), 1u); // the keyboard only
    EXPECT_EQ(select.options.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    EXPECT_FALSE(select.options.contains(QStringLiteral("restore_token")));
    ASSERT_TRUE(waitForStoredToken([](const auto& token) { return token && !token->isEmpty(); }));
    const QString firstToken = *storedToken();

    // The next start resumes by itself with the token: no dialog, and the next token is kept.
    m_injector.reset();
    startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_injector->isAvailable(); }, kWaitMs));
    EXPECT_EQ(m_injector->reading(), kGranted);
    EXPECT_EQ(m_desktop->consentDialogs(), 1);
    EXPECT_EQ(lastRestoreTokenSent(), firstToken);
    EXPECT_TRUE(waitForStoredToken([&](const auto& token) { return token && *token != firstToken; }));
    EXPECT_EQ(requestAccess(), true);
    EXPECT_EQ(m_desktop->consentDialogs(), 1);
}

// A portal before restore tokens (GNOME 43's version 1) takes persist_mode and hands back no token:
// the desktop asks at each start, and the program lets it ask once dictation is armed.
TEST_F(PortalKeys, WithoutRestoreTokensTheDesktopAsksAtEachStartOnceDictationIsArmed)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->remoteDesktopVersion = 1;
    for (int start = 1; start <= 2; ++start) {
        startProgram();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_injector->reading() == kAskedEachStart; }, kWaitMs));
        EXPECT_EQ(m_desktop->consentDialogs(), start - 1);
        m_injector->dictationArmed();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_injector->isAvailable(); }, kWaitMs));
        EXPECT_EQ(m_desktop->consentDialogs(), start);
        m_injector.reset();
    }
    EXPECT_FALSE(storedToken().has_value());

    // Armed again after a refusal (a setting changed), it does not ask again by itself.
    m_desktop->consentAnswer = FakeDesktopPortal::Answer::refuse;
    startProgram();
    m_injector->dictationArmed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_injector->reading() == kRefused; }, kWaitMs));
    m_injector->dictationArmed();
    EXPECT_EQ(requestAccess(), false);
    EXPECT_EQ(m_desktop->consentDialogs(), 4);
}

// With restore tokens, arming asks nothing: the desktop asked once, on the first run.
TEST_F(PortalKeys, WithRestoreTokensArmingAsksNothing)
{
    MURLOWE_REQUIRE(offer({}));
    startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->calls(QStringLiteral("Get")).size() > 0; }, kWaitMs));
    m_injector->dictationArmed();
    EXPECT_EQ(requestAccess(), true);
    EXPECT_EQ(m_desktop->consentDialogs(), 1);
    EXPECT_EQ(m_desktop->calls(QStringLiteral("CreateSession")).size(), 1);
}

TEST_F(PortalKeys, ARejectedRestoreTokenAsksForConsentAgain)
{
    MURLOWE_REQUIRE(offer({}));
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(waitForStoredToken([](const auto& token) { return token.has_value(); }));
    const QString firstToken = *storedToken();

    m_desktop->rejectRestoreTokens = true;
    m_injector.reset();
    startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_injector->isAvailable(); }, kWaitMs));
    EXPECT_EQ(lastRestoreTokenSent(), firstToken);
    EXPECT_EQ(m_desktop->consentDialogs(), 2);
    EXPECT_TRUE(waitForStoredToken([&](const auto& token) { return token && *token != firstToken; }));
}

TEST_F(PortalKeys, ARefusalIsDeniedAndLeavesNoToken)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->consentAnswer = FakeDesktopPortal::Answer::refuse;
    startProgram();
    EXPECT_EQ(requestAccess(), false);
    EXPECT_EQ(m_injector->reading(), kRefused);
    EXPECT_FALSE(m_injector->isAvailable());
    EXPECT_FALSE(m_injector->pastePressed(PasteChord::controlV));
    EXPECT_TRUE(m_desktop->notifiedKeys().isEmpty());
    EXPECT_FALSE(storedToken().has_value());

    // The fix button asks again.
    m_desktop->consentAnswer = FakeDesktopPortal::Answer::grant;
    EXPECT_EQ(requestAccess(), true);
    EXPECT_EQ(m_desktop->consentDialogs(), 2);
}

TEST_F(PortalKeys, RefusedAgainAfterATokenWasRejectedLeavesNoStaleToken)
{
    MURLOWE_REQUIRE(offer({}));
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(waitForStoredToken([](const auto& token) { return token.has_value(); }));

    m_desktop->rejectRestoreTokens = true;
    m_desktop->consentAnswer = FakeDesktopPortal::Answer::refuse;
    m_injector.reset();
    startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_injector->reading() == kRefused; }, kWaitMs));
    EXPECT_TRUE(waitForStoredToken([](const auto& token) { return !token.has_value(); }));
}

TEST_F(PortalKeys, ASessionTheDesktopClosesResumesWithTheTokenWhenAsked)
{
    MURLOWE_REQUIRE(offer({}));
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    m_desktop->closeSessions();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_injector->isAvailable(); }, kWaitMs));
    EXPECT_EQ(m_injector->reading(), kNeverAsked);
    EXPECT_EQ(requestAccess(), true);
    EXPECT_EQ(m_desktop->consentDialogs(), 1);
    EXPECT_TRUE(m_injector->pastePressed(PasteChord::controlV));
    // The resumed session's keyboard woken by a Shift, then the chord.
    const QString expected = kWaking + QStringLiteral(" 29+ 47+ 47- 29-");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_desktop->notifiedKeys().join(u' ').endsWith(expected); }, kWaitMs))
        << m_desktop->notifiedKeys().join(u' ').toStdString();
}

TEST_F(PortalKeys, WithoutARemoteDesktopPortalThePasteIsDenied)
{
    FakeDesktopPortal::Setup setup;
    setup.remoteDesktop = false;
    MURLOWE_REQUIRE(offer(setup));
    startProgram();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_injector->reading() == kNoPortal; }, kWaitMs));
    EXPECT_EQ(requestAccess(), false);
    EXPECT_FALSE(m_injector->isAvailable());
    EXPECT_TRUE(m_desktop->calls(QStringLiteral("CreateSession")).isEmpty());
}

TEST_F(PortalKeys, AConsentDialogLeftOpenIsClosedWithTheInjector)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->consentAnswer = FakeDesktopPortal::Answer::leaveOpen;
    startProgram();
    bool answered = false;
    m_injector->requestAccess([&](bool) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->openDialogs() == 1; }, kWaitMs));
    EXPECT_FALSE(answered);
    EXPECT_EQ(m_injector->reading(), kNeverAsked);
    m_injector.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_desktop->openDialogs() == 0; }, kWaitMs));
    EXPECT_FALSE(answered);
}

// What befalls a chord on its way: nothing, the portal failing one of its key calls, the program
// dropping the injector, or the desktop ending the session, each while the call with that index is in
// the portal's hands.
enum class Upset { none, callFails, injectorGoes, desktopCloses };

struct ChordCase {
    const char* name;
    PasteChord chord;
    Upset upset;
    int atCall;
    const char* keys; // evdev codes in the order the desktop receives them
    int callsMade;    // key calls the program made; -1 where the timing of the desktop's close decides
};

void PrintTo(const ChordCase& chordCase, std::ostream* out)
{
    *out << chordCase.name;
}

// The portal carries out key calls that are in its hands together last first, as the real one may
// with its worker threads: the keys still arrive in the chord's order, and no key stays down. The
// desktop's key repeat comes back only once every key is up, after a failure too.
class PastedChords : public PortalKeys, public testing::WithParamInterface<ChordCase> {};

TEST_P(PastedChords, ArriveInOrderAndLeaveNoKeyDown)
{
    const ChordCase& chordCase = GetParam();
    MURLOWE_REQUIRE(offer({}));
    m_desktop->reorderKeyCalls = true;
    if (chordCase.upset == Upset::callFails)
        m_desktop->failingKeyCall = kWakingCalls + chordCase.atCall;
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().join(u' ') == kWaking; }, kWaitMs));
    int keyCalls = 0;
    QObject::connect(
        m_desktop.get(), &FakeDesktopPortal::called, m_desktop.get(), [&](const QString& method) {
            if (method != QLatin1String("NotifyKeyboardKeycode") || keyCalls++ != chordCase.atCall)
                return;
            if (chordCase.upset == Upset::injectorGoes)
                m_injector.reset();
            else if (chordCase.upset == Upset::desktopCloses)
                m_desktop->closeSessions();
        });

    std::optional<bool> answer;
    ASSERT_TRUE(m_injector->pastePressed(chordCase.chord, [&answer](bool all) { answer = all; }));
    const QString expected = QString::fromLatin1(chordCase.keys);
    const auto keys = [&] { return m_desktop->notifiedKeys().mid(kWakingCalls).join(u' '); };
    std::optional<QString> keysAtRepeatBack;
    m_repeat.puttingBack = [&] { keysAtRepeatBack = keys(); };
    // Done once the keys are all there and, after a mishap, the session is over.
    const auto over = [&] {
        return chordCase.upset == Upset::none || !m_desktop->calls(QStringLiteral("Close")).isEmpty() ||
               (m_injector && !m_injector->isAvailable() && chordCase.upset == Upset::desktopCloses);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys() == expected && over(); }, kWaitMs))
        << "the desktop received \"" << keys().toStdString() << "\", expected \"" << chordCase.keys << "\"";
    if (chordCase.callsMade >= 0) {
        EXPECT_EQ(m_desktop->calls(QStringLiteral("NotifyKeyboardKeycode")).size(),
                  kWakingCalls + chordCase.callsMade);
    }
    if (chordCase.upset != Upset::none && m_injector) {
        EXPECT_FALSE(m_injector->isAvailable());
        EXPECT_FALSE(m_injector->pastePressed(PasteChord::controlV));
    }
    // Whoever asked hears whether the desktop took every key; nobody is told once the injector is gone.
    if (chordCase.upset == Upset::injectorGoes) {
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.has_value());
    } else {
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWaitMs));
        EXPECT_EQ(answer, chordCase.upset == Upset::none);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_repeat.held == 0; }, kWaitMs))
            << "the desktop's key repeat stays off";
        EXPECT_EQ(keysAtRepeatBack, expected) << "the desktop's key repeat came back with a key down";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Portal, PastedChords,
    testing::Values(
        // The key that repeats goes down and up in one go, and up once more after the press is
        // answered: the first release, carried out before the press, was dropped.
        ChordCase{"ControlV", PasteChord::controlV, Upset::none, -1, "29+ 47+ 47- 29-", 5},
        ChordCase{"ControlShiftV", PasteChord::controlShiftV, Upset::none, -1, "29+ 42+ 47+ 47- 42- 29-", 7},
        ChordCase{"ShiftInsert", PasteChord::shiftInsert, Upset::none, -1, "42+ 110+ 110- 42-", 5},
        // A failed press went nowhere; every key down before it comes up again.
        ChordCase{"FirstPressFails", PasteChord::controlV, Upset::callFails, 0, "", 1},
        ChordCase{"SecondPressFails", PasteChord::controlV, Upset::callFails, 1, "29+ 29-", 4},
        ChordCase{"ShiftPressFails", PasteChord::controlShiftV, Upset::callFails, 1, "29+ 29-", 3},
        // A failed release is sent again.
        ChordCase{"ReleaseFails", PasteChord::controlV, Upset::callFails, 2, "29+ 47+ 47- 29-", 5},
        ChordCase{"SecondReleaseOfVFails", PasteChord::controlV, Upset::callFails, 3, "29+ 47+ 47- 29-", 6},
        ChordCase{"LastReleaseFails", PasteChord::controlV, Upset::callFails, 4, "29+ 47+ 47- 29-", 6},
        // The keys down come up after the program has let go of the injector, before the session ends.
        ChordCase{"InjectorGoesWithTheFirstKey", PasteChord::controlV, Upset::injectorGoes, 0, "29+ 29-", 2},
        ChordCase{"InjectorGoesWithTheSecondKey", PasteChord::controlV, Upset::injectorGoes, 1,
                  "29+ 47+ 47- 29-", 5},
        // The desktop lets go of a closed session's keys; nothing more is pressed.
        ChordCase{"DesktopClosesTheSession", PasteChord::controlV, Upset::desktopCloses, 1, "29+ 29-", -1}),
    [](const testing::TestParamInfo<ChordCase>& param) { return std::string(param.param.name); });

TEST_F(PortalKeys, PastesInARowFollowOneAnother)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->reorderKeyCalls = true;
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(m_injector->pastePressed(PasteChord::controlV));
    ASSERT_TRUE(m_injector->pastePressed(PasteChord::shiftInsert));
    const QString expected = kWaking + QStringLiteral(" 29+ 47+ 47- 29- 42+ 110+ 110- 42-");
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().join(u' ') == expected; }, kWaitMs))
        << m_desktop->notifiedKeys().join(u' ').toStdString();
}

// A chord queued behind another is checked as its turn comes, not when it was asked for: one that may
// no longer go sends no key and is told so, and the chord after it still goes.
TEST_F(PortalKeys, AQueuedChordIsCheckedAsItsTurnComes)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->reorderKeyCalls = true;
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    const auto keys = [&] { return m_desktop->notifiedKeys().join(u' '); };
    QString keysAtTheCheck;
    std::optional<bool> told;
    ASSERT_TRUE(m_injector->pastePressed(PasteChord::controlV));
    ASSERT_TRUE(m_injector->pastePressed(
        PasteChord::controlV, [&told](bool all) { told = all; },
        [&] {
            keysAtTheCheck = keys();
            return false;
        }));
    ASSERT_TRUE(m_injector->pastePressed(PasteChord::shiftInsert));
    const QString first = kWaking + QStringLiteral(" 29+ 47+ 47- 29-");
    const QString expected = first + QStringLiteral(" 42+ 110+ 110- 42-");
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys() == expected && told.has_value(); }, kWaitMs))
        << keys().toStdString();
    EXPECT_EQ(keysAtTheCheck, first);
    EXPECT_EQ(told, false);
}

// Each press of a chord waits for the answer to the call before it, and the clipboard may change hands
// meanwhile: the check is made again right before each of them. Where it says no, the keys already down
// come up, the rest never go down, and the paste is told it failed.
struct WaitingPress {
    const char* name;
    PasteChord chord;
    int takenAfterKey; // the clipboard is taken once the desktop has this key down; 0: never
    const char* keys;  // as the desktop receives them after the waking Shift
    int checks;
    bool told;
};

void PrintTo(const WaitingPress& press, std::ostream* out)
{
    *out << press.name;
}

class WaitingPresses : public PortalKeys, public testing::WithParamInterface<WaitingPress> {};

TEST_P(WaitingPresses, AreCheckedRightBeforeTheyGo)
{
    const WaitingPress& press = GetParam();
    MURLOWE_REQUIRE(offer({}));
    m_desktop->reorderKeyCalls = true;
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().join(u' ') == kWaking; }, kWaitMs));
    bool taken = false;
    QObject::connect(
        m_desktop.get(), &FakeDesktopPortal::keycodeNotified, m_desktop.get(),
        [&](int keycode, bool pressed) { taken = taken || (pressed && keycode == press.takenAfterKey); });
    int checks = 0;
    std::optional<bool> told;
    ASSERT_TRUE(m_injector->pastePressed(
        press.chord, [&told](bool all) { told = all; },
        [&] {
            ++checks;
            return !taken;
        }));
    const auto keys = [&] { return m_desktop->notifiedKeys().mid(kWakingCalls).join(u' '); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, kWaitMs));
    EXPECT_EQ(told, press.told);
    EXPECT_EQ(keys().toStdString(), press.keys);
    EXPECT_EQ(checks, press.checks);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_repeat.held == 0; }, kWaitMs));
}

INSTANTIATE_TEST_SUITE_P(
    Portal, WaitingPresses,
    testing::Values(WaitingPress{"NothingTaken", PasteChord::controlV, 0, "29+ 47+ 47- 29-", 2, true},
                    WaitingPress{"TakenWhileControlWasDown", PasteChord::controlV, 29, "29+ 29-", 2, false},
                    WaitingPress{"TakenWhileShiftWasDown", PasteChord::controlShiftV, 42, "29+ 42+ 42- 29-",
                                 3, false},
                    WaitingPress{"TakenBeforeInsert", PasteChord::shiftInsert, 42, "42+ 42-", 2, false}),
    [](const testing::TestParamInfo<WaitingPress>& param) { return std::string(param.param.name); });

// The session ends while the desktop's key repeat is being switched off: no key goes out, the paste is
// told it failed, and the repeat comes back.
TEST_F(PortalKeys, ASessionThatEndsBeforeTheRepeatIsOffSendsNoKey)
{
    MURLOWE_REQUIRE(offer({}));
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().join(u' ') == kWaking; }, kWaitMs));
    m_repeat.deferred = true;
    std::optional<bool> told;
    ASSERT_TRUE(m_injector->pastePressed(PasteChord::controlV, [&told](bool all) { told = all; }));
    m_desktop->closeSessions();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_injector->isAvailable(); }, kWaitMs));
    m_repeat.letThrough();
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, kWaitMs));
    EXPECT_EQ(told, false);
    EXPECT_EQ(m_desktop->notifiedKeys().join(u' '), kWaking);
    EXPECT_EQ(m_repeat.held, 0);
}

// A Wayland client repeats a key held past its delay by itself, so however late the portal answers,
// V comes up without waiting for the answer to its press; the paste is told done once the desktop has
// answered every key, and the desktop's key repeat is not back before that.
TEST_F(PortalKeys, ThePasteKeyComesUpWithoutWaitingForALateAnswer)
{
    MURLOWE_REQUIRE(offer({}));
    m_desktop->answerKeyCallsLate = true;
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    const auto keys = [&] { return m_desktop->notifiedKeys().join(u' '); };
    // The desktop answers what it holds, late, until `expected` has arrived; what came last stays
    // unanswered.
    const auto answerUntil = [&](const QString& expected) {
        return QTest::qWaitFor(
            [&] {
                if (keys() == expected)
                    return true;
                m_desktop->answerHeldKeyCalls();
                return false;
            },
            kWaitMs);
    };
    ASSERT_TRUE(answerUntil(kWaking)) << keys().toStdString();
    m_desktop->answerHeldKeyCalls();

    std::optional<bool> told;
    ASSERT_TRUE(m_injector->pastePressed(PasteChord::controlV, [&told](bool all) { told = all; }));
    EXPECT_TRUE(answerUntil(kWaking + QStringLiteral(" 29+ 47+ 47- 29-"))) << keys().toStdString();
    EXPECT_EQ(m_desktop->keysUpBeforeTheirPressWasAnswered(), QList<int>{47});
    EXPECT_FALSE(told.has_value());
    EXPECT_EQ(m_repeat.held, 1) << "the desktop's key repeat is back before the desktop took every key";
    m_desktop->answerHeldKeyCalls();
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, kWaitMs));
    EXPECT_EQ(told, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_repeat.held == 0; }, kWaitMs));
}

// The portal answers a key call once it has handed it to its backend, which passes it on to the
// compositor in its own time: the desktop's key repeat stays off after the last answer, until the
// backend has answered a new session asked for after the keys; that session is closed at once.
TEST_F(PortalKeys, TheRepeatComesBackOnceTheBackendHasAnsweredARequestAfterTheKeys)
{
    MURLOWE_REQUIRE(offer({}));
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().join(u' ') == kWaking; }, kWaitMs));
    m_desktop->answerSessionsLate = true;
    const auto sessions = [&] { return m_desktop->calls(QStringLiteral("CreateSession")).size(); };
    const qsizetype sessionsBefore = sessions();

    std::optional<bool> told;
    ASSERT_TRUE(m_injector->pastePressed(PasteChord::controlV, [&told](bool all) { told = all; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.has_value(); }, kWaitMs));
    EXPECT_EQ(told, true);
    EXPECT_EQ(m_repeat.held, 1) << "the key repeat came back before the backend showed it had the keys";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessions() == sessionsBefore + 1; }, kWaitMs));
    EXPECT_EQ(m_repeat.held, 1);

    const qsizetype closesBefore = m_desktop->calls(QStringLiteral("Close")).size();
    m_desktop->answerHeldSessions();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_repeat.held == 0; }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_desktop->calls(QStringLiteral("Close")).size() == closesBefore + 1; }, kWaitMs));
    EXPECT_TRUE(m_injector->isAvailable());
}

// A dictation's notice waits for the desktop's answers to its paste keys: a key call the portal
// fails after the keys went out leaves the text on the clipboard, and the notice says so.
struct NoticeCase {
    const char* name;
    int failingCall; // of the chord's key calls; -1: none fails
};

void PrintTo(const NoticeCase& noticeCase, std::ostream* out)
{
    *out << noticeCase.name;
}

class PasteNotices : public PortalKeys, public testing::WithParamInterface<NoticeCase> {};

TEST_P(PasteNotices, SayPastedOnlyWhenTheDesktopTookEveryKey)
{
    const NoticeCase& paste = GetParam();
    MURLOWE_REQUIRE(offer({}));
    if (paste.failingCall >= 0)
        m_desktop->failingKeyCall = kWakingCalls + paste.failingCall;
    startProgram();
    ASSERT_EQ(requestAccess(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_desktop->notifiedKeys().join(u' ') == kWaking; }, kWaitMs));

    FakeClipboard clipboard;
    DictationRig rig(clipboard, *m_injector, false);
    rig.dictate(QStringLiteral("Hello there"));
    // Settled once every key is up and, after a failure, the session is closed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return paste.failingCall < 0 ? m_desktop->notifiedKeys().size() == kWakingCalls + 4
                                         : !m_desktop->calls(QStringLiteral("Close")).isEmpty();
        },
        kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.toasts().current().has_value(); }, kWaitMs));
    const Toast notice = *rig.toasts().current();
    if (paste.failingCall < 0) {
        EXPECT_EQ(notice.kind, Toast::Kind::Success);
        EXPECT_EQ(notice.message, QStringLiteral("Hello there"));
        EXPECT_TRUE(rig.indicatorCalls().filter(QStringLiteral("flashOnClipboard")).isEmpty());
        return;
    }
    // The session ended with the failure: the text waits on the clipboard, and asking again may work.
    EXPECT_EQ(notice.kind, Toast::Kind::Info);
    EXPECT_EQ(notice.message, L(QStringLiteral("dictation.paste.needs_consent")));
    EXPECT_EQ(rig.indicatorCalls().filter(QStringLiteral("flashOnClipboard")),
              QStringList{QStringLiteral("flashOnClipboard:overlay.clipboard.consent:%1")
                              .arg(RecordingIndicator::kOnClipboardSeconds)});
}

INSTANTIATE_TEST_SUITE_P(Portal, PasteNotices,
                         testing::Values(NoticeCase{"EveryKeyTaken", -1}, NoticeCase{"ThePressOfVFails", 1},
                                         NoticeCase{"TheLastReleaseFails", 4}),
                         [](const testing::TestParamInfo<NoticeCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace

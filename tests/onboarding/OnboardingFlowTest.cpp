/*
 * Walks the onboarding flow from a stored step through scripted actions and checks where it ends,
 * what it stores and what it shows. Most step rules sit in one table of walks; the separate tests
 * cover layout, the order of writes, hotkeys starting after the finish, clicks from a page already
 * left, and a change of language. Each test prepares the stored values before makeFlow(), because
 * the flow takes its starting step from them.
 */
#include "Murlowe/onboarding/OnboardingFlow.h"

#include "Murlowe/app/AppDictation.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation/SoundPlayer.h"
#include "Murlowe/onboarding/BackButton.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/PermissionsView.h"
#include "Murlowe/onboarding/WelcomeView.h"
#include "OnboardingFlowFixture.h"
#include "tests/support/FakeHotkeySource.h"

#include <QSignalSpy>
#include <variant>

namespace {

using OnboardingFlowTest = OnboardingFlowFixture;

using Stored = std::variant<std::monostate, int, const char*>;

// One row of the table. `stored` is what the step key holds beforehand: nothing at all, a number,
// or text that is no number. `script` is words for run() with single spaces between them, and the
// last three fields are the state expected once it has run.
struct Walk {
    const char* name;
    Stored stored;
    bool signedIn;
    const char* script;
    OnboardingStep step;
    bool signedInAfter;
    bool finished;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Walks : public OnboardingFlowTest, public testing::WithParamInterface<Walk> {};

TEST_P(Walks, EndOnTheirStep)
{
    const Walk& walk = GetParam();
    // With neither a number nor text the key stays unset, as on a first launch.
    if (const int* raw = std::get_if<int>(&walk.stored))
        m_defaults.setValue(OnboardingFlow::kStepKey, *raw);
    if (const auto* text = std::get_if<const char*>(&walk.stored))
        m_defaults.setValue(OnboardingFlow::kStepKey, QString::fromLatin1(*text));
    // This sign-in is over before the flow exists, so the flow meets a finished session. The word
    // "signin" in a script instead signs in while the flow is up.
    if (walk.signedIn) {
        ASSERT_NO_FATAL_FAILURE(signIn());
    }
    makeFlow();
    for (const QString& action : QString::fromLatin1(walk.script).split(u' '))
        ASSERT_NO_FATAL_FAILURE(run(action));

    EXPECT_EQ(m_flow->step(), walk.step);
    EXPECT_EQ(m_flow->shownStep(), walk.step);
    EXPECT_EQ(m_session->isSignedIn(), walk.signedInAfter);
    EXPECT_EQ(m_defaults.boolValue(OnboardingFlow::kFinishedKey), walk.finished);
    EXPECT_EQ(m_flow->isBackShown(), walk.step != OnboardingStep::welcome);
    // Raw values count from 0 and the current step is filled too: welcome fills one capsule,
    // permissions (3) fills four.
    EXPECT_EQ(m_flow->filledCapsules(), OnboardingSteps::rawValue(walk.step) + 1);
}

using S = OnboardingStep;
// Finishing puts the step back to welcome, so a finished walk differs from one that never began
// only by the flag. From 3, "continue continue" passes the hotkey step and finishes, signed out or
// not. Going back from 2 has to sign out, because a signed-in user on the sign-in step is moved
// straight on to the model again.
INSTANTIATE_TEST_SUITE_P(
    Flow, Walks,
    testing::Values(
        Walk{"FirstLaunchOpensOnWelcome", {}, false, "show", S::welcome, false, false},
        Walk{"StoredSevenReadsAsWelcome", 7, false, "show continue", S::auth, false, false},
        Walk{"StoredMinusOneReadsAsWelcome", -1, false, "show continue", S::auth, false, false},
        Walk{"StoredTextReadsAsWelcome", "three", false, "show", S::welcome, false, false},
        Walk{"SignedInOnWelcomeGoesToModel", 0, true, "show", S::bootstrap, true, false},
        Walk{"SignedInOnSignInGoesToModel", 1, true, "show", S::bootstrap, true, false},
        Walk{"SigningInOnSignInMovesOn", 1, false, "show signin", S::bootstrap, true, false},
        Walk{"SigningInElsewhereKeepsTheStep", 3, false, "show signin", S::permissions, true, false},
        Walk{"BackOntoSignInSignsOut", 2, true, "show back", S::auth, false, false},
        Walk{"BackFromSignInLeavesTheSession", 1, false, "show back", S::welcome, false, false},
        Walk{"SessionEndingLaterKeepsTheStep", 3, true, "show signout", S::permissions, false, false},
        // A sign-in that ends after going back to welcome: the sign-in step must not wait forever.
        Walk{"SignedInWhenReachingSignInMovesOn", 1, false, "show back signin continue", S::bootstrap, true,
             false},
        Walk{"PermissionsSignedOutFinishesWithoutSignIn", 3, false, "show continue continue", S::welcome,
             false, true},
        Walk{"AdvanceOnHotkeyFinishes", 4, false, "show advance", S::welcome, false, true},
        Walk{"BackFromHotkey", 4, true, "show back", S::permissions, true, false}),
    [](const testing::TestParamInfo<Walk>& param) { return std::string(param.param.name); });

TEST_F(OnboardingFlowTest, TheStepBarIsCentredOverThePageWithOrWithoutTheBackButton)
{
    // Step 0 has no back button and step 3 has one, so the bar must not shift to make room for it.
    for (const int step : {0, 3}) {
        // Drops the old flow first, so that it is gone before the next step is stored.
        m_flow.reset();
        m_defaults.setValue(OnboardingFlow::kStepKey, step);
        OnboardingFlow& flow = makeFlow();
        flow.show();
        QCoreApplication::processEvents();
        const QRect bar = flow.progressBar()->geometry();
        // QRect::right() is the last pixel inside the bar, hence the 1. In a flow 100 wide, a bar
        // 60 wide starting at 20 has right() 79, which leaves 100 - 1 - 79 = 20 on the right.
        EXPECT_EQ(bar.left(), flow.width() - 1 - bar.right()) << "step " << step;
    }
}

TEST_F(OnboardingFlowTest, AnOutOfRangeStepStaysStoredUntilTheNextWrite)
{
    m_defaults.setValue(OnboardingFlow::kStepKey, 7);
    makeFlow().show();
    // Showing the flow reads 7 as welcome but does not write that back. The first move, from
    // welcome to sign-in, then stores 1.
    EXPECT_EQ(m_defaults.value(OnboardingFlow::kStepKey).toInt(), 7);
    run(QStringLiteral("continue"));
    EXPECT_EQ(m_defaults.value(OnboardingFlow::kStepKey).toInt(), 1);
}

TEST_F(OnboardingFlowTest, FinishWritesTheFlagThenTheStepAndLeavesTheHotkeyInTheSettings)
{
    m_defaults.setValue(OnboardingFlow::kStepKey, 4);
    m_settings.setPttHotkey(QStringLiteral("<ctrl>+<shift>+<f5>"));
    OnboardingFlow& flow = makeFlow();
    flow.show();
    // Recording starts after show(), so the list holds only what finishing writes.
    QStringList writes;
    QObject::connect(&m_defaults, &UserDefaults::valueChanged, &m_defaults,
                     [&](const QString& key) { writes << key; });
    QSignalSpy finished(&flow, &OnboardingFlow::finished);
    run(QStringLiteral("continue"));
    // With the flag first, a stop between the two writes leaves onboarding marked as finished, not
    // sent back to welcome unfinished.
    EXPECT_EQ(writes, (QStringList{OnboardingFlow::kFinishedKey, OnboardingFlow::kStepKey}));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(m_defaults.value(OnboardingFlow::kStepKey).toInt(), 0);
    EXPECT_EQ(m_settings.pttHotkey(), QStringLiteral("<ctrl>+<shift>+<f5>"));
}

TEST_F(OnboardingFlowTest, FinishingArmsTheGlobalHotkeys)
{
    auto source = std::make_unique<FakeHotkeySource>();
    // Taken before the move: the manager owns the source from then on, but the object stays where
    // it is, so the reference is good while `hotkeys` lives.
    FakeHotkeySource& keys = *source;
    HotkeyManager hotkeys(std::move(source), m_scheduler);
    FakeIndicator indicator;
    DictationStore history(m_home.path(QStringLiteral("data/history.json")));
    FakeCorrection correction;
    FakeClipboard clipboard;
    FakeKeyInjector injector;
    SoundPlayer sounds;
    // The flow is not given this manager, as m_hotkeys stays null. The two share the settings,
    // defaults, toasts and session, so the news of the finish has to travel through those.
    AppDictation dictation(AppDictation::Services{
        .settings = m_settings,
        .defaults = m_defaults,
        .hotkeys = hotkeys,
        .indicator = indicator,
        .toasts = m_toasts,
        .history = history,
        .correction = correction,
        .clipboard = clipboard,
        .keys = injector,
        .sounds = sounds,
        .bridge = [this]() -> WhisperBridgeProtocol& { return m_engine; },
        .isSignedIn = [this] { return m_session->isSignedIn(); },
        .microphonePermission = [] { return PermissionState::granted; },
    });
    // Onboarding is not finished yet, so this must not start listening. The check makes the last
    // one mean something: nothing here configures the hotkeys again, and only the finish can have
    // started them.
    dictation.configureGlobalHotkey();
    ASSERT_FALSE(keys.isListening());

    m_defaults.setValue(OnboardingFlow::kStepKey, 4);
    makeFlow().show();
    run(QStringLiteral("continue"));
    EXPECT_TRUE(keys.isListening());
}

TEST_F(OnboardingFlowTest, APageThatIsNoLongerCurrentCannotMoveTheFlow)
{
    m_defaults.setValue(OnboardingFlow::kStepKey, 3);
    makeFlow().show();
    auto* permissions = qobject_cast<PermissionsView*>(m_flow->currentView());
    ASSERT_NE(permissions, nullptr);
    // Kept across the step change on purpose, to click a button of a page the user has left.
    MainButton* staleContinue = permissions->continueButton();
    m_flow->findChild<BackButton*>()->click(); // the page goes at the next turn of the loop
    ASSERT_EQ(m_flow->step(), OnboardingStep::bootstrap);
    // No events have run since the back click, so the old page and its button still exist. That is
    // why the test clicks directly: run("back") would process events and might delete them.
    staleContinue->click();
    EXPECT_EQ(m_flow->step(), OnboardingStep::bootstrap);
}

TEST_F(OnboardingFlowTest, AnotherInterfaceLanguageRedrawsTheShownPage)
{
    OnboardingFlow& flow = makeFlow();
    flow.show();
    auto* welcome = qobject_cast<WelcomeView*>(flow.currentView());
    ASSERT_NE(welcome, nullptr);
    // A copy of the text, to compare with after the switch.
    const QString english = welcome->continueButton()->text();
    LocalizationCenter::shared().setLanguage(AppLanguage::Ru);
    // Asked of the same widget without running the event loop: the page has to change its texts in
    // place and at once. The language stays switched in the shared centre until the next fixture
    // sets English again.
    EXPECT_NE(welcome->continueButton()->text(), english);
    EXPECT_EQ(flow.findChild<BackButton*>()->toolTip(), QStringLiteral("Назад"));
}

} // namespace

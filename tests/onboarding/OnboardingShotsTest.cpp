/*
 * Walks the onboarding flow through its steps in English and Russian and saves a PNG of each state
 * it reaches. A picture starts with the fixture's fakes being put into a state; flowOn then builds
 * a fresh flow at the wanted step, the manual scheduler or a held promise moves the page on, and
 * shoot grabs it. The checks cover reaching the states and saving the files, not how the pages
 * look. Within a language the order matters: the model file is absent, then its download is held,
 * then it is on disk.
 */
#include "Murlowe/base/Failure.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "Murlowe/onboarding/BootstrapView.h"
#include "OnboardingFlowFixture.h"
#include "tests/support/FakeDesktopHotkeys.h"
#include "tests/support/TinyWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QGraphicsEffect>

namespace {

// Pictures of every page of the flow in both interface languages, for people to look at. Runs only
// when MURLOWE_SHOTS_DIR names the folder to fill.
class OnboardingShots : public OnboardingFlowFixture {
protected:
    void SetUp() override
    {
        // Both the skip and a failed ASSERT here keep the test body from running, so no picture is
        // taken without a folder.
        m_folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR");
        if (m_folder.isEmpty())
            GTEST_SKIP() << "set MURLOWE_SHOTS_DIR to the folder for the pictures";
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }

    OnboardingFlow& flowOn(OnboardingStep step)
    {
        // The previous flow is destroyed first, so references to an earlier flow, its page or its
        // model do not survive this call.
        m_flow.reset();
        // makeFlow takes no step: the page to open at is passed through the stored setting.
        m_defaults.setValue(OnboardingFlow::kStepKey, OnboardingSteps::rawValue(step));
        OnboardingFlow& flow = makeFlow();
        flow.show();
        return flow;
    }

    void shoot(const QString& language, const QString& name)
    {
        // The arriving page fades in; it is drawn once it has fully arrived.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return m_flow->currentView()->graphicsEffect() == nullptr; }, kWaitMs));
        // Lets layout and paint events still in the queue run before the grab.
        QCoreApplication::processEvents();
        // The code "en" and the name "1-welcome" give "en-1-welcome.png". The language comes
        // first, so the two passes do not overwrite each other.
        const QString path = QDir(m_folder).filePath(language + u'-' + name + QStringLiteral(".png"));
        EXPECT_TRUE(m_flow->grab().save(path)) << path.toStdString();
    }

    const BootstrapFlowModel& bootstrap()
    {
        // Valid only while the bootstrap page is current, since the cast is null for another page.
        // The model is looked up at each call because flowOn replaces the page.
        return qobject_cast<BootstrapView*>(m_flow->currentView())->model();
    }

    QString m_folder;
};

TEST_F(OnboardingShots, EveryStepInBothLanguages)
{
    for (const auto& [language, code] :
         {std::pair{AppLanguage::En, u"en"_qs}, std::pair{AppLanguage::Ru, u"ru"_qs}}) {
        LocalizationCenter::shared().setLanguage(language);
        // The first language's pass leaves a model on disk; without this the second would not
        // start from a missing one.
        QFile::remove(m_locations.whisperCppFile());
        // Also replaces the held answer that the previous pass left for this key.
        m_models.serve(ModelDownloader::whisperCppModelKey, {.body = {}, .status = 404});

        flowOn(OnboardingStep::welcome);
        shoot(code, u"1-welcome"_qs);
        flowOn(OnboardingStep::auth);
        shoot(code, u"2-sign-in"_qs);

        flowOn(OnboardingStep::bootstrap);
        shoot(code, u"3a-model-detecting"_qs);
        m_scheduler.advance(BootstrapView::kDetectSeconds);
        // Detection runs on the manual clock, but the failed download arrives through the event
        // loop and needs a real wait. An ASSERT stops the test here, so no picture is saved under
        // the name of a state that was not reached.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap().error().has_value(); }, kWaitMs));
        shoot(code, u"3b-model-failed"_qs);

        // A transfer held unanswered: the model row runs, the bar waits at its first step.
        m_models.serve(ModelDownloader::whisperCppModelKey, {.body = QByteArray(1000, 'x'), .held = true});
        // Counted before the flow opens, because the failed download above used the same key: with
        // one request so far, the wait below is for the second.
        const int requests = m_models.requestCount(ModelDownloader::whisperCppModelKey);
        flowOn(OnboardingStep::bootstrap);
        m_scheduler.advance(BootstrapView::kDetectSeconds);
        ASSERT_TRUE(m_models.waitForRequests(ModelDownloader::whisperCppModelKey, requests + 1));
        shoot(code, u"3c-model-installing"_qs);
        m_models.release(ModelDownloader::whisperCppModelKey);
        // The released body is 1000 bytes of 'x' and no model, so this flow ends in an error.
        // Waiting for it settles the transfer before the next flow is made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap().error().has_value(); }, kWaitMs));

        ASSERT_TRUE(TinyWhisperModel::write(m_locations.whisperCppFile()));
        HeldEngine held;
        // Set before flowOn, which builds the flow that will use it. The engine lives only for
        // this pass of the loop.
        m_bridge = &held;
        flowOn(OnboardingStep::bootstrap);
        m_scheduler.advance(BootstrapView::kDetectSeconds);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap().isPreparing(); }, kWaitMs));
        // Time moves on while the warm-up promise is still open, so the page is pictured late in a
        // load that has not ended.
        m_scheduler.advance(BootstrapView::kAlmostSeconds);
        shoot(code, u"3d-model-loading"_qs);
        held.warmUpPromise.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap().isDone(); }, kWaitMs));
        shoot(code, u"3e-model-ready"_qs);

        // Installed, but the load fails: the error stays, with a way on.
        HeldEngine failing;
        m_bridge = &failing;
        flowOn(OnboardingStep::bootstrap);
        m_scheduler.advance(BootstrapView::kDetectSeconds);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap().isPreparing(); }, kWaitMs));
        // The exception has to be set before finish(), since a finished promise accepts no more
        // results.
        failing.warmUpPromise.setException(FailureOf(WhisperCppBridgeError::loadFailed()));
        failing.warmUpPromise.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bootstrap().error().has_value(); }, kWaitMs));
        shoot(code, u"3f-model-load-failed"_qs);
        // The flow goes before the engine it uses, and the pointer returns to the fixture's engine
        // before the local ones are destroyed.
        m_flow.reset();
        m_bridge = &m_engine;

        // One grant of each state, so a single picture shows all three kinds of row.
        m_desktop.mic = {PermissionState::undetermined, PermissionIssue::noInputDevice};
        m_desktop.ax = {PermissionState::denied, PermissionIssue::waylandSession};
        m_desktop.input = {PermissionState::granted, PermissionIssue::none};
        flowOn(OnboardingStep::permissions);
        shoot(code, u"4a-permissions-missing"_qs);
        m_desktop.mic = m_desktop.ax = m_desktop.input = {PermissionState::granted, PermissionIssue::none};
        flowOn(OnboardingStep::permissions);
        shoot(code, u"4b-permissions-granted"_qs);

        // The first pass ends with an empty hotkey, so the second needs the default put back.
        m_settings.setPttHotkey(AppSettings::defaultPttHotkey());
        flowOn(OnboardingStep::hotkey);
        shoot(code, u"5a-hotkey"_qs);
        m_settings.setPttHotkey(QString());
        flowOn(OnboardingStep::hotkey);
        shoot(code, u"5b-hotkey-empty"_qs);
        m_flow.reset();
    }
}

// The permissions and hotkey steps in a Wayland session: the desktop's portals, then the command-line
// actions where it has no shortcuts portal.
TEST_F(OnboardingShots, WaylandStepsInBothLanguages)
{
    FakeDesktopHotkeys wayland;
    FakeHotkeySource& desktop = *wayland.desktop;
    // A borrowed pointer: the flow is reset at the end of each pass, before this fake goes out of
    // scope.
    m_hotkeys = wayland.hotkeys.get();
    m_settings.setPttHotkey(AppSettings::defaultPttHotkey());
    for (const auto& [language, code] :
         {std::pair{AppLanguage::En, u"en"_qs}, std::pair{AppLanguage::Ru, u"ru"_qs}}) {
        LocalizationCenter::shared().setLanguage(language);
        m_desktop.mic = {PermissionState::granted, PermissionIssue::none};
        m_desktop.ax = {PermissionState::undetermined, PermissionIssue::consentNeeded};
        m_desktop.input = {PermissionState::denied, PermissionIssue::shortcutsUnbound};
        flowOn(OnboardingStep::permissions);
        shoot(code, u"wayland-4a-permissions-portal"_qs);
        m_desktop.ax = {PermissionState::denied, PermissionIssue::consentRefused};
        m_desktop.input = {PermissionState::granted, PermissionIssue::commandLineActions};
        flowOn(OnboardingStep::permissions);
        shoot(code, u"wayland-4b-permissions-command-line"_qs);

        // Set on each pass, because the previous one ends on the command line.
        desktop.setMechanism(HotkeySource::Mechanism::desktopShortcuts);
        flowOn(OnboardingStep::hotkey);
        shoot(code, u"wayland-5a-hotkey-unbound"_qs);
        // No new flow from here on: the page already shown has to follow the change by itself.
        desktop.bind(HotkeySource::Shortcut::pushToTalk, u"Alt+Super"_qs);
        shoot(code, u"wayland-5b-hotkey-bound"_qs);
        desktop.setMechanism(HotkeySource::Mechanism::commandLine);
        shoot(code, u"wayland-5c-hotkey-command-line"_qs);
        // Unbinds again, so the next language also starts with the unbound picture.
        desktop.bind(HotkeySource::Shortcut::pushToTalk, QString());
        m_flow.reset();
    }
}

} // namespace

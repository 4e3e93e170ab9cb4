/*
 * Drives the dictation state machine from press to paste without a microphone, a desktop or real
 * time: the fixture hands it fakes, and the tests finish the engine's pending starts and stops by
 * hand, then read what the fakes recorded. Text goes from the engine through correction and
 * optional clean-up to the clipboard and the history; the paste and its notice follow after a
 * delay on the manual scheduler. So a test finishes the engine's stop first and advances the
 * scheduler afterwards. The table-driven suites derive from the same fixture and vary failures,
 * permissions and who holds the clipboard or PRIMARY.
 */
#include "Murlowe/dictation/DictationCoordinator.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/DictationStore.h"
#include "tests/platform/PasteChordPrinter.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cctype>
#include <gtest/gtest.h>

namespace {

using State = DictationCoordinator::State;

// One call of the coordinator's report callback, kept so that a test can compare the whole list
// and thereby also catch reports that should not have been made.
struct Report {
    QString where;
    QString code;
    std::optional<QString> detail;
    // The comparison covers the detail too, and there nullopt differs from an empty string: a
    // denied microphone is expected to carry no detail at all.
    bool operator==(const Report&) const = default;
};

class DictationCoordinatorTest : public testing::Test {
protected:
    // The callbacks capture the fixture and read its fields when they are called, so a test may
    // change the permission, the settings, the engine or the clock after the coordinator exists,
    // even in the middle of a dictation. Values copied here would freeze them at their defaults.
    DictationCoordinatorTest()
    {
        m_coordinator = std::make_unique<DictationCoordinator>(DictationCoordinator::Services{
            [this]() -> WhisperBridgeProtocol& { return m_russian ? m_russianEngine : m_engine; },
            m_correction,
            m_indicator,
            m_toasts,
            m_store,
            m_clipboard,
            m_keys,
            m_scheduler,
            [this](const QString& where, const QString& code, const std::optional<QString>& detail) {
                m_reports.append({where, code, detail});
            },
            [this] { return m_microphone; },
            [this] { return m_keys.reading(); },
            [this] { ++m_startSounds; },
            [this] { ++m_stopSounds; },
            {[this] { return m_playSound; }, [this] { return m_smart; }, [this] { return m_trimPeriod; },
             [this] { return m_saveHistory; }},
            [this] { return m_now; },
        });
    }

    // Press, recording for `seconds`, release: the engine's start has succeeded.
    void dictate(double seconds = 2.0)
    {
        // The steps follow a real dictation. The clock moves between press and release, since the
        // stored duration is the difference of the two: 2.5 becomes 2500 ms and is read back as
        // 2.5. The start is finished on m_engine, so this helper fits only while m_russian is
        // false.
        m_coordinator->startRecording(true);
        m_engine.finishStart();
        m_now = m_now.addMSecs(qint64(seconds * 1000));
        m_coordinator->stopAndTranscribe();
    }

    // The order of declaration is a rule here. m_dir precedes the store whose file lies in it, and
    // m_scheduler precedes the toasts built on it. m_coordinator stands last so that it is
    // destroyed first, while the fakes and the fields its callbacks read still exist.
    QTemporaryDir m_dir;
    ManualScheduler m_scheduler;
    FakeEngine m_engine;
    FakeEngine m_russianEngine;
    bool m_russian = false;
    FakeCorrection m_correction;
    FakeIndicator m_indicator;
    ToastCenter m_toasts{m_scheduler};
    DictationStore m_store{m_dir.filePath(QStringLiteral("history.json"))};
    FakeClipboard m_clipboard;
    FakeKeyInjector m_keys;
    QList<Report> m_reports;
    PermissionState m_microphone = PermissionState::granted;
    int m_startSounds = 0;
    int m_stopSounds = 0;
    bool m_playSound = true;
    bool m_smart = false;
    bool m_trimPeriod = true;
    bool m_saveHistory = true;
    // A fixed start in UTC that moves only when a test moves it, so durations come out exact and
    // do not depend on the machine's clock or time zone.
    QDateTime m_now = QDateTime(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
    std::unique_ptr<DictationCoordinator> m_coordinator;
};

TEST_F(DictationCoordinatorTest, PressAndReleaseDeliverTheCorrectedText)
{
    // The recognised text changes twice on its way: the spoken name becomes "Murlowe", and the
    // final period goes because m_trimPeriod starts as true.
    dictate(2.5);
    EXPECT_EQ(m_coordinator->state(), State::transcribing);
    EXPECT_TRUE(m_coordinator->isBusy());
    m_engine.finishStop(QStringLiteral("Привет, мурлоу."));

    // The return to idle, the clipboard and the history entry all come as soon as the engine's
    // stop finishes, before the scheduler has moved; only the paste and its notice are still
    // outstanding.
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_EQ(m_indicator.calls, QStringList({"show:Recording", "show:Transcribing", "hide"}));
    EXPECT_EQ(m_startSounds, 1);
    EXPECT_EQ(m_stopSounds, 1);
    EXPECT_EQ(m_clipboard.texts, QStringList({"Привет, Murlowe"}));
    ASSERT_EQ(m_store.totalDictations(), 1);
    EXPECT_EQ(m_store.entries()[0].duration, 2.5);

    EXPECT_EQ(m_keys.pastes, 0);
    // The two steps bracket the delay of 80 ms: nothing may go out at 79 ms, and the last
    // millisecond brings both the keys and the success notice.
    m_scheduler.advance(0.079);
    EXPECT_EQ(m_keys.pastes, 0);
    EXPECT_FALSE(m_toasts.current()) << "the success is told before the paste happened";
    m_scheduler.advance(0.001);
    EXPECT_EQ(m_keys.pastes, 1);
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->message, QStringLiteral("Привет, Murlowe"));
    EXPECT_EQ(m_toasts.current()->kind, Toast::Kind::Success);
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("hide"));
    EXPECT_TRUE(m_reports.isEmpty());
}

// Whoever would restart the program (an update installed silently) waits until a dictation is over,
// its paste included, which goes out after the return to idle.
TEST_F(DictationCoordinatorTest, SettlesOnlyOnceTheDictationsPasteHadItsTime)
{
    // Being settled is stricter than being idle. It is lost at the press and stays lost through
    // recording, transcribing and the idle time in which the paste is still waiting.
    EXPECT_TRUE(m_coordinator->isSettled());
    m_coordinator->startRecording(true);
    EXPECT_FALSE(m_coordinator->isSettled());
    m_engine.finishStart();
    m_coordinator->stopAndTranscribe();
    EXPECT_FALSE(m_coordinator->isSettled());
    m_engine.finishStop(QStringLiteral("hello"));
    ASSERT_EQ(m_coordinator->state(), State::idle);
    EXPECT_FALSE(m_coordinator->isSettled()) << "the paste is still to go out";
    m_scheduler.advance(DictationCoordinator::kPasteDelaySeconds);
    EXPECT_EQ(m_keys.pastes, 1);
    QSignalSpy settled(m_coordinator.get(), &DictationCoordinator::settled);
    // The paste delay has already been advanced, so it is subtracted: this step ends 1 ms before
    // kSettleSeconds, counted from the delivery. The next step of 2 ms ends 1 ms after it, which
    // keeps both checks clear of rounding in the sums.
    m_scheduler.advance(DictationCoordinator::kSettleSeconds - DictationCoordinator::kPasteDelaySeconds -
                        0.001);
    EXPECT_FALSE(m_coordinator->isSettled());
    m_scheduler.advance(0.002);
    EXPECT_TRUE(m_coordinator->isSettled());
    // The signal comes once, at the end of the settling time. A listener waiting for a quiet
    // moment gets its cue from it and need not poll isSettled().
    EXPECT_EQ(settled.size(), 1);
}

TEST_F(DictationCoordinatorTest, ThePasteUsesTheFocusedWindowsChordAndFillsPrimaryOnlyForShiftInsert)
{
    for (const PasteChord chord :
         {PasteChord::controlV, PasteChord::controlShiftV, PasteChord::shiftInsert}) {
        // One coordinator serves three dictations in a row, so the recorded chords and PRIMARY
        // texts are cleared each time; otherwise the lists would also hold those of the earlier
        // rounds. The chord is set before the dictation because PRIMARY is filled at delivery when
        // the window in front pastes it.
        m_keys.focusedChord = chord;
        m_keys.chords.clear();
        m_clipboard.selectionTexts.clear();
        dictate();
        m_engine.finishStop(QStringLiteral("ls -la"));
        m_scheduler.advance(0.08);
        EXPECT_EQ(m_keys.chords, QList<PasteChord>{chord});
        EXPECT_EQ(m_clipboard.selectionTexts,
                  chord == PasteChord::shiftInsert ? QStringList{"ls -la"} : QStringList());
    }
}

// An engine without its model never starts: the press says why on the indicator and in a notice,
// by the hotkey and by the toggle alike, and the release has nothing to end.
TEST_F(DictationCoordinatorTest, AnEngineWithoutItsModelRecordsNothingAndSaysWhy)
{
    // The check comes before anything is started: no engine start, no start sound, and the state
    // never leaves idle. That is why the release that follows finds nothing to stop and adds no
    // call to the indicator.
    m_engine.missing = QStringLiteral("No speech model");
    m_coordinator->startRecording(true);
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_EQ(m_indicator.calls, QStringList{"flashModelMissing:3.2"});
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->kind, Toast::Kind::Error);
    EXPECT_EQ(m_toasts.current()->message, QStringLiteral("No speech model"));
    m_coordinator->stopAndTranscribe();
    m_coordinator->toggleRecording(true);
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_TRUE(m_engine.starts.empty());
    EXPECT_TRUE(m_engine.stops.empty());
    EXPECT_EQ(m_startSounds, 0);
    EXPECT_EQ(m_indicator.calls, (QStringList{"flashModelMissing:3.2", "flashModelMissing:3.2"}));
    EXPECT_TRUE(m_reports.isEmpty());

    // The model is looked for at each press and the earlier answer is not remembered, so one that
    // has arrived meanwhile is used without a new coordinator.
    m_engine.missing.reset();
    m_coordinator->startRecording(true);
    EXPECT_EQ(m_coordinator->state(), State::recording);
}

TEST_F(DictationCoordinatorTest, SignedOutPressOnlyFlashesEvenOverTheSpinner)
{
    // The argument says whether the user is signed in. When false, the press flashes and stays
    // idle, so the release after it has no recording to end.
    m_coordinator->startRecording(false);
    m_coordinator->stopAndTranscribe();
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_TRUE(m_engine.starts.empty());

    dictate();
    // Two signed-out calls arrive during the transcription, yet the list below has a single flash
    // for them. The state must stay transcribing: the dictation under way was begun while signed
    // in and still has its text to deliver.
    m_coordinator->toggleRecording(false);
    m_coordinator->startRecording(false);
    EXPECT_EQ(m_coordinator->state(), State::transcribing);
    EXPECT_EQ(m_indicator.calls, QStringList({"flashNotSignedIn:2.4", "show:Recording", "show:Transcribing",
                                              "flashNotSignedIn:2.4"}));
}

TEST_F(DictationCoordinatorTest, DeniedMicrophoneBlocksUntilTheReleaseAndAToggleRetries)
{
    // A known denial stops the press before the engine is asked. micBlocked lasts as long as the
    // key is held: it does not count as busy, and the release turns it into idle and hides the
    // indicator.
    m_microphone = PermissionState::denied;
    m_coordinator->startRecording(true);
    EXPECT_EQ(m_coordinator->state(), State::micBlocked);
    EXPECT_FALSE(m_coordinator->isBusy());
    m_coordinator->stopAndTranscribe();
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_EQ(m_indicator.calls, QStringList({"show:MicBlocked", "hide"}));
    EXPECT_EQ(m_reports, (QList<Report>{{"startRecording", "mic_denied", std::nullopt}}));
    EXPECT_EQ(m_startSounds, 0);

    // This press is blocked again, as the permission is still denied at this point. The toggle
    // then leaves micBlocked by trying a new start and not by stopping, which makes it the single
    // engine start of the whole test.
    m_coordinator->startRecording(true);
    m_microphone = PermissionState::undetermined; // granted meanwhile: the engine asks itself
    m_coordinator->toggleRecording(true);
    EXPECT_EQ(m_coordinator->state(), State::recording);
    EXPECT_EQ(m_engine.starts.size(), 1u);
}

// The grant is learnt from the capture's own start: a refusal found there blocks as a denial at the
// press does, unless the release came first.
TEST_F(DictationCoordinatorTest, AMicrophoneRefusedAtTheEnginesStartBlocksUntilTheRelease)
{
    // Undetermined does not block the press, so recording is shown first and the refusal arrives
    // through the pending start. From there the path equals that of a denial at the press, with
    // the same report, and the release ends it without asking the engine to stop.
    m_microphone = PermissionState::undetermined;
    m_coordinator->startRecording(true);
    m_engine.refuseStart();
    EXPECT_EQ(m_coordinator->state(), State::micBlocked);
    EXPECT_EQ(m_indicator.calls, QStringList({"show:Recording", "show:MicBlocked"}));
    EXPECT_EQ(m_reports, (QList<Report>{{"startRecording", "mic_denied", std::nullopt}}));
    m_coordinator->stopAndTranscribe();
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("hide"));
    EXPECT_TRUE(m_engine.stops.empty());

    // The permission field is still undetermined, so a new start is made. With the release already
    // in, a late refusal is reported, which makes two reports, but it must not pull the state or
    // the indicator away from the transcription.
    m_coordinator->startRecording(true);
    m_coordinator->stopAndTranscribe(); // released before the refusal came
    m_engine.refuseStart();
    EXPECT_EQ(m_coordinator->state(), State::transcribing);
    EXPECT_EQ(m_reports.size(), 2);
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("show:Transcribing"));
}

// A way for the engine's start to fail, with the flash expected for it. The flash is written as
// the fake indicator records it, name and argument joined by a colon.
struct StartFailure {
    const char* name;
    // A failure of the capture of this kind; none: an engine's own failure with the text below.
    std::optional<AudioCaptureError::Case> capture;
    // For a capture failure this is the detail handed to the error, whose localized description is
    // then expected in the report; otherwise it is the failure text itself.
    const char* description;
    const char* flash;
};

void PrintTo(const StartFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

class StartFailureTest : public DictationCoordinatorTest, public testing::WithParamInterface<StartFailure> {};

// The indicator says the microphone is busy when the capture found it held by another program, by
// the kind of the failure and never by words in its text.
TEST_P(StartFailureTest, AFailedStartReportsAndFlashes)
{
    const StartFailure& c = GetParam();
    m_coordinator->startRecording(true);
    QString description = QString::fromUtf8(c.description);
    // The typed failure is what lets the coordinator tell a busy device from other trouble. The
    // expected text is taken from the error itself, so the test does not repeat the wording of its
    // description.
    if (c.capture) {
        const AudioCaptureError error(*c.capture, description);
        description = error.localizedDescription();
        m_engine.failStart(FailureOf<AudioCaptureError>(error));
    } else {
        m_engine.failStart(description);
    }
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_EQ(m_indicator.calls.last(), QString::fromUtf8(c.flash));
    EXPECT_EQ(m_reports, (QList<Report>{{"startRecording", "start_failed", description}}));
    m_coordinator->stopAndTranscribe(); // the late release finds idle
    EXPECT_TRUE(m_engine.stops.empty());
}

// The first two rows differ in their kind, and only deviceBusy gives the busy flash. The third row
// has words about the device's format in a plain engine failure and must be treated just like the
// fourth.
INSTANTIATE_TEST_SUITE_P(
    Failures, StartFailureTest,
    testing::Values(StartFailure{"held_by_another_program", AudioCaptureError::Case::deviceBusy,
                                 "the input is suspended", "flashMicBusy:2.8"},
                    StartFailure{"stream_refused", AudioCaptureError::Case::startFailed, "Bad state",
                                 "flashMicBlocked:1.6"},
                    StartFailure{"engine_text_naming_a_node_format", std::nullopt,
                                 "Input NODE FORMAT mismatch", "flashMicBlocked:1.6"},
                    StartFailure{"engine_failure", std::nullopt, "device vanished", "flashMicBlocked:1.6"}),
    [](const testing::TestParamInfo<StartFailure>& param) { return std::string(param.param.name); });

TEST_F(DictationCoordinatorTest, ALateStartFailureLeavesANewerDictationAlone)
{
    // The first start is left pending on purpose. The empty text ends that dictation, and the
    // second press queues another start behind it, so the failure below belongs to a dictation
    // that is already over. It is reported but must not end the recording now running.
    m_coordinator->startRecording(true); // first start still pending
    m_coordinator->stopAndTranscribe();
    m_engine.finishStop(QString());      // nothing captured: idle
    m_coordinator->startRecording(true); // second dictation
    m_engine.failStart(QStringLiteral("old failure"));
    EXPECT_EQ(m_coordinator->state(), State::recording);
    EXPECT_EQ(m_reports.size(), 1); // still reported
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("show:Recording"));
}

TEST_F(DictationCoordinatorTest, AStartCancelledByTheStopIsNoFailure)
{
    m_coordinator->startRecording(true);
    m_coordinator->stopAndTranscribe();
    // The handle is copied before pop_front, because a reference to the front element would dangle
    // after it. The start is then failed by hand with the cancelled kind, as happens when a stop
    // overtakes it.
    auto start = m_engine.starts.front();
    m_engine.starts.pop_front();
    start->setException(FailureOf<AudioCaptureError>(AudioCaptureError(AudioCaptureError::Case::cancelled)));
    start->finish();
    // The expectations below are that nothing changed, and they would hold trivially if the
    // failure had not reached the coordinator yet. Processing events first gives a queued handler
    // its turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_coordinator->state(), State::transcribing);
    EXPECT_TRUE(m_reports.isEmpty());
}

// A release while the microphone was still starting: the user spoke into nothing and is told so. No
// report: nothing failed that the service could mend.
TEST_F(DictationCoordinatorTest, AStopBeforeTheMicrophoneOpenedSaysNothingWasRecorded)
{
    // The start is never finished here; the stop is what fails, with nothingRecorded. Unlike an
    // ordinary failed transcription, this ends in an error notice without a report.
    m_coordinator->startRecording(true);
    m_coordinator->stopAndTranscribe();
    auto stop = m_engine.stops.front();
    m_engine.stops.pop_front();
    const AudioCaptureError nothing(AudioCaptureError::Case::nothingRecorded);
    stop->setException(FailureOf<AudioCaptureError>(nothing));
    stop->finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("hide"));
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->kind, Toast::Kind::Error);
    EXPECT_EQ(m_toasts.current()->message, nothing.localizedDescription());
    EXPECT_TRUE(m_reports.isEmpty());
}

TEST_F(DictationCoordinatorTest, TheEngineThatStartedStopsEvenAfterALanguageChange)
{
    m_coordinator->startRecording(true);
    // The engine callback would now return the other engine. The coordinator has to keep the one
    // it started, since the new one has no recording to stop and the old one would go on
    // capturing.
    m_russian = true;
    m_coordinator->stopAndTranscribe();
    EXPECT_EQ(m_engine.stops.size(), 1u);
    EXPECT_TRUE(m_russianEngine.stops.empty());
}

TEST_F(DictationCoordinatorTest, PressesReleasesAndTogglesFollowTheState)
{
    // A toggle acts on the state: it stops a recording, and during the transcription it does
    // nothing. Presses and releases are ignored then as well, so after seven calls the engine has
    // seen one start and one stop.
    m_coordinator->startRecording(true);
    m_coordinator->startRecording(true); // a press while recording changes nothing
    EXPECT_EQ(m_engine.starts.size(), 1u);
    m_coordinator->toggleRecording(true); // a toggle while recording stops it
    EXPECT_EQ(m_coordinator->state(), State::transcribing);
    m_coordinator->toggleRecording(true);
    m_coordinator->startRecording(true);
    m_coordinator->stopAndTranscribe();
    EXPECT_EQ(m_engine.starts.size(), 1u);
    EXPECT_EQ(m_engine.stops.size(), 1u);
}

TEST_F(DictationCoordinatorTest, ARecognitionFailureEndsInAnErrorNotice)
{
    dictate();
    // The engine's own text serves twice, as the error notice for the user and as the detail of
    // the report. The coordinator is idle afterwards and can take the next press.
    m_engine.failStop(QStringLiteral("model broken"));
    EXPECT_EQ(m_coordinator->state(), State::idle);
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("hide"));
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->kind, Toast::Kind::Error);
    EXPECT_EQ(m_toasts.current()->message, QStringLiteral("model broken"));
    EXPECT_EQ(m_reports,
              (QList<Report>{{"stopAndTranscribe", "transcribe_failed", QStringLiteral("model broken")}}));
}

TEST_F(DictationCoordinatorTest, CancelShutsTheEngineDownAndDropsItsLateText)
{
    dictate();
    // Cancelling does not wait for the engine: the state is idle at once while the stop is still
    // pending. The text that arrives afterwards belongs to an abandoned dictation and must not
    // reach the clipboard. A second cancel in idle leaves the engine alone.
    m_coordinator->cancel();
    EXPECT_EQ(m_engine.shutdowns, 1);
    EXPECT_EQ(m_coordinator->state(), State::idle);
    m_engine.finishStop(QStringLiteral("late text"));
    EXPECT_TRUE(m_clipboard.texts.isEmpty());
    m_coordinator->cancel(); // idle: nothing
    EXPECT_EQ(m_engine.shutdowns, 1);
}

// A recognised text with the settings in force, and what should become of it. A text that is
// delivered but not pasted waits on the clipboard, and the indicator has to say so.
struct Outcome {
    const char* name;
    const char* recognised;
    bool trimPeriod;
    bool saveHistory;
    PermissionState accessibility;
    const char* delivered; // nullptr: nothing delivered
    bool pasted;
};

class DeliveryTest : public DictationCoordinatorTest, public testing::WithParamInterface<Outcome> {};

TEST_P(DeliveryTest, DeliversWhatTheRulesLeave)
{
    m_trimPeriod = GetParam().trimPeriod;
    m_saveHistory = GetParam().saveHistory;
    // Only the state is replaced; the issue keeps the fake's default. A denied row therefore
    // expects the general not_sent hint and not one that names a cause.
    m_keys.access.state = GetParam().accessibility;
    const LogCapture capture;
    dictate();
    m_engine.finishStop(QString::fromUtf8(GetParam().recognised));
    // One second is well past the paste delay, so a paste that should not happen would have shown
    // itself by now.
    m_scheduler.advance(1);
    const QStringList lines = capture.lines();

    EXPECT_EQ(m_coordinator->state(), State::idle) << GetParam().name;
    // A text that waits on the clipboard says so on the indicator once it is hidden.
    EXPECT_EQ(m_indicator.calls.last(), GetParam().delivered && !GetParam().pasted
                                            ? QStringLiteral("flashOnClipboard:overlay.clipboard.not_sent:4")
                                            : QStringLiteral("hide"));
    // Text dropped by the rules leaves no trace for the user: no clipboard change, no notice, no
    // history entry and no keys. The indicator simply hides.
    if (!GetParam().delivered) {
        EXPECT_TRUE(m_clipboard.texts.isEmpty()) << GetParam().name;
        EXPECT_FALSE(m_toasts.current()) << GetParam().name;
        EXPECT_EQ(m_store.totalDictations(), 0);
        EXPECT_EQ(m_keys.pastes, 0);
    } else {
        EXPECT_EQ(m_clipboard.texts, QStringList{QString::fromUtf8(GetParam().delivered)}) << GetParam().name;
        EXPECT_EQ(m_store.totalDictations(), GetParam().saveHistory ? 1 : 0);
        EXPECT_EQ(m_keys.pastes, GetParam().pasted ? 1 : 0);
    }
    // Dictated text is private and must not end up in the log. A prefix is searched for so that a
    // shortened quotation is caught too: for "Hello world." it is "Hello wo".
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QString::fromUtf8(GetParam().recognised).left(8)))
            << "text logged: " << line.toStdString();
}

// The lone period is not empty when it is recognised but becomes so once the period is trimmed, so
// nothing may be delivered. Ten symbols without a letter count as degenerate, while seven are
// below the minimum of eight characters and go out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Texts, DeliveryTest,
    testing::Values(
        Outcome{"plain", "Hello world.", true, true, PermissionState::granted, "Hello world", true},
        Outcome{"period kept when off", "Hello world.", false, true, PermissionState::granted, "Hello world.",
                true},
        Outcome{"history off", "Hi there", true, false, PermissionState::granted, "Hi there", true},
        Outcome{"no accessibility, no paste", "Hi there", true, true, PermissionState::denied, "Hi there",
                false},
        Outcome{"empty", "", true, true, PermissionState::granted, nullptr, false},
        Outcome{"blank", "  \n ", true, true, PermissionState::granted, nullptr, false},
        Outcome{"a lone period", ".", true, true, PermissionState::granted, nullptr, false},
        Outcome{"degenerate", "?!?!?!?!?!", true, true, PermissionState::granted, nullptr, false},
        Outcome{"seven symbols are not degenerate", "?!?!?!?", true, true, PermissionState::granted,
                "?!?!?!?", true}));

// A reason why the keys do not paste, and what the user is told in each place. Either the reading
// rules the paste out beforehand, or access is granted and pasteLands makes the injector fail.
struct MissingPaste {
    const char* name;
    PermissionReading access;
    bool pasteLands;
    const char* notice; // the key of the notice shown in place of the success
    // Whether the notice carries a button that asks for the permission. Rows without it leave
    // afterAsking null, since that field is read only after the button was used.
    bool offersConsent;
    const char* indicatorHint;
    const char* afterAsking; // the notice once the desktop did not grant what the button asked for
};

class MissingPasteTest : public DictationCoordinatorTest, public testing::WithParamInterface<MissingPaste> {};

// Without the paste the text is still delivered, and every dictation's notice says what did not
// happen, in the window and on the indicator; it is never the success notice.
TEST_P(MissingPasteTest, SaysEveryTimeThatTheTextWaitsOnTheClipboard)
{
    const MissingPaste& missing = GetParam();
    m_keys.access = missing.access;
    m_keys.pasteLands = missing.pasteLands;
    // The fake would otherwise be free to grant the request made by the button; the refusal is
    // needed to reach the notice checked at the end.
    m_keys.grantOnRequest = false;
    // Two dictations show that the hint is not given just once. The indicator's calls are cleared
    // for each, so the last one has to come from the current dictation and not from the one
    // before.
    for (const QString& text : {QStringLiteral("First words"), QStringLiteral("Second words")}) {
        m_indicator.calls.clear();
        dictate();
        m_engine.finishStop(text);
        m_scheduler.advance(1);
        EXPECT_EQ(m_clipboard.texts.last(), text) << missing.name;
        ASSERT_TRUE(m_toasts.current());
        EXPECT_EQ(m_toasts.current()->kind, Toast::Kind::Info) << missing.name;
        EXPECT_EQ(m_toasts.current()->message, L(QString::fromUtf8(missing.notice))) << missing.name;
        EXPECT_EQ(m_toasts.current()->action.has_value(), missing.offersConsent);
        EXPECT_EQ(m_indicator.calls.last(),
                  QStringLiteral("flashOnClipboard:%1:4").arg(QString::fromUtf8(missing.indicatorHint)))
            << missing.name;
    }
    EXPECT_EQ(m_store.totalDictations(), 2);
    // Pressing the button makes one request. Its failure replaces the notice with another that has
    // no button, so the user is not led round in a circle.
    if (missing.offersConsent) {
        m_toasts.performAction();
        EXPECT_EQ(m_keys.accessRequests, 1);
        ASSERT_TRUE(m_toasts.current()) << "the answer is not told";
        EXPECT_EQ(m_toasts.current()->message, L(QString::fromUtf8(missing.afterAsking))) << missing.name;
        EXPECT_FALSE(m_toasts.current()->action) << "a button again that has just failed";
    }
}

// The two consent rows offer the button, because asking again may help. A missing portal or XTEST
// cannot be granted, so those two share one message without a button. After a failed request the
// undetermined row moves on to consent_failed, while the refused row repeats its own notice.
INSTANTIATE_TEST_SUITE_P(
    Readings, MissingPasteTest,
    testing::Values(MissingPaste{"consent not asked yet",
                                 {PermissionState::undetermined, PermissionIssue::consentNeeded},
                                 true,
                                 "dictation.paste.needs_consent",
                                 true,
                                 "overlay.clipboard.consent",
                                 "dictation.paste.consent_failed"},
                    MissingPaste{"consent refused",
                                 {PermissionState::denied, PermissionIssue::consentRefused},
                                 true,
                                 "dictation.paste.refused",
                                 true,
                                 "overlay.clipboard.consent",
                                 "dictation.paste.refused"},
                    MissingPaste{"no remote-desktop portal",
                                 {PermissionState::denied, PermissionIssue::noPortal},
                                 true,
                                 "dictation.paste.not_offered",
                                 false,
                                 "overlay.clipboard.no_way",
                                 nullptr},
                    MissingPaste{"no XTEST",
                                 {PermissionState::denied, PermissionIssue::noXTest},
                                 true,
                                 "dictation.paste.not_offered",
                                 false,
                                 "overlay.clipboard.no_way",
                                 nullptr},
                    MissingPaste{"granted, but the keys were not sent",
                                 {PermissionState::granted, PermissionIssue::none},
                                 false,
                                 "dictation.paste.not_sent",
                                 false,
                                 "overlay.clipboard.not_sent",
                                 nullptr}));

// Another program holding the clipboard: the clipboard is set once more before the keys; where it
// still is not ours, no keys go out (they would paste the other program's text) and the notice says
// where the text is.
struct TakenClipboard {
    const char* name;
    // Counted over both attempts, the one at delivery and the repeat before the keys. With 1 the
    // repeat succeeds and the paste goes ahead; with 2 both fail and no keys are sent.
    int refusals; // sets of the clipboard that do not hold
    bool saveHistory;
    PermissionReading access;
    // Attempts are counted whether they held or not, so this is 2 even where the clipboard was
    // never ours.
    int clipboardSets;
    int pastes;
    const char* notice;    // none: the success notice
    const char* indicator; // what the indicator flashes; none: nothing
};

class TakenClipboardTest : public DictationCoordinatorTest,
                           public testing::WithParamInterface<TakenClipboard> {};

TEST_P(TakenClipboardTest, SendsNoKeysThatWouldPasteAnotherProgramsText)
{
    const TakenClipboard& taken = GetParam();
    m_clipboard.refusals = taken.refusals;
    m_saveHistory = taken.saveHistory;
    m_keys.access = taken.access;
    dictate();
    m_engine.finishStop(QStringLiteral("Hello world."));
    // The first set was made at the delivery above; the repeat and the decision about the keys
    // fall into this step. The history entry does not depend on either.
    m_scheduler.advance(DictationCoordinator::kPasteDelaySeconds);

    EXPECT_EQ(m_clipboard.texts.size(), taken.clipboardSets);
    EXPECT_EQ(m_keys.pastes, taken.pastes);
    EXPECT_EQ(m_store.totalDictations(), taken.saveHistory ? 1 : 0);
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->message,
              taken.notice ? L(QString::fromLatin1(taken.notice)) : QStringLiteral("Hello world"));
    EXPECT_EQ(m_indicator.calls.last(),
              taken.indicator
                  ? QStringLiteral("flashOnClipboard:%1:4").arg(QString::fromLatin1(taken.indicator))
                  : QStringLiteral("hide"));
}

constexpr PermissionReading kPasteGranted{PermissionState::granted, PermissionIssue::none};

// With history off the held text is in neither place, hence the separate "unsaved" notices. In the
// last row two things are wrong at once, and the taken clipboard wins: asking for consent would be
// of no use while the text is not there to paste.
INSTANTIATE_TEST_SUITE_P(
    Holders, TakenClipboardTest,
    testing::Values(TakenClipboard{"taken for a moment", 1, true, kPasteGranted, 2, 1, nullptr, nullptr},
                    TakenClipboard{"held", 2, true, kPasteGranted, 2, 0, "dictation.paste.clipboard_taken",
                                   "overlay.not_pasted.clipboard_taken"},
                    TakenClipboard{"held, history off", 2, false, kPasteGranted, 2, 0,
                                   "dictation.paste.clipboard_taken_unsaved",
                                   "overlay.not_pasted.clipboard_taken_unsaved"},
                    TakenClipboard{
                        "held, no consent to paste", 2, true,
                        PermissionReading{PermissionState::undetermined, PermissionIssue::consentNeeded}, 2,
                        0, "dictation.paste.clipboard_taken", "overlay.not_pasted.clipboard_taken"}),
    [](const testing::TestParamInfo<TakenClipboard>& param) {
        // GoogleTest accepts only letters, digits and underscores in the name of a parameterised
        // case, so the readable name is converted: "held, history off" becomes
        // "held__history_off". The cast matters because std::isalnum is undefined for negative
        // char values.
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Shift+Insert pastes PRIMARY. It is set with the clipboard where the window in front pastes it, and
// the keys go out only while it still holds the dictation: another program that took it in the
// pause, or held it against our set, would have its own text typed. A window that came to the front
// in the pause gets PRIMARY set then.
struct TakenSelection {
    const char* name;
    // The chord of the window in front when the text arrives. It decides whether PRIMARY is set at
    // once or only at the paste's turn, when the window in front takes Shift+Insert in all the
    // rows.
    PasteChord chordAtDelivery;
    int refusals; // sets of PRIMARY that do not hold
    bool takenInThePause;
    // PRIMARY gets one attempt in each row, at delivery or at the paste's turn. Unlike the
    // clipboard it is not set again after a failure: one refusal already means no keys.
    int selectionSets;
    int pastes;
};

void PrintTo(const TakenSelection& taken, std::ostream* out)
{
    *out << taken.name;
}

class TakenSelectionTest : public DictationCoordinatorTest,
                           public testing::WithParamInterface<TakenSelection> {};

TEST_P(TakenSelectionTest, SendsNoKeysThatWouldPasteAnotherProgramsSelection)
{
    // The order imitates the pause: the delivery makes its set first, then another program may
    // take PRIMARY, then the window in front may change, and only then does the paste's turn come.
    // Taking PRIMARY before finishStop would test a different case.
    const TakenSelection& taken = GetParam();
    m_clipboard.selectionRefusals = taken.refusals;
    m_keys.focusedChord = taken.chordAtDelivery;
    dictate();
    m_engine.finishStop(QStringLiteral("ls -la"));
    if (taken.takenInThePause)
        m_clipboard.selectionHeld = false;
    m_keys.focusedChord = PasteChord::shiftInsert;
    m_scheduler.advance(DictationCoordinator::kPasteDelaySeconds);

    EXPECT_EQ(m_clipboard.selectionTexts.size(), taken.selectionSets);
    EXPECT_EQ(m_keys.pastes, taken.pastes);
    ASSERT_TRUE(m_toasts.current());
    // A lost PRIMARY has a notice of its own, distinct from that of a lost clipboard, and the
    // indicator flashes the matching hint.
    EXPECT_EQ(m_toasts.current()->message,
              taken.pastes ? QStringLiteral("ls -la") : L(QStringLiteral("dictation.paste.selection_taken")));
    EXPECT_EQ(m_indicator.calls.last(),
              taken.pastes ? QStringLiteral("hide")
                           : QStringLiteral("flashOnClipboard:overlay.not_pasted.selection_taken:4"));
}

// "Kept" and "window in front since" both end in a paste after one set, made at delivery in the
// first and at the paste's turn in the second. The other three lose PRIMARY at different moments
// and must send nothing.
INSTANTIATE_TEST_SUITE_P(
    Holders, TakenSelectionTest,
    testing::Values(TakenSelection{"kept", PasteChord::shiftInsert, 0, false, 1, 1},
                    TakenSelection{"taken in the pause", PasteChord::shiftInsert, 0, true, 1, 0},
                    TakenSelection{"held against our set", PasteChord::shiftInsert, 1, false, 1, 0},
                    TakenSelection{"window in front since", PasteChord::controlV, 0, false, 1, 1},
                    TakenSelection{"window in front since, held", PasteChord::controlV, 1, false, 1, 0}),
    [](const testing::TestParamInfo<TakenSelection>& param) {
        // The names have to stay distinct after the conversion as well: "window in front since,
        // held" turns into "window_in_front_since__held" and does not collide with the row before
        // it.
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// An injector may hold the keys back a while after the paste's turn. Another program that took the
// clipboard, or PRIMARY for a Shift+Insert window, in that wait gets no keys either, and the notice says
// so as it does at the paste's turn.
struct TakenWhileKeysWait {
    const char* name;
    PasteChord chord;
    bool clipboardTaken; // else PRIMARY
    bool saveHistory;
    // The shared ending of the two message keys: "clipboard_taken" gives
    // "dictation.paste.clipboard_taken" for the notice and "overlay.not_pasted.clipboard_taken"
    // for the indicator.
    const char* outcome; // none: pasted
};

void PrintTo(const TakenWhileKeysWait& taken, std::ostream* out)
{
    *out << taken.name;
}

class TakenWhileKeysWaitTest : public DictationCoordinatorTest,
                               public testing::WithParamInterface<TakenWhileKeysWait> {};

TEST_P(TakenWhileKeysWaitTest, TheKeysAreCheckedAgainAsTheyGo)
{
    const TakenWhileKeysWait& taken = GetParam();
    m_saveHistory = taken.saveHistory;
    m_keys.focusedChord = taken.chord;
    // The hook strikes inside the injector's wait, after the check at the paste's turn has passed.
    // Only a second check, made as the keys go, can notice the loss, so a coordinator that looked
    // once would paste the other program's text.
    m_keys.whileKeysWait = [&] {
        if (taken.clipboardTaken)
            m_clipboard.take();
        else
            m_clipboard.selectionHeld = false;
    };
    dictate();
    m_engine.finishStop(QStringLiteral("ls -la"));
    m_scheduler.advance(DictationCoordinator::kPasteDelaySeconds);

    const QString outcome = QString::fromLatin1(taken.outcome ? taken.outcome : "");
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->message,
              taken.outcome ? L(QStringLiteral("dictation.paste.") + outcome) : QStringLiteral("ls -la"));
    EXPECT_EQ(m_indicator.calls.last(),
              taken.outcome ? QStringLiteral("flashOnClipboard:overlay.not_pasted.%1:4").arg(outcome)
                            : QStringLiteral("hide"));
}

// The last row shows that the check follows the chord: a Control+V window pastes the clipboard, so
// losing PRIMARY does not matter and the text is pasted as usual. The first and second rows differ
// in the history alone, which decides whether the "unsaved" wording is needed.
INSTANTIATE_TEST_SUITE_P(
    Holders, TakenWhileKeysWaitTest,
    testing::Values(TakenWhileKeysWait{"clipboard", PasteChord::controlV, true, true, "clipboard_taken"},
                    TakenWhileKeysWait{"clipboard, history off", PasteChord::controlV, true, false,
                                       "clipboard_taken_unsaved"},
                    TakenWhileKeysWait{"primary", PasteChord::shiftInsert, false, true, "selection_taken"},
                    TakenWhileKeysWait{"primary, Control+V window", PasteChord::controlV, false, true,
                                       nullptr}),
    [](const testing::TestParamInfo<TakenWhileKeysWait>& param) {
        // The same conversion as for the other tables; here the plus sign is replaced too, and
        // "primary, Control+V window" becomes "primary__Control_V_window".
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Keys the desktop's portal fails after they went out: the notice, told once it has answered, says
// the text is on the clipboard.
TEST_F(DictationCoordinatorTest, KeysTheDesktopFailsAfterTheyWentOutAreNotToldAsPasted)
{
    // The keys count as sent while their result is still open. The scheduler does not bring the
    // answer, the event loop does, so the missing notice can be checked between the two.
    m_keys.pasteFailsLater = true;
    dictate();
    m_engine.finishStop(QStringLiteral("First words"));
    m_scheduler.advance(DictationCoordinator::kPasteDelaySeconds);
    EXPECT_EQ(m_keys.pastes, 1);
    EXPECT_FALSE(m_toasts.current()) << "told before the desktop answered";
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_toasts.current());
    // The late failure is told as missing consent, with the same hint on the indicator as when the
    // consent was missing from the start.
    EXPECT_EQ(m_toasts.current()->message, L(QStringLiteral("dictation.paste.needs_consent")));
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("flashOnClipboard:overlay.clipboard.consent:4"));
}

// The paste fails 80 ms after the text was delivered; a dictation begun in between keeps the indicator.
TEST_F(DictationCoordinatorTest, AFailedPasteLeavesTheIndicatorOfANewerDictationAlone)
{
    m_keys.pasteLands = false;
    dictate();
    m_engine.finishStop(QStringLiteral("First words"));
    // The new press falls between delivery and paste. The old paste is still attempted and its
    // failure told in the notice, but the indicator now belongs to the recording, and a flash
    // would hide from the user that the microphone is on.
    m_coordinator->startRecording(true);
    m_scheduler.advance(DictationCoordinator::kPasteDelaySeconds);
    EXPECT_EQ(m_keys.pastes, 1);
    EXPECT_EQ(m_indicator.calls.last(), QStringLiteral("show:Recording"));
    ASSERT_TRUE(m_toasts.current());
    EXPECT_EQ(m_toasts.current()->message, L(QStringLiteral("dictation.paste.not_sent")));
}

TEST_F(DictationCoordinatorTest, TheDegenerateLineCarriesTheLengthNotTheText)
{
    const LogCapture capture;
    dictate();
    m_engine.finishStop(QStringLiteral("%%%%%%%%%%%%"));
    const QStringList lines = capture.lines();
    // The whole list is compared, so this must be the only line logged between the capture's
    // creation and here. It gives the count, 12 for the twelve percent signs, and none of the
    // text.
    EXPECT_EQ(lines, QStringList{QStringLiteral("Murlowe: вырожденный выхлоп отброшен (12 символов)")});
}

TEST_F(DictationCoordinatorTest, SmartCleanUpGetsTheCorrectedTextAndTheSpinnerWaitsForIt)
{
    m_smart = true;
    dictate(3.0);
    // The name is corrected before the clean-up sees the text. Until the clean-up answers, the
    // state stays transcribing and nothing is delivered; its answer then goes to the clipboard,
    // and the history keeps the recording's 3.0 seconds.
    m_engine.finishStop(QStringLiteral("ну мурлоу привет"));
    EXPECT_EQ(m_coordinator->state(), State::transcribing);
    EXPECT_EQ(m_correction.cleanUpInputs, QStringList{QStringLiteral("ну Murlowe привет")});
    EXPECT_EQ(m_correction.lastTimeout, 8.0);
    m_correction.finishCleanUp(QStringLiteral("Murlowe, привет!"));
    EXPECT_EQ(m_clipboard.texts, QStringList{QStringLiteral("Murlowe, привет!")});
    EXPECT_EQ(m_store.entries()[0].duration, 3.0);
    EXPECT_EQ(m_coordinator->state(), State::idle);
}

TEST_F(DictationCoordinatorTest, NoticeTextIsCutAtSixtyCharacters)
{
    const QString sixty(60, QLatin1Char('a'));
    EXPECT_EQ(DictationCoordinator::noticeText(sixty), sixty);
    EXPECT_EQ(DictationCoordinator::noticeText(sixty + QLatin1Char('b')), sixty + QStringLiteral("…"));
    // The flag is two code points and four UTF-16 units but one visible character, so the string
    // has 61 characters in 64 units. The cut keeps the flag and 59 letters, 63 units in all;
    // counting units would keep only 56 letters.
    const QString flags = QString(61, QLatin1Char('x')).replace(0, 1, QStringLiteral("🇷🇺")); // one character
    EXPECT_EQ(DictationCoordinator::noticeText(flags), flags.left(4 + 59) + QStringLiteral("…"));
}

} // namespace

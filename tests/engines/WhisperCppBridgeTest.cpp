/*
 * Exercises the whisper.cpp engine on a fake microphone: with its model missing, damaged or in
 * place, with the microphone refused, and with a stop or shutdown in the middle of recording. The
 * harness starts every test without a model file, so a test that needs one installs it or writes a
 * damaged one first. Most tests call the engine directly and read its error, its log lines and the
 * state of the microphone. One test puts a DictationCoordinator with fake parts on top, to follow
 * a hotkey press from the missing model to the notice the user sees.
 */
#include "Murlowe/engines/WhisperCppBridge.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/WhisperLanguage.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/DictationCoordinator.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/engines/WhisperCppBridgeError.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/engines/WhisperCppHarness.h"
#include "tests/support/FakeAudioProcessor.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/TinyWhisperModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class WhisperCppBridgeTest : public testing::Test, protected WhisperCppHarness {
protected:
    void SetUp() override { ASSERT_TRUE(m_data.isValid()); }
};

TEST_F(WhisperCppBridgeTest, MissingModelFailsWarmUpAndARealRecording)
{
    const auto warmUp = failureOf<WhisperCppBridgeError>(engine().warmUp());
    ASSERT_TRUE(warmUp);
    EXPECT_EQ(warmUp->value(), WhisperCppBridgeError::Case::modelMissing);
    // The Russian text depends on the interface language, which the harness sets before each test.
    EXPECT_EQ(warmUp->localizedDescription(),
              "Модель распознавания ещё не установлена: скачайте её в настройках.");

    // The engine itself lets a recording start without a model, and the failure comes at the stop.
    // The coordinator test below covers the earlier check made at the press.
    engine().startRecording().waitForFinished();
    // Some sound is needed here, so that the stop fails for want of a model and not because
    // nothing was recorded.
    m_processor->captured = tone(0.5);
    const auto stop = failureOf<WhisperCppBridgeError>(engine().stopAndTranscribe());
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->value(), WhisperCppBridgeError::Case::modelMissing);
    // A missing model is told to the caller only; a load that fails on an existing file is logged,
    // as DamagedModel checks.
    EXPECT_TRUE(m_log.matching("whisper.cpp").isEmpty());
}

// Without its model file the hotkey records nothing: the press says at once, on the indicator and
// in a notice in the interface language, that the model is missing, and the release does nothing.
TEST_F(WhisperCppBridgeTest, AMissingModelIsSaidAtThePressAndNothingIsRecorded)
{
    // Replaces the Russian set by the harness, and has to come before the press because the notice
    // is compared in this language.
    LocalizationCenter::shared().setLanguage(AppLanguage::En);
    // These parts are declared before the coordinator, so they are destroyed after it.
    ManualScheduler scheduler;
    FakeCorrection correction;
    FakeIndicator indicator;
    ToastCenter toasts(scheduler);
    DictationStore store(m_data.filePath(QStringLiteral("history.json")));
    FakeClipboard clipboard;
    FakeKeyInjector keys;
    QStringList reports;
    DictationCoordinator coordinator(DictationCoordinator::Services{
        .bridge = [this]() -> WhisperBridgeProtocol& { return engine(); },
        .correction = correction,
        .indicator = indicator,
        .toasts = toasts,
        .store = store,
        .clipboard = clipboard,
        .keys = keys,
        .scheduler = scheduler,
        .report = [&](const QString& where, const QString& code,
                      const std::optional<QString>&) { reports << where + u':' + code; },
        .microphonePermission = [] { return PermissionState::granted; },
        .accessibilityPermission =
            [] {
                return PermissionReading{PermissionState::granted, PermissionIssue::none};
            },
        .playStartSound = [] {},
        .playStopSound = [] {},
        .preferences = {[] { return false; }, [] { return false; }, [] { return false; },
                        [] { return true; }},
    });

    coordinator.startRecording(true);
    // Checked before any event is processed: the press is refused within the call itself.
    EXPECT_EQ(coordinator.state(), DictationCoordinator::State::idle);
    ASSERT_TRUE(toasts.current().has_value());
    EXPECT_EQ(toasts.current()->kind, Toast::Kind::Error);
    EXPECT_EQ(toasts.current()->message, L("engine.whispercpp.modelMissing"));
    // If the lookup merely handed back its key, the comparison above would still pass; this line
    // rules that out.
    EXPECT_NE(toasts.current()->message, QStringLiteral("engine.whispercpp.modelMissing"));
    EXPECT_FALSE(indicator.calls.contains(QStringLiteral("show:Recording")));
    ASSERT_FALSE(indicator.calls.isEmpty());
    EXPECT_TRUE(indicator.calls.last().startsWith(QStringLiteral("flashModelMissing:")))
        << indicator.calls.join(u' ').toStdString();
    coordinator.stopAndTranscribe();
    // First the engine's workers finish, then the results they posted are delivered. In the other
    // order a late result could arrive after the checks below and go unseen.
    EngineExecutor::pool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(coordinator.state(), DictationCoordinator::State::idle);
    // The pointer is null until something builds the engine, hence the test for it first.
    EXPECT_FALSE(m_processor && m_processor->capturing);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_TRUE(reports.isEmpty()) << reports.join(u' ').toStdString();

    // With the model in place the same press records.
    installTinyModel();
    // The same coordinator and engine are used again, so the presence of the model has to be
    // looked up at each press and not remembered.
    coordinator.startRecording(true);
    EXPECT_EQ(coordinator.state(), DictationCoordinator::State::recording);
    EXPECT_TRUE(indicator.calls.contains(QStringLiteral("show:Recording")));
    // Ends the recording before the coordinator and its parts go out of scope.
    coordinator.cancel();
}

// Runs the fixture once for each kind of damage, each time in a new folder with a new engine.
class DamagedModel : public WhisperCppBridgeTest,
                     public testing::WithParamInterface<TinyWhisperModel::Damage> {};

TEST_P(DamagedModel, FailsToLoadIsLoggedAndNotCountedAsInstalled)
{
    ASSERT_TRUE(TinyWhisperModel::writeDamaged(m_locations.whisperCppFile(), GetParam()));
    const auto error = failureOf<WhisperCppBridgeError>(engine().warmUp());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value(), WhisperCppBridgeError::Case::loadFailed);
    EXPECT_EQ(error->localizedDescription(), "Не удалось загрузить мультиязычную модель.");
    EXPECT_EQ(engine().missingModel(), std::nullopt); // there is a file: its load is what fails
    // All matching lines are joined, so this also fails if the load error is logged twice.
    EXPECT_EQ(m_log.matching("Murlowe whisper.cpp: ").join('\n'),
              "Murlowe whisper.cpp: не удалось загрузить модель " + m_locations.whisperCppFile());
    EXPECT_EQ(m_log.levelOf("не удалось загрузить модель"), SystemLog::Level::error);
    // A file whose header is wrong is never reported installed, so it is downloaded again.
    EXPECT_EQ(m_locations.isWhisperCppInstalled(), GetParam() != TinyWhisperModel::Damage::BadMagic);
}

// BadMagic is caught by the installed check already. Truncated passes that check and is found out
// only by loading, so the two kinds expect different answers from isWhisperCppInstalled.
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedModel,
                         testing::Values(TinyWhisperModel::Damage::BadMagic,
                                         TinyWhisperModel::Damage::Truncated));

TEST_F(WhisperCppBridgeTest, RefusedMicrophoneStartsNothing)
{
    // The refusal is a WhisperCoreMLBridgeError even though it comes from this engine, so a caller
    // has to handle both error types.
    const auto error = failureOf<WhisperCoreMLBridgeError>(engine(false).startRecording());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, WhisperCoreMLBridgeError::microphoneDenied());
    EXPECT_TRUE(m_processor->startedDevices.empty());
    // The argument of engine() counts only when the engine is built, so this is still the one
    // without permission. A stop with no recording gives empty text and no error.
    EXPECT_EQ(engine().stopAndTranscribe().result(), QString());
}

// The stop wins and says that nothing was recorded.
TEST_F(WhisperCppBridgeTest, StopDuringAPendingStartLeavesTheMicrophoneOff)
{
    // Builds the engine now, because m_processor is null before that.
    engine();
    // Two failures make the start wait and try again, and that wait is the moment the stop is
    // slipped into.
    m_processor->failuresBeforeSuccess = 2;
    bool stopped = false;
    std::optional<AudioCaptureError> stopError;
    m_processor->onWait = [&] {
        // The exchange lets the stop run at the first wait only, should there be more of them.
        if (!std::exchange(stopped, true))
            stopError = failureOf<AudioCaptureError>(engine().stopAndTranscribe());
    };
    const auto error = failureOf<AudioCaptureError>(engine().startRecording());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value(), AudioCaptureError::Case::cancelled);
    ASSERT_TRUE(stopError);
    EXPECT_EQ(stopError->value(), AudioCaptureError::Case::nothingRecorded);
    EXPECT_FALSE(m_processor->capturing);
    // Only the attempt before the wait was made. The third would have been the first to succeed,
    // and it must not happen once the stop has won.
    EXPECT_EQ(m_processor->startedDevices.size(), 1u);
}

TEST_F(WhisperCppBridgeTest, ShutdownStopsCaptureAndKeepsTheModel)
{
    installTinyModel();
    // This is the one load of the test. The dictation after the shutdown must use the same model,
    // which the count of load lines below confirms.
    engine().warmUp().waitForFinished();
    engine().startRecording().waitForFinished();
    ASSERT_TRUE(m_processor->capturing);
    engine().shutdown();
    EXPECT_FALSE(m_processor->capturing);
    // The shutdown has already ended the recording, so the stop finds none and returns empty text.
    EXPECT_EQ(engine().stopAndTranscribe().result(), QString());
    dictate(tone(0.5));
    EXPECT_EQ(m_log.matching("модель загружена").size(), 1);
    EXPECT_EQ(m_log.levelOf("модель загружена"), SystemLog::Level::info);
}

TEST(WhisperCppThreads, FollowTheCpusThisProcessMayUse)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // The count follows the affinity mask and not the machine: a process allowed 2 of 16 CPUs gets
    // 2 threads, and one allowed all 16 gets 8.
    EXPECT_EQ(WhisperCppBridge::threadCount(), std::clamp(CPU_COUNT(&allowed), 1, 8));
}

} // namespace

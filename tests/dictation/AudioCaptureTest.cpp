#include "Murlowe/dictation/AudioCapture.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/AudioEngineStarter.h"
#include "Murlowe/dictation/AudioInputDevices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualMicrophone.h"

#include <QProcess>
#include <QTest>
#include <QtConcurrent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

TEST(AudioCapture, ListsTheVirtualMicrophoneButNoMonitor)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    const QList<AudioInputDevice> devices = AudioInputDevices::list();
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const AudioInputDevice& device) {
        return device.id == "murlowe_virtual_mic";
    }));
    for (const AudioInputDevice& device : devices)
        EXPECT_FALSE(device.id.endsWith(".monitor")) << device.id.constData();
    EXPECT_EQ(AudioInputDevices::uid("murlowe_virtual_mic"), QStringLiteral("murlowe_virtual_mic"));
}

// The test machine has no built-in input, so "builtin" falls back to the default input, which is
// the virtual microphone: what is fed into it comes back as 16 kHz float samples.
TEST(AudioCapture, CapturesTheSpeechFedIntoTheDefaultInput)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    const QByteArray speech = TestSpeech::pcm16(QStringLiteral("capture from the default input"));
    ASSERT_GT(speech.size(), 16000) << "espeak-ng and sox made no speech";

    const std::optional<QByteArray> device = AudioInputDevices::resolve(QStringLiteral("builtin"));
    ASSERT_EQ(device, std::nullopt);
    AudioCapture capture;
    // Started from a pool thread, as the engines do.
    QtConcurrent::run([&] {
        AudioEngineStarter::startWithRetry(capture, device, capture.stopGeneration());
    }).waitForFinished();
    ASSERT_TRUE(capture.isCapturing());

    VirtualMicrophone microphone;
    microphone.play(speech);
    const std::size_t wanted = std::size_t(speech.size() / 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return capture.samples().size() >= wanted; }, 10000));
    QtConcurrent::run([&] { capture.stopRecording(); }).waitForFinished();
    EXPECT_FALSE(capture.isCapturing());

    const std::vector<float> samples = capture.samples();
    EXPECT_GE(samples.size(), wanted);
    EXPECT_NEAR(rms(samples), TestSpeech::rms(speech), 0.2 * TestSpeech::rms(speech));
    capture.purge(0);
    EXPECT_TRUE(capture.samples().empty());
}

// A ramp of distinct 16-bit samples, 1 to `count`, each of which can be told apart in the capture.
QByteArray ramp(int count)
{
    QByteArray pcm16;
    for (int value = 1; value <= count; ++value) {
        const auto sample = std::int16_t(value);
        pcm16.append(reinterpret_cast<const char*>(&sample), sizeof(sample));
    }
    return pcm16;
}

// How many of the ramp's samples arrived in order, from its first.
int rampSamplesIn(const std::vector<float>& samples, int count)
{
    const auto matches = [](float sample, int value) {
        return std::abs(sample * 32768.0f - float(value)) < 0.25f;
    };
    const auto first =
        std::find_if(samples.begin(), samples.end(), [&](float sample) { return matches(sample, 1); });
    int arrived = 0;
    for (auto sample = first; sample != samples.end() && arrived < count && matches(*sample, arrived + 1);
         ++sample)
        ++arrived;
    return arrived;
}

// A stop keeps everything the microphone took in before it, up to its last sample, though the sound
// server had not handed all of it over yet; the samples are complete when the stop returns.
TEST(AudioCapture, AStopKeepsEverySampleRecordedBeforeIt)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    constexpr int kRampSamples = 1600;
    AudioCapture capture;
    VirtualMicrophone microphone;
    for (int round = 0; round < 10; ++round) {
        capture.purge(0);
        capture.startCapture(std::nullopt, capture.stopGeneration());
        microphone.play(ramp(kRampSamples));
        ASSERT_TRUE(microphone.waitUntilHeard());
        capture.stopRecording();
        EXPECT_EQ(rampSamplesIn(capture.samples(), kRampSamples), kRampSamples) << "round " << round;
    }
}

TEST(AudioCapture, AStartTokenOlderThanTheLastStopStartsNothing)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    AudioCapture capture;
    const std::uint64_t token = capture.stopGeneration();
    capture.stopRecording();
    EXPECT_THROW(capture.startCapture(std::nullopt, token), FailureOf<AudioCaptureError>);
    EXPECT_FALSE(capture.isCapturing());
}

TEST(AudioCapture, AnUnknownDeviceFailsToStart)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    AudioCapture capture;
    try {
        capture.startCapture(QByteArray("no-such-input"), capture.stopGeneration());
        ADD_FAILURE() << "the start succeeded";
    } catch (const FailureOf<AudioCaptureError>& failure) {
        EXPECT_EQ(failure.error().value(), AudioCaptureError::Case::deviceUnavailable);
    }
}

// What pactl printed, trimmed; nothing when it failed.
std::optional<QString> pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// An input of the environment's sound server that it cannot wake: suspended, as an input stays whose
// device a program outside the server holds. Its own, so that the other tests' microphone is untouched.
class HeldInput {
public:
    static constexpr const char* kName = "murlowe_held_mic";

    HeldInput()
        : m_module(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                          QStringLiteral("source_name=") + QLatin1String(kName)}))
    {
        m_suspended =
            m_module && pactl({QStringLiteral("suspend-source"), QLatin1String(kName), QStringLiteral("1")});
    }
    ~HeldInput()
    {
        if (m_module)
            pactl({QStringLiteral("unload-module"), *m_module});
    }
    bool isReady() const { return m_suspended; }

private:
    std::optional<QString> m_module;
    bool m_suspended = false;
};

TEST(AudioCapture, AnInputTheServerCannotWakeFailsToStartAsBusy)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    const HeldInput held;
    ASSERT_TRUE(held.isReady());
    AudioCapture capture;
    try {
        capture.startCapture(QByteArray(HeldInput::kName), capture.stopGeneration());
        ADD_FAILURE() << "the start succeeded on an input that delivers nothing";
    } catch (const FailureOf<AudioCaptureError>& failure) {
        EXPECT_EQ(failure.error().value(), AudioCaptureError::Case::deviceBusy)
            << failure.error().localizedDescription().toStdString();
    }
    EXPECT_FALSE(capture.isCapturing());
}

} // namespace

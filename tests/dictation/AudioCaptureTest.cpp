#include "Murlowe/dictation/AudioCapture.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/AudioEngineStarter.h"
#include "Murlowe/dictation/AudioInputDevices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualMicrophone.h"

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

} // namespace

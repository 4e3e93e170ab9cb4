/*
 * Plays synthesized speech into a virtual microphone and checks that Qt records it as 16 kHz mono
 * float at about the same loudness. The test looks the input up by its device id, opens the audio
 * source before playback starts, and gathers bytes until as many samples have arrived as were
 * played or ten seconds have passed. Only then does it stop the source and compare the RMS level
 * of both sides.
 */
#include "tests/support/TestEnvironment.h"
#include "tests/support/VirtualMicrophone.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QTest>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QAudioDevice virtualMicrophone()
{
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        if (device.id() == QByteArrayLiteral("murlowe_virtual_mic"))
            return device;
    return {};
}

} // namespace

TEST(SmokeMicrophone, SpeechFedToTheVirtualMicrophoneIsCapturedAsFloat)
{
    MURLOWE_REQUIRE(VirtualMicrophone::missing());
    const QByteArray speech = TestSpeech::pcm16(QStringLiteral("hello from the virtual microphone"));
    ASSERT_GT(speech.size(), 16000) << "espeak-ng and sox made no speech";

    const QAudioDevice device = virtualMicrophone();
    ASSERT_FALSE(device.isNull()) << "Qt does not list the virtual microphone";
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    QAudioSource source(device, format);
    QIODevice* stream = source.start();
    ASSERT_NE(stream, nullptr);

    VirtualMicrophone microphone;
    microphone.play(speech);
    // The speech has 2 bytes per sample and the capture 4, so 32000 bytes of speech call for 16000
    // samples, or 64000 captured bytes.
    const qsizetype wantedSamples = speech.size() / 2;
    QByteArray captured;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            captured += stream->readAll();
            return captured.size() / qsizetype(sizeof(float)) >= wantedSamples;
        },
        10000));
    source.stop();

    const qsizetype count = captured.size() / qsizetype(sizeof(float));
    EXPECT_GE(count, wantedSamples);
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i) {
        float sample = 0.0f;
        std::memcpy(&sample, captured.constData() + i * qsizetype(sizeof(float)), sizeof(float));
        sum += double(sample) * double(sample);
    }
    const double capturedRms = count > 0 ? std::sqrt(sum / double(count)) : 0.0;
    // An RMS level needs no alignment of the two signals. For speech at 0.1 the test accepts 0.08
    // to 0.12.
    EXPECT_NEAR(capturedRms, TestSpeech::rms(speech), 0.2 * TestSpeech::rms(speech));
}

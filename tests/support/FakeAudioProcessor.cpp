/*
 * Plays a microphone whose starts, waits and samples the test controls. `m_stopGeneration` ties
 * the methods together: a start or wait carries the value it began with, and a stop in between
 * makes it stale.
 */
#include "tests/support/FakeAudioProcessor.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/dictation/AudioCaptureError.h"
#include "Murlowe/dictation/WhisperBridgeProtocol.h"

void FakeAudioProcessor::startCapture(const std::optional<QByteArray>& deviceId, std::uint64_t startToken)
{
    if (startToken != m_stopGeneration)
        throwFailure(AudioCaptureError(AudioCaptureError::Case::cancelled));
    startedDevices.push_back(deviceId);
    // With `failuresBeforeSuccess` 2, attempts 1 and 2 throw and the third captures; a cancelled
    // start is not counted.
    if (int(startedDevices.size()) <= failuresBeforeSuccess)
        throwFailure(AudioCaptureError(failure, QString::number(startedDevices.size())));
    capturing = true;
}

void FakeAudioProcessor::stopRecording()
{
    ++m_stopGeneration;
    capturing = false;
}

void FakeAudioProcessor::purge(std::size_t keepLast)
{
    if (captured.size() > keepLast)
        captured.erase(captured.begin(), captured.end() - std::ptrdiff_t(keepLast));
}

bool FakeAudioProcessor::waitUnlessStopped(std::uint64_t startToken, std::chrono::milliseconds delay)
{
    waits.push_back(delay);
    // Runs before the comparison, so a stop made inside it counts.
    if (onWait)
        onWait();
    return startToken == m_stopGeneration;
}

QString dictate(WhisperBridgeProtocol& engine, FakeAudioProcessor& microphone,
                const std::vector<float>& samples)
{
    engine.startRecording().waitForFinished();
    // Set only after the start has finished.
    microphone.captured = samples;
    return engine.stopAndTranscribe().result();
}
